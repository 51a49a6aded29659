// The statistics screen driven for real: offscreen widgets in a document area, scripted boxes,
// a recorded printer.
#include "Statis.h"

#include "Csv.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "Enquete.h"
#include "FichierBase.h"
#include "FormesSaisie.h"
#include "FormesShell.h"
#include "FormesStatis.h"
#include "Menu.h"
#include "Questions.h"
#include "Schema.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace miravel;

namespace {

const QString kEnquete = QStringLiteral("ENQUETE.MDB");

// Three fiches: two born in 1980 (a man and a woman), a man born in 1975.
const QByteArray kFiches =
    "Nom;Prénom;Date de Naissance;Sexe;Taille;Marié(e);Vie Maritale;Divorcé(e);Veuf(ve);"
    "Enfant(s);Habitation;Voiture;Loisirs;Emploi;Fumeur\n"
    "A;a;12/03/1980;Homme;170 cm;Oui;Non;Non;Non;Oui   2;Locataire;Oui   2;Sport/Lecture;"
    "Artisan;Non\n"
    "B;b;01/01/1980;Femme;160 cm;Non;Non;Non;Non;Non;Propriétaire;Oui   1;Lecture;Artisan;Oui\n"
    "C;c;05/05/1975;Homme;180 cm;Oui;Non;Non;Non;Oui   1;Locataire;Non;Sport;Agriculteur;Non\n";

// Fixture for the statistics screen. Each test builds a survey in its folder and loads the Statis
// form into a shown 1024×768 document area. It then drives the form with real mouse and key
// events, while `banc.dialogues` holds the scripted boxes and their answers.
class EcranStatis : public test::TestDansDossier {
protected:
    // The three form families are registered so that `Load` can build Statis and the screens it
    // hands over to (Menu, ChoixBase).
    void SetUp() override {
        enregistrerFormesShell(banc.formes, banc.plateforme);
        enregistrerFormesSaisie(banc.formes, banc.plateforme);
        enregistrerFormesStatis(banc.formes, banc.plateforme);
        banc.donnees.FacteurHauteur = 96;
        banc.donnees.FacteurLargeur = 100;
        // The area is shown so its children become visible and get real geometry. Without that,
        // `isVisible` stays false and `visualItemRect` gives nothing a click can land on.
        zone.resize(1024, 768);
        zone.show();
        // Forms loaded from here open inside the area, which is why the window title is read from
        // `zone` rather than from the form.
        banc.formes.setZoneDocuments(&zone);
    }
    // Fails a test whose scripted boxes were not all asked for, so an expected box that never
    // appeared is caught.
    void TearDown() override { banc.dialogues.verifierTermine(); }

