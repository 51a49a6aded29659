// The database screen driven for real: offscreen widgets, keys typed in the name box, scripted
// boxes, and the working folder checked after each step.
#include "Creerbase.h"

#include "Confinement.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "FichierBase.h"
#include "FormesBase.h"
#include "FormesSaisie.h"
#include "FormesShell.h"
#include "Menu.h"
#include "ServeurPostgres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace miravel;
using test::contenuFichier;
using test::ecrireFichier;
using test::fichiersDuDossier;

namespace {

const QString kQuestionEffacer = QStringLiteral("Etes-vous sure de voulior détrure ");
const QString kTitreEffacer = QStringLiteral("DETRUIRE BASE");
const QString kNomVide = QStringLiteral("Tapez le nom de la base avant d'appuyer sur Entrée.");

// What the user sees in each mode, in the order of the screen's controls.
const QStringList kInitial = {"Creer Base",  "Effacer une Base", "Charger Une Base",
                              "Site Orvane", "Lisez-Moi",        "FIN",
                              "Image1"};
const QStringList kCreation = {"Retour", "Site Orvane", "Lisez-Moi", "FIN",
                               "Image1", "Label1",      "Text10"};
const QStringList kEffacement = {"Retour", "Site Orvane", "Lisez-Moi", "FIN", "Image1", "File2"};
const QStringList kChargement = {"Retour", "Site Orvane", "Lisez-Moi", "FIN", "Image1", "File1"};

class EcranCreerbase : public test::TestDansDossier {
protected:
    void SetUp() override {
        enregistrerFormesShell(banc.formes, banc.plateforme);
        enregistrerFormesSaisie(banc.formes, banc.plateforme);
        enregistrerFormesBase(banc.formes, banc.plateforme);
        banc.donnees.FacteurHauteur = 96;
        banc.donnees.FacteurLargeur = 100;
    }
    void TearDown() override { banc.dialogues.verifierTermine(); }

    Creerbase* ouvrir() {
        auto* c = banc.formes.forme<Creerbase>(QStringLiteral("Creerbase"));
        if (!c)
            c = static_cast<Creerbase*>(banc.formes.Load(QStringLiteral("Creerbase")));
        return c;
    }
    QStringList visibles(Creerbase* c) {
        const std::map<QWidget*, QString> noms = {{c->Image1, "Image1"},
                                                  {c->File1, "File1"},
                                                  {c->File2, "File2"},
                                                  {c->Label1, "Label1"},
                                                  {c->Text10, "Text10"}};
        QStringList l;
        for (QWidget* w : c->controles())
            if (w->isVisible())
                l << (noms.count(w) ? noms.at(w) : static_cast<QPushButton*>(w)->text());
        return l;
    }
    static QStringList elements(QListWidget* liste) {
        QStringList l;
        for (int i = 0; i < liste->count(); ++i)
            l << liste->item(i)->text();
        return l;
    }
    static void clic(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    static void clicFichier(QListWidget* liste, const QString& fichier) {
        const auto trouves = liste->findItems(fichier, Qt::MatchExactly);
        ASSERT_EQ(trouves.size(), 1) << fichier.toStdString();
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {},
                          liste->visualItemRect(trouves.first()).center());
    }
    // Types a name in a fresh Create mode and presses Enter.
    void nommer(Creerbase* c, const QString& touches) {
        if (c->Creer->isVisible()) // with no survey yet, the screen opens in Create mode
            clic(c->Creer);
        c->Text10->clear();
        QTest::keyClicks(c->Text10, touches);
        QTest::keyClick(c->Text10, Qt::Key_Return);
    }
    test::Banc banc;
};

TEST_F(EcranCreerbase, chaqueBoutonMontreSonModeEtRetourRevientAuDepart) {
    creerEnquete(QStringLiteral("B.MDB"));
    ecrireFichier(QStringLiteral("a.mdb"), "");
    ecrireFichier(QStringLiteral("notes.txt"), "");
    Creerbase* c = ouvrir();
    EXPECT_EQ(c->window()->windowTitle(), QStringLiteral("Cree Une BASE"));
    EXPECT_EQ(visibles(c), kInitial);

    const std::pair<QPushButton*, QStringList> modes[] = {
        {c->Creer, kCreation}, {c->Command1, kEffacement}, {c->Charger, kChargement}};
    for (const auto& [bouton, attendu] : modes) {
        clic(bouton);
        EXPECT_EQ(visibles(c), attendu) << bouton->text().toStdString();
        clic(c->Retour);
        EXPECT_EQ(visibles(c), kInitial) << bouton->text().toStdString();
    }
    clic(c->Creer);
    EXPECT_EQ(c->Label1->text(), QStringLiteral("NOM DE LA BASE"));
    // Transparent over the light picture, its yellow letters outlined in navy.
    QImage dessous(c->Label1->size(), QImage::Format_RGB32);
    dessous.fill(Qt::white);
    c->Label1->render(&dessous, QPoint(), QRegion(), QWidget::DrawChildren);
    int blancs = 0, jaunes = 0, marines = 0;
    for (int y = 0; y < dessous.height(); ++y)
        for (int x = 0; x < dessous.width(); ++x) {
            const QRgb p = dessous.pixel(x, y);
            blancs += p == qRgb(255, 255, 255);
            jaunes += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 100;
            marines += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) > 80;
        }
    EXPECT_GT(blancs, dessous.width() * dessous.height() / 2);
    EXPECT_GT(jaunes, 0);
    EXPECT_GT(marines, 0);

