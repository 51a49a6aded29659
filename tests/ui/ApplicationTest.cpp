// The last guard: an error that escaped every handler is said in French, and the program goes on.
#include "Moteur.h"
#include "qt/ApplicationQt.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

using namespace miravel;

namespace {

TEST(DerniereGarde, UneErreurEchappeeEstDiteEnFrancais) {
    struct Cas {
        std::function<bool()> livraison;
        const char* attendu; // what the message must hold; nullptr: no message at all
    };
    const Cas cas[] = {
        {[] { return true; }, nullptr},
        {[]() -> bool {
             throw ErreurMoteur(ErreurMoteur::Nature::BaseOccupee, QStringLiteral("occupée"));
         },
         "occupée"},
        {[]() -> bool { throw std::runtime_error("boom"); }, "erreur inattendue"},
        {[]() -> bool { throw std::bad_alloc(); }, "erreur inattendue"},
        {[]() -> bool { throw 42; }, "erreur inattendue"},
    };
    for (const Cas& c : cas) {
        QStringList messages;
        const bool livre = livrerSansFuite(c.livraison, [&](const QString& m) { messages << m; });
        if (!c.attendu) {
            EXPECT_TRUE(livre);
            EXPECT_TRUE(messages.isEmpty());
            continue;
        }
        EXPECT_FALSE(livre);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QString::fromUtf8(c.attendu))) << c.attendu;
        EXPECT_TRUE(messages.first().contains(QStringLiteral("miravel-outil verifier")));
    }
}

} // namespace
