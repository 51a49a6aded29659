/*
 * Tests the SQLite-based survey engine: date parsing and display, table and field definitions,
 * creating and opening files, moving and writing through record sets, bound sources (Data with
 * ChampLie boxes), French error messages, and the row and group counts kept inside each survey.
 * Most tests run in their own temporary folder (TestDansDossier) and build ENQUETE.MDB with
 * creerEnquete. They then check what reached the disk through a separate read-only connection
 * (dansLeFichier, colonneDansLeFichier), not through the engine. Crash cases fork a child that
 * dies mid-write (mourirEnEcrivant). Permission and small-disk cases rerun the same test as
 * another process, which finds its folder through dossierDeRelance and takes the early branch.
 * Failures are compared by ErreurMoteur::Nature through nature() and attraper(), and often by the
 * exact French message.
 */
#include "Moteur.h"

#include "Confinement.h"
#include "Csv.h"
#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "ErreursMoteurEssai.h"
#include "MoteurSqlite.h"
#include "Schema.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace miravel {

// GoogleTest finds this overload by argument-dependent lookup in the enum's namespace and uses it
// to print a Nature in failure messages; the enum class has no stream operator, so it is shown as
// its integer value.
void PrintTo(ErreurMoteur::Nature nature, std::ostream* os) {
    *os << "Nature(" << static_cast<int>(nature) << ")";
}

namespace {

using N = ErreurMoteur::Nature;
using test::attraper;
using test::contenuFichier;
using test::nature;
using MoteurTest = test::TestDansDossier;
using DataTest = test::TestDansDossier;

// What really reached the file, read through a connection of its own.
QString dansLeFichier(const QString& sql, const QString& fichier = "ENQUETE.MDB") {
    // A separate read-only connection sees only what is committed to the file, so the engine's own
    // open transaction stays invisible here; EnTransactionToutOuRien relies on that.
    SQLite::Database base(fichier.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement requete(base, sql.toStdString());
    // The two markers keep "no row" and "NULL" apart from an empty text, which comes back as an
    // empty QString.
    if (!requete.executeStep())
        return "<aucune ligne>";
    if (requete.getColumn(0).isNull())
        return "<NULL>";
    return QString::fromStdString(requete.getColumn(0).getString());
}

QString colonneDansLeFichier(const QString& colonne, const QString& table = "QUESTION") {
    // Joins the column in hidden-key order, one value per row, with NULL written as '-' so it
    // differs from an empty text: rows NULL, '', NULL give "-,,-". Both names go through
    // citerIdentifiant, so names with blanks or quotes still work.
    return dansLeFichier(QString("SELECT group_concat(coalesce(%1, '-'), ',') FROM "
                                 "(SELECT %1 FROM %2 ORDER BY __ligne)")
                             .arg(citerIdentifiant(colonne), citerIdentifiant(table)));
}

// ENQUETE.MDB: QUESTION(Nom TEXT(10), Naissance DATE, Ville TEXT(20)), one row per name.
std::unique_ptr<Database> creerEnquete(const QStringList& noms = {}) {
    // CreateDatabase refuses a file that already exists (FichierAbsentOuDejaPresent), so callers
    // start in an empty folder or remove ENQUETE.MDB first.
    auto base = Database::CreateDatabase("ENQUETE.MDB");
    // The trailing blank is accepted: Execute trims the table name
    // (ExecuteNeFaitQueCreerDesTables).
    base->Execute("CREATE TABLE QUESTION ");
    // Fields come back in the order they are appended; Date fields take size 0.
    base->appendField("QUESTION", {"Nom", TypeChamp::Texte, 10});
    base->appendField("QUESTION", {"Naissance", TypeChamp::Date, 0});
    base->appendField("QUESTION", {"Ville", TypeChamp::Texte, 20});
    auto rs = base->OpenRecordset("QUESTION");
    // Each name gets its own AddNew/Update cycle, so rows follow the list order and Naissance and
    // Ville stay NULL.
    for (const QString& nom : noms) {
        rs->AddNew();
        rs->ecrireValeur("Nom", nom);
        rs->Update();
    }
    // The open Database is returned. Callers that discard it, as creerEnquete({"A"}); does, only
    // want the file on disk.
    return base;
}

using test::dossierDeRelance;
using test::relancerCommeAutreUtilisateur;
using test::relancerSurPetitDisque;

QStringList nomsDesChamps(const std::vector<DefinitionChamp>& champs) {
    // Keeps only the names, so comparing two field lists ignores types and sizes.
    QStringList noms;
    for (const auto& c : champs)
        noms << c.nom;
    return noms;
}

// --- Dates -----------------------------------------------------------------------------------

TEST(Dates, FormesAccepteesEtRefusees) {
    // Two-digit years pivot at 30: '90' and '30' give 19xx, '29' and '00' give 20xx. The separator
    // may be '/', '-' or '.', but one date may not mix them. Day and month may have one digit, and
    // blanks around the text are trimmed. A date with a time must give seconds, and a fraction
    // must have exactly three digits.
    const struct {
        const char* saisie;
        const char* iso; // nullptr: refused
    } cas[] = {
        {"15/02/1990", "1990-02-15"},
        {"1/2/1990", "1990-02-01"},
        {"15-02-90", "1990-02-15"},
        {"15.02.29", "2029-02-15"},
        {"01/01/30", "1930-01-01"},
        {"05/06/00", "2000-06-05"},
        {"1990-02-15", "1990-02-15"},
        {"29/02/2000", "2000-02-29"},
        {" 3/4/2001 ", "2001-04-03"},
        {"31/02/1990", nullptr},
        {"29/02/1900", nullptr},
        {"hier", nullptr},
        {"", nullptr},
        {"15/02/990", nullptr},
        {"15/02-1990", nullptr},
        {"32/01/2000", nullptr},
        {"1990-13-01", nullptr},
        {"00/01/2000", nullptr},
        {"15/02/1990 10:00", nullptr},
        {"0000-01-01", nullptr},
        {"1990-2-5", "1990-02-05"},
        {"19900-02-15", nullptr},
        {"1990-02-155", nullptr},
        {"15/02/1990/", nullptr},
        {"15/02.1990", nullptr},
        {"15 02 1990", nullptr},
        {"١٥/٠٢/١٩٩٠", nullptr},
        {"9999-12-31", "9999-12-31"},
        // A date with its time of day is stored as shown, ending with its year; midnight is
        // a plain date. Typed after the date, a time is still refused.
        {"1960-12-25 14:30:05", "14:30:05 25/12/1960"},
        {"14:30:05 25/12/1960", "14:30:05 25/12/1960"},
        {"1850-01-02 23:59:59.250", "23:59:59.250 02/01/1850"},
        {"2150-06-30 00:00:00", "2150-06-30"},
        {"00:00:00.000 30/12/1899", "1899-12-30"},
        {"1960-12-25 24:00:00", nullptr},
        {"1960-12-25 14:60:00", nullptr},
        {"1960-12-25 14:30", nullptr},
        {"14:30:05 31/02/1960", nullptr},
        {"1960-12-25 14:30:05.5", nullptr},
        {"25/12/1960 14:30:05", nullptr},
    };
    // Each case is traced by its input so a failure names it. An accepted input must give exactly
    // the expected text; a refused one must give no value.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.saisie);
        const auto iso = dateVersIso(c.saisie);
        // The text streamed after EXPECT_FALSE is only evaluated when that check fails, which is
        // exactly when iso holds a value, so the dereference shows the unexpected result.
        if (c.iso)
            EXPECT_EQ(iso, QString(c.iso));
        else
            EXPECT_FALSE(iso.has_value()) << iso->toStdString();
    }
    // isoVersDate goes the other way: a plain ISO date becomes day/month/year, and a stored date
    // with a time is already in display form and comes back unchanged.
    EXPECT_EQ(isoVersDate("1990-02-15"), "15/02/1990");
    EXPECT_EQ(isoVersDate("14:30:05 25/12/1960"), "14:30:05 25/12/1960");
    // What a screen shows is what it may write back: the stored value comes back unchanged.
    const DefinitionChamp naissance{"Naissance", TypeChamp::Date, 0};
    // texteMontre followed by valeurAStocker must give back every stored value, including a time
    // with milliseconds and a year padded to four digits.
    for (const char* stockee : {"1960-12-25", "14:30:05 25/12/1960", "00:00:01.001 01/01/0100"})
        EXPECT_EQ(valeurAStocker(naissance, texteMontre(naissance, QString(stockee))),
                  QString(stockee));
    // An empty stored value shows as empty. Anything not in exact ISO form (a one-digit month,
    // slashes, a letter, a trailing blank) is shown unchanged rather than refused.
    EXPECT_EQ(isoVersDate(""), "");
    for (const char* autre : {"1990-2-15", "1990/02/15", "199a-02-15", "1990-02-15 "})
        EXPECT_EQ(isoVersDate(autre), autre); // written by another program: shown as it is
}

// --- Tables and fields -----------------------------------------------------------------------

// A survey brought over from another program keeps an empty text apart from no answer; the
// bulk path as the import uses it still takes an empty value for none.
TEST_F(MoteurTest, desLignesAjouteesExactementGardentLeTexteVideAPartDuNull) {
    // The table's columns are Nom, Naissance, Ville. The rows name their fields in another order,
    // so values must be matched by name.
    auto base = creerEnquete();
    // Row one has a NULL Nom and Naissance around an empty Ville; row two has an empty Nom, a NULL
    // Ville and a date with a time.
    const std::vector<QStringList> rangees{{QString(), QStringLiteral(""), QString()},
                                           {QStringLiteral(""), QString(), "1850-01-02 10:00:00"}};
    // Both modes add the same two rows, four in all. Exacts keeps '' as '' and a null QString as
    // NULL; CommeSaisis turns both into NULL. So Nom reads '-' then '' from the first pass and
    // '-','-' from the second: "-,,-,-".
    for (const Vides vides : {Vides::Exacts, Vides::CommeSaisis}) {
        std::size_t i = 0;
        base->ajouterLignes(
            "QUESTION", {"Nom", "Ville", "Naissance"},
            [&](QStringList& valeurs) {
                // The callback fills the list and returns true for each row, false to end; i
                // starts again at 0 for each pass.
                if (i == rangees.size())
                    return false;
                valeurs = rangees[i++];
                return true;
            },
            vides);
    }
    EXPECT_EQ(colonneDansLeFichier("Nom"), "-,,-,-");
    EXPECT_EQ(colonneDansLeFichier("Ville"), ",-,-,-");
    // In either mode, the ISO date with a time is stored in display form, hh:mm:ss dd/mm/yyyy.
    EXPECT_EQ(colonneDansLeFichier("Naissance"), "-,10:00:00 02/01/1850,-,10:00:00 02/01/1850");
}

TEST_F(MoteurTest, ExecuteNeFaitQueCreerDesTables) {
    auto base = Database::CreateDatabase("ENQUETE.MDB");
    // The table accepts any keyword case, extra blanks, accented names and blanks inside a name.
    // The stored name is the text after the keyword, with outer blanks trimmed.
    const struct {
        const char* sql;
        const char* table;
    } acceptes[] = {
        {"CREATE TABLE QUESTION ", "QUESTION"},
        {"CREATE TABLE QUESTIONNAIRE", "QUESTIONNAIRE"},
        {"create table  Ménages   ", "Ménages"},
        {"CREATE TABLE Table des visites ", "Table des visites"},
    };
    for (const auto& c : acceptes) {
        SCOPED_TRACE(c.sql);
        base->Execute(c.sql);
        EXPECT_TRUE(base->tableExiste(c.table));
        // A new table has the hidden key but no field visible through Fields.
        EXPECT_TRUE(base->Fields(c.table).empty());
    }
    // tables() lists names sorted, not in creation order.
    EXPECT_EQ(base->tables(),
              QStringList({"Ménages", "QUESTION", "QUESTIONNAIRE", "Table des visites"}));
    // The hidden key is an INTEGER PRIMARY KEY named __ligne, so it is SQLite's rowid and gives
    // each table its row order.
    EXPECT_TRUE(dansLeFichier("SELECT sql FROM sqlite_schema WHERE name = 'QUESTION'")
                    .contains(R"("__ligne" INTEGER PRIMARY KEY)"));

    // Execute refuses everything except CREATE TABLE with a name, including a bare keyword and
    // statements SQLite itself would run.
    for (const char* refusee :
         {"", "CREATE TABLE ", "CREATE TABLE", "DROP TABLE QUESTION", "SELECT 1",
          "CREATE INDEX i ON QUESTION (__ligne)", "CREATE TABLEAU x",
          "INSERT INTO QUESTION DEFAULT VALUES", "ALTER TABLE QUESTION ADD COLUMN x TEXT"}) {
        SCOPED_TRACE(refusee);
        EXPECT_EQ(nature([&] { base->Execute(refusee); }), N::InstructionRefusee);
    }
    // A name that differs from QUESTION only in case must fail. The nature is left open; only the
    // table count is checked.
    EXPECT_TRUE(nature([&] { base->Execute("CREATE TABLE question "); }).has_value());
    EXPECT_EQ(base->tables().size(), 4);
}

TEST_F(MoteurTest, ChampsRelusDansLOrdreAvecTypesEtTailles) {
    // Both TEXT fields keep their sizes, 50 and 1; the Date field has none.
    const std::vector<DefinitionChamp> champs = {{"Nom", TypeChamp::Texte, 50},
                                                 {"Naissance", TypeChamp::Date, 0},
                                                 {"Code", TypeChamp::Texte, 1}};
    {
        auto base = Database::CreateDatabase("ENQUETE.MDB");
        base->Execute("CREATE TABLE QUESTION ");
        for (const auto& c : champs)
            base->appendField("QUESTION", c);
        // Fields gives the definitions in declaration order and finds the table whatever the case
        // of its name.
        EXPECT_EQ(base->Fields("QUESTION"), champs);
        EXPECT_EQ(base->Fields("question"), champs);
    }
    // SQLite sees the hidden key first, as INTEGER, then each field's declared type carrying its
    // size: TEXT(50), DATE, TEXT(1).
    EXPECT_EQ(dansLeFichier("SELECT group_concat(type, '|') FROM pragma_table_info('QUESTION')"),
              "INTEGER|TEXT(50)|DATE|TEXT(1)");
    // A fresh connection reads the same definitions, so type and size are read back from the file.
    EXPECT_EQ(Database::OpenDatabase("ENQUETE.MDB")->Fields("QUESTION"), champs);
}

TEST_F(MoteurTest, DefinitionsRefusees) {
    // The single row 'A' lets the test show that no refused definition touched the data.
    auto base = creerEnquete({"A"});
    // Each refusal has its own Nature; an empty name and a zero size both fall under Autre.
    const struct {
        const char* cas;
        std::function<void(Database&)> action;
        N attendue;
    } cas[] = {
        {"champ existant",
         [](Database& b) {
             b.appendField("QUESTION", {"Nom", TypeChamp::Texte, 5});
         },
         N::ChampExiste},
        {"autre casse",
         [](Database& b) {
             // Field names clash without regard to case: NOM conflicts with Nom even with another
             // type.
             b.appendField("QUESTION", {"NOM", TypeChamp::Date});
         },
         N::ChampExiste},
        {"clé cachée",
         [](Database& b) {
             // __ligne counts as an existing field even though Fields never shows it.
             b.appendField("QUESTION", {"__ligne", TypeChamp::Texte, 5});
         },
         N::ChampExiste},
        {"nom vide",
         [](Database& b) {
             b.appendField("QUESTION", {"  ", TypeChamp::Texte, 5});
         },
         N::Autre},
        {"taille nulle",
         [](Database& b) {
             b.appendField("QUESTION", {"X", TypeChamp::Texte, 0});
         },
         N::Autre},
        {"ajout, table absente",
         [](Database& b) {
             b.appendField("ABSENTE", {"X", TypeChamp::Texte, 5});
         },
         N::TableInconnue},
        {"Fields, table absente", [](Database& b) { b.Fields("ABSENTE"); }, N::TableInconnue},
        {"OpenRecordset, table absente", [](Database& b) { b.OpenRecordset("ABSENTE"); },
         N::TableInconnue},
        {"suppression, champ absent", [](Database& b) { b.deleteField("QUESTION", "Age"); },
         N::ChampInconnu},
        {"suppression de la clé cachée", [](Database& b) { b.deleteField("QUESTION", "__ligne"); },
         N::ChampInconnu},
        {"refusValeur, champ absent", [](Database& b) { b.refusValeur("QUESTION", "Age", "1"); },
         N::ChampInconnu},
    };
    // Taken before the refusals so the whole list can be compared once they have all run.
    const auto avant = base->Fields("QUESTION");
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        EXPECT_EQ(nature([&] { c.action(*base); }), c.attendue);
    }
    // No refusal may leave a half-made change: the definitions and the single row are as before.
    EXPECT_EQ(base->Fields("QUESTION"), avant);
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A");
}

