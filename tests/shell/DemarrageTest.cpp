// The program's way in and way out: splash, background, frame and chooser; goodbye.
#include "ChoixBase.h"
#include "Copyright.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "FormesShell.h"
#include "MDIForm1.h"
#include "MotDePasse.h"
#include "ServeurPostgres.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

using namespace miravel;
using miravel::test::contenuFichier;

namespace {

// Stands for the main screen, which the chooser opens.
class MenuFactice : public Forme {
public:
    explicit MenuFactice(Plateforme& p, QByteArray& baseAuDechargement)
        : Forme(p, QStringLiteral("Menu")), baseAuDechargement_(baseAuDechargement) {}
    bool estEnfantDuCadre() const override { return true; }
    void Form_Unload() override { baseAuDechargement_ = contenuFichier(QStringLiteral("BASE")); }

private:
    QByteArray& baseAuDechargement_;
};

// Stands for a screen the chooser may hand over to.
class EcranFactice : public Forme {
public:
    EcranFactice(Plateforme& p, const QString& nom) : Forme(p, nom) {}
    bool estEnfantDuCadre() const override { return true; }
};

class Demarrage : public test::TestDansDossier {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.0"));
        enregistrerFormesShell(banc.formes, banc.plateforme);
        banc.formes.enregistrer(QStringLiteral("Menu"), [this] {
            return std::make_unique<MenuFactice>(banc.plateforme, baseAuDechargementDuMenu);
        });
    }
    // Start-up up to the chooser: the splash's 99 ticks, driven by hand.
    ChoixBase* demarrer() {
        auto* splash = static_cast<Copyright*>(banc.formes.Load(QStringLiteral("Copyright")));
        splash->Timer1.stop();
        for (int i = 0; i < 99; ++i)
            splash->Timer1_Timer();
        return banc.formes.forme<ChoixBase>(QStringLiteral("ChoixBase"));
    }
    void ecrireFichier(const QString& nom, const QByteArray& octets) {
        QFile f(nom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
    }
    static QStringList noms(const ChoixBase& choix) {
        QStringList l;
        for (int i = 0; i < choix.File1->count(); ++i)
            l << choix.File1->item(i)->text();
        return l;
    }
    void cliquer(ChoixBase& choix, const QString& nom) {
        const auto trouves = choix.File1->findItems(nom, Qt::MatchExactly);
        ASSERT_EQ(trouves.size(), 1) << nom.toStdString();
        choix.File1->setCurrentItem(trouves.first());
        choix.File1_Click();
    }
    // Declared before the bench: the stand-in main screen writes it when the bench goes.
    QByteArray baseAuDechargementDuMenu = "pas déchargé";
    test::Banc banc;
};

TEST_F(Demarrage, leSplashMonteSurLeFondPuisLeCadreArriveAu99eTic) {
    auto* splash = static_cast<Copyright*>(banc.formes.Load(QStringLiteral("Copyright")));
    splash->Timer1.stop();
    // The background loaded first and computed the factors from the screen (1024 x 768).
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Fond")));
    EXPECT_EQ(banc.donnees.FacteurHauteur, 123);
    EXPECT_EQ(banc.donnees.FacteurLargeur, 128);
    // The background covers the screen: the splash stays above it as its transient.
    ASSERT_TRUE(splash->windowHandle());
    EXPECT_EQ(splash->windowHandle()->transientParent(),
              banc.formes.forme(QStringLiteral("Fond"))->windowHandle());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->LabelNom->text(), QStringLiteral("MIRAVEL"));
    EXPECT_EQ(splash->LabelVersion->text(), QStringLiteral("Version 2.3.0"));
    EXPECT_EQ(splash->LabelContinu_0->text(),
              QStringLiteral("Chargement Des paramètres, Patientez"));
    EXPECT_EQ(banc.donnees.CompteurChargement, 1);

    for (int tic = 1; tic <= 98; ++tic)
        splash->Timer1_Timer();
    EXPECT_EQ(splash->ProgressBar1->value(), 98);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("MDIForm1")));

    splash->Timer1_Timer();
    EXPECT_EQ(splash->ProgressBar1->value(), 99);
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("MDIForm1")));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Copyright")));
    EXPECT_EQ(banc.formes.forme(QStringLiteral("MDIForm1"))->windowTitle(),
              QStringLiteral("Choix de Base"));
}

