// miravel-outil as a script uses it: exit status, French errors, and the fiches it writes.
#include "Confinement.h"
#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "LancerOutil.h"
#include "Schema.h"
#include "Serveurs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using miravel::test::contenuFichier;
namespace test = miravel::test;

namespace {

using test::outil;
using test::Resultat;

// Adds nothing to TestDansDossier. The tests below name files by relative path and list QDir(),
// and they move back to dossier.chemin() after leaving it, so they count on running with the
// test's folder as the current folder.
class Outil : public miravel::test::TestDansDossier {};

// Lists every entry whose name starts with "~", hidden and system ones included, so FIFOs, sockets
// and folders count too. The tool's temporary files, like "~FICHES.csv.<pid>-0.tmp" below, carry
// that prefix, so an empty list means a run left none behind.
QStringList temporaires() {
    return QDir().entryList({"~*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The second creer names the file in lower case and is still refused, with the file's bytes
// unchanged: the existing ENQUETE.MDB counts as the same survey. Only --remplacer goes through,
// and the new survey no longer has the Dupont row inserted by hand.
TEST_F(Outil, creerRefuseUnFichierExistantSaufAvecRemplacer) {
    EXPECT_EQ(outil({"creer", "ENQUETE.MDB"}).code, 0);
    // This Database is a temporary, so the row is written and the connection closed at the end of
    // this statement, before the tool opens the file again.
    SQLite::Database(QStringLiteral("ENQUETE.MDB").toStdString(), SQLite::OPEN_READWRITE)
        .exec("INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Dupont')");
    // A snapshot of the bytes, so the check can show the refusal wrote nothing at all, not merely
    // that the row survived.
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));

    const Resultat refus = outil({"creer", "enquete.mdb"});
    EXPECT_EQ(refus.code, 2);
    EXPECT_TRUE(refus.erreur.contains(QStringLiteral("existe déjà"))) << refus.erreur.toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);

    EXPECT_EQ(outil({"creer", "ENQUETE.MDB", "--remplacer"}).code, 0);
    SQLite::Database db("ENQUETE.MDB");
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt(), 0);
}

// Each case must be refused with status 2 and the tool's prefix. The cases are: no arguments, a
// command without its file, an unknown command, demo without --fiches, a count that is not a
// number or is negative, --fiches given to creer, and names holding ".." or a wildcard.
TEST_F(Outil, lesErreursDeCommandeSontDitesEnFrancais) {
    const std::vector<QStringList> mauvaises = {{},
                                                {"creer"},
                                                {"effacer", "A.MDB"},
                                                {"demo", "A.MDB"},
                                                {"demo", "A.MDB", "--fiches", "beaucoup"},
                                                {"demo", "A.MDB", "--fiches", "-3"},
                                                {"creer", "A.MDB", "--fiches", "3"},
                                                {"creer", "../A.MDB"},
                                                {"creer", "*.MDB"}};
    for (const QStringList& args : mauvaises) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : ")))
            << r.erreur.toStdString();
    }
    // No case may leave a file behind, not even an empty one under the name it refused.
    EXPECT_TRUE(QDir().entryList(QDir::Files).isEmpty());
}

// Help and version go to stdout with status 0, and nothing is created; a command's help names
// its options in French. Unknown options and missing values keep their French refusal.
TEST_F(Outil, laideEtLaVersionSontDonneesEnFrancaisSurLaSortie) {
    // Each entry holds the arguments and the pieces of text that must all appear on stdout.
    const struct {
        QStringList arguments;
        QStringList extraits;
    } aides[] = {
        {{"--help"},
         {"miravel-outil exporter NOM.MDB", "miravel-outil restaurer DOSSIER", "COMMANDE --help"}},
        {{"-h"}, {"miravel-outil creer NOM.MDB"}},
        {{"exporter", "--help"},
         {"Usage :\n  miravel-outil exporter NOM.MDB", "--vers FICHIER.csv", "--remplacer",
          "Options :"}},
        {{"demo", "A.MDB", "--fiches", "3", "-h"}, {"--graine S", "--fiches N"}},
        {{"stats", "-h"}, {"--vie-maritale R", "--question \"LIBELLE=VALEUR\"", "--format F"}},
        {{"--version"}, {"miravel-outil 1.0.0\n"}},
    };
    for (const auto& c : aides) {
        const Resultat r = outil(c.arguments);
        EXPECT_EQ(r.code, 0) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.erreur, QString()) << c.arguments.join(' ').toStdString();
        for (const QString& extrait : c.extraits)
            EXPECT_TRUE(r.sortie.contains(extrait)) << r.sortie.toStdString();
        // The check fails if any English help wording is left in the output.
        EXPECT_FALSE(r.sortie.contains(QStringLiteral("Displays"))) << r.sortie.toStdString();
    }
    // These are refusals by the parser itself: an option before the command, a value missing after
    // --vers, an option given twice, and options that exist for another command but not this one
    // (--remplacer for importer, --fiches for sauvegarder).
    const std::vector<std::pair<QStringList, QString>> refus = {
        {{"--inconnue"}, "option inconnue « --inconnue »"},
        {{"-x", "creer", "A.MDB"}, "option inconnue « -x »"},
        {{"exporter", "A.MDB", "--vers"}, "--vers attend le nom du fichier à écrire."},
        {{"exporter", "A.MDB", "--vers", "a.csv", "--vers", "b.csv"}, "donnée deux fois"},
        {{"importer", "A.MDB", "F.csv", "--essai", "--essai"}, "donnée deux fois"},
        {{"importer", "A.MDB", "F.csv", "--remplacer"}, "option inconnue « --remplacer »"},
        {{"sauvegarder", "../s", "--fiches", "3"}, "option inconnue « --fiches »"},
    };
    for (const auto& [args, motif] : refus) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : ")) &&
                    r.erreur.contains(motif))
            << args.join(' ').toStdString() << " : " << r.erreur.toStdString();
        // A refusal writes nothing on stdout, so a script reading it finds nothing to mistake for
        // a result.
        EXPECT_EQ(r.sortie, QString());
    }
    // After all the help and refusal runs, not even a hidden file or folder is left.
    EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});
}

// The first group feeds --fiches every form a lenient number parser could take: an exponent, a
// plus sign, spaces on either side, "-0", hex, a non-ASCII digit, and values past the 10 000 000
// bound or past any 64-bit integer. The value is quoted verbatim, so " 5" appears as "«  5 »" with
// two spaces. --graine refuses -1 and 18446744073709551616, which is one more than the largest
// unsigned 64-bit value.
TEST_F(Outil, lesArgumentsDouteuxSontRefusesSansRienCreer) {
    const std::vector<std::pair<QStringList, QString>> refus = {
        {{"demo", "A.MDB", "--fiches", "1e3"}, "« 1e3 »"},
        {{"demo", "A.MDB", "--fiches", "+5"}, "« +5 »"},
        {{"demo", "A.MDB", "--fiches", " 5"}, "«  5 »"},
        {{"demo", "A.MDB", "--fiches", "5 "}, "« 5  »"},
        {{"demo", "A.MDB", "--fiches", "-0"}, "« -0 »"},
        {{"demo", "A.MDB", "--fiches", "0x10"}, "« 0x10 »"},
        {{"demo", "A.MDB", "--fiches", "٣"}, "« ٣ »"},
        {{"demo", "A.MDB", "--fiches", "10000001"}, "10 000 000"},
        {{"demo", "A.MDB", "--fiches", "99999999999999999999999"}, "10 000 000"},
        {{"demo", "A.MDB", "--fiches", ""}, "--fiches"},
        {{"demo", "A.MDB", "--fiches"}, "--fiches attend"},
        {{"demo", "A.MDB", "--fiches", "--remplacer"}, "« --remplacer »"},
        {{"demo", "A.MDB", "--fiches", "3", "--fiches", "4"}, "deux fois"},
        {{"demo", "A.MDB", "--fiches", "3", "--graine", "-1"}, "--graine"},
        {{"demo", "A.MDB", "--fiches", "3", "--graine", "18446744073709551616"}, "--graine"},
        {{"demo", "A.MDB", "--fiches", "3", "--graine", "1", "--graine", "2"}, "deux fois"},
        {{"creer", "A.MDB", "--remplacer", "--remplacer"}, "deux fois"},
        {{"creer", ""}, "vide"},
        {{"creer", "   "}, "vide"},
        {{"creer", ".MDB"}, "vide"},
        {{"creer", "--remplacer"}, "« --remplacer » est une option"},
        {{"demo", "--fiches", "3", "A.MDB"}, "« --fiches » est une option"},
        {{"creer", "-A.MDB"}, "commencer par « - »"},
        {{"creer", "A"}, ".mdb"},
        {{"creer", "A.TXT"}, ".mdb"},
        {{"demo", "A.MDB.BAK", "--fiches", "3"}, ".mdb"},
        // The screens' rule: ".MDB" inside a name is not its end; what no file name may hold is
        // said first.
        {{"creer", "A.MDBX"}, "n'a pas l'extension .mdb"},
        {{"creer", "A\tB"}, "caractère de contrôle"},
        {{"creer", "A:B.MDB"}, "« : »"},
        {{"verifier", "A.MDB", "--remplacer"}, "« --remplacer »"},
        {{"verifier", "--remplacer"}, "« --remplacer » est une option"},
    };
    // Each refusal is matched on both the prefix and its own fragment, so a case refused for the
    // wrong reason still fails.
    for (const auto& [args, motif] : refus) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : ")) &&
                    r.erreur.contains(motif))
            << args.join(' ').toStdString() << " : " << r.erreur.toStdString();
    }
    // Whatever a case was refused for, no survey, journal or temporary file is left under its
    // name.
    EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});
}

// These are the edges that must pass: zero fiches, an extension in mixed case, the largest 64-bit
// seed together with a count written with leading zeros ("007" gives 7), and a name with accents
// and a space given --remplacer when no such file exists yet.
TEST_F(Outil, lesBornesDesArgumentsSontAcceptees) {
    const std::vector<std::pair<QStringList, int>> acceptes = {
        {{"demo", "a.mdb", "--fiches", "0"}, 0},
        {{"creer", "B.Mdb"}, 0},
        {{"demo", "C.MDB", "--graine", "18446744073709551615", "--fiches", "007"}, 7},
        {{"demo", "ÉTÉ 2026.MDB", "--fiches", "1", "--remplacer"}, 1},
    };
    for (const auto& [args, fiches] : acceptes) {
        const Resultat r = outil(args);
        ASSERT_EQ(r.code, 0) << args.join(' ').toStdString() << " : " << r.erreur.toStdString();
        // In every case args[1] is the survey's name, opened exactly as typed. SQLiteCpp opens
        // read-only by default, so this open throws if no file has that name.
        SQLite::Database db(args[1].toStdString());
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt(), fiches);
    }
}

// Run as another user, creer --remplacer must see that it cannot replace the survey and refuse
// before writing, naming which of the two (the file or its folder) is protected.
TEST_F(Outil, remplacerRefuseUneEnqueteProtegeeEtLaLaisseIntacte) {
    const auto autre = test::commeAutreUtilisateur();
    if (!autre)
        CONFINEMENT_IMPOSSIBLE(miravel::test::kSansAutreUtilisateur);
    using P = QFileDevice;
    // These masks set bits for the owner and for others only; the group gets none, so the other
    // user is reached through the "other" bits. tous lets others write the file and lecture does
    // not, while the folder masks add the search bit so the other user can still reach the file.
    const auto tous = P::ReadOwner | P::WriteOwner | P::ReadOther | P::WriteOther;
    const auto lecture = P::ReadOwner | P::WriteOwner | P::ReadOther;
    const auto dossierOuvert = tous | P::ExeOwner | P::ExeOther;
    const auto dossierFerme = lecture | P::ExeOwner | P::ExeOther;
    // The folder open to all and the file protected, then the other way round.
    const std::vector<std::tuple<QFileDevice::Permissions, QFileDevice::Permissions, QString>> cas =
        {{dossierOuvert, lecture,
          "« ENQUETE.MDB » ne peut pas être remplacée : le fichier est protégé"},
         {dossierFerme, tous,
          "« ENQUETE.MDB » ne peut pas être remplacée : son dossier est protégé"}};
    for (const auto& [dossierPermis, fichierPermis, motif] : cas) {
        // Each case starts from a fresh three-fiche survey made as this user, before the
        // permissions for that case are applied.
        ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3", "--remplacer"}).code, 0);
        QFile::setPermissions(QStringLiteral("ENQUETE.MDB"), fichierPermis);
        QFile::setPermissions(dossier.chemin(), dossierPermis);
        const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
        // The run uses the tool's built path and the other user returned by commeAutreUtilisateur.
        const Resultat r =
            outil({"creer", "ENQUETE.MDB", "--remplacer"}, QStringLiteral(MIRAVEL_OUTIL), *autre);
        // The folder is reopened right after the run, before any check, so the next iteration's
        // demo and the listing work in an open folder whatever the checks find.
        QFile::setPermissions(dossier.chemin(), dossierOuvert);
        EXPECT_EQ(r.code, 2) << motif.toStdString();
        EXPECT_TRUE(r.erreur.contains(motif)) << r.erreur.toStdString();
        EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant) << motif.toStdString();
        // The refused run left no temporary or journal file beside the survey, hidden ones
        // included.
        EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"ENQUETE.MDB"});
    }
}