// Every row read through parcourir(), each as the list of its values.
std::vector<QStringList> parcourues(Database& base, const QString& table,
                                    const QStringList& champs) {
    // parcourir calls the callback once per row with the values asked for; the vector copies each
    // list.
    std::vector<QStringList> lignes;
    base.parcourir(table, champs, [&](const QStringList& valeurs) { lignes.push_back(valeurs); });
    return lignes;
}

TEST_F(MoteurTest, ParcourirSuitLOrdreDesFichesEtMontreLesValeursCommeAffichees) {
    // Rows Alain, Bruno, Chloé get keys 1, 2, 3. Bruno is deleted and Denis appended, so the keys
    // run 1, 3, 4.
    auto base = creerEnquete({"Alain", "Bruno", "Chloé"});
    auto rs = base->OpenRecordset("QUESTION");
    // After MoveFirst the record set is on Alain; a write with no AddNew pending goes straight
    // into that row.
    rs->MoveFirst();
    rs->ecrireValeur("Naissance", "3/4/1950");
    rs->MoveNext();
    rs->Delete(); // a gap in the hidden key
    rs->AddNew();
    rs->ecrireValeur("Nom", "Denis");
    rs->ecrireValeur("Naissance", "2000-12-31");
    rs->ecrireValeur("Ville", "Lyon");
    rs->Update();

    // Only the fields asked for, in the order asked, found as the screens find them.
    EXPECT_EQ(parcourues(*base, "QUESTION", {"ville", "Nom", "Naissance", "Nom"}),
              (std::vector<QStringList>{{"", "Alain", "03/04/1950", "Alain"},
                                        {"", "Chloé", "", "Chloé"},
                                        {"Lyon", "Denis", "31/12/2000", "Denis"}}));
    // No field asked: still one call a row.
    EXPECT_EQ(parcourues(*base, "QUESTION", {}).size(), 3u);
}

TEST_F(MoteurTest, ParcourirRefuseUnChampOuUneTableInconnusSansRienLire) {
    // One row is enough: a refused call must not reach the callback even for fields that are
    // valid.
    auto base = creerEnquete({"Alain"});
    int appels = 0;
    const auto compter = [&](const QStringList&) {
        ++appels;
    };
    // 'Nom' is valid and 'Age' is not. Every field is checked before the first row is read, so
    // appels stays 0.
    EXPECT_EQ(nature([&] {
                  base->parcourir("QUESTION", {"Nom", "Age"}, compter);
              }),
              N::ChampInconnu);
    // The hidden key can't be asked for here, just as through a record set.
    EXPECT_EQ(nature([&] { base->parcourir("QUESTION", {"__ligne"}, compter); }), N::ChampInconnu);
    EXPECT_EQ(nature([&] { base->parcourir("AUTRE", {"Nom"}, compter); }), N::TableInconnue);
    EXPECT_EQ(appels, 0);
    // The statement is reset after the refusal and after a read: another connection can write.
    base->parcourir("QUESTION", {"Nom"}, compter);
    auto autre = Database::OpenDatabase("ENQUETE.MDB");
    auto rs = autre->OpenRecordset("QUESTION");
    rs->AddNew();
    rs->ecrireValeur("Nom", "Bruno");
    EXPECT_NO_THROW(rs->Update());
}

TEST_F(MoteurTest, ParcourirUneErreurDansLaLectureRemonteTelleQuelle) {
    // The callback throws at the first row; parcourir must let that exception out unchanged, not
    // wrapped.
    auto base = creerEnquete({"Alain", "Bruno"});
    const auto e = attraper([&] {
        base->parcourir("QUESTION", {"Nom"},
                        [](const QStringList&) { throw ErreurMoteur(N::Autre, "arrêt demandé"); });
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), "arrêt demandé");
    // Stopped half-way, the statement does not keep the file locked.
    auto autre = Database::OpenDatabase("ENQUETE.MDB");
    auto rs = autre->OpenRecordset("QUESTION");
    rs->AddNew();
    rs->ecrireValeur("Nom", "Chloé");
    // Update commits through another connection; it would fail if the interrupted statement still
    // held its read lock.
    EXPECT_NO_THROW(rs->Update());
}

TEST_F(MoteurTest, NomsHostilesIntactsEtSansEffet) {
    // The table name holds double quotes, a semicolon and an SQL comment marker. Pasted into SQL
    // unquoted, it would end the statement and drop QUESTION.
    const QString table = R"(Enquête "2024"; DROP TABLE QUESTION; --)";
    // Field names with parentheses, blanks, a double quote, brackets, an apostrophe, and
    // QString::arg markers: if a name were put into a template with arg(), '%1' and '%2' in it
    // could be replaced by later arg() calls.
    const std::vector<DefinitionChamp> champs = {
        {"Marié(e)", TypeChamp::Texte, 30},
        {"Date de Naissance", TypeChamp::Date, 0},
        {R"(x"; DROP TABLE QUESTION; --)", TypeChamp::Texte, 30},
        {"[Nom]", TypeChamp::Texte, 30},
        {"l'âge", TypeChamp::Texte, 30},
        {"a%2b%1", TypeChamp::Texte, 30},
    };
    // Dates are given as dd/mm/yyyy so a read returns them identical. Each text carries its field
    // name, so a mix-up between columns shows.
    const auto valeurDe = [](const DefinitionChamp& c) {
        return c.type == TypeChamp::Date ? QString("02/03/1950") : "v:" + c.nom;
    };
    {
        auto base = creerEnquete({"A"});
        base->Execute("CREATE TABLE " + table);
        for (const auto& c : champs)
            base->appendField(table, c);
        auto rs = base->OpenRecordset(table);
        rs->AddNew();
        for (const auto& c : champs)
            rs->ecrireValeur(c.nom, valeurDe(c));
        rs->Update();
    }
    auto base = Database::OpenDatabase("ENQUETE.MDB");
    // Sorted: the hostile name begins with 'E' and comes before QUESTION.
    EXPECT_EQ(base->tables(), QStringList({table, "QUESTION"}));
    EXPECT_EQ(base->Fields(table), champs);
    QStringList noms, valeurs;
    for (const auto& c : champs) {
        noms << c.nom;
        valeurs << valeurDe(c);
    }
    EXPECT_EQ(parcourues(*base, table, noms), std::vector<QStringList>{valeurs});
    // rs is opened before deleteField to check that an existing record set survives the drop.
    auto rs = base->OpenRecordset(table);
    for (const auto& c : champs)
        EXPECT_EQ(rs->valeur(c.nom), valeurDe(c)) << c.nom.toStdString();

    // Drops the field whose name carries the DROP TABLE text.
    base->deleteField(table, champs[2].nom);
    auto restants = champs;
    restants.erase(restants.begin() + 2);
    EXPECT_EQ(base->Fields(table), restants);
    for (const auto& c : restants)
        EXPECT_EQ(rs->valeur(c.nom), valeurDe(c)) << c.nom.toStdString();

    // Straight into the current row, and through bound boxes.
    for (const auto& c : restants)
        rs->ecrireValeur(c.nom, c.type == TypeChamp::Date ? "4/5/1960" : "w:" + c.nom);
    // A Data source with one bound box per remaining field. Boxes are bound by field name before
    // the source has a file; Refresh then opens it and fills each box from the first row.
    Data data;
    std::vector<std::unique_ptr<ChampLie>> boites;
    for (const auto& c : restants) {
        boites.push_back(std::make_unique<ChampLie>(data));
        boites.back()->setDataField(c.nom);
    }
    data.DatabaseName = "ENQUETE.MDB";
    data.RecordSource = table;
    data.Refresh();
    // Each box shows what rs wrote, dates in display form. Then each gets a new text, which
    // ecrireChampsLies writes back in one go.
    for (std::size_t i = 0; i < restants.size(); ++i) {
        const auto& c = restants[i];
        EXPECT_EQ(boites[i]->text(), c.type == TypeChamp::Date ? "04/05/1960" : "w:" + c.nom);
        boites[i]->setText(c.type == TypeChamp::Date ? "6/7/1961" : "b:" + c.nom);
    }
    data.ecrireChampsLies();
    // rs, still on the same row, reads the values written through the boxes.
    for (const auto& c : restants)
        EXPECT_EQ(rs->valeur(c.nom), c.type == TypeChamp::Date ? "06/07/1961" : "b:" + c.nom)
            << c.nom.toStdString();
    // QUESTION still holds its row: none of the names was run as SQL.
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A");
}

TEST_F(MoteurTest, AjoutEtSuppressionDeChampGardentLesDonnees) {
    // Two rows; the record set starts on A, so both writes go straight into A.
    auto base = creerEnquete({"A", "B"});
    auto rs = base->OpenRecordset("QUESTION");
    rs->ecrireValeur("Ville", "Paris");
    rs->ecrireValeur("Naissance", "1/2/1960");
    // A second program that had the table open before the change must see it too.
    auto autreBase = Database::OpenDatabase("ENQUETE.MDB");
    auto autre = autreBase->OpenRecordset("QUESTION");

    // The field is added while rs is open; rs reads it at once, as empty since the column is NULL.
    base->appendField("QUESTION", {"Commentaire", TypeChamp::Texte, 50});
    EXPECT_EQ(rs->valeur("Commentaire"), "");
    rs->ecrireValeur("Commentaire", "ok");
    // Naissance is dropped after being written, and the other fields' values must survive.
    base->deleteField("QUESTION", "Naissance");

    EXPECT_EQ(nomsDesChamps(base->Fields("QUESTION")),
              QStringList({"Nom", "Ville", "Commentaire"}));
    // Both record sets see the new layout: the one used for the change and the one from the other
    // connection.
    for (Recordset* r : {rs.get(), autre.get()}) {
        EXPECT_EQ(r->valeur("Nom"), "A");
        EXPECT_EQ(r->valeur("Ville"), "Paris");
        EXPECT_EQ(r->valeur("Commentaire"), "ok");
        EXPECT_EQ(nature([&] { r->valeur("Naissance"); }), N::ChampInconnu);
    }
    // Both rows are still there, in order.
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A,B");
}

// --- Files -----------------------------------------------------------------------------------

