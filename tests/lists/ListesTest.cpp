// The list editor driven for real: offscreen widgets in a document area, scripted boxes, and
// the survey file read back after every change.
#include "Confinement.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "EditeurListe.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "FichierBase.h"
#include "FormesListes.h"
#include "FormesSaisie.h"
#include "FormesShell.h"
#include "Menu.h"
#include "Schema.h"
#include "ServeurPostgres.h"

#include <QMdiArea>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

// Relative file name, so it resolves against the current directory at each use. Every helper below
// reopens it by this name, and the read-only test moves the current directory to create it inside
// a subfolder.
const QString kEnquete = QStringLiteral("ENQUETE.MDB");
// A designation holding a double quote, a semicolon and an SQL comment marker. The tests expect it
// back unchanged both as a QUESTION row and as a QUESTIONNAIRE column, with QUESTION still present
// afterwards.
const QString kHostile = QStringLiteral("x\"; DROP TABLE QUESTION; --");

// Opens a new connection for every query, so each read sees what the editor has written to the
// file by then. Returns the first column of every result row as text, in the order the query
// gives.
QStringList lire(const std::string& sql) {
    SQLite::Database db(kEnquete.toStdString());
    SQLite::Statement q(db, sql);
    QStringList l;
    while (q.executeStep())
        l << QString::fromStdString(q.getColumn(0).getString());
    return l;
}
QStringList lignesDuFichier(const QString& table) {
    // The table name is wrapped in double quotes and pasted in; callers pass only the model's
    // table or the schema constants. Ordering by __ligne makes the result comparable, row by row,
    // with the order the editor's list shows.
    return lire("SELECT Designation FROM \"" + table.toStdString() + "\" ORDER BY __ligne");
}
QStringList champsDuFichier() {
    return lire("SELECT name FROM pragma_table_info('QUESTIONNAIRE') WHERE name <> '__ligne' "
                "ORDER BY cid");
}
void executer(const std::string& sql) {
    // Opened read-write and run through exec, which accepts several statements separated by
    // semicolons. The tests use it to shape the file before a form is loaded, so the form reads
    // the changed data.
    SQLite::Database(kEnquete.toStdString(), SQLite::OPEN_READWRITE).exec(sql);
}
// What "Supprimer" asks of a question that no fiche answered.
QString questionSansReponse(const QString& question) {
    // The text must match the scripted message exactly. %1 receives the designation unchanged, so
    // kHostile appears in it raw.
    return QStringLiteral("Supprimer la question « %1 » ?\nAucune fiche de l'enquête "
                          "« ENQUETE.MDB » n'y a répondu.")
        .arg(question);
}

// Fixture shared by every test. It registers the forms and gives them a shown document area, and
// in TearDown it requires every scripted dialog to have been consumed.
class EcranListes : public test::TestDansDossier {
protected:
    void SetUp() override {
        // All three families are registered because tests load forms by name, and the menu test
        // moves between Menu and the list editors.
        enregistrerFormesShell(banc.formes, banc.plateforme);
        enregistrerFormesSaisie(banc.formes, banc.plateforme);
        enregistrerFormesListes(banc.formes, banc.plateforme);
        banc.donnees.FacteurHauteur = 96;
        banc.donnees.FacteurLargeur = 100;
        // The area is sized and shown before forms are placed in it. The isVisible checks and the
        // item rectangles compared with the viewport depend on a shown widget of fixed size.
        zone.resize(1024, 768);
        zone.show();
        banc.formes.setZoneDocuments(&zone);
    }
    void TearDown() override { banc.dialogues.verifierTermine(); }

