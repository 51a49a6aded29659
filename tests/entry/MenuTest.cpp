// The main screen driven for real: offscreen widgets, scripted boxes, the file checked after.
#include "Menu.h"

#include "Aide.h"
#include "ChoixBase.h"
#include "Confinement.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "FichierBase.h"
#include "FormesSaisie.h"
#include "FormesShell.h"
#include "Questions.h"
#include "Schema.h"
#include "ServeurPostgres.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace miravel;

namespace {

// A key as a person reads it ("Ctrl+PgDown"), for the messages of a failed check.
std::string nomTouche(Qt::Key touche, Qt::KeyboardModifiers mods) {
    return QKeySequence(QKeyCombination(mods, touche)).toString().toStdString();
}

struct FicheEssai {
    const char* nom;
    const char* prenom;
    const char* naissance;
    const char* marie;
};
const FicheEssai kFiches[] = {{"Martin", "Paul", "14/07/1962", "Oui"},
                              {"Durand", "Anne", "02/03/1985", "Non"},
                              {"Le Gall", "Yann", "30/11/1971", "Oui"}};

class EcranMenu : public test::TestDansDossier {
protected:
    void SetUp() override {
        enregistrerFormesShell(banc.formes, banc.plateforme);
        enregistrerFormesSaisie(banc.formes, banc.plateforme);
        banc.donnees.FacteurHauteur = 96;
        banc.donnees.FacteurLargeur = 100;
    }
    void TearDown() override { banc.dialogues.verifierTermine(); }