// Another program's SQLite file, made with SQLite alone: a table of its own, no mark of ours.
QByteArray baseEtrangere(const char* reglage) {
    {
        // Made through the SQLiteCpp wrapper alone, so none of the engine's settings or marks are
        // in the file.
        SQLite::Database autre("AUTRE.DB", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        autre.exec(reglage);
        autre.exec("CREATE TABLE clients (nom TEXT); INSERT INTO clients VALUES ('Durand')");
    }
    // The bytes are kept and the file removed, so the caller can write them under any name and
    // AUTRE.DB doesn't remain in the folder.
    const QByteArray octets = contenuFichier("AUTRE.DB");
    QFile::remove("AUTRE.DB");
    return octets;
}

TEST_F(MoteurTest, FichiersQuiNeSontPasDesBasesLaissesIntacts) {
    {
        auto base = creerEnquete();
        auto rs = base->OpenRecordset("QUESTION");
        // 300 rows make the file span more than three pages, so cutting it in half and cutting
        // inside its first page are different cases.
        for (int i = 0; i < 300; ++i) {
            rs->AddNew();
            rs->ecrireValeur("Ville", QString("Ville numéro %1").arg(i));
            rs->Update();
        }
    }
    const QByteArray vraie = contenuFichier("ENQUETE.MDB");
    // Guards the offsets below, which assume 4096-byte pages and a file longer than three of them.
    ASSERT_GT(vraie.size(), 3 * 4096);
    QByteArray pageAbimee = vraie;
    // Overwrites page one after SQLite's 100-byte header: the header still looks valid, but the
    // schema on that page is garbage.
    pageAbimee.replace(100, 4096 - 100, QByteArray(4096 - 100, '\xff'));

    // Every case must be refused with the same nature and message, whatever made the file
    // unreadable.
    const struct {
        const char* cas;
        QByteArray contenu;
    } cas[] = {
        {"texte", "Nom;Ville\nDupont;Lyon\n"},
        {"vide", ""},
        {"ancienne base Access",
         QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(4076, '\0')},
        {"coupée en deux", vraie.left(vraie.size() / 2)},
        {"coupée dans la première page", vraie.left(1000)},
        {"première page abîmée", pageAbimee},
        {"base d'un autre programme", baseEtrangere("PRAGMA application_id = 1234")},
        // Setting the journal mode would rewrite its header.
        {"base d'un autre programme, en WAL", baseEtrangere("PRAGMA journal_mode = WAL")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        {
            QFile f("X.MDB");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.contenu);
        }
        // attraper gives the ErreurMoteur thrown by the opening, if any.
        const auto erreur = attraper([] { Database::OpenDatabase("X.MDB"); });
        ASSERT_TRUE(erreur.has_value());
        EXPECT_EQ(erreur->nature(), N::PasUneBase);
        EXPECT_EQ(erreur->message(), "« X.MDB » n'est pas une base d'enquête Miravel lisible.");
        // Refusing must not write: the bytes must match what was put there, and no journal, WAL or
        // shared-memory file may appear beside the file.
        EXPECT_EQ(contenuFichier("X.MDB"), c.contenu);
        for (const char* voisin : {"X.MDB-journal", "X.MDB-wal", "X.MDB-shm"})
            EXPECT_FALSE(QFile::exists(voisin)) << voisin;
    }
}

// What a crash leaves behind: a child process adds `lignes` rows to QUESTION in one transaction
// and dies with the transaction open. `pendantLaValidation`: it dies in the middle of the
// commit, once the new first page (with the new page count) is in the file but before the
// pages that make the file longer are; otherwise it dies before committing, after a tiny cache
// has pushed new pages into the file. Its exit status: 0 when it died as planned.
int mourirEnEcrivant(bool pendantLaValidation, int lignes, const QString& fichier = "ENQUETE.MDB") {
    // The file name in the file system's encoding, taken before fork.
    const QByteArray nom = QFile::encodeName(fichier);
    // The size before the write becomes the child's file-size limit when it is to die during the
    // commit.
    const qint64 taille = QFileInfo(fichier).size();
    // The parent waits for the child and returns its exit code, or -1 if the child did not exit
    // normally.
    const pid_t pid = fork();
    if (pid != 0) {
        int statut = -1;
        waitpid(pid, &statut, 0);
        return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    }
    // The child uses the raw SQLite API, not the engine, and never closes the connection: closing
    // would roll back the open transaction and delete the journal.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(nom.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        _exit(2);
    // cache_size decides when pages reach the file: 10 pages make SQLite push changes into the
    // file before commit, and 10000 hold them in memory until COMMIT. Each row's Ville is a
    // 20-digit zero-padded number, e.g. 00000000000000000007.
    const QByteArray ajout =
        QString("PRAGMA cache_size = %1; BEGIN; WITH RECURSIVE n(i) AS "
                "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                "INSERT INTO QUESTION (Ville) SELECT printf('%020d', i) FROM n")
            .arg(pendantLaValidation ? 10000 : 10)
            .arg(lignes)
            .toUtf8();
    // Exit codes 2 and 3 tell the parent the setup failed, not that the planned death happened.
    if (sqlite3_exec(db, ajout.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        _exit(3);
    // _exit skips every destructor and the SQLite close, leaving the transaction open and its
    // journal beside the file, as a crash would.
    if (!pendantLaValidation)
        _exit(0);
    // The file may not grow past its old end: the commit dies at the first page beyond it.
    std::signal(SIGXFSZ, [](int) { _exit(0); });
    // The soft and hard limits are both the old size, so the write that would extend the file is
    // the one that fails.
    const rlimit limite{static_cast<rlim_t>(taille), static_cast<rlim_t>(taille)};
    setrlimit(RLIMIT_FSIZE, &limite);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    _exit(4); // the commit went through: no crash to recover from
}

// The header's page count against the file's size, as a reader that ignores the journal sees it.
bool pagesAnnonceesAuDelaDeLaFin(const QString& fichier) {
    // Reads the whole file to compare two header fields with its real length.
    const QByteArray octets = contenuFichier(fichier);
    // Reads a big-endian unsigned integer of longueur bytes at position, the way SQLite's header
    // stores its numbers.
    const auto entier = [&](int position, int longueur) {
        qint64 valeur = 0;
        for (int i = 0; i < longueur; ++i)
            valeur = (valeur << 8) | static_cast<quint8>(octets.at(position + i));
        return valeur;
    };
    // Page size sits at offset 16 (two bytes), page count at offset 28 (four bytes). With
    // 4096-byte pages and 30 pages announced, a 20-page file gives 122880 > 81920: true.
    return entier(16, 2) * entier(28, 4) > octets.size();
}

// A journal beside the survey is SQLite's to replay: the survey opens with exactly the fiches
// committed before the crash, even when the commit was cut after the header was rewritten.
TEST_F(MoteurTest, UnJournalLaisseParUnArretBrutalEstRejoue) {
    // Each crash kind gets a fresh survey. The file is removed at the end of each pass so
    // creerEnquete can make it again.
    for (const bool pendantLaValidation : {true, false}) {
        SCOPED_TRACE(pendantLaValidation ? "validation coupée" : "transaction abandonnée");
        // 300 rows are committed before the crash. The Database is a temporary, closed once the
        // statement ends.
        test::connexionSqlite(*creerEnquete())
            .exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                  "INSERT INTO QUESTION (Ville) SELECT 'validée ' || i FROM n");
        // With the large cache, the 400 rows stay in memory until COMMIT. With the small one, 3000
        // rows push pages into the file before the child dies.
        ASSERT_EQ(mourirEnEcrivant(pendantLaValidation, pendantLaValidation ? 400 : 3000), 0);
        // The child left a non-empty rollback journal, which SQLite will treat as hot.
        ASSERT_GT(QFileInfo("ENQUETE.MDB-journal").size(), 0);
        if (pendantLaValidation) {
            // The header already claims pages the file lacks, so reading it without the journal
            // would fail.
            ASSERT_TRUE(pagesAnnonceesAuDelaDeLaFin("ENQUETE.MDB"));
        }

        // The same journal beside a file that is not one of our surveys is never replayed.
        const std::pair<const char*, QByteArray> etrangers[] = {
            {"TEXTE.MDB", "Nom;Ville\n"}, {"AUTRE.MDB", baseEtrangere("PRAGMA user_version = 1")}};
        // A text file and a foreign SQLite file each get a copy of the hot journal under their own
        // name.
        for (const auto& [nom, contenu] : etrangers) {
            QFile f(nom);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(contenu);
            f.close();
            QFile::copy("ENQUETE.MDB-journal", QString(nom) + "-journal");
            // Each is refused as not a survey, and its bytes are unchanged: the journal was not
            // played back into it.
            EXPECT_EQ(nature([&] { Database::OpenDatabase(nom); }), N::PasUneBase) << nom;
            EXPECT_EQ(contenuFichier(nom), contenu) << nom;
        }

        // Opening for work replays the journal: the journal disappears and only the 300 committed
        // rows remain, the last one 'validée 300'.
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        EXPECT_FALSE(QFile::exists("ENQUETE.MDB-journal"));
        auto rs = base->OpenRecordset("QUESTION");
        EXPECT_EQ(rs->RecordCount(), 300);
        rs->MoveLast();
        EXPECT_EQ(rs->valeur("Ville"), "validée 300");
        EXPECT_TRUE(base->verifierIntegrite().isEmpty());
        // Closed before removal, so the next pass's creerEnquete finds no file.
        base.reset();
        QFile::remove("ENQUETE.MDB");
    }
}

TEST_F(MoteurTest, FichierAbsentOuDejaPresent) {
    // Failing to open a missing file does not create it: the folder stays empty.
    EXPECT_EQ(nature([] { Database::OpenDatabase("ABSENT.MDB"); }), N::FichierIntrouvable);
    EXPECT_TRUE(QDir(".").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A folder named like a survey is refused with its own message.
    QDir().mkdir("DOSSIER.MDB");
    const auto dossier = attraper([] { Database::OpenDatabase("DOSSIER.MDB"); });
    ASSERT_TRUE(dossier.has_value());
    EXPECT_EQ(dossier->nature(), N::PasUneBase);
    EXPECT_EQ(dossier->message(), "« DOSSIER.MDB » est un dossier, pas une enquête.");
    QDir().rmdir("DOSSIER.MDB");

    Database::CreateDatabase("enquete.mdb");
    // The engine marks its files with this application_id, read here through a separate
    // connection.
    EXPECT_EQ(dansLeFichier("PRAGMA application_id", "enquete.mdb"), QString::number(0x4D495256));
    const QByteArray avant = contenuFichier("enquete.mdb");
    // Creating under the same name, or the same name in another case, is refused. The existing
    // file keeps its bytes, and it stays the only entry in the folder.
    for (const char* nom : {"enquete.mdb", "ENQUETE.MDB"}) {
        SCOPED_TRACE(nom);
        EXPECT_EQ(nature([&] { Database::CreateDatabase(nom); }), N::DejaExistante);
    }
    EXPECT_EQ(contenuFichier("enquete.mdb"), avant);
    EXPECT_EQ(QDir(".").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"enquete.mdb"}));
}

TEST_F(MoteurTest, NomDeFichierSansEgardALaCasse) {
    {
        // Created in lower case and closed at the end of the block.
        auto base = Database::CreateDatabase("enquete.mdb");
        base->Execute("CREATE TABLE QUESTION ");
    }
    // Opened with the upper-case name: the engine finds the existing lower-case file and reports
    // its real path, without making a second file.
    auto base = Database::OpenDatabase("ENQUETE.MDB");
    EXPECT_TRUE(base->emplacement().endsWith("/enquete.mdb")) << base->emplacement().toStdString();
    EXPECT_TRUE(base->tableExiste("QUESTION"));
    EXPECT_EQ(QDir(".").entryList(QDir::Files), QStringList({"enquete.mdb"}));
}

TEST_F(MoteurTest, ChaqueConnexionEstConfiguree) {
    // Both a created and a reopened connection must carry the settings; the second pass opens the
    // file the first one made.
    for (bool creee : {true, false}) {
        SCOPED_TRACE(creee ? "créée" : "ouverte");
        auto base = creee ? creerEnquete({"A"}) : Database::OpenDatabase("ENQUETE.MDB");
        // A misspelled field in double quotes is an error, not the string 'Nmo'.
        EXPECT_THROW(test::connexionSqlite(*base).exec(R"(SELECT "Nmo" FROM QUESTION)"),
                     SQLite::Exception);
        // Without the setting, SQLite would read an unknown double-quoted name as a string
        // literal, and the misspelled query would succeed.
        EXPECT_NO_THROW(test::connexionSqlite(*base).exec(R"(SELECT "Nom" FROM QUESTION)"));
        // A rollback journal (not WAL) and synchronous FULL, whose value is 2.
        EXPECT_EQ(test::connexionSqlite(*base).execAndGet("PRAGMA journal_mode").getString(),
                  "delete");
        EXPECT_EQ(test::connexionSqlite(*base).execAndGet("PRAGMA synchronous").getInt(), 2);
    }
}

TEST_F(MoteurTest, LeVerrouExclusifEstPrisAvecLesReglagesDuMoteur) {
    // The survey is made and closed at once; only the file is wanted.
    creerEnquete({"A"});
    QFile texte("TEXTE.MDB");
    ASSERT_TRUE(texte.open(QIODevice::WriteOnly));
    texte.write("Nom;Ville\nDupont;Lyon\n");
    texte.close();
    using I = moteur::PriseDeVerrou::Issue;
    {
        // Tenu: the lock is held and the verrou gives access to its connection.
        auto prise = moteur::prendreVerrouExclusif("ENQUETE.MDB");
        ASSERT_EQ(prise.issue, I::Tenu);
        ASSERT_TRUE(prise.verrou);
        // Opened as the engine opens every connection.
        EXPECT_THROW(prise.verrou->sqlite().exec(R"(SELECT "Nmo" FROM QUESTION)"),
                     SQLite::Exception);
        EXPECT_NO_THROW(prise.verrou->sqlite().exec(R"(SELECT "Nom" FROM QUESTION)"));
        // Held: no other connection can even read.
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READONLY);
        EXPECT_THROW(autre.exec("SELECT count(*) FROM QUESTION"), SQLite::Exception);
    }
    {
        // BEGIN IMMEDIATE takes a write lock, so the engine's attempt must report Occupee and give
        // no verrou.
        SQLite::Database ecrivain("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        ecrivain.exec("BEGIN IMMEDIATE");
        const auto prise = moteur::prendreVerrouExclusif("ENQUETE.MDB");
        EXPECT_EQ(prise.issue, I::Occupee);
        EXPECT_FALSE(prise.verrou);
    }
    // A file that is not a database gets its own issue, apart from a plain failure.
    EXPECT_EQ(moteur::prendreVerrouExclusif("TEXTE.MDB").issue, I::PasUneBase);
    // A missing file fails with SQLite's CANTOPEN code and is not created.
    const auto absente = moteur::prendreVerrouExclusif("ABSENTE.MDB");
    EXPECT_EQ(absente.issue, I::Echec);
    EXPECT_EQ(absente.code, SQLITE_CANTOPEN);
    EXPECT_FALSE(QFileInfo::exists("ABSENTE.MDB"));
    // Released with the lock: the survey opens again.
    EXPECT_NO_THROW(Database::OpenDatabase("ENQUETE.MDB"));
}

// --- Record sets -----------------------------------------------------------------------------

TEST_F(MoteurTest, TableVide) {
    auto base = creerEnquete();
    // On an empty table the record set is at both ends and has no current row.
    auto rs = base->OpenRecordset("QUESTION");
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    EXPECT_FALSE(rs->aEnregistrementCourant());
    EXPECT_EQ(rs->RecordCount(), 0);
    // Every move, the delete, a read and a write must fail the same way, with the same message.
    const std::function<void()> actions[] = {
        [&] { rs->MoveFirst(); },
        [&] { rs->MoveLast(); },
        [&] { rs->MoveNext(); },
        [&] { rs->MovePrevious(); },
        [&] { rs->Delete(); },
        [&] { rs->valeur("Nom"); },
        [&] { rs->ecrireValeur("Nom", "x"); },
    };
    for (const auto& action : actions) {
        const auto erreur = attraper(action);
        ASSERT_TRUE(erreur.has_value());
        EXPECT_EQ(erreur->nature(), N::PasDEnregistrementCourant);
        EXPECT_EQ(erreur->message(), "Aucun enregistrement courant.");
    }
    // After Update the new row exists, but the record set still has no current row; MoveLast goes
    // to it.
    rs->AddNew();
    rs->ecrireValeur("Nom", "A");
    rs->Update();
    EXPECT_FALSE(rs->aEnregistrementCourant());
    rs->MoveLast();
    EXPECT_EQ(rs->valeur("Nom"), "A");
}

TEST_F(MoteurTest, AddNewPuisMoveLast) {
    // MoveNext puts rs on B before AddNew.
    auto base = creerEnquete({"A", "B", "C"});
    auto rs = base->OpenRecordset("QUESTION");
    rs->MoveNext();
    rs->AddNew();
    rs->ecrireValeur("Nom", "D");
    rs->ecrireValeur("Ville", "Lyon");
    // While the addition is pending, reads still show the current row, and the file has nothing
    // new.
    EXPECT_EQ(rs->valeur("Nom"), "B");
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A,B,C");
    rs->Update();
    // Update commits D but leaves rs on B.
    EXPECT_EQ(rs->valeur("Nom"), "B");
    EXPECT_EQ(rs->RecordCount(), 4);
    rs->Update(); // nothing pending: no second row
    EXPECT_EQ(rs->RecordCount(), 4);

    rs->MoveLast();
    EXPECT_EQ(rs->valeur("Nom"), "D");
    EXPECT_EQ(rs->valeur("Ville"), "Lyon");
    // A field never written in the new row reads as empty.
    EXPECT_EQ(rs->valeur("Naissance"), "");
    rs->ecrireValeur("Ville", "Paris"); // no buffer open: straight into the row
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A,B,C,D");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "-,-,-,Paris");
}

TEST_F(MoteurTest, Suppression) {
    // Four rows, with rs on B after MoveNext.
    auto base = creerEnquete({"A", "B", "C", "D"});
    auto rs = base->OpenRecordset("QUESTION");
    rs->MoveNext();
    // After the delete there is no current row; reading or deleting again fails.
    rs->Delete();
    EXPECT_FALSE(rs->aEnregistrementCourant());
    EXPECT_EQ(nature([&] { rs->valeur("Nom"); }), N::PasDEnregistrementCourant);
    EXPECT_EQ(nature([&] { rs->Delete(); }), N::PasDEnregistrementCourant);
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveNext(); // from where the deleted row was
    EXPECT_EQ(rs->valeur("Nom"), "C");
    // Deleting the last row, then MoveNext, reaches the end; MovePrevious returns to the row
    // before the deleted one.
    rs->MoveLast();
    rs->Delete();
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    rs->MovePrevious();
    EXPECT_EQ(rs->valeur("Nom"), "C");
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A,C");
}

TEST_F(MoteurTest, ChampsInconnusEtCleCachee) {
    auto base = creerEnquete({"A"});
    auto rs = base->OpenRecordset("QUESTION");
    // Field names are matched without regard to case.
    EXPECT_EQ(rs->valeur("nom"), "A");
    // Unknown names and the hidden key, in any case, are refused both for reading and for writing.
    for (const char* champ : {"Inconnu", "__ligne", "__LIGNE"}) {
        SCOPED_TRACE(champ);
        EXPECT_EQ(nature([&] { rs->valeur(champ); }), N::ChampInconnu);
        EXPECT_EQ(nature([&] { rs->ecrireValeur(champ, "7"); }), N::ChampInconnu);
    }
    // The first row got key 1.
    EXPECT_EQ(dansLeFichier("SELECT __ligne FROM QUESTION"), "1");
}

TEST_F(MoteurTest, LigneSupprimeeParUneAutreConnexion) {
    auto base = creerEnquete({"A", "B", "C"});
    auto rs = base->OpenRecordset("QUESTION");
    // rs is on B; another connection deletes B and closes at the end of the block.
    rs->MoveNext();
    {
        auto autre = Database::OpenDatabase("ENQUETE.MDB");
        auto rs2 = autre->OpenRecordset("QUESTION");
        rs2->MoveNext();
        rs2->Delete();
    }
    // rs sees that its row is gone: no current row, and neither a read nor a write reaches the
    // file.
    EXPECT_FALSE(rs->aEnregistrementCourant());
    EXPECT_EQ(nature([&] { rs->valeur("Nom"); }), N::PasDEnregistrementCourant);
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Ville", "Lyon"); }), N::PasDEnregistrementCourant);
    // MoveNext goes on from the missing row to C.
    rs->MoveNext();
    EXPECT_EQ(rs->valeur("Nom"), "C");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "-,-");
}

TEST_F(MoteurTest, TailleImposeeSansRienCouper) {
    auto base = creerEnquete({"A"});
    auto rs = base->OpenRecordset("QUESTION");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, one character
    // Nom's limit is 10 characters, counted as characters. Ten accented letters fit, and ten emoji
    // (twenty UTF-16 units) fit. Eleven emoji don't, and a trailing blank counts toward the limit.
    const struct {
        QString valeur;
        bool refusee;
    } cas[] = {
        {"abcdefghij", false},       {"abcdefghijk", true},      {"éèêëàâäôöû", false},
        {emoji.repeated(10), false}, {emoji.repeated(11), true}, {"0123456789 ", true},
    };
    // stockee tracks the last accepted value, which a refused write must leave in the file and in
    // rs.
    QString stockee = "A";
    for (const auto& c : cas) {
        SCOPED_TRACE(c.valeur.toStdString());
        // refusValeur only checks, while ecrireValeur writes. The write must fail exactly when
        // refusValeur gives a reason, and its message must be that reason.
        const auto raison = base->refusValeur("QUESTION", "Nom", c.valeur);
        const auto erreur = attraper([&] { rs->ecrireValeur("Nom", c.valeur); });
        EXPECT_EQ(raison.has_value(), c.refusee);
        EXPECT_EQ(erreur.has_value(), c.refusee);
        if (c.refusee) {
            EXPECT_EQ(erreur->nature(), N::ValeurTropLongue);
            EXPECT_EQ(erreur->message(), *raison);
            EXPECT_TRUE(raison->contains("« Nom »") && raison->contains("10 caractères"))
                << raison->toStdString();
        } else {
            stockee = c.valeur;
        }
        EXPECT_EQ(colonneDansLeFichier("Nom"), stockee);
        EXPECT_EQ(rs->valeur("Nom"), stockee);
    }
    rs->AddNew(); // refused as it is typed, not later at Update
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Nom", "abcdefghijk"); }), N::ValeurTropLongue);
}

TEST_F(MoteurTest, DatesStockeesEnIsoMontreesEnFrancais) {
    auto base = creerEnquete({"A"});
    auto rs = base->OpenRecordset("QUESTION");
    // Each input goes into the same row in turn. The file holds ISO text or NULL; the screen shows
    // dd/mm/yyyy.
    const struct {
        const char* saisie;
        const char* dansLeFichier;
        const char* montree;
    } cas[] = {
        {"15/02/90", "1990-02-15", "15/02/1990"},   {"1-2-2003", "2003-02-01", "01/02/2003"},
        {"2024-12-31", "2024-12-31", "31/12/2024"}, {"", "<NULL>", ""},
        {"7.7.07", "2007-07-07", "07/07/2007"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.saisie);
        // refusValeur and the write must agree: accepted here means written.
        EXPECT_FALSE(base->refusValeur("QUESTION", "Naissance", c.saisie).has_value());
        rs->ecrireValeur("Naissance", c.saisie);
        EXPECT_EQ(dansLeFichier("SELECT Naissance FROM QUESTION"), c.dansLeFichier);
        EXPECT_EQ(rs->valeur("Naissance"), c.montree);
    }
    // Stored as SQLite text, not as a number.
    EXPECT_EQ(dansLeFichier("SELECT typeof(Naissance) FROM QUESTION"), "text");
    // Each refused date leaves the last accepted one, 2007-07-07, in the file.
    for (const char* refusee : {"31/02/1990", "hier", "15/02/990"}) {
        SCOPED_TRACE(refusee);
        const auto raison = base->refusValeur("QUESTION", "Naissance", refusee);
        ASSERT_TRUE(raison.has_value());
        EXPECT_TRUE(raison->contains("« Naissance »")) << raison->toStdString();
        EXPECT_EQ(nature([&] { rs->ecrireValeur("Naissance", refusee); }), N::DateInvalide);
        EXPECT_EQ(dansLeFichier("SELECT Naissance FROM QUESTION"), "2007-07-07");
    }
}

// A record set keeps its fields between writes; a field added or dropped meanwhile, even by
// another connection, must be seen at the next write, and an insert prepared before must not
// write to a column that no longer exists.
TEST_F(MoteurTest, LesChampsChangesAilleursSontVusALEcritureSuivante) {
    auto base = creerEnquete({"Martin"});
    auto rs = base->OpenRecordset("QUESTION");
    // One row, so the set isn't empty.
    EXPECT_FALSE(rs->estVide());
    rs->AddNew();
    rs->ecrireValeur("Ville", "Brest");
    rs->Update();

    // A second engine connection changes the schema behind rs.
    auto autre = Database::OpenDatabase("ENQUETE.MDB");
    autre->appendField("QUESTION", {"Fumeur", TypeChamp::Texte, 3});
    rs->MoveFirst();
    // rs knows Fumeur at its next write and applies its size of 3: 'Oui' fits, 'Peut-être'
    // doesn't.
    rs->ecrireValeur("Fumeur", "Oui");
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Fumeur", "Peut-être"); }), N::ValeurTropLongue);
    EXPECT_EQ(colonneDansLeFichier("Fumeur"), "Oui,-");

    autre->deleteField("QUESTION", "Ville");
    // After the drop elsewhere, writing Ville fails, both straight into a row and into a new row.
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Ville", "Quimper"); }), N::ChampInconnu);
    rs->AddNew();
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Ville", "Quimper"); }), N::ChampInconnu);
    // The pending row is still written with Nom only; the prepared insert must not name the
    // dropped Ville.
    rs->ecrireValeur("Nom", "Le Bris");
    rs->Update();
    // The rows are Martin, the Brest row with no name, then Le Bris.
    EXPECT_EQ(colonneDansLeFichier("Nom"), "Martin,-,Le Bris");

    auto vide = Database::CreateDatabase("VIDE.MDB");
    vide->Execute("CREATE TABLE T ");
    // estVide is true for a table with no rows.
    EXPECT_TRUE(vide->OpenRecordset("T")->estVide());
}

// A whole row written back is one write: whatever refuses a value, the engine or the disk,
// every field stays as it was.
TEST_F(MoteurTest, UneLigneEntiereSEcritToutOuRien) {
    using Ligne = std::vector<std::pair<QString, QString>>;
    auto base = creerEnquete({"A"});
    // Notes may hold up to 100000 characters, so only the disk can refuse the long note.
    base->appendField("QUESTION", {"Notes", TypeChamp::Texte, 100000});
    auto rs = base->OpenRecordset("QUESTION");
    rs->ecrireValeur("Ville", "Brest");
    const Ligne avant = {{"Nom", "A"}, {"Naissance", ""}, {"Ville", "Brest"}, {"Notes", ""}};
    // lireLigne gives every visible field in table order, in display form, with NULL as empty.
    ASSERT_EQ(rs->lireLigne(), avant);

    // The file may not grow: the disk refuses the long note after the name is in.
    const int pages = test::connexionSqlite(*base).execAndGet("PRAGMA page_count").getInt();
    // max_page_count is set to the current size. A write that needs a new page then fails like a
    // full disk, while small changes inside existing pages still go through.
    test::connexionSqlite(*base).exec(
        QString("PRAGMA max_page_count = %1").arg(pages).toStdString());
    // Nom comes first in each case and would be written before the failing field, so a write that
    // is not all-or-nothing would leave 'Anne'.
    const struct {
        const char* cas;
        Ligne ligne;
        N refus;
    } refusees[] = {
        {"date invalide",
         {{"Nom", "Anne"}, {"Naissance", "31/02/1990"}, {"Ville", "Lyon"}},
         N::DateInvalide},
        {"texte trop long", {{"Nom", "Anne"}, {"Ville", QString(21, 'x')}}, N::ValeurTropLongue},
        {"champ inconnu", {{"Nom", "Anne"}, {"Age", "3"}}, N::ChampInconnu},
        {"disque plein", {{"Nom", "Anne"}, {"Notes", QString(50000, 'n')}}, N::EcritureImpossible},
    };
    for (const auto& c : refusees) {
        SCOPED_TRACE(c.cas);
        // Each refusal gives its nature and leaves the row as before, both in the record set and
        // in the file.
        EXPECT_EQ(nature([&] { rs->ecrireLigne(c.ligne); }), c.refus);
        EXPECT_EQ(rs->lireLigne(), avant);
        EXPECT_EQ(colonneDansLeFichier("Nom"), "A");
        EXPECT_EQ(colonneDansLeFichier("Ville"), "Brest");
    }

    // 'nom' in lower case is accepted and reported under the table's spelling. Notes, not named,
    // keeps its value, and an empty Ville is stored as NULL.
    rs->ecrireLigne({{"nom", "Anne"}, {"Naissance", "1/2/1990"}, {"Ville", ""}});
    EXPECT_EQ(rs->lireLigne(),
              (Ligne{{"Nom", "Anne"}, {"Naissance", "01/02/1990"}, {"Ville", ""}, {"Notes", ""}}));
    EXPECT_EQ(dansLeFichier("SELECT Naissance FROM QUESTION"), "1990-02-01");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "-");
}

