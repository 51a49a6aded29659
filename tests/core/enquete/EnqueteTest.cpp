// New surveys, as read back from the file itself; what is and is not a survey; names refused.
#include "Enquete.h"

#include "Confinement.h"
#include "DossierTemporaire.h"
#include "EnquetesEssai.h"
#include "FormatAccess.h"
#include "Schema.h"
#include "Serveurs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace miravel;
using miravel::test::contenuFichier;

namespace {

struct Colonne {
    std::string nom, type;
    bool operator==(const Colonne&) const = default;
};

std::vector<Colonne> colonnes(SQLite::Database& db, const std::string& table) {
    std::vector<Colonne> c;
    SQLite::Statement q(
        db, "SELECT name, type FROM pragma_table_info(?) WHERE name <> '__ligne' ORDER BY cid");
    q.bind(1, table);
    while (q.executeStep())
        c.push_back({q.getColumn(0).getString(), q.getColumn(1).getString()});
    return c;
}

QStringList designations(SQLite::Database& db, const std::string& table) {
    QStringList l;
    SQLite::Statement q(db, "SELECT Designation FROM \"" + table + "\" ORDER BY __ligne");
    while (q.executeStep())
        l << QString::fromStdString(q.getColumn(0).getString());
    return l;
}

int nombreDeLignes(SQLite::Database& db, const std::string& table) {
    return db.execAndGet("SELECT count(*) FROM \"" + table + "\"").getInt();
}

// A list on one line: a failure then reads as text.
std::string enLigne(const QStringList& liste) {
    return liste.join(QStringLiteral(" | ")).toStdString();
}

QStringList noms(SQLite::Database& db) {
    QStringList l;
    SQLite::Statement q(db, "SELECT Nom FROM QUESTIONNAIRE ORDER BY __ligne");
    while (q.executeStep())
        l << QString::fromStdString(q.getColumn(0).getString());
    return l;
}

// Many fiches at once, straight into the file.
constexpr const char* kInsererFiches =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
    "INSERT INTO QUESTIONNAIRE (Nom, Loisirs) SELECT 'Fiche ' || i, hex(randomblob(20)) FROM n";

// Leaves `fichier` as a program killed in the middle of a save leaves it: a child process
// rewrites every fiche and adds many in one transaction, with a cache so small that changed pages
// reach the file before any commit, and dies. Pages of committed fiches are changed in the file
// too: the journal beside it is hot, and the only way back to what was saved.
void laisserUneEcritureInterrompue(const QString& fichier) {
    const pid_t enfant = ::fork();
    if (enfant == 0) {
        try {
            SQLite::Database db(fichier.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("PRAGMA cache_size = 2");
            db.exec("BEGIN");
            db.exec("UPDATE QUESTIONNAIRE SET Nom = 'Effacé', Loisirs = hex(randomblob(20))");
            db.exec(kInsererFiches);
            ::_exit(0); // no destructor: nothing may roll the transaction back
        } catch (...) {
            ::_exit(1);
        }
    }
    int etat = 0;
    ASSERT_EQ(::waitpid(enfant, &etat, 0), enfant);
    ASSERT_TRUE(WIFEXITED(etat) && WEXITSTATUS(etat) == 0);
}

class Creation : public test::TestDansDossier {};

TEST_F(Creation, uneEnqueteNeuveALeSchemaEtLesLignesParDefaut) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    SQLite::Database db("ENQUETE.MDB");
    const std::vector<Colonne> attendues = {
        {"Nom", "TEXT(50)"},          {"Prénom", "TEXT(50)"},     {"Date de Naissance", "DATE"},
        {"Sexe", "TEXT(20)"},         {"Taille", "TEXT(10)"},     {"Marié(e)", "TEXT(5)"},
        {"Vie Maritale", "TEXT(10)"}, {"Divorcé(e)", "TEXT(10)"}, {"Veuf(ve)", "TEXT(10)"},
        {"Enfant(s)", "TEXT(10)"},    {"Habitation", "TEXT(15)"}, {"Voiture", "TEXT(10)"},
        {"Loisirs", "TEXT(50)"},      {"Emploi", "TEXT(50)"}};
    EXPECT_EQ(colonnes(db, "QUESTIONNAIRE"), attendues);
    for (const char* table : {"QUESTION", "EMPLOI", "LOISIRS"})
        EXPECT_EQ(colonnes(db, table), (std::vector<Colonne>{{"Designation", "TEXT(50)"}}))
            << table;
    EXPECT_EQ(nombreDeLignes(db, "QUESTIONNAIRE"), 0);
    EXPECT_EQ(designations(db, "QUESTION"),
              (QStringList{"Nom", "Prénom", "Date de Naissance", "Sexe", "Taille", "Marié(e)",
                           "Vie Maritale", "Divorcé(e)", "Veuf(ve)", "Enfant(s)", "Habitation",
                           "Voiture", "Loisirs", "Emploi"}));
    EXPECT_EQ(designations(db, "EMPLOI"),
              (QStringList{
                  "Ouvrier agricol", "Agriculteur", "Fonctionnaire d'état",
                  "Fonctionnaire territorial", "Entreprise Privée", "Cadre fonction publique",
                  "Cadre fonction territorial", "Cadre entreprise privée",
                  "Stagiaire fonction public", "Stagiaire Entreprise Privée", "Etudiant", "Chômeur",
                  "Cadre chômeur", "Retraité fonction publique", "Retraité fonction territorial",
                  "Retraité entreprise privée", "Cadre retraité fonction publique",
                  "Cadre retraité fonction territorial", "Cadre retraité entreprise privée"}));
    EXPECT_EQ(designations(db, "LOISIRS"),
              (QStringList{"Sport", "Musique", "Cinéma", "Lecture", "Bricolage", "Jardinage"}));
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "delete");
    // Nothing but the survey is left in the folder.
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{QStringLiteral("ENQUETE.MDB")});
}

