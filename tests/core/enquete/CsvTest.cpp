#include "Csv.h"

#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "Questions.h"
#include "Schema.h"

#include <QBuffer>
#include <algorithm>
#include <gtest/gtest.h>

namespace miravel {
namespace {

using test::contenuFichier;
using CsvTest = test::TestDansDossier;

// Every line of these bytes as the reader gives it.
std::vector<csv::Lecteur::Ligne> lire(const QByteArray& octets) {
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    csv::Lecteur lecteur(tampon);
    std::vector<csv::Lecteur::Ligne> lignes;
    while (auto ligne = lecteur.suivante())
        lignes.push_back(*ligne);
    return lignes;
}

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
    for (const auto& c : cas) {
        std::vector<QStringList> lues;
        for (const auto& l : lire(c.octets))
            lues.push_back(l.valeurs);
        EXPECT_EQ(lues, c.attendu) << c.octets.toStdString();
    }
    const auto ouvert = lire("A;B\r\n1;\"2\r\n3\r\n");
    ASSERT_EQ(ouvert.size(), 2u);
    EXPECT_TRUE(ouvert[1].guillemetOuvert);
    EXPECT_FALSE(ouvert[0].guillemetOuvert);
    const auto illisible = lire("A;B\r\nok;\xE9t\xE9\r\n");
    ASSERT_EQ(illisible.size(), 2u);
    EXPECT_EQ(illisible[1].colonneIllisible, 1);
    EXPECT_FALSE(illisible[0].colonneIllisible);
}

QByteArray exporter(Database& base) {
    QByteArray octets;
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
    auto base = Database::OpenDatabase(enquete);
    return csv::importer(*base, tampon, essai);
}

std::vector<QStringList> fiches(const QString& enquete, const QStringList& champs) {
    auto base = Database::OpenDatabase(enquete);
    std::vector<QStringList> lignes;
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
        {QByteArrayLiteral("Nom;Taille\r\nDupont;180\0cm\r\n"),
         "ligne 2, colonne « Taille » : la valeur contient un octet nul"},
        {QByteArrayLiteral("Nom;Taille\r\n\"Du\r\n\0pont\";180 cm\r\n"),
         "ligne 2, colonne « Nom » : la valeur contient un octet nul"},
        {"Nom;Date de Naissance\r\n" + bonne + "Durand;12/02/29\r\n",
         "ligne 3, colonne « Date de Naissance » : « 12/02/29 » : l'année s'écrit en quatre "
         "chiffres"},
        // Refused at the bound, and nothing after it is read: the bad date is not reported.
        {"Nom;Taille\r\n" + bonne + "Durand;\"" + QByteArray(csv::kLigneMax, 'x') +
             "\"\r\nDurand;31/02/1950\r\n",
         "ligne 3 : la ligne dépasse 1 Mio"},
        {"Nom;" + QByteArray(csv::kLigneMax, 'x') + "\r\n" + bonne,
         "ligne 1 : la ligne dépasse 1 Mio"},
    };
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    for (const auto& c : cas) {
        for (const bool essai : {false, true}) {
            const auto bilan = importer("ENQUETE.MDB", c.octets, essai);
            // Only the start of the file and of the problems: some lines are a megabyte long.
            const std::string cas = c.octets.left(60).toStdString();
            ASSERT_EQ(bilan.nombreProblemes, 1)
                << cas << bilan.problemes.join("\n").left(300).toStdString();
            EXPECT_TRUE(bilan.problemes.value(0).startsWith(c.probleme))
                << bilan.problemes.value(0).left(300).toStdString();
            EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant) << cas;
        }
    }
}

// A header as long as a line may be: each label is found, and each duplicate told, once.
TEST_F(CsvTest, UnEnteteDeCentMilleColonnesEstJugeEnEntier) {
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    QStringList inconnus{"Nom"}, doubles{"Nom"};
    for (int i = 1; i < 100000; ++i) {
        inconnus << QStringLiteral("c%1").arg(i);
        doubles << (i % 2 ? "NOM" : "nom");
    }
    const struct {
        QStringList entete;
        QString premier;
    } cas[] = {
        {inconnus, "ligne 1, colonne « c1 » : aucune question de l'enquête ne porte ce libellé."},
        {doubles, "ligne 1, colonne « NOM » : ce libellé est déjà celui de la colonne 1."},
    };
    for (const auto& c : cas) {
        const QByteArray octets = c.entete.join(';').toUtf8() + "\r\nDupont\r\n";
        ASSERT_LE(octets.size(), csv::kLigneMax);
        const auto bilan = importer("ENQUETE.MDB", octets, true);
        EXPECT_EQ(bilan.nombreProblemes, 99999);
        EXPECT_EQ(bilan.problemes.value(0), c.premier);
    }
}

