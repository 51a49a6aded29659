// Access surveys brought over: each value exactly, the lists in their order, what was done to
// keep every value said, the original moved aside unchanged or left in place, and files that
// are no survey, or damaged, refused with nothing written.
#include "Reprise.h"

#include "DossierTemporaire.h"
#include "Enquete.h"
#include "Questions.h"
#include "Schema.h"
#include "Statistiques.h"
#include "Textes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace miravel;
using namespace miravel::reprise;
using test::contenuFichier;

namespace {

QString fixture(const QString& nom) {
    return QStringLiteral(MIRAVEL_FICHIERS_ACCESS "/") + nom;
}

// Copies a fixture into the working folder under `nom`.
void poser(const QString& fixtureNom, const QString& nom) {
    test::ecrireFichier(nom, contenuFichier(fixture(fixtureNom)));
}

using Colonne = std::vector<std::optional<std::string>>;

// A field's stored values, NULL apart from an empty text, in the rows' order.
Colonne stockees(const QString& fichier, const QString& table, const QString& champ) {
    SQLite::Database base(fichier.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(base, QStringLiteral("SELECT %1 FROM %2 ORDER BY __ligne")
                                  .arg(citerIdentifiant(champ), citerIdentifiant(table))
                                  .toStdString());
    Colonne valeurs;
    while (q.executeStep())
        valeurs.push_back(q.getColumn(0).isNull() ? std::nullopt
                                                  : std::optional(q.getColumn(0).getString()));
    return valeurs;
}

std::optional<std::string> t(const char* s) {
    return std::string(s);
}
const std::optional<std::string> kNull;

bool contientRemarque(const BilanReprise& b, const QString& morceau) {
    return std::any_of(b.remarques.begin(), b.remarques.end(),
                       [&](const QString& r) { return r.contains(morceau); });
}

long long nesEn(const QString& enquete, const QString& annee) {
    const auto base = Database::OpenDatabase(enquete, ModeOuverture::Lecture);
    const QStringList libelles = libellesStatistiques(libellesQuestions(*base));
    CriteresStatistiques criteres;
    criteres.parLigne[int(libelles.indexOf(QStringLiteral("Date de Naissance"))) + 1] = annee;
    return calculerStatistique(*base, libelles, criteres).NbAnnee;
}

} // namespace

// Days since 30/12/1899, the fraction the time of day, added forward even before that day.
TEST(DatesAccess, leNombreStockeDonneLeJourEtLHeureExacts) {
    const struct {
        double jours;
        const char* texte; // nullptr: no date
    } cas[] = {
        {0, "1899-12-30"},
        {1.5, "1899-12-31 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {-0.5, "1899-12-30 12:00:00"},
        {22275.604224537037, "1960-12-25 14:30:05"},
        {-18198.745601851853, "1850-03-04 17:53:40"},
        {91312, "2149-12-31"},
        {2958465.9999999884, "9999-12-31 23:59:59.999"},
        {-657434, "0100-01-01"},
        {0.99999999999, "1899-12-31"}, // rounded to the millisecond: the next midnight
        {1.0000115740740741, "1899-12-31 00:00:01"},
        {2958466, nullptr}, // 10000-01-01
        {-693593, "0001-01-01"},
        {-693594, nullptr},
        {1e300, nullptr},
        {std::nan(""), nullptr},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.jours);
        const auto texte = texteDateAccess(c.jours);
        if (c.texte)
            EXPECT_EQ(texte, QString(c.texte));
        else
            EXPECT_FALSE(texte.has_value()) << texte->toStdString();
    }
}

TEST(NomDeCote, unNomPrisRecoitLeNumeroSuivant) {
    const QStringList pris{"ANCIEN.MDB", "ANCIEN (2).MDB", "sans extension", ".cache"};
    const auto existe = [&](const QString& n) {
        return pris.contains(n);
    };
    EXPECT_EQ(nomDeCote("AUTRE.MDB", existe), "AUTRE.MDB");
    EXPECT_EQ(nomDeCote("ANCIEN.MDB", existe), "ANCIEN (3).MDB");
    EXPECT_EQ(nomDeCote("sans extension", existe), "sans extension (2)");
    EXPECT_EQ(nomDeCote(".cache", existe), ".cache (2)");
}

class Reprise : public test::TestDansDossier {};

// Every fiche, field and list row comes over as stored: texts with their accents, NULL apart
// from an empty text, dates and times far from today, numbers and yes/no as text; a field
// wider than Miravel's keeps its width, a field the question list leaves out becomes a
// question at its end. The original goes aside, byte for byte, under its own name.
TEST_F(Reprise, chaqueValeurEstRepriseExactementEtLOriginalMisDeCote) {
    poser("enquete.mdb", "enquete.mdb");
    const QByteArray original = contenuFichier("enquete.mdb");

    const BilanReprise essai = essayerReprise("enquete.mdb");
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{"enquete.mdb"});
    const BilanReprise b = reprendre("enquete.mdb", std::nullopt);
    for (const BilanReprise& bilan : {essai, b}) {
        EXPECT_EQ(bilan.fiches, 5);
        EXPECT_EQ(bilan.questions, 22); // 21 rows, and "Note cachée" added
        EXPECT_EQ(bilan.emplois, 5);
        EXPECT_EQ(bilan.loisirs, 3);
        EXPECT_EQ(bilan.remarques, b.remarques);
    }
    EXPECT_TRUE(contientRemarque(b, "« Nom » (100 caractères au lieu de 50)"));
    EXPECT_TRUE(contientRemarque(b, "« Remarque [libre] » (200 caractères au lieu de 50)"));
    EXPECT_TRUE(contientRemarque(b, "« Nombre d'enfants », « Abonné »"));
    EXPECT_TRUE(contientRemarque(b, "« Note cachée » de QUESTIONNAIRE"));
    EXPECT_TRUE(contientRemarque(b, "La question « Question retirée » n'a pas de champ"));
    EXPECT_TRUE(contientRemarque(b, "La table « Archives » n'est pas reprise"));