TEST_F(Creation, uneCreationRateeLaisseLAncienneEnqueteIntacte) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    EXPECT_THROW(creerEnquete(QStringLiteral("ENQUETE.MDB"),
                              [](Database&) {
                                  throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                                                     QStringLiteral("disque plein"));
                              }),
                 ErreurMoteur);
    EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{QStringLiteral("ENQUETE.MDB")});
}

TEST_F(Creation, avantDEtreRemplaceeLAncienneEnqueteEstRepareeParSonJournal) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    QStringList enregistrees;
    {
        SQLite::Database db("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        db.exec(kInsererFiches);
        enregistrees = noms(db);
    }
    const QByteArray saine = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    laisserUneEcritureInterrompue(QStringLiteral("ENQUETE.MDB"));
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("ENQUETE.MDB-journal")));
    ASSERT_NE(contenuFichier(QStringLiteral("ENQUETE.MDB")), saine); // pages really reached it

    test::AutreProgramme autre(QStringLiteral("ENQUETE.MDB"));
    {
        const VerrouEcriture verrou =
            preparerRemplacement(QStringLiteral("ENQUETE.MDB"), QStringLiteral("ENQUETE.MDB"));
        // Repaired, and still held: no other program can begin a write before the replacement.
        EXPECT_TRUE(verrou.tenu());
        EXPECT_FALSE(autre.executer("BEGIN IMMEDIATE"));
    }
    EXPECT_TRUE(autre.executer("BEGIN IMMEDIATE"));
    EXPECT_TRUE(autre.executer("ROLLBACK"));

    EXPECT_EQ(enLigne(test::fichiersDuDossier()), "ENQUETE.MDB");
    SQLite::Database db("ENQUETE.MDB");
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    const QStringList lues = noms(db);
    EXPECT_TRUE(lues == enregistrees)
        << lues.size() << " fiches lues, dont " << lues.count(QStringLiteral("Effacé"))
        << " jamais enregistrées ; " << enregistrees.size() << " attendues";
}