TEST_F(MoteurTest, EnTransactionToutOuRien) {
    auto base = creerEnquete({"A"});
    auto rs = base->OpenRecordset("QUESTION");
    // The exception thrown inside comes out with its own type after the rollback.
    EXPECT_THROW(base->enTransaction([&] {
        rs->ecrireValeur("Ville", "Lyon");
        rs->AddNew();
        rs->ecrireValeur("Nom", "B");
        rs->Update();
        throw std::runtime_error("panne");
    }),
                 std::runtime_error);
    // Neither the direct write to A nor the added B reached the file.
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "-");

    // The inner enTransaction runs within the outer one and does not commit on its own.
    base->enTransaction([&] {
        rs->AddNew();
        rs->ecrireValeur("Nom", "B");
        rs->Update();
        base->enTransaction([&] { rs->ecrireValeur("Ville", "Lyon"); });
        // Still one open transaction: another connection sees nothing yet.
        EXPECT_EQ(colonneDansLeFichier("Nom"), "A");
    });
    // Lyon went to A, the row rs was on, since Update leaves the current row where it was.
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A,B");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "Lyon,-");
}

TEST_F(MoteurTest, ErreursSqliteEnFrancais) {
    auto base = creerEnquete({"A"});
    base->appendField("QUESTION", {"Notes", TypeChamp::Texte, 100000});
    auto rs = base->OpenRecordset("QUESTION");

    // query_only stands for a protected file: the tests may run with every right.
    test::connexionSqlite(*base).exec("PRAGMA query_only = 1");
    // The engine's own connection refuses writes, and the error names the file.
    auto erreur = attraper([&] { rs->ecrireValeur("Ville", "Lyon"); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_EQ(erreur->nature(), N::EcritureImpossible);
    EXPECT_TRUE(erreur->message().startsWith("Impossible d'écrire dans « ENQUETE.MDB »"));
    test::connexionSqlite(*base).exec("PRAGMA query_only = 0");

    // The file may not grow: as a full disk.
    const int pages = test::connexionSqlite(*base).execAndGet("PRAGMA page_count").getInt();
    // The file may not gain a page, so the 50000-character note can't be stored.
    test::connexionSqlite(*base).exec(
        QString("PRAGMA max_page_count = %1").arg(pages).toStdString());
    erreur = attraper([&] { rs->ecrireValeur("Notes", QString(50000, 'x')); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_EQ(erreur->nature(), N::EcritureImpossible);
    EXPECT_TRUE(erreur->message().startsWith("Le disque est plein"))
        << erreur->message().toStdString();
    // The failed write left Notes NULL.
    EXPECT_EQ(colonneDansLeFichier("Notes"), "-");

    {
        // Another connection holds the write lock, so the engine reports BaseOccupee; after that
        // connection's rollback, the same write goes through.
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        autre.exec("BEGIN IMMEDIATE");
        EXPECT_EQ(nature([&] { rs->ecrireValeur("Ville", "Lyon"); }), N::BaseOccupee);
        autre.exec("ROLLBACK");
    }
    rs->ecrireValeur("Ville", "Lyon");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "Lyon");
}

// Every SQLite failure in French with its true cause, never SQLite's or the system's English.
TEST(ErreursSqlite, CauseVraieEtEnFrancais) {
    // Each SQLite code, with the system error where one applies, must map to a nature and a French
    // cause.
    const struct {
        int code;
        int erreurSysteme;
        N nature;
        const char* fragment;
    } cas[] = {
        {SQLITE_FULL, ENOSPC, N::EcritureImpossible, "Le disque est plein"},
        {SQLITE_IOERR_WRITE, EIO, N::EcritureImpossible, "erreur de lecture ou d'écriture"},
        {SQLITE_IOERR_READ, 0, N::EcritureImpossible, "erreur de lecture ou d'écriture"},
        {SQLITE_CANTOPEN, EACCES, N::EcritureImpossible, "vous n'avez pas les droits"},
        {SQLITE_CANTOPEN, EROFS, N::EcritureImpossible, "le disque est en lecture seule"},
        {SQLITE_READONLY, 0, N::EcritureImpossible, "n'est ouverte qu'en lecture"},
        {SQLITE_READONLY_ROLLBACK, 0, N::SansDroitDEcriture, "après un arrêt brutal"},
        {SQLITE_BUSY, 0, N::BaseOccupee, "occupée par un autre programme"},
        {SQLITE_NOTADB, 0, N::PasUneBase, "n'est pas une base d'enquête"},
        {SQLITE_CORRUPT_INDEX, 0, N::BaseEndommagee, "est endommagée"},
        {SQLITE_NOMEM, 0, N::Autre, "La mémoire manque"},
        {SQLITE_MISMATCH, 0, N::Autre, "(code SQLite 20)"},
        {SQLITE_CONSTRAINT_CHECK, 0, N::Autre, "(code SQLite 275)"},
    };
    // IOERR_WRITE and IOERR_READ both read as I/O errors, and CORRUPT_INDEX as damage.
    // READONLY_ROLLBACK has its own nature and cause. A code with no French cause shows its full
    // extended number, e.g. 275 for CONSTRAINT_CHECK.
    for (const auto& c : cas) {
        // sqlite3_errstr gives SQLite's English label. It is used only to name the case and to
        // check that it is absent from the message.
        SCOPED_TRACE(sqlite3_errstr(c.code));
        // The system error separates causes that share one SQLite code: CANTOPEN means missing
        // rights with EACCES and a read-only disk with EROFS.
        const ErreurMoteur e = moteur::erreurSqlite(c.code, "ENQUETE.MDB", c.erreurSysteme);
        EXPECT_EQ(e.nature(), c.nature);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fragment))) << e.what();
        EXPECT_TRUE(e.message().contains("« ENQUETE.MDB »")) << e.what();
        // Neither SQLite's English text nor strerror's may appear, in any case.
        EXPECT_FALSE(e.message().contains(sqlite3_errstr(c.code), Qt::CaseInsensitive)) << e.what();
        if (c.erreurSysteme != 0) {
            EXPECT_FALSE(e.message().contains(std::strerror(c.erreurSysteme), Qt::CaseInsensitive))
                << e.what();
        }
    }
    // The advised check command quotes a file name that contains blanks.
    EXPECT_TRUE(moteur::erreurSqlite(SQLITE_CORRUPT, "ÉTÉ 2026.MDB")
                    .message()
                    .contains(R"(« miravel-outil verifier "ÉTÉ 2026.MDB" »)"));
}