// Returns the inode number of a file, or 0 when stat fails. A survey replaced by writing a new
// file and renaming it over the old name would get a new number, so an unchanged number shows the
// same file stayed in place.
ino_t inode(const char* fichier) {
    struct stat etat {};
    return ::stat(fichier, &etat) == 0 ? etat.st_ino : 0;
}

// The test is the other program: it has begun a write, with no journal yet or with one, and
// holds its lock while the tool runs. Nothing here may open and close the survey's file
// meanwhile: that would drop the lock, held by this process.
TEST_F(Outil, remplacerRefuseUneEnqueteQuUnAutreProgrammeEcrit) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    // There are three ways the other writer can hold the file: a write transaction begun with no
    // change yet, one that has already inserted Durand, and an exclusive one, with the last case
    // naming the survey in lower case. BEGIN IMMEDIATE takes SQLite's write lock at once.
    const std::vector<std::pair<QStringList, std::string>> cas = {
        {{"creer", "ENQUETE.MDB", "--remplacer"}, "BEGIN IMMEDIATE"},
        {{"demo", "ENQUETE.MDB", "--fiches", "5", "--remplacer"},
         "BEGIN IMMEDIATE; INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Durand')"},
        {{"creer", "enquete.mdb", "--remplacer"}, "BEGIN EXCLUSIVE"}};
    // These are the fiches expected at the end: 3 from demo, plus Martin in every case and Durand
    // in the second case, so 3 + 1 + 2 + 1 gives 7.
    int fiches = 3;
    const ino_t avant = inode("ENQUETE.MDB");
    for (const auto& [args, debut] : cas) {
        // A fresh connection is made each iteration and destroyed at its end, after its COMMIT, so
        // no lock outlives its case.
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        // SQLiteCpp's exec runs every statement in the string, so the second case begins its
        // transaction and inserts in one call.
        autre.exec(debut);
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << debut;
        EXPECT_TRUE(r.erreur.contains(QStringLiteral(
            "est en cours d'écriture par un autre programme : elle n'est pas remplacée")))
            << r.erreur.toStdString();
        // The other program's save goes through, into the survey still in place.
        EXPECT_NO_THROW(autre.exec("INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Martin'); COMMIT"))
            << debut;
        // Durand's case added two rows (Durand and Martin); the other cases added one.
        fiches += debut.find("Durand") != std::string::npos ? 2 : 1;
    }
    // The same inode shows the tool neither renamed a new file into place nor removed the old one.
    EXPECT_EQ(inode("ENQUETE.MDB"), avant);
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("ENQUETE.MDB")), fiches);
    // Only the survey remains, with nothing left by the three refused runs, hidden files included.
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"ENQUETE.MDB"});
}

// Runs verifier directly through QProcess with a two-minute wait. The tool's stdout comes back
// only through *sortie when one is given; the returned Resultat holds the exit code (-1 when the
// process did not exit normally) and stderr.
Resultat verifier(const QString& fichier, QString* sortie = nullptr) {
    QProcess p;
    p.start(QStringLiteral(MIRAVEL_OUTIL), {"verifier", fichier});
    p.waitForFinished(120000);
    if (sortie)
        *sortie = QString::fromUtf8(p.readAllStandardOutput());
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError()), QString()};
}

// A healthy survey is described on stdout with its counts, under the name as typed. "enquete.mdb"
// reaches ENQUETE.MDB and is echoed in lower case, a single fiche takes the singular, and neither
// file's bytes change.
TEST_F(Outil, verifierDecritUneEnqueteSaineSansLaToucher) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "40"}).code, 0);
    ASSERT_EQ(outil({"demo", "UNE.MDB", "--fiches", "1"}).code, 0);
    for (const auto& [fichier, attendu] :
         {std::pair{"enquete.mdb", "enquete.mdb : enquête saine, 40 fiches, 14 questions.\n"},
          std::pair{"UNE.MDB", "UNE.MDB : enquête saine, 1 fiche, 14 questions.\n"}}) {
        // The file on disk has an upper-case name, so its bytes are read under that name whatever
        // name verifier was given.
        const QByteArray avant = contenuFichier(QString::fromUtf8(fichier).toUpper());
        QString sortie;
        const Resultat r = verifier(QString::fromUtf8(fichier), &sortie);
        EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
        EXPECT_EQ(sortie, QString::fromUtf8(attendu));
        EXPECT_EQ(r.erreur, QString()) << "rien de plus qu'avant hors d'un terminal";
        EXPECT_EQ(contenuFichier(QString::fromUtf8(fichier).toUpper()), avant);
    }
    // From another folder, as the damaged-survey message suggests to a user: by its path.
    QString sortie;
    // An absolute path into the test folder, so it still names UNE.MDB after moving to the
    // temporary folder.
    const QString chemin = dossier.fichier(QStringLiteral("UNE.MDB"));
    QDir::setCurrent(QDir::tempPath());
    const Resultat r = verifier(chemin, &sortie);
    // Moves back to the test folder at once, since the rest of the file works by relative names.
    QDir::setCurrent(dossier.chemin());
    EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
    // The report echoes the path exactly as it was given.
    EXPECT_EQ(sortie, chemin + QStringLiteral(" : enquête saine, 1 fiche, 14 questions.\n"));
}