    void creer() {
        // Builds the survey file with a single fiche, whose Nom is "Dupont" as a later test reads
        // back, then makes it the current base. A fatal assertion inside a helper only returns
        // from the helper, so callers still go on after a failed ecrireBase.
        test::enqueteAvecUneFiche(kEnquete);
        ASSERT_FALSE(ecrireBase(kEnquete).has_value());
    }
    EditeurListe* ouvrir(const QString& nom) {
        // dynamic_cast gives null when the loaded form is not an EditeurListe, which is why
        // callers assert the result.
        return dynamic_cast<EditeurListe*>(banc.formes.Load(nom));
    }
    void clic(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Scrolling comes first: for an item outside the viewport, visualItemRect lies outside it too,
    // and the click would land on nothing. The click then goes to the viewport at the centre of
    // the row, as a user's would.
    void clicLigne(EditeurListe* e, int ligne) {
        QListWidgetItem* item = e->List1->item(ligne);
        ASSERT_NE(item, nullptr) << ligne;
        e->List1->scrollToItem(item);
        QTest::mouseClick(e->List1->viewport(), Qt::LeftButton, {},
                          e->List1->visualItemRect(item).center());
    }
    // "Créer", the text typed, "Sauver".
    void creerLigne(EditeurListe* e, const QString& texte) {
        clic(e->Command1);
        // Créer must have made the box editable. If not, the fatal assertion leaves only this
        // helper, and the caller's state checks report the rest.
        ASSERT_FALSE(e->Text1->isReadOnly());
        e->Text1->setText(texte);
        clic(e->Command5);
    }
    // The rows as the list shows them, without the indent.
    QStringList liste(EditeurListe* e) {
        QStringList l;
        for (int i = 0; i < e->List1->count(); ++i) {
            const QString texte = e->List1->item(i)->text();
            // Every row is shown with a four-space indent. A row without it is reported but still
            // loses its first four characters.
            EXPECT_TRUE(texte.startsWith(QStringLiteral("    "))) << texte.toStdString();
            l << texte.mid(4);
        }
        return l;
    }
    // What a user sees of the box and the buttons.
    struct Etat {
        bool label2, creerVu, creer, supprimer, annuler, sauver, boite, boiteModifiable;
        bool operator==(const Etat&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Etat& e) {
            return os << e.label2 << e.creerVu << e.creer << e.supprimer << e.annuler << e.sauver
                      << e.boite << e.boiteModifiable;
        }
    };
    Etat etat(EditeurListe* e) {
        // boiteModifiable is true only when the box is both visible and writable, so a hidden box
        // never counts as modifiable.
        return {e->Label2->isVisible(),   e->Command1->isVisible(),
                e->Command1->isEnabled(), e->Command3->isEnabled(),
                e->Command4->isEnabled(), e->Command5->isEnabled(),
                e->Text1->isVisible(),    e->Text1->isVisible() && !e->Text1->isReadOnly()};
    }
    // From the buttons' use below: Command1 is Créer, Command3 Supprimer, Command4 Annuler and
    // Command5 Sauver. Idle shows only Créer. Creating disables Créer and opens the box with
    // Annuler and Sauver. A chosen row hides Créer though it stays enabled, keeps the box
    // read-only, and enables Supprimer and Annuler.
    static constexpr Etat kRepos{false, true, true, false, false, false, false, false};
    static constexpr Etat kCreation{true, true, false, false, true, true, true, true};
    static constexpr Etat kChoix{false, false, true, true, true, false, true, false};

    QMdiArea zone; // before the bench: the forms go first
    test::Banc banc;
};

// One editor class serves all three forms. Each case gives the table its model uses, the window
// title, the document area's title, Label1's link text and the default rows it must list, with the
// editor maximised in its subwindow and idle.
TEST_F(EcranListes, lesTroisListesNeDifferentQueParLeurModele) {
    creer();
    struct Cas {
        const char* forme;
        QString table, titre, titreCadre, lien;
        QStringList lignes;
    };
    const Cas cas[] = {
        {"Question", "QUESTION", "  Question", "Questions", "Lien Question",
         schema::questionsParDefaut()},
        {"Travail", "EMPLOI", "  ", "Emploi", "Lien Emploi", schema::emploisParDefaut()},
        {"Loisirs", "LOISIRS", "  Loisirs", "Loisirs", "Lien Loisirs", schema::loisirsParDefaut()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.forme);
        EditeurListe* e = ouvrir(QString::fromUtf8(c.forme));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->modele().table, c.table);
        EXPECT_EQ(e->windowTitle(), c.titre);
        EXPECT_EQ(zone.windowTitle(), c.titreCadre);
        EXPECT_EQ(e->Label1->text(), c.lien);
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(e->parentWidget()->isMaximized());
        EXPECT_EQ(liste(e), c.lignes);
        EXPECT_EQ(etat(e), kRepos);
        // Each form is unloaded and the deferred events are processed before the next case loads
        // another.
        banc.formes.Unload(QString::fromUtf8(c.forme));
        test::Banc::traiterEvenementsDifferes();
    }
}