    // The lists hold the surveys in any letter case, read again on the way back.
    const QStringList enquetes = {"a.mdb", "B.MDB"};
    EXPECT_EQ(elements(c->File1), enquetes);
    EXPECT_EQ(elements(c->File2), enquetes);
    ecrireFichier(QStringLiteral("C.Mdb"), "");
    clic(c->Retour);
    EXPECT_EQ(elements(c->File1), enquetes + QStringList{"C.Mdb"});
    EXPECT_EQ(elements(c->File2), enquetes + QStringList{"C.Mdb"});
}

TEST_F(EcranCreerbase, leNomSeTapeEnMajusculesEtDouzeCaracteresAuPlus) {
    Creerbase* c = ouvrir();
    ASSERT_EQ(visibles(c), kCreation);
    QTest::keyClicks(c->Text10, QStringLiteral("enquete2026bcdef"));
    EXPECT_EQ(c->Text10->text(), QStringLiteral("ENQUETE2026B"));
    c->Text10->clear();
    // A paste goes through the same rule, letters outside ASCII too.
    c->Text10->insert(QStringLiteral("collé"));
    EXPECT_EQ(c->Text10->text(), QStringLiteral("COLLÉ"));
}

TEST_F(EcranCreerbase, entreeCreeLaBaseSousSonNomPuisRevientAuDepart) {
    const std::pair<const char*, const char*> cas[] = {
        {"enquete", "ENQUETE.MDB"}, // the extension is added
        {"  toto ", "TOTO.MDB"},    // blanks around the name do not count
        {"nord.mdb", "NORD.MDB"},   // already there: not added twice
        {"a.mdbx", "A.MDBX.MDB"},   // ".MDB" inside is not the end: the survey must be listed
    };
    Creerbase* c = ouvrir();
    QStringList crees;
    for (const auto& [touches, fichier] : cas) {
        nommer(c, QString::fromUtf8(touches));
        crees << QString::fromUtf8(fichier);
        EXPECT_EQ(banc.donnees.CheminBase, QString::fromUtf8(fichier));
        EXPECT_EQ(test::fichesDuFichier(QString::fromUtf8(fichier)), 0) << fichier;
        EXPECT_EQ(visibles(c), kInitial) << touches;
    }
    crees.sort();
    EXPECT_EQ(fichiersDuDossier(), crees);
    EXPECT_EQ(elements(c->File1), crees);
}

