// The backup screen driven for real: offscreen widgets, the toolbar and keys, scripted boxes,
// a fast clock, and the folders checked after each run.
#include "Sauve.h"

#include "Creerbase.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "EnquetesEssai.h"
#include "FichierBase.h"
#include "FormesBase.h"
#include "FormesSaisie.h"
#include "FormesSauve.h"
#include "FormesShell.h"
#include "ListeDossiers.h"
#include "MDIForm1.h"
#include "Menu.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

using namespace miravel;
using test::contenuFichier;
using test::ecrireFichier;

namespace {

QStringList fichiers(const QString& dossier) {
    return QDir(dossier).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// What the screen shows and lets the user do, in a few words.
struct Etat {
    bool b1, b3, b5;                 // toolbar buttons enabled
    bool choix, ecrire, lire, copie; // Drive1 and Dir1, Command1, Command2, Frame1 and Label2
    bool operator==(const Etat&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Etat& e) {
    return os << e.b1 << e.b3 << e.b5 << " " << e.choix << e.ecrire << e.lire << e.copie;
}

class EcranSauve : public test::TestDansDossier {
protected:
    void SetUp() override {
        maison_ = qgetenv("HOME");
        QDir().mkpath(dossier.fichier(QStringLiteral("maison")));
        qputenv("HOME", QFile::encodeName(dossier.fichier(QStringLiteral("maison"))));
        QDir().mkdir(QStringLiteral("travail"));
        travail = dossier.fichier(QStringLiteral("travail"));
        sauvegarde = dossier.fichier(QStringLiteral("sauvegarde"));
        ASSERT_TRUE(QDir::setCurrent(travail));
        enregistrerFormesShell(banc.formes, banc.plateforme);
        enregistrerFormesSaisie(banc.formes, banc.plateforme);
        enregistrerFormesBase(banc.formes, banc.plateforme);
        enregistrerFormesSauve(banc.formes, banc.plateforme);
        banc.donnees.FacteurHauteur = 96;
        banc.donnees.FacteurLargeur = 100;
    }
    void TearDown() override {
        banc.dialogues.verifierTermine();
        banc.formes.toutDecharger();
        test::Banc::traiterEvenementsDifferes();
        qputenv("HOME", maison_);
    }
    Sauve* ouvrir() { return static_cast<Sauve*>(banc.formes.Load(QStringLiteral("Sauve"))); }
    void fermer() {
        banc.formes.Unload(QStringLiteral("Sauve"));
        test::Banc::traiterEvenementsDifferes();
    }
    static void outil(Sauve* s, int index) {
        QTest::mouseClick(s->Toolbar1->widgetForAction(s->bouton(index)), Qt::LeftButton);
    }
    static void entree(Sauve* s) { QTest::keyClick(s->Text1, Qt::Key_Return); }
    static Etat etat(Sauve* s) {
        EXPECT_EQ(s->Drive1->isVisible(), s->Dir1->isVisible());
        EXPECT_EQ(s->Frame1->isVisible(), s->Label2->isVisible());
        EXPECT_FALSE(s->Dir2->isVisible());
        EXPECT_FALSE(s->File1->isVisible());
        return {s->bouton(1)->isEnabled(), s->bouton(3)->isEnabled(), s->bouton(5)->isEnabled(),
                s->Dir1->isVisible(),      s->Command1->isVisible(),  s->Command2->isVisible(),
                s->Frame1->isVisible()};
    }
    // Five files for a backup, among others it leaves.
    void remplirTravail() {
        test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
        test::enqueteAvecUneFiche(QStringLiteral("autre.mdb"));
        ecrireFichier(QStringLiteral("Miravel.chm"), "aide");
        ecrireFichier(QStringLiteral("Options.ser"), "o");
        ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
        ecrireFichier(QStringLiteral("notes.txt"), "n");
    }
    // A backup run typed in the box in backup mode.
    void sauvegarderDans(Sauve* s, const QString& dossierChoisi) {
        outil(s, 1);
        s->Text1->setText(dossierChoisi);
        entree(s);
    }

    test::Banc banc;
    QString travail, sauvegarde;
    QByteArray maison_;
};

TEST_F(EcranSauve, laPremiereOuvertureCreeLeJournalEtLaSuivanteLeLit) {
    const QString parDefaut = dossier.fichier(QStringLiteral("maison/Orvane/Ledrac"));
    Sauve* s = ouvrir();
    EXPECT_EQ(s->window()->windowTitle(), QStringLiteral("Sauvegarde"));
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")),
              (parDefaut + "\r\n" + travail + "\r\n12/12/2026\r\n").toUtf8());
    EXPECT_EQ(s->Text2->toPlainText(),
              QStringLiteral("PREMIERE SAUVEGARDE 12/12/2026\n\n Chemin ") + parDefaut);
    EXPECT_EQ(s->Text1->text(), QString());
    EXPECT_EQ(s->focusWidget(), s->Text1);
    EXPECT_EQ(s->bouton(1)->text() + s->bouton(3)->text() + s->bouton(5)->text(),
              QStringLiteral("SauvegardeRestaurerQuitter"));
    fermer();

    banc.horloge.date = QDate(2027, 1, 2);
    s = ouvrir();
    EXPECT_EQ(s->Text2->toPlainText(),
              QStringLiteral("DERNIERE SAUVEGARDE 12/12/2026\n\n Chemin  ") + parDefaut);
    EXPECT_EQ(s->Text1->text(), parDefaut);
}

TEST_F(EcranSauve, chaqueModeMontreSesCommandes) {
    QDir().mkpath(sauvegarde);
    ecrireFichier(QStringLiteral("Sauve.ser"),
                  (sauvegarde + "\r\n" + travail + "\r\n01/01/2026\r\n").toUtf8());
    const Etat repos{true, true, true, false, false, false, false};
    Sauve* s = ouvrir();
    EXPECT_EQ(etat(s), repos);

    outil(s, 1);
    EXPECT_EQ(etat(s), (Etat{false, false, true, true, true, false, false}));
    EXPECT_EQ(s->Command1->text(), QStringLiteral("Ecrire la sauvegarde"));
    EXPECT_EQ(s->Dir1->path(), sauvegarde);
    EXPECT_EQ(s->Text1->text(), sauvegarde + '/');
    fermer();

    s = ouvrir();
    outil(s, 3);
    EXPECT_EQ(etat(s), (Etat{false, false, true, true, false, true, false}));
    EXPECT_EQ(s->Command2->text(), QStringLiteral("Lire la sauvegarde"));
    EXPECT_EQ(s->Text1->text(), sauvegarde + '/');
    EXPECT_EQ(s->focusWidget(), s->Text1);

    // A folder chosen in the list goes into the box, with its separator; a root keeps its own.
    QDir().mkpath(sauvegarde + "/sous");
    s->Dir1->setPath(sauvegarde + "/sous");
    EXPECT_EQ(s->Text1->text(), sauvegarde + "/sous/");
    s->Dir1->setPath(QStringLiteral("/"));
    EXPECT_EQ(s->Text1->text(), QStringLiteral("/"));
}

// Five files: the bar goes from 0 to 4. While the files are copied nothing can start another
// run or leave the screen.
TEST_F(EcranSauve, uneSauvegardeMontreSaProgressionEtBloqueLEcran) {
    remplirTravail();
    Sauve* s = ouvrir();
    std::vector<int> valeurs;
    QObject::connect(s->ProgressBar1, &QProgressBar::valueChanged,
                     [&](int v) { valeurs.push_back(v); });
    QStringList titres;
    bool libre = false;
    banc.horloge.aChaqueTour = [&] {
        if (!s->Frame1->isVisible())
            return;
        EXPECT_EQ(s->Label2->text(), QStringLiteral("JE SAUVEGARDE"));
        libre =
            libre || s->bouton(5)->isEnabled() || s->Text1->isEnabled() || s->Command1->isEnabled();
        if (!s->Frame1->title().isEmpty() && !titres.contains(s->Frame1->title()))
            titres << s->Frame1->title();
    };
    outil(s, 1);
    s->Text1->setText(sauvegarde);
    QTest::mouseClick(s->Command1, Qt::LeftButton);

    EXPECT_EQ(valeurs, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(s->ProgressBar1->maximum(), 4);
    EXPECT_FALSE(libre);
    EXPECT_EQ(titres, (QStringList{travail + "/autre.mdb", travail + "/ENQUETE.MDB",
                                   travail + "/Miravel.chm", travail + "/Options.ser",
                                   travail + "/Sauve.ser"}));
    EXPECT_EQ(fichiers(sauvegarde),
              (QStringList{"AUTRE.MDB", "ENQUETE.MDB", "MIRAVEL.CHM", "OPTIONS.SER", "SAUVE.SER"}));
    EXPECT_EQ(s->mode(), Sauve::Mode::Repos);
    EXPECT_EQ(s->Text2->toPlainText(),
              QStringLiteral("DERNIERE SAUVEGARDE 12/12/2026\n\n Chemin  ") + sauvegarde + '/');
    EXPECT_EQ(s->Text1->text(), sauvegarde + '/');
}

// A FIFO among the working folder's files is never opened: the backup goes through without it
// and says so, even though every data file was saved.
TEST_F(EcranSauve, uneSauvegardeDitCeQuElleLaisseDeCote) {
    remplirTravail();
    ASSERT_EQ(::mkfifo("TUBE.SER", 0600), 0);
    Sauve* s = ouvrir();
    banc.dialogues.messageContenant(QStringLiteral("Laissés de côté :\n- TUBE.SER"));
    sauvegarderDans(s, sauvegarde);
    EXPECT_EQ(s->mode(), Sauve::Mode::Repos);
    EXPECT_FALSE(fichiers(sauvegarde).contains(QStringLiteral("TUBE.SER")));
    EXPECT_TRUE(fichiers(sauvegarde).contains(QStringLiteral("ENQUETE.MDB")));
}

TEST_F(EcranSauve, unDossierRefuseEstDitEtLaisseToutEnPlace) {
    remplirTravail();
    QDir().mkpath(dossier.fichier(QStringLiteral("documents")));
    ecrireFichier(dossier.fichier(QStringLiteral("documents/lettre.odt")), "l");
    Sauve* s = ouvrir();
    const QByteArray journal = contenuFichier(QStringLiteral("Sauve.ser"));
    banc.dialogues.messageContenant(QStringLiteral("« lettre.odt »"));
    sauvegarderDans(s, dossier.fichier(QStringLiteral("documents")));
    EXPECT_EQ(s->mode(), Sauve::Mode::Sauvegarde);
    EXPECT_EQ(etat(s), (Etat{false, false, true, true, true, false, false}));
    banc.dialogues.messageContenant(QStringLiteral("dossier de travail lui-même"));
    s->Text1->setText(travail);
    QTest::mouseClick(s->Command1, Qt::LeftButton);
    EXPECT_EQ(etat(s), (Etat{false, false, true, true, true, false, false}));
    EXPECT_EQ(fichiers(dossier.fichier(QStringLiteral("documents"))), QStringList{"lettre.odt"});
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journal);
}

// Enter in restore mode reads the backup back; it never empties it by a backup. It asks first,
// naming each survey it replaces with its fiches now and in the backup, and keeps the replaced
// files in a folder named from the clock, which the last message names.
TEST_F(EcranSauve, uneRestaurationParEntreeDemandeAvantPuisRevientSurCreerbase) {
    remplirTravail();
    Sauve* s = ouvrir();
    sauvegarderDans(s, sauvegarde);
    ASSERT_EQ(s->mode(), Sauve::Mode::Repos);
    const QByteArray copie = contenuFichier(sauvegarde + "/ENQUETE.MDB");
    {
        SQLite::Database db("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Durand')");
    }
    ecrireFichier(QStringLiteral("Miravel.chm"), "aide changée");
    fermer();
    banc.horloge.date = QDate(2027, 1, 2);

    s = ouvrir();
    outil(s, 3);
    ASSERT_EQ(s->Text1->text(), sauvegarde + '/');
    QDir::setCurrent(dossier.chemin()); // the restore goes where the log says, not here
    QStringList etiquettes;
    // While it works the screen says so: the wait cursor, and the bar busy until the files
    // are counted.
    bool occupeEnCopie = true, barreOccupee = false;
    banc.horloge.aChaqueTour = [&] {
        if (s->Label2->isVisible() && !etiquettes.contains(s->Label2->text()))
            etiquettes << s->Label2->text();
        if (s->Label2->isVisible()) {
            occupeEnCopie = occupeEnCopie && QGuiApplication::overrideCursor() &&
                            QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            barreOccupee = barreOccupee || s->ProgressBar1->maximum() == 0;
        }
    };
    banc.horloge.secondes = 10 * 3600 + 42 * 60 + 30;
    const QString secours = travail + QStringLiteral("/Avant restauration 2027-01-02 10h42");
    banc.dialogues
        .message(QStringLiteral("Restaurer la sauvegarde du 12/12/2026 ?\n\n"
                                "Les enquêtes du dossier de travail seront remplacées par celles "
                                "de la sauvegarde :\n"
                                "- « AUTRE.MDB » : 1 fiche maintenant, 1 fiche dans la sauvegarde\n"
                                "- « ENQUETE.MDB » : 2 fiches maintenant, 1 fiche dans la "
                                "sauvegarde\n\n"
                                "Les fichiers remplacés seront d'abord copiés dans le dossier "
                                "« Avant restauration 2027-01-02 10h42 » du dossier de travail : "
                                "vous pourrez les remettre à la main."),
                 vbOuiNonInfoNon, QStringLiteral("RESTAURATION"), vbYes)
        .message(QStringLiteral("La restauration depuis « %1/ » est faite.\n\n"
                                "Les fichiers qu'elle a remplacés sont gardés dans « %2 ».")
                     .arg(sauvegarde, secours));
    int fichesPendantLaQuestion = 0;
    bool curseurSurUneBoite = false;
    banc.dialogues.avantChaqueBoite = [&] {
        if (fichesPendantLaQuestion == 0)
            fichesPendantLaQuestion = test::fichesDuFichier(travail + "/ENQUETE.MDB");
        curseurSurUneBoite = curseurSurUneBoite || QGuiApplication::overrideCursor();
    };
    entree(s);
    banc.horloge.aChaqueTour = nullptr;
    test::Banc::traiterEvenementsDifferes();

    EXPECT_EQ(fichesPendantLaQuestion, 2);
    EXPECT_EQ(etiquettes, QStringList{"JE RESTAURE"});
    EXPECT_TRUE(occupeEnCopie);
    EXPECT_TRUE(barreOccupee);
    EXPECT_FALSE(curseurSurUneBoite);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Sauve")));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Creerbase")));
    EXPECT_EQ(QDir::currentPath(), travail);
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("ENQUETE.MDB")), 1);
    EXPECT_EQ(contenuFichier(QStringLiteral("Miravel.chm")), QByteArray("aide"));
    EXPECT_EQ(contenuFichier(QStringLiteral("notes.txt")), QByteArray("n"));
    EXPECT_EQ(contenuFichier(sauvegarde + "/ENQUETE.MDB"), copie);
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")),
              (sauvegarde + "/\r\n" + travail + "/\r\n02/01/2027\r\n").toUtf8());
    EXPECT_EQ(test::fichesDuFichier(secours + "/ENQUETE.MDB"), 2);
    EXPECT_EQ(contenuFichier(secours + "/Miravel.chm"), QByteArray("aide changée"));
}