    // The survey with "Fumeur" and `questionsEnPlus` further added questions, and its fiches.
    void creer(const QByteArray& fiches = kFiches, int questionsEnPlus = 0) {
        // "Fumeur" is added first, then "Question 1" to "Question n", so the grid gets 13 + n
        // rows: 47 extra questions give 60 rows, 61 with the header.
        creerEnquete(kEnquete, [&](Database& base) {
            ajouterQuestion(base, QStringLiteral("Fumeur"));
            for (int i = 1; i <= questionsEnPlus; ++i)
                ajouterQuestion(base, QStringLiteral("Question %1").arg(i));
            // The CSV bytes are handed to the importer as a device. The import must report no
            // problem at all, or the test stops inside the callback.
            QBuffer csv;
            csv.setData(fiches);
            csv.open(QIODevice::ReadOnly);
            // With no fiches the import is skipped entirely, leaving a survey with questions but
            // no fiche.
            if (!fiches.isEmpty()) {
                ASSERT_EQ(csv::importer(base, csv, false).nombreProblemes, 0);
            }
        });
        // Only requires that no value comes back. The unreadable-file test shows this holds even
        // for a file that is not a survey; that failure only surfaces when Statis loads.
        ASSERT_FALSE(ecrireBase(kEnquete).has_value());
    }
    // Null when the loaded form is not a Statis. The unreadable-file test ignores the result,
    // since the form hands over to another screen.
    Statis* ouvrir() { return dynamic_cast<Statis*>(banc.formes.Load(QStringLiteral("Statis"))); }
    void clic(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Clicks the row's Designation cell, column 2; row 0 is the header.
    void clicLigne(Statis* s, int ligne) {
        QTableWidgetItem* cellule = s->MSFlexGrid1->item(ligne, 2);
        ASSERT_NE(cellule, nullptr) << ligne;
        // Scrolling first matters with 60 rows: an item below the viewport has a rectangle outside
        // it, and the click would miss.
        s->MSFlexGrid1->scrollToItem(cellule);
        QTest::mouseClick(s->MSFlexGrid1->viewport(), Qt::LeftButton, {},
                          s->MSFlexGrid1->visualItemRect(cellule).center());
    }
    void clicChoix(Statis* s, const QString& texte) {
        // The choice must match exactly one list entry, so a duplicate or misspelled entry fails
        // here rather than clicking the wrong line.
        const auto trouves = s->Ecrire->findItems(texte, Qt::MatchExactly);
        ASSERT_EQ(trouves.size(), 1) << texte.toStdString();
        QTest::mouseClick(s->Ecrire->viewport(), Qt::LeftButton, {},
                          s->Ecrire->visualItemRect(trouves[0]).center());
    }
    // A criterion typed in the row's box.
    void critere(Statis* s, int ligne, const QString& invite, const QString& titre,
                 const QString& defaut, const QString& reponse) {
        // The answer is scripted before the click because the click is what opens the box. The
        // check afterwards proves the box was asked with exactly this invite, title and default.
        banc.dialogues.saisie(invite, titre, defaut, reponse);
        clicLigne(s, ligne);
        banc.dialogues.verifierTermine();
    }
    void ouiNon(Statis* s, int ligne, const QString& titre, const QString& reponse) {
        // All yes/no rows share the same invite and default "OUI"; only the title tells them
        // apart, and it is used as the screen spells it.
        critere(s, ligne, "REPONSE OUI NON", titre, "OUI", reponse);
    }
    // Starts at 1 to skip the header row, so element k of the list is grid row k+1.
    QStringList colonne(Statis* s, int c) {
        QStringList l;
        for (int r = 1; r < s->MSFlexGrid1->Rows(); ++r)
            l << s->MSFlexGrid1->texte(r, c);
        return l;
    }
    // `nullopt` means the row has no criterion at all, which the picker tests need to tell apart
    // from a criterion the row already had.
    std::optional<QString> critereDe(Statis* s, int ligne) {
        const auto& parLigne = s->criteres().parLigne;
        const auto trouve = parLigne.find(ligne);
        return trouve == parLigne.end() ? std::nullopt : std::optional(trouve->second);
    }
    // Lists the visible buttons among the first four in a fixed order. The chart button, Command5,
    // is checked on its own by the chart tests.
    QStringList visibles(Statis* s) {
        QStringList l;
        for (QPushButton* b : {s->Command1, s->Command2, s->Command3, s->Command4})
            if (b->isVisible())
                l << b->text();
        return l;
    }

    QMdiArea zone;
    test::Banc banc;
};

// Buttons while criteria are being entered, then once results are shown.
const QStringList kChoix = {"Retour", "Statistique"};
const QStringList kResultats = {"Retour", "Autre Stats", "Imprimer"};

TEST_F(EcranStatis, sOuvreSurLesQuestionsAPartirDeLaDateDeNaissance) {
    creer();
    Statis* s = ouvrir();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(zone.windowTitle(), "Statistiques");
    // The rows begin at the birth date: Nom and Prénom get no row. Added questions follow the
    // built-in ones, so "Fumeur" is row 13.
    EXPECT_EQ(colonne(s, 1), (QStringList{"Date de Naissance", "Sexe", "Taille", "Marié(e)",
                                          "Vie Maritale", "Divorcé(e)", "Veuf(ve)", "Enfant(s)",
                                          "Habitation", "Voiture", "Loisirs", "Emploi", "Fumeur"}));
    EXPECT_EQ(colonne(s, 0).first(), "1");
    EXPECT_EQ(colonne(s, 0).last(), "13");
    EXPECT_EQ(s->MSFlexGrid1->texte(0, 1), "Intitulé");
    EXPECT_EQ(s->MSFlexGrid1->texte(0, 2), "Designation");
    EXPECT_EQ(visibles(s), kChoix);
    EXPECT_FALSE(s->Ecrire->isVisible());
    // With three fiches the screen stands on fiche 1; with none it stands on 0, as the
    // empty-survey test checks.
    EXPECT_EQ(banc.donnees.NbFiches, 3);
    EXPECT_EQ(banc.donnees.NumFiche, 1);
    EXPECT_TRUE(s->criteres().parLigne.empty());
    EXPECT_EQ(banc.donnees.ModeSaisie, kVrai);
}

TEST_F(EcranStatis, chaqueLigneDemandeSonCritereEtLeGardeDansSaColonne) {
    creer();
    Statis* s = ouvrir();
    // An empty answer still records a criterion: 2026 here, FEMME for row 2 and NON for row 5, as
    // the expected column shows.
    critere(s, 1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "");
    critere(s, 2, "HOMME ou FEMME", "SEXE", "HOMME", "");
    critere(s, 3, "Taille  Hauteur en CM ", "TAILLE", "155", "170");
    // A height that is no whole number is said, and the row keeps the one it had.
    banc.dialogues.saisie("Taille  Hauteur en CM ", "TAILLE", "155", "1m80");
    // Scripted before the click that triggers it; the next `ouiNon` checks that both boxes were
    // used.
    banc.dialogues.messageContenant("« 1m80 » n'en est pas un");
    clicLigne(s, 3);
    ouiNon(s, 4, "Marié(e)", "oui");
    ouiNon(s, 5, "Vie Maritalle", "");
    // Answers are stored upper-cased: "locataire" becomes LOCATAIRE and "oui" becomes OUI.
    critere(s, 9, "REPONSE LOCATAIRE PROPRIETAIRE", "HABITATION", "PROPRIETAIRE", "locataire");
    ouiNon(s, 13, "Fumeur", "oui");
    // Clicked again, a row takes its new criterion.
    ouiNon(s, 4, "Marié(e)", "non");

    EXPECT_EQ(colonne(s, 2), (QStringList{"2026", "FEMME", "170", "NON", "NON", "", "", "",
                                          "LOCATAIRE", "", "", "", "OUI"}));
    EXPECT_EQ(s->criteres().parLigne, (std::map<int, QString>{{1, "2026"},
                                                              {2, "FEMME"},
                                                              {3, "170"},
                                                              {4, "NON"},
                                                              {5, "NON"},
                                                              {9, "LOCATAIRE"},
                                                              {13, "OUI"}}));
}

TEST_F(EcranStatis, lesLoisirsEtLesEmploisSeChoisissentDansLeurListe) {
    creer();
    Statis* s = ouvrir();
    // Loisirs is row 11: instead of a box, a list of six entries opens on its first line. It
    // records nothing until a line is actually chosen.
    clicLigne(s, 11);
    ASSERT_TRUE(s->Ecrire->isVisible());
    EXPECT_EQ(s->Ecrire->count(), 6);
    EXPECT_EQ(s->Ecrire->currentRow(), 0);
    EXPECT_EQ(critereDe(s, 11), std::nullopt); // nothing is chosen yet
    clicChoix(s, "Lecture");
    EXPECT_FALSE(s->Ecrire->isVisible());
    EXPECT_EQ(critereDe(s, 11), "Lecture");
    EXPECT_EQ(s->MSFlexGrid1->texte(11, 2), "Lecture");

    // A picker left without a choice leaves the row as it was.
    clicLigne(s, 11);
    ASSERT_TRUE(s->Ecrire->isVisible());
    // Clicking another row while the picker is open hides it, and row 11 keeps its earlier choice.
    ouiNon(s, 4, "Marié(e)", "OUI");
    EXPECT_FALSE(s->Ecrire->isVisible());
    EXPECT_EQ(critereDe(s, 11), "Lecture");

    clicLigne(s, 12);
    const QString premierEmploi = s->Ecrire->item(0)->text();
    s->Ecrire->setFocus();
    // Return on the focused list takes its current line, here the first one, the same as a click
    // on it.
    QTest::keyClick(s->Ecrire, Qt::Key_Return);
    EXPECT_EQ(critereDe(s, 12), premierEmploi);
    EXPECT_EQ(s->MSFlexGrid1->texte(12, 2), premierEmploi);
    EXPECT_EQ(critereDe(s, 11), "Lecture");

    // The table is emptied behind the screen's back. The next click on the row reports the empty
    // list, shows no picker and keeps the previous choice.
    SQLite::Database(kEnquete.toStdString(), SQLite::OPEN_READWRITE).exec("DELETE FROM EMPLOI");
    banc.dialogues.messageContenant("La liste des emplois est vide");
    clicLigne(s, 12);
    EXPECT_FALSE(s->Ecrire->isVisible());
    EXPECT_EQ(critereDe(s, 12), premierEmploi);
}

TEST_F(EcranStatis, statistiqueEcritLesResultatsPuisAutreStatsLesEfface) {
    creer();
    Statis* s = ouvrir();
    critere(s, 1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "1980");
    ouiNon(s, 10, "Voiture", "oui");
    ouiNon(s, 13, "Fumeur", "non");
    clic(s->Command2);
    // Two of the three fiches (A and B) are born in 1980, hence 2 sur 3.
    EXPECT_EQ(s->MSFlexGrid1->texte(1, 2), " Pour 1980 = 2 sur 3");
    // The later rows count within those two 1980 fiches, hence "sur 2". The leading 3 is the cars'
    // total: A has "Oui   2" and B has "Oui   1".
    EXPECT_EQ(s->MSFlexGrid1->texte(10, 2), " 3 Voiture OUI = 2 sur 2");
    // Of the two 1980 fiches, only A answers Non to Fumeur.
    EXPECT_EQ(s->MSFlexGrid1->texte(13, 2), "  NON = 1 sur 2");
    EXPECT_EQ(s->MSFlexGrid1->texte(4, 2), "");
    EXPECT_EQ(visibles(s), kResultats);
    EXPECT_TRUE(s->MSFlexGrid1->isVisible());
    // The results stay until another statistic is asked for: a click asks nothing.
    clicLigne(s, 4);
    EXPECT_EQ(banc.donnees.ModeSaisie, kFaux);

    // Autre Stats empties every Designation cell and forgets all criteria.
    clic(s->Command3);
    EXPECT_EQ(colonne(s, 2), QStringList(13, QString()));
    EXPECT_TRUE(s->criteres().parLigne.empty());
    EXPECT_EQ(visibles(s), kChoix);
    // The criteria entered again give the same figures, the cars' total included.
    critere(s, 1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "1980");
    ouiNon(s, 10, "Voiture", "oui");
    clic(s->Command2);
    // A second run again shows 3 cars, so the total starts over instead of adding up across runs.
    EXPECT_EQ(s->MSFlexGrid1->texte(10, 2), " 3 Voiture OUI = 2 sur 2");
}

TEST_F(EcranStatis, uneEnqueteSansFicheDonneAChaqueCritereSonTexteDeZero) {
    creer({});
    Statis* s = ouvrir();
    EXPECT_EQ(banc.donnees.NumFiche, 0);
    critere(s, 2, "HOMME ou FEMME", "SEXE", "HOMME", "HOMME");
    ouiNon(s, 4, "Marié(e)", "OUI");
    clic(s->Command2);
    // The two rows write their zero results in different layouts, with no leading space for Sexe
    // and a double space before "sur" for Marié(e); they are kept as the screen writes them.
    EXPECT_EQ(s->MSFlexGrid1->texte(2, 2), "HOMME = 0 sur 0");
    EXPECT_EQ(s->MSFlexGrid1->texte(4, 2), " OUI = 0  sur 0");
}

TEST_F(EcranStatis, imprimerDemandeSiLOnImprimeEtRevientToujoursAuxCriteres) {
    creer();
    Statis* s = ouvrir();
    // The clock is set to 10h42 (38520 seconds), the time that appears in the print title.
    banc.horloge.secondes = 10 * 3600 + 42 * 60;
    // Answered No first, then Yes. Both times the screen returns to empty criteria in entry mode,
    // but only the Yes produces a document.
    for (const int reponse : {vbNo, vbYes}) {
        critere(s, 1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "1980");
        ouiNon(s, 4, "Marié(e)", "OUI");
        clic(s->Command2);
        banc.dialogues.message("Voulez-vous imprimer cette Stat", vbYesNo, "Oui /NON", reponse);
        clic(s->Command4);
        banc.dialogues.verifierTermine();
        EXPECT_EQ(visibles(s), kChoix);
        EXPECT_EQ(colonne(s, 2), QStringList(13, QString()));
        EXPECT_EQ(banc.donnees.ModeSaisie, kVrai);
    }
    ASSERT_EQ(banc.imprimante.documents.size(), 1u);
    EXPECT_EQ(banc.imprimante.titres, QStringList{"Statistiques ENQUETE 2026-12-12 10h42"});
    const test::PageImprimee& page = banc.imprimante.documents[0].at(0);
    QStringList lignes;
    for (const test::LigneImprimee& l : page)
        lignes << l.texte;
    // Five blank lines, then one line per criterion: the row's label, two spaces, and its result.
    // Marié(e) OUI is 1 sur 2 because among the 1980 fiches only A is married.
    EXPECT_EQ(lignes, (QStringList{"", "", "", "", "", "Date de Naissance  Pour 1980 = 2 sur 3",
                                   "Marié(e)  OUI = 1 sur 2", "", "Imprimer Le 12/12/2026", ""}));
    EXPECT_EQ(page[5].colonne, 10);
    EXPECT_EQ(page[5].police, "Arial");
    EXPECT_TRUE(page[5].gras);
    // After printing, the hidden list is left holding a line naming the base file.
    EXPECT_EQ(s->Ecrire->item(0)->text(), "Statistique sur de Base  ENQUETE.MDB");
    EXPECT_FALSE(s->Ecrire->isVisible());
    // After printing, a click takes a new criterion.
    ouiNon(s, 13, "Fumeur", "OUI");
}

TEST_F(EcranStatis, soixanteResultatsPassentALaPageApresLaCinquantiemeLigne) {
    // 47 added questions give 60 criterion rows, more than one printed page holds.
    creer(kFiches, 47); // 13 + 47 = 60 rows
    Statis* s = ouvrir();
    ASSERT_EQ(s->MSFlexGrid1->Rows(), 61);
    critere(s, 1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "1975");
    critere(s, 2, "HOMME ou FEMME", "SEXE", "HOMME", "HOMME");
    critere(s, 3, "Taille  Hauteur en CM ", "TAILLE", "155", "");
    const char* titres[] = {"Marié(e)", "Vie Maritalle", "Divorcé(e)", "Veuf(ve)", "Enfant(s)"};
    for (int i = 4; i <= 8; ++i)
        ouiNon(s, i, titres[i - 4], "OUI");
    critere(s, 9, "REPONSE LOCATAIRE PROPRIETAIRE", "HABITATION", "PROPRIETAIRE", "");
    ouiNon(s, 10, "Voiture", "NON");
    clicLigne(s, 11);
    clicChoix(s, "Sport");
    clicLigne(s, 12);
    // Takes whichever employment comes first in the list, whatever its text.
    clicChoix(s, s->Ecrire->item(0)->text());
    for (int i = 13; i <= 60; ++i)
        ouiNon(s, i, s->MSFlexGrid1->texte(i, 1), "OUI");
    clic(s->Command2);
    banc.dialogues.message("Voulez-vous imprimer cette Stat", vbYesNo, "Oui /NON", vbYes);
    clic(s->Command4);
    ASSERT_EQ(banc.imprimante.documents.size(), 1u);
    const test::DocumentImprime& document = banc.imprimante.documents[0];
    ASSERT_EQ(document.size(), 2u);
    // Four empty lines, then buffer lines 1 to 50 on the first page.
    ASSERT_EQ(document[0].size(), 54u);
    EXPECT_EQ(document[0][5].texte, "Date de Naissance  Pour 1975 = 1 sur 3");
    EXPECT_EQ(document[0][53].texte, "Question 36  OUI = 0  sur 1");
    EXPECT_EQ(document[1][0].texte, "Question 37  OUI = 0  sur 1");
    EXPECT_EQ(document[1].back().texte, QString());
    EXPECT_EQ(document[1][document[1].size() - 2].texte, "Imprimer Le 12/12/2026");
}

// The pixels of the bars' colour in an image: a chart drawn shows some, a blank one none.
int pixelsDeBarre(const QImage& image) {
    // Counts only pixels of exactly this colour, with alpha masked off; blended edge pixels do not
    // count.
    const QRgb bleu = QColor(0x2f, 0x6d, 0xb5).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (bleu & 0xffffff);
    return n;
}

TEST(GraphiqueStatis, chaqueBarreEstSonCompteSurSesFichesEtNeDepassePasLeTout) {
    const struct {
        std::int64_t compte, sur;
        double part;
    } cas[] = {{2, 3, 2.0 / 3}, {0, 5, 0}, {0, 0, 0}, {3, 0, 0}, {5, 2, 1}, {2, 2, 1}};
    for (const auto& c : cas)
        EXPECT_DOUBLE_EQ(partDe({"x", c.compte, c.sur}), c.part) << c.compte << " / " << c.sur;
}

// The chart goes in the middle of the room it is given, shrunk to fit inside its margins.
TEST(PlaceDuGraphique, auCentreDeLaPlaceLibreSansEnDeborder) {
    struct Cas {
        QRect libre;
        QSize voulue;
        QRect place;
    };
    // Fits: x = 150 + (1130−900)/2 = 265, y = (1000−400)/2 = 300. Too big: it fills the inside of
    // the 32 margins, 1130−64 by 1000−64, without keeping its proportions. With no room left
    // (40−64 < 0) it shrinks to 1×1, centred at (40−1)/2 = 19.
    const Cas cas[] = {
        {{150, 0, 1130, 1000}, {900, 400}, {265, 300, 900, 400}},
        {{150, 0, 1130, 1000}, {2000, 1200}, {182, 32, 1066, 936}},
        {{0, 0, 100, 100}, {900, 400}, {32, 32, 36, 36}},
        {{0, 0, 40, 40}, {900, 400}, {19, 19, 1, 1}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(placeDuGraphique(c.libre, c.voulue, 32), c.place) << c.libre.x();
}

TEST_F(EcranStatis, graphiqueEstGriseJusquAuxResultatsPuisMontreLeursBarres) {
    creer();
    Statis* s = ouvrir();
    // The chart button is always shown but stays greyed out until a run has at least one criterion
    // to draw.
    EXPECT_TRUE(s->Command5->isVisible());
    EXPECT_FALSE(s->Command5->isEnabled());
    EXPECT_EQ(s->Command5->text(), "Graphique");
    // A run without a criterion has nothing to draw.
    clic(s->Command2);
    EXPECT_FALSE(s->Command5->isEnabled());
    clic(s->Command3);

    critere(s, 1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "1980");
    ouiNon(s, 4, "Marié(e)", "OUI");
    ouiNon(s, 8, "Enfant(s)", "OUI");
    clic(s->Command2);
    ASSERT_TRUE(s->Command5->isEnabled());
    clic(s->Command5);
    ASSERT_NE(s->Graphique1, nullptr);
    EXPECT_TRUE(s->Graphique1->isVisible());
    // One bar per criterion, labelled "question : criterion", with the count and total shown in
    // the grid.
    EXPECT_EQ(s->Graphique1->barres(), (std::vector<Barre>{{"Date de Naissance : 1980", 2, 3},
                                                           {"Marié(e) : OUI", 1, 2},
                                                           {"Enfant(s) : OUI", 2, 2}}));
    // Beside the buttons, which stay in reach.
    for (QPushButton* bouton : {s->Command1, s->Command3})
        EXPECT_FALSE(s->Graphique1->frameGeometry().intersects(
            QRect(s->mapToGlobal(bouton->pos()), bouton->size())))
            << bouton->text().toStdString();
    // Drawn on the window and into an image alike, without a printer or a screen.
    EXPECT_GT(pixelsDeBarre(s->Graphique1->Dessin->grab().toImage()), 0);
    const QImage image = imageDuGraphique("Statistique", s->Graphique1->barres());
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(pixelsDeBarre(image), 0);
    // A bar with a zero count draws no pixel of the bar colour.
    EXPECT_EQ(pixelsDeBarre(imageDuGraphique("Statistique", {{"Rien : OUI", 0, 3}})), 0);

    // Another statistic: nothing to draw until the next run.
    clic(s->Command3);
    EXPECT_FALSE(s->Command5->isEnabled());
}

TEST_F(EcranStatis, leGraphiqueSImprimeEtSEnregistreEnPngDansUnDossierOuLOnPeutEcrire) {
    creer();
    Statis* s = ouvrir();
    critere(s, 1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "1980");
    ouiNon(s, 10, "Voiture", "OUI");
    clic(s->Command2);
    clic(s->Command5);
    FenetreGraphique* g = s->Graphique1;
    ASSERT_NE(g, nullptr);
    // The screens stay above other windows: the chart must too, or it opens out of sight.
    EXPECT_TRUE(g->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The chart is printed as a single drawing: the page records one placeholder line and the
    // printer keeps the image itself.
    clic(g->Imprimer);
    ASSERT_EQ(banc.imprimante.documents.size(), 1u);
    ASSERT_EQ(banc.imprimante.documents[0].size(), 1u);
    EXPECT_EQ(banc.imprimante.documents[0][0].at(0).texte, "[dessin 0]");
    ASSERT_EQ(banc.imprimante.dessins.size(), 1u);
    EXPECT_GT(pixelsDeBarre(banc.imprimante.dessins[0]), 0);
    EXPECT_EQ(banc.imprimante.titres, QStringList{"Graphique ENQUETE 2026-12-12 12h00"});

    const QString absent = dossier.fichier("absent");
    // A name the file system refuses: the reason is said, not guessed.
    const QString longNom = dossier.fichier(QString(300, u'g') + ".png");
    // The link points to a file that does not exist. The save must refuse it and not create the
    // target, as checked below.
    QFile::link(dossier.fichier("ailleurs.png"), dossier.fichier("lien.png"));
    // Five saves, one per click: an empty name asks nothing more, then a missing folder, then a
    // symbolic link, then a 300-character name with the system's reason after the colon, and
    // finally a name without extension, saved with ".png" added.
    banc.dialogues.fichier("graphique", "")
        .fichier("graphique", absent + "/graphique.png")
        .messageContenant("le dossier « " + absent + " »")
        .fichier("graphique", dossier.fichier("lien.png"))
        .messageContenant("« " + dossier.fichier("lien.png") + " » n'est pas un fichier ordinaire")
        .fichier("graphique", longNom)
        .messageContenant("Impossible d'écrire le fichier « " + longNom + " » : ")
        .fichier("graphique", dossier.fichier("graphique"))
        .messageContenant("enregistré dans\n" + dossier.fichier("graphique.png"));
    for (int i = 0; i < 5; ++i)
        clic(g->Enregistrer);
    banc.dialogues.verifierTermine();
    // The refused saves create neither the missing folder nor the link's target.
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_FALSE(QFileInfo::exists(dossier.fichier("ailleurs.png")));
    const QImage relue(dossier.fichier("graphique.png"));
    ASSERT_FALSE(relue.isNull());
    // The saved file has the same size as the image drawn off-screen from the same bars.
    EXPECT_EQ(relue.size(), imageDuGraphique("Statistique", g->barres()).size());
    EXPECT_GT(pixelsDeBarre(relue), 0);
    // The screen's results and its sheet are untouched by the chart.
    EXPECT_EQ(s->MSFlexGrid1->texte(10, 2), " 3 Voiture OUI = 2 sur 2");
}

TEST_F(EcranStatis, retourRameneAuMenu) {
    creer();
    Statis* s = ouvrir();
    ouiNon(s, 4, "Marié(e)", "OUI");
    clic(s->Command1);
    // The switch to the menu happens in posted events, so they must be processed before the loaded
    // forms are checked.
    test::Banc::traiterEvenementsDifferes();
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Statis")));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("Menu")));
}

TEST_F(EcranStatis, uneEnqueteIllisibleRameneAuChoixEnLeDisant) {
    test::ecrireFichier(kEnquete, "ceci n'est pas une enquête");
    ASSERT_FALSE(ecrireBase(kEnquete).has_value());
    // The box naming the survey file is scripted before loading, since reading the base happens as
    // the form opens.
    banc.dialogues.messageContenant(kEnquete);
    ouvrir();
    // As with Retour, the hand-over to ChoixBase only happens once the posted events are
    // processed.
    test::Banc::traiterEvenementsDifferes();
    EXPECT_FALSE(banc.formes.estChargee(QStringLiteral("Statis")));
    EXPECT_TRUE(banc.formes.estChargee(QStringLiteral("ChoixBase")));
}

} // namespace