// The data source stays on screen: its navigator, captioned "Data1", walks the table's rows,
// stopping at either end, and Text3 shows the current one; a new row is reached from it too.
TEST_F(EcranListes, leNavigateurDeData1ParcourtLaTableEtText3LaMontre) {
    creer();
    EditeurListe* e = ouvrir(QStringLiteral("Question"));
    ASSERT_NE(e, nullptr);
    NavigateurDonnees* barre = e->Data1Barre;
    EXPECT_TRUE(barre->isVisible());
    EXPECT_TRUE(e->Text3->isVisible());
    EXPECT_EQ(barre->Legende->text(), QStringLiteral("Data1"));
    const QStringList questions = schema::questionsParDefaut();
    struct Pas {
        QToolButton* bouton;
        QString montre;
    };
    // Before any click, Text3 shows the first row.
    EXPECT_EQ(e->Text3->text(), questions.first());
    // Traced steps: Precedent on the first row stays on it, and two Suivant reach rows 1 and 2.
    // Dernier reaches the last row, Suivant at the end stays there, Precedent goes to the
    // next-to-last row, and Premier goes back to row 0.
    for (const Pas& pas : {Pas{barre->Precedent, questions[0]}, Pas{barre->Suivant, questions[1]},
                           Pas{barre->Suivant, questions[2]}, Pas{barre->Dernier, questions.last()},
                           Pas{barre->Suivant, questions.last()},
                           Pas{barre->Precedent, questions[questions.size() - 2]},
                           Pas{barre->Premier, questions[0]}}) {
        QTest::mouseClick(pas.bouton, Qt::LeftButton);
        // The button's tooltip labels a failing step.
        EXPECT_EQ(e->Text3->text(), pas.montre) << pas.bouton->toolTip().toStdString();
    }
    // A row created through the editor is reached with Dernier, so the navigator sees rows added
    // after it was opened.
    creerLigne(e, QStringLiteral("Permis de conduire"));
    QTest::mouseClick(barre->Dernier, Qt::LeftButton);
    EXPECT_EQ(e->Text3->text(), QStringLiteral("Permis de conduire"));
    banc.dialogues.verifierTermine();
}

// The cases show the rule per list. For Travail and Loisirs the text is trimmed and written with a
// capital first letter and the rest in lower case, so "  tennis DE table " becomes "Tennis de
// table" and "échecs" becomes "Échecs". For Question it is only trimmed, and "  Nombre de CHATS "
// keeps its case.
TEST_F(EcranListes, uneDesignationCreeeSEcritSelonSaListe) {
    creer();
    struct Cas {
        const char* forme;
        QString tape, attendu;
    };
    const Cas cas[] = {
        {"Travail", "  tennis DE table ", "Tennis de table"},
        {"Travail", "VTT", "Vtt"},
        {"Loisirs", "x", "X"},
        {"Loisirs", "échecs", "Échecs"},
        {"Question", "  Nombre de CHATS ", "Nombre de CHATS"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.tape.toStdString());
        EditeurListe* e = ouvrir(QString::fromUtf8(c.forme));
        ASSERT_NE(e, nullptr);
        creerLigne(e, c.tape);
        EXPECT_EQ(liste(e).last(), c.attendu);
        EXPECT_EQ(lignesDuFichier(e->modele().table).last(), c.attendu);
        EXPECT_EQ(etat(e), kRepos);
        banc.formes.Unload(QString::fromUtf8(c.forme));
        test::Banc::traiterEvenementsDifferes();
    }
    // Only a question has a field in the fiches.
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut() + QStringList{"Nombre de CHATS"});
}

// The lists are longer than the box shows: a saved row, added at the end, is brought into view
// and selected, the list left idle.
TEST_F(EcranListes, uneLigneSauveeEstMontreeEtChoisieAuBasDeLaListe) {
    creer();
    // Twenty extra leisure rows make Loisirs overflow the box; the assertion below requires
    // Travail to overflow with its own rows already.
    for (int i = 1; i <= 20; ++i)
        executer("INSERT INTO LOISIRS (Designation) VALUES ('Loisir " + std::to_string(i) + "')");
    for (const char* forme : {"Travail", "Loisirs"}) {
        SCOPED_TRACE(forme);
        EditeurListe* e = ouvrir(QString::fromUtf8(forme));
        ASSERT_NE(e, nullptr);
        // A row counts as visible only when its whole rectangle lies inside the viewport, so a
        // half-shown last row fails.
        const auto visible = [e](int ligne) {
            return e->List1->viewport()->rect().contains(
                e->List1->visualItemRect(e->List1->item(ligne)));
        };
        ASSERT_TRUE(visible(0));
        ASSERT_FALSE(visible(e->List1->count() - 1)) << "la liste tient dans la boîte";
        creerLigne(e, QStringLiteral("Apiculture"));
        const int derniere = e->List1->count() - 1;
        ASSERT_EQ(liste(e).last(), QStringLiteral("Apiculture"));
        // After Sauver, the new last row must be both the current row and the only selected item,
        // and it must be scrolled fully into view.
        EXPECT_EQ(e->List1->currentRow(), derniere);
        EXPECT_EQ(e->List1->selectedItems(), QList{e->List1->item(derniere)});
        EXPECT_TRUE(visible(derniere));
        EXPECT_EQ(etat(e), kRepos);
        banc.formes.Unload(QString::fromUtf8(forme));
        test::Banc::traiterEvenementsDifferes();
    }
}