// Nothing is touched before the user agrees: a backup the restore would refuse is said and
// nothing runs; "Non" to the question leaves the working folder as it was. Either way the
// screen stays in restore mode, for another folder or for "Quitter".
TEST_F(EcranSauve, uneRestaurationRefuseeOuDeclineeNeToucheARien) {
    remplirTravail();
    Sauve* s = ouvrir();
    sauvegarderDans(s, sauvegarde);
    {
        SQLite::Database db("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Durand')");
    }
    const QStringList entrees =
        QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray enquete = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    const QByteArray journal = contenuFichier(QStringLiteral("Sauve.ser"));
    const QByteArray sauvee = contenuFichier(sauvegarde + "/AUTRE.MDB");
    outil(s, 3);

    const struct {
        const char* cas;
        QByteArray autreSauvee;
        QString message;
        int reponse;
    } cas[] = {
        {"enquête abîmée dans la sauvegarde", "pas une enquête",
         "« AUTRE.MDB » n'est pas une enquête utilisable", vbOK},
        {"« Non » à la question", sauvee, "Restaurer la sauvegarde du 12/12/2026 ?", vbNo},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        ecrireFichier(sauvegarde + "/AUTRE.MDB", c.autreSauvee);
        banc.dialogues.messageContenant(c.message, c.reponse);
        entree(s);
        banc.dialogues.verifierTermine();
        EXPECT_EQ(s->mode(), Sauve::Mode::Restauration);
        EXPECT_EQ(etat(s), (Etat{false, false, true, true, false, true, false}));
        EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  entrees);
        EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), enquete);
        EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journal);
    }
}