    void creer(int fiches) {
        creerEnquete(QStringLiteral("ENQUETE.MDB"), [fiches](Database& base) {
            auto lignes = base.OpenRecordset(schema::kQuestionnaire);
            for (int i = 0; i < fiches; ++i) {
                lignes->AddNew();
                lignes->ecrireValeur(QStringLiteral("Nom"), QString::fromUtf8(kFiches[i].nom));
                lignes->ecrireValeur(QStringLiteral("Prénom"),
                                     QString::fromUtf8(kFiches[i].prenom));
                lignes->ecrireValeur(QStringLiteral("Date de Naissance"),
                                     QString::fromUtf8(kFiches[i].naissance));
                lignes->ecrireValeur(QStringLiteral("Marié(e)"),
                                     QString::fromUtf8(kFiches[i].marie));
                lignes->Update();
            }
        });
        ASSERT_FALSE(ecrireBase(QStringLiteral("ENQUETE.MDB")).has_value());
    }
    Menu* ouvrir(int fiches) {
        creer(fiches);
        return ouvrirSeul();
    }
    Menu* ouvrirSeul() {
        auto* m = static_cast<Menu*>(banc.formes.Load(QStringLiteral("Menu")));
        if (m)
            m->show();
        return m;
    }
    QStringList colonne(Menu* m, int c) {
        QStringList l;
        for (int r = 1; r < m->MSFlexGrid1->Rows(); ++r)
            l << m->MSFlexGrid1->texte(r, c);
        return l;
    }
    // ENQUETE.MDB, named by "BASE", whose fiches in the middle lie on unreadable pages; with
    // `premiereFiche`, the first fiche's page too, which the screen reads as it opens.
    void creerEnqueteEndommagee(bool premiereFiche = true) {
        creer(0);
        qint64 premiere = 0, taillePage = 0;
        {
            SQLite::Database base(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE);
            base.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                      "3000) INSERT INTO QUESTIONNAIRE (Nom) SELECT 'Fiche ' || i FROM n");
            taillePage = base.execAndGet("PRAGMA page_size").getInt64();
            premiere = base.execAndGet("SELECT pageno FROM dbstat WHERE name = 'QUESTIONNAIRE' "
                                       "AND pagetype = 'leaf' ORDER BY path LIMIT 1")
                           .getInt64();
        }
        test::endommagerLesFichesDuMilieu(QStringLiteral("ENQUETE.MDB"));
        if (!premiereFiche)
            return;
        QFile f(QStringLiteral("ENQUETE.MDB"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek((premiere - 1) * taillePage);
        f.write(QByteArray(taillePage, '\xA5'));
    }
    // Opens the damaged ENQUETE.MDB: the first fiche shows, then a message holding `motif` sends
    // the user back to the chooser; not a byte is written.
    void ouvrirEnqueteEndommagee(const QString& motif) {
        const QByteArray avant = test::contenuFichier(QStringLiteral("ENQUETE.MDB"));
        Menu* m = ouvrirSeul();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3000"));
        banc.dialogues.messageContenant(motif);
        QElapsedTimer attente;
        attente.start();
        while (!banc.formes.estChargee(QStringLiteral("ChoixBase")) && attente.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
        EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
        test::Banc::traiterEvenementsDifferes();
        EXPECT_EQ(test::contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
    }
    QString reponse(Menu* m, int ligne) { return m->MSFlexGrid1->texte(ligne, 2); }
    QString compteur(Menu* m) { return m->Label2->text(); }
    // Captions of the buttons a user can see, in the column's order.
    QStringList visibles(Menu* m) {
        QStringList l;
        for (QWidget* w : m->controles())
            if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible())
                l << b->text();
        return l;
    }
    void clic(Menu*, QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Keys go where a user's would: to the widget that has the focus, in the active window.
    void activer(QWidget* w) {
        w->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    }
    void touche(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << "aucun widget n'a le focus";
        QTest::keyClick(f, k, mods);
    }
    void clicLigne(Menu* m, int ligne) {
        const QRect cellule = m->MSFlexGrid1->visualItemRect(m->MSFlexGrid1->item(ligne, 2));
        QTest::mouseClick(m->MSFlexGrid1->viewport(), Qt::LeftButton, {}, cellule.center());
    }
    // The fiches as the file holds them, in their order: one field of each.
    QStringList fichier(const char* champ = "Nom") {
        SQLite::Database db("ENQUETE.MDB");
        SQLite::Statement q(db, std::string("SELECT coalesce(\"") + champ +
                                    "\", '') FROM QUESTIONNAIRE ORDER BY __ligne");
        QStringList l;
        while (q.executeStep())
            l << QString::fromStdString(q.getColumn(0).getString());
        return l;
    }
    test::Banc banc;
};

const QStringList kConsultation = {"Ajouter Fiche",
                                   "Fichier Question",
                                   "Fichier Loisir",
                                   "Fichier Emploi",
                                   "Statistique",
                                   "Charger de Base",
                                   "Formulaire",
                                   "Modif Fiche",
                                   "Supprimer Fiche",
                                   "Orvane",
                                   "Lisez Moi",
                                   "Sauvegarde",
                                   "FIN",
                                   "Remise à zero",
                                   "<< Precedant",
                                   ">> Suivante",
                                   "Fin de Fichier"};
const QStringList kSaisie = {"Enregistré", "Annulé", "Orvane", "Lisez Moi", "Sauvegarde", "FIN"};

// The connections this thread opens, counted by SQLite itself: the page check's thread opens
// its own and is not counted.
thread_local int connexionsOuvertes = 0;
int compterConnexion(sqlite3*, const char**, const sqlite3_api_routines*) {
    ++connexionsOuvertes;
    return SQLITE_OK;
}

TEST_F(EcranMenu, sOuvreSurLaPremiereFicheAvecQuatorzeQuestions) {
    creer(3);
    const auto compterIci = reinterpret_cast<void (*)()>(&compterConnexion);
    sqlite3_auto_extension(compterIci);
    connexionsOuvertes = 0;
    Menu* m = ouvrirSeul();
    sqlite3_cancel_auto_extension(compterIci);
    ASSERT_NE(m, nullptr);
    // One opening checks the survey and serves the questions, the fiches and the lists.
    EXPECT_EQ(connexionsOuvertes, 1);
    EXPECT_EQ(m->MSFlexGrid1->Rows(), 15);
    EXPECT_EQ(m->MSFlexGrid1->texte(0, 1), QStringLiteral("Intitulé"));
    EXPECT_EQ(m->MSFlexGrid1->texte(0, 2), QStringLiteral("Designation"));
    EXPECT_EQ(colonne(m, 0).first(), QStringLiteral("1"));
    EXPECT_EQ(colonne(m, 0).last(), QStringLiteral("14"));
    EXPECT_EQ(colonne(m, 1), schema::questionsParDefaut());
    EXPECT_EQ(colonne(m, 2).mid(0, 3), (QStringList{"Martin", "Paul", "14/07/1962"}));
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Oui"));
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    EXPECT_EQ(visibles(m), kConsultation);
    EXPECT_EQ(banc.donnees.ModeSaisie, kFaux);
    EXPECT_EQ(banc.donnees.CheminBase, QStringLiteral("ENQUETE.MDB"));
    EXPECT_EQ(&m->Data1.database(), &m->Data2.database());
    EXPECT_EQ(&m->Data3.database(), &m->Data2.database());
}

TEST_F(EcranMenu, parcourtLesFichesEnAvantEtEnArriere) {
    Menu* m = ouvrir(3);
    clic(m, m->Command9);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    QStringList vus;
    for (int i = 0; i < 3; ++i) {
        clic(m, m->Command10);
        vus << reponse(m, 1) + " " + compteur(m);
    }
    EXPECT_EQ(vus, (QStringList{"Durand Fiche 2 Sur 3", "Le Gall Fiche 3 Sur 3",
                                "Le Gall Fiche 3 Sur 3"}));
    clic(m, m->Command9);
    EXPECT_EQ(reponse(m, 1) + " " + compteur(m), QStringLiteral("Durand Fiche 2 Sur 3"));
    clic(m, m->Command2);
    EXPECT_EQ(reponse(m, 1) + " " + compteur(m), QStringLiteral("Martin Fiche 1 Sur 3"));
    clic(m, m->Command15);
    EXPECT_EQ(reponse(m, 1) + " " + compteur(m), QStringLiteral("Le Gall Fiche 3 Sur 3"));
    EXPECT_EQ(reponse(m, 3), QStringLiteral("30/11/1971"));
}

TEST_F(EcranMenu, ajouterPuisEnregistrerDonneUneQuatriemeFiche) {
    Menu* m = ouvrir(3);
    clic(m, m->Command3);
    EXPECT_EQ(visibles(m), kSaisie);
    EXPECT_EQ(banc.donnees.ModeSaisie, kVrai);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    EXPECT_TRUE(colonne(m, 2).join("").isEmpty());

    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "", "de la fontaine");
    clicLigne(m, 1);
    EXPECT_EQ(reponse(m, 1), QStringLiteral("De La fontaine"));
    // Already in the file, before anything else is pressed.
    EXPECT_EQ(fichier().last(), QStringLiteral("De La fontaine"));

    banc.dialogues.saisie("OUI ou NON", "ENFANT(S)", "OUI", "oui")
        .saisie("NOMBRE D'ENFANTS", "ENFANT(S)", "1", "2");
    clicLigne(m, 10);
    EXPECT_EQ(reponse(m, 10), QStringLiteral("Oui   2"));
    EXPECT_EQ(banc.donnees.RepEnfants, QStringLiteral("Oui   2"));

    banc.dialogues.saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026",
                          "1/2/1990");
    clicLigne(m, 3);

    clic(m, m->Command4);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 4"));
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Martin"));
    EXPECT_EQ(visibles(m), kConsultation);
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand", "Le Gall", "De La fontaine"}));
    EXPECT_EQ(fichier("Enfant(s)").last(), QStringLiteral("Oui   2"));
    EXPECT_EQ(fichier("Date de Naissance").last(), QStringLiteral("1990-02-01"));
    clic(m, m->Command15);
    EXPECT_EQ(reponse(m, 3), QStringLiteral("01/02/1990"));
}

TEST_F(EcranMenu, ajouterPuisAnnulerRetireLaFicheAjoutee) {
    Menu* m = ouvrir(3);
    clic(m, m->Command3);
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "", "dupont");
    clicLigne(m, 1);
    EXPECT_EQ(fichier().last(), QStringLiteral("Dupont")); // written as given...
    clic(m, m->Command13);
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand", "Le Gall"})); // ...and undone
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    EXPECT_EQ(visibles(m), kConsultation);
    QStringList vus;
    for (int i = 0; i < 2; ++i) {
        clic(m, m->Command10);
        vus << reponse(m, 1) + " " + compteur(m);
    }
    EXPECT_EQ(vus, (QStringList{"Durand Fiche 2 Sur 3", "Le Gall Fiche 3 Sur 3"}));
}

TEST_F(EcranMenu, ajouterPuisAnnulerSurUneEnqueteVideLaLaisseVide) {
    Menu* m = ouvrir(0);
    clic(m, m->Command3);
    clic(m, m->Command13);
    EXPECT_TRUE(fichier().isEmpty());
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 0 Sur 0"));
    EXPECT_FALSE(m->Command10->isVisible());
    EXPECT_TRUE(m->Command3->isVisible());
}

TEST_F(EcranMenu, modifierPuisAnnulerRemetLaFicheCommeElleEtait) {
    Menu* m = ouvrir(3);
    clic(m, m->Command10);
    clic(m, m->Command12);
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "OUI")
        .saisie("NOM DE FAMILLE", "NOM", "Durand", "durand-roux")
        .saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026", "1/1/1990");
    clicLigne(m, 6);
    clicLigne(m, 1);
    clicLigne(m, 3);
    EXPECT_EQ(fichier("Marié(e)"), (QStringList{"Oui", "Oui", "Oui"}));
    clic(m, m->Command13);
    EXPECT_EQ(fichier("Marié(e)"), (QStringList{"Oui", "Non", "Oui"}));
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand", "Le Gall"}));
    EXPECT_EQ(fichier("Date de Naissance"),
              (QStringList{"1962-07-14", "1985-03-02", "1971-11-30"}));
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    clic(m, m->Command10);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Non"));
}

TEST_F(EcranMenu, modifierPuisEnregistrerGardeLaReponse) {
    Menu* m = ouvrir(3);
    clic(m, m->Command10);
    clic(m, m->Command12);
    EXPECT_EQ(visibles(m), kSaisie);
    EXPECT_EQ(banc.donnees.MarqueModif, 22);
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "OUI");
    clicLigne(m, 6);
    clic(m, m->Command4);
    EXPECT_EQ(fichier("Marié(e)"), (QStringList{"Oui", "Oui", "Oui"}));
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Martin"));
}

QString questionDouble(int fiche) {
    return QStringLiteral("La fiche %1 porte déjà ces nom, prénom et date de naissance. Garder "
                          "cette fiche ?")
        .arg(fiche);
}

// Martin Paul again, typed otherwise: the clerk is asked, and "Oui" saves it as ever.
TEST_F(EcranMenu, unDoubleAjouteEstDemandeEtOuiLeGarde) {
    Menu* m = ouvrir(3);
    clic(m, m->Command3);
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "", " MARTIN")
        .saisie("PRENOM", "NOM", "", "paul")
        .saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026", "14/7/1962");
    clicLigne(m, 1);
    clicLigne(m, 2);
    clicLigne(m, 3);
    banc.dialogues.message(questionDouble(1), vbOuiNonInfoNon, "FICHE EN DOUBLE", vbYes);
    clic(m, m->Command4);
    EXPECT_EQ(visibles(m), kConsultation);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 4"));
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand", "Le Gall", " Martin"}));
    EXPECT_EQ(fichier("Date de Naissance").last(), QStringLiteral("1962-07-14"));
}