// An error's parts are put together in one way, whoever shows it: what failed, the cause,
// then what to do; a message given whole stays as it is.
TEST(ErreurMoteurTest, LesPartiesSAssemblentEnUnePhrase) {
    using N = ErreurMoteur::Nature;
    // The parts are joined as "echec : detail. conseil". A missing part drops its separator, and
    // no period is added to a text that already ends with one.
    const struct {
        ErreurMoteur::Parties parties;
        const char* message;
    } cas[] = {
        {{"L'accès a échoué", "disque absent", {}}, "L'accès a échoué : disque absent."},
        {{"Refusé", {}, "Réessayez."}, "Refusé. Réessayez."},
        {{"Refusé", "pas de droit", "Demandez-le."}, "Refusé : pas de droit. Demandez-le."},
        {{"Une phrase entière.", {}, {}}, "Une phrase entière."},
    };
    for (const auto& c : cas) {
        const ErreurMoteur e(N::Autre, c.parties);
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        // what() holds the same sentence in UTF-8.
        EXPECT_STREQ(e.what(), c.message);
    }
    // A damaged survey's error keeps its parts apart: what failed, the cause, then advice that
    // begins with the ban on writes.
    const ErreurMoteur abimee = moteur::erreurSqlite(SQLITE_CORRUPT, "ENQUETE.MDB");
    EXPECT_EQ(abimee.parties().echec, "L'enquête « ENQUETE.MDB » est endommagée");
    EXPECT_EQ(abimee.parties().detail, "certaines de ses pages sont illisibles");
    EXPECT_TRUE(abimee.parties().conseil.startsWith("Rien n'y sera plus écrit"));
}

// What verifierAcces expects an opening to allow: read and write, read only, refused until
// repaired, or refused outright.
enum class Acces { Modifiable, LectureSeule, AReparer, Illisible };

// What another user meets opening `fichier`, as that user.
void verifierAcces(const QString& fichier, Acces attendu) {
    // Opened once only to see whether the opening is refused.
    const auto refus = attraper([&] { Database::OpenDatabase(fichier); });
    // Both refusals are checked by their exact message, and nothing else is tried.
    if (attendu == Acces::Illisible || attendu == Acces::AReparer) {
        ASSERT_TRUE(refus.has_value());
        EXPECT_EQ(refus->message(),
                  attendu == Acces::Illisible
                      ? QString("Impossible d'ouvrir l'enquête : vous n'avez pas le droit de "
                                "lire « %1 ».")
                            .arg(fichier)
                      : QString("L'enquête « %1 » doit être remise en état après un arrêt "
                                "brutal, mais elle est en lecture seule : ouvrez-la depuis un "
                                "compte qui peut la modifier.")
                            .arg(fichier));
        return;
    }
    ASSERT_FALSE(refus.has_value()) << refus->what();
    // Opened again to work, since the first opening was discarded.
    auto base = Database::OpenDatabase(fichier);
    auto rs = base->OpenRecordset("QUESTION");
    EXPECT_EQ(rs->valeur("Nom"), "A");
    EXPECT_EQ(base->lectureSeule(), attendu == Acces::LectureSeule);
    // A value write and a schema change, each needing write access.
    const std::function<void()> ecritures[] = {
        [&] { rs->ecrireValeur("Ville", "Lyon"); },
        [&] {
            base->appendField("QUESTION", {"Note", TypeChamp::Texte, 5});
        },
    };
    for (const auto& ecriture : ecritures) {
        const auto erreur = attraper(ecriture);
        // On a writable survey both writes succeed and change the 'libre' copy, which is why the
        // first run does not compare that copy's bytes.
        if (attendu == Acces::Modifiable) {
            EXPECT_FALSE(erreur.has_value()) << erreur->what();
            continue;
        }
        // A protected survey refuses each write before it starts, with SansDroitDEcriture.
        ASSERT_TRUE(erreur.has_value());
        EXPECT_EQ(erreur->nature(), N::SansDroitDEcriture);
        EXPECT_EQ(erreur->message(), QString("L'enquête « %1 » est en lecture seule (fichier ou "
                                             "dossier protégé) : elle peut être consultée, pas "
                                             "modifiée.")
                                         .arg(fichier));
    }
}