// The screen tells what to do with its own controls; core's refusals know nothing of them.
TEST_F(EcranSauve, uneBoiteVideOuUnCheminWindowsSontDitsAvecLesMotsDeLEcran) {
    remplirTravail();
    QDir().mkpath(sauvegarde);
    ecrireFichier(QStringLiteral("Sauve.ser"),
                  sauvegarde.toUtf8() + "/\r\n" + travail.toUtf8() + "/\r\n01/01/2026\r\n");
    Sauve* s = ouvrir();
    const std::vector<std::tuple<int, QString, QString>> cas = {
        {1, "  ", "Tapez ou choisissez le dossier où ranger la sauvegarde."},
        {1, "E:\\Sauve", "Choisissez le dossier dans la liste."},
        {3, "", "Tapez ou choisissez le dossier de la sauvegarde à restaurer."},
        {3, "E:\\Sauve", "Choisissez le dossier dans la liste."},
    };
    for (const auto& [bouton, texte, message] : cas) {
        s->Lire();
        outil(s, bouton);
        banc.dialogues.messageContenant(message);
        s->Text1->setText(texte);
        QTest::keyClick(s->Text1, Qt::Key_Return);
        banc.dialogues.verifierTermine();
    }
}

TEST_F(EcranSauve, unJournalQuiNommeDesDossiersAbsentsEstSignale) {
    QDir().mkpath(sauvegarde);
    const std::vector<std::pair<QByteArray, QStringList>> cas = {
        {"/nulle/part/\r\n" + travail.toUtf8() + "\r\n01/01/2026\r\n",
         {"Le dossier de sauvegarde « /nulle/part/ » n'existe pas"}},
        {"D:\\Archives\\\r\nC:\\Miravel\\\r\n01/01/2026\r\n",
         {"« C:\\Miravel\\ » noté dans « Sauve.ser » n'existe pas",
          "« D:\\Archives\\ » est un chemin écrit sous Windows : il ne désigne aucun dossier de "
          "cet ordinateur. Choisissez le dossier dans la liste."}},
    };
    for (const auto& [journal, messages] : cas) {
        ecrireFichier(QStringLiteral("Sauve.ser"), journal);
        Sauve* s = ouvrir();
        s->Dir1->setPath(sauvegarde);
        for (const QString& m : messages)
            banc.dialogues.messageContenant(m);
        outil(s, 3);
        banc.dialogues.verifierTermine();
        EXPECT_EQ(s->Dir1->path(), sauvegarde) << "la liste reste où elle était";
        EXPECT_EQ(s->mode(), Sauve::Mode::Restauration);
        fermer();
    }
}