// Gives `taille` bytes of one endless line, as a file of one huge line would, counting what
// was asked of it.
class LigneSansFin : public QIODevice {
public:
    explicit LigneSansFin(qint64 taille) : reste_(taille) { open(QIODevice::ReadOnly); }
    qint64 lus = 0;

protected:
    qint64 readData(char* donnees, qint64 maximum) override {
        const qint64 n = std::min(maximum, reste_);
        std::fill_n(donnees, n, 'x');
        reste_ -= n;
        lus += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 reste_;
};

TEST_F(CsvTest, UneLigneSansFinEstRefuseeSansEtreLueEnEntier) {
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    for (const bool essai : {true, false}) {
        LigneSansFin fichier(200 << 20);
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        const auto bilan = csv::importer(*base, fichier, essai);
        EXPECT_EQ(bilan.nombreProblemes, 1);
        EXPECT_EQ(bilan.problemes.value(0).left(200),
                  "ligne 1 : la ligne dépasse 1 Mio : ce n'est pas une fiche, le fichier n'est "
                  "pas lu plus loin.");
        // What was read is what the memory could have held: a little over the bound.
        EXPECT_LT(fichier.lus, 2 * csv::kLigneMax);
    }
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant);
}

// U+FEFF is a byte-order mark only as the file's first bytes: anywhere else it is text.
TEST_F(CsvTest, UnFEFFDansUneValeurResteDansLaValeur) {
    const QString feff(QChar(0xFEFF));
    const QByteArray bom = feff.toUtf8();
    const auto lignes = lire(bom + bom + "A;B\r\n" + bom + "x;y" + bom + "\r\n" + bom + "\r\n");
    ASSERT_EQ(lignes.size(), 3u);
    EXPECT_EQ(lignes[0].valeurs, (QStringList{feff + "A", "B"}));
    EXPECT_EQ(lignes[1].valeurs, (QStringList{feff + "x", "y" + feff}));
    EXPECT_EQ(lignes[2].valeurs, QStringList{feff});

    // Through the survey and back: the first value of the first fiche starts the file's second
    // line, right after the header that follows the mark.
    const QStringList valeurs = {feff + "Dupont", feff, "Jean" + feff};
    creerEnquete("ENQUETE.MDB", [&](Database& base) {
        auto fiches = base.OpenRecordset(schema::kQuestionnaire);
        fiches->AddNew();
        fiches->ecrireValeur("Nom", valeurs[0]);
        fiches->ecrireValeur("Prénom", valeurs[1]);
        fiches->ecrireValeur("Sexe", valeurs[2]);
        fiches->Update();
    });
    const QByteArray exporte = exporter(*Database::OpenDatabase("ENQUETE.MDB"));
    EXPECT_TRUE(exporte.contains("\r\n" + bom + "Dupont;" + bom + ";;Jean" + bom + ";"))
        << exporte.toStdString();
    creerEnquete("COPIE.MDB");
    const auto bilan = importer("COPIE.MDB", exporte);
    EXPECT_EQ(bilan.problemes, QStringList{});
    EXPECT_EQ(fiches("COPIE.MDB", {"Nom", "Prénom", "Sexe"}), std::vector<QStringList>{valeurs});
    EXPECT_EQ(exporter(*Database::OpenDatabase("COPIE.MDB")), exporte);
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
    const QByteArray octets = "nom;  DATE DE NAISSANCE ;Taille\n"
                              "Martin;3/4/1960;180 cm\n"
                              "'-Bernard\n"
                              "Petit;;\n";
    const auto essai = importer("ENQUETE.MDB", octets, true);
    EXPECT_EQ(essai.nombreProblemes, 0);
    EXPECT_EQ(essai.fiches, 3);
    EXPECT_EQ(fiches("ENQUETE.MDB", {"Nom"}).size(), 1u);

    const auto bilan = importer("ENQUETE.MDB", octets);
    EXPECT_EQ(bilan.nombreProblemes, 0);
    EXPECT_EQ(bilan.fiches, 3);
    EXPECT_EQ(fiches("ENQUETE.MDB", {"Nom", "Date de Naissance", "Taille"}),
              (std::vector<QStringList>{{"Dupont", "", ""},
                                        {"Martin", "03/04/1960", "180 cm"},
                                        {"-Bernard", "", ""},
                                        {"Petit", "", ""}}));
}

} // namespace
} // namespace miravel