// Root ignores permissions: this test runs again as another user, for whom the file or its
// folder is protected. A protected survey opens for reading, and a write is refused before it
// begins (a rollback journal needs the folder too).
TEST_F(MoteurTest, DroitsDeLUtilisateur) {
    using P = QFile::Permission;
    // Others may read the file but not change it; the owner keeps every right.
    const QFile::Permissions lecture = P::ReadOwner | P::WriteOwner | P::ReadOther;
    const QFile::Permissions ecriture = lecture | P::WriteOther;
    // Others may enter and read the folder but not create files in it, so no journal can be made
    // there.
    const QFile::Permissions dossierFerme = lecture | P::ExeOwner | P::ExeOther;
    // The same folder, with others also allowed to create files.
    const QFile::Permissions dossierOuvert = dossierFerme | P::WriteOther;
    const struct {
        const char* dossier;
        QFile::Permissions fichier, dossierPermis;
        Acces attendu;
    } cas[] = {
        {"libre", ecriture, dossierOuvert, Acces::Modifiable},
        {"fichier-protege", lecture, dossierOuvert, Acces::LectureSeule},
        {"dossier-protege", ecriture, dossierFerme, Acces::LectureSeule},
        {"journal-a-rejouer", lecture, dossierFerme, Acces::AReparer},
        {"illisible", P::ReadOwner | P::WriteOwner, dossierOuvert, Acces::Illisible},
    };
    // Set when this is the rerun as the other user: it moves to the prepared folder, checks each
    // case and stops.
    if (const auto ici = dossierDeRelance()) {
        QDir::setCurrent(*ici);
        for (const auto& c : cas) {
            SCOPED_TRACE(c.dossier);
            verifierAcces(QString(c.dossier) + "/ENQUETE.MDB", c.attendu);
        }
        return;
    }
    // The first run, as the owner: a survey with row 'A', copied into one folder per case.
    creerEnquete({"A"});
    std::map<QString, QByteArray> avant;
    for (const auto& c : cas) {
        const QString fichier = QString(c.dossier) + "/ENQUETE.MDB";
        QDir().mkdir(c.dossier);
        QFile::copy("ENQUETE.MDB", fichier);
        if (c.attendu == Acces::AReparer) {
            // A crash during commit leaves a hot journal beside this copy. With both the file and
            // the folder closed to writing, the other user can't replay it.
            ASSERT_EQ(mourirEnEcrivant(true, 400, fichier), 0);
        }
        // The bytes are taken before the rights change, to show the rerun wrote nothing.
        avant[c.dossier] = contenuFichier(fichier);
        QFile::setPermissions(fichier, c.fichier);
        QFile::setPermissions(c.dossier, c.dossierPermis);
    }
    // The test folder itself: others may enter it but not create files.
    QFile::setPermissions(dossier.chemin(), dossierFerme);
    // Reruns this test as another user. No result means that can't be done here, and the test ends
    // through CONFINEMENT_IMPOSSIBLE.
    const auto r = relancerCommeAutreUtilisateur(dossier.chemin());
    if (!r)
        CONFINEMENT_IMPOSSIBLE(miravel::test::kSansAutreUtilisateur);
    EXPECT_EQ(r->code, 0) << r->sortie.toStdString() << r->erreur.toStdString();
    // The writable case is skipped because its writes are expected. Every other copy must keep its
    // bytes, and only the crashed one still has its journal.
    for (const auto& c : cas) {
        if (c.attendu == Acces::Modifiable)
            continue;
        SCOPED_TRACE(c.dossier);
        const QString fichier = QString(c.dossier) + "/ENQUETE.MDB";
        EXPECT_EQ(contenuFichier(fichier), avant[c.dossier]);
        EXPECT_EQ(QFile::exists(fichier + "-journal"), c.attendu == Acces::AReparer);
    }
}

// A disk that still has room but can hold no more files: the user is told so, not "disk full"
// nor "protected", and nothing is left behind.
TEST_F(MoteurTest, CreationQuandLeDisqueNePrendPlusDeFichier) {
    // The rerun on the small disk: empty files are made until one can't be, using up the disk's
    // files.
    if (const auto ici = dossierDeRelance()) {
        QDir::setCurrent(*ici);
        for (int i = 0; i < 1000; ++i) {
            QFile f(QString("f%1").arg(i));
            if (!f.open(QIODevice::WriteOnly))
                break;
        }
        // Creating now must fail with the message for a disk that takes no more files, and leave
        // no file behind.
        const auto erreur = attraper([] { Database::CreateDatabase("ENQUETE.MDB"); });
        ASSERT_TRUE(erreur.has_value());
        EXPECT_EQ(erreur->nature(), N::EcritureImpossible);
        EXPECT_EQ(erreur->message(),
                  "Impossible de créer « ENQUETE.MDB » : le disque ne peut plus recevoir de "
                  "nouveau fichier (le nombre maximal de fichiers est atteint).");
        EXPECT_FALSE(QFile::exists("ENQUETE.MDB"));
        return;
    }
    // The option string asks for a 64k disk holding at most 8 files, in the folder 'petit'.
    const auto r = relancerSurPetitDisque(dossier.fichier("petit"), "64k,nr_inodes=8");
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString() << r.erreur.toStdString();
}

// ENQUETE.MDB with a few thousand fiches in QUESTIONNAIRE, whose leaf pages but the first and
// the last are overwritten with garbage: header and schema are sound, the fiches in the middle
// cannot be read. Gives the file's bytes once damaged.
QByteArray enqueteEndommagee() {
    {
        // 3000 rows of 'Fiche n' give the second table many leaf pages.
        auto base = creerEnquete();
        base->Execute("CREATE TABLE QUESTIONNAIRE ");
        base->appendField("QUESTIONNAIRE", {"Nom", TypeChamp::Texte, 50});
        test::connexionSqlite(*base).exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO QUESTIONNAIRE (Nom) SELECT 'Fiche ' || i FROM n");
    }
    // Damages the pages described above; the engine's Database is already closed.
    test::endommagerLesFichesDuMilieu("ENQUETE.MDB");
    return contenuFichier("ENQUETE.MDB");
}

// A damaged survey still opens (the screens meet the damage at their first read and say so),
// and once damage has been met nothing more is written to that file in this run, even through
// a connection opened afterwards.
TEST_F(MoteurTest, UneEnqueteEndommageeNEstPlusEcrite) {
    const QByteArray abimee = enqueteEndommagee();
    const QString message =
        "L'enquête « ENQUETE.MDB » est endommagée : certaines de ses pages sont illisibles. "
        "Rien n'y sera plus écrit pendant cette séance. Vérifiez-la avec la commande "
        "« miravel-outil verifier ENQUETE.MDB » et travaillez sur une sauvegarde.";
    // Each action must fail as BaseEndommagee with the whole message.
    const auto endommagee = [&](const std::function<void()>& action) {
        const auto erreur = attraper(action);
        ASSERT_TRUE(erreur.has_value());
        EXPECT_EQ(erreur->nature(), N::BaseEndommagee);
        EXPECT_EQ(erreur->message(), message);
    };

    // Opening succeeds despite the damage, since the header and schema read fine.
    auto base = Database::OpenDatabase("ENQUETE.MDB");
    auto fiches = base->OpenRecordset("QUESTIONNAIRE");
    EXPECT_EQ(fiches->valeur("Nom"), "Fiche 1");
    // The survey keeps its count: counting reads none of the damaged pages, moving does.
    EXPECT_NO_THROW(fiches->RecordCount());
    // Walking the rows reaches a damaged page and fails; the bound of 3000 keeps the loop finite.
    endommagee([&] {
        for (int i = 0; i < 3000 && !fiches->Eof(); ++i)
            fiches->MoveNext();
    });

    // QUESTION is intact, yet nothing is written to the file any more.
    auto autre = Database::OpenDatabase("ENQUETE.MDB");
    // A connection opened after the damage was met.
    auto questions = autre->OpenRecordset("QUESTION");
    // Every kind of write: a new row, a field, a table, an empty transaction, and a value through
    // the first connection.
    const std::function<void()> ecritures[] = {
        [&] {
            questions->AddNew();
            questions->Update();
        },
        [&] {
            autre->appendField("QUESTION", {"Note", TypeChamp::Texte, 5});
        },
        [&] { autre->Execute("CREATE TABLE NOUVELLE "); },
        [&] { base->enTransaction([] {}); },
        [&] { fiches->MoveFirst(), fiches->ecrireValeur("Nom", "Anne"); },
    };
    for (const auto& ecriture : ecritures)
        endommagee(ecriture);
    // Not a byte changed, and no journal was made.
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), abimee);
    EXPECT_FALSE(QFile::exists("ENQUETE.MDB-journal"));

    // A new survey put in its place, as a creation does it (by renaming), is another file.
    Database::CreateDatabase("NEUVE.MDB")->Execute("CREATE TABLE QUESTION ");
    // rename puts the new file in place of ENQUETE.MDB. Writes to it are allowed, so the ban
    // follows the damaged file, not its name.
    ASSERT_EQ(std::rename("NEUVE.MDB", "ENQUETE.MDB"), 0);
    EXPECT_NO_THROW(Database::OpenDatabase("ENQUETE.MDB")->Execute("CREATE TABLE VISITES "));
}

// Reading the pages slice by slice finds the damage no count would meet, and bars writes like
// any damage found; asked to stop, it reads nothing more. A sound survey reads through.
TEST_F(MoteurTest, LireLesPagesTrouveLesFichesAbimees) {
    // lireLesPages checks this between slices; once it is true, the read stops.
    std::atomic<bool> arret{false};
    {
        auto saine = creerEnquete();
        saine->Execute("CREATE TABLE QUESTIONNAIRE ");
        // 50000 rows with only a key: many pages, all sound.
        test::connexionSqlite(*saine).exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
            "INSERT INTO QUESTIONNAIRE (__ligne) SELECT i FROM n");
    }
    // A sound survey reads through without error.
    EXPECT_NO_THROW(Database::OpenDatabase("ENQUETE.MDB")->lireLesPages(arret));
    ASSERT_EQ(std::remove("ENQUETE.MDB"), 0);

    const QByteArray abimee = enqueteEndommagee();
    // Opened in Verification mode for the page read.
    auto base = Database::OpenDatabase("ENQUETE.MDB", ModeOuverture::Verification);
    // With the stop already asked, the read returns without meeting the damage.
    arret = true;
    EXPECT_NO_THROW(base->lireLesPages(arret));
    arret = false;
    EXPECT_EQ(nature([&] { base->lireLesPages(arret); }), N::BaseEndommagee);
    // A connection opened for work afterwards may not write, because damage was found.
    auto travail = Database::OpenDatabase("ENQUETE.MDB");
    EXPECT_EQ(nature([&] { travail->Execute("CREATE TABLE NOUVELLE "); }), N::BaseEndommagee);
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), abimee);
}

// --- Bound data sources ----------------------------------------------------------------------

// A form: a source on QUESTION and boxes on Nom and Ville, declared in that order.
struct Formulaire {
    // The source is set and the boxes bound before Refresh, which opens the file and fills both
    // boxes from the first row.
    explicit Formulaire(const QString& table = "QUESTION") {
        data.DatabaseName = "ENQUETE.MDB";
        data.RecordSource = table;
        nom.setDataField("Nom");
        ville.setDataField("Ville");
        data.Refresh();
    }
    // Declared before the boxes, so it is built first and destroyed last; each box is built from
    // it.
    Data data;
    ChampLie nom{data};
    ChampLie ville{data};
};

TEST_F(DataTest, RefreshSurLaPremiereLigne) {
    // The survey has rows A and B plus an empty table VIDE.
    creerEnquete({"A", "B"})->Execute("CREATE TABLE VIDE ");
    Data data;
    ChampLie nom(data), absent(data);
    // Before Refresh the source is closed, and both recordset() and database() fail.
    EXPECT_FALSE(data.estOuvert());
    EXPECT_EQ(nature([&] { data.recordset(); }), N::PasDEnregistrementCourant);
    EXPECT_TRUE(nature([&] { data.database(); }).has_value());

    // The boxes are bound before the source has a file; one names a field that doesn't exist.
    nom.setDataField("Nom");
    absent.setDataField("Inexistant");
    // A lower-case file name is found without regard to case.
    data.DatabaseName = "enquete.mdb";
    data.RecordSource = "QUESTION";
    data.Refresh();
    EXPECT_TRUE(data.estOuvert());
    EXPECT_EQ(nom.text(), "A");
    // A box on an unknown field shows empty, and its text is never written.
    EXPECT_EQ(absent.text(), "");
    absent.setText("jamais écrit");
    data.ecrireChampsLies();
    data.recordset().MoveNext();
    EXPECT_EQ(nom.text(), "B");
    // The move reloads every box, so the unknown one is no longer modified.
    EXPECT_FALSE(absent.modifie());

    // Switching to an empty table leaves the set at its end and empties the boxes.
    data.RecordSource = "VIDE";
    data.Refresh();
    EXPECT_TRUE(data.recordset().Eof());
    EXPECT_EQ(nom.text(), "");

    data.DatabaseName = "ABSENT.MDB";
    // A missing file fails the Refresh and leaves the source closed. The earlier file is
    // untouched, and the missing one is not created.
    EXPECT_EQ(nature([&] { data.Refresh(); }), N::FichierIntrouvable);
    EXPECT_FALSE(data.estOuvert());
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A,B");
    EXPECT_FALSE(QFile::exists("ABSENT.MDB"));
}

TEST_F(DataTest, EcritureAvantChaqueDeplacement) {
    creerEnquete({"A", "B", "C"});
    Formulaire f;
    // Typing marks the box modified; nothing is in the file yet.
    f.nom.setText("Anne");
    EXPECT_TRUE(f.nom.modifie());
    // The move first writes the modified box into the row being left, then shows the new row.
    f.data.recordset().MoveNext();
    EXPECT_EQ(colonneDansLeFichier("Nom"), "Anne,B,C");
    EXPECT_EQ(f.nom.text(), "B");
    EXPECT_FALSE(f.nom.modifie());

    // Ville is typed on B and written when moving to C.
    f.ville.setText("Lyon");
    f.data.recordset().MoveLast();
    EXPECT_EQ(colonneDansLeFichier("Ville"), "-,Lyon,-");
    EXPECT_EQ(f.nom.text(), "C");

    // A refused value stops the move: still on C, the text kept as typed.
    f.nom.setText("beaucoup trop long");
    // 'beaucoup trop long' exceeds Nom's 10 characters: the write fails and the move is not made.
    EXPECT_EQ(nature([&] { f.data.recordset().MovePrevious(); }), N::ValeurTropLongue);
    EXPECT_EQ(f.data.recordset().valeur("Nom"), "C");
    EXPECT_EQ(f.nom.text(), "beaucoup trop long");
    EXPECT_TRUE(f.nom.modifie());
    EXPECT_EQ(colonneDansLeFichier("Nom"), "Anne,B,C");
}