TEST_F(EcranSauve, leMenuOuvreLaSauvegardeEtQuitterYRamene) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    ASSERT_FALSE(ecrireBase(QStringLiteral("ENQUETE.MDB")));
    auto* m = static_cast<Menu*>(banc.formes.Load(QStringLiteral("Menu")));
    ASSERT_TRUE(m->Command18->isEnabled());
    QTest::mouseClick(m->Command18, Qt::LeftButton);
    test::Banc::traiterEvenementsDifferes();
    Sauve* s = banc.formes.forme<Sauve>(QStringLiteral("Sauve"));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
    outil(s, 5);
    test::Banc::traiterEvenementsDifferes();
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Sauve")));

    // Restore mode chosen by mistake: "Quitter" leaves it with the working folder untouched.
    const QStringList avant = test::fichiersDuDossier();
    QTest::mouseClick(banc.formes.forme<Menu>(QStringLiteral("Menu"))->Command18, Qt::LeftButton);
    test::Banc::traiterEvenementsDifferes();
    s = banc.formes.forme<Sauve>(QStringLiteral("Sauve"));
    banc.dialogues.messageContenant(QStringLiteral("n'existe pas"));
    outil(s, 3);
    outil(s, 5);
    test::Banc::traiterEvenementsDifferes();
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
    EXPECT_EQ(test::fichiersDuDossier(), avant);
}

