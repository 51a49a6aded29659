// Backup and restore without a window: the log, the folders checked and made, the file sets,
// and copies that never leave a backup half replaced.
#include "Sauvegarde.h"

#include "Confinement.h"
#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace miravel;
using test::contenuFichier;
using test::ecrireFichier;

namespace {

// Opens an existing survey read-write without the create flag, so a wrong path fails instead of
// making an empty database, and inserts one QUESTIONNAIRE row with the given Nom. The tests use it
// to make the working survey and the backup differ, e.g. a backup taken with one fiche, then one
// call here, gives 2 fiches now against 1 in the backup.
void ajouterFiche(const QString& enquete, const QString& nom) {
    SQLite::Database db(QFile::encodeName(enquete).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement q(db, "INSERT INTO QUESTIONNAIRE (Nom) VALUES (?)");
    q.bind(1, nom.toStdString());
    q.exec();
}

// Lists regular files, hidden ones included, sorted by name with case counting, which is why the
// expected lists put "BASE" and "Sauve.ser" before "enquete.mdb". Folders never appear, so a test
// that must see a leftover folder lists folders separately.
QStringList fichiers(const QString& dossier) {
    return QDir(dossier).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The working folder is a folder of the test's own; the backup goes beside it, never inside.
class Sauvegarde : public test::TestDansDossier {
protected:
    // The relative mkdir lands in whatever folder is current when SetUp starts, and the path is
    // then taken from dossier.fichier. The ASSERT matters: if the switch into the working folder
    // failed, every relative file name below would be written somewhere else, so the test body
    // does not run.
    void SetUp() override {
        QDir().mkdir(QStringLiteral("travail"));
        travail = dossier.fichier(QStringLiteral("travail"));
        // Only a path: nothing is created here, so each test decides whether the backup folder is
        // missing, empty or already filled.
        sauvegarde = dossier.fichier(QStringLiteral("sauvegarde"));
        ASSERT_TRUE(QDir::setCurrent(travail));
    }
    // A working folder as the program leaves it, with things a backup must not take.
    void remplirTravail() {
        // The backed-up set is Aide.chm, enquete.mdb and Sauve.ser, as fichiersASauvegarder shows
        // further down; BASE and notes.txt must stay out. Sauve.ser starts as an older log of
        // three CRLF lines, so a test can tell whether a run rewrote it.
        test::enqueteAvecUneFiche(QStringLiteral("enquete.mdb"));
        ecrireFichier(QStringLiteral("Aide.chm"), "aide");
        ecrireFichier(QStringLiteral("Sauve.ser"), "\\Orvane\\Ledrac\r\nC:\\\r\n01/01/2020\r\n");
        ecrireFichier(QStringLiteral("BASE"), "enquete.mdb\r\n");
        ecrireFichier(QStringLiteral("notes.txt"), "à garder");
    }
    QString travail, sauvegarde;
    // Written in day/month/year form, the same text that ends up as the third line of the log.
    const QString date = QStringLiteral("12/12/2026");
};

TEST_F(Sauvegarde, leJournalTientEnTroisLignesEtSeResume) {
    const JournalSauvegarde j{"/s/", "/t/", date};
    // Writing returns an empty optional on success and an error text otherwise, hence
    // ASSERT_FALSE. Reading needs all three lines: two lines or a missing file give nothing, not a
    // partial log.
    ASSERT_FALSE(ecrireJournalSauvegarde(QStringLiteral("Sauve.ser"), j));
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")),
              QByteArray("/s/\r\n/t/\r\n12/12/2026\r\n"));
    EXPECT_EQ(lireJournalSauvegarde(QStringLiteral("Sauve.ser")), j);
    ecrireFichier(QStringLiteral("Court.ser"), "/s/\r\n/t/\r\n");
    EXPECT_FALSE(lireJournalSauvegarde(QStringLiteral("Court.ser")));
    EXPECT_FALSE(lireJournalSauvegarde(QStringLiteral("Absent.ser")));
    EXPECT_EQ(resumeDerniereSauvegarde(j), QStringLiteral("DERNIERE SAUVEGARDE 12/12/2026\r\n\r\n"
                                                          " Chemin  /s/"));
    EXPECT_EQ(resumePremiereSauvegarde(date, QStringLiteral("\\Orvane\\Ledrac")),
              QStringLiteral("PREMIERE SAUVEGARDE 12/12/2026\r\n\r\n Chemin \\Orvane\\Ledrac"));
}

TEST_F(Sauvegarde, lesDossiersDUnCheminSeCreentSansLaRacine) {
    // dossiersDuChemin returns each folder prefix to create, never the root or a drive. Only a
    // component followed by a separator counts as a folder: "D:\\Archives\\Enquete" without the
    // final backslash gives just "D:\\Archives", because "Enquete" is taken as a file name. A
    // doubled slash stays as written, as in "/a//b".
    const std::vector<std::tuple<QString, QString, QStringList>> cas = {
        {"D:\\Archives\\Enquete\\", "\\/", {"D:\\Archives", "D:\\Archives\\Enquete"}},
        {"D:\\Archives\\Enquete", "\\/", {"D:\\Archives"}},
        {"D:\\", "\\/", {}},
        {"\\Orvane\\Ledrac\\", "\\/", {"\\Orvane", "\\Orvane\\Ledrac"}},
        {"/a/b/", "/", {"/a", "/a/b"}},
        {"/a//b/", "/", {"/a", "/a//b"}},
        {"/", "/", {}},
    };
    for (const auto& [chemin, separateurs, attendus] : cas)
        EXPECT_EQ(dossiersDuChemin(chemin, separateurs), attendus) << chemin.toStdString();

    const QString profond = sauvegarde + QStringLiteral("/Archives/Enquete/");
    // An empty result means success, including when every folder already exists. A path running
    // through a regular file fails with a French message.
    EXPECT_FALSE(creerDossiers(profond));
    EXPECT_TRUE(QFileInfo(sauvegarde + QStringLiteral("/Archives/Enquete")).isDir());
    EXPECT_FALSE(creerDossiers(profond)) << "un dossier qui existe n'est pas une erreur";
    ecrireFichier(sauvegarde + QStringLiteral("/fichier"), "x");
    const auto refus = creerDossiers(sauvegarde + QStringLiteral("/fichier/sous/"));
    ASSERT_TRUE(refus);
    EXPECT_TRUE(refus->contains(QStringLiteral("Impossible de créer le dossier")))
        << refus->toStdString();
}

// The surveys, the help file and the log, named in upper case, and nothing else; what the
// folder held before is gone.
TEST_F(Sauvegarde, uneSauvegardeRemplaceLAncienneParLesFichiersDeDonnees) {
    remplirTravail();
    // The FIFO is named in upper case like the log, so selection by name would pick it; it appears
    // among the ignored entries rather than being opened, where a read would wait for a writer.
    ASSERT_EQ(::mkfifo("PIPE.SER", 0600), 0);
    // A symbolic link named as a survey, pointing outside the test folder; it must be named and
    // skipped rather than copied through.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), QStringLiteral("LIEN.MDB")));
    QDir().mkpath(sauvegarde);
    // A file the new backup does not contain and an old help file: after the backup the first must
    // be gone and the second hold the new help text.
    ecrireFichier(sauvegarde + QStringLiteral("/ANCIENNE.MDB"), "avant");
    ecrireFichier(sauvegarde + QStringLiteral("/AIDE.CHM"), "ancienne aide");
    std::vector<int> positions;
    QStringList sources;
    SuiviCopie suivi;
    // avantCopie receives the index and the source path, apresCopie the index. With three files
    // the indexes are 0, 1 and 2, and the first source is Aide.chm, the same order as
    // fichiersASauvegarder.
    suivi.avantCopie = [&](int, const QString& source) {
        sources << source;
    };
    suivi.apresCopie = [&](int p) {
        positions.push_back(p);
    };

    const BilanCopie bilan = sauvegarder(sauvegarde, travail, date, suivi);

    EXPECT_TRUE(bilan.complet()) << messageSauvegarde(bilan, sauvegarde).toStdString();
    // Names are upper-cased in the backup: enquete.mdb becomes ENQUETE.MDB and Sauve.ser becomes
    // SAUVE.SER.
    EXPECT_EQ(fichiers(sauvegarde), (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
    EXPECT_EQ(test::fichesDuFichier(sauvegarde + QStringLiteral("/ENQUETE.MDB")), 1);
    EXPECT_EQ(contenuFichier(sauvegarde + QStringLiteral("/AIDE.CHM")), QByteArray("aide"));
    // Neither followed nor waited on: named, and left out.
    EXPECT_EQ(bilan.ignores,
              (QStringList{"LIEN.MDB : c'est un lien symbolique, il n'est pas sauvegardé",
                           "PIPE.SER : c'est un tube (FIFO), il n'est pas sauvegardé"}));
    // Removed before the working folder's listing below, which must match exactly the five files
    // remplirTravail wrote.
    QFile::remove(QStringLiteral("PIPE.SER"));
    QFile::remove(QStringLiteral("LIEN.MDB"));
    // Both paths in the log end with '/', and the same log is found in the backup and in the
    // working folder.
    const JournalSauvegarde attendu{sauvegarde + '/', travail + '/', date};
    EXPECT_EQ(lireJournalSauvegarde(sauvegarde + QStringLiteral("/SAUVE.SER")), attendu);
    EXPECT_EQ(lireJournalSauvegarde(QStringLiteral("Sauve.ser")), attendu);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sources.first(), travail + QStringLiteral("/Aide.chm"));
    EXPECT_EQ(fichiers(travail),
              (QStringList{"Aide.chm", "BASE", "Sauve.ser", "enquete.mdb", "notes.txt"}));

    // The next backup goes into the same folder: it is its own.
    ajouterFiche(QStringLiteral("enquete.mdb"), QStringLiteral("Durand"));
    // Accepted because the folder now holds only a backup's own files; the count going from 1 to 2
    // shows ENQUETE.MDB was really replaced.
    EXPECT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    EXPECT_EQ(test::fichesDuFichier(sauvegarde + QStringLiteral("/ENQUETE.MDB")), 2);

    // A file named like a survey that is none would make the backup one that no restore
    // accepts: it stays out, and the user is told.
    ecrireFichier(QStringLiteral("vieux.mdb"), "un ancien fichier Access");
    // vieux.mdb is not an SQLite file, so it produces one warning rather than a failure, and the
    // backup keeps the same three files.
    const BilanCopie avecVieux = sauvegarder(sauvegarde, travail, date);
    EXPECT_TRUE(avecVieux.echecs.isEmpty());
    ASSERT_EQ(avecVieux.avertissements.size(), 1);
    EXPECT_TRUE(avecVieux.avertissements[0].startsWith(QStringLiteral("« vieux.mdb » n'est pas "
                                                                      "sauvegardé")))
        << avecVieux.avertissements[0].toStdString();
    EXPECT_EQ(fichiers(sauvegarde), (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
    // These names append to the backup path without a slash, so they are siblings of the backup
    // folder; none may remain once the backup is done.
    EXPECT_FALSE(QFileInfo::exists(sauvegarde + QStringLiteral("~nouvelle")));
    EXPECT_FALSE(QFileInfo::exists(sauvegarde + QStringLiteral("~ancienne")));
}

TEST_F(Sauvegarde, lesDossiersQuUneSauvegardeVideraitSontRefusesSansRienToucher) {
    remplirTravail();
    QDir().mkpath(dossier.fichier(QStringLiteral("autre")));
    ecrireFichier(dossier.fichier(QStringLiteral("autre/lettre.odt")), "lettre");
    ecrireFichier(dossier.fichier(QStringLiteral("autre/photo.jpg")), "photo");
    ecrireFichier(dossier.fichier(QStringLiteral("autre/COPIE.MDB")), "copie");
    // A plain file where a folder is expected.
    ecrireFichier(dossier.fichier(QStringLiteral("unfichier")), "x");
    // A backup takes its folder's place whole: a folder inside would go with the old one.
    QDir().mkpath(dossier.fichier(QStringLiteral("avecSousDossier/PHOTOS.MDB")));
    ecrireFichier(dossier.fichier(QStringLiteral("avecSousDossier/SAUVE.SER")), "a\r\nb\r\nc\r\n");
    QDir().mkdir(QStringLiteral("dedans"));
    // The user's home folder, wherever the tests run.
    const QByteArray maisonAvant = qgetenv("HOME");
    QDir().mkpath(dossier.fichier(QStringLiteral("maison")));
    qputenv("HOME", QFile::encodeName(dossier.fichier(QStringLiteral("maison"))));
    // Kept to show that a refused backup never rewrites the working log.
    const QByteArray journalAvant = contenuFichier(QStringLiteral("Sauve.ser"));
    // The working folder is recognised through a trailing slash and through "/../travail".
    // "dedans" is relative to the current working folder. For "autre" the message names lettre.odt
    // and photo.jpg but not COPIE.MDB, which has a data file's name. Paths with a drive letter or
    // backslashes are refused as written under Windows.
    const std::vector<std::pair<QString, QString>> cas = {
        {"", "Aucun dossier"},
        {"   ", "Aucun dossier"},
        {"/", "racine d'un disque"},
        {dossier.fichier("maison"), "dossier personnel"},
        {travail, "dossier de travail lui-même"},
        {travail + "/", "dossier de travail lui-même"},
        {travail + "/../travail", "dossier de travail lui-même"},
        {"dedans", "à l'intérieur du dossier de travail"},
        {travail + "/dedans/nouveau", "à l'intérieur du dossier de travail"},
        {dossier.chemin(), "contient le dossier de travail"},
        {dossier.fichier("autre"), "« lettre.odt », « photo.jpg »"},
        {dossier.fichier("unfichier"), "est un fichier"},
        {dossier.fichier("avecSousDossier"), "(« PHOTOS.MDB »)"},
        {"C:\\Archives\\Enquete", "écrit sous Windows"},
        {"\\Orvane\\Ledrac", "écrit sous Windows"},
    };
    for (const auto& [dossierChoisi, extrait] : cas) {
        const BilanCopie bilan = sauvegarder(dossierChoisi, travail, date);
        ASSERT_TRUE(bilan.refus) << dossierChoisi.toStdString();
        EXPECT_TRUE(bilan.refus->contains(extrait)) << bilan.refus->toStdString();
    }
    qputenv("HOME", maisonAvant);
    // Every refusal happened before any change: foreign files stay, the log is unchanged, and
    // "dedans/nouveau", which would have been created, does not exist.
    EXPECT_EQ(fichiers(dossier.fichier("autre")),
              (QStringList{"COPIE.MDB", "lettre.odt", "photo.jpg"}));
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journalAvant);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("dedans/nouveau")));
    EXPECT_EQ(fichiers(travail),
              (QStringList{"Aide.chm", "BASE", "Sauve.ser", "enquete.mdb", "notes.txt"}));
}

TEST_F(Sauvegarde, unDossierVideNouveauOuDUneSauvegardeEstAccepte) {
    remplirTravail();
    // Three accepted targets: an empty folder, a path whose folders do not exist yet (with a
    // trailing slash), and an old backup holding leftovers.
    QDir().mkpath(dossier.fichier(QStringLiteral("vide")));
    QDir().mkpath(dossier.fichier(QStringLiteral("ancienne")));
    // What a backup killed halfway left: its temporary copy.
    ecrireFichier(dossier.fichier(QStringLiteral("ancienne/~ENQUETE.MDB.999999999-0.tmp")), "x");
    ecrireFichier(dossier.fichier(QStringLiteral("ancienne/SAUVE.SER")), "a\r\nb\r\nc\r\n");
    // A second leftover: the log's name with an added suffix and a single line. After the backup,
    // only the three data files remain in each target.
    ecrireFichier(dossier.fichier(QStringLiteral("ancienne/SAUVE.SER.aB12cD")), "a\r\n");
    for (const QString& choisi :
         {dossier.fichier("vide"), dossier.fichier("nouveau/sous/"), dossier.fichier("ancienne")}) {
        const BilanCopie bilan = sauvegarder(choisi, travail, date);
        EXPECT_TRUE(bilan.complet()) << messageSauvegarde(bilan, choisi).toStdString();
        EXPECT_EQ(fichiers(choisi), (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
    }
}

// Files of the working folder that the backup holds too are replaced, whatever their letter
// case, once kept in a dated folder; the others stay, and a journal beside the old survey does
// not survive it.
TEST_F(Sauvegarde, uneRestaurationGardeDAbordCeQuElleRemplace) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    // Changes after the backup: the survey grows to 2 fiches, the help text changes, a 600-byte
    // journal sits beside the survey, and apres.txt is a file the backup does not hold.
    ajouterFiche(QStringLiteral("enquete.mdb"), QStringLiteral("Durand"));
    ecrireFichier(QStringLiteral("Aide.chm"), "aide changée");
    ecrireFichier(QStringLiteral("enquete.mdb-journal"), QByteArray(600, 'j'));
    ecrireFichier(QStringLiteral("apres.txt"), "nouveau");
    const QByteArray journalAvant = contenuFichier(QStringLiteral("Sauve.ser"));
    std::vector<int> positions;
    SuiviCopie suivi;
    suivi.apresCopie = [&](int p) {
        positions.push_back(p);
    };

    // The plan only reads: the date comes from the backup's log, and for each survey it gives the
    // fiche count now and in the backup.
    const PlanRestauration plan = planifierRestauration(sauvegarde, travail);
    ASSERT_FALSE(plan.refus) << plan.refus->toStdString();
    EXPECT_EQ(plan.dateSauvegarde, date);
    ASSERT_EQ(plan.enquetes.size(), 1u);
    EXPECT_EQ(plan.enquetes[0].nom, QStringLiteral("ENQUETE.MDB"));
    EXPECT_EQ(plan.enquetes[0].fichesActuelles, 2);
    EXPECT_EQ(plan.enquetes[0].fichesSauvegarde, 1);
    // The seconds are dropped from the safety folder's name: 10:42:31 gives "10h42". The question
    // uses "fiches" for 2 and "fiche" for 1.
    const QDateTime moment(QDate(2026, 12, 13), QTime(10, 42, 31));
    const QString question = questionRestauration(plan, dossierAvantRestauration(travail, moment));
    for (const char* extrait :
         {"12/12/2026", "« ENQUETE.MDB » : 2 fiches maintenant, 1 fiche dans la sauvegarde",
          "« Avant restauration 2026-12-13 10h42 »"})
        EXPECT_TRUE(question.contains(QString::fromUtf8(extrait))) << question.toStdString();

    const BilanCopie bilan =
        restaurer(sauvegarde, travail, QStringLiteral("13/12/2026"), moment, suivi);

    EXPECT_TRUE(bilan.complet()) << messageRestauration(bilan, sauvegarde).toStdString();
    // Three copies: ENQUETE.MDB, AIDE.CHM and SAUVE.SER land on enquete.mdb, Aide.chm and
    // Sauve.ser, keeping the working folder's letter case. BASE and apres.txt, which the backup
    // does not hold, stay as they were.
    EXPECT_EQ(bilan.copies, 3);
    const QString secours = QStringLiteral("Avant restauration 2026-12-13 10h42");
    // The safety folder is created inside the working folder, and its full path is returned.
    EXPECT_EQ(bilan.dossierSecours, travail + '/' + secours);
    EXPECT_EQ(fichiers(travail), (QStringList{"Aide.chm", "BASE", "Sauve.ser", "apres.txt",
                                              "enquete.mdb", "notes.txt"}));
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("enquete.mdb")), 1);
    EXPECT_EQ(contenuFichier(QStringLiteral("Aide.chm")), QByteArray("aide"));
    EXPECT_EQ(contenuFichier(QStringLiteral("apres.txt")), QByteArray("nouveau"));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("enquete.mdb\r\n"));
    // The log is rewritten with the backup path, the working path and the date passed to
    // restaurer, not the backup's date.
    EXPECT_EQ(lireJournalSauvegarde(QStringLiteral("Sauve.ser")),
              (JournalSauvegarde{sauvegarde + '/', travail + '/', "13/12/2026"}));
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
    // An empty result means the restored survey opens as a survey.
    EXPECT_FALSE(refusEnquete(QStringLiteral("enquete.mdb")));
    // The way back: what was replaced, as it was.
    EXPECT_EQ(fichiers(secours), (QStringList{"Aide.chm", "Sauve.ser", "enquete.mdb"}));
    EXPECT_EQ(test::fichesDuFichier(secours + QStringLiteral("/enquete.mdb")), 2);
    EXPECT_EQ(contenuFichier(secours + QStringLiteral("/Aide.chm")), QByteArray("aide changée"));
    EXPECT_EQ(contenuFichier(secours + QStringLiteral("/Sauve.ser")), journalAvant);