TEST_F(EcranCreerbase, unNomRefuseEstDitEtLaBoiteRevientPourUnAutreEssai) {
    const std::pair<const char*, QString> cas[] = {
        {"", kNomVide},
        {"   ", kNomVide},
        {".mdb", kNomVide},
        {"a/b", QStringLiteral("« / »")},
        {"*", QStringLiteral("« * »")},
    };
    Creerbase* c = ouvrir();
    for (const auto& [touches, refus] : cas) {
        banc.dialogues.messageContenant(refus);
        nommer(c, QString::fromUtf8(touches));
        EXPECT_EQ(visibles(c), kCreation) << touches;
        EXPECT_EQ(c->Label1->text(), QStringLiteral("NOM DE LA BASE"));
        banc.dialogues.verifierTermine();
    }
    EXPECT_TRUE(fichiersDuDossier().isEmpty());

    // The box is still there: the corrected name is taken.
    QTest::keyClick(c->Text10, Qt::Key_Backspace);
    QTest::keyClicks(c->Text10, QStringLiteral("sud"));
    QTest::keyClick(c->Text10, Qt::Key_Return);
    EXPECT_EQ(fichiersDuDossier(), QStringList{QStringLiteral("SUD.MDB")});
}

TEST_F(EcranCreerbase, uneBaseExistanteGardeeLaisseSeulRetourRemplaceeRevientAuDepart) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    Creerbase* c = ouvrir();

    banc.dialogues.message(QStringLiteral("NomBase ENQUETE.MDB Existe"), 324,
                           QStringLiteral("Voulez-vous la détruire"), vbNo);
    nommer(c, QStringLiteral("enquete"));
    EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
    EXPECT_EQ(visibles(c),
              (QStringList{"Retour", "Site Orvane", "Lisez-Moi", "FIN", "Image1", "Label1"}));
    EXPECT_TRUE(c->Label1->text().isEmpty());

    clic(c->Retour);
    clic(c->Creer);
    EXPECT_EQ(c->Text10->text(), QStringLiteral("ENQUETE")); // the box kept the name
    banc.dialogues.message(QStringLiteral("NomBase ENQUETE.MDB Existe"), 324,
                           QStringLiteral("Voulez-vous la détruire"), vbYes);
    QTest::keyClick(c->Text10, Qt::Key_Return);
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("ENQUETE.MDB")), 0);
    EXPECT_EQ(visibles(c), kInitial);
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
}

TEST_F(EcranCreerbase, effacerDemandeConfirmationEtSignaleLaBaseEnCours) {
    creerEnquete(QStringLiteral("AUTRE.MDB"));
    // A journal SQLite itself leaves alone: only the deletion can take it away.
    ecrireFichier(QStringLiteral("AUTRE.MDB-journal"), QByteArray(512, '\0'));
    test::enqueteAvecUneFiche(QStringLiteral("enquete.mdb"));
    ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
    Creerbase* c = ouvrir();

    clic(c->Command1);
    banc.dialogues.message(kQuestionEffacer + "AUTRE.MDB", vbOuiNonInfoNon, kTitreEffacer, vbNo);
    clicFichier(c->File2, QStringLiteral("AUTRE.MDB"));
    EXPECT_EQ(fichiersDuDossier(),
              (QStringList{"AUTRE.MDB", "AUTRE.MDB-journal", "BASE", "enquete.mdb"}));
    EXPECT_EQ(visibles(c), kInitial);

    clic(c->Command1);
    banc.dialogues.message(kQuestionEffacer + "AUTRE.MDB", vbOuiNonInfoNon, kTitreEffacer, vbYes);
    clicFichier(c->File2, QStringLiteral("AUTRE.MDB"));
    EXPECT_EQ(fichiersDuDossier(), (QStringList{"BASE", "enquete.mdb"}));
    EXPECT_EQ(visibles(c), kInitial);

    // "BASE" names it in other letters: it is the survey in use all the same.
    clic(c->Command1);
    EXPECT_EQ(elements(c->File2), QStringList{QStringLiteral("enquete.mdb")});
    banc.dialogues.message(kQuestionEffacer + "enquete.mdb\nC'est la base en cours d'utilisation.",
                           vbOuiNonInfoNon, kTitreEffacer, vbYes);
    clicFichier(c->File2, QStringLiteral("enquete.mdb"));
    EXPECT_EQ(fichiersDuDossier(), QStringList{QStringLiteral("BASE")});
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
    EXPECT_TRUE(elements(c->File2).isEmpty());
}