// Le Gall made into Anne Durand: "Non" keeps the fiche in entry, where "Annulé" puts it back.
TEST_F(EcranMenu, unDoubleModifieNonResteEnSaisiePuisAnnuleRemetLaFiche) {
    Menu* m = ouvrir(3);
    clic(m, m->Command15);
    clic(m, m->Command12);
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "Le Gall", "durand")
        .saisie("PRENOM", "NOM", "Yann", "Anne")
        .saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026", "2/3/1985");
    clicLigne(m, 1);
    clicLigne(m, 2);
    clicLigne(m, 3);
    banc.dialogues.message(questionDouble(2), vbOuiNonInfoNon, "FICHE EN DOUBLE", vbNo);
    clic(m, m->Command4);
    EXPECT_EQ(visibles(m), kSaisie);
    EXPECT_EQ(banc.donnees.ModeSaisie, kVrai);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 3 Sur 3"));
    EXPECT_EQ(colonne(m, 2).mid(0, 3), (QStringList{"Durand", "Anne", "2/3/1985"}));

    clic(m, m->Command13);
    EXPECT_EQ(visibles(m), kConsultation);
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand", "Le Gall"}));
    EXPECT_EQ(fichier("Prénom"), (QStringList{"Paul", "Anne", "Yann"}));
    EXPECT_EQ(fichier("Date de Naissance"),
              (QStringList{"1962-07-14", "1985-03-02", "1971-11-30"}));
}

// Another date is another person, and fiches without name, first name or date are nobody:
// no question for either.
TEST_F(EcranMenu, niUnHomonymeNiUneFicheVideNeSontDemandes) {
    Menu* m = ouvrir(3);
    clic(m, m->Command3);
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "", "martin")
        .saisie("PRENOM", "NOM", "", "paul")
        .saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026", "15/7/1962");
    clicLigne(m, 1);
    clicLigne(m, 2);
    clicLigne(m, 3);
    clic(m, m->Command4);
    for (int i = 0; i < 2; ++i) {
        clic(m, m->Command3);
        clic(m, m->Command4);
    }
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand", "Le Gall", "Martin", "", ""}));
}

// The question of "Supprimer Fiche": the fiche and the survey named, "Non" by default.
QString questionSuppression(const char* fiche) {
    return QStringLiteral(
               "Supprimer la fiche %1 ?\nElle sera effacée de l'enquête « ENQUETE.MDB ».")
        .arg(QString::fromUtf8(fiche));
}

TEST_F(EcranMenu, supprimerNommeLaFicheEtNonLaGarde) {
    Menu* m = ouvrir(3);
    clic(m, m->Command10);
    const QByteArray avant = test::contenuFichier(QStringLiteral("ENQUETE.MDB"));
    banc.dialogues.message(questionSuppression("2 (Durand Anne)"), vbOuiNonInfoNon,
                           "SUPPRIMER FICHE", vbNo);
    clic(m, m->Command16);
    EXPECT_EQ(test::contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 2 Sur 3"));

    banc.dialogues.message(questionSuppression("2 (Durand Anne)"), vbOuiNonInfoNon,
                           "SUPPRIMER FICHE", vbYes);
    clic(m, m->Command16);
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Le Gall"}));
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 2"));
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Martin"));
}

// A fiche is named by what it holds of the name and first name, and by its number alone when
// it holds neither.
TEST_F(EcranMenu, uneFicheSansNomEstNommeeParCeQuElleA) {
    creer(0);
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("INSERT INTO QUESTIONNAIRE (Nom, \"Prénom\") VALUES (NULL, 'Zoé'), "
              "(' Perec ', ''), ('  ', NULL), (NULL, NULL)");
    Menu* m = ouvrirSeul();
    for (const char* fiche : {"1 (Zoé)", "2 (Perec)", "3", "4"}) {
        banc.dialogues.message(questionSuppression(fiche), vbOuiNonInfoNon, "SUPPRIMER FICHE",
                               vbNo);
        clic(m, m->Command16);
        clic(m, m->Command10);
    }
    EXPECT_EQ(banc.donnees.NbFiches, 4);
}

TEST_F(EcranMenu, supprimerLaDerniereFichePuisUnTableauVide) {
    Menu* m = ouvrir(1);
    banc.dialogues
        .message(questionSuppression("1 (Martin Paul)"), vbOuiNonInfoNon, "SUPPRIMER FICHE", vbYes)
        .message("PAS DE FICHE DE SAISIES");
    clic(m, m->Command16);
    EXPECT_TRUE(fichier().isEmpty());
    EXPECT_EQ(banc.donnees.NbFiches, 0);
    // With no fiche at all, these say so and change nothing.
    for (QPushButton* b :
         {m->Command16, m->Command12, m->Command9, m->Command10, m->Command2, m->Command15}) {
        banc.dialogues.message("PAS DE FICHE DE SAISIES");
        clic(m, b);
        EXPECT_EQ(visibles(m).contains("Ajouter Fiche"), true) << b->text().toStdString();
    }
    EXPECT_TRUE(fichier().isEmpty());
}

TEST_F(EcranMenu, uneEnqueteSansFicheSOuvreSurFiche0Sur0) {
    Menu* m = ouvrir(0);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 0 Sur 0"));
    EXPECT_FALSE(m->Command9->isVisible());
    EXPECT_FALSE(m->Command10->isVisible());
    EXPECT_TRUE(colonne(m, 2).join("").isEmpty());
    banc.dialogues.message("PAS DE FICHE DE SAISIES");
    clic(m, m->Command2);
    // Clicks on the grid do nothing outside entry: no box is scripted.
    clicLigne(m, 1);
}

TEST_F(EcranMenu, lesListesDeLoisirsEtDEmplois) {
    Menu* m = ouvrir(1);
    clic(m, m->Command12);
    clicLigne(m, 13);
    ASSERT_TRUE(m->EcrireLoi->isVisible());
    EXPECT_TRUE(m->Command11->isVisible());
    EXPECT_EQ(m->EcrireLoi->count(), 6);
    EXPECT_EQ(banc.donnees.RepLoisirs, QStringLiteral("OUI"));
    EXPECT_EQ(test::contenuFichier("Index"), QByteArray(" 13 \r\n"));
    m->EcrireLoi->item(2)->setSelected(true); // Cinéma
    m->EcrireLoi->item(0)->setSelected(true); // Sport
    clic(m, m->Command11);
    EXPECT_EQ(reponse(m, 13), QStringLiteral("Sport/Cinéma"));
    EXPECT_EQ(fichier("Loisirs"), QStringList{"Sport/Cinéma"});
    EXPECT_FALSE(QFileInfo::exists("Index"));
    EXPECT_FALSE(m->EcrireLoi->isVisible());

    clicLigne(m, 14);
    ASSERT_TRUE(m->EcrireEmp->isVisible());
    EXPECT_EQ(m->EcrireEmp->count(), 19);
    const QRect r = m->EcrireEmp->visualItemRect(m->EcrireEmp->item(10));
    QTest::mouseClick(m->EcrireEmp->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(reponse(m, 14), QStringLiteral("Etudiant"));
    EXPECT_EQ(banc.donnees.RepEmploi, QStringLiteral("Etudiant"));
    EXPECT_EQ(fichier("Emploi"), QStringList{"Etudiant"});
    EXPECT_TRUE(QFileInfo::exists("Index")); // kept after a job, as before
    EXPECT_FALSE(m->EcrireEmp->isVisible());
}

TEST_F(EcranMenu, uneReponseQueLeChampRefuseEstDiteEtLAncienneReste) {
    Menu* m = ouvrir(1);
    clic(m, m->Command12);
    banc.dialogues
        .saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026", "31/02/1990")
        .messageContenant("IMPERATIF AU FORMAT 12/12/2026");
    clicLigne(m, 3);
    EXPECT_EQ(reponse(m, 3), QStringLiteral("14/07/1962"));
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "oui, depuis 1990")
        .messageContenant("Marié(e)");
    clicLigne(m, 6);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Oui"));
    // A height is a whole number of centimetres, blanks around it left out.
    const QString avant = reponse(m, 5);
    banc.dialogues.saisie("EN CETIMETTRE", "TAILLE", "170", "1m82")
        .messageContenant("« 1m82 » n'en est pas une");
    clicLigne(m, 5);
    EXPECT_EQ(reponse(m, 5), avant);
    banc.dialogues.saisie("EN CETIMETTRE", "TAILLE", "170", "  182 ");
    clicLigne(m, 5);
    EXPECT_EQ(reponse(m, 5), QStringLiteral("182 cm"));
    clic(m, m->Command4);
    EXPECT_EQ(fichier("Date de Naissance"), QStringList{"1962-07-14"});
    EXPECT_EQ(fichier("Marié(e)"), QStringList{"Oui"});
    EXPECT_EQ(fichier("Taille"), QStringList{"182 cm"});
}

// The file stops taking writes (as a full disk or a protected file would) during entry.
TEST_F(EcranMenu, uneReponseQueLeFichierRefuseNEstNiAfficheeNiRetenue) {
    Menu* m = ouvrir(1);
    clic(m, m->Command12);
    banc.donnees.RepMarie = QStringLiteral("avant");
    test::connexionSqlite(m->Data2.database()).exec("PRAGMA query_only = 1");
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "non")
        .messageContenant(QStringLiteral("ENQUETE.MDB"));
    clicLigne(m, 6);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Oui"));
    EXPECT_EQ(banc.donnees.RepMarie, QStringLiteral("avant"));
    EXPECT_EQ(m->Text1[6]->text(), QStringLiteral("Oui"));
    // Writes come back: the refused answer is not written behind the user's back.
    test::connexionSqlite(m->Data2.database()).exec("PRAGMA query_only = 0");
    clic(m, m->Command4);
    EXPECT_EQ(fichier("Marié(e)"), QStringList{"Oui"});
}