TEST_F(EcranListes, uneQuestionCreeePuisSupprimeeEmporteSonChamp) {
    creer();
    EditeurListe* e = ouvrir(QStringLiteral("Question"));
    for (const QString& nom : {QStringLiteral("Fumeur"), kHostile})
        creerLigne(e, nom);
    const QStringList ajoutees = {QStringLiteral("Fumeur"), kHostile};
    EXPECT_EQ(liste(e), schema::questionsParDefaut() + ajoutees);
    EXPECT_EQ(lignesDuFichier(schema::kQuestion), schema::questionsParDefaut() + ajoutees);
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut() + ajoutees);

    // The list equals the defaults plus the two added rows, so the defaults take rows 0 to 13,
    // "Fumeur" row 14 and kHostile row 15. The later row is deleted first so that "Fumeur" is
    // still at row 14 for the second deletion.
    clicLigne(e, 15);
    EXPECT_EQ(etat(e), kChoix);
    EXPECT_EQ(e->Text1->text(), kHostile);
    banc.dialogues.message(questionSansReponse(kHostile), vbOuiNonInfoNon, "SUPPRIMER QUESTION",
                           vbYes);
    clic(e->Command3);
    clicLigne(e, 14);
    banc.dialogues.message(questionSansReponse("Fumeur"), vbOuiNonInfoNon, "SUPPRIMER QUESTION",
                           vbYes);
    clic(e->Command3);
    EXPECT_EQ(etat(e), kRepos);
    EXPECT_EQ(liste(e), schema::questionsParDefaut());
    EXPECT_EQ(lignesDuFichier(schema::kQuestion), schema::questionsParDefaut());
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut());
    // Deleting both questions drops their columns but keeps the one fiche.
    EXPECT_EQ(lire("SELECT Nom FROM QUESTIONNAIRE"), QStringList{"Dupont"});
}

// Clicking a built-in question shows "MODIFICATION NON AUTORISE". With nothing chosen, row 0
// leaves the editor idle with no selection. With "Fumeur" chosen at row 14, clicking row 3 keeps
// 14 as both positionChoisie and the current row, and the box still shows "Fumeur".
TEST_F(EcranListes, uneQuestionIntegreeRefuseeLaisseLeChoixPrecedent) {
    creer();
    // Fumeur is given both a column and a QUESTION row, the same pair the editor produces for a
    // created question.
    executer("ALTER TABLE QUESTIONNAIRE ADD COLUMN Fumeur TEXT(50);"
             "INSERT INTO QUESTION (Designation) VALUES ('Fumeur')");
    EditeurListe* e = ouvrir(QStringLiteral("Question"));

    // Nothing chosen yet: nothing gets chosen.
    banc.dialogues.message("MODIFICATION NON AUTORISE", vbOKOnly, "QUESTION");
    clicLigne(e, 0);
    EXPECT_EQ(etat(e), kRepos);
    EXPECT_EQ(e->List1->selectedItems().size(), 0);

    clicLigne(e, 14);
    banc.dialogues.message("MODIFICATION NON AUTORISE", vbOKOnly, "QUESTION");
    clicLigne(e, 3); // "Sexe"
    EXPECT_EQ(etat(e), kChoix);
    EXPECT_EQ(e->Text1->text(), QStringLiteral("Fumeur"));
    EXPECT_EQ(e->positionChoisie(), 14);
    EXPECT_EQ(e->List1->currentRow(), 14);

    banc.dialogues.message(questionSansReponse("Fumeur"), vbOuiNonInfoNon, "SUPPRIMER QUESTION",
                           vbYes);
    clic(e->Command3);
    EXPECT_EQ(lignesDuFichier(schema::kQuestion), schema::questionsParDefaut());
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut());
}