    const QString deCote = QStringLiteral("Fichiers Access d'origine/enquete.mdb");
    EXPECT_EQ(b.originalDeCote, deCote);
    EXPECT_EQ(contenuFichier(deCote), original);
    EXPECT_EQ(refusEnquete("enquete.mdb"), std::nullopt);
    const BilanEnquete verifiee = verifierEnquete("enquete.mdb", ComptesFauxTrouves::Laisser);
    EXPECT_EQ(verifiee.refus, std::nullopt);
    EXPECT_EQ(verifiee.fiches, 5);

    const QString e = QStringLiteral("enquete.mdb");
    const QString q = schema::kQuestionnaire;
    EXPECT_EQ(stockees(e, q, "Nom"),
              (Colonne{t("Dupont"),
                       t("Bérénice-Dubœuf de la Très Longue Lignée des Seigneurs de "
                         "Montmorency-Œuvres"),
                       t(""), kNull, t("O'Connor")}));
    EXPECT_EQ(stockees(e, q, "Date de Naissance"),
              (Colonne{t("14:30:05 25/12/1960"), t("06:07:08 04/03/1850"), kNull, t("2150-01-01"),
                       t("1899-12-30")}));
    EXPECT_EQ(stockees(e, q, "Rendez-vous"),
              (Colonne{t("09:15:00 05/04/2003"), kNull, t("18:00:00 29/12/1899"),
                       t("00:00:01 30/12/1899"), t("12:00:00 01/11/1755")}));
    EXPECT_EQ(stockees(e, q, "Budget € mensuel"),
              (Colonne{t("1 200 €"), t(""), t(""), kNull, t("0 €")}));
    EXPECT_EQ(stockees(e, q, "Remarque [libre]")[2], std::string(180, 'x'));
    EXPECT_EQ(stockees(e, q, "Remarque [libre]")[3], t("Œuvre d'art à Paris, 日本"));
    EXPECT_EQ(stockees(e, q, "Nombre d'enfants"),
              (Colonne{t("3"), kNull, t("0"), t("-5"), t("2147483647")}));
    EXPECT_EQ(stockees(e, q, "Abonné"),
              (Colonne{t("Oui"), t("Non"), t("Oui"), t("Non"), t("Oui")}));
    EXPECT_EQ(
        stockees(e, schema::kEmploi, "Designation"),
        (Colonne{t("Cadre"), t("Étudiant(e)"), t(""), kNull, t("Retraité fonction publique")}));
    EXPECT_EQ(stockees(e, schema::kLoisirs, "Designation"),
              (Colonne{t("Cinéma"), t("Pêche à la mouche"), t("Œnologie")}));
    const Colonne questions = stockees(e, schema::kQuestion, "Designation");
    ASSERT_EQ(questions.size(), 22u);
    EXPECT_EQ(questions[16], t("Question retirée"));
    EXPECT_EQ(questions[21], t("Note cachée"));