// On a terminal, verifier says what it is doing while the engine reads the whole file, then
// erases that line: the report on stdout is the same as in a script.
TEST_F(Outil, verifierDitSurUnTerminalCeQuIlFaitPuisLEfface) {
    // script runs the command on a pseudo-terminal; without it, this test is skipped rather than
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        GTEST_SKIP() << "script (util-linux) manque pour donner un terminal à la commande";
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "40"}).code, 0);
    QProcess p;
    // -q silences script's own messages, -e returns the command's exit status, -c gives the
    // command, and /dev/null takes the typescript. The tool's stdout goes to sortie.txt inside the
    // command, so what script relays on its own stdout is only what the tool wrote to the terminal
    // through stderr.
    p.start(QStringLiteral("script"),
            {"-qec", QStringLiteral("'%1' verifier ENQUETE.MDB >sortie.txt").arg(MIRAVEL_OUTIL),
             "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString terminal = QString::fromUtf8(p.readAllStandardOutput());
    const QString ligne = QStringLiteral(
        "ENQUETE.MDB : ouverture, lecture de toutes les pages et comptage des fiches…");
    // Expected on the terminal: the progress line, a carriage return, as many spaces as the line
    // has characters, and a carriage return again, which leaves the cursor at the start of a blank
    // line. ligne.size() counts UTF-16 units, and each character of this line is one unit, the
    // ellipsis included.
    EXPECT_EQ(terminal, ligne + u'\r' + QString(ligne.size(), u' ') + u'\r')
        << terminal.toStdString();
    // The report, redirected to a file, is the same as in a script, with no trace of the progress
    // line.
    EXPECT_EQ(contenuFichier(QStringLiteral("sortie.txt")),
              QByteArray("ENQUETE.MDB : enquête saine, 40 fiches, 14 questions.\n"));
}

// Writes garbage over a page of QUESTIONNAIRE's fiches, as a failing disk would: the whole of
// the table's first page (SQLite's check cannot even go on), or the cell pointers of its last
// leaf, where the fiches written last lie (the check lists what it finds).
void endommager(const QString& fichier, bool premierePage) {
    qint64 page = 0, taille = 0;
    {
        // The connection is closed at the end of this block, before the file is opened for raw
        // writing. The leaf query reads SQLite's dbstat virtual table, which the linked SQLite
        // must provide.
        SQLite::Database db(fichier.toStdString());
        // The fiches' root page, or their last leaf: damage to the fiches themselves.
        page = db.execAndGet(premierePage
                                 ? "SELECT rootpage FROM sqlite_schema WHERE name = 'QUESTIONNAIRE'"
                                 : "SELECT max(pageno) FROM dbstat WHERE name = 'QUESTIONNAIRE' "
                                   "AND pagetype = 'leaf'")
                   .getInt64();
        taille = db.execAndGet("PRAGMA page_size").getInt64();
    }
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Page numbers start at 1, so page p begins at (p - 1) × page_size; with 4096-byte pages, page
    // 5 starts at byte 16384. For a leaf, the extra 8 skips the b-tree leaf header, so the 64
    // bytes land on the cell pointer array that follows it, which holds 32 two-byte pointers.
    ASSERT_TRUE(f.seek((page - 1) * taille + (premierePage ? 0 : 8)));
    // A whole page of garbage for the root, 64 bytes for the leaf.
    QByteArray dechets(int(premierePage ? taille : 64), '\0');
    for (int i = 0; i < dechets.size(); ++i)
        dechets[i] = char((i * 37 + 11) & 0xff);
    f.write(dechets);
}

TEST_F(Outil, verifierRefuseCeQuiNEstPasUneEnqueteUtilisableSansLeToucher) {
    {
        // A text file and a SQLite database with none of the survey's tables: two ways of not
        // being a survey at all.
        QFile texte(QStringLiteral("TEXTE.MDB"));
        ASSERT_TRUE(texte.open(QIODevice::WriteOnly));
        texte.write("Nom;Prénom\nDupont;Jean\n");
    }
    {
        SQLite::Database autre("AUTRE.MDB", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        autre.exec("CREATE TABLE clients (nom TEXT)");
    }
    // 3000 fiches spread QUESTIONNAIRE over many pages, so its root page and its last leaf are
    // distinct pages to damage.
    for (const bool premierePage : {true, false}) {
        const QString nom = premierePage ? "RACINE.MDB" : "FEUILLE.MDB";
        ASSERT_EQ(outil({"demo", nom, "--fiches", "3000"}).code, 0);
        endommager(nom, premierePage);
    }
    ASSERT_EQ(outil({"demo", "INCOMPLETE.MDB", "--fiches", "10"}).code, 0);
    // A survey made by the tool, with one field removed afterwards.
    test::retirerChamps(QStringLiteral("INCOMPLETE.MDB"), {"Voiture"});

    const std::vector<std::pair<QString, QString>> cas = {
        {"ABSENTE.MDB", "n'existe pas"},     {"TEXTE.MDB", "n'est pas une base"},
        {"AUTRE.MDB", "n'est pas une base"}, {"RACINE.MDB", "endommagée"},
        {"FEUILLE.MDB", "endommagée"},       {"INCOMPLETE.MDB", "le champ « Voiture »"}};
    // Each refusal must name the file in guillemets with its cause, print nothing on stdout, and
    // leave the bytes as they were.
    for (const auto& [fichier, motif] : cas) {
        const QByteArray avant = contenuFichier(fichier);
        QString sortie;
        const Resultat r = verifier(fichier, &sortie);
        EXPECT_EQ(r.code, 2) << fichier.toStdString();
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : ")) &&
                    r.erreur.contains("« " + fichier + " »") && r.erreur.contains(motif))
            << r.erreur.toStdString();
        EXPECT_EQ(sortie, QString()) << fichier.toStdString();
        EXPECT_EQ(contenuFichier(fichier), avant) << fichier.toStdString();
    }
    // Checking a missing file does not create it.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("ABSENTE.MDB")));
    EXPECT_EQ(temporaires(), QStringList{});
}

// Every row of the survey's four tables, as SQLite stores them.
QByteArray tablesDe(const QString& fichier) {
    SQLite::Database db(fichier.toStdString(), SQLite::OPEN_READONLY);
    QByteArray contenu;
    for (const char* table : {"QUESTIONNAIRE", "QUESTION", "EMPLOI", "LOISIRS"}) {
        // Rows are ordered by __ligne, so equal results mean the same rows in the same order. Each
        // value is followed by the 0x1F unit separator, so the values "ab","c" and "a","bc" give
        // different bytes.
        SQLite::Statement lignes(db, std::string("SELECT * FROM ") + table + " ORDER BY __ligne");
        while (lignes.executeStep())
            for (int i = 0; i < lignes.getColumnCount(); ++i)
                contenu += QByteArray::fromStdString(lignes.getColumn(i).getString()) + '\x1f';
    }
    return contenu;
}

// Unreadable pages in the kept counts alone are no damage to the fiches: verifier makes the
// survey again from its fiches and lists, which read back whole, and keeps the damaged file as
// it was beside it. Damage to a page of fiches stays damage, and nothing is made again; so does
// damage to the counts when the damaged file cannot be kept aside.
TEST_F(Outil, verifierRefaitUneEnqueteDontSeulsLesComptesSontIllisibles) {
    // The cases damage a leaf of __groupes, then a leaf of QUESTIONNAIRE, then __groupes again
    // with the aside folder's name taken by a file. Each case starts from a new survey.
    const std::vector<std::pair<const char*, bool>> cas = {
        {"__groupes", false}, {"QUESTIONNAIRE", false}, {"__groupes", true}};
    for (const auto& [table, deCoteImpossible] : cas) {
        // SCOPED_TRACE tags every failure in this iteration with the table and the case.
        SCOPED_TRACE(std::string(table) + (deCoteImpossible ? ", de côté impossible" : ""));
        // Clears what an earlier iteration left: the aside folder with its kept copy, or the plain
        // file the last case puts in its place.
        QDir(QStringLiteral("Enquêtes abîmées")).removeRecursively();
        QFile::remove(QStringLiteral("Enquêtes abîmées"));
        QFile::remove(QStringLiteral("ENQUETE.MDB"));
        ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3000"}).code, 0);
        const QByteArray fiches = tablesDe(QStringLiteral("ENQUETE.MDB"));
        {
            SQLite::Database db("ENQUETE.MDB");
            const qint64 taille = db.execAndGet("PRAGMA page_size").getInt64();
            // Lists the table's leaf pages in tree order, since dbstat's path column orders them
            // as the b-tree is walked.
            SQLite::Statement feuilles(db, "SELECT pageno FROM dbstat WHERE name = ? AND "
                                           "pagetype = 'leaf' ORDER BY path");
            feuilles.bind(1, table);
            QList<qint64> pages;
            while (feuilles.executeStep())
                pages << feuilles.getColumn(0).getInt64();
            // More than two leaves are needed so the page overwritten is neither the first nor the
            // last; with five leaves, pages[2] is taken.
            ASSERT_GT(pages.size(), 2);
            QFile f(QStringLiteral("ENQUETE.MDB"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // f, then the connection, are closed at the end of the block, before verifier runs.
            f.seek((pages[pages.size() / 2] - 1) * taille);
            f.write(QByteArray(int(taille), '\xA5'));
        }
        if (deCoteImpossible) // a file where the aside folder would be
            test::ecrireFichier(QStringLiteral("Enquêtes abîmées"), "pas un dossier");
        // The bytes of the damaged file, kept to compare with what stays in place or is kept
        // aside.
        const QByteArray endommage = contenuFichier(QStringLiteral("ENQUETE.MDB"));
        QString sortie;
        const Resultat r = verifier(QStringLiteral("ENQUETE.MDB"), &sortie);
        // With the aside folder blocked, the counts are not rebuilt: status 2, a message ending
        // with "Rien n'a changé.", and both the survey and the blocking file keep their bytes.
        if (deCoteImpossible) {
            EXPECT_EQ(r.code, 2);
            EXPECT_TRUE(r.erreur.contains("ses fiches et ses listes sont intactes. Elle n'est pas "
                                          "refaite à partir d'elles : impossible de garder le "
                                          "fichier abîmé dans « Enquêtes abîmées »") &&
                        r.erreur.endsWith("Rien n'a changé.\n"))
                << r.erreur.toStdString();
            EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), endommage);
            EXPECT_EQ(contenuFichier(QStringLiteral("Enquêtes abîmées")), "pas un dossier");
            continue;
        }
        // Damage to the fiches is only reported: status 2, no change to the file, and no aside
        // folder made.
        if (QByteArray(table) == "QUESTIONNAIRE") {
            EXPECT_EQ(r.code, 2);
            EXPECT_TRUE(r.erreur.contains("certaines de ses pages sont illisibles"))
                << r.erreur.toStdString();
            EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), endommage);
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Enquêtes abîmées")));
            continue;
        }
        // For counts-only damage, the survey is rebuilt. The damaged bytes sit unchanged under the
        // aside folder, and the rebuilt tables hold exactly the rows read before the damage. A
        // second verifier then prints only the plain report.
        EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
        EXPECT_TRUE(sortie.contains("ENQUETE.MDB : enquête saine, 3000 fiches, 14 questions."))
            << sortie.toStdString();
        EXPECT_TRUE(sortie.contains("le fichier abîmé est gardé tel quel sous « Enquêtes "
                                    "abîmées/ENQUETE.MDB »"))
            << sortie.toStdString();
        EXPECT_EQ(contenuFichier(QStringLiteral("Enquêtes abîmées/ENQUETE.MDB")), endommage);
        EXPECT_EQ(tablesDe(QStringLiteral("ENQUETE.MDB")), fiches);
        EXPECT_EQ(verifier(QStringLiteral("ENQUETE.MDB"), &sortie).code, 0);
        EXPECT_EQ(sortie,
                  QStringLiteral("ENQUETE.MDB : enquête saine, 3000 fiches, 14 questions.\n"));
    }
    // Neither the rebuilds nor the refusals leave a "~" file.
    EXPECT_EQ(temporaires(), QStringList{});
}

// A damaged survey is not replaced unseen; a file that is no survey, or no complete one, is.
TEST_F(Outil, remplacerRefuseUneEnqueteEndommageeSansLaToucher) {
    // Two damaged surveys, then three files that are not a complete survey: plain text, a database
    // without the survey's tables, and a survey missing a field.
    for (const bool premierePage : {true, false}) {
        const QString nom = premierePage ? "RACINE.MDB" : "FEUILLE.MDB";
        ASSERT_EQ(outil({"demo", nom, "--fiches", "3000"}).code, 0);
        endommager(nom, premierePage);
    }
    test::ecrireFichier(QStringLiteral("TEXTE.MDB"), "Nom;Prénom\nDupont;Jean\n");
    SQLite::Database(std::string("AUTRE.MDB"), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
        .exec("CREATE TABLE clients (nom TEXT)");
    ASSERT_EQ(outil({"demo", "INCOMPLETE.MDB", "--fiches", "10"}).code, 0);
    test::retirerChamps(QStringLiteral("INCOMPLETE.MDB"), {"Voiture"});

    // For each file, whether creer and demo with --remplacer are to replace it (true) or refuse
    // it.
    const std::vector<std::pair<QString, bool>> cas = {{"RACINE.MDB", false},
                                                       {"FEUILLE.MDB", false},
                                                       {"TEXTE.MDB", true},
                                                       {"AUTRE.MDB", true},
                                                       {"INCOMPLETE.MDB", true}};
    for (const auto& [fichier, remplace] : cas) {
        // creer runs first, then demo on whatever creer left. For the three replaceable files,
        // demo replaces creer's new survey, so INCOMPLETE.MDB ends with demo's 2 fiches.
        for (const QStringList& commande : {QStringList{"creer"}, QStringList{"demo"}}) {
            // demo needs --fiches while creer refuses it, so only demo gets it.
            const QStringList args =
                commande + QStringList{fichier, "--remplacer"} +
                (commande[0] == "demo" ? QStringList{"--fiches", "2"} : QStringList{});
            const QByteArray avant = contenuFichier(fichier);
            const Resultat r = outil(args);
            if (remplace) {
                EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << r.erreur.toStdString();
                continue;
            }
            EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
            // The refusal must name the file, say it is damaged, and say it is not replaced.
            EXPECT_TRUE(r.erreur.contains("« " + fichier + " »") &&
                        r.erreur.contains(QStringLiteral("endommagée")) &&
                        r.erreur.contains(QStringLiteral("n'est pas remplacée")))
                << r.erreur.toStdString();
            EXPECT_EQ(contenuFichier(fichier), avant) << args.join(' ').toStdString();
        }
    }
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("INCOMPLETE.MDB")), 2);
    EXPECT_EQ(temporaires(), QStringList{});
}

// Checks each of 500 seeded demo fiches against the entry forms. Names and first names are
// capitalised, and birth dates fall between 1930 and 2010. Heights run from 150 to 199 cm, answers
// are Oui/Non, and counts read "Oui" plus three spaces and a digit from 1 to 9. Loisirs come from
// a fixed list joined by "/", and the emploi from the survey's own EMPLOI table.
TEST_F(Outil, demoEcritDesFichesAuxFormesDeLaSaisie) {
    ASSERT_EQ(outil({"demo", "DEMO.MDB", "--fiches", "500", "--graine", "7"}).code, 0);
    SQLite::Database db("DEMO.MDB");
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt(), 500);

    const QRegularExpression ouiNon(QStringLiteral("^(Oui|Non)$"));
    const QRegularExpression compte(QStringLiteral("^(Non|Oui   [1-9])$"));
    const QRegularExpression nom(QStringLiteral("^[A-ZÉ][a-zé]*( [A-Z][a-z]*)?$"));
    const QRegularExpression prenom(QStringLiteral("^[A-ZÉ][a-zé]*([- ][A-Za-z][a-z]*)?$"));
    const QStringList loisirs = {"Sport", "Musique", "Cinéma", "Lecture", "Bricolage", "Jardinage"};
    QStringList emplois;
    // The allowed emplois are read from the survey itself, not written out here.
    SQLite::Statement e(db, "SELECT Designation FROM EMPLOI");
    while (e.executeStep())
        emplois << QString::fromStdString(e.getColumn(0).getString());

    SQLite::Statement q(db,
                        "SELECT Nom, \"Prénom\", \"Date de Naissance\", Sexe, Taille, "
                        "\"Marié(e)\", \"Vie Maritale\", \"Divorcé(e)\", \"Veuf(ve)\", "
                        "\"Enfant(s)\", Habitation, Voiture, Loisirs, Emploi FROM QUESTIONNAIRE");
    while (q.executeStep()) {
        // Returns column i of the current row as text.
        auto t = [&](int i) {
            return QString::fromStdString(q.getColumn(i).getString());
        };
        EXPECT_TRUE(nom.match(t(0)).hasMatch()) << t(0).toStdString();
        EXPECT_TRUE(prenom.match(t(1)).hasMatch()) << t(1).toStdString();
        // The dates are compared as text; for dates written yyyy-mm-dd, this order is the calendar
        // order.
        EXPECT_GE(t(2), QStringLiteral("1930-01-01"));
        EXPECT_LE(t(2), QStringLiteral("2010-12-31"));
        EXPECT_TRUE(t(3) == "Homme" || t(3) == "Femme") << t(3).toStdString();
        EXPECT_TRUE(QRegularExpression("^1[5-9][0-9] cm$").match(t(4)).hasMatch())
            << t(4).toStdString();
        for (int i : {5, 6, 7, 8})
            EXPECT_TRUE(ouiNon.match(t(i)).hasMatch()) << t(i).toStdString();
        EXPECT_TRUE(compte.match(t(9)).hasMatch()) << t(9).toStdString();
        EXPECT_TRUE(t(10) == "Propriétaire" || t(10) == "Locataire") << t(10).toStdString();
        EXPECT_TRUE(compte.match(t(11)).hasMatch()) << t(11).toStdString();
        // An empty Loisirs is allowed; otherwise each part between slashes must be one of the six.
        if (!t(12).isEmpty()) {
            for (const QString& l : t(12).split('/'))
                EXPECT_TRUE(loisirs.contains(l)) << t(12).toStdString();
        }
        EXPECT_TRUE(emplois.contains(t(13))) << t(13).toStdString();
    }
}