TEST_F(Creation, unJournalQueSQLiteNeRejouePasNeSurvitPasAuRemplacement) {
    // A journal whose header was cleared, one that is no journal, one beside no survey: the new
    // survey must not be handed any of them.
    const std::vector<std::pair<bool, QByteArray>> cas = {
        {true, QByteArray(4096, '\0')}, {true, "pas un journal"}, {false, QByteArray(512, 'x')}};
    for (const auto& [ancienne, journal] : cas) {
        QFile::remove(QStringLiteral("ENQUETE.MDB"));
        if (ancienne)
            test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
        test::ecrireFichier(QStringLiteral("ENQUETE.MDB-journal"), journal);
        creerEnquete(QStringLiteral("ENQUETE.MDB"));
        EXPECT_EQ(enLigne(test::fichiersDuDossier()), "ENQUETE.MDB");
        SQLite::Database db("ENQUETE.MDB");
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
        EXPECT_EQ(nombreDeLignes(db, "QUESTIONNAIRE"), 0);
    }
}

// Another program has begun a write: before its first changed page SQLite has made no
// journal, and only its lock tells. The survey is not replaced under it, whatever lock it
// holds, and its save then goes through into the survey still in place.
TEST_F(Creation, uneEnqueteQuUnAutreProgrammeEcritNEstPasRemplacee) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    const std::string martin = "INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Martin')";
    struct Cas {
        std::string debut, fin;
        bool journal;
    };
    const std::vector<Cas> cas = {{"BEGIN IMMEDIATE", martin + "; COMMIT", false},
                                  {"BEGIN IMMEDIATE; " + martin, "COMMIT", true},
                                  {"BEGIN EXCLUSIVE", martin + "; COMMIT", false}};
    QStringList attendus = {QStringLiteral("Dupont")};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.debut);
        test::AutreProgramme autre(QStringLiteral("ENQUETE.MDB"));
        ASSERT_TRUE(autre.executer(c.debut));
        ASSERT_EQ(QFileInfo::exists(QStringLiteral("ENQUETE.MDB-journal")), c.journal);
        try {
            creerEnquete(QStringLiteral("ENQUETE.MDB"));
            ADD_FAILURE() << "remplacée pendant qu'un autre programme l'écrit";
        } catch (const ErreurMoteur& e) {
            EXPECT_EQ(e.nature(), ErreurMoteur::Nature::BaseOccupee);
            EXPECT_TRUE(e.message().contains(QStringLiteral("« ENQUETE.MDB » est en cours "
                                                            "d'écriture par un autre programme")))
                << e.message().toStdString();
        }
        EXPECT_TRUE(autre.executer(c.fin));
        attendus << QStringLiteral("Martin");
        SQLite::Database db("ENQUETE.MDB");
        EXPECT_EQ(enLigne(noms(db)), enLigne(attendus));
        EXPECT_EQ(enLigne(test::fichiersDuDossier()), "ENQUETE.MDB");
    }
    // Free again, it is replaced.
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("ENQUETE.MDB")), 0);
}

// The number of a process that has just ended.
pid_t processusTermine() {
    const pid_t enfant = ::fork();
    if (enfant == 0)
        ::_exit(0);
    ::waitpid(enfant, nullptr, 0);
    return enfant;
}

