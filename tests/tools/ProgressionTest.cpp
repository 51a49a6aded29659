// The progress line of the long commands, on a clock the test moves by hand.
#include "Progression.h"

#include <QStringList>
#include <gtest/gtest.h>

using miravel::Progression;

namespace {

TEST(Progression, laLigneDitLePourcentageLeCompteEtLeTempsRestant) {
    using U = Progression::Unite;
    const struct {
        U unite;
        std::int64_t fait, total;
        std::optional<std::int64_t> reste;
        const char* attendu;
    } cas[] = {
        {U::Fiches, 0, 10000, std::nullopt, "export :   0 % (0 sur 10 000 fiches)"},
        {U::Fiches, 4200, 10000, 12'300, "export :  42 % (4 200 sur 10 000 fiches), encore 13 s"},
        {U::Fiches, 1234567, 10000000, 65'000,
         "export :  12 % (1 234 567 sur 10 000 000 fiches), encore 1 min 05 s"},
        {U::Fichiers, 2, 3, 3'725'000, "export :  66 % (2 sur 3 fichiers), encore 1 h 02 min"},
        {U::Octets, 3 * 1024 * 1024 / 2, 10 * 1024 * 1024, 0,
         "export :  15 % (1,5 Mo sur 10,0 Mo), encore 0 s"},
        // Nothing to do is all done; a count past its total (a file that grew) stops at it.
        {U::Fiches, 0, 0, std::nullopt, "export : 100 % (0 sur 0 fiches)"},
        {U::Fiches, 12, 10, std::nullopt, "export : 100 % (10 sur 10 fiches)"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(Progression::ligne(QStringLiteral("export"), c.unite, c.fait, c.total, c.reste),
                  QString::fromUtf8(c.attendu));
}

TEST(Progression, laLigneEstRecritePlaceAuPlusQuelquesFoisParSecondeEtFinieParUnRetour) {
    std::int64_t maintenant = 1000;
    QStringList ecrit;
    Progression p(
        QStringLiteral("demo"), Progression::Unite::Fiches, [&] { return maintenant; },
        [&](const QString& texte) { ecrit << texte; });
    p.avancer(1, 100);
    maintenant += Progression::kIntervalleMs - 1;
    p.avancer(2, 100);
    EXPECT_EQ(ecrit, QStringList{}) << "rien avant le premier intervalle";
    maintenant += 1; // 250 ms for 2 fiches: 98 more take 12.25 s
    p.avancer(2, 100);
    p.avancer(50, 100);
    maintenant += 10;
    p.avancer(60, 100);
    maintenant += Progression::kIntervalleMs;
    p.avancer(100, 100);
    p.terminer();
    EXPECT_EQ(ecrit,
              (QStringList{"\rdemo :   2 % (2 sur 100 fiches), encore 13 s",
                           "\rdemo : 100 % (100 sur 100 fiches), encore 0 s",
                           "\rdemo : 100 % (100 sur 100 fiches)" + QString(12, u' '), "\n"}));

    // Work done within the first interval leaves the terminal as it was.
    ecrit.clear();
    Progression rapide(
        QStringLiteral("demo"), Progression::Unite::Fiches, [&] { return maintenant; },
        [&](const QString& texte) { ecrit << texte; });
    rapide.avancer(100, 100);
    rapide.terminer();
    EXPECT_EQ(ecrit, QStringList{});
}

} // namespace