TEST(VersionAffichee, sansZerosNiBlancs) {
    EXPECT_EQ(texteVersion(QStringLiteral("1.0.12")), QStringLiteral("Version 1.0.12"));
    EXPECT_EQ(texteVersion(QStringLiteral("2.3.0")), QStringLiteral("Version 2.3.0"));
    EXPECT_EQ(texteVersion(QStringLiteral("1.0.0")), QStringLiteral("Version 1.0.0"));
}

TEST_F(Demarrage, leChoixEcritBaseEtOuvreLeMenu) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    creerEnquete(QStringLiteral("autre.mdb"));
    ecrireFichier(QStringLiteral("notes.txt"), "rien");
    ecrireFichier(QStringLiteral("BASE"), "ANCIENNE.MDB\r\nreste\r\n"); // left by an earlier run
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    QStringList noms;
    for (int i = 0; i < choix->File1->count(); ++i)
        noms << choix->File1->item(i)->text();
    EXPECT_EQ(noms, (QStringList{QStringLiteral("autre.mdb"), QStringLiteral("ENQUETE.MDB")}));

    cliquer(*choix, QStringLiteral("ENQUETE.MDB"));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
    EXPECT_EQ(banc.donnees.CheminBase, QStringLiteral("ENQUETE.MDB"));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
}

// The chooser opens on its first survey with the focus in the list: Enter, from the keyboard or
// the keypad, opens it as a click does.
TEST_F(Demarrage, entreeOuvreLaPremiereEnqueteSansLaSouris) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> entrees[] = {
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    creerEnquete(QStringLiteral("autre.mdb"));
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    auto* cadre = banc.formes.forme(QStringLiteral("MDIForm1"));
    for (const auto& [touche, mods] : entrees) {
        SCOPED_TRACE(touche == Qt::Key_Return ? "Entrée" : "Entrée du pavé numérique");
        if (!choix) { // back to the chooser, as the main screen's way out would
            banc.formes.Unload(QStringLiteral("Menu"));
            choix = static_cast<ChoixBase*>(banc.formes.Load(QStringLiteral("ChoixBase")));
        }
        cadre->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(cadre));
        EXPECT_EQ(choix->File1->currentRow(), 0);
        ASSERT_EQ(QApplication::focusWidget(), choix->File1);
        banc.donnees.CheminBase.clear();
        QTest::keyClick(QApplication::focusWidget(), touche, mods);
        EXPECT_EQ(banc.donnees.CheminBase, QStringLiteral("autre.mdb"));
        EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("autre.mdb\r\n"));
        EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
        EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
        choix = nullptr;
    }
}

TEST_F(Demarrage, unFichierQuiNEstPasUneEnqueteEstRefuseSansToucherBase) {
    ecrireFichier(QStringLiteral("FAUX.MDB"), "Standard Jet DB, mais pas vraiment");
    ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
    ChoixBase* choix = demarrer();
    banc.dialogues.messageContenant(QStringLiteral("FAUX.MDB"));
    cliquer(*choix, QStringLiteral("FAUX.MDB"));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
    EXPECT_EQ(contenuFichier(QStringLiteral("FAUX.MDB")),
              QByteArray("Standard Jet DB, mais pas vraiment"));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
}

// A survey of the older program, kept in an Access file, is offered to be brought over: yes
// brings it over in miravel-outil and opens it under its own name, the original set aside with
// the same bytes; no, or a stop while the fiches are written, leaves the folder as it was.
TEST_F(Demarrage, uneEnqueteAccessEstRepriseSurDemandePuisOuverte) {
    const QByteArray original =
        contenuFichier(QStringLiteral(MIRAVEL_FICHIERS_ACCESS "/enquete.mdb"));
    ASSERT_FALSE(original.isEmpty());
    ecrireFichier(QStringLiteral("ENQUETE.MDB"), original);
    ecrireFichier(QStringLiteral("BASE"), "AUTRE.MDB\r\n");
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    const QString question = QStringLiteral("« ENQUETE.MDB » est une enquête au format Access");
    const auto inchange = [&](const char* cas) {
        EXPECT_EQ(test::fichiersDuDossier(), (QStringList{"BASE", "ENQUETE.MDB"})) << cas;
        EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), original) << cas;
        EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("AUTRE.MDB\r\n")) << cas;
        EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase"))) << cas;
    };

    banc.dialogues.messageContenant(question, vbNo);
    cliquer(*choix, QStringLiteral("ENQUETE.MDB"));
    inchange("non");
    EXPECT_EQ(banc.systeme.suivis, QStringList{});