TEST_F(EcranCreerbase, uneBaseEnCoursDEcritureNEstPasEffacee) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
    autre.exec("BEGIN EXCLUSIVE");
    autre.exec("INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Martin')");
    Creerbase* c = ouvrir();
    clic(c->Command1);
    banc.dialogues.message(kQuestionEffacer + "ENQUETE.MDB", vbOuiNonInfoNon, kTitreEffacer, vbYes)
        .messageContenant(QStringLiteral("en cours d'écriture"));
    clicFichier(c->File2, QStringLiteral("ENQUETE.MDB"));
    autre.exec("COMMIT");
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("ENQUETE.MDB")), 2);
    EXPECT_EQ(visibles(c), kInitial);
}

// A survey on a write-protected disk stays, and the user is told why.
TEST_F(EcranCreerbase, uneBaseQuiNePeutPasEtreEffaceeEstDite) {
    if (const auto protege = test::dossierDeRelance()) {
        QDir::setCurrent(*protege);
        Creerbase* c = ouvrir();
        clic(c->Command1);
        banc.dialogues
            .message(kQuestionEffacer + "ENQUETE.MDB", vbOuiNonInfoNon, kTitreEffacer, vbYes)
            .messageContenant(QStringLiteral("Impossible d'effacer « ENQUETE.MDB »"));
        clicFichier(c->File2, QStringLiteral("ENQUETE.MDB"));
        EXPECT_EQ(elements(c->File2), QStringList{QStringLiteral("ENQUETE.MDB")});
        return;
    }
    QDir().mkdir(QStringLiteral("protege"));
    test::enqueteAvecUneFiche(QStringLiteral("protege/ENQUETE.MDB"));
    const QByteArray avant = contenuFichier(QStringLiteral("protege/ENQUETE.MDB"));
    const auto r = test::relancerEnLectureSeule(dossier.fichier(QStringLiteral("protege")));
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("protege/ENQUETE.MDB")), avant);
}

TEST_F(EcranCreerbase, chargerUnFichierQuiNEstPasUneBaseLeRefuseSansToucherBase) {
    creerEnquete(QStringLiteral("PREMIERE.MDB"));
    ecrireFichier(QStringLiteral("FAUX.MDB"), "Standard Jet DB, ou presque");
    ecrireFichier(QStringLiteral("BASE"), "PREMIERE.MDB\r\n");
    // A sound survey under a name the program would not give: refused all the same.
    ASSERT_TRUE(QFile::copy(QStringLiteral("PREMIERE.MDB"), QStringLiteral("A:B.MDB")));
    Creerbase* c = ouvrir();
    clic(c->Charger);
    banc.dialogues.messageContenant(QStringLiteral("« : »"));
    clicFichier(c->File1, QStringLiteral("A:B.MDB"));
    banc.dialogues.messageContenant(QStringLiteral("FAUX.MDB"));
    clicFichier(c->File1, QStringLiteral("FAUX.MDB"));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("PREMIERE.MDB\r\n"));
    EXPECT_EQ(contenuFichier(QStringLiteral("FAUX.MDB")),
              QByteArray("Standard Jet DB, ou presque"));
    EXPECT_EQ(visibles(c), kChargement);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
}