    const auto base = Database::OpenDatabase(e, ModeOuverture::Lecture);
    const auto champs = base->Fields(q);
    EXPECT_EQ(trouverChamp(champs, "Nom")->taille, 100);
    EXPECT_EQ(trouverChamp(champs, "Prénom")->taille, 50);
    EXPECT_EQ(trouverChamp(champs, "Rendez-vous")->type, TypeChamp::Date);
    // What the screens show of a date with its time, they write back unchanged; the statistics
    // find its year at the end of it, on the kept groups and without them.
    auto fiches = base->OpenRecordset(q);
    fiches->MoveFirst();
    EXPECT_EQ(fiches->valeur("Date de Naissance"), "14:30:05 25/12/1960");
    const DefinitionChamp naissance = *trouverChamp(champs, "Date de Naissance");
    EXPECT_EQ(valeurAStocker(naissance, fiches->valeur("Date de Naissance")),
              QString("14:30:05 25/12/1960"));
    fiches->Close();
    for (int tour = 0; tour < 2; ++tour) {
        EXPECT_EQ(nesEn(e, "1960"), 1);
        EXPECT_EQ(nesEn(e, "1850"), 1);
        EXPECT_EQ(nesEn(e, "2150"), 1);
    }
}

// With a second name the original stays where it is, and a survey of that name is never
// replaced; the same name twice puts the second original aside under a number.
TEST_F(Reprise, unSecondNomLaisseLOriginalEnPlaceEtNeRemplaceRien) {
    poser("enquete.mdb", "ANCIEN.MDB");
    const BilanReprise b = reprendre("ANCIEN.MDB", QStringLiteral("NOUVELLE.MDB"));
    EXPECT_EQ(b.nouvelle, "NOUVELLE.MDB");
    EXPECT_EQ(b.originalDeCote, std::nullopt);
    EXPECT_EQ(contenuFichier("ANCIEN.MDB"), contenuFichier(fixture("enquete.mdb")));
    EXPECT_EQ(refusEnquete("NOUVELLE.MDB"), std::nullopt);
    const QByteArray nouvelle = contenuFichier("NOUVELLE.MDB");
    try {
        reprendre("ANCIEN.MDB", QStringLiteral("nouvelle.mdb"));
        ADD_FAILURE() << "une enquête existante a été remplacée";
    } catch (const ErreurMoteur& e) {
        EXPECT_TRUE(e.message().contains("existe déjà")) << e.what();
    }
    EXPECT_EQ(contenuFichier("NOUVELLE.MDB"), nouvelle);

    for (int fois = 0; fois < 2; ++fois) {
        poser("incomplete.mdb", "DOUBLE.MDB");
        reprendre("DOUBLE.MDB", std::nullopt);
    }
    EXPECT_EQ(QDir("Fichiers Access d'origine").entryList(QDir::Files),
              (QStringList{"DOUBLE (2).MDB", "DOUBLE.MDB"}));
}

// A survey without its lists, or whose question list leaves out fields: the fields missing get
// added empty, the lists Miravel's defaults, every value kept, and each said.
TEST_F(Reprise, uneEnqueteIncompleteEstCompleteeSansRienPerdre) {
    poser("incomplete.mdb", "INCOMPLETE.MDB");
    const BilanReprise b = reprendre("INCOMPLETE.MDB", std::nullopt);
    EXPECT_EQ(b.fiches, 2);
    EXPECT_EQ(b.emplois, schema::emploisParDefaut().size());
    EXPECT_EQ(b.loisirs, schema::loisirsParDefaut().size());
    EXPECT_TRUE(contientRemarque(b, "La table EMPLOI manquait"));
    EXPECT_TRUE(contientRemarque(b, "La table LOISIRS manquait"));
    EXPECT_TRUE(contientRemarque(b, "« Taille », « Marié(e) »"));
    EXPECT_TRUE(contientRemarque(b, "Le champ « Ville » de QUESTIONNAIRE"));
    EXPECT_EQ(verifierEnquete("INCOMPLETE.MDB", ComptesFauxTrouves::Laisser).refus, std::nullopt);
    EXPECT_EQ(stockees("INCOMPLETE.MDB", schema::kQuestionnaire, "Ville"),
              (Colonne{t("Lyon"), t("")}));
    EXPECT_EQ(stockees("INCOMPLETE.MDB", schema::kQuestionnaire, "Voiture"),
              (Colonne{kNull, kNull}));
    const Colonne questions = stockees("INCOMPLETE.MDB", schema::kQuestion, "Designation");
    // The built-in questions missing follow the ones listed, in their order; Ville comes last.
    ASSERT_EQ(questions.size(), 15u);
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_EQ(questions[i], schema::questionsParDefaut()[qsizetype(i)].toStdString());
    EXPECT_EQ(questions[14], t("Ville"));
}