// Two runs with seed 3 must give the same fiches, and seed 4 must give different ones.
TEST_F(Outil, laMemeGraineDonneLesMemesFiches) {
    ASSERT_EQ(outil({"demo", "A.MDB", "--fiches", "50", "--graine", "3"}).code, 0);
    ASSERT_EQ(outil({"demo", "B.MDB", "--fiches", "50", "--graine", "3"}).code, 0);
    ASSERT_EQ(outil({"demo", "C.MDB", "--fiches", "50", "--graine", "4"}).code, 0);
    auto fiches = [](const char* fichier) {
        SQLite::Database db(fichier);
        return db
            .execAndGet("SELECT group_concat(Nom || \"Prénom\" || \"Date de Naissance\" || "
                        "Taille || coalesce(Loisirs, ''), ';') FROM QUESTIONNAIRE")
            .getString();
    };
    EXPECT_EQ(fiches("A.MDB"), fiches("B.MDB"));
    EXPECT_NE(fiches("A.MDB"), fiches("C.MDB"));
}

// The tool runs as another user who may read and enter the folder but not write in it. The refusal
// must name the survey and mention rights, and no file may be left, not even a hidden temporary.
TEST_F(Outil, unDossierInterditEnEcritureEstDitEtRienNestLaisse) {
    const auto autre = test::commeAutreUtilisateur();
    if (!autre)
        CONFINEMENT_IMPOSSIBLE(miravel::test::kSansAutreUtilisateur);
    // Sets the folder to rwx for the owner, r-x for others, and nothing for the group.
    QFile::setPermissions(dossier.chemin(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
    const Resultat r = outil({"creer", "ENQUETE.MDB"}, QStringLiteral(MIRAVEL_OUTIL), *autre);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.erreur.contains(QStringLiteral("« ENQUETE.MDB »")) &&
                r.erreur.contains(QStringLiteral("droits")))
        << r.erreur.toStdString();
    EXPECT_TRUE(QDir().entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// True once the new survey's temporary file holds pages: a kill before that would prove nothing.
bool nouvelleEnqueteEnEcriture() {
    // Temporary names start with "~" and end with ".tmp"; a file that is still empty does not
    // count.
    const QStringList t = QDir().entryList({"~*.tmp"}, QDir::Files | QDir::Hidden);
    return std::any_of(t.begin(), t.end(),
                       [](const QString& nom) { return QFileInfo(nom).size() > 0; });
}

// Starts replacing ENQUETE.MDB by a survey far too large to finish, and returns once its new
// file is being written; false if it never was.
bool lancerLongueCreation(QProcess& p) {
    // 5 000 000 is within the bound named by the count refusals, so the run is accepted and keeps
    // writing.
    p.start(QStringLiteral(MIRAVEL_OUTIL),
            {"demo", "ENQUETE.MDB", "--fiches", "5000000", "--remplacer"});
    if (!p.waitForStarted())
        return false;
    // A deadline for a loaded machine, not a measure.
    for (int i = 0; i < 6000 && !nouvelleEnqueteEnEcriture(); ++i)
        QThread::msleep(10);
    // Checked again after the loop, and the process must still be running: a run that ended before
    // the kill would prove nothing.
    return nouvelleEnqueteEnEcriture() && p.state() == QProcess::Running;
}

// SIGKILL cannot be caught, so the tool gets no chance to clean up. The old survey must still be
// byte for byte what it was, and no second survey name may appear.
TEST_F(Outil, tueAuMilieuDesEcrituresLAncienneEnqueteResteIntacte) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    QProcess p;
    ASSERT_TRUE(lancerLongueCreation(p)) << "la nouvelle enquête n'était pas en écriture";
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
    // QDir name filters match without regard to case unless QDir::CaseSensitive is given, so
    // "*.mdb" lists ENQUETE.MDB and any other case variant.
    EXPECT_EQ(QDir().entryList({"*.mdb"}, QDir::Files), QStringList{"ENQUETE.MDB"});
    // The killed creation could not clean up; the next one goes through, and clears it.
    EXPECT_NE(temporaires(), QStringList{});
    EXPECT_EQ(outil({"creer", "ENQUETE.MDB", "--remplacer"}).code, 0);
    EXPECT_EQ(temporaires(), QStringList{});
}

// SIGTERM and SIGINT are caught: the tool removes its temporary file, keeps the old survey, and
// exits with 128 plus the signal number, 128 + 15 = 143 and 128 + 2 = 130.
TEST_F(Outil, interrompuIlEffaceSonFichierTemporaireEtGardeLAncienneEnquete) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    for (const auto& [signal, code] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        QProcess p;
        ASSERT_TRUE(lancerLongueCreation(p)) << "la nouvelle enquête n'était pas en écriture";
        ::kill(pid_t(p.processId()), signal);
        p.waitForFinished();
        // NormalExit shows the status comes from the tool's own exit, not from the signal killing
        // it.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), code) << signal;
        EXPECT_EQ(temporaires(), QStringList{}) << signal;
        EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant) << signal;
    }
}

TEST_F(Outil, unDisquePleinLaisseLAncienneEnqueteIntacte) {
    // A 128 KiB file system, in a mount namespace of its own: the new survey does not fit.
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    // $0 is the tool's path, passed as the argument after the script. The survey is copied into
    // the small file system, and 8 blocks of 4 KiB (32 KiB) of zeros take part of its space. exit
    // 99 marks a failed setup, code keeps the tool's status, cmp prints "intacte" only if the copy
    // still matches, and ls -a lists hidden files too.
    const QString script =
        QStringLiteral("cp ENQUETE.MDB petit/ && cd petit || exit 99; "
                       "dd if=/dev/zero of=remplissage bs=4k count=8 2>/dev/null; "
                       "\"$0\" demo ENQUETE.MDB --fiches 2000 --remplacer; code=$?; "
                       "cmp -s ENQUETE.MDB ../ENQUETE.MDB && echo intacte; ls -a; exit $code");
    // When the small file system cannot be set up, r.impossible is set and r.manque is given as
    // the reason.
    const auto r = test::surPetitDisque(QStringLiteral("petit"), QStringLiteral("sh"),
                                        {"-c", script, QStringLiteral(MIRAVEL_OUTIL)}, "128k");
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 2) << r.erreur.toStdString();
    EXPECT_TRUE(r.erreur.contains(QStringLiteral("disque est plein"))) << r.erreur.toStdString();
    EXPECT_TRUE(r.sortie.contains(QStringLiteral("intacte"))) << r.sortie.toStdString();
    // No temporary name appears in the listing, so the failed write cleaned up after itself.
    EXPECT_FALSE(r.sortie.contains(QStringLiteral(".tmp"))) << r.sortie.toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
}

TEST_F(Outil, unEchecNommeLEnqueteDemandeeEtDitSaVraieCause) {
    // Each case on a tiny file system of its own, made afresh.
    struct Cas {
        // montage is the mount option string, preparation a shell command run first, commande the
        // tool's arguments, and cause the text the error must contain.
        QString montage, preparation, commande, cause;
    };
    // A full disk, a file system with room for only 2 inodes, a read-only mount, and a folder
    // already bearing the survey's name.
    const std::vector<Cas> cas = {
        {"64k", "dd if=/dev/zero of=remplissage bs=4k count=8 2>/dev/null",
         "demo ENQUETE.MDB --fiches 2000", "le disque est plein"},
        {"64k,nr_inodes=2", "true", "creer ENQUETE.MDB",
         "ne peut plus recevoir de nouveau fichier"},
        {"64k,ro", "true", "creer ENQUETE.MDB", "le disque est en lecture seule"},
        {"64k", "mkdir ENQUETE.MDB", "creer ENQUETE.MDB --remplacer", "c'est un dossier"},
    };
    for (const Cas& c : cas) {
        // %1 is the preparation ("true" when there is none), %2 the tool's arguments, and $0 the
        // tool's path.
        const QString script =
            QStringLiteral("cd petit && %1 && \"$0\" %2; code=$?; ls -a; exit $code")
                .arg(c.preparation, c.commande);
        const auto r =
            test::surPetitDisque(QStringLiteral("petit"), QStringLiteral("sh"),
                                 {"-c", script, QStringLiteral(MIRAVEL_OUTIL)}, c.montage);
        if (r.impossible)
            CONFINEMENT_IMPOSSIBLE(r.manque);
        EXPECT_EQ(r.code, 2) << c.cause.toStdString();
        EXPECT_TRUE(r.erreur.contains(QStringLiteral("« ENQUETE.MDB »")) &&
                    r.erreur.contains(c.cause, Qt::CaseInsensitive))
            << r.erreur.toStdString();
        // The message must name ENQUETE.MDB, never the temporary file it was writing through.
        EXPECT_FALSE(r.erreur.contains(u'~') || r.erreur.contains(QStringLiteral(".tmp")))
            << r.erreur.toStdString();
        EXPECT_FALSE(r.sortie.contains(QStringLiteral(".tmp"))) << r.sortie.toStdString();
    }
}

} // namespace

namespace {

// Returns the first column of every row of a query on ENQUETE.MDB, as text.
QStringList colonneDe(const char* sql) {
    SQLite::Database db("ENQUETE.MDB");
    SQLite::Statement q(db, sql);
    QStringList l;
    while (q.executeStep())
        l << QString::fromStdString(q.getColumn(0).getString());
    return l;
}
// A new survey has 14 questions, so the rows after the 14th by __ligne are the added ones.
QStringList questionsAjoutees() {
    return colonneDe("SELECT Designation FROM QUESTION ORDER BY __ligne").mid(14);
}
// The QUESTIONNAIRE fields in table order, without __ligne; the first 14 are the built-in ones.
QStringList champsAjoutes() {
    return colonneDe("SELECT name FROM pragma_table_info('QUESTIONNAIRE') WHERE name <> "
                     "'__ligne' ORDER BY cid")
        .mid(14);
}

} // namespace

// "supprimer" takes the last row of that label: a second "Fumeur" typed by hand goes first,
// and the field stays for the one that still names it.
TEST_F(Outil, questionAjouteEtSupprimeLaLigneEtSonChamp) {
    ASSERT_EQ(outil({"creer", "ENQUETE.MDB"}).code, 0);
    // Spaces around a label are trimmed. A label written as SQL is stored as plain text, both as a
    // QUESTION row and as a field name, and no table is dropped.
    for (const char* libelle : {"  Fumeur ", "x\"; DROP TABLE QUESTION; --"})
        EXPECT_EQ(outil({"question", "ajouter", "ENQUETE.MDB", libelle}).code, 0) << libelle;
    const QStringList ajoutees = {"Fumeur", "x\"; DROP TABLE QUESTION; --"};
    EXPECT_EQ(questionsAjoutees(), ajoutees);
    EXPECT_EQ(champsAjoutes(), ajoutees);

    // A second Fumeur row with no field of its own.
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("INSERT INTO QUESTION (Designation) VALUES ('Fumeur')");
    EXPECT_EQ(outil({"question", "supprimer", "ENQUETE.MDB", "Fumeur"}).code, 0);
    // Removing Fumeur took that last row: the list is back to the two added questions, and the
    // field stays.
    EXPECT_EQ(questionsAjoutees(), ajoutees);
    EXPECT_EQ(outil({"question", "supprimer", "ENQUETE.MDB", ajoutees[1]}).code, 0);
    // The remaining Fumeur row goes, and its field with it.
    EXPECT_EQ(outil({"question", "supprimer", "ENQUETE.MDB", "Fumeur"}).code, 0);
    EXPECT_EQ(questionsAjoutees(), QStringList{});
    EXPECT_EQ(champsAjoutes(), QStringList{});
}