TEST_F(EcranMenu, uneEcritureDiffereeQuiEchoueEstDiteEtLeDeplacementNALieuPas) {
    Menu* m = ouvrir(3);
    m->Text1[1]->setText(QStringLiteral("Pending")); // an answer not yet written back
    test::connexionSqlite(m->Data2.database()).exec("PRAGMA query_only = 1");
    banc.dialogues.messageContenant(QStringLiteral("ENQUETE.MDB"));
    clic(m, m->Command10);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Martin"));
    // Leaving the screen tries once more, and says it failed.
    banc.dialogues.messageContenant(QStringLiteral("ENQUETE.MDB"));
    banc.formes.Unload(QStringLiteral("Menu"));
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand", "Le Gall"}));
}

TEST_F(EcranMenu, unDeplacementSurUneEnqueteOccupeeDitPourquoiSansBouger) {
    Menu* m = ouvrir(3);
    SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
    autre.exec("BEGIN EXCLUSIVE");
    autre.exec("UPDATE QUESTIONNAIRE SET Nom = 'X'");
    banc.dialogues.messageContenant(QStringLiteral("occupée"));
    clic(m, m->Command15);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Martin"));
    autre.exec("ROLLBACK");
    clic(m, m->Command15);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 3 Sur 3"));
}

TEST_F(EcranMenu, uneQuestionSansChampEstRefuseeAvantToute) {
    creer(1);
    {
        auto base = Database::OpenDatabase(QStringLiteral("ENQUETE.MDB"));
        auto q = base->OpenRecordset(schema::kQuestion);
        q->AddNew();
        q->ecrireValeur(schema::kDesignation, QStringLiteral("Fumeur"));
        q->Update();
    }
    Menu* m = ouvrirSeul();
    clic(m, m->Command12);
    banc.dialogues.messageContenant(QStringLiteral("« Fumeur »"));
    clicLigne(m, 15); // no box: the question has nowhere to go
    EXPECT_EQ(reponse(m, 15), QString());
}

TEST_F(EcranMenu, uneEnqueteSansUnChampIntegreLeDitALOuverture) {
    creer(1);
    test::retirerChamps(QStringLiteral("ENQUETE.MDB"), {"Voiture", "Enfant(s)"});
    banc.dialogues.messageContenant(QStringLiteral("« Enfant(s) », « Voiture »"));
    Menu* m = ouvrirSeul();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 1"));
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Martin"));
}

// A write-protected folder (a read-only mount, which binds root too): the survey opens for
// reading and says so once; adding, modifying and deleting say why they cannot.
TEST_F(EcranMenu, uneEnqueteProtegeeSOuvreEnLectureSeule) {
    if (const auto protege = test::dossierDeRelance()) {
        QDir::setCurrent(*protege);
        banc.dialogues.messageContenant(QStringLiteral("lecture seule"));
        Menu* m = ouvrirSeul();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
        for (QPushButton* b : {m->Command3, m->Command12, m->Command16}) {
            banc.dialogues.messageContenant(QStringLiteral("lecture seule"));
            clic(m, b);
            EXPECT_EQ(visibles(m), kConsultation) << b->text().toStdString();
        }
        clic(m, m->Command10);
        EXPECT_EQ(compteur(m), QStringLiteral("Fiche 2 Sur 3"));
        return;
    }
    QDir().mkdir(QStringLiteral("protege"));
    QDir::setCurrent(QStringLiteral("protege"));
    creer(3);
    QDir::setCurrent(QStringLiteral(".."));
    const QByteArray avant = test::contenuFichier(QStringLiteral("protege/ENQUETE.MDB"));
    const QString chemin = dossier.fichier(QStringLiteral("protege"));
    const auto r = test::relancerEnLectureSeule(chemin);
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
    EXPECT_EQ(test::contenuFichier(QStringLiteral("protege/ENQUETE.MDB")), avant);
    EXPECT_EQ(QDir(QStringLiteral("protege")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"BASE", "ENQUETE.MDB"}));
}