TEST_F(EcranCreerbase, chargerUneBaseLEcritDansBaseEtOuvreLeMenu) {
    creerEnquete(QStringLiteral("PREMIERE.MDB"));
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    ecrireFichier(QStringLiteral("BASE"), "PREMIERE.MDB\r\n");
    Creerbase* c = ouvrir();
    clic(c->Charger);
    clicFichier(c->File1, QStringLiteral("ENQUETE.MDB"));
    test::Banc::traiterEvenementsDifferes();
    EXPECT_EQ(lireBase(), QStringLiteral("ENQUETE.MDB"));
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Creerbase")));
    auto* menu = banc.formes.forme<Menu>(QStringLiteral("Menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Label2->text(), QStringLiteral("Fiche 1 Sur 1"));
}

// With no survey there is nothing to load or delete: the screen opens in Create mode, and
// "Charger Une Base" leads there too.
TEST_F(EcranCreerbase, sansAucuneBaseLEcranSOuvreEnCreation) {
    Creerbase* c = ouvrir();
    EXPECT_EQ(visibles(c), kCreation);
    EXPECT_EQ(c->Label1->text(), QStringLiteral("NOM DE LA BASE"));
    clic(c->Retour);
    EXPECT_EQ(visibles(c), kInitial);
    clic(c->Charger);
    EXPECT_EQ(visibles(c), kCreation);
}

// The chooser on an empty folder is no dead end: it leads here, in Create mode, and the survey
// created can be loaded at once.
TEST_F(EcranCreerbase, leChoixSansEnqueteMeneALaCreationPuisAuMenu) {
    EXPECT_EQ(banc.formes.Load(QStringLiteral("ChoixBase")), nullptr);
    test::Banc::traiterEvenementsDifferes();
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    Creerbase* c = banc.formes.forme<Creerbase>(QStringLiteral("Creerbase"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(visibles(c), kCreation);

    QTest::keyClicks(c->Text10, QStringLiteral("premiere"));
    QTest::keyClick(c->Text10, Qt::Key_Return);
    EXPECT_EQ(fichiersDuDossier(), QStringList{QStringLiteral("PREMIERE.MDB")});
    EXPECT_EQ(visibles(c), kInitial);
    clic(c->Charger);
    clicFichier(c->File1, QStringLiteral("PREMIERE.MDB"));
    test::Banc::traiterEvenementsDifferes();
    EXPECT_EQ(lireBase(), QStringLiteral("PREMIERE.MDB"));
    auto* menu = banc.formes.forme<Menu>(QStringLiteral("Menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Label2->text(), QStringLiteral("Fiche 0 Sur 0"));
}

// From the main screen and back, as the user goes: "BASE" is not touched on the way.
TEST_F(EcranCreerbase, leMenuYMeneEtFinYRamene) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
    auto* menu = static_cast<Menu*>(banc.formes.Load(QStringLiteral("Menu")));
    ASSERT_TRUE(menu->Command7->isEnabled());
    clic(menu->Command7);
    test::Banc::traiterEvenementsDifferes();
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
    Creerbase* c = banc.formes.forme<Creerbase>(QStringLiteral("Creerbase"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(visibles(c), kInitial);

    clic(c->FIN);
    test::Banc::traiterEvenementsDifferes();
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Creerbase")));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
}

TEST_F(EcranCreerbase, leSiteEtLAideSOuvrentCommeDuMenu) {
    ecrireFichier(QStringLiteral("Miravel.chm"), "");
    banc.systeme.programmesPresents << QStringLiteral("xchm");
    Creerbase* c = ouvrir();
    clic(c->Site);
    ASSERT_EQ(banc.systeme.adresses.size(), 1);
    EXPECT_TRUE(banc.systeme.adresses.first().startsWith(QStringLiteral("http")));
    clic(c->Adresse);
    EXPECT_EQ(banc.systeme.lances, QStringList{QStringLiteral("xchm Miravel.chm")});
}

// The shared surveys of SERVEUR follow the files in both lists, shown by database and server.
// One is loaded as a file is, its address in "BASE"; none is deleted from this screen, which
// sends the user to the command-line tool.
TEST_F(EcranCreerbase, lesEnquetesPartageesSeChargentMaisNeSEffacentPasIci) {
    EXIGER_POSTGRES();
    const QString adresse = test::serveurPostgres()->nouvelleBase();
    test::creerEnquetePartagee(adresse, [](Database& base) {
        auto fiches = base.OpenRecordset(QStringLiteral("QUESTIONNAIRE"));
        fiches->AddNew();
        fiches->ecrireValeur(QStringLiteral("Nom"), QStringLiteral("Partagé"));
        fiches->Update();
    });
    const QString affiche = QUrl(adresse).path().mid(1) + QStringLiteral(" (serveur local)");
    creerEnquete(QStringLiteral("LOCALE.MDB"));
    ecrireFichier(
        QStringLiteral("SERVEUR"),
        (QStringLiteral("# enquêtes du canton\n") + adresse + QStringLiteral("\n")).toUtf8());
    Creerbase* c = ouvrir();
    clic(c->Command1);
    EXPECT_EQ(elements(c->File2), (QStringList{QStringLiteral("LOCALE.MDB"), affiche}));
    banc.dialogues.messageContenant(QStringLiteral("miravel-outil"));
    clicFichier(c->File2, affiche);
    EXPECT_FALSE(refusEnquete(adresse).has_value()) << "l'enquête partagée a disparu";

    clic(c->Retour);
    clic(c->Charger);
    EXPECT_EQ(elements(c->File1), (QStringList{QStringLiteral("LOCALE.MDB"), affiche}));
    for (const QString& texte : elements(c->File1))
        EXPECT_FALSE(texte.contains(QLatin1String(test::ServeurPostgres::kRole)));
    clicFichier(c->File1, affiche);
    test::Banc::traiterEvenementsDifferes();
    EXPECT_EQ(lireBase(), adresse);
    auto* menu = banc.formes.forme<Menu>(QStringLiteral("Menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Label2->text(), QStringLiteral("Fiche 1 Sur 1"));
    EXPECT_EQ(menu->MSFlexGrid1->texte(1, 2), QStringLiteral("Partagé"));
}

// A folder without a survey file but with shared surveys offers them: the screen does not
// open in Create mode as if there were nothing.
TEST_F(EcranCreerbase, sansFichierMaisAvecDesEnquetesPartageesLEcranLesOffre) {
    ecrireFichier(QStringLiteral("SERVEUR"),
                  "postgresql://agent@serveur.local/enquete_2027?sslmode=require\n");
    Creerbase* c = ouvrir();
    EXPECT_EQ(visibles(c), kInitial);
    clic(c->Charger);
    EXPECT_EQ(visibles(c), kChargement);
    EXPECT_EQ(elements(c->File1), QStringList{QStringLiteral("enquete_2027 (serveur.local)")});
}

// The lines of SERVEUR left out are said once while the screen is open, when a list first
// shows, or straight away when nothing is left to choose; never with a password.
TEST_F(EcranCreerbase, lesLignesDeServeurLaisseesDeCoteSontDitesUneFois) {
    ecrireFichier(QStringLiteral("SERVEUR"), "postgresql://agent@serveur.local/enquete_2027\n"
                                             "postgres://h/e?user=jean&password=Secret42\n");
    const QString ligne =
        QStringLiteral("Ligne 2 du fichier SERVEUR laissée de côté, « postgres://h/e?user=jean&"
                       "password=***** »");
    Creerbase* c = ouvrir();
    EXPECT_EQ(visibles(c), kInitial); // nothing said before a list is shown
    banc.dialogues.messageContenant(ligne);
    clic(c->Charger);
    banc.dialogues.verifierTermine();
    EXPECT_EQ(elements(c->File1), QStringList{QStringLiteral("enquete_2027 (serveur.local)")});
    clic(c->Retour);
    clic(c->Command1);
    clic(c->Retour);
    clic(c->Charger); // said already
    banc.formes.Unload(QStringLiteral("Creerbase"));
    test::Banc::traiterEvenementsDifferes();

    // Only refused lines: the screen opens to create a survey, and says why none is offered.
    ecrireFichier(QStringLiteral("SERVEUR"), "postgresql://jean:Secret42@serveur.local/e\n");
    banc.dialogues.messageContenant(QStringLiteral("« postgresql://jean:*****@serveur.local/e »"));
    c = ouvrir();
    QCoreApplication::processEvents();
    banc.dialogues.verifierTermine();
    EXPECT_TRUE(c->Text10->isVisible());
}

} // namespace