TEST_F(Creation, lesRestesDeCreationsInterrompuesSontEffacesParLaSuivante) {
    const QString mort = QString::number(processusTermine());
    const QString vivant = QString::number(::getpid());
    const QStringList restes = {"~ENQUETE.MDB." + mort + "-0.tmp",
                                "~ENQUETE.MDB." + mort + "-0.tmp-journal",
                                "~AUTRE.MDB." + mort + "-12.tmp-journal"};
    const QStringList gardes = {
        // a creation still running
        "~AUTRE.MDB." + vivant + "-0.tmp", "~AUTRE.MDB." + vivant + "-0.tmp-journal",
        // names no creation makes
        "~ENQUETE.MDB.0" + mort + "-0.tmp", "~ENQUETE.MDB." + mort + "-01.tmp",
        "~ENQUETE.MDB." + mort + ".tmp", "~ENQUETE.MDB." + mort + "-0.tmp.bak",
        "~ENQUETE.MDB." + mort + "-0.tmpx", "~." + mort + "-0.tmp",
        "ENQUETE.MDB." + mort + "-0.tmp", "~ENQUETE.MDB.-" + mort + "-0.tmp",
        "~ENQUETE.MDB.99999999999-0.tmp"};
    for (const QString& nom : restes + gardes)
        test::ecrireFichier(nom, "x");
    ASSERT_TRUE(QDir().mkdir("~DOSSIER.MDB." + mort + "-0.tmp"));

    creerEnquete(QStringLiteral("NOUVELLE.MDB"));

    QStringList attendus = gardes + QStringList{QStringLiteral("NOUVELLE.MDB")};
    QStringList restants = test::fichiersDuDossier();
    attendus.sort();
    restants.sort();
    EXPECT_EQ(enLigne(restants), enLigne(attendus));
    EXPECT_TRUE(QFileInfo(QDir().filePath("~DOSSIER.MDB." + mort + "-0.tmp")).isDir());
}

TEST_F(Creation, lesNomsQueLeSystemeDeFichiersRefuseSontRefusesAvantTout) {
    const QStringList refuses = {
        QStringLiteral("../DEHORS.MDB"), QStringLiteral("a/b.MDB"),
        QStringLiteral("a\\b.MDB"),      QStringLiteral("*.MDB"),
        QStringLiteral("A?.MDB"),        QStringLiteral("A\x01.MDB"),
        QStringLiteral("A:B.MDB"),       QString(300, u'A') + QStringLiteral(".MDB")};
    test::enqueteAvecUneFiche(QStringLiteral("A.MDB")); // a wildcard must not reach it
    for (const QString& nom : refuses)
        EXPECT_TRUE(refusNomEnquete(nom).has_value()) << nom.toStdString();
    for (const QString& nom : {QStringLiteral("*.MDB"), QStringLiteral("A?.MDB")})
        EXPECT_THROW(creerEnquete(nom), ErreurMoteur) << nom.toStdString();
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{QStringLiteral("A.MDB")});
    // What the creation screen may produce is accepted, odd as it looks.
    for (const QString& nom :
         {QStringLiteral(".MDB"), QStringLiteral("A.MDBX"), QStringLiteral("ÉTÉ 2026.MDB")})
        EXPECT_FALSE(refusNomEnquete(nom).has_value()) << nom.toStdString();
}

// The one rule of a survey's name, for the screens and the tool alike: what the chooser would
// list, and nothing a file name cannot hold.
TEST(NomEnquete, unNomDEnqueteFinitParMdbApresAutreChoseQueDesBlancs) {
    using D = DefautNomEnquete;
    const std::pair<QString, std::optional<D>> cas[] = {
        {"", D::Vide},
        {"   ", D::Vide},
        {".mdb", D::Vide},
        {"  .MDB", D::Vide},
        {"enquete", D::SansExtension},
        {"A.MDBX", D::SansExtension},
        {"a.mdb ", D::SansExtension},
        {"x.mdb", std::nullopt},
        {"ENQUETE.Mdb", std::nullopt},
        {"ÉTÉ 2026.MDB", std::nullopt},
        {"A.MDBX.MDB", std::nullopt},
        {"a:b.mdb", D::Interdit},
        {"a/b.mdb", D::Interdit},
        {"*.mdb", D::Interdit},
        {"a\tb.mdb", D::Interdit},
        {"a\nb", D::Interdit}, // the control character is said before the missing extension
        {QString(236, u'A') + ".mdb", std::nullopt}, // 240 bytes
        {QString(236, u'É') + ".mdb", D::Interdit},  // two bytes each on the disk
    };
    for (const auto& [nom, attendu] : cas) {
        const auto refus = verifierNomEnquete(nom);
        ASSERT_EQ(refus.has_value(), attendu.has_value()) << nom.toStdString();
        if (!refus)
            continue;
        EXPECT_EQ(refus->defaut, *attendu) << nom.toStdString();
        EXPECT_FALSE(refus->message.isEmpty());
        // A blank name has nothing to show; any other is named.
        if (!nom.trimmed().isEmpty() && *attendu != D::Interdit) {
            EXPECT_TRUE(refus->message.contains(nom)) << refus->message.toStdString();
        }
    }
}