// Damaged pages are met when the first fiche is read: the screen says so and goes back to the
// chooser, rather than show a fiche over "Fiche 0 Sur 0"; nothing is written to the file.
TEST_F(EcranMenu, uneEnqueteEndommageeEstDiteEtRienNYEstEcrit) {
    creerEnqueteEndommagee();
    const QByteArray avant = test::contenuFichier(QStringLiteral("ENQUETE.MDB"));
    banc.dialogues.messageContenant(QStringLiteral("miravel-outil verifier"));
    EXPECT_EQ(ouvrirSeul(), nullptr);
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    EXPECT_EQ(test::contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
}

// Damage where the first fiche does not lie is found by the pages read behind the screen: the
// user can browse the first fiche meanwhile, then is sent back to the chooser, told what to
// do; not a byte is written.
TEST_F(EcranMenu, desPagesAbimeesAuMilieuSontDitesDesLOuverture) {
    creerEnqueteEndommagee(false);
    ouvrirEnqueteEndommagee(QStringLiteral("miravel-outil verifier"));
}

// Damage to the kept counts alone is told as such: the fiches are whole, and verifier makes the
// survey again from them.
TEST_F(EcranMenu, desComptesIllisiblesSontDitsSansAbimerLesFiches) {
    creer(0);
    {
        SQLite::Database base(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE);
        base.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO QUESTIONNAIRE (Nom, Sexe) SELECT 'Fiche ' || i, 'Sexe ' || i "
                  "FROM n");
        const qint64 taille = base.execAndGet("PRAGMA page_size").getInt64();
        const qint64 page = base.execAndGet("SELECT max(pageno) FROM dbstat WHERE name = "
                                            "'__groupes' AND pagetype = 'leaf'")
                                .getInt64();
        QFile f(QStringLiteral("ENQUETE.MDB"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek((page - 1) * taille);
        f.write(QByteArray(int(taille), '\xA5'));
    }
    ouvrirEnqueteEndommagee(
        QStringLiteral("ses fiches et ses listes sont intactes. Rien n'y sera plus écrit"));
}

// The user meets that refusal coming from the chooser, inside the main frame: the chooser is
// there again afterwards, on screen, to choose another survey.
TEST_F(EcranMenu, unRefusALOuvertureRameneAuChoixVisible) {
    creerEnqueteEndommagee();
    creerEnquete(QStringLiteral("AUTRE.MDB"));
    banc.formes.Load(QStringLiteral("MDIForm1"));
    auto* choix = banc.formes.forme<ChoixBase>(QStringLiteral("ChoixBase"));
    ASSERT_NE(choix, nullptr);
    choix->File1->setCurrentRow(1);
    ASSERT_EQ(choix->File1->currentItem()->text(), QStringLiteral("ENQUETE.MDB"));
    banc.dialogues.messageContenant(QStringLiteral("ENQUETE.MDB"));
    choix->File1_Click();
    test::Banc::traiterEvenementsDifferes();
    ASSERT_EQ(banc.formes.forme(QStringLiteral("ChoixBase")), choix);
    EXPECT_TRUE(choix->isVisible());
    EXPECT_TRUE(choix->parentWidget()->isMaximized());
    EXPECT_GT(choix->width(), 0);
}

// A survey of two hundred added questions: a move reads the fiche shown once, not once per
// question, so that it stays as quick as with the fourteen built-in ones.
TEST_F(EcranMenu, unDeplacementLitLaFicheUneSeuleFois) {
    creer(3);
    {
        auto base = Database::OpenDatabase(QStringLiteral("ENQUETE.MDB"));
        base->enTransaction([&] {
            for (int i = 1; i <= 200; ++i)
                ajouterQuestion(*base, QStringLiteral("Question %1").arg(i));
        });
    }
    Menu* m = ouvrirSeul();
    ASSERT_EQ(m->MSFlexGrid1->Rows(), 215);
    int instructions = 0;
    sqlite3* connexion = test::connexionSqlite(m->Data2.database()).getHandle();
    sqlite3_trace_v2(
        connexion, SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void*) { return ++*static_cast<int*>(n), 0; }, &instructions);
    clic(m, m->Command10);
    sqlite3_trace_v2(connexion, 0, nullptr, nullptr);
    EXPECT_EQ(reponse(m, 1) + " " + compteur(m), QStringLiteral("Durand Fiche 2 Sur 3"));
    EXPECT_LT(instructions, 10);
}

TEST_F(EcranMenu, uneQuestionAjouteeSeRepondParOuiOuNon) {
    creer(1);
    {
        auto base = Database::OpenDatabase(QStringLiteral("ENQUETE.MDB"));
        base->appendField(schema::kQuestionnaire, {QStringLiteral("Fumeur"), TypeChamp::Texte, 50});
        auto q = base->OpenRecordset(schema::kQuestion);
        q->AddNew();
        q->ecrireValeur(schema::kDesignation, QStringLiteral("  Fumeur "));
        q->Update();
    }
    Menu* m = ouvrirSeul();
    ASSERT_EQ(m->MSFlexGrid1->Rows(), 16);
    EXPECT_EQ(m->MSFlexGrid1->texte(15, 1), QStringLiteral("Fumeur"));
    clic(m, m->Command3);
    banc.dialogues.saisie("OUI ou NON", "", "OUI", "non");
    clicLigne(m, 15);
    EXPECT_EQ(reponse(m, 15), QStringLiteral("Non"));
    clic(m, m->Command4);
    EXPECT_EQ(fichier("Fumeur"), (QStringList{"", "Non"}));
}

TEST_F(EcranMenu, uneEnqueteDisparueRameneAuChoix) {
    creer(1);
    QFile::remove(QStringLiteral("ENQUETE.MDB"));
    banc.dialogues.messageContenant(QStringLiteral("ENQUETE.MDB"));
    EXPECT_EQ(ouvrirSeul(), nullptr);
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
}

TEST_F(EcranMenu, finPasseParLAuRevoirEtEffaceBase) {
    Menu* m = ouvrir(1);
    clic(m, m->Command1);
    EXPECT_EQ(banc.fins, 1);
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("BASE")));
}

TEST_F(EcranMenu, lAideEtLeSiteRendentLaMainAussitot) {
    Menu* m = ouvrir(1);
    clic(m, m->Orvane);
    EXPECT_EQ(banc.systeme.adresses.size(), 1);
    EXPECT_TRUE(banc.systeme.adresses.first().startsWith("http"));
    // Without a browser the user is told, and given the address.
    banc.systeme.navigateur = false;
    banc.dialogues.messageContenant(QStringLiteral("Aucun navigateur n'a pu ouvrir le site "
                                                   "d'Orvane sur ce poste. Son adresse est :\n") +
                                    adresseDuSite());
    clic(m, m->Orvane);
    banc.dialogues.verifierTermine();

    clic(m, m->LisezMoi); // no help file here: the program's own guide
    QTextBrowser* guide = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<QTextBrowser*>(w); t && t->isVisible())
            guide = t;
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->toPlainText().contains(QStringLiteral("Saisir une fiche")));
    guide->close();

    QFile chm(QStringLiteral("Miravel.chm"));
    ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
    chm.close();
    banc.systeme.programmesPresents << QStringLiteral("xchm");
    clic(m, m->LisezMoi);
    EXPECT_EQ(banc.systeme.lances, QStringList{QStringLiteral("xchm Miravel.chm")});
}