    // A second restore in the same minute keeps its own copy, and the backup's listing does
    // not take these folders.
    EXPECT_EQ(dossierAvantRestauration(travail, moment), secours + QStringLiteral(" (2)"));
    EXPECT_EQ(restaurer(sauvegarde, travail, date, moment).dossierSecours,
              travail + '/' + secours + QStringLiteral(" (2)"));
    // The backup listing takes files only, so the safety folders stay out; the order ignores
    // letter case.
    EXPECT_EQ(fichiersASauvegarder(travail), (QStringList{"Aide.chm", "enquete.mdb", "Sauve.ser"}));
}

// Between its last check and its rename, a restore holds the old survey's write lock: a write
// another program began in that moment would go to a file renamed away, and be lost.
TEST_F(Sauvegarde, uneRestaurationTientLaBaseRemplaceeJusquAuRenommage) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    // A second connection to the same survey, standing for another program.
    test::AutreProgramme autre(QStringLiteral("enquete.mdb"));
    std::optional<bool> ecritureAcceptee;
    SuiviCopie suivi;
    // The step text is reported just before the rename of the old survey. At that moment BEGIN
    // IMMEDIATE, which asks SQLite for the write lock, must be refused because the restore still
    // holds it.
    suivi.etape = [&](const QString& etape) {
        if (etape.startsWith(QStringLiteral("renommer")) &&
            etape.endsWith(QStringLiteral("enquete.mdb")))
            ecritureAcceptee = autre.executer("BEGIN IMMEDIATE");
    };

    const BilanCopie bilan =
        restaurer(sauvegarde, travail, date, QDateTime(QDate(2026, 12, 13), QTime(10, 42)), suivi);

    EXPECT_TRUE(bilan.complet()) << messageRestauration(bilan, sauvegarde).toStdString();
    // Having a value proves the rename step was reported at all; otherwise the check below would
    // prove nothing.
    ASSERT_TRUE(ecritureAcceptee.has_value());
    EXPECT_FALSE(*ecritureAcceptee);
}