TEST(NomEnquete, unNomTapeSansMdbLeRecoit) {
    const std::pair<const char*, const char*> cas[] = {
        {"ENQUETE", "ENQUETE.MDB"}, {"A.MDBX", "A.MDBX.MDB"}, {"NORD.MDB", "NORD.MDB"},
        {"nord.mdb", "nord.mdb"},   {"A.B", "A.B.MDB"},       {"", ".MDB"},
    };
    for (const auto& [tape, nom] : cas)
        EXPECT_EQ(completerNomEnquete(QString::fromUtf8(tape)), QString::fromUtf8(nom)) << tape;
}

TEST_F(Creation, ceQuiNEstPasUneEnqueteEstReconnu) {
    creerEnquete(QStringLiteral("BONNE.MDB"));
    test::ecrireFichier(QStringLiteral("TEXTE.MDB"), "ceci est un texte");
    test::ecrireFichier(QStringLiteral("VIDE.MDB"), "");
    QByteArray tronque = contenuFichier(QStringLiteral("BONNE.MDB")).left(1000);
    test::ecrireFichier(QStringLiteral("TRONQUE.MDB"), tronque);
    {
        SQLite::Database autre("AUTRE.MDB", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        autre.exec("CREATE TABLE t (x)");
    }

    EXPECT_FALSE(refusEnquete(QStringLiteral("BONNE.MDB")).has_value());
    EXPECT_FALSE(refusEnquete(QStringLiteral("bonne.mdb")).has_value());
    for (const QString& nom :
         {QStringLiteral("TEXTE.MDB"), QStringLiteral("VIDE.MDB"), QStringLiteral("TRONQUE.MDB"),
          QStringLiteral("AUTRE.MDB"), QStringLiteral("ABSENTE.MDB")}) {
        const QByteArray avant = contenuFichier(nom);
        const auto refus = refusEnquete(nom);
        ASSERT_TRUE(refus.has_value()) << nom.toStdString();
        EXPECT_TRUE(refus->contains(nom)) << refus->toStdString();
        EXPECT_EQ(contenuFichier(nom), avant) << nom.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("ABSENTE.MDB")));
}

// An Access file is known by its first page alone: the engine's name and its version.
TEST(FormatAccess, lEnteteDitJet3OuJet4) {
    const QByteArray jet = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    const auto version = [](char v) {
        return QByteArray(1, v) + QByteArray(3, '\0');
    };
    const struct {
        QByteArray entete;
        FormatAccess format;
    } cas[] = {
        {jet + version(1) + QByteArray(4072, 'x'), FormatAccess::Jet4},
        {jet + version(0), FormatAccess::Jet3},
        {jet + version(2), FormatAccess::Aucun}, // .accdb
        {QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20) + version(2), FormatAccess::Aucun},
        {jet + QByteArray(1, '\1'), FormatAccess::Aucun}, // cut short
        {jet.mid(1) + version(1) + "x", FormatAccess::Aucun},
        {QByteArray("SQLite format 3\0"), FormatAccess::Aucun},
        {QByteArray(), FormatAccess::Aucun},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.entete.toHex().left(60).toStdString());
        EXPECT_EQ(formatAccessDeLEntete(c.entete), c.format);
    }
}