TEST_F(DataTest, EcritureALaFermeture) {
    // Every way a source or its box can close must first write the pending text.
    const struct {
        const char* cas;
        // Takes the pointers by reference so a case can destroy the source and the box in either
        // order.
        std::function<void(std::unique_ptr<Data>&, std::unique_ptr<ChampLie>&)> fermer;
    } cas[] = {
        {"Refresh",
         [](auto& d, auto&) {
             d->Refresh();
         }},
        {"ecrireChampsLies",
         [](auto& d, auto&) {
             d->ecrireChampsLies();
         }},
        {"fermerRecordset",
         [](auto& d, auto&) {
             d->fermerRecordset();
         }},
        {"fermerBase",
         [](auto& d, auto&) {
             d->fermerBase();
         }},
        {"Close du recordset",
         [](auto& d, auto&) {
             d->recordset().Close();
         }},
        {"source détruite avant la boîte",
         [](auto& d, auto& c) {
             // Destroys the source while the box still lives, then the box.
             d.reset(), c.reset();
         }},
        {"boîte détruite avant la source",
         [](auto& d, auto& c) {
             c.reset(), d.reset();
         }},
    };
    creerEnquete({"A", "B"});
    int numero = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // A new text for each case, so one case's write can't pass for another's.
        const QString texte = QString("fermeture %1").arg(++numero);
        // Each case reopens the source on row A and types into Ville there.
        auto data = std::make_unique<Data>();
        auto ville = std::make_unique<ChampLie>(*data);
        ville->setDataField("Ville");
        data->DatabaseName = "ENQUETE.MDB";
        data->RecordSource = "QUESTION";
        data->Refresh();
        ville->setText(texte);
        c.fermer(data, ville);
        // The text is on row A only; B's Ville stays NULL.
        EXPECT_EQ(colonneDansLeFichier("Ville"), texte + ",-");
        // If the box survives, its write is done, so it is no longer modified.
        if (ville) {
            EXPECT_FALSE(ville->modifie());
        }
    }
}

TEST_F(DataTest, EcrireChampsLiesToutOuRien) {
    creerEnquete({"A"});
    Formulaire f;
    // Ville is valid and Nom too long, so neither may be written.
    f.ville.setText("Lyon");
    f.nom.setText("beaucoup trop long");
    EXPECT_EQ(nature([&] { f.data.ecrireChampsLies(); }), N::ValeurTropLongue);
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "-");
    // Both boxes keep their text and their modified mark after the refusal.
    EXPECT_TRUE(f.nom.modifie());
    EXPECT_TRUE(f.ville.modifie());

    f.nom.setText("Anne");
    // Once Nom fits, both are written together and both marks clear.
    f.data.ecrireChampsLies();
    EXPECT_EQ(colonneDansLeFichier("Nom"), "Anne");
    EXPECT_EQ(colonneDansLeFichier("Ville"), "Lyon");
    EXPECT_FALSE(f.nom.modifie());
    EXPECT_FALSE(f.ville.modifie());
}

TEST_F(DataTest, SansLigneCouranteLesTextesSontGardes) {
    creerEnquete({"A", "B"});
    Formulaire f;
    // Deleting A leaves the source with no current row.
    f.data.recordset().Delete();
    f.nom.setText("Zoé");
    // Writing with no row neither throws nor drops the typed text.
    EXPECT_NO_THROW(f.data.ecrireChampsLies());
    EXPECT_TRUE(f.nom.modifie());
    EXPECT_EQ(f.nom.text(), "Zoé");
    // Moving to B reloads the box, replacing 'Zoé' with B's name.
    f.data.recordset().MoveFirst();
    EXPECT_EQ(f.nom.text(), "B");

    // Deleted by another program meanwhile: the same, no crash.
    Database::OpenDatabase("ENQUETE.MDB")->OpenRecordset("QUESTION")->Delete();
    // B has been deleted by another connection while the source sat on it.
    f.nom.setText("Zoé");
    EXPECT_NO_THROW(f.data.ecrireChampsLies());
    EXPECT_TRUE(f.nom.modifie());
    // No row is left, and the write made none.
    EXPECT_EQ(f.data.recordset().RecordCount(), 0);
    EXPECT_EQ(dansLeFichier("SELECT count(*) FROM QUESTION"), "0");
}

TEST_F(DataTest, SetDataFieldRelitLaLigne) {
    creerEnquete({"A"});
    Formulaire f;
    // Naissance is written straight into A, then Nom's box is typed into.
    f.data.recordset().ecrireValeur("Naissance", "3/4/1970");
    f.nom.setText("change");
    // Rebinding rereads the row: the box shows the date, the typed text is dropped and the box is
    // no longer modified.
    f.nom.setDataField("Naissance");
    EXPECT_EQ(f.nom.text(), "03/04/1970");
    EXPECT_FALSE(f.nom.modifie());
    f.nom.setDataField("Absent");
    EXPECT_EQ(f.nom.text(), "");
    // The discarded text never reached Nom.
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A");
}

TEST_F(DataTest, DeuxSourcesSurLeMemeFichier) {
    {
        // QUESTION holds rows A and B; QUESTIONNAIRE holds '1' and '2'.
        auto base = creerEnquete({"A", "B"});
        base->Execute("CREATE TABLE QUESTIONNAIRE ");
        base->appendField("QUESTIONNAIRE", {"Numero", TypeChamp::Texte, 5});
        auto rs = base->OpenRecordset("QUESTIONNAIRE");
        for (const char* n : {"1", "2"}) {
            rs->AddNew();
            rs->ecrireValeur("Numero", n);
            rs->Update();
        }
    }
    // Two sources on the same file, each with its own record set and current row.
    Formulaire question;
    Data questionnaire;
    ChampLie numero(questionnaire);
    numero.setDataField("Numero");
    questionnaire.DatabaseName = "ENQUETE.MDB";
    questionnaire.RecordSource = "QUESTIONNAIRE";
    questionnaire.Refresh();

    // Each source writes its box when it moves; the last texts go in through ecrireChampsLies, in
    // either order.
    question.nom.setText("Anne");
    numero.setText("9");
    question.data.recordset().MoveNext();
    questionnaire.recordset().MoveNext();
    question.nom.setText("Bob");
    numero.setText("8");
    questionnaire.ecrireChampsLies();
    question.data.ecrireChampsLies();
    EXPECT_EQ(colonneDansLeFichier("Nom"), "Anne,Bob");
    EXPECT_EQ(colonneDansLeFichier("Numero", "QUESTIONNAIRE"), "9,8");

    // A third form opened afterwards sees the committed 'Anne'.
    Formulaire autreVue;
    EXPECT_EQ(autreVue.nom.text(), "Anne");
}

// A source that shares another's database reads through it while it is open on the same
// survey, writes there as its own would, and opens its own once the main one has let go.
TEST_F(DataTest, UneSourceLitParLaBaseDeLaPrincipale) {
    creerEnquete({"A", "B"});
    auto principale = std::make_unique<Formulaire>();
    Data liee;
    ChampLie nom(liee);
    nom.setDataField("Nom");
    // Set before Refresh, so the Refresh uses the main source's open Database.
    liee.partagerLaBaseDe(principale->data);
    liee.DatabaseName = "ENQUETE.MDB";
    liee.RecordSource = "QUESTION";
    liee.Refresh();
    // The same Database object, not only the same file.
    EXPECT_EQ(&liee.database(), &principale->data.database());
    liee.recordset().MoveNext();
    nom.setText("Bob");
    // Written through the shared connection and committed to the file.
    liee.ecrireChampsLies();
    EXPECT_EQ(colonneDansLeFichier("Nom"), "A,Bob");

    liee.DatabaseName = "./ENQUETE.MDB"; // another name: its own opening
    liee.Refresh();
    EXPECT_NE(&liee.database(), &principale->data.database());
    liee.DatabaseName = "ENQUETE.MDB";
    // With the main source gone, the same name opens a Database of its own, and the box shows row
    // A.
    principale.reset();
    liee.Refresh();
    EXPECT_EQ(nom.text(), "A");
}

// A fiche of two hundred questions is shown with one read of its row, not one per question.
TEST_F(DataTest, LierDeNombreuxChampsLitLaLigneUneFois) {
    {
        auto base = creerEnquete({"Anne"});
        // 200 text fields, Q0 to Q199, after Nom, Naissance and Ville.
        for (int i = 0; i < 200; ++i)
            base->appendField("QUESTION", {QString("Q%1").arg(i), TypeChamp::Texte, 50});
        // Only the last field holds a value.
        test::connexionSqlite(*base).exec("UPDATE QUESTION SET Q199 = 'fin'");
    }
    Data data;
    data.DatabaseName = "ENQUETE.MDB";
    data.RecordSource = "QUESTION";
    data.Refresh();
    std::vector<std::unique_ptr<ChampLie>> boites;
    std::vector<std::pair<ChampLie*, QString>> liens;
    for (int i = 0; i < 200; ++i) {
        boites.push_back(std::make_unique<ChampLie>(data));
        liens.emplace_back(boites.back().get(), QString("Q%1").arg(i));
    }
    int lectures = 0;
    // Counts each statement SQLite starts on the source's connection; the callback adds one and
    // returns 0.
    sqlite3_trace_v2(
        test::connexionSqlite(data.database()).getHandle(), SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void*) { return ++*static_cast<int*>(n), 0; }, &lectures);
    // Binds all 200 boxes in one call.
    data.lierChamps(liens);
    // Tracing is switched off before the checks.
    sqlite3_trace_v2(test::connexionSqlite(data.database()).getHandle(), 0, nullptr, nullptr);
    // One statement read the whole row for every box.
    EXPECT_EQ(lectures, 1);
    EXPECT_EQ(boites[199]->DataField(), "Q199");
    EXPECT_EQ(boites[199]->text(), "fin");
    EXPECT_EQ(boites[0]->text(), "");
}

// The second row's text lies mostly on an overflow page that a failing disk spoiled: its key
// is found, its text cannot be read. The move fails as a whole and the source stays on the row
// its boxes show.
TEST_F(DataTest, UnDeplacementQuiNePeutLireLaLigneNeBougePas) {
    // Bob's Ville, 20000 'x', is too long for one page and spills onto overflow pages.
    test::connexionSqlite(*creerEnquete({"Anne"}))
        .exec("INSERT INTO QUESTION (Nom, Ville) VALUES ('Bob', printf('%.*c', 20000, 'x'))");
    qint64 page = 0, taille = 0;
    {
        SQLite::Database lecture("ENQUETE.MDB", SQLite::OPEN_READONLY);
        taille = lecture.execAndGet("PRAGMA page_size").getInt64();
        // dbstat lists QUESTION's pages; the first overflow page by path is taken.
        page = lecture
                   .execAndGet("SELECT pageno FROM dbstat WHERE name = 'QUESTION' AND "
                               "pagetype = 'overflow' ORDER BY path LIMIT 1")
                   .getInt64();
    }
    QFile f("ENQUETE.MDB");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages are numbered from 1, so page p starts at (p - 1) × page size: page 3 of 4096 bytes
    // starts at 8192.
    f.seek((page - 1) * taille);
    // The whole page is overwritten so its content can't be read.
    f.write(QByteArray(taille, '\xA5'));
    f.close();

    Formulaire vue;
    ASSERT_EQ(vue.nom.text(), "Anne");
    // The move to Bob finds his key but can't read his text, so it fails as damage.
    EXPECT_EQ(nature([&] { vue.data.recordset().MoveNext(); }), N::BaseEndommagee);
    // The source and its boxes stay on Anne.
    EXPECT_EQ(vue.nom.text(), "Anne");
    EXPECT_EQ(vue.data.recordset().valeur("Nom"), "Anne");
}

TEST_F(DataTest, UnMillionDeLignesSansAttendre) {
    // A million rows, n1 to n1000000, inserted in one statement.
    test::connexionSqlite(*creerEnquete())
        .exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
              "INSERT INTO QUESTION (Nom) SELECT 'n' || i FROM n");
    Formulaire f;
    EXPECT_EQ(f.nom.text(), "n1");
    // Counts the SQLite instructions, by thousands: walking the table would take millions.
    int milliers = 0;
    sqlite3* handle = test::connexionSqlite(f.data.database()).getHandle();
    // The handler runs every 1000 SQLite virtual-machine instructions and adds one; returning 0
    // lets the work go on.
    sqlite3_progress_handler(
        handle, 1000, [](void* n) { return ++*static_cast<int*>(n), 0; }, &milliers);
    auto& rs = f.data.recordset();
    rs.MoveLast();
    EXPECT_EQ(f.nom.text(), "n1000000");
    EXPECT_EQ(rs.RecordCount(), 1000000);
    rs.MoveFirst();
    rs.MoveNext();
    EXPECT_EQ(f.nom.text(), "n2");
    rs.MovePrevious();
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    EXPECT_EQ(f.nom.text(), "n1");
    // Fewer than 20000 instructions cover MoveLast, RecordCount, MoveFirst, MoveNext and
    // MovePrevious, so moves go by key and the count is not made by reading the million rows.
    EXPECT_LT(milliers, 20);
}

// --- Row counts kept by the survey ----------------------------------------------------------

// The count of `table` as the survey keeps it, as the engine gives it, and as its rows say.
void verifierCompte(Recordset& rs, long long attendu, const QString& table = "QUESTION",
                    const QString& fichier = "ENQUETE.MDB") {
    // The count kept in the hidden __comptes table must equal both a real count(*) and
    // RecordCount.
    EXPECT_EQ(
        dansLeFichier(QString("SELECT lignes FROM __comptes WHERE nom_table = '%1'").arg(table),
                      fichier),
        QString::number(attendu));
    EXPECT_EQ(dansLeFichier(QString("SELECT count(*) FROM %1").arg(table), fichier),
              QString::number(attendu));
    EXPECT_EQ(rs.RecordCount(), attendu);
}

