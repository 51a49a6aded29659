// How the program starts: what its command line asks, and the usual working folder it enters,
// made when missing and given the demo survey, made by the real tool, when it holds none.
#include "Dialogues.h"
#include "DossierDeDemarrage.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "EnquetesEssai.h"
#include "LigneDeCommande.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace miravel {

namespace {

// Each row gives lireLigneDeCommande a list of arguments and checks the request, the usual-folder
// flag and the refusal text it returns. Help or version wins wherever it stands, even after an
// unknown option, while any other unknown option or any bare argument is refused.
TEST(LigneDeCommande, lAideEtLaVersionPassentAvantToutLeResteEstRefuse) {
    using D = LigneDeCommande::Demande;
    // refus holds the exact message expected and is empty for every row that is not a refusal;
    // habituel is true only for the row that asks for the usual folder alone.
    struct Cas {
        QStringList arguments;
        D demande;
        bool habituel;
        QString refus;
    };
    const Cas cas[] = {
        {{}, D::Demarrer, false, {}},
        {{"--dossier-habituel"}, D::Demarrer, true, {}},
        {{"--help"}, D::Aide, false, {}},
        {{"-h"}, D::Aide, false, {}},
        // Before the application takes them, the window system's options are still there.
        {{"-platform", "offscreen", "--version"}, D::Version, false, {}},
        {{"--inconnue", "--help"}, D::Aide, false, {}},
        {{"--version", "--dossier-habituel"}, D::Version, false, {}},
        {{"--inconnue"}, D::Refus, false, "option inconnue « --inconnue »."},
        {{"--dossier-habituel", "-x"}, D::Refus, false, "option inconnue « -x »."},
        {{"--dossier-habituel=oui"},
         D::Refus,
         false,
         "option inconnue « --dossier-habituel=oui »."},
        {{"ENQUETE.MDB"},
         D::Refus,
         false,
         "argument inattendu « ENQUETE.MDB » : Miravel ne prend que des options."},
    };
    for (const Cas& c : cas) {
        const LigneDeCommande lu = lireLigneDeCommande(c.arguments);
        // The arguments joined by spaces name the failing row in each message, e.g. "--inconnue
        // --help".
        const std::string nom = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(lu.demande, c.demande) << nom;
        EXPECT_EQ(lu.dossierHabituel, c.habituel) << nom;
        EXPECT_EQ(lu.refus, c.refus) << nom;
    }
}

// Points MIRAVEL_DOSSIER at a path inside the test's temporary folder and records the dialogues
// shown and the tool runs made during startup.
class DossierHabituel : public test::TestDansDossier {
protected:
    // The variable is cleared after each test so the next test does not inherit it.
    void TearDown() override { qunsetenv("MIRAVEL_DOSSIER"); }
    // Sets the variable to the named subfolder, runs the startup, then checks that every scripted
    // dialogue was used, so a test fails if an expected message never appeared; returns whether
    // the program may go on.
    bool entrer(const QString& nom) {
        qputenv("MIRAVEL_DOSSIER", dossier.fichier(nom).toLocal8Bit());
        const bool entre = entrerDansLeDossierHabituel(dialogues, systeme);
        dialogues.verifierTermine();
        return entre;
    }
    test::DialoguesScript dialogues;
    test::SystemeEnregistre systeme;
};

TEST_F(DossierHabituel, unDossierNeufEstCreeAvecLEnqueteDeDemonstrationUneSeuleFois) {
    const QString travail = dossier.fichier(QStringLiteral("Documents/Miravel"));
    ASSERT_TRUE(entrer(QStringLiteral("Documents/Miravel")));
    EXPECT_EQ(QDir::currentPath(), travail);
    // Each tool run is recorded as title | text | arguments; exactly one run is expected, asking
    // for a demo of 40 records with seed 1.
    EXPECT_EQ(systeme.suivis,
              QStringList{"Enquête de démonstration | Création de l'enquête de "
                          "démonstration « ENQUETE.MDB » dans « " +
                          travail + " »… | demo ENQUETE.MDB --fiches 40 --graine 1"});
    EXPECT_EQ(test::fichesDuFichier(travail + QStringLiteral("/ENQUETE.MDB")), 40);

    // Moving back out before the second call shows the usual folder is entered again, not merely
    // left current.
    QDir::setCurrent(dossier.chemin());
    ASSERT_TRUE(entrer(QStringLiteral("Documents/Miravel")));
    EXPECT_EQ(QDir::currentPath(), travail);
    // A folder that already holds a survey gets no second demo run, so suivis keeps its single
    // entry.
    EXPECT_EQ(systeme.suivis.size(), 1) << "une enquête est là : rien n'est refait";
}

TEST_F(DossierHabituel, unDossierImpossibleArreteLeProgrammeEnDisantPourquoi) {
    // A plain file named Miravel blocks making the folder; the scripted message must match the
    // refusal word for word.
    test::ecrireFichier(QStringLiteral("Miravel"), "un fichier, pas un dossier");
    dialogues.message("Impossible de créer le dossier « " + dossier.fichier("Miravel") +
                      " » : une partie du chemin n'est pas un dossier.\n\nMiravel s'arrête.");
    EXPECT_FALSE(entrer(QStringLiteral("Miravel")));
    // On failure the current folder is unchanged and no tool is run.
    EXPECT_EQ(QDir::currentPath(), dossier.chemin());
    EXPECT_TRUE(systeme.suivis.isEmpty());
}

// A folder named as the demo survey is no survey, and stops the tool: the user is told, and the
// program goes on in its folder.
TEST_F(DossierHabituel, uneDemoQuiEchoueEstDiteEtLeProgrammeContinue) {
    // A directory standing where ENQUETE.MDB would go makes the demo fail; only the start of the
    // message is checked, since the tool's own reason follows it.
    QDir().mkpath(QStringLiteral("Miravel/ENQUETE.MDB"));
    dialogues.messageContenant(
        QStringLiteral("L'enquête de démonstration « ENQUETE.MDB » n'a pas pu être créée :\n"));
    EXPECT_TRUE(entrer(QStringLiteral("Miravel")));
    EXPECT_EQ(QDir::currentPath(), dossier.fichier("Miravel"));
    EXPECT_EQ(systeme.suivis.size(), 1);
}

} // namespace

} // namespace miravel
