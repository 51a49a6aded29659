/*
 * Tests the CSV layer in both directions. `csv::ligne` turns values into one spreadsheet line,
 * `csv::Lecteur` reads lines back from a device, and `csv::exporter` and `csv::importer` move
 * questionnaire rows between a survey database and such a file. The helpers below wrap byte arrays
 * in a QBuffer and open the survey themselves, so each test deals only in bytes and rows. Import
 * returns a `BilanImport`, which is checked both in trial mode and for real.
 */
#include "Csv.h"

#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "Questions.h"
#include "Schema.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace miravel {
namespace {

using test::contenuFichier;
using CsvTest = test::TestDansDossier;

// Every line of these bytes as the reader gives it.
std::vector<csv::Lecteur::Ligne> lire(const QByteArray& octets) {
    // The buffer is filled and opened read-only before the reader is built on it; the loop stops
    // once `suivante` returns an empty optional.
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    csv::Lecteur lecteur(tampon);
    std::vector<csv::Lecteur::Ligne> lignes;
    while (auto ligne = lecteur.suivante())
        lignes.push_back(*ligne);
    return lignes;
}

// Values that begin with =, -, +, @, tab or CR get a leading apostrophe, and a value that already
// begins with one gets a second. Values holding ';', a quote or a line break are quoted, with
// inner quotes doubled. A comma is left alone because ';' is the separator.
TEST(Csv, ChaqueValeurEstEcriteCommeUnTableurLAttendEtRevientTelleQuelle) {
    const struct {
        QString valeur;
        QByteArray cellule;
    } cas[] = {
        {"Été à Noël", "Été à Noël"},
        {"", ""},
        {"12/05/1970", "12/05/1970"},
        {"a;b", "\"a;b\""},
        {"a,b", "a,b"},
        {R"(dit "oui")", R"("dit ""oui""")"},
        {"deux\r\nlignes", "\"deux\r\nlignes\""},
        {"une\nligne", "\"une\nligne\""},
        {"=SOMME(A1:A9)", "'=SOMME(A1:A9)"},
        {"-5", "'-5"},
        {"+33 1 23", "'+33 1 23"},
        {"@cmd", "'@cmd"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"'déjà", "''déjà"},
        {"l'âge", "l'âge"},
        {"=a;\"b\"", "\"'=a;\"\"b\"\"\""},
    };
    QStringList valeurs;
    for (const auto& c : cas) {
        // Each value goes in the first cell, with "x" beside it, to show that quoting ends at its
        // own cell and that every line ends in CRLF.
        EXPECT_EQ(csv::ligne({c.valeur, "x"}), c.cellule + ";x\r\n") << c.valeur.toStdString();
        valeurs << c.valeur;
    }
    // All of them on one line, then again, after the header: each comes back as it left.
    const QByteArray fichier = "\xEF\xBB\xBF" + csv::ligne({"A"}) + csv::ligne(valeurs) +
                               csv::ligne(valeurs) + csv::ligne({""});
    const auto lignes = lire(fichier);
    ASSERT_EQ(lignes.size(), 4u);
    EXPECT_EQ(lignes[0].valeurs, QStringList{"A"}); // the byte-order mark is not in the label
    EXPECT_EQ(lignes[1].valeurs, valeurs);
    EXPECT_EQ(lignes[2].valeurs, valeurs);
    // Line numbers are those of the file: the breaks inside values count.
    EXPECT_EQ(lignes[1].numero, 2);
    EXPECT_EQ(lignes[2].numero, 5);
    // A fiche of one empty answer is not a blank line.
    EXPECT_EQ(csv::ligne({""}), "\"\"\r\n");
    // The quoted empty cell reads back as one empty value, so the line is kept as a fiche.
    EXPECT_EQ(lignes[3].valeurs, QStringList{""});
}

TEST(Csv, LaLectureAccepteLesVariantesCourantes) {
    const struct {
        QByteArray octets;
        std::vector<QStringList> attendu;
    } cas[] = {
        // No byte-order mark, LF ends, blank lines, no break at the end.
        {"Nom;Ville\n\nDupont;Lyon\r\n\r\nDurand;",
         {{"Nom", "Ville"}, {"Dupont", "Lyon"}, {"Durand", ""}}},
        // ',' when the first line has no ';' (a quoted ',' stays in its value).
        {"\xEF\xBB\xBFNom,Ville\r\n\"Dupont, fils\",Lyon\r\n",
         {{"Nom", "Ville"}, {"Dupont, fils", "Lyon"}}},
        // ';' as soon as the first line holds one: the commas are then text.
        {"Nom;Ville\r\nDupont, fils;Lyon\r\n", {{"Nom", "Ville"}, {"Dupont, fils", "Lyon"}}},
        // Only one apostrophe is removed.
        {"A\r\n''x\r\n'=1\r\n", {{"A"}, {"'x"}, {"=1"}}},
    };
    // Only the values are compared, not line numbers or flags, so each variant shows only how
    // cells are split.
    for (const auto& c : cas) {
        std::vector<QStringList> lues;
        for (const auto& l : lire(c.octets))
            lues.push_back(l.valeurs);
        EXPECT_EQ(lues, c.attendu) << c.octets.toStdString();
    }
    // The quote opened before "2" never closes, so the rest of the file is swallowed into the
    // second line and that line is flagged.
    const auto ouvert = lire("A;B\r\n1;\"2\r\n3\r\n");
    ASSERT_EQ(ouvert.size(), 2u);
    EXPECT_TRUE(ouvert[1].guillemetOuvert);
    EXPECT_FALSE(ouvert[0].guillemetOuvert);
    // The second cell's bytes are not valid UTF-8, so that line reports column index 1; the header
    // line reports none.
    const auto illisible = lire("A;B\r\nok;\xE9t\xE9\r\n");
    ASSERT_EQ(illisible.size(), 2u);
    EXPECT_EQ(illisible[1].colonneIllisible, 1);
    EXPECT_FALSE(illisible[0].colonneIllisible);
}

QByteArray exporter(Database& base) {
    QByteArray octets;
    // Every line handed to the callback is appended in order, giving the whole file as one byte
    // array.
    csv::exporter(base, [&](const QByteArray& ligne) { octets += ligne; });
    return octets;
}

TEST_F(CsvTest, LEnteteSuitLesQuestionsEtUnLibelleSansChampDonneUneColonneVide) {
    creerEnquete("ENQUETE.MDB", [](Database& base) {
        ajouterQuestion(base, "Ville natale");
        base.deleteField(schema::kQuestionnaire, "Voiture"); // touched by hand
        auto fiches = base.OpenRecordset(schema::kQuestionnaire);
        for (const char* nom : {"Dupont", "=Durand"}) {
            fiches->AddNew();
            fiches->ecrireValeur("Nom", nom);
            fiches->ecrireValeur("Date de Naissance", "1/2/1950");
            fiches->ecrireValeur("Ville natale", "Brest; Finistère");
            fiches->Update();
        }
    });
    auto base = Database::OpenDatabase("ENQUETE.MDB");
    QStringList entete = schema::questionsParDefaut();
    entete << "Ville natale";
    const QString vides = QString(";").repeated(11); // Sexe to Emploi, Voiture included: empty
    // "1/2/1950" comes out as "01/02/1950", "=Durand" gets its apostrophe, and "Brest; Finistère"
    // is quoted for its ';'. The second question's cell stays empty.
    const QByteArray attendu = "\xEF\xBB\xBF" + entete.join(';').toUtf8() + "\r\n" +
                               ("Dupont;;01/02/1950" + vides + ";\"Brest; Finistère\"\r\n" +
                                "'=Durand;;01/02/1950" + vides + ";\"Brest; Finistère\"\r\n")
                                   .toUtf8();
    EXPECT_EQ(QString::fromUtf8(exporter(*base)), QString::fromUtf8(attendu));
}

csv::BilanImport importer(const QString& enquete, const QByteArray& octets, bool essai = false) {
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    // `essai` is passed straight through, so the same helper serves both trial and real imports.
    auto base = Database::OpenDatabase(enquete);
    return csv::importer(*base, tampon, essai);
}

std::vector<QStringList> fiches(const QString& enquete, const QStringList& champs) {
    auto base = Database::OpenDatabase(enquete);
    std::vector<QStringList> lignes;
    // Reads only the named fields of every questionnaire row, in the order `parcourir` gives them.
    base->parcourir(schema::kQuestionnaire, champs,
                    [&](const QStringList& v) { lignes.push_back(v); });
    return lignes;
}

TEST_F(CsvTest, UnFichierRefuseNAjouteRienEtDitOuEstLeProbleme) {
    const QByteArray bonne = "Dupont;01/02/1950\r\n";
    const struct {
        QByteArray octets;
        QString probleme;
    } cas[] = {
        {"Nom;Age\r\n" + bonne, "ligne 1, colonne « Age » : aucune question"},
        {"Nom;Date de Naissance;NOM\r\n" + bonne, "ligne 1, colonne « NOM » : ce libellé est déjà"},
        {"Nom;;Taille\r\n", "ligne 1, colonne 2 : la colonne n'a pas de libellé"},
        {"Nom;Date de Naissance\r\n" + bonne + "Durand;31/02/1950\r\n",
         "ligne 3, colonne « Date de Naissance » : « 31/02/1950 » n'est pas une date"},
        {"Nom;Taille\r\n" + bonne + "\"x\r\ny\";12345678901\r\n",
         "ligne 3, colonne « Taille » : la valeur compte 11 caractères, le champ n'en prend "
         "que 10."},
        {"Nom;Date de Naissance\r\n" + bonne + bonne + "Durand;01/02/1950;de trop\r\n",
         "ligne 4, colonne 3 : la ligne a 3 valeurs pour 2 colonnes."},
        {"Nom;Date de Naissance\r\n" + bonne + "\"Durand;01/02/1950\r\n",
         "ligne 3 : un guillemet ouvert n'est jamais fermé."},
        {"Nom\r\nDur\xE9nd\r\n", "ligne 2, colonne « Nom » : le texte n'est pas en UTF-8."},
        {"", "ligne 1 : le fichier est vide"},
    };
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    // These bytes are compared after each attempt to show that a refused file writes nothing, not
    // even in trial mode.
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    for (const auto& c : cas) {
        // Each bad file is tried in trial mode and for real, and both must report the same single
        // problem.
        for (const bool essai : {false, true}) {
            const auto bilan = importer("ENQUETE.MDB", c.octets, essai);
            ASSERT_EQ(bilan.nombreProblemes, 1)
                << c.octets.toStdString() << bilan.problemes.join("\n").toStdString();
            EXPECT_TRUE(bilan.problemes.value(0).startsWith(c.probleme))
                << bilan.problemes.value(0).toStdString();
            EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant) << c.octets.toStdString();
        }
    }
}

TEST_F(CsvTest, DixProblemesSontMontresEtTousSontComptes) {
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    QByteArray octets = "Date de Naissance\r\n";
    for (int i = 0; i < 25; ++i)
        octets += "32/01/2000\r\n";
    const auto bilan = importer("ENQUETE.MDB", octets);
    EXPECT_EQ(bilan.nombreProblemes, 25);
    EXPECT_EQ(bilan.problemes.size(), csv::kProblemesMontres);
    EXPECT_TRUE(bilan.problemes.back().startsWith("ligne 11,"));
}

TEST_F(CsvTest, ChaqueLigneDevientUneFicheDansLOrdreDuFichier) {
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    // Labels match whatever their case and outer spaces. "'-Bernard" loses its apostrophe, and its
    // single value is accepted for three columns.
    const QByteArray octets = "nom;  DATE DE NAISSANCE ;Taille\n"
                              "Martin;3/4/1960;180 cm\n"
                              "'-Bernard\n"
                              "Petit;;\n";
    const auto essai = importer("ENQUETE.MDB", octets, true);
    EXPECT_EQ(essai.nombreProblemes, 0);
    EXPECT_EQ(essai.fiches, 3);
    // The trial counts three fiches but adds none: the survey still holds only its first fiche.
    EXPECT_EQ(fiches("ENQUETE.MDB", {"Nom"}).size(), 1u);

    const auto bilan = importer("ENQUETE.MDB", octets);
    EXPECT_EQ(bilan.nombreProblemes, 0);
    EXPECT_EQ(bilan.fiches, 3);
    // The fiche already present comes first, then the file's lines in order, with "3/4/1960"
    // stored as "03/04/1960".
    EXPECT_EQ(fiches("ENQUETE.MDB", {"Nom", "Date de Naissance", "Taille"}),
              (std::vector<QStringList>{{"Dupont", "", ""},
                                        {"Martin", "03/04/1960", "180 cm"},
                                        {"-Bernard", "", ""},
                                        {"Petit", "", ""}}));
}

} // namespace
} // namespace miravel