// Refusals of question: a label differing only in case from one present, a blank label, a dot, a
// 65-character label, a built-in question, "fumeur" where only "Fumeur" exists, files that are
// absent or not a survey, and usage errors.
TEST_F(Outil, questionRefuseeLaisseLEnqueteIntacte) {
    ASSERT_EQ(outil({"creer", "ENQUETE.MDB"}).code, 0);
    ASSERT_EQ(outil({"question", "ajouter", "ENQUETE.MDB", "Fumeur"}).code, 0);
    test::ecrireFichier(QStringLiteral("NOTES.MDB"), "pas une enquête");
    const std::vector<std::pair<QStringList, QString>> refus = {
        {{"question", "ajouter", "ENQUETE.MDB", "FUMEUR"}, "existe déjà"},
        {{"question", "ajouter", "ENQUETE.MDB", "  "}, "vide"},
        {{"question", "ajouter", "ENQUETE.MDB", "Nb. enfants"}, "« . »"},
        {{"question", "ajouter", "ENQUETE.MDB", QString(65, u'x')}, "65 caractères"},
        {{"question", "supprimer", "ENQUETE.MDB", "Sexe"}, "ne peut pas être supprimée"},
        {{"question", "supprimer", "ENQUETE.MDB", "fumeur"}, "pas de question « fumeur »"},
        {{"question", "ajouter", "ABSENTE.MDB", "Chien"}, "ABSENTE.MDB"},
        {{"question", "ajouter", "NOTES.MDB", "Chien"}, "NOTES.MDB"},
        {{"question", "effacer", "ENQUETE.MDB", "Fumeur"}, "Usage"},
        {{"question", "ajouter", "ENQUETE.MDB"}, "Usage"},
        {{"question", "ajouter", "ENQUETE.MDB", "Chien", "Chat"}, "Usage"},
    };
    // Taken after Fumeur was added, so each refusal must leave the file exactly as set up.
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    for (const auto& [args, motif] : refus) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : ")) &&
                    r.erreur.contains(motif))
            << args.join(' ').toStdString() << " : " << r.erreur.toStdString();
        EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
    }
    // Only the two files made above remain.
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden),
              (QStringList{"ENQUETE.MDB", "NOTES.MDB"}));
}