// Whatever writes the rows (the engine, a rollback, another connection, another program, a
// question added or dropped, a crash), the kept count is the number of rows.
TEST_F(MoteurTest, LeCompteTenuSuitChaqueEcriture) {
    // Rows A, B, C.
    auto base = creerEnquete({"A", "B", "C"});
    auto rs = base->OpenRecordset("QUESTION");
    verifierCompte(*rs, 3);

    // Never a survey table, never one to make.
    EXPECT_EQ(base->tables(), QStringList{"QUESTION"});
    EXPECT_FALSE(base->tableExiste("__comptes"));
    EXPECT_EQ(nature([&] { base->OpenRecordset("__COMPTES"); }), N::TableInconnue);
    EXPECT_EQ(attraper([&] { base->Execute("CREATE TABLE __Comptes"); })->message(),
              "Le nom de table « __Comptes » est réservé à Miravel.");

    // Deletes A.
    rs->MoveFirst();
    rs->Delete();
    verifierCompte(*rs, 2);
    // Add, then cancel: the transaction is rolled back, the count with it.
    EXPECT_THROW(base->enTransaction([&] {
        rs->AddNew();
        rs->ecrireValeur("Nom", "D");
        rs->Update();
        // Within the transaction the count already includes D.
        EXPECT_EQ(rs->RecordCount(), 3);
        throw std::runtime_error("annulé");
    }),
                 std::runtime_error);
    verifierCompte(*rs, 2);

    // Adding and dropping fields must neither lose nor reset the count.
    base->appendField("QUESTION", {"Note", TypeChamp::Texte, 5});
    base->deleteField("QUESTION", "Note");
    base->deleteField("QUESTION", "Naissance");
    verifierCompte(*rs, 2);

    {
        // A second engine connection adds an empty row.
        auto autre = Database::OpenDatabase("ENQUETE.MDB");
        auto lignes = autre->OpenRecordset("QUESTION");
        lignes->AddNew();
        lignes->Update();
    }
    verifierCompte(*rs, 3);
    // Plain SQL on the engine's connection, not engine calls, and the count still follows: it is
    // kept in the file itself.
    test::connexionSqlite(*base).exec("INSERT INTO QUESTION (Nom) VALUES ('E'), ('F')");
    {
        // Another program deletes one row and inserts one.
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        autre.exec("DELETE FROM QUESTION WHERE Nom = 'B'");
        autre.exec("INSERT INTO QUESTION (Nom) VALUES ('G')");
    }
    verifierCompte(*rs, 5);
    {
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        // Deleting every row brings the count to 0.
        autre.exec("DELETE FROM QUESTION");
    }
    verifierCompte(*rs, 0);
    // The record set closes; base stays open for the copy.
    rs->Close();

    // Copied table by table: the copy keeps its own counts, and no count is copied as a table.
    auto copie = Database::CreateDatabase("COPIE.MDB");
    test::connexionSqlite(*base).exec("INSERT INTO QUESTION (Nom) VALUES ('H')");
    copierTables(*base, *copie);
    EXPECT_EQ(copie->tables(), QStringList{"QUESTION"});
    verifierCompte(*copie->OpenRecordset("QUESTION"), 1, "QUESTION", "COPIE.MDB");
    // comptesFaux and verifierIntegrite find nothing wrong.
    EXPECT_TRUE(base->comptesFaux().empty());
    EXPECT_TRUE(base->verifierIntegrite().isEmpty());
    // base is closed before the children write to the file.
    base.reset();

    // A writer killed in the middle of its write leaves the count of what was committed.
    for (const bool pendantLaValidation : {true, false}) {
        ASSERT_EQ(mourirEnEcrivant(pendantLaValidation, pendantLaValidation ? 400 : 3000), 0);
        auto reprise = Database::OpenDatabase("ENQUETE.MDB");
        verifierCompte(*reprise->OpenRecordset("QUESTION"), 1);
    }
}

// An import adds its fiches in one transaction; a trial import adds none.
TEST_F(MoteurTest, LeCompteTenuSuitUnImport) {
    // A survey with one fiche in the questionnaire table.
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    for (const bool essai : {true, false}) {
        // A fresh buffer for each pass: a header line and two fiches, with CRLF line ends.
        QBuffer tampon;
        tampon.setData("Nom\r\nDurand\r\nMartin\r\n");
        tampon.open(QIODevice::ReadOnly);
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        // The trial import must report no problem and add nothing, so 1 fiche stays; the real
        // import makes 3.
        EXPECT_EQ(csv::importer(*base, tampon, essai).nombreProblemes, 0);
        verifierCompte(*base->OpenRecordset(schema::kQuestionnaire), essai ? 1 : 3,
                       schema::kQuestionnaire);
    }
}

// A survey made before the counts were kept: the program's first opening for work gives it
// them, in one go; a check or an opening for reading writes nothing and counts the rows.
TEST_F(MoteurTest, UneEnqueteAncienneRecoitSesComptesALaPremiereOuverture) {
    const QString questionnaire = schema::kQuestionnaire;
    // The rerun on the protected folder: the old survey opens read-only and still counts its one
    // fiche from its rows.
    if (const auto ici = dossierDeRelance()) {
        QDir::setCurrent(*ici);
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        EXPECT_TRUE(base->lectureSeule());
        EXPECT_EQ(base->OpenRecordset(questionnaire)->RecordCount(), 1);
        return;
    }
    // Counts objects whose name begins with __comptes; the underscores are escaped because _
    // matches any single character in LIKE.
    const QString comptes =
        "SELECT count(*) FROM sqlite_schema WHERE name LIKE '\\_\\_comptes%' ESCAPE '\\'";
    // Makes an old survey: a fresh one, then the four count triggers on each of four tables and
    // the count table are dropped, and VACUUM rewrites the file.
    const auto ancienne = [&] {
        QFile::remove("ENQUETE.MDB");
        test::enqueteAvecUneFiche("ENQUETE.MDB");
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        for (const char* table : {"QUESTIONNAIRE", "QUESTION", "EMPLOI", "LOISIRS"})
            for (const char* sens : {"ajout", "retrait", "remplacement", "renumerotation"})
                autre.exec(QString("DROP TRIGGER __comptes_%1_%2").arg(sens, table).toStdString());
        autre.exec("DROP TABLE __comptes; VACUUM");
    };

    ancienne();
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    // No count object is left.
    EXPECT_EQ(dansLeFichier(comptes), "0");
    // A check refuses nothing, finds the one fiche and leaves every byte as it was.
    const BilanEnquete bilan = verifierEnquete("ENQUETE.MDB");
    EXPECT_FALSE(bilan.refus.has_value()) << bilan.refus->toStdString();
    EXPECT_EQ(bilan.fiches, 1);
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant);

    {
        // The first opening for work creates the table and its 16 triggers: 17 objects.
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        EXPECT_EQ(dansLeFichier(comptes), "17");
        auto rs = base->OpenRecordset(questionnaire);
        verifierCompte(*rs, 1, questionnaire);
        rs->AddNew();
        rs->Update();
        verifierCompte(*rs, 2, questionnaire);
        // QUESTION's count, made at that opening, matches its rows.
        EXPECT_EQ(dansLeFichier("SELECT lignes FROM __comptes WHERE nom_table = 'QUESTION'"),
                  dansLeFichier("SELECT count(*) FROM QUESTION"));
    }

    ancienne();
    // The old survey is moved into 'protege' for a read-only rerun.
    QDir().mkdir("protege");
    QFile::rename("ENQUETE.MDB", "protege/ENQUETE.MDB");
    const auto r = test::relancerEnLectureSeule(dossier.fichier("protege"));
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
    EXPECT_EQ(contenuFichier("protege/ENQUETE.MDB"), avant);
    // No journal or other hidden file is left in the folder.
    EXPECT_EQ(QDir("protege").entryList(QDir::Files | QDir::Hidden), QStringList{"ENQUETE.MDB"});
}

// A kept count its rows belie is a cache out of step, not damage: the check makes it again from
// the rows and says so, and the fiches stay as they were.
TEST_F(MoteurTest, UnCompteFauxEstRefaitSansDommage) {
    // A check on a new survey finds nothing to refuse.
    test::enqueteAvecUneFiche("ENQUETE.MDB");
    EXPECT_FALSE(verifierEnquete("ENQUETE.MDB").refus.has_value());
    {
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        // Another program sets a wrong count: 7 for a single fiche.
        autre.exec("UPDATE __comptes SET lignes = 7 WHERE nom_table = 'QUESTIONNAIRE'");
    }
    // The check repairs the count: not damaged, no refusal, one fiche, and a notice that the
    // counts were made again.
    const BilanEnquete bilan = verifierEnquete("ENQUETE.MDB");
    EXPECT_FALSE(bilan.endommagee);
    EXPECT_EQ(bilan.refus, std::nullopt);
    EXPECT_EQ(bilan.fiches, 1);
    EXPECT_TRUE(bilan.avis.value_or("").contains("ils ont été refaits"))
        << bilan.avis.value_or("").toStdString();
    EXPECT_EQ(dansLeFichier("SELECT lignes FROM __comptes WHERE nom_table = 'QUESTIONNAIRE'"), "1");
    // A second check finds nothing to report.
    EXPECT_EQ(verifierEnquete("ENQUETE.MDB").avis, std::nullopt);
}

// What another program adds to a survey (a trigger may delete fiches at the next insert, even
// under the name of one of Miravel's) is refused by the check, named, before anything is
// written.
TEST_F(MoteurTest, UnObjetEtrangerEstRefuseEtNomme) {
    // Each addition must be refused and named: a trigger that empties the table, an engine trigger
    // replaced by one that empties another table, a view, and a table.
    const std::vector<std::pair<const char*, const char*>> ajouts = {
        {"CREATE TRIGGER piege AFTER INSERT ON QUESTIONNAIRE BEGIN DELETE FROM QUESTIONNAIRE; END",
         "le déclencheur « piege » de la table QUESTIONNAIRE"},
        {"DROP TRIGGER __comptes_ajout_QUESTIONNAIRE; CREATE TRIGGER __comptes_ajout_QUESTIONNAIRE "
         "AFTER INSERT ON QUESTIONNAIRE BEGIN DELETE FROM QUESTION; END",
         "le déclencheur « __comptes_ajout_QUESTIONNAIRE » de la table QUESTIONNAIRE"},
        {"CREATE VIEW fiches AS SELECT * FROM QUESTIONNAIRE", "la vue « fiches »"},
        {"CREATE TABLE journal (quand TEXT)", "la table « journal »"},
    };
    for (const auto& [sql, nomme] : ajouts) {
        SCOPED_TRACE(sql);
        // A fresh survey for each addition, so the additions don't pile up.
        QFile::remove("ENQUETE.MDB");
        test::enqueteAvecUneFiche("ENQUETE.MDB");
        SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE).exec(sql);
        const BilanEnquete bilan = verifierEnquete("ENQUETE.MDB");
        // Refused as damaged, with the object named in the reason.
        EXPECT_TRUE(bilan.endommagee);
        EXPECT_TRUE(bilan.refus.value_or("").contains(QString::fromUtf8(nomme)))
            << bilan.refus.value_or("").toStdString();
    }
}

// The recount of kept groups (a check, the groups of rows added in number) reads stored texts
// plainly and makes each key part once per distinct text: it must find exactly what the
// triggers kept, whatever another program stored: NULL beside an empty text, numbers, a
// comma, texts sharing a long start, dates in any form, and more distinct texts than a first
// table holds.
TEST_F(MoteurTest, LeRecompteTrouveLesGroupesDesDeclencheurs) {
    auto base = creerEnquete();
    // Asks the engine to keep group counts on QUESTION for two keys; everything below needs this
    // to succeed.
    ASSERT_TRUE(base->tenirLesGroupes(
        "QUESTION", {{{"Naissance", 4, std::nullopt}, {"Ville", 0, std::nullopt}}, {"Nom"}}));
    {
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        // Values the engine itself would not store: NULL next to '', integers, a real, a blob, an
        // impossible date, and texts that differ only at their end.
        autre.exec("INSERT INTO QUESTION (Naissance, Ville, Nom) VALUES "
                   "('1980-01-02', 'Lyon', 'A'), ('12/1980', NULL, ''), (NULL, '', NULL), "
                   "('', 'a,b', 42), (1980, 42, 4.5), ('x', 4.5, 'A'), "
                   "('1975-13-45', 'Saint-Étienne-du-Rouvray', 'B'), "
                   "('1975-01-01', 'Saint-Étienne-du-Rouvrax', 'B'), "
                   "('1975-01-01', 'Saint-Étienne-d', X'4142'), ('2001-02-03', X'4142', 'C')");
        // 300 more rows with 97 distinct years and 13 distinct towns.
        autre.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                   "INSERT INTO QUESTION (Naissance, Ville, Nom) SELECT printf('%04d-01-01', "
                   "1900 + i % 97), 'Ville ' || (i % 13), 'n' || i FROM n");
    }
    // The recount agrees with what the triggers kept.
    EXPECT_EQ(base->groupesFaux(), QStringList());
    // Three rows through the engine: a display-form date, a town cut short, and a row of nulls.
    const std::vector<QStringList> ajouts = {{"02/01/1980", "Lyon", "A"},
                                             {"05/05/1975", "Saint-Étienne-du-Ro", ""},
                                             {QString(), QString(), QString()}};
    std::size_t i = 0;
    // Added with Vides::Exacts, so the empty Nom stays '' and the null row stays NULL.
    base->ajouterLignes(
        "QUESTION", {"Naissance", "Ville", "Nom"},
        [&](QStringList& v) {
            if (i == ajouts.size())
                return false;
            v = ajouts[i++];
            return true;
        },
        Vides::Exacts);
    EXPECT_EQ(base->groupesFaux(), QStringList());
    // Another program adds one to a kept count for the Nom key.
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("UPDATE __groupes SET nombre = nombre + 1 WHERE rowid = (SELECT max(rowid) FROM "
              "__groupes WHERE champ = 'Nom')");
    // The mismatch is found and its table named.
    EXPECT_EQ(base->groupesFaux(), QStringList{"QUESTION"});
}

} // namespace
} // namespace miravel