// An Access survey is named as one to bring over, with the command that does it; the file is
// only read. A link to one is not followed.
TEST_F(Creation, uneEnqueteAccessEstAReprendreAvecLOutil) {
    test::ecrireFichier(QStringLiteral("ANCIEN.MDB"),
                        QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24) +
                            QByteArray(4072, '\0'));
    const QByteArray avant = contenuFichier(QStringLiteral("ANCIEN.MDB"));
    const auto refus = refusEnquete(QStringLiteral("ancien.mdb"));
    ASSERT_TRUE(refus.has_value());
    EXPECT_TRUE(refus->contains(QStringLiteral("Access 2000"))) << refus->toStdString();
    EXPECT_TRUE(refus->contains(QStringLiteral("« miravel-outil reprendre ancien.mdb »")))
        << refus->toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("ANCIEN.MDB")), avant);
    EXPECT_EQ(formatAccess(QStringLiteral("ANCIEN.MDB")), FormatAccess::Jet4);
    ASSERT_TRUE(QFile::link(QStringLiteral("ANCIEN.MDB"), QStringLiteral("LIEN.MDB")));
    EXPECT_EQ(formatAccess(QStringLiteral("LIEN.MDB")), FormatAccess::Aucun);
}

TEST_F(Creation, lesChampsIntegresManquantsSontDitsDansLOrdreDesQuestions) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"));
    EXPECT_EQ(enLigne(champsIntegresManquants(*Database::OpenDatabase("ENQUETE.MDB"))), "");
    test::retirerChamps(QStringLiteral("ENQUETE.MDB"), {"Emploi", "Date de Naissance"});
    // A survey touched by hand may spell a field in another case: the screens find it.
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("ALTER TABLE QUESTIONNAIRE RENAME COLUMN Nom TO NOM");
    EXPECT_EQ(enLigne(champsIntegresManquants(*Database::OpenDatabase("ENQUETE.MDB"))),
              "Date de Naissance | Emploi");
}

TEST_F(Creation, laListeDesEnquetesIgnoreLaCasseEtLeReste) {
    for (const char* nom : {"b.mdb", "A.MDB", "c.Mdb", "notes.txt", "d.mdb.tmp"})
        test::ecrireFichier(QString::fromUtf8(nom), "x");
    EXPECT_EQ(listerEnquetes(), (QStringList{"A.MDB", "b.mdb", "c.Mdb"}));
}

} // namespace

namespace {
using EnquetesPartagees = miravel::test::TestDansDossier;
} // namespace