#ifdef MIRAVEL_ARRETS_ESSAI
    // The tool waits among the fiches it writes until the user stops it.
    banc.systeme.environnementOutil = {"MIRAVEL_ESSAI_ARRET_ETAPE=1",
                                       "MIRAVEL_ESSAI_ARRET_SIGNAL=attente"};
    banc.systeme.arreterQuand = [] {
        return !QDir().entryList({"~*"}, QDir::Files | QDir::Hidden).isEmpty();
    };
    banc.dialogues.messageContenant(question, vbYes)
        .messageContenant(QStringLiteral("La reprise de « ENQUETE.MDB » est arrêtée. Rien n'a "
                                         "changé dans le dossier de travail."));
    cliquer(*choix, QStringLiteral("ENQUETE.MDB"));
    inchange("arrêtée");
    banc.systeme.environnementOutil.clear();
    banc.systeme.arreterQuand = {};
#endif

    banc.dialogues.messageContenant(question, vbYes)
        .messageContenant(QStringLiteral("« ENQUETE.MDB » est reprise dans le format de Miravel "
                                         ": 5 fiches"));
    cliquer(*choix, QStringLiteral("ENQUETE.MDB"));
    EXPECT_TRUE(banc.systeme.suivis.last().endsWith(" | reprendre ENQUETE.MDB --suivi"))
        << banc.systeme.suivis.join('\n').toStdString();
    EXPECT_EQ(refusEnquete(QStringLiteral("ENQUETE.MDB")), std::nullopt);
    EXPECT_EQ(verifierEnquete(QStringLiteral("ENQUETE.MDB")).fiches, 5);
    EXPECT_EQ(contenuFichier(QStringLiteral("Fichiers Access d'origine/ENQUETE.MDB")), original);
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
}

TEST_F(Demarrage, baseQuiNePeutEtreEcritLaisseLeChoixOuvert) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    QDir().mkdir(QStringLiteral("BASE")); // a folder in its place: the file cannot be written
    ChoixBase* choix = demarrer();
    banc.dialogues.messageContenant(QStringLiteral("BASE"));
    cliquer(*choix, QStringLiteral("ENQUETE.MDB"));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
}

TEST_F(Demarrage, fermerLeCadreVideBaseAttendCinqSecondesPuisLeSupprime) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    ChoixBase* choix = demarrer();
    cliquer(*choix, QStringLiteral("ENQUETE.MDB"));
    ASSERT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));

    QByteArray basePendantLAttente = "pas lu";
    bool menuPendantLAttente = true;
    banc.horloge.aChaqueTour = [&] {
        if (banc.horloge.tours == 1) {
            basePendantLAttente = QFileInfo::exists(QStringLiteral("BASE"))
                                      ? contenuFichier(QStringLiteral("BASE"))
                                      : QByteArray("absent");
            menuPendantLAttente = banc.formes.estChargee(QStringLiteral("Menu"));
        }
    };
    banc.formes.forme(QStringLiteral("MDIForm1"))->close();

    // "BASE" was emptied before the screens went, then deleted when the goodbye window came;
    // the wait lasted 5 s.
    EXPECT_EQ(baseAuDechargementDuMenu, QByteArray(""));
    EXPECT_EQ(basePendantLAttente, QByteArray("absent"));
    EXPECT_FALSE(menuPendantLAttente);
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("AuRevoir")));
    EXPECT_EQ(banc.horloge.tours, 50);
    EXPECT_EQ(banc.fins, 1);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("BASE")));
}

// A file the program could not have named is refused with the reason, "BASE" left as it was.
TEST_F(Demarrage, unNomQueLaRegleRefuseNEstPasChoisi) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
    const std::pair<QString, QString> cas[] = {
        {QStringLiteral("A:B.mdb"), QStringLiteral("« : »")},
        {QStringLiteral(".mdb"), QStringLiteral("rien avant l'extension")},
    };
    for (const auto& [nom, motif] : cas)
        ASSERT_TRUE(QFile::copy(QStringLiteral("ENQUETE.MDB"), nom));
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    for (const auto& [nom, motif] : cas) {
        banc.dialogues.messageContenant(motif);
        cliquer(*choix, nom);
        banc.dialogues.verifierTermine();
        EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
        EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
        EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
    }
}