// A backup whose surveys a restore could not open, or entries that are no regular file: the
// restore either refuses before touching anything, naming the file, or leaves the entry alone.
TEST_F(Sauvegarde, uneRestaurationNeLitQueDesEnquetesSainesEtDesFichiersOrdinaires) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    // A snapshot of every entry, hidden and system ones included, so a new safety folder or file
    // would show up as a new key. A link is recorded by its target, not by what it points to.
    const auto etatTravail = [&] {
        QMap<QString, QByteArray> etat;
        for (const QString& f : QDir(travail).entryList(QDir::AllEntries | QDir::System |
                                                        QDir::Hidden | QDir::NoDotAndDotDot))
            etat[f] = QFileInfo(travail + '/' + f).isSymLink()
                          ? QFile::symLinkTarget(travail + '/' + f).toUtf8()
                          : contenuFichier(travail + '/' + f);
        return etat;
    };
    const auto avant = etatTravail();
    const QDateTime moment(QDate(2026, 12, 13), QTime(10, 42));
    {
        // The scope closes the database so its file is complete before it is copied; it is valid
        // SQLite but holds only table t.
        SQLite::Database autre(QFile::encodeName(dossier.fichier("autre.db")).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        autre.exec("CREATE TABLE t (x)");
    }
    QByteArray abimee = contenuFichier(sauvegarde + QStringLiteral("/ENQUETE.MDB"));
    abimee.truncate(abimee.size() / 2);
    // Three files named as surveys: another database, 5000 copies of one byte, and the first half
    // of a real backup survey.
    const std::vector<std::pair<QString, QByteArray>> mauvaises = {
        {"AUTRE.MDB", contenuFichier(dossier.fichier("autre.db"))},
        {"HASARD.MDB", QByteArray(5000, '\x5a')},
        {"ABIMEE.MDB", abimee},
    };
    // Each bad file is added alone and removed after its check, so each refusal must name that
    // file, say nothing is replaced, and leave the working folder exactly as the snapshot.
    for (const auto& [nom, octets] : mauvaises) {
        ecrireFichier(sauvegarde + '/' + nom, octets);
        const BilanCopie bilan = restaurer(sauvegarde, travail, date, moment);
        ASSERT_TRUE(bilan.refus) << nom.toStdString();
        EXPECT_TRUE(bilan.refus->contains(nom)) << bilan.refus->toStdString();
        EXPECT_TRUE(bilan.refus->contains(QStringLiteral("rien n'est remplacé")));
        EXPECT_EQ(etatTravail(), avant) << nom.toStdString();
        QFile::remove(sauvegarde + '/' + nom);
    }

    // Links, a FIFO and a folder in the backup; a link where a restored file would go.
    ASSERT_TRUE(QFile::link("/etc/hostname", sauvegarde + QStringLiteral("/SECRET.MDB")));
    ASSERT_TRUE(QFile::link("/dev/zero", sauvegarde + QStringLiteral("/ZERO.CHM")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(sauvegarde + "/PIPE.SER").constData(), 0600), 0);
    QDir().mkdir(sauvegarde + QStringLiteral("/DOSSIER.MDB"));
    // Links in the working folder: the lower-case aide.chm replaces Aide.chm, and Sauve.ser points
    // to a file outside the working folder.
    ecrireFichier(dossier.fichier("ailleurs"), "hors du dossier de travail");
    QFile::remove(QStringLiteral("Aide.chm"));
    ASSERT_TRUE(QFile::link(dossier.fichier("ailleurs"), QStringLiteral("aide.chm")));
    QFile::remove(QStringLiteral("Sauve.ser"));
    ASSERT_TRUE(QFile::link(dossier.fichier("ailleurs"), QStringLiteral("Sauve.ser")));

    const PlanRestauration plan = planifierRestauration(sauvegarde, travail);
    ASSERT_FALSE(plan.refus) << plan.refus->toStdString();
    const BilanCopie bilan = restaurer(sauvegarde, travail, date, moment);

    EXPECT_TRUE(bilan.echecs.isEmpty()) << messageRestauration(bilan, sauvegarde).toStdString();
    // The only warning is about the log: Sauve.ser is a link, so the new log is not written there.
    ASSERT_EQ(bilan.avertissements.size(), 1);
    EXPECT_TRUE(bilan.avertissements[0].contains(QStringLiteral("« Sauve.ser » : c'est un lien")))
        << bilan.avertissements[0].toStdString();
    // Sorted without regard to letter case, and identical in the plan and in the result.
    const QStringList ignores = {
        "aide.chm : c'est un lien symbolique dans le dossier de travail, il n'est pas remplacé",
        "DOSSIER.MDB : c'est un dossier dans la sauvegarde, il n'est pas restauré",
        "PIPE.SER : c'est un tube (FIFO) dans la sauvegarde, il n'est pas restauré",
        "Sauve.ser : c'est un lien symbolique dans le dossier de travail, il n'est pas remplacé",
        "SECRET.MDB : c'est un lien symbolique dans la sauvegarde, il n'est pas restauré",
        "ZERO.CHM : c'est un lien symbolique dans la sauvegarde, il n'est pas restauré"};
    EXPECT_EQ(plan.ignores, ignores);
    EXPECT_EQ(bilan.ignores, ignores);
    // Only ENQUETE.MDB is restored; the help file and the log would land on links.
    EXPECT_EQ(bilan.copies, 1);
    // The outside file is unchanged, so nothing was written through a link.
    EXPECT_EQ(contenuFichier(dossier.fichier("ailleurs")),
              QByteArray("hors du dossier de travail"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("aide.chm")).isSymLink());
    EXPECT_TRUE(QFileInfo(QStringLiteral("Sauve.ser")).isSymLink());
    // None of the skipped backup entries appeared in the working folder.
    for (const char* nom : {"SECRET.MDB", "ZERO.CHM", "PIPE.SER", "DOSSIER.MDB"})
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(nom))) << nom;
}