// A whole fiche typed without the mouse, from the chooser in the main frame to the save.
TEST_F(EcranMenu, uneFicheEntiereSeSaisitAuClavier) {
    creer(1);
    banc.formes.Load(QStringLiteral("MDIForm1"));
    auto* choix = banc.formes.forme<ChoixBase>(QStringLiteral("ChoixBase"));
    ASSERT_NE(choix, nullptr);
    activer(choix);
    EXPECT_EQ(QApplication::focusWidget(), choix->File1);
    touche(Qt::Key_Return);
    test::Banc::traiterEvenementsDifferes();
    auto* m = banc.formes.forme<Menu>(QStringLiteral("Menu"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 1"));

    touche(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(visibles(m), kSaisie);
    EXPECT_EQ(QApplication::focusWidget(), m->MSFlexGrid1);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 1);

    // A cancelled answer changes nothing, and the selection stays on its row.
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "", "");
    touche(Qt::Key_Return);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 1);
    EXPECT_EQ(QApplication::focusWidget(), m->MSFlexGrid1);

    // Rows 1 to 12: Enter, then the answer typed in its box.
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "", "dupont")
        .saisie("PRENOM", "NOM", "", "marie")
        .saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026", "3/4/1980")
        .saisie("HOMME ou FEMME", "SEXE", "HOMME", "femme")
        .saisie("EN CETIMETTRE", "TAILLE", "170", "165")
        .saisie("OUI ou NON", "MARIE(E)", "OUI", "non")
        .saisie("OUI ou NON", "VIE MARITALLE", "OUI", "oui")
        .saisie("OUI ou NON", "DIVORCE(E)", "OUI", "non")
        .saisie("OUI ou NON", "VEUF(VE)", "OUI", "non")
        .saisie("OUI ou NON", "ENFANT(S)", "OUI", "oui")
        .saisie("NOMBRE D'ENFANTS", "ENFANT(S)", "1", "2")
        .saisie("Propriétaire ou Locataire", "HABITATION", "Propriétaire", "locataire")
        .saisie("OUI ou NON", "VOITURE", "OUI", "non");
    for (int ligne = 1; ligne <= 12; ++ligne)
        touche(Qt::Key_Return);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 13);

    // Leisures: Sport and Cinéma chosen with Space, Lecture passed over, then Enter.
    touche(Qt::Key_Return);
    ASSERT_TRUE(m->EcrireLoi->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m->EcrireLoi);
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space, Qt::Key_Down})
        touche(k);
    touche(Qt::Key_Return);
    EXPECT_FALSE(m->EcrireLoi->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m->MSFlexGrid1);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 14);

    // Job: the eleventh, "Etudiant", reached with Down, picked with the keypad's Enter.
    touche(Qt::Key_Return);
    ASSERT_TRUE(m->EcrireEmp->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m->EcrireEmp);
    for (int i = 0; i < 10; ++i)
        touche(Qt::Key_Down);
    touche(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(m->EcrireEmp->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m->MSFlexGrid1);

    touche(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(visibles(m), kConsultation);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 2"));
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Dupont"}));
    const std::pair<const char*, const char*> attendus[] = {
        {"Prénom", "Marie"},      {"Date de Naissance", "1980-04-03"},
        {"Sexe", "Femme"},        {"Taille", "165 cm"},
        {"Marié(e)", "Non"},      {"Vie Maritale", "Oui"},
        {"Divorcé(e)", "Non"},    {"Veuf(ve)", "Non"},
        {"Enfant(s)", "Oui   2"}, {"Habitation", "Locataire"},
        {"Voiture", "Non"},       {"Loisirs", "Sport/Cinéma"},
        {"Emploi", "Etudiant"}};
    for (const auto& [champ, valeur] : attendus)
        EXPECT_EQ(fichier(champ).last(), QString::fromUtf8(valeur)) << champ;
}

TEST_F(EcranMenu, lesTouchesDeConsultationFontCeQueFontLesBoutons) {
    Menu* m = ouvrir(3);
    activer(m);
    EXPECT_EQ(QApplication::focusWidget(), m->MSFlexGrid1);
    const struct {
        Qt::Key touche;
        Qt::KeyboardModifiers mods;
        const char* compteur;
    } deplacements[] = {{Qt::Key_PageDown, Qt::NoModifier, "Fiche 2 Sur 3"},
                        {Qt::Key_PageDown, Qt::NoModifier, "Fiche 3 Sur 3"},
                        {Qt::Key_PageUp, Qt::NoModifier, "Fiche 2 Sur 3"},
                        {Qt::Key_Home, Qt::ControlModifier, "Fiche 1 Sur 3"},
                        {Qt::Key_End, Qt::ControlModifier, "Fiche 3 Sur 3"}};
    for (const auto& d : deplacements) {
        touche(d.touche, d.mods);
        EXPECT_EQ(compteur(m), QString::fromUtf8(d.compteur)) << nomTouche(d.touche, d.mods);
    }
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Le Gall"));

    // Suppr asks with "Non" as the default: Suppr then Enter keeps the fiche.
    banc.dialogues.message(questionSuppression("3 (Le Gall Yann)"), vbOuiNonInfoNon,
                           "SUPPRIMER FICHE", vbNo);
    touche(Qt::Key_Delete);
    EXPECT_EQ(fichier().size(), 3);
    banc.dialogues.message(questionSuppression("3 (Le Gall Yann)"), vbOuiNonInfoNon,
                           "SUPPRIMER FICHE", vbYes);
    touche(Qt::Key_Delete);
    EXPECT_EQ(fichier(), (QStringList{"Martin", "Durand"}));

    // F2 modifies the fiche shown; in entry F2 answers the chosen row instead.
    touche(Qt::Key_F2);
    EXPECT_EQ(visibles(m), kSaisie);
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "Martin", "martins");
    touche(Qt::Key_F2);
    touche(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(fichier(), (QStringList{"Martins", "Durand"}));
}

// A key whose button is not shown does nothing: no fiche is moved, added, deleted or lost.
TEST_F(EcranMenu, uneToucheHorsDeSonEtatNeChangeRien) {
    Menu* m = ouvrir(3);
    activer(m);
    touche(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(visibles(m), kConsultation);
    EXPECT_EQ(banc.donnees.ModeSaisie, kFaux);
    EXPECT_EQ(fichier().size(), 3);

    touche(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(visibles(m), kSaisie);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> horsEtat[] = {
        {Qt::Key_PageDown, Qt::NoModifier},  {Qt::Key_PageUp, Qt::NoModifier},
        {Qt::Key_N, Qt::ControlModifier},    {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, Qt::ControlModifier},
        {Qt::Key_Escape, Qt::NoModifier}};
    for (const auto& [k, mods] : horsEtat) {
        SCOPED_TRACE(nomTouche(k, mods));
        touche(k, mods); // any box shown here would fail the test: none is scripted
        EXPECT_EQ(visibles(m), kSaisie);
        EXPECT_EQ(banc.donnees.ModeSaisie, kVrai);
        EXPECT_EQ(fichier().size(), 4);
        EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 3"));
        EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 1);
    }
    // Nothing stole the focus from the grid: the fiche goes on with Enter.
    banc.dialogues.saisie("NOM DE FAMILLE", "NOM", "", "roux");
    touche(Qt::Key_Return);
    EXPECT_EQ(fichier().last(), QStringLiteral("Roux"));
}

// The chosen row moves on once a row is answered, and stays on an answer the file refused.
TEST_F(EcranMenu, laLigneChoisieSuitLesReponses) {
    Menu* m = ouvrir(1);
    activer(m);
    touche(Qt::Key_F2);
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down})
        touche(k);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 3);
    banc.dialogues
        .saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026", "31/02/1990")
        .messageContenant("IMPERATIF AU FORMAT 12/12/2026");
    touche(Qt::Key_Return);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 3);
    banc.dialogues.saisie("IMPERATIF AU FORMAT 12/12/2026", "DATE DE NAISSANCE", "12/12/2026",
                          "1/1/1990");
    touche(Qt::Key_Return);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 4);
    EXPECT_EQ(fichier("Date de Naissance"), QStringList{"1990-01-01"});

    // A click answers as before, and the keyboard goes on from the row after it.
    banc.dialogues.saisie("OUI ou NON", "VOITURE", "OUI", "non");
    clicLigne(m, 12);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 13);
    for (int i = 0; i < 5; ++i)
        touche(Qt::Key_Down);
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 14); // the last row holds
    touche(Qt::Key_Return);
    ASSERT_TRUE(m->EcrireEmp->isVisible());
    touche(Qt::Key_Return);
    EXPECT_EQ(fichier("Emploi"), QStringList{"Ouvrier agricol"});
    EXPECT_EQ(m->MSFlexGrid1->ligneChoisie(), 14);
}