// What is no survey, not a regular file, or damaged, is refused with its reason; nothing is
// written, the original untouched.
TEST_F(Reprise, ceQuiNEstPasUneEnqueteLisibleEstRefuseSansRienEcrire) {
    poser("sans-questionnaire.mdb", "SANS.MDB");
    test::ecrireFichier("TEXTE.MDB", "ceci n'est pas une base Access");
    const QByteArray bon = contenuFichier(fixture("enquete.mdb"));
    test::ecrireFichier("COUPE.MDB", bon.left(5 * 4096 + 100));
    QByteArray ecrase = bon;
    for (int page = 2; page * 4096 < ecrase.size(); page += 3)
        ecrase.replace(page * 4096 + 8, 2000, QByteArray(2000, '\xA5'));
    test::ecrireFichier("ECRASE.MDB", ecrase);
    ASSERT_TRUE(QFile::link("SANS.MDB", "LIEN.MDB"));
    ASSERT_EQ(::mkfifo("TUBE.MDB", 0600), 0);
    const struct {
        const char* nom;
        const char* raison;
    } cas[] = {
        {"SANS.MDB", "la table QUESTIONNAIRE manque"},
        {"TEXTE.MDB", "n'est pas un fichier Access"},
        {"COUPE.MDB", "endommagé"},
        {"ECRASE.MDB", "endommagé"},
        {"LIEN.MDB", "est un lien"},
        {"TUBE.MDB", "pas un fichier ordinaire"},
        {"ABSENT.MDB", "n'existe pas"},
    };
    const QStringList avant = test::fichiersDuDossier();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QByteArray octets = QFileInfo(c.nom).isFile() ? contenuFichier(c.nom) : QByteArray();
        for (const bool essai : {true, false}) {
            try {
                if (essai)
                    essayerReprise(c.nom);
                else
                    reprendre(c.nom, std::nullopt);
                ADD_FAILURE() << "repris";
            } catch (const ErreurLecture& e) {
                EXPECT_TRUE(e.message().contains(c.raison)) << e.what();
            }
        }
        if (QFileInfo(c.nom).isFile() && !QFileInfo(c.nom).isSymLink()) {
            EXPECT_EQ(contenuFichier(c.nom), octets);
        }
    }
    EXPECT_EQ(test::fichiersDuDossier(), avant);
}

// A file of many pages: every value of every fiche as the file's maker wrote it. A survey of
// many questions: every field and question kept in order.
TEST_F(Reprise, beaucoupDePagesEtDeQuestions) {
    poser("pages.mdb", "PAGES.MDB");
    reprendre("PAGES.MDB", std::nullopt);
    QFile attendu(fixture("pages.json"));
    ASSERT_TRUE(attendu.open(QIODevice::ReadOnly));
    const QJsonObject table =
        QJsonDocument::fromJson(attendu.readAll()).object()[schema::kQuestionnaire].toObject();
    const QJsonArray colonnes = table["columns"].toArray();
    const QJsonArray lignes = table["rows"].toArray();
    ASSERT_EQ(lignes.size(), 1500);
    const DefinitionChamp date{"", TypeChamp::Date, 0};
    for (qsizetype c = 0; c < colonnes.size(); ++c) {
        const QString champ = colonnes[c].toString();
        SCOPED_TRACE(champ.toStdString());
        const Colonne valeurs = stockees("PAGES.MDB", schema::kQuestionnaire, champ);
        ASSERT_EQ(valeurs.size(), std::size_t(lignes.size()));
        for (qsizetype i = 0; i < lignes.size(); ++i) {
            const QJsonValue v = lignes[i].toArray()[c];
            std::optional<std::string> voulu;
            if (!v.isNull())
                voulu = (champ == "Date de Naissance" ? *valeurAStocker(date, v.toString())
                                                      : v.toString())
                            .toStdString();
            ASSERT_EQ(valeurs[std::size_t(i)], voulu) << "fiche " << i + 1;
        }
    }

    poser("large.mdb", "LARGE.MDB");
    const BilanReprise b = reprendre("LARGE.MDB", std::nullopt);
    EXPECT_EQ(b.questions, 255); // as many fields as Access allows
    EXPECT_FALSE(contientRemarque(b, "liste des questions")) << b.remarques.join(' ').toStdString();
    const auto base = Database::OpenDatabase("LARGE.MDB", ModeOuverture::Lecture);
    EXPECT_EQ(base->Fields(schema::kQuestionnaire).size(), 255u);
    EXPECT_EQ(libellesQuestions(*base).last(), "Question 240");
}
