// The program's way in and way out: splash, background, frame and chooser; goodbye.
#include "ChoixBase.h"
#include "Copyright.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "Enquete.h"
#include "FormesShell.h"
#include "MDIForm1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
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

} // namespace