// In the leisures, no key but Space changes the choice: moves and letters only move.
TEST_F(EcranMenu, lesLoisirsGardentLeurChoixQuandOnSeDeplace) {
    Menu* m = ouvrir(1);
    activer(m);
    touche(Qt::Key_F2);
    m->MSFlexGrid1->choisirLigne(13);
    touche(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), m->EcrireLoi);
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_End, Qt::Key_Space, Qt::Key_Home, Qt::Key_PageDown,
                      Qt::Key_PageUp, Qt::Key_L, Qt::Key_Down, Qt::Key_Up})
        touche(k);
    EXPECT_EQ(m->EcrireLoi->currentRow(), 0);
    touche(Qt::Key_Return);
    EXPECT_EQ(fichier("Loisirs"), QStringList{"Sport/Jardinage"});
}

TEST_F(EcranMenu, chaqueBoutonDitSaTouche) {
    Menu* m = ouvrir(1);
    const std::pair<QPushButton*, const char*> bulles[] = {
        {m->Command3, "Ajouter Fiche (Ctrl+N)"},
        {m->Command12, "Modif Fiche (F2)"},
        {m->Command10, ">> Suivante (Page suivante)"},
        {m->Command9, "<< Precedant (Page précédente)"},
        {m->Command2, "Remise à zero (Ctrl+Début)"},
        {m->Command15, "Fin de Fichier (Ctrl+Fin)"},
        {m->Command16, "Supprimer Fiche (Suppr)"},
        {m->Command4, "Enregistré (Ctrl+S)"},
        {m->Command17, "Formulaire (Ctrl+P)"},
        {m->Command11, "Enregitrer (Entrée)"}};
    for (const auto& [b, bulle] : bulles)
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(bulle));
}

// The blank form takes the grid's place while the user decides, and each copy is a document.
TEST_F(EcranMenu, formulaireMontreLaFeuilleEtImprimeAutantDeDocumentsQueDemande) {
    Menu* m = ouvrir(1);
    const struct {
        bool imprimer;
        QString exemplaires;
        size_t documents;
        QString refus;
    } cas[] = {
        {false, "", 0, ""},         {true, "", 0, ""},
        {true, "0", 1, ""},         {true, "1", 1, ""},
        {true, "3", 3, ""},         {true, "deux", 0, "« deux » n'est pas un nombre d'exemplaires"},
        {true, "-1", 0, "négatif"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.exemplaires.toStdString());
        banc.imprimante.documents.clear();
        banc.imprimante.titres.clear();
        banc.imprimante.exemplaires.clear();
        bool vueAvantImpression = false;
        banc.dialogues.message(QStringLiteral("Voulez-vous imprimer ces questions"), vbYesNo,
                               QStringLiteral("Oui /NON"), c.imprimer ? vbYes : vbNo);
        if (c.imprimer)
            banc.dialogues.saisie(QStringLiteral("Nombre d'exemplaire ?"),
                                  QStringLiteral("FORMULAIRE"), QStringLiteral("1"), c.exemplaires);
        if (!c.refus.isEmpty())
            banc.dialogues.messageContenant(c.refus);
        banc.dialogues.avantChaqueBoite = [&] {
            vueAvantImpression = m->Ecrire->isVisible() && !m->MSFlexGrid1->isVisible();
        };
        clic(m, m->Command17);
        banc.dialogues.avantChaqueBoite = nullptr;
        banc.dialogues.verifierTermine();
        EXPECT_TRUE(vueAvantImpression);
        EXPECT_TRUE(m->MSFlexGrid1->isVisible());
        EXPECT_FALSE(m->Ecrire->isVisible());
        ASSERT_EQ(banc.imprimante.documents.size(), c.documents);
        // Named after the form and its survey, the copies as one set.
        EXPECT_EQ(banc.imprimante.titres,
                  QStringList(qsizetype(c.documents), "Formulaire ENQUETE 2026-12-12"));
        EXPECT_EQ(banc.imprimante.exemplaires,
                  c.imprimer ? std::vector<size_t>{c.documents} : std::vector<size_t>{});
    }
    // The preview holds the heading; the copy starts after it, on one page of 31 lines.
    ASSERT_EQ(m->Ecrire->count(), 32);
    EXPECT_EQ(m->Ecrire->item(0)->text(), QStringLiteral("Base ENQUETE.MDB"));
    EXPECT_EQ(m->Ecrire->item(2)->text(), QStringLiteral("Nom ") + QString(87, u'-'));
    EXPECT_EQ(m->Ecrire->item(31)->text(), QStringLiteral("Imprimer Le 12/12/2026"));
    for (const test::DocumentImprime& d : banc.imprimante.documents) {
        ASSERT_EQ(d.size(), 1u);
        ASSERT_EQ(d[0].size(), 4u + 31u + 1u);
        EXPECT_EQ(d[0][4].texte, QString());
        EXPECT_EQ(d[0][5].texte, QStringLiteral("Nom ") + QString(87, u'-'));
        EXPECT_EQ(d[0][34].texte, QStringLiteral("Imprimer Le 12/12/2026"));
    }
}

// The main screen on a shared survey, with a second station working on the same fiches.
class MenuPartage : public EcranMenu {
protected:
    void SetUp() override {
        EcranMenu::SetUp();
        EXIGER_POSTGRES();
        adresse = test::serveurPostgres()->nouvelleBase();
        test::creerEnquetePartagee(adresse, [](Database& base) {
            auto lignes = base.OpenRecordset(schema::kQuestionnaire);
            lignes->AddNew();
            lignes->ecrireValeur(QStringLiteral("Nom"), QStringLiteral("Martin"));
            lignes->ecrireValeur(QStringLiteral("Marié(e)"), QStringLiteral("Oui"));
            lignes->Update();
        });
        ASSERT_FALSE(ecrireBase(adresse).has_value());
    }
    // What the server holds, read by a connection of its own: one field of each fiche.
    QStringList serveur(const QString& champ) {
        QStringList l;
        Database::OpenDatabase(adresse)->parcourir(schema::kQuestionnaire, {champ},
                                                   [&](const QStringList& v) { l << v.first(); });
        return l;
    }
    // The other station: its own connection, on the first fiche.
    void autrePosteEcrit(const QString& champ, const QString& valeur) {
        const auto base = Database::OpenDatabase(adresse);
        const auto fiches = base->OpenRecordset(schema::kQuestionnaire);
        fiches->MoveFirst();
        fiches->ecrireValeur(champ, valeur);
    }
    // The server out of reach under the screen: its connections ended, and its socket moved
    // away so that it takes no new one until retablirServeur().
    void couperServeur() {
        ASSERT_EQ(test::serveurPostgres()
                      ->executerSql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                   "pg_stat_activity WHERE application_name = "
                                                   "'Miravel' AND datname = '%1'")
                                        .arg(QUrl(adresse).path().mid(1)))
                      .erreur,
                  QString());
        // The server ends them on its own time.
        const QString restantes = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                 "application_name = 'Miravel' AND datname = '%1'")
                                      .arg(QUrl(adresse).path().mid(1));
        for (int essai = 0; essai < 500; ++essai) {
            const auto r = test::serveurPostgres()->executerSql(restantes);
            if (!r.lignes.isEmpty() && r.lignes.first().first() == QStringLiteral("0"))
                break;
            QTest::qWait(10);
        }
        ASSERT_TRUE(QFile::rename(prise(), prise() + QStringLiteral(".ailleurs")));
    }
    void retablirServeur() {
        ASSERT_TRUE(QFile::rename(prise() + QStringLiteral(".ailleurs"), prise()));
    }
    static QString prise() {
        return test::serveurPostgres()->dossier() + QStringLiteral("/.s.PGSQL.5432");
    }
    QString adresse;
};

// Two stations change the same answer: the second is told, in French, what the first wrote,
// and its grid then shows the server's value; its own answer is neither shown nor kept.
TEST_F(MenuPartage, uneReponseChangeeAilleursEstDiteEtLaGrilleMontreLeServeur) {
    Menu* m = ouvrirSeul();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Oui"));
    clic(m, m->Command12);
    autrePosteEcrit(QStringLiteral("Marié(e)"), QStringLiteral("Non"));
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "OUI")
        .messageContenant(QStringLiteral("vaut maintenant « Non »"));
    clicLigne(m, 6);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Non"));
    EXPECT_EQ(serveur(QStringLiteral("Marié(e)")), QStringList{QStringLiteral("Non")});
    // What the grid shows now is what the next answer is compared with: it goes through.
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "OUI");
    clicLigne(m, 6);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Oui"));
    clic(m, m->Command4);
    EXPECT_EQ(serveur(QStringLiteral("Marié(e)")), QStringList{QStringLiteral("Oui")});
}

// Another station changed the fiche while this one only showed it: "Modif Fiche" shows what the
// survey holds before anything is typed, so no answer is written over a change never seen.
TEST_F(MenuPartage, uneFicheChangeeAilleursEstMontreeAvantDEtreModifiee) {
    Menu* m = ouvrirSeul();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Oui"));
    autrePosteEcrit(QStringLiteral("Marié(e)"), QStringLiteral("Non"));
    banc.dialogues.messageContenant(QStringLiteral("changée sur un autre poste"));
    clic(m, m->Command12);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Non"));
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "OUI");
    clicLigne(m, 6);
    clic(m, m->Command4);
    EXPECT_EQ(serveur(QStringLiteral("Marié(e)")), QStringList{QStringLiteral("Oui")});
}

// Another station deleted the fiche shown: "Modif Fiche" and "Supprimer Fiche" say so and show
// the fiche that took its place, with the true total, rather than "PAS DE FICHE DE SAISIES"
// over a fiche that is gone.
TEST_F(MenuPartage, uneFicheSupprimeeAilleursEstDiteEtSaVoisineMontree) {
    {
        const auto base = Database::OpenDatabase(adresse);
        const auto fiches = base->OpenRecordset(schema::kQuestionnaire);
        for (const char* nom : {"Petit", "Blanc"}) {
            fiches->AddNew();
            fiches->ecrireValeur(QStringLiteral("Nom"), QString::fromUtf8(nom));
            fiches->Update();
        }
    }
    const auto autrePosteSupprime = [&](const QString& nom) {
        ASSERT_EQ(test::serveurPostgres()
                      ->executerSql(QStringLiteral("DELETE FROM \"QUESTIONNAIRE\" WHERE "
                                                   "\"Nom\" = '%1'")
                                        .arg(nom),
                                    adresse)
                      .erreur,
                  QString());
    };
    Menu* m = ouvrirSeul();
    ASSERT_NE(m, nullptr);
    clic(m, m->Command10);
    EXPECT_EQ(reponse(m, 1) + " " + compteur(m), QStringLiteral("Petit Fiche 2 Sur 3"));

    autrePosteSupprime(QStringLiteral("Petit"));
    banc.dialogues.messageContenant(QStringLiteral(
        "un autre poste l'a supprimée. L'écran montre maintenant la fiche 2 sur 2."));
    clic(m, m->Command12);
    EXPECT_EQ(reponse(m, 1) + " " + compteur(m), QStringLiteral("Blanc Fiche 2 Sur 2"));
    EXPECT_TRUE(m->Command12->isVisible()); // still browsing: nothing is being modified

    // The last one gone, the new last takes the screen.
    autrePosteSupprime(QStringLiteral("Blanc"));
    banc.dialogues.messageContenant(QStringLiteral("la fiche 1 sur 1."));
    clic(m, m->Command16);
    EXPECT_EQ(reponse(m, 1) + " " + compteur(m), QStringLiteral("Martin Fiche 1 Sur 1"));
    banc.dialogues.verifierTermine();
    EXPECT_EQ(serveur(QStringLiteral("Nom")), QStringList{QStringLiteral("Martin")});
}

// The server out of reach under the screen (its connections ended, no new one taken): the
// answer is refused in French and not shown as given; the program goes on, and once the server
// is back the next answer reconnects and is kept.
TEST_F(MenuPartage, uneConnexionPerdueEstDiteEtLActionSuivanteReessaie) {
    Menu* m = ouvrirSeul();
    ASSERT_NE(m, nullptr);
    clic(m, m->Command12);
    couperServeur();
    // Said as soon as the question is chosen, before any answer is typed.
    banc.dialogues.messageContenant(QStringLiteral("Impossible de joindre"));
    clicLigne(m, 6);
    retablirServeur();
    banc.dialogues.verifierTermine();
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Oui"));
    EXPECT_EQ(serveur(QStringLiteral("Marié(e)")), QStringList{QStringLiteral("Oui")});
    banc.dialogues.saisie("OUI ou NON", "MARIE(E)", "OUI", "NON");
    clicLigne(m, 6);
    EXPECT_EQ(reponse(m, 6), QStringLiteral("Non"));
    clic(m, m->Command4);
    EXPECT_EQ(serveur(QStringLiteral("Marié(e)")), QStringList{QStringLiteral("Non")});
}

// "Enregistré" while the server is out of reach: said, and once it is back the next move and
// the next "Ajouter" work, as they do for a station that only browsed; the fiche is there.
TEST_F(MenuPartage, apresUneCoupureALEnregistrementLActionSuivanteFonctionne) {
    Menu* m = ouvrirSeul();
    ASSERT_NE(m, nullptr);
    clic(m, m->Command3);
    couperServeur();
    banc.dialogues.messageContenant(QStringLiteral("Impossible de joindre"))
        .messageContenant(QStringLiteral("Impossible de joindre"));
    clic(m, m->Command4);
    banc.dialogues.verifierTermine();
    EXPECT_NE(compteur(m), QStringLiteral("Fiche 0 Sur 0"));
    retablirServeur();
    clic(m, m->Command15);
    banc.dialogues.verifierTermine();
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 2 Sur 2"));
    clic(m, m->Command3);
    banc.dialogues.verifierTermine();
    EXPECT_TRUE(m->Command4->isVisible());
    EXPECT_EQ(serveur(QStringLiteral("Nom")).size(), 3);
}

// Fiches added on another station count at this one's next move, not only at its next save.
TEST_F(MenuPartage, leCompteurRelitLeTotalAChaqueDeplacement) {
    Menu* m = ouvrirSeul();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 1 Sur 1"));
    {
        const auto base = Database::OpenDatabase(adresse);
        const auto fiches = base->OpenRecordset(schema::kQuestionnaire);
        for (const QString& nom : {QStringLiteral("Durand"), QStringLiteral("Le Gall")}) {
            fiches->AddNew();
            fiches->ecrireValeur(QStringLiteral("Nom"), nom);
            fiches->Update();
        }
    }
    clic(m, m->Command15);
    EXPECT_EQ(compteur(m), QStringLiteral("Fiche 3 Sur 3"));
    EXPECT_EQ(reponse(m, 1), QStringLiteral("Le Gall"));
    // Questions name the survey by its database and server, not by its address and account.
    banc.dialogues.message(QStringLiteral("Supprimer la fiche 3 (Le Gall) ?\nElle sera effacée de "
                                          "l'enquête « %1 (serveur local) ».")
                               .arg(QUrl(adresse).path().mid(1)),
                           vbOuiNonInfoNon, "SUPPRIMER FICHE", vbNo);
    clic(m, m->Command16);
}

} // namespace