// The position chosen is what goes, whatever else bears the same name; a question in the place
// of a built-in one (a list edited by hand) goes like any question of the user.
TEST_F(EcranListes, seuleLaLigneChoisieEstSupprimee) {
    // Traced layout: EMPLOI's defaults fill rows 0 to 18, and the insert adds Pompier at 19,
    // Boulanger at 20 and Pompier at 21. QUESTION loses Voiture, so its remaining defaults fill 0
    // to 12, the last being "Emploi", and Fumeur, Chien and Fumeur take 13, 14 and 15. Row 13 is a
    // position a built-in question holds in the full list, yet its Fumeur deletes like a user's
    // question.
    creer();
    executer("INSERT INTO EMPLOI (Designation) VALUES ('Pompier'), ('Boulanger'), ('Pompier');"
             "DELETE FROM QUESTION WHERE Designation = 'Voiture';"
             "ALTER TABLE QUESTIONNAIRE ADD COLUMN Fumeur TEXT(50);"
             "INSERT INTO QUESTION (Designation) VALUES ('Fumeur'), ('Chien'), ('Fumeur')");
    struct Cas {
        const char* forme;
        QString table;
        int ligne;
        QStringList fin; // the last rows afterwards
    };
    const Cas cas[] = {
        {"Travail", "EMPLOI", 21, {"Pompier", "Boulanger"}},
        {"Question", "QUESTION", 15, {"Emploi", "Fumeur", "Chien"}},
        {"Question", "QUESTION", 13, {"Emploi", "Chien"}},
    };
    for (const Cas& c : cas) {
        EditeurListe* e = ouvrir(QString::fromUtf8(c.forme));
        clicLigne(e, c.ligne);
        // The confirmation only has to contain the chosen designation, read from the box, and it
        // is answered Oui.
        banc.dialogues.messageContenant(e->Text1->text(), vbYes);
        clic(e->Command3);
        // mid keeps the rows from index 12 for QUESTION and from index 19 for EMPLOI, which shows
        // which duplicate went. Deleting row 15 leaves the first Fumeur, and deleting row 13 then
        // leaves only Chien.
        EXPECT_EQ(lignesDuFichier(c.table).mid(c.table == schema::kQuestion ? 12 : 19), c.fin);
        EXPECT_EQ(liste(e), lignesDuFichier(c.table));
        banc.formes.Unload(QString::fromUtf8(c.forme));
        test::Banc::traiterEvenementsDifferes();
    }
    // Voiture's row was deleted directly but its column was not, so the expected columns are still
    // all the defaults. With both Fumeur rows gone, its column is gone too.
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut());
}

// "Supprimer" names what goes, and for a question the fiches that lose their answer; "Non" is
// the default and leaves the file as it was.
TEST_F(EcranListes, supprimerDemandeEtNonNeChangeRien) {
    creer();
    // Answers traced against the expected counts. Chien is answered only by Martin's 'Non', since
    // NULL and '' do not count, giving "1 fiche". Fumeur is answered by Martin and Durand, while
    // Le Gall's blanks do not count, giving "2 fiches". Chien at row 15 goes first so that Fumeur
    // remains at row 14.
    executer("ALTER TABLE QUESTIONNAIRE ADD COLUMN Fumeur TEXT(50);"
             "ALTER TABLE QUESTIONNAIRE ADD COLUMN Chien TEXT(50);"
             "INSERT INTO QUESTION (Designation) VALUES ('Fumeur'), ('Chien');"
             "INSERT INTO QUESTIONNAIRE (Nom, Fumeur, Chien) VALUES ('Martin', 'Oui', 'Non'), "
             "('Durand', 'Non', NULL), ('Le Gall', '  ', '')");
    const QString loisir = schema::loisirsParDefaut().first();
    struct Cas {
        const char* forme;
        QString table;
        int ligne;
        QString texte, titre;
    };
    const Cas cas[] = {
        {"Question", "QUESTION", 15,
         "Supprimer la question « Chien » ?\n1 fiche de l'enquête « ENQUETE.MDB » y a répondu : "
         "sa réponse sera effacée avec la question.",
         "SUPPRIMER QUESTION"},
        {"Question", "QUESTION", 14,
         "Supprimer la question « Fumeur » ?\n2 fiches de l'enquête « ENQUETE.MDB » y ont "
         "répondu : leurs réponses seront effacées avec la question.",
         "SUPPRIMER QUESTION"},
        {"Travail", "EMPLOI", 0,
         "Supprimer l'emploi « Ouvrier agricol » de la liste de l'enquête « ENQUETE.MDB » ?\nLes "
         "fiches qui l'ont choisi le gardent.",
         "SUPPRIMER EMPLOI"},
        {"Loisirs", "LOISIRS", 0,
         "Supprimer le loisir « " + loisir +
             " » de la liste de l'enquête « ENQUETE.MDB » ?\nLes fiches qui l'ont choisi le "
             "gardent.",
         "SUPPRIMER LOISIR"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        EditeurListe* e = ouvrir(QString::fromUtf8(c.forme));
        clicLigne(e, c.ligne);
        const QString choisie = e->Text1->text();
        // The whole file is compared byte for byte, so answering Non must write nothing at all,
        // and the row must stay chosen with the same text.
        const QByteArray avant = test::contenuFichier(kEnquete);
        banc.dialogues.message(c.texte, vbOuiNonInfoNon, c.titre, vbNo);
        clic(e->Command3);
        EXPECT_EQ(test::contenuFichier(kEnquete), avant);
        EXPECT_EQ(etat(e), kChoix);
        EXPECT_EQ(e->Text1->text(), choisie);

        // The same message is scripted again for Oui. Afterwards the designation is gone from the
        // file, the list matches the file, and the editor is idle.
        banc.dialogues.message(c.texte, vbOuiNonInfoNon, c.titre, vbYes);
        clic(e->Command3);
        EXPECT_FALSE(lignesDuFichier(c.table).contains(choisie));
        EXPECT_EQ(liste(e), lignesDuFichier(c.table));
        EXPECT_EQ(etat(e), kRepos);
        banc.formes.Unload(QString::fromUtf8(c.forme));
        test::Banc::traiterEvenementsDifferes();
    }
    // Deleting questions removes their columns but never a fiche: all four names remain, in file
    // order.
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut());
    EXPECT_EQ(lire("SELECT Nom FROM QUESTIONNAIRE ORDER BY __ligne"),
              (QStringList{"Dupont", "Martin", "Durand", "Le Gall"}));
}