// With no survey the chooser is no dead end: it hands over to the database screen, and the
// frame still closes the normal way.
TEST_F(Demarrage, sansEnqueteLeChoixMeneALEcranDesBases) {
    banc.formes.enregistrer(QStringLiteral("Creerbase"), [this] {
        return std::make_unique<EcranFactice>(banc.plateforme, QStringLiteral("Creerbase"));
    });
    EXPECT_EQ(demarrer(), nullptr);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Creerbase")));
    banc.formes.forme<MDIForm1>(QStringLiteral("MDIForm1"))->MDIForm_QueryUnload();
    EXPECT_EQ(banc.fins, 1);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Creerbase")));
}

// The survey as the chooser shows an address of the private server.
QString afficheLocal(const QString& adresse) {
    return QUrl(adresse).path().mid(1) + QStringLiteral(" (serveur local)");
}

// SERVEUR's surveys come after the files, by database and server, never by user; one is
// chosen as a file is, "BASE" then holding its address.
TEST_F(Demarrage, uneEnquetePartageeSeChoisitCommeUnFichier) {
    EXIGER_POSTGRES();
    const QString adresse = test::serveurPostgres()->nouvelleBase();
    test::creerEnquetePartagee(adresse);
    creerEnquete(QStringLiteral("autre.mdb"));
    ecrireFichier(QStringLiteral("SERVEUR"),
                  (QStringLiteral("# enquêtes partagées\n") + adresse +
                   QStringLiteral("\npostgresql://agent@serveur.local/enquete_2027?sslmode="
                                  "require\n"))
                      .toUtf8());
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    EXPECT_EQ(noms(*choix), (QStringList{QStringLiteral("autre.mdb"), afficheLocal(adresse),
                                         QStringLiteral("enquete_2027 (serveur.local)")}));
    cliquer(*choix, afficheLocal(adresse));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), adresse.toUtf8() + "\r\n");
    EXPECT_EQ(banc.donnees.CheminBase, adresse);
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
}

// No survey file, but shared surveys: the chooser offers them rather than sending the user to
// create a survey file.
TEST_F(Demarrage, sansFichierLesEnquetesPartageesRestentAuChoix) {
    banc.formes.enregistrer(QStringLiteral("Creerbase"), [this] {
        return std::make_unique<EcranFactice>(banc.plateforme, QStringLiteral("Creerbase"));
    });
    ecrireFichier(QStringLiteral("SERVEUR"), "postgresql://agent@serveur.local/enquete_2027\n");
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Creerbase")));
    EXPECT_EQ(noms(*choix), QStringList{QStringLiteral("enquete_2027 (serveur.local)")});
}

// The lines of SERVEUR the chooser leaves out are said once as it opens, each named by its
// number and shown without its password, and the list still offers the rest.
TEST_F(Demarrage, lesLignesDeServeurLaisseesDeCoteSontDitesALOuverture) {
    creerEnquete(QStringLiteral("autre.mdb"));
    ecrireFichier(QStringLiteral("SERVEUR"), "# enquetes\n"
                                             "postgresql://agent@serveur.local/enquete_2027\n"
                                             "postgresql://jean:Secret42@192.0.2.1/autre\n"
                                             "SUD.MDB\n");
    const QString fichier = QDir::toNativeSeparators(QDir::current().absoluteFilePath("SERVEUR"));
    banc.dialogues.message(
        QStringLiteral("Des enquêtes partagées que nomme le fichier « %1 » ne sont pas dans la "
                       "liste :\n\n"
                       "Ligne 3 du fichier SERVEUR laissée de côté, « postgresql://jean:*****@"
                       "192.0.2.1/autre » : L'adresse de l'enquête partagée contient un mot de "
                       "passe, que tout utilisateur de cet ordinateur pourrait lire. Retirez-le de "
                       "l'adresse et mettez-le dans le fichier ~/.pgpass.\n\n"
                       "Ligne 4 du fichier SERVEUR laissée de côté, « SUD.MDB » : Ce n'est pas une "
                       "adresse postgresql:// ou postgres://.")
            .arg(fichier));
    // Said over the chooser, once the splash has gone: not in the middle of the start-up.
    banc.dialogues.avantChaqueBoite = [this] {
        EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Copyright")));
        EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    };
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    QCoreApplication::processEvents();
    banc.dialogues.verifierTermine();
    EXPECT_EQ(noms(*choix), (QStringList{QStringLiteral("autre.mdb"),
                                         QStringLiteral("enquete_2027 (serveur.local)")}));
}

// A server that wants a password no ~/.pgpass gives: the program asks for it in a masked box
// (cancelled, or wrong: the survey is not chosen and the reason is said), then connects with
// it and keeps it in memory for the next connections; it is written nowhere.
TEST_F(Demarrage, unMotDePasseDemandeParLeServeurEstDemandeUneFoisEtNEstEcritNullePart) {
    EXIGER_POSTGRES();
    const auto* serveur = test::serveurPostgres();
    const QString adresse = serveur->nouvelleBase();
    test::creerEnquetePartagee(adresse);
    const QString base = QUrl(adresse).path().mid(1);
    const QString role = QStringLiteral("clef_") + base;
    const QString motDePasse = QStringLiteral("Sésame-42");
    ASSERT_EQ(serveur
                  ->executerSql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'; GRANT SELECT "
                                               "ON ALL TABLES IN SCHEMA public TO %1")
                                    .arg(role, motDePasse),
                                adresse)
                  .erreur,
              QString());
    // The private cluster trusts its socket: a rule for this role and database alone makes it
    // ask for the password.
    {
        QFile hba(serveur->dossier() + QStringLiteral("/donnees/pg_hba.conf"));
        ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
        const QByteArray regles = hba.readAll();
        hba.close();
        ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hba.write(QStringLiteral("local %1 %2 scram-sha-256\n").arg(base, role).toUtf8() + regles);
    }
    ASSERT_EQ(serveur->executerSql(QStringLiteral("SELECT pg_reload_conf()")).erreur, QString());
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", QFile::encodeName(dossier.fichier(QStringLiteral("aucun.pgpass"))));
    QString avecClef = adresse;
    avecClef.replace(QLatin1String(test::ServeurPostgres::kRole), role);
    // The server reads its rules again on its own time.
    bool demande = false;
    for (int essai = 0; essai < 200 && !demande; ++essai) {
        try {
            const auto ouverte = Database::OpenDatabase(avecClef);
            QThread::msleep(20);
        } catch (const ErreurMoteur& e) {
            demande = e.message().contains(QStringLiteral("mot de passe"));
        }
    }
    ASSERT_TRUE(demande) << "le serveur ne demande pas de mot de passe";

    const DemandeDeMotDePasse demandeDeMotDePasse(banc.dialogues);
    ecrireFichier(QStringLiteral("SERVEUR"), avecClef.toUtf8() + "\n");
    ChoixBase* choix = demarrer();
    ASSERT_NE(choix, nullptr);
    banc.dialogues.motDePasse(afficheLocal(adresse), std::nullopt)
        .messageContenant(QStringLiteral("demande un mot de passe"));
    cliquer(*choix, afficheLocal(adresse));
    // Refused, not out of reach: the box says what to check rather than to wait.
    banc.dialogues.motDePasse(afficheLocal(adresse), QStringLiteral("mauvais"))
        .messageContenant(QStringLiteral("refusé l'identification. Rien n'a été enregistré ; "
                                         "vérifiez le compte et le mot de passe."));
    cliquer(*choix, afficheLocal(adresse));
    EXPECT_FALSE(QFile::exists(QStringLiteral("BASE")));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    banc.dialogues.verifierTermine();

    banc.dialogues.motDePasse(afficheLocal(adresse), motDePasse);
    cliquer(*choix, afficheLocal(adresse));
    banc.dialogues.verifierTermine();
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), avecClef.toUtf8() + "\r\n");
    // Asked once: the next connections of this program use what was typed.
    EXPECT_NO_THROW({ const auto ouverte = Database::OpenDatabase(avecClef); });
    for (const QString& fichier : test::fichiersDuDossier())
        EXPECT_FALSE(contenuFichier(fichier).contains(motDePasse.toUtf8()))
            << fichier.toStdString();
}

} // namespace