TEST_F(Outil, exporterPuisImporterDansUneNouvelleEnqueteRedonneLesMemesOctets) {
    const QString question = R"(=Remarque; "libre")";
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "40"}).code, 0);
    ASSERT_EQ(outil({"question", "ajouter", "ENQUETE.MDB", question}).code, 0);
    {
        SQLite::Database db(QStringLiteral("ENQUETE.MDB").toStdString(), SQLite::OPEN_READWRITE);
        // The field name is the label quoted as an SQL identifier, with its inner double quotes
        // doubled.
        SQLite::Statement maj(db, R"(UPDATE QUESTIONNAIRE SET "=Remarque; ""libre""" = ? )"
                                  "WHERE __ligne % 3 = 0");
        // Every third fiche gets a value that starts with "-" and holds a semicolon, double
        // quotes, CR LF and an apostrophe.
        maj.bind(1, "-2 ; dit \"oui\"\r\n'x");
        maj.exec();
    }
    const Resultat exporte = outil({"exporter", "ENQUETE.MDB"});
    ASSERT_EQ(exporte.code, 0) << exporte.erreur.toStdString();
    EXPECT_EQ(exporte.sortie, "40 fiches exportées vers ENQUETE.csv\n");
    const QByteArray premier = contenuFichier("ENQUETE.csv");
    // In the CSV, the value is quoted, its quotes are doubled, its CR LF stays inside the quotes,
    // and an apostrophe comes before "-2".
    EXPECT_TRUE(premier.contains("\"'-2 ; dit \"\"oui\"\"\r\n'x\"")) << premier.toStdString();

    ASSERT_EQ(outil({"creer", "COPIE.MDB"}).code, 0);
    // Without the added question, the file does not fit the survey.
    EXPECT_EQ(outil({"importer", "COPIE.MDB", "ENQUETE.csv"}).code, 2);
    ASSERT_EQ(outil({"question", "ajouter", "COPIE.MDB", question}).code, 0);
    const QByteArray vide = contenuFichier("COPIE.MDB");
    // --essai reads and checks the 40 fiches but writes nothing, so COPIE.MDB keeps its bytes.
    const Resultat essai = outil({"importer", "COPIE.MDB", "ENQUETE.csv", "--essai"});
    EXPECT_EQ(essai.code, 0) << essai.erreur.toStdString();
    EXPECT_TRUE(essai.sortie.startsWith("40 fiches lues")) << essai.sortie.toStdString();
    EXPECT_EQ(contenuFichier("COPIE.MDB"), vide);

    const Resultat importe = outil({"importer", "COPIE.MDB", "ENQUETE.csv"});
    ASSERT_EQ(importe.code, 0) << importe.erreur.toStdString();
    EXPECT_EQ(importe.sortie, "40 fiches ajoutées à COPIE.MDB.\n");
    ASSERT_EQ(outil({"exporter", "COPIE.MDB"}).code, 0);
    // Exporting the copy gives the first CSV byte for byte, so the round trip lost and altered
    // nothing.
    EXPECT_EQ(contenuFichier("COPIE.csv"), premier);
}

// With no --vers, the export goes to the survey's name with .csv, here ENQUETE.csv. An existing
// file there is refused with an exact message and kept, --vers writes elsewhere, and --remplacer
// overwrites the file with the same content.
TEST_F(Outil, exporterNeRemplaceUnFichierQuAvecRemplacer) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    test::ecrireFichier("ENQUETE.csv", "à garder");
    const Resultat refus = outil({"exporter", "ENQUETE.MDB"});
    EXPECT_EQ(refus.code, 2);
    EXPECT_EQ(refus.erreur,
              "miravel-outil : « ENQUETE.csv » existe déjà ; --remplacer pour le remplacer.\n");
    EXPECT_EQ(contenuFichier("ENQUETE.csv"), "à garder");

    const Resultat vers = outil({"exporter", "ENQUETE.MDB", "--vers", "autre.csv"});
    EXPECT_EQ(vers.sortie, "3 fiches exportées vers autre.csv\n");
    EXPECT_EQ(outil({"exporter", "ENQUETE.MDB", "--remplacer"}).code, 0);
    EXPECT_EQ(contenuFichier("ENQUETE.csv"), contenuFichier("autre.csv"));
}

// Each target that is no spreadsheet file to replace: the survey itself by any name or link, a
// FIFO (never opened: the command would hang), a device, a folder. All refused, with or
// without --remplacer, and left as they were.
TEST_F(Outil, exporterNeRemplaceNiLEnqueteNiCeQuiNEstPasUnFichierOrdinaire) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    ASSERT_EQ(outil({"demo", "AUTRE.MDB", "--fiches", "1"}).code, 0);
    // lien.csv points at the survey, meme.csv is a second name for the same inode, tube.csv is a
    // FIFO, and dossier.csv is a folder.
    ASSERT_EQ(::symlink("ENQUETE.MDB", "lien.csv"), 0);
    ASSERT_EQ(::link("ENQUETE.MDB", "meme.csv"), 0);
    ASSERT_EQ(::mkfifo("tube.csv", 0644), 0);
    ASSERT_TRUE(QDir().mkdir("dossier.csv"));
    // mknod usually needs privileges, so its result decides whether the device case runs.
    const bool peripherique = ::mknod("peripherique.csv", S_IFCHR | 0644, makedev(1, 3)) == 0;
    const std::vector<std::pair<QString, QString>> cas = {
        {"ENQUETE.MDB", "« ENQUETE.MDB » porte un nom d'enquête"},
        {"enquete.mdb", "« enquete.mdb » porte un nom d'enquête"},
        {"AUTRE.MDB", "« AUTRE.MDB » porte un nom d'enquête"},
        {"ENQUETE.MDB-journal", "« ENQUETE.MDB-journal » porte un nom d'enquête"},
        {"lien.csv", "« lien.csv » est l'enquête « ENQUETE.MDB » elle-même"},
        {"meme.csv", "« meme.csv » est l'enquête « ENQUETE.MDB » elle-même"},
        {"tube.csv", "« tube.csv » n'est pas un fichier ordinaire"},
        {"peripherique.csv", "« peripherique.csv » n'est pas un fichier ordinaire"},
        {"dossier.csv", "« dossier.csv » est un dossier"},
    };
    // Records the name, mode and inode of every entry, read with lstat so a link is seen as a
    // link; any entry replaced, retyped or added changes the list.
    auto etat = [] {
        QStringList lignes;
        for (const QFileInfo& f : QDir().entryInfoList(QDir::AllEntries | QDir::System |
                                                       QDir::Hidden | QDir::NoDotAndDotDot)) {
            struct stat s = {};
            ::lstat(QFile::encodeName(f.fileName()).constData(), &s);
            lignes << QStringLiteral("%1 %2 %3").arg(f.fileName()).arg(s.st_mode).arg(s.st_ino);
        }
        return lignes;
    };
    const QStringList avant = etat();
    const QByteArray enquete = contenuFichier("ENQUETE.MDB");
    // Each target is tried both without and with --remplacer.
    for (const auto& [vers, motif] : cas) {
        if (vers == "peripherique.csv" && !peripherique)
            continue; // no device can be made here; the FIFO stands for it
        for (const QStringList& option : {QStringList{}, QStringList{"--remplacer"}}) {
            const Resultat r =
                outil(QStringList{"exporter", "ENQUETE.MDB", "--vers", vers} + option);
            EXPECT_EQ(r.code, 2) << vers.toStdString();
            EXPECT_TRUE(r.erreur.startsWith("miravel-outil : ") && r.erreur.contains(motif))
                << r.erreur.toStdString();
            EXPECT_EQ(r.sortie, QString());
        }
    }
    EXPECT_EQ(etat(), avant);
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), enquete);
}

// A link at the target is replaced as a name, like any file: what it points to stays as it was.
TEST_F(Outil, exporterRemplaceUnLienSansEcrireAuTraversDeLui) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    test::ecrireFichier("notes.txt", "à garder");
    ASSERT_EQ(::symlink("notes.txt", "lien.csv"), 0);
    // perdu.csv is a link to a file that does not exist.
    ASSERT_EQ(::symlink("absent.txt", "perdu.csv"), 0);
    // A plain export, used below to compare against the replaced links.
    ASSERT_EQ(outil({"exporter", "ENQUETE.MDB", "--vers", "attendu.csv"}).code, 0);
    for (const QString vers : {"lien.csv", "perdu.csv"}) {
        const Resultat refus = outil({"exporter", "ENQUETE.MDB", "--vers", vers});
        EXPECT_EQ(refus.erreur, "miravel-outil : « " + vers +
                                    " » existe déjà ; --remplacer pour le remplacer.\n");
        // The refusal left the link in place.
        EXPECT_TRUE(QFileInfo(vers).isSymLink());
        const Resultat r = outil({"exporter", "ENQUETE.MDB", "--vers", vers, "--remplacer"});
        EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
        // Once replaced, the name is a regular file holding the export.
        EXPECT_FALSE(QFileInfo(vers).isSymLink()) << vers.toStdString();
        EXPECT_EQ(contenuFichier(vers), contenuFichier("attendu.csv"));
    }
    // The export was not written through the link to notes.txt, and the dangling link's target was
    // not created.
    EXPECT_EQ(contenuFichier("notes.txt"), "à garder");
    EXPECT_FALSE(QFileInfo::exists("absent.txt"));
    EXPECT_EQ(temporaires(), QStringList{});
}

// What an export killed halfway left (a partial copy of the fiches) goes at the next export into
// that folder, once its process is gone; a live export's file stays its own.
TEST_F(Outil, unExportEffaceLaCopiePartielleDUnExportTue) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    // A child that exits at once and is reaped, so its pid names a process that is gone.
    const pid_t mort = ::fork();
    if (mort == 0)
        ::_exit(0);
    ::waitpid(mort, nullptr, 0);
    QDir().mkdir("sortie");
    // One leftover is named after the dead pid, the other after this test's pid, which is alive.
    const QString reste = QStringLiteral("sortie/~FICHES.csv.%1-0.tmp").arg(mort);
    const QString vivant = QStringLiteral("sortie/~FICHES.csv.%1-0.tmp").arg(::getpid());
    test::ecrireFichier(reste, "Dupont;Jean;");
    test::ecrireFichier(vivant, "Durand;Paul;");
    ASSERT_EQ(outil({"exporter", "ENQUETE.MDB", "--vers", "sortie/FICHES.csv"}).code, 0);
    // Only the dead process's partial copy is removed.
    EXPECT_FALSE(QFileInfo::exists(reste));
    EXPECT_TRUE(QFileInfo::exists(vivant));
}

// A database whose name leads elsewhere gives a file in the current folder, under a plain name.
TEST(NomDeFichierDepuisBase, neSortJamaisDuDossierCourant) {
    // Worked cases: "../evil" gives three underscores then evil, and "a/b\c" gives a_b_c. A
    // leading dot becomes an underscore, and tab, colon, star and question mark each become one
    // too. Accents and spaces stay, and an empty or blank name gives "enquete".
    const std::pair<QString, QString> cas[] = {
        {"nord", "nord"},        {"../evil", "___evil"},
        {"a/b\\c", "a_b_c"},     {"..", "__"},
        {".cachee", "_cachee"},  {"", "enquete"},
        {"x\ty:z*?", "x_y_z__"}, {"Été 2026", "Été 2026"},
        {"  ", "enquete"},
    };
    for (const auto& [base, nom] : cas)
        EXPECT_EQ(miravel::nomDeFichierDepuisBase(base), nom) << base.toStdString();
}

TEST_F(Outil, unExportSurUnDisquePleinLaisseLAncienFichierEtRienDAutre) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "2000"}).code, 0);
    // The old FICHES.csv holds "ancien" with no newline, and echo ends that line. ls -a prints one
    // name per line, as its output is not a terminal. So stdout must show the old content, then .,
    // .. and FICHES.csv alone.
    const QString script =
        QStringLiteral("cd petit && printf 'ancien' > FICHES.csv && "
                       "\"$0\" exporter ../ENQUETE.MDB --vers FICHES.csv --remplacer; code=$?; "
                       "cat FICHES.csv; echo; ls -a; exit $code");
    const auto r = test::surPetitDisque(QStringLiteral("petit"), QStringLiteral("sh"),
                                        {"-c", script, QStringLiteral(MIRAVEL_OUTIL)});
    // Skipped here, rather than marked impossible, when no mount can be made.
    if (r.impossible)
        GTEST_SKIP() << "pas de montage possible ici";
    EXPECT_EQ(r.code, 2) << r.erreur.toStdString();
    EXPECT_TRUE(r.erreur.contains("« FICHES.csv »") && r.erreur.contains("le disque est plein"))
        << r.erreur.toStdString();
    EXPECT_EQ(r.sortie, "ancien\n.\n..\nFICHES.csv\n");
}

TEST_F(Outil, unExportImpossibleNeLaissePasDeFichier) {
    test::ecrireFichier("TEXTE.MDB", "pas une enquête");
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    // Exports from a file that is not a survey and from an absent one, into a folder that does not
    // exist, with --vers lacking its value, and with an unknown option; none may leave a file.
    const std::vector<QStringList> echecs = {
        {"exporter", "TEXTE.MDB"},
        {"exporter", "ABSENTE.MDB"},
        {"exporter", "ENQUETE.MDB", "--vers", "absent/fiches.csv"},
        {"exporter", "ENQUETE.MDB", "--vers"},
        {"exporter", "ENQUETE.MDB", "--trier"},
    };
    for (const QStringList& args : echecs) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.startsWith("miravel-outil : ")) << r.erreur.toStdString();
        EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"ENQUETE.MDB", "TEXTE.MDB"}));
    }
    const auto autre = test::commeAutreUtilisateur();
    if (!autre)
        CONFINEMENT_IMPOSSIBLE(miravel::test::kSansAutreUtilisateur);
    // Run as another user with read and search rights on the folder and read rights on the survey,
    // the default target ENQUETE.csv cannot be created. The error must name it, and no file may
    // appear.
    QFile::setPermissions(dossier.chemin(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
    QFile::setPermissions("ENQUETE.MDB", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadOther);
    const Resultat r = outil({"exporter", "ENQUETE.MDB"}, QStringLiteral(MIRAVEL_OUTIL), *autre);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.erreur.contains("« ENQUETE.csv »")) << r.erreur.toStdString();
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden),
              (QStringList{"ENQUETE.MDB", "TEXTE.MDB"}));
}

TEST_F(Outil, unImportRefuseDitSesProblemesEtLaisseLEnqueteIntacte) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    test::ecrireFichier("FICHES.csv", "Nom;Taille\r\nDupont;180 cm\r\nDurand;180 centimètres\r\n");
    const Resultat r = outil({"importer", "ENQUETE.MDB", "FICHES.csv"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.erreur.contains("  ligne 3, colonne « Taille » : la valeur compte 15 "
                                  "caractères, le champ n'en prend que 10.\n"))
        << r.erreur.toStdString();
    // There is nothing on stdout and no row added: one bad line refuses the whole file, Dupont's
    // good line included.
    EXPECT_TRUE(r.sortie.isEmpty());
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant);
}

// Only a regular file is read: anything else is named for what it is, and the survey stays.
TEST_F(Outil, unImportNeLitQuUnFichierOrdinaire) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3"}).code, 0);
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    test::ecrireFichier("FICHES.csv", "Nom\r\nDupont\r\n");
    QDir().mkdir("dossier");
    // lien.csv is a symbolic link to a regular file, and it is still refused.
    QFile::link("FICHES.csv", "lien.csv");
    const std::pair<QString, QString> cas[] = {
        {"ABSENT.csv", "« ABSENT.csv » : ce fichier n'existe pas."},
        {"dossier", "« dossier » : c'est un dossier, pas un fichier."},
        {"/dev/null", "« /dev/null » : ce n'est pas un fichier ordinaire"},
        {"lien.csv", "« lien.csv » : c'est un lien symbolique"},
    };
    for (const auto& [fichier, message] : cas) {
        const Resultat r = outil({"importer", "ENQUETE.MDB", fichier});
        EXPECT_EQ(r.code, 2) << fichier.toStdString();
        EXPECT_TRUE(r.erreur.contains(message)) << r.erreur.toStdString();
    }
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant);
}

// A survey whose middle pages are overwritten is refused by every command that would write to
// it or read a file into it, with verifier's own words, and left as it was.
TEST_F(Outil, uneEnqueteEndommageeNEstNiModifieeNiPriseCommeSaine) {
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "3000"}).code, 0);
    ASSERT_EQ(outil({"question", "ajouter", "ENQUETE.MDB", "Fumeur"}).code, 0);
    test::endommagerLesFichesDuMilieu(QStringLiteral("ENQUETE.MDB"));
    test::ecrireFichier("fiches.csv", "Nom;Taille\r\nDupont;180 cm\r\n");
    // verifier run through outil; its stderr is the reference every other command must repeat word
    // for word.
    const Resultat verifie = outil({"verifier", "ENQUETE.MDB"});
    ASSERT_EQ(verifie.code, 2);
    ASSERT_TRUE(verifie.erreur.contains("endommagée")) << verifie.erreur.toStdString();
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    // Both importer forms, --essai included, and both question commands.
    for (const QStringList& args :
         std::vector<QStringList>{{"importer", "ENQUETE.MDB", "fiches.csv"},
                                  {"importer", "ENQUETE.MDB", "fiches.csv", "--essai"},
                                  {"question", "ajouter", "ENQUETE.MDB", "Chien"},
                                  {"question", "supprimer", "ENQUETE.MDB", "Fumeur"}}) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.erreur, verifie.erreur) << args.join(' ').toStdString();
        EXPECT_EQ(r.sortie, QString());
        EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant) << args.join(' ').toStdString();
    }
}

namespace {

// A small survey whose counts are known: two fiches born in 1980 (a man and a woman), one in
// 1975, and an added question "Fumeur".
void enqueteDeTroisFiches() {
    // An ASSERT in a void helper returns from the helper only; the calling test goes on after a
    // failure here.
    ASSERT_EQ(outil({"creer", "ENQUETE.MDB"}).code, 0);
    ASSERT_EQ(outil({"question", "ajouter", "ENQUETE.MDB", "Fumeur"}).code, 0);
    // Fifteen columns in the survey's field order plus Fumeur, with dates written day/month/year.
    test::ecrireFichier(
        "fiches.csv",
        "Nom;Prénom;Date de Naissance;Sexe;Taille;Marié(e);Vie Maritale;Divorcé(e);Veuf(ve);"
        "Enfant(s);Habitation;Voiture;Loisirs;Emploi;Fumeur\n"
        "A;a;12/03/1980;Homme;170 cm;Oui;Non;Non;Non;Oui   2;Locataire;Oui   2;Sport/Lecture;"
        "Artisan;Non\n"
        "B;b;01/01/1980;Femme;160 cm;Non;Non;Non;Non;Non;Propriétaire;Oui   1;Lecture;Artisan;Oui\n"
        "C;c;05/05/1975;Homme;180 cm;Oui;Non;Non;Non;Oui   "
        "1;Locataire;Non;Sport;Agriculteur;Non\n");
    ASSERT_EQ(outil({"importer", "ENQUETE.MDB", "fiches.csv"}).code, 0);
}

} // namespace

TEST_F(Outil, statsEcritLesLignesDeResultatCommeLaFeuilleLesImprime) {
    enqueteDeTroisFiches();
    // Each case holds stats options and the exact stdout expected.
    const struct {
        QStringList options;
        QString sortie;
    } cas[] = {
        {{}, ""},
        {{"--annee", "1980", "--voiture", "oui", "--loisir", "Lecture", "--question", "Fumeur=non"},
         "Date de Naissance  Pour 1980 = 2 sur 3\nVoiture  3 Voiture OUI = 2 sur 2\n"
         "Loisirs  Lecture = 2 sur 2\nFumeur  NON = 1 sur 2\n"},
        {{"--sexe", "homme", "--taille", "175", "--enfants", "OUI", "--habitation", ""},
         "Sexe  HOMME = 2 sur 3\nTaille  Plus de 175 = 1 sur 2\n"
         "Enfant(s)  OUI = 3 Enfants sur 2 Dossiers\nHabitation  Locataire = 2 sur 2\n"},
        {{"--marie", "NON", "--emploi", "Agriculteur", "--divorce", "peut-être"},
         "Marié(e)  NON = 1 sur 3\nDivorcé(e)  PEUT-ÊTRE = 0  sur 3\nEmploi  Agriculteur = 1 sur "
         "3\n"},
    };
    // Worked from the three fiches: the men are A and C, and only C is over 175 cm. Their children
    // are A's 2 plus C's 1, hence "3 Enfants sur 2 Dossiers". The 1980 fiches are A and B, both
    // with a car and reading, and only A answers Fumeur Non. No option prints nothing, and values
    // come back upper-cased.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const Resultat r = outil(QStringList{"stats", "ENQUETE.MDB"} + c.options);
        EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
        EXPECT_EQ(r.sortie, c.sortie);
    }
}

// The same results for a program: csv and json carry the figures of the lines the text shows,
// a label holding the separator, quotes and accents coming back whole.
TEST_F(Outil, statsDonneLesMemesResultatsEnCsvEtEnJson) {
    enqueteDeTroisFiches();
    // A label holding the CSV separator and double quotes. It is added after the import, so no
    // fiche answers it and its count is 0.
    const QString bizarre = QStringLiteral("Fumé; \"bio\"");
    ASSERT_EQ(outil({"question", "ajouter", "ENQUETE.MDB", bizarre}).code, 0);
    const QStringList criteres{"--annee", "1980",       "--enfants",
                               "OUI",     "--question", bizarre + QStringLiteral("=oui")};
    const QString texte = QStringLiteral("Date de Naissance  Pour 1980 = 2 sur 3\n"
                                         "Enfant(s)  OUI = 2 Enfants sur 2 Dossiers\n"
                                         "Fumé; \"bio\"  OUI = 0  sur 2\n");
    // In the CSV, lines end in CR LF, the text's "Pour 1980" becomes the bare criterion 1980, and
    // the label is quoted with its quotes doubled.
    const QString csv = QStringLiteral("libelle;critere;compte;sur\r\n"
                                       "Date de Naissance;1980;2;3\r\n"
                                       "Enfant(s);OUI;2;2\r\n"
                                       "\"Fumé; \"\"bio\"\"\";OUI;0;2\r\n");
    const struct {
        QStringList format;
        QString sortie;
    } cas[] = {
        {{}, texte},
        {{"--format", "texte"}, texte},
        {{"--format", "csv"}, csv},
        {{"--format=csv"}, csv},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.format.join(' ').toStdString());
        const Resultat r = outil(QStringList{"stats", "ENQUETE.MDB"} + criteres + c.format);
        EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
        EXPECT_EQ(r.sortie, c.sortie);
    }

    const Resultat json = outil(QStringList{"stats", "ENQUETE.MDB", "--format", "json"} + criteres);
    ASSERT_EQ(json.code, 0) << json.erreur.toStdString();
    QJsonParseError erreur;
    const QJsonDocument lu = QJsonDocument::fromJson(json.sortie.toUtf8(), &erreur);
    ASSERT_EQ(erreur.error, QJsonParseError::NoError) << json.sortie.toStdString();
    const auto objet = [](const QString& libelle, const QString& critere, int compte, int sur) {
        return QJsonObject{
            {"libelle", libelle}, {"critere", critere}, {"compte", compte}, {"sur", sur}};
    };
    EXPECT_EQ(lu.array(),
              (QJsonArray{objet("Date de Naissance", "1980", 2, 3), objet("Enfant(s)", "OUI", 2, 2),
                          objet(bizarre, "OUI", 0, 2)}))
        << json.sortie.toStdString();
    // QJsonValue stores every JSON number as a double, so isDouble shows compte was written as a
    // number.
    EXPECT_TRUE(lu.array()[0].toObject()["compte"].isDouble()) << "un nombre, pas un texte";

    // No criterion: the header alone, an empty array.
    EXPECT_EQ(outil({"stats", "ENQUETE.MDB", "--format", "csv"}).sortie,
              QStringLiteral("libelle;critere;compte;sur\r\n"));
    EXPECT_EQ(
        QJsonDocument::fromJson(outil({"stats", "ENQUETE.MDB", "--format", "json"}).sortie.toUtf8())
            .array(),
        QJsonArray{});
}

// Each refusal gives status 2, a message holding its fragment, nothing on stdout, and unchanged
// survey bytes. The format name is matched with case, so "CSV" is refused.
TEST_F(Outil, statsRefuseCeQueLEcranRefuseraitEnFrancais) {
    enqueteDeTroisFiches();
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    const struct {
        QStringList arguments;
        QString extrait;
    } cas[] = {
        {{"stats"}, "stats attend le nom de l'enquête"},
        {{"stats", "AUTRE.MDB"}, "AUTRE.MDB"},
        {{"stats", "ENQUETE.MDB", "--taille", "1m70"}, "« 1m70 » n'en est pas un"},
        {{"stats", "ENQUETE.MDB", "--loisir", "Ski"},
         "« Ski » n'est pas dans la liste des loisirs"},
        {{"stats", "ENQUETE.MDB", "--question", "Chat=OUI"}, "n'a pas de question « Chat »"},
        {{"stats", "ENQUETE.MDB", "--question", "Sexe=OUI"}, "n'est pas une question ajoutée"},
        {{"stats", "ENQUETE.MDB", "--question", "Fumeur"}, "LIBELLE=VALEUR"},
        {{"stats", "ENQUETE.MDB", "--age", "30"}, "option inconnue « --age »"},
        {{"stats", "ENQUETE.MDB", "--sexe"}, "--sexe attend une valeur"},
        {{"stats", "ENQUETE.MDB", "--sexe", "HOMME", "--sexe", "FEMME"}, "donnée deux fois"},
        {{"stats", "ENQUETE.MDB", "--annee", "1980", "--format", "xml"},
         "format inconnu « xml » : --format attend texte, csv ou json."},
        {{"stats", "ENQUETE.MDB", "--format", "CSV"}, "format inconnu « CSV »"},
        {{"stats", "ENQUETE.MDB", "--format"}, "--format attend texte, csv ou json."},
    };
    for (const auto& c : cas) {
        const Resultat r = outil(c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.contains(c.extrait)) << r.erreur.toStdString();
        EXPECT_TRUE(r.sortie.isEmpty());
    }
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant);
}
namespace {

// ENQUETE.MDB with these fiches: name, first name, date of birth.
void enqueteDeFiches(const QList<QStringList>& fiches) {
    miravel::creerEnquete(QStringLiteral("ENQUETE.MDB"), [&](miravel::Database& base) {
        qsizetype n = 0;
        // The row callback fills v with the next fiche and returns true, then returns false once
        // all fiches have been handed over; n counts those given so far.
        base.ajouterLignes(miravel::schema::kQuestionnaire, {"Nom", "Prénom", "Date de Naissance"},
                           [&](QStringList& v) {
                               if (n == fiches.size())
                                   return false;
                               v = fiches[n++];
                               return true;
                           });
    });
}

} // namespace

// Fiches 1, 5 and 9 match although they differ in case, surrounding spaces, an accent and a date's
// leading zero; fiche 7 is one day off and stays out. Fiches 2 and 6 match with no date, while the
// empty fiches 4 and 8 form no group. Fiche numbers count from 1 in insertion order.
TEST_F(Outil, doublonsListeChaqueGroupeAvecSesFichesPuisLeurNombre) {
    enqueteDeFiches({{"DUPONT", "Jean", "12/03/1950"},
                     {"Lefèvre", "Hélène", ""},
                     {"Martin", "Paul", "01/01/1970"},
                     {"", "", ""},
                     {" dupont", "JEAN ", "12/03/1950"},
                     {"LEFEVRE", "helene", ""},
                     {"Dupont", "Jean", "13/03/1950"},
                     {"", "", ""},
                     {"Dupont", "Jéan", "12/3/1950"}});
    const QByteArray avant = contenuFichier("ENQUETE.MDB");
    Resultat r = outil({"doublons", "ENQUETE.MDB"});
    EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
    EXPECT_EQ(r.sortie, QStringLiteral("Fiches 1, 5, 9 : dupont JEAN 12/03/1950\n"
                                       "Fiches 2, 6 : LEFEVRE helene\n"
                                       "2 groupes de fiches en double.\n"));
    EXPECT_EQ(contenuFichier("ENQUETE.MDB"), avant);
}

TEST_F(Outil, doublonsSansDoubleOuSurUnFichierRefuse) {
    // The same name with a different date is not a duplicate, and neither are empty fiches.
    enqueteDeFiches({{"Dupont", "Jean", "12/03/1950"},
                     {"Dupont", "Jean", "13/03/1950"},
                     {"", "", ""},
                     {"", "", ""}});
    Resultat r = outil({"doublons", "ENQUETE.MDB"});
    EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
    EXPECT_EQ(r.sortie, QStringLiteral("Aucune fiche en double.\n"));

    test::ecrireFichier("TEXTE.MDB", "ceci n'est pas une enquête\n");
    for (const char* fichier : {"TEXTE.MDB", "ABSENTE.MDB"}) {
        r = outil({"doublons", fichier});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.erreur.contains(fichier)) << r.erreur.toStdString();
        EXPECT_TRUE(r.sortie.isEmpty());
    }
    // The refused file keeps its content.
    EXPECT_EQ(contenuFichier("TEXTE.MDB"), "ceci n'est pas une enquête\n");
}

namespace {

// A working folder inside the test's folder, so that the backup can go beside it.
class OutilSauvegarde : public Outil {
protected:
    // Moves into travail, then makes a 40-fiche survey, a help file and a notes file there. The
    // backups below take the survey and the help file but not notes.txt.
    void SetUp() override {
        QDir().mkdir(QStringLiteral("travail"));
        ASSERT_TRUE(QDir::setCurrent(dossier.fichier(QStringLiteral("travail"))));
        ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "40"}).code, 0);
        test::ecrireFichier(QStringLiteral("Miravel.chm"), "aide");
        test::ecrireFichier(QStringLiteral("notes.txt"), "n");
    }
};

// A command has no list to choose from nor a box to type in: its refusals say none.
TEST_F(OutilSauvegarde, unDossierVideOuWindowsEstRefuseSansParlerDeLEcran) {
    for (const char* verbe : {"sauvegarder", "restaurer"})
        for (const char* dossierDonne : {" ", "E:\\Sauve"}) {
            const Resultat r = outil({verbe, dossierDonne});
            EXPECT_EQ(r.code, 2) << verbe;
            EXPECT_FALSE(r.erreur.contains(QStringLiteral("Tapez")) ||
                         r.erreur.contains(QStringLiteral("hoisissez")))
                << r.erreur.toStdString();
            EXPECT_TRUE(r.erreur.contains(QStringLiteral("Aucun dossier")) ||
                        r.erreur.contains(QStringLiteral("écrit sous Windows")))
                << r.erreur.toStdString();
        }
}

TEST_F(OutilSauvegarde, sauvegarderPuisRestaurerRendentLesFichiers) {
    const QString cible = dossier.fichier(QStringLiteral("sauvegarde"));
    // A relative target, resolved against the working folder. stdout gives it as the full path
    // cible, and stderr counts progress from 1/3 to 3/3.
    const Resultat s = outil({"sauvegarder", "../sauvegarde"});
    ASSERT_EQ(s.code, 0) << s.erreur.toStdString();
    EXPECT_EQ(s.sortie, QStringLiteral("3 fichiers sauvegardés dans %1\n").arg(cible));
    EXPECT_TRUE(s.erreur.contains(QStringLiteral("1/3 ")) &&
                s.erreur.contains(QStringLiteral("3/3 ")))
        << s.erreur.toStdString();
    // Names are stored in upper case in the backup, SAUVE.SER included.
    EXPECT_EQ(QDir(cible).entryList(QDir::Files),
              (QStringList{"ENQUETE.MDB", "MIRAVEL.CHM", "SAUVE.SER"}));
    const QString travail = QDir::currentPath();
    // Sauve.ser in the working folder begins with the backup folder and then the working folder,
    // each ending with "/" and a CR LF.
    EXPECT_TRUE(contenuFichier(QStringLiteral("Sauve.ser"))
                    .startsWith((cible + "/\r\n" + travail + "/\r\n").toUtf8()));

    // All fiches are deleted, so the restore has something to bring back.
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("DELETE FROM QUESTIONNAIRE");
    const Resultat r = outil({"restaurer", cible});
    ASSERT_EQ(r.code, 0) << r.erreur.toStdString();
    // The restore keeps what it replaced in a folder named "Avant restauration" followed by the
    // date and time to the minute, as the pattern below checks; value(0) is empty if there is
    // none.
    const QString secours = QDir(".").entryList({"Avant restauration *"}, QDir::Dirs).value(0);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^Avant restauration \d{4}-\d\d-\d\d \d\dh\d\d$)"))
            .match(secours)
            .hasMatch())
        << secours.toStdString();
    EXPECT_EQ(r.sortie, QStringLiteral("3 fichiers restaurés depuis %1\nLes fichiers remplacés "
                                       "sont gardés dans %2/%3\n")
                            .arg(cible, travail, secours));
    SQLite::Database db("ENQUETE.MDB");
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt(), 40);
    // The kept copy is the survey as it was just before the restore, with 0 fiches; notes.txt, not
    // in the backup, is untouched.
    SQLite::Database avant(QFile::encodeName(secours + "/ENQUETE.MDB").toStdString());
    EXPECT_EQ(avant.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt(), 0);
    EXPECT_EQ(contenuFichier(QStringLiteral("notes.txt")), QByteArray("n"));
}

TEST_F(OutilSauvegarde, unDossierRefuseOuUnDisquePleinDonnentLeCode2) {
    const QByteArray journal = contenuFichier(QStringLiteral("Sauve.ser"));
    // Refused targets: the working folder itself, an empty name, the root, no name, an absent
    // backup to restore, and two names.
    for (const QStringList& args : std::vector<QStringList>{{"sauvegarder", "."},
                                                            {"sauvegarder", ""},
                                                            {"sauvegarder", "/"},
                                                            {"sauvegarder"},
                                                            {"restaurer", "../absent"},
                                                            {"sauvegarder", "a", "b"}}) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : ")))
            << r.erreur.toStdString();
    }
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journal);

    // A 200 KiB help file cannot fit a 64 KiB file system, so the backup fails on MIRAVEL.CHM and
    // Sauve.ser keeps its bytes.
    test::ecrireFichier(QStringLiteral("Miravel.chm"), QByteArray(200 * 1024, 'a'));
    const QString petit = dossier.fichier(QStringLiteral("petit"));
    const auto r = test::surPetitDisque(petit, QStringLiteral(MIRAVEL_OUTIL),
                                        {"sauvegarder", petit + "/sauvegarde"}, "64k");
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.erreur.contains(QStringLiteral("« MIRAVEL.CHM »")) &&
                r.erreur.contains(QStringLiteral("le disque est plein")))
        << r.erreur.toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journal);
}

// What a restore from `sauvegarde` gives an empty folder: each file's name, and for a survey
// its fiche count in place of its bytes.
QMap<QString, QString> restaurationDe(const QString& sauvegarde, const QString& essai) {
    QDir(essai).removeRecursively();
    QDir().mkpath(essai);
    const QString avant = QDir::currentPath();
    QDir::setCurrent(essai);
    const Resultat r = outil({"restaurer", sauvegarde});
    QMap<QString, QString> fichiers;
    // A refused restore is recorded under "refus" with its message, so a failure cannot match a
    // real result.
    if (r.code != 0)
        fichiers[QStringLiteral("refus")] = r.erreur;
    // Only files are read, so folders such as the restore's own safety folder are left out, and
    // Sauve.ser is skipped.
    for (const QString& f : QDir().entryList(QDir::Files)) {
        if (f.endsWith(QStringLiteral(".MDB"))) {
            SQLite::Database db(QFile::encodeName(f).toStdString());
            fichiers[f] =
                QString::number(db.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt());
        } else if (f != QStringLiteral("Sauve.ser")) {
            fichiers[f] = QString::fromUtf8(contenuFichier(f));
        }
    }
    // Moves back to the folder the test was in.
    QDir::setCurrent(avant);
    return fichiers;
}

// Replaces vers with a copy of the files directly in de; subfolders are not copied.
void copierDossier(const QString& de, const QString& vers) {
    QDir(vers).removeRecursively();
    QDir().mkpath(vers);
    for (const QString& f : QDir(de).entryList(QDir::Files))
        QFile::copy(de + '/' + f, vers + '/' + f);
}

// A backup killed at each step that changes a folder: a restore then finds exactly the old
// backup or exactly the new one, never a mix, never a file the new one dropped; and the next
// backup cleans what the killed one left.
TEST_F(OutilSauvegarde, uneSauvegardeTueeAChaqueEtapeLaisseLAncienneOuLaNouvelleEntiere) {
#ifndef MIRAVEL_ARRETS_ESSAI
    // GTEST_SKIP ends the test here in a build without stop points.
    GTEST_SKIP() << "construit sans les points d'arrêt des essais (MIRAVEL_ARRETS_ESSAI)";
#endif
    const QString cible = dossier.fichier(QStringLiteral("sauvegarde"));
    const QString modele = dossier.fichier(QStringLiteral("modele"));
    const QString essai = dossier.fichier(QStringLiteral("essai"));
    ASSERT_EQ(outil({"sauvegarder", cible}).code, 0);
    // modele keeps the old backup's files, to be put back before each run.
    copierDossier(cible, modele);
    const auto ancienne = restaurationDe(cible, essai);
    ASSERT_EQ(ancienne.value("ENQUETE.MDB"), QStringLiteral("40"));
    ASSERT_TRUE(ancienne.contains("MIRAVEL.CHM"));
    // The new backup drops the help file, changes the survey and adds one.
    QFile::remove(QStringLiteral("Miravel.chm"));
    ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "60", "--remplacer"}).code, 0);
    ASSERT_EQ(outil({"demo", "AUTRE.MDB", "--fiches", "5"}).code, 0);
    const QByteArray journal = contenuFichier(QStringLiteral("Sauve.ser"));

    QMap<QString, QString> nouvelle;
    std::vector<QMap<QString, QString>> resultats;
    bool vuAnciennes = false, vuNouvelles = false;
    // Run n stops before its nth step with status 99 and a last stderr line "étape n : verb
    // paths". The loop goes on until a run passes every step, with 50 as a bound against a backup
    // that never ends.
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 50) << "la sauvegarde ne finit jamais";
        // Each run starts from the old backup, with no staging folder beside it and the journal as
        // it was before any run.
        for (const QString& reste : {cible + "~nouvelle", cible + "~ancienne"})
            QDir(reste).removeRecursively();
        copierDossier(modele, cible);
        test::ecrireFichier(QStringLiteral("Sauve.ser"), journal);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MIRAVEL_ESSAI_ARRET_ETAPE"), QString::number(n));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MIRAVEL_OUTIL), {"sauvegarder", cible});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString erreur = QString::fromUtf8(p.readAllStandardError());
        if (p.exitCode() == 0) { // every step passed: this is the new backup
            nouvelle = restaurationDe(cible, essai);
            break;
        }
        // Any status other than 0 or 99 is a failure in its own right, not a planned stop.
        ASSERT_EQ(p.exitCode(), 99) << erreur.toStdString();
        // The run stopped just before its nth step: what that step would change is still there.
        const QString derniere = erreur.trimmed().split('\n').last();
        ASSERT_TRUE(derniere.startsWith(QStringLiteral("étape %1 : ").arg(n)))
            << erreur.toStdString();
        const QStringList etape = derniere.section(QStringLiteral(" : "), 1).split(' ');
        // Paths hold no space here: the test's folders are named without one.
        if (etape[0] == QStringLiteral("renommer")) {
            EXPECT_TRUE(QFileInfo::exists(etape[1])) << derniere.toStdString();
            EXPECT_FALSE(QFileInfo::exists(etape[2])) << derniere.toStdString();
            if (etape[1].endsWith(QStringLiteral("~nouvelle"))) {
                EXPECT_TRUE(QFileInfo::exists(etape[1] + QStringLiteral("/SAUVE.SER")));
            }
            vuAnciennes |= etape[2].endsWith(QStringLiteral("~ancienne"));
            vuNouvelles |= etape[1].endsWith(QStringLiteral("~nouvelle"));
        } else if (etape[0] == QStringLiteral("effacer")) {
            EXPECT_TRUE(QFileInfo::exists(etape[1])) << derniere.toStdString();
        } else {
            EXPECT_EQ(etape[0], QStringLiteral("créer"));
            EXPECT_FALSE(QFileInfo::exists(etape[1])) << derniere.toStdString();
        }
        // What a restore of this stopped state gives, kept for comparison with the old and new
        // backups once the new one is known.
        resultats.push_back(restaurationDe(cible, essai));
        // The next backup goes through, and leaves nothing of the killed one beside it.
        const Resultat suivante = outil({"sauvegarder", cible});
        EXPECT_EQ(suivante.code, 0) << suivante.erreur.toStdString();
        EXPECT_EQ(QDir(dossier.chemin()).entryList({"sauvegarde~*"}, QDir::AllEntries),
                  QStringList())
            << derniere.toStdString();
        EXPECT_EQ(QDir(cible).entryList(QDir::Files),
                  (QStringList{"AUTRE.MDB", "ENQUETE.MDB", "SAUVE.SER"}));
    }
    EXPECT_TRUE(vuAnciennes && vuNouvelles) << "les deux renommages ont été atteints";
    EXPECT_EQ(nouvelle.value("ENQUETE.MDB"), QStringLiteral("60"));
    EXPECT_EQ(nouvelle.value("AUTRE.MDB"), QStringLiteral("5"));
    EXPECT_FALSE(nouvelle.contains("MIRAVEL.CHM"));
    int n = 0;
    // Each stopped state must restore exactly as the old backup or the new one; n counts from 1 to
    // name the step in the message.
    for (const auto& restaure : resultats) {
        ++n;
        EXPECT_TRUE(restaure == ancienne || restaure == nouvelle)
            << "arrêt à l'étape " << n << " : "
            << QStringList(restaure.keys()).join(' ').toStdString();
    }
}
// Returns -1 for an absent file, otherwise the QUESTIONNAIRE row count.
int fichesDe(const QString& enquete) {
    if (!QFileInfo::exists(enquete))
        return -1;
    SQLite::Database db(QFile::encodeName(enquete).toStdString());
    return db.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt();
}

// A restore killed at each step: every file it had replaced is in its safety folder, whole.
TEST_F(OutilSauvegarde, uneRestaurationTueeLaisseChaqueFichierEnPlaceOuDansLaCopieDeSecours) {
#ifndef MIRAVEL_ARRETS_ESSAI
    GTEST_SKIP() << "construit sans les points d'arrêt des essais (MIRAVEL_ARRETS_ESSAI)";
#endif
    const QString cible = dossier.fichier(QStringLiteral("sauvegarde"));
    ASSERT_EQ(outil({"sauvegarder", cible}).code, 0);
    // Each run starts from an empty working folder holding a 42-fiche survey and a changed help
    // file, while the backup holds 40 fiches and "aide".
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 20) << "la restauration ne finit jamais";
        for (const QString& f : QDir().entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(f).removeRecursively();
        for (const QString& f : QDir().entryList(QDir::Files))
            QFile::remove(f);
        ASSERT_EQ(outil({"demo", "ENQUETE.MDB", "--fiches", "42"}).code, 0);
        test::ecrireFichier(QStringLiteral("Miravel.chm"), "aide changée");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MIRAVEL_ESSAI_ARRET_ETAPE"), QString::number(n));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MIRAVEL_OUTIL), {"restaurer", cible});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString erreur = QString::fromUtf8(p.readAllStandardError());
        // Uses "-" when no safety folder exists, so the path below names no file and fichesDe
        // gives -1.
        const QString secours =
            QDir().entryList({"Avant restauration *"}, QDir::Dirs).value(0, QStringLiteral("-"));
        const int enPlace = fichesDe(QStringLiteral("ENQUETE.MDB"));
        // Whatever the safety folder holds under a file's own name is whole.
        const int gardees = fichesDe(secours + QStringLiteral("/ENQUETE.MDB"));
        EXPECT_TRUE(gardees == -1 || gardees == 42) << gardees;
        // Either the survey was not yet replaced (42 in place), or it was (40, from the backup)
        // and its 42-fiche version is in the safety folder.
        EXPECT_TRUE(enPlace == 42 || (enPlace == 40 && gardees == 42))
            << erreur.toStdString() << enPlace << ' ' << gardees;
        const QByteArray aide = contenuFichier(QStringLiteral("Miravel.chm"));
        EXPECT_TRUE(aide == "aide changée" ||
                    (aide == "aide" &&
                     contenuFichier(secours + QStringLiteral("/Miravel.chm")) == "aide changée"))
            << erreur.toStdString();
        // A complete restore leaves the backup's 40 fiches in place, and more than three steps are
        // expected before it finishes.
        if (p.exitCode() == 0) {
            EXPECT_EQ(enPlace, 40);
            EXPECT_GT(n, 3) << "la copie de secours et les remplacements sont des étapes";
            break;
        }
        ASSERT_EQ(p.exitCode(), 99) << erreur.toStdString();
        ASSERT_TRUE(erreur.contains(QStringLiteral("étape %1 : ").arg(n))) << erreur.toStdString();
    }
}
// A build given to users stops nowhere for a test: the variable the tests set changes nothing.
TEST_F(OutilSauvegarde, uneVersionLivreeNeSArretePasPourUnEssai) {
#ifdef MIRAVEL_ARRETS_ESSAI
    GTEST_SKIP() << "construit avec les points d'arrêt des essais (MIRAVEL_ARRETS_ESSAI)";
#endif
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Step 1 would stop a test build at once; here the backup must finish with status 0.
    env.insert(QStringLiteral("MIRAVEL_ESSAI_ARRET_ETAPE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MIRAVEL_OUTIL), {"sauvegarder", dossier.fichier("sauvegarde")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace
