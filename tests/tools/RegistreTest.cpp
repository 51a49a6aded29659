// Every command of the registry, run as a user runs it: its help says what it does and lists
// exactly its options, and each option that takes a value says so in French when it has none.
#include "Commandes.h"
#include "DossierTemporaire.h"
#include "LancerOutil.h"

#include <gtest/gtest.h>

namespace test = miravel::test;
using miravel::outil::commandes;
using miravel::outil::DefinitionCommande;
using miravel::outil::Option;

namespace {

class Registre : public test::TestDansDossier {};

// The first column of the help's option lines, each as the user types it.
QStringList optionsDeLAide(const QString& aide) {
    QStringList options;
    const QString titre = QStringLiteral("\nOptions :\n");
    const qsizetype debut = aide.indexOf(titre);
    if (debut < 0)
        return options;
    for (const QString& ligne : aide.mid(debut + titre.size()).split(u'\n', Qt::SkipEmptyParts))
        options << ligne.trimmed().section(QStringLiteral("  "), 0, 0);
    return options;
}

TEST_F(Registre, chaqueCommandeADeLAideEtSesOptionsExactement) {
    for (const DefinitionCommande& d : commandes()) {
        const QString verbe = QString::fromUtf8(d.verbe);
        const test::Resultat r = test::outil({verbe, QStringLiteral("--help")});
        EXPECT_EQ(r.code, 0) << d.verbe;
        EXPECT_TRUE(r.sortie.startsWith(QStringLiteral("Usage :\n  miravel-outil %1 %2\n\n")
                                            .arg(verbe, QString::fromUtf8(d.usage))))
            << r.sortie.toStdString();
        EXPECT_FALSE(QString::fromUtf8(d.description).trimmed().isEmpty()) << d.verbe;
        QStringList attendues;
        for (const Option& o : d.options)
            attendues << QString::fromUtf8(o.nom) +
                             (o.valeur ? QStringLiteral(" ") + QString::fromUtf8(o.valeur)
                                       : QString());
        attendues << QStringLiteral("-h, --help");
        EXPECT_EQ(optionsDeLAide(r.sortie), attendues) << d.verbe;
        EXPECT_TRUE(d.executer) << d.verbe;
    }
}

// Cut short after an option that takes a value, any command says which value is missing.
TEST_F(Registre, uneOptionSansSaValeurEstDiteEnFrancais) {
    for (const DefinitionCommande& d : commandes())
        for (const Option& o : d.options) {
            if (!o.valeur)
                continue;
            ASSERT_TRUE(o.sansValeur) << o.nom;
            const QStringList ligne = {QString::fromUtf8(d.verbe), QStringLiteral("A.MDB"),
                                       QString::fromUtf8(o.nom)};
            const test::Resultat r = test::outil(ligne);
            EXPECT_EQ(r.code, 2) << ligne.join(u' ').toStdString();
            EXPECT_EQ(r.erreur,
                      QStringLiteral("miravel-outil : %1\n").arg(QString::fromUtf8(o.sansValeur)))
                << ligne.join(u' ').toStdString();
        }
    EXPECT_TRUE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