// The program closed while files are copied: the copy lets window events in between files, so
// the close arrives in the middle of it. No box holds the copy up: the screen says that Miravel
// will close at the end, and nothing else in the meantime leaves the screen or starts another
// run. Once the run is over, the program closes by itself: a clerk who closed and walked away
// has the whole backup, or the whole restore.
class FermetureEnCopie : public EcranSauve {
protected:
    // Runs `lancer` with a close sent to the frame once the copy `copieVisee` has begun, and checks
    // the screen while the copy goes on. True when the screen outlived the run.
    bool fermerPendant(Sauve::Mode copieVisee, const std::function<void(Sauve*)>& lancer,
                       const QString& annonce) {
        remplirTravail();
        cadre = banc.formes.Load(QStringLiteral("MDIForm1"));
        banc.formes.Unload(QStringLiteral("ChoixBase"));
        s = ouvrir();
        int etape = 0; // 1: the close is sent; 2: the other ways out are tried
        // As the real clock does, each round of a wait runs the pending events, deferred
        // deletions included: a screen unloaded during the run would be freed under it.
        banc.horloge.aChaqueTour = [&] {
            const bool copie = s && s->Frame1->isVisible() && s->mode() == copieVisee;
            if (copie && etape == 0) {
                etape = 1;
                QCoreApplication::postEvent(cadre->windowHandle(), new QCloseEvent);
            }
            QCoreApplication::processEvents();
            if (copie && etape == 1 && s) {
                etape = 2;
                EXPECT_EQ(s->Text2->toPlainText(), annonce);
                s->Toolbar1_ButtonClick(5);
                s->Toolbar1_ButtonClick(3);
                s->text1_KeyPress(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
                banc.formes.Unload(QStringLiteral("Sauve"));
                EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Sauve")));
                s->parentWidget()->close(); // its own window in the frame (Ctrl+F4)
                EXPECT_TRUE(s->isVisible());
                QCoreApplication::processEvents();
            }
        };
        lancer(s);
        banc.horloge.aChaqueTour = nullptr;
        banc.dialogues.verifierTermine();
        EXPECT_EQ(etape, 2);
        return !s.isNull();
    }
    Forme* cadre = nullptr;
    QPointer<Sauve> s;
};

TEST_F(FermetureEnCopie, uneSauvegardeVaJusquAuBoutPuisMiravelSeFerme) {
    fermerPendant(
        Sauve::Mode::CopieSauvegarde, [&](Sauve* ecran) { sauvegarderDans(ecran, sauvegarde); },
        QStringLiteral("Miravel se fermera de lui-même à la fin de la sauvegarde vers "
                       "« %1 ».")
            .arg(sauvegarde));
    EXPECT_EQ(fichiers(sauvegarde),
              (QStringList{"AUTRE.MDB", "ENQUETE.MDB", "MIRAVEL.CHM", "OPTIONS.SER", "SAUVE.SER"}));
    EXPECT_EQ(banc.fins, 1);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Sauve")));
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
}

TEST_F(FermetureEnCopie, uneRestaurationVaJusquAuBoutPuisMiravelSeFerme) {
    const bool vivant = fermerPendant(
        Sauve::Mode::CopieRestauration,
        [&](Sauve* ecran) {
            sauvegarderDans(ecran, sauvegarde);
            ASSERT_EQ(banc.fins, 0) << "une sauvegarde sans fermeture demandée";
            QFile::remove(QStringLiteral("autre.mdb"));
            outil(ecran, 3);
            banc.dialogues.messageContenant(
                QStringLiteral("Restaurer la sauvegarde du 12/12/2026 ?"), vbYes);
            entree(ecran);
        },
        QStringLiteral("Miravel se fermera de lui-même à la fin de la restauration depuis "
                       "« %1/ ».")
            .arg(sauvegarde));
    EXPECT_TRUE(vivant) << "l'écran de sauvegarde a été libéré pendant la copie";
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("AUTRE.MDB")), 1);
    EXPECT_EQ(banc.fins, 1);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Creerbase")));
}

} // namespace