// SERVEUR lists the shared surveys in its order; comments and blank lines are skipped, and
// what is no server address or holds a password is left out with its reason, the line named
// by its number and shown with the password hidden.
TEST_F(EnquetesPartagees, serveurDonneLesAdressesDansLOrdreSansMotDePasse) {
    EXPECT_TRUE(lireServeurs(QStringLiteral(".")).adresses.empty()); // no file
    EXPECT_TRUE(lireServeurs(QStringLiteral(".")).refus.empty());
    EXPECT_FALSE(avertissementServeurs(QStringLiteral("."), {}).has_value());
    miravel::test::ecrireFichier(dossier.fichier(QStringLiteral("SERVEUR")),
                                 "# enquetes du canton\r\n"
                                 "postgresql://agent@serveur.local/enquete_2027?sslmode=require\r\n"
                                 "\r\n"
                                 "   \n"
                                 "postgresql://agent:secret@serveur.local/cachee\n"
                                 "postgres:///locale?host=/tmp&password=x\n"
                                 "NORD.MDB\n"
                                 "  postgres://serveur.local:5433/enquete_2026  \n");
    const ServeursProposes lus = lireServeurs(QStringLiteral("."));
    EXPECT_EQ(lus.adresses,
              (std::vector<QString>{
                  QStringLiteral("postgresql://agent@serveur.local/enquete_2027?sslmode=require"),
                  QStringLiteral("postgres://serveur.local:5433/enquete_2026")}));
    ASSERT_EQ(lus.refus.size(), 3) << lus.refus.join(" | ").toStdString();
    EXPECT_TRUE(lus.refus[0].startsWith(
        "Ligne 5 du fichier SERVEUR laissée de côté, « postgresql://agent:*****@serveur.local/"
        "cachee » : L'adresse de l'enquête partagée contient un mot de passe"))
        << lus.refus[0].toStdString();
    EXPECT_TRUE(lus.refus[1].startsWith("Ligne 6 du fichier SERVEUR laissée de côté, "
                                        "« postgres:///locale?host=/tmp&password=***** »"))
        << lus.refus[1].toStdString();
    EXPECT_EQ(lus.refus[2], "Ligne 7 du fichier SERVEUR laissée de côté, « NORD.MDB » : Ce n'est "
                            "pas une adresse postgresql:// ou postgres://.");
    EXPECT_FALSE(lus.refus.join(" ").contains("secret"));
    const auto avertissement = avertissementServeurs(QStringLiteral("."), lus.refus);
    ASSERT_TRUE(avertissement.has_value());
    EXPECT_TRUE(avertissement->contains(QDir::toNativeSeparators(dossier.fichier("SERVEUR"))))
        << avertissement->toStdString();
    EXPECT_TRUE(avertissement->contains(lus.refus[2]));
}

// A line of SERVEUR is shown with every password libpq would read in it hidden, whatever its
// form; one whose password the patterns cannot hide is not shown at all.
TEST(LigneServeurMontrable, aucunMotDePasseNeSeMontre) {
    const std::pair<const char*, const char*> cas[] = {
        {"postgresql://jean@serveur/e", "postgresql://jean@serveur/e"},
        {"postgresql://jean:Secret42@192.0.2.1/autre", "postgresql://jean:*****@192.0.2.1/autre"},
        {"postgresql://jean:S%40cret@h:5433/e?sslmode=require",
         "postgresql://jean:*****@h:5433/e?sslmode=require"},
        {"postgres://h/e?user=jean&password=Secret42&sslmode=require",
         "postgres://h/e?user=jean&password=*****&sslmode=require"},
        {"host=h dbname=e password='Sec ret'", "host=h dbname=e password=*****"},
        {"host=h PASSWORD = Secret42 dbname=e", "host=h PASSWORD = ***** dbname=e"},
        {"postgresql://h/e?pass%77ord=Secret42", "(non recopiée : elle contient un mot de passe)"},
        {"NORD.MDB", "NORD.MDB"},
    };
    for (const auto& [ligne, attendu] : cas)
        EXPECT_EQ(ligneServeurMontrable(QString::fromUtf8(ligne)), QString::fromUtf8(attendu))
            << ligne;
}

// A list names a shared survey by its database and server only.
TEST(NomEnqueteAffiche, baseEtServeurSansUtilisateur) {
    const std::pair<const char*, const char*> cas[] = {
        {"NORD.MDB", "NORD.MDB"},
        {"postgresql://agent@serveur.local/enquete_2027?sslmode=require",
         "enquete_2027 (serveur.local)"},
        {"postgres://serveur.local:5433/enquete_2026", "enquete_2026 (serveur.local)"},
        {"postgresql:///base_essai?host=%2Ftmp%2Fpg&user=miravel_essai",
         "base_essai (serveur local)"},
        {"postgresql://agent@localhost/sud", "sud (serveur local)"},
    };
    for (const auto& [adresse, attendu] : cas)
        EXPECT_EQ(nomEnqueteAffiche(QString::fromUtf8(adresse)), QString::fromUtf8(attendu))
            << adresse;
}