// A disk with no room for the safety copy: nothing is replaced, and nothing of the copy stays.
TEST_F(Sauvegarde, sansPlacePourLaCopieDeSecoursRienNEstRemplace) {
    // dossierDeRelance gives a path only in the process relaunched on the small disk; otherwise
    // the test relaunches itself below and checks the child's exit code.
    if (const auto petit = test::dossierDeRelance()) {
        remplirTravail();
        ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
        const QString ailleurs = *petit + QStringLiteral("/travail");
        QDir().mkpath(ailleurs);
        ASSERT_TRUE(QDir::setCurrent(ailleurs));
        test::enqueteAvecUneFiche(QStringLiteral("enquete.mdb"));
        ajouterFiche(QStringLiteral("enquete.mdb"), QStringLiteral("Durand"));
        // A 150 KiB help file that the safety copy must duplicate on the small disk, beside the
        // survey.
        ecrireFichier(QStringLiteral("Aide.chm"), QByteArray(150 * 1024, 'a'));
        QMap<QString, QByteArray> avant;
        for (const QString& f : fichiers(ailleurs))
            avant[f] = contenuFichier(f);

        const BilanCopie bilan =
            restaurer(sauvegarde, ailleurs, date, QDateTime(QDate(2026, 12, 13), QTime(10, 42)));

        ASSERT_TRUE(bilan.refus);
        EXPECT_TRUE(bilan.refus->contains(QStringLiteral("rien n'est remplacé")) &&
                    bilan.refus->contains(QStringLiteral("le disque est plein")))
            << bilan.refus->toStdString();
        QMap<QString, QByteArray> apres;
        for (const QString& f : fichiers(ailleurs))
            apres[f] = contenuFichier(f);
        EXPECT_EQ(apres, avant);
        // Listing folders shows no safety folder was left behind.
        EXPECT_EQ(QDir(ailleurs).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    // The child runs this same test on a 256k disk mounted at this path; exit code 0 means its
    // checks passed, and its output is shown if not.
    const auto r = test::relancerSurPetitDisque(dossier.fichier(QStringLiteral("petit")),
                                                QStringLiteral("256k"));
    if (r.impossible)
        GTEST_SKIP() << "pas de montage possible ici";
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
}

TEST_F(Sauvegarde, uneRestaurationSansSauvegardeEstRefusee) {
    remplirTravail();
    QDir().mkpath(dossier.fichier(QStringLiteral("vide")));
    // An absent folder, an empty folder, the working folder and a Windows path must each be
    // refused, naming the cause.
    const std::vector<std::pair<QString, QString>> cas = {
        {"", "Aucun dossier"},
        {dossier.fichier("absent"), "n'existe pas"},
        {dossier.fichier("vide"), "aucun fichier à restaurer"},
        {travail, "dossier de travail lui-même"},
        {"D:\\Archives\\", "écrit sous Windows"},
    };
    for (const auto& [choisi, extrait] : cas) {
        const BilanCopie bilan =
            restaurer(choisi, travail, date, QDateTime(QDate(2026, 12, 13), QTime(10, 42)));
        ASSERT_TRUE(bilan.refus) << choisi.toStdString();
        EXPECT_TRUE(bilan.refus->contains(extrait)) << bilan.refus->toStdString();
    }
    // After every refusal the working log still holds the three lines remplirTravail wrote.
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")),
              QByteArray("\\Orvane\\Ledrac\r\nC:\\\r\n01/01/2020\r\n"));
}

// A disk too small for the new backup: the old one stays whole, the log too, nothing of the
// attempt is left, and the files that could not be saved are named.
TEST_F(Sauvegarde, unDisquePleinLaisseLaSauvegardePrecedenteEntiere) {
    if (const auto petit = test::dossierDeRelance()) {
        remplirTravail();
        const QString cible = *petit + QStringLiteral("/sauvegarde");
        // The first backup fits on the small disk and becomes the one that must survive.
        ASSERT_TRUE(sauvegarder(cible, travail, date).complet());
        QMap<QString, QByteArray> avant;
        for (const QString& f : fichiers(cible))
            avant[f] = contenuFichier(cible + '/' + f);
        const QByteArray journalAvant = contenuFichier(QStringLiteral("Sauve.ser"));

        // 300 KiB of help text, more than the 256k disk can take beside the existing backup.
        ecrireFichier(QStringLiteral("Aide.chm"), QByteArray(300 * 1024, 'a'));
        const BilanCopie bilan = sauvegarder(cible, travail, QStringLiteral("13/12/2026"));

        EXPECT_FALSE(bilan.complet());
        // No copy is counted. The message names AIDE.CHM, gives the disk-full cause and says the
        // previous backup stays as it was.
        EXPECT_EQ(bilan.copies, 0);
        const QString message = messageSauvegarde(bilan, cible);
        EXPECT_TRUE(message.contains(QStringLiteral("« AIDE.CHM »"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("le disque est plein")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("reste telle qu'elle était")));
        QMap<QString, QByteArray> apres;
        for (const QString& f : fichiers(cible))
            apres[f] = contenuFichier(cible + '/' + f);
        // File for file, the backup holds the same bytes as before the attempt.
        EXPECT_EQ(apres, avant);
        EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journalAvant);
        return;
    }
    const auto r = test::relancerSurPetitDisque(dossier.fichier(QStringLiteral("petit")),
                                                QStringLiteral("256k"));
    // Unlike the restore test above, the failure to mount is reported through
    // CONFINEMENT_IMPOSSIBLE with r.manque.
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
}

} // namespace