// Each refusal is a message containing its motif. The seven cases cover a blank or tab-only text,
// an existing designation, a '.' or '[' in a question, 65 characters, and the reserved name
// __ligne.
TEST_F(EcranListes, chaqueRefusEstDitEtRienNEstCree) {
    creer();
    const std::vector<std::tuple<const char*, QString, QString>> refus = {
        {"Question", "   ", "La désignation est vide"},
        {"Travail", "\t", "La désignation est vide"},
        {"Question", "PRÉNOM", "existe déjà"},
        {"Question", "Nb. enfants", "« . »"},
        {"Question", "[Age]", "« [ »"},
        {"Question", QString(65, u'x'), "65 caractères"},
        {"Question", "__ligne", "réservé"},
    };
    // One snapshot serves every case, because no refusal may change the file at all.
    const QByteArray avant = test::contenuFichier(kEnquete);
    for (const auto& [forme, tape, motif] : refus) {
        SCOPED_TRACE(tape.toStdString());
        EditeurListe* e = ouvrir(QString::fromUtf8(forme));
        const QStringList lignes = liste(e);
        banc.dialogues.messageContenant(motif);
        creerLigne(e, tape);
        // Checked at once, so the refusal message must have been shown by Sauver itself.
        banc.dialogues.verifierTermine();
        // The text stays, to be corrected or cancelled.
        EXPECT_EQ(etat(e), kCreation);
        EXPECT_EQ(e->Text1->text(), tape);
        EXPECT_EQ(liste(e), lignes);
        EXPECT_EQ(test::contenuFichier(kEnquete), avant);
        // Annuler leaves creation and returns the editor to idle.
        clic(e->Command4);
        EXPECT_EQ(etat(e), kRepos);
        banc.formes.Unload(QString::fromUtf8(forme));
        test::Banc::traiterEvenementsDifferes();
    }
}

// A write-protected folder (a read-only mount, which binds root too): the lists can be read,
// and "Sauver" and "Supprimer" say why they cannot write.
TEST_F(EcranListes, uneEnqueteProtegeeSeLitMaisNeSeModifiePas) {
    // When dossierDeRelance yields a folder, this branch works inside it on the survey prepared by
    // the other branch, creating nothing. It expects both writes to be refused with "lecture
    // seule" and the list to stay unchanged.
    if (const auto protege = test::dossierDeRelance()) {
        QDir::setCurrent(*protege);
        EditeurListe* e = ouvrir(QStringLiteral("Question"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(liste(e).last(), QStringLiteral("Fumeur"));
        banc.dialogues.messageContenant(QStringLiteral("lecture seule"));
        creerLigne(e, QStringLiteral("Chien"));
        clicLigne(e, 14);
        banc.dialogues.messageContenant(QStringLiteral("lecture seule"));
        clic(e->Command3);
        EXPECT_EQ(liste(e).last(), QStringLiteral("Fumeur"));
        return;
    }
    // Otherwise the survey, with a Fumeur question, is made inside "protege". The current
    // directory is then restored, and the file is snapshotted before relancerEnLectureSeule runs
    // on that folder.
    QDir().mkdir(QStringLiteral("protege"));
    QDir::setCurrent(QStringLiteral("protege"));
    creer();
    executer("ALTER TABLE QUESTIONNAIRE ADD COLUMN Fumeur TEXT(50);"
             "INSERT INTO QUESTION (Designation) VALUES ('Fumeur')");
    QDir::setCurrent(QStringLiteral(".."));
    const QByteArray avant = test::contenuFichier(QStringLiteral("protege/ENQUETE.MDB"));
    const auto r = test::relancerEnLectureSeule(dossier.fichier(QStringLiteral("protege")));
    // CONFINEMENT_IMPOSSIBLE is given what is lacking when the read-only run cannot be set up.
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    // A nonzero code fails the test with the run's output printed, and the file must still be byte
    // for byte as before.
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
    EXPECT_EQ(test::contenuFichier(QStringLiteral("protege/ENQUETE.MDB")), avant);
}

// The main screen reads the questions when it opens: one created in the list is a new row of
// its grid when the user comes back.
TEST_F(EcranListes, allerEtRetourDepuisLeMenu) {
    // From the button use below: Command5 opens Question, Command14 Travail and Command6 Loisirs,
    // each unloading Menu. The editor's Command6 brings Menu back.
    creer();
    auto* menu = dynamic_cast<Menu*>(banc.formes.Load(QStringLiteral("Menu")));
    ASSERT_NE(menu, nullptr);
    // The grid has 15 rows before any question is added and 16 after "Fumeur", which then sits in
    // row 15, column 1, so the menu reads the questions again on return.
    EXPECT_EQ(menu->MSFlexGrid1->Rows(), 15);
    for (QPushButton* b : {menu->Command5, menu->Command6, menu->Command14})
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();

    clic(menu->Command5);
    // Deferred events are processed after each switch, before Menu is checked as unloaded and the
    // editor as loaded.
    test::Banc::traiterEvenementsDifferes();
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Menu")));
    auto* e = banc.formes.forme<EditeurListe>(QStringLiteral("Question"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(zone.windowTitle(), QStringLiteral("Questions"));
    creerLigne(e, QStringLiteral("Fumeur"));
    clic(e->Command6);
    test::Banc::traiterEvenementsDifferes();
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Question")));

    menu = banc.formes.forme<Menu>(QStringLiteral("Menu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->MSFlexGrid1->Rows(), 16);
    EXPECT_EQ(menu->MSFlexGrid1->texte(15, 1), QStringLiteral("Fumeur"));
    EXPECT_EQ(zone.windowTitle(), QStringLiteral("Menu"));

    for (const auto& [bouton, ecran] :
         {std::pair{&Menu::Command14, "Travail"}, std::pair{&Menu::Command6, "Loisirs"}}) {
        // bouton is a pointer to a Menu member, so menu->*bouton picks the button on whichever
        // Menu is loaded at that moment; menu is looked up again after every return.
        clic(menu->*bouton);
        test::Banc::traiterEvenementsDifferes();
        e = banc.formes.forme<EditeurListe>(QString::fromUtf8(ecran));
        ASSERT_NE(e, nullptr) << ecran;
        clic(e->Command6);
        test::Banc::traiterEvenementsDifferes();
        menu = banc.formes.forme<Menu>(QStringLiteral("Menu"));
        ASSERT_NE(menu, nullptr) << ecran;
    }
}

// A clerk's account on a shared survey, with the rights the README gives it: it writes the
// lists' rows, but a new question, which changes the fiches' columns, is refused in French with
// the reason, and nothing of it is left on the server.
TEST_F(EcranListes, unAgentDeSaisieNAjoutePasDeQuestionMaisEcritLesListes) {
    // The survey is created on a new database, and ecrireBase is given the agent's address, so the
    // editor works with the agent's rights.
    EXIGER_POSTGRES();
    const auto* serveur = test::serveurPostgres();
    const QString adresse = serveur->nouvelleBase();
    test::creerEnquetePartagee(adresse);
    const QString agent = serveur->adresseDAgent(adresse);
    ASSERT_FALSE(agent.isEmpty());
    ASSERT_FALSE(ecrireBase(agent).has_value());

    EditeurListe* e = ouvrir(QStringLiteral("Question"));
    ASSERT_NE(e, nullptr);
    // Creating a question must be refused with a message containing this reason. The list stays at
    // the defaults, and a count through the address the survey was created with shows no Fumeur
    // row on the server.
    banc.dialogues.messageContenant(QStringLiteral("seul le compte de son responsable"));
    creerLigne(e, QStringLiteral("Fumeur"));
    banc.dialogues.verifierTermine();
    EXPECT_EQ(liste(e), schema::questionsParDefaut());
    const auto questions = serveur->executerSql(
        QStringLiteral("SELECT count(*) FROM \"QUESTION\" WHERE \"Designation\" = 'Fumeur'"),
        adresse);
    ASSERT_EQ(questions.erreur, QString());
    EXPECT_EQ(questions.lignes, (QList<QStringList>{{QStringLiteral("0")}}));
    banc.formes.Unload(QStringLiteral("Question"));
    test::Banc::traiterEvenementsDifferes();

    // A list row, unlike a question, is written with the agent's rights.
    EditeurListe* loisirs = ouvrir(QStringLiteral("Loisirs"));
    ASSERT_NE(loisirs, nullptr);
    creerLigne(loisirs, QStringLiteral("Randonnée"));
    EXPECT_EQ(liste(loisirs).last(), QStringLiteral("Randonnée"));
}

// Two stations on one shared survey: this screen and another connection. What the other
// station changed in the list meanwhile is never undone: an entry it has just added is not
// added twice, one it has already deleted is said gone, each time in the engine's words, and
// the list then shows what the server holds.
TEST_F(EcranListes, uneListeChangeeSurUnAutrePosteEstDiteEtRelue) {
    EXIGER_POSTGRES();
    const auto* serveur = test::serveurPostgres();
    const QString adresse = serveur->nouvelleBase();
    test::creerEnquetePartagee(adresse);
    ASSERT_FALSE(ecrireBase(adresse).has_value());
    // Reads EMPLOI from the server in __ligne order, failing the test on any SQL error.
    const auto surLeServeur = [&] {
        const auto r = serveur->executerSql(
            QStringLiteral("SELECT \"Designation\" FROM \"EMPLOI\" ORDER BY \"__ligne\""), adresse);
        EXPECT_EQ(r.erreur, QString());
        QStringList l;
        for (const QStringList& ligne : r.lignes)
            l << ligne.at(0);
        return l;
    };
    // The other station is a second connection on the same address. ajouterAilleurs and
    // supprimerDeLaListe are given the server's current list.
    auto autrePoste = Database::OpenDatabase(adresse);
    const auto ajouterAilleurs = [&](const QString& designation) {
        ajouterALaListe(*autrePoste, ListeEditee::Emplois, surLeServeur(), designation);
    };

    EditeurListe* e = ouvrir(QStringLiteral("Travail"));
    ASSERT_NE(e, nullptr);
    // Added on both stations: once only, and this one keeps its typed text.
    ajouterAilleurs(QStringLiteral("Pompier"));
    banc.dialogues.messageContenant(
        QStringLiteral("Un autre poste vient d'ajouter « Pompier » à la liste des emplois"));
    creerLigne(e, QStringLiteral("pompier"));
    banc.dialogues.verifierTermine();
    EXPECT_EQ(surLeServeur().count(QStringLiteral("Pompier")), 1);
    EXPECT_EQ(liste(e), surLeServeur());
    EXPECT_EQ(etat(e), kCreation);
    EXPECT_EQ(e->Text1->text(), QStringLiteral("pompier"));

    // Different entries added at once: both kept, without a word.
    clic(e->Command4);
    ajouterAilleurs(QStringLiteral("Maçon"));
    creerLigne(e, QStringLiteral("Boulanger"));
    EXPECT_EQ(surLeServeur().mid(surLeServeur().size() - 3),
              (QStringList{"Pompier", "Maçon", "Boulanger"}));
    EXPECT_EQ(liste(e), surLeServeur());

    // An entry deleted elsewhere before this station deletes it: said, nothing else goes.
    const int pompier = int(liste(e).indexOf(QStringLiteral("Pompier")));
    clicLigne(e, pompier);
    supprimerDeLaListe(*autrePoste, ListeEditee::Emplois, surLeServeur(), pompier);
    banc.dialogues.messageContenant(QStringLiteral("Supprimer l'emploi « Pompier »"), vbYes);
    banc.dialogues.messageContenant(
        QStringLiteral("« Pompier » n'est plus dans la liste des emplois : un autre poste l'a "
                       "supprimé."));
    clic(e->Command3);
    banc.dialogues.verifierTermine();
    EXPECT_EQ(liste(e), surLeServeur());
    EXPECT_EQ(surLeServeur().mid(surLeServeur().size() - 2), (QStringList{"Maçon", "Boulanger"}));
    EXPECT_EQ(etat(e), kRepos);

    // A row deleted elsewhere above the chosen one: the chosen row still goes, not its
    // neighbour.
    const QStringList avant = liste(e);
    // The last row, Boulanger, is chosen, and the other station then deletes row 0, shifting every
    // row up by one. The confirmation must still name Boulanger, and the server must end as the
    // old list minus its first and last rows, which is avant.mid(1, size - 2).
    clicLigne(e, int(avant.size()) - 1);
    supprimerDeLaListe(*autrePoste, ListeEditee::Emplois, surLeServeur(), 0);
    banc.dialogues.messageContenant(QStringLiteral("Supprimer l'emploi « Boulanger »"), vbYes);
    clic(e->Command3);
    EXPECT_EQ(surLeServeur(), avant.mid(1, avant.size() - 2));
    EXPECT_EQ(liste(e), surLeServeur());
}

} // namespace
