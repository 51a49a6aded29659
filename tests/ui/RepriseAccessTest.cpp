// What the screens say once miravel-outil has brought an Access survey over, or has not: read
// from the tool's --suivi lines, never from its wording on a terminal.
#include "RepriseAccess.h"

#include "Systeme.h"

#include <gtest/gtest.h>

namespace miravel {

// Checks how the screens read miravel-outil's --suivi lines. lireAvancement parses an "avancement
// DONE TOTAL" line, and pourMille turns it into a share out of 1000. compteRenduReprise turns a
// finished TacheSuivie, meaning its launch, stop flag, exit code and lines, into a CompteRendu.
// That result says whether the survey was brought over and gives the French text to show. Every
// failure text ends by saying the working folder is unchanged.
TEST(Avancement, seLitDansLesLignesDeLOutil) {
    // A total of 0 gives 0 per mille, and more done than the total is capped at 1000. Counts
    // beyond 32 bits are still read. A negative, missing or non-digit figure, or a line of another
    // kind, reads as nothing.
    const std::vector<std::pair<QString, std::optional<std::pair<long long, int>>>> cas = {
        {"avancement 0 0", std::pair{0LL, 0}},
        {"avancement 250 1000", std::pair{250LL, 250}},
        {"avancement 3000000000 3000000000", std::pair{3000000000LL, 1000}},
        {"avancement 12 10", std::pair{12LL, 1000}},
        {"avancement -1 10", std::nullopt},
        {"avancement 1", std::nullopt},
        {"avancement x 10", std::nullopt},
        {"bilan 1 2 3 4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [ligne, attendu] : cas) {
        const auto lu = lireAvancement(ligne);
        // ASSERT rather than EXPECT, so a mismatch ends the test before the empty attendu is
        // dereferenced below.
        ASSERT_EQ(lu.has_value(), attendu.has_value()) << ligne.toStdString();
        if (lu) {
            EXPECT_EQ(lu->fait, attendu->first) << ligne.toStdString();
            EXPECT_EQ(pourMille(*lu), attendu->second) << ligne.toStdString();
        }
    }
}

TEST(CompteRenduReprise, ditCeQuiEstRepris) {
    TacheSuivie faite;
    faite.lancee = true;
    faite.code = 0;
    // The bilan figures are said in the order fiches, questions, jobs and leisures. A count of 0
    // stays singular, 1234567 is grouped with narrow no-break spaces, and the remarque follows on
    // its own line.
    faite.lignes = {"remarque Le champ « Nom » est élargi à 80 caractères.",
                    "original Fichiers Access d'origine/ENQUETE (2).MDB", "bilan 1 16 0 1234567"};
    const CompteRendu c = compteRenduReprise("ENQUETE.MDB", faite);
    EXPECT_TRUE(c.reprise);
    EXPECT_EQ(
        c.texte,
        "« ENQUETE.MDB » est reprise dans le format de Miravel : 1 fiche, "
        "16 questions, 0 emploi et 1\u202F234\u202F567 loisirs. Le fichier d'origine est gardé "
        "tel quel sous « Fichiers Access d'origine/ENQUETE (2).MDB ».\n"
        "Le champ « Nom » est élargi à 80 caractères.");
}

TEST(CompteRenduReprise, ditPourquoiRienNAChange) {
    const QString rien = " Rien n'a changé dans le dossier de travail.";
    TacheSuivie nonLancee;
    TacheSuivie arretee;
    arretee.lancee = arretee.arretee = true;
    // Once arretee is set, the text is the stopped one, whatever the exit code.
    arretee.code = 143;
    TacheSuivie refusee;
    refusee.lancee = true;
    refusee.code = 2;
    refusee.lignes = {"avancement 0 10", "erreur « A.MDB » n'est pas une enquête : il n'a pas de "
                                         "table QUESTIONNAIRE."};
    TacheSuivie tombee;
    tombee.lancee = true;
    // This task ran with neither a bilan nor an erreur line, so it reads as the tool ending early.
    tombee.lignes = {"avancement 5 10"};
    const std::vector<std::pair<TacheSuivie, QString>> cas = {
        {nonLancee, "« A.MDB » n'est pas reprise : le programme qui lit les fichiers Access "
                    "(miravel-outil) n'a pas pu être lancé. Réinstallez Miravel." +
                        rien},
        {arretee, "La reprise de « A.MDB » est arrêtée." + rien},
        {refusee, "« A.MDB » n'est pas reprise : « A.MDB » n'est pas une enquête : il n'a pas de "
                  "table QUESTIONNAIRE." +
                      rien},
        {tombee, "« A.MDB » n'est pas reprise : le programme qui lit les fichiers Access s'est "
                 "arrêté avant la fin (le fichier est peut-être endommagé)." +
                     rien},
    };
    for (const auto& [tache, texte] : cas) {
        const CompteRendu c = compteRenduReprise("A.MDB", tache);
        EXPECT_FALSE(c.reprise) << texte.toStdString();
        EXPECT_EQ(c.texte, texte);
    }
}

} // namespace miravel
