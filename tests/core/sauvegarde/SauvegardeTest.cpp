// Backup without a window: the log, the folders checked and made, the file sets, and copies
// that never leave a backup half replaced.
#include "Sauvegarde.h"

#include "Confinement.h"
#include "Enquete.h"
#include "SauvegardeEssai.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace miravel;
using test::ajouterFiche;
using test::contenuFichier;
using test::ecrireFichier;
using test::enqueteAvecUneFiche;
using test::fichiers;
using test::Sauvegarde;

namespace {

TEST_F(Sauvegarde, leJournalTientEnTroisLignesEtSeResume) {
    const JournalSauvegarde j{"/s/", "/t/", date};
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

// The surveys, the help file and the log, named in upper case, and nothing else; what the
// folder held before is gone.
TEST_F(Sauvegarde, uneSauvegardeRemplaceLAncienneParLesFichiersDeDonnees) {
    remplirTravail();
    ASSERT_EQ(::mkfifo("PIPE.SER", 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), QStringLiteral("LIEN.MDB")));
    QDir().mkpath(sauvegarde);
    ecrireFichier(sauvegarde + QStringLiteral("/ANCIENNE.MDB"), "avant");
    ecrireFichier(sauvegarde + QStringLiteral("/AIDE.CHM"), "ancienne aide");
    std::vector<int> positions;
    QStringList sources;
    SuiviCopie suivi;
    suivi.avantCopie = [&](int, const QString& source) {
        sources << source;
    };
    suivi.apresCopie = [&](int p) {
        positions.push_back(p);
    };

    const BilanCopie bilan = sauvegarder(sauvegarde, travail, date, suivi);

    EXPECT_TRUE(bilan.complet()) << messageSauvegarde(bilan, sauvegarde).toStdString();
    EXPECT_EQ(fichiers(sauvegarde), (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
    EXPECT_EQ(test::fichesDuFichier(sauvegarde + QStringLiteral("/ENQUETE.MDB")), 1);
    EXPECT_EQ(contenuFichier(sauvegarde + QStringLiteral("/AIDE.CHM")), QByteArray("aide"));
    // Neither followed nor waited on: named, and left out.
    EXPECT_EQ(bilan.ignores,
              (QStringList{"LIEN.MDB : c'est un lien symbolique, il n'est pas sauvegardé",
                           "PIPE.SER : c'est un tube (FIFO), il n'est pas sauvegardé"}));
    QFile::remove(QStringLiteral("PIPE.SER"));
    QFile::remove(QStringLiteral("LIEN.MDB"));
    const JournalSauvegarde attendu{sauvegarde + '/', travail + '/', date};
    EXPECT_EQ(lireJournalSauvegarde(sauvegarde + QStringLiteral("/SAUVE.SER")), attendu);
    EXPECT_EQ(lireJournalSauvegarde(QStringLiteral("Sauve.ser")), attendu);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sources.first(), travail + QStringLiteral("/Aide.chm"));
    EXPECT_EQ(fichiers(travail),
              (QStringList{"Aide.chm", "BASE", "Sauve.ser", "enquete.mdb", "notes.txt"}));

    // The next backup goes into the same folder: it is its own.
    ajouterFiche(QStringLiteral("enquete.mdb"), QStringLiteral("Durand"));
    EXPECT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    EXPECT_EQ(test::fichesDuFichier(sauvegarde + QStringLiteral("/ENQUETE.MDB")), 2);

    // A file named like a survey that is none would make the backup one that no restore
    // accepts: it stays out, and the user is told.
    ecrireFichier(QStringLiteral("vieux.mdb"), "un ancien fichier Access");
    const BilanCopie avecVieux = sauvegarder(sauvegarde, travail, date);
    EXPECT_TRUE(avecVieux.echecs.isEmpty());
    ASSERT_EQ(avecVieux.avertissements.size(), 1);
    EXPECT_TRUE(avecVieux.avertissements[0].startsWith(QStringLiteral("« vieux.mdb » n'est pas "
                                                                      "sauvegardé")))
        << avecVieux.avertissements[0].toStdString();
    EXPECT_EQ(fichiers(sauvegarde), (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
    EXPECT_FALSE(QFileInfo::exists(sauvegarde + QStringLiteral("~nouvelle")));
    EXPECT_FALSE(QFileInfo::exists(sauvegarde + QStringLiteral("~ancienne")));
}

// A survey made by a version that kept no row counts is copied as it stands: a backup writes
// nothing to the surveys it copies, not even the counts their next opening for work adds.
TEST_F(Sauvegarde, uneEnqueteAncienneEstCopieeSansEtreEcrite) {
    remplirTravail();
    {
        SQLite::Database base("enquete.mdb", SQLite::OPEN_READWRITE);
        std::vector<std::string> declencheurs;
        SQLite::Statement q(base, "SELECT name FROM sqlite_schema WHERE type = 'trigger'");
        while (q.executeStep())
            declencheurs.push_back(q.getColumn(0).getString());
        for (const std::string& nom : declencheurs)
            base.exec("DROP TRIGGER \"" + nom + "\"");
        base.exec("DROP TABLE __comptes");
    }
    const QByteArray avant = contenuFichier(QStringLiteral("enquete.mdb"));
    const BilanCopie bilan = sauvegarder(sauvegarde, travail, date);
    EXPECT_TRUE(bilan.complet()) << messageSauvegarde(bilan, sauvegarde).toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("enquete.mdb")), avant);
    EXPECT_EQ(test::fichesDuFichier(sauvegarde + QStringLiteral("/ENQUETE.MDB")), 1);
}

TEST_F(Sauvegarde, lesDossiersQuUneSauvegardeVideraitSontRefusesSansRienToucher) {
    remplirTravail();
    QDir().mkpath(dossier.fichier(QStringLiteral("autre")));
    ecrireFichier(dossier.fichier(QStringLiteral("autre/lettre.odt")), "lettre");
    ecrireFichier(dossier.fichier(QStringLiteral("autre/photo.jpg")), "photo");
    ecrireFichier(dossier.fichier(QStringLiteral("autre/COPIE.MDB")), "copie");
    ecrireFichier(dossier.fichier(QStringLiteral("unfichier")), "x");
    // A backup takes its folder's place whole: a folder inside would go with the old one.
    QDir().mkpath(dossier.fichier(QStringLiteral("avecSousDossier/PHOTOS.MDB")));
    ecrireFichier(dossier.fichier(QStringLiteral("avecSousDossier/SAUVE.SER")), "a\r\nb\r\nc\r\n");
    QDir().mkdir(QStringLiteral("dedans"));
    // The user's home folder, wherever the tests run.
    const QByteArray maisonAvant = qgetenv("HOME");
    QDir().mkpath(dossier.fichier(QStringLiteral("maison")));
    qputenv("HOME", QFile::encodeName(dossier.fichier(QStringLiteral("maison"))));
    const QByteArray journalAvant = contenuFichier(QStringLiteral("Sauve.ser"));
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
    EXPECT_EQ(fichiers(dossier.fichier("autre")),
              (QStringList{"COPIE.MDB", "lettre.odt", "photo.jpg"}));
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journalAvant);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("dedans/nouveau")));
    EXPECT_EQ(fichiers(travail),
              (QStringList{"Aide.chm", "BASE", "Sauve.ser", "enquete.mdb", "notes.txt"}));
}

TEST_F(Sauvegarde, unDossierVideNouveauOuDUneSauvegardeEstAccepte) {
    remplirTravail();
    QDir().mkpath(dossier.fichier(QStringLiteral("vide")));
    QDir().mkpath(dossier.fichier(QStringLiteral("ancienne")));
    // What a backup killed halfway left: its temporary copy.
    ecrireFichier(dossier.fichier(QStringLiteral("ancienne/~ENQUETE.MDB.999999999-0.tmp")), "x");
    ecrireFichier(dossier.fichier(QStringLiteral("ancienne/SAUVE.SER")), "a\r\nb\r\nc\r\n");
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
TEST_F(Sauvegarde, unDisquePleinLaisseLaSauvegardePrecedenteEntiere) {
    if (const auto petit = test::dossierDeRelance()) {
        remplirTravail();
        const QString cible = *petit + QStringLiteral("/sauvegarde");
        ASSERT_TRUE(sauvegarder(cible, travail, date).complet());
        QMap<QString, QByteArray> avant;
        for (const QString& f : fichiers(cible))
            avant[f] = contenuFichier(cible + '/' + f);
        const QByteArray journalAvant = contenuFichier(QStringLiteral("Sauve.ser"));

        ecrireFichier(QStringLiteral("Aide.chm"), QByteArray(300 * 1024, 'a'));
        const BilanCopie bilan = sauvegarder(cible, travail, QStringLiteral("13/12/2026"));

        EXPECT_FALSE(bilan.complet());
        EXPECT_EQ(bilan.copies, 0);
        const QString message = messageSauvegarde(bilan, cible);
        EXPECT_TRUE(message.contains(QStringLiteral("« AIDE.CHM »"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("le disque est plein")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("reste telle qu'elle était")));
        QMap<QString, QByteArray> apres;
        for (const QString& f : fichiers(cible))
            apres[f] = contenuFichier(cible + '/' + f);
        EXPECT_EQ(apres, avant);
        EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journalAvant);
        return;
    }
    const auto r = test::relancerSurPetitDisque(dossier.fichier(QStringLiteral("petit")),
                                                QStringLiteral("256k"));
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
}

// A survey that cannot be copied tonight (refused by the check, or a shared survey whose
// server does not answer) keeps its last copy, with that copy's date in the message and in the
// backup's log, backup after backup; only a survey deleted from the working folder loses its
// copy, and the copies that go are named.
TEST_F(Sauvegarde, uneEnqueteQuiNePeutEtreCopieeGardeSaCopiePrecedente) {
    remplirTravail();
    enqueteAvecUneFiche(QStringLiteral("autre.mdb"));
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    // As a backup that could reach the server made it.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("autre.mdb"), sauvegarde + QStringLiteral("/PARTAGEE.MDB")));
    ecrireFichier(QStringLiteral("SERVEUR"),
                  "postgresql://agent@/partagee?host=/nulle-part-sur-ce-poste\r\n");
    ecrireFichier(QStringLiteral("autre.mdb"), "abîmée");

    for (const QString& jour : {QStringLiteral("13/12/2026"), QStringLiteral("14/12/2026")}) {
        const BilanCopie bilan = sauvegarder(sauvegarde, travail, jour);
        const QString message = messageSauvegarde(bilan, sauvegarde);
        ASSERT_EQ(bilan.avertissements.size(), 1) << message.toStdString();
        EXPECT_TRUE(bilan.avertissements[0].startsWith(QStringLiteral("« autre.mdb » n'est pas")));
        EXPECT_TRUE(bilan.avertissements[0].endsWith(
            QStringLiteral("Sa copie précédente, du 12/12/2026, reste dans la sauvegarde.")));
        ASSERT_EQ(bilan.echecs.size(), 1) << message.toStdString();
        EXPECT_TRUE(bilan.echecs[0].startsWith(QStringLiteral("L'enquête partagée « partagee »")));
        EXPECT_TRUE(bilan.echecs[0].endsWith(
            QStringLiteral("Sa copie précédente, du 12/12/2026, reste dans la sauvegarde.")));
        EXPECT_EQ(fichiers(sauvegarde), (QStringList{"AIDE.CHM", "AUTRE.MDB", "ENQUETE.MDB",
                                                     "PARTAGEE.MDB", "SAUVE.SER"}));
        EXPECT_EQ(test::fichesDuFichier(sauvegarde + QStringLiteral("/AUTRE.MDB")), 1);
        EXPECT_EQ(contenuFichier(sauvegarde + QStringLiteral("/SAUVE.SER")),
                  (sauvegarde + "/\r\n" + travail + "/\r\n" + jour +
                   "\r\nAUTRE.MDB : copie du 12/12/2026, gardée le " + jour +
                   "\r\nPARTAGEE.MDB : copie du 12/12/2026, gardée le " + jour + "\r\n")
                      .toUtf8());
    }

    // Taken out of the working folder and of SERVEUR on purpose: their copies go, named.
    QFile::remove(QStringLiteral("autre.mdb"));
    QFile::remove(QStringLiteral("SERVEUR"));
    const BilanCopie bilan = sauvegarder(sauvegarde, travail, QStringLiteral("15/12/2026"));
    EXPECT_TRUE(bilan.complet()) << messageSauvegarde(bilan, sauvegarde).toStdString();
    EXPECT_EQ(bilan.retirees, (QStringList{"« AUTRE.MDB », copie du 12/12/2026",
                                           "« PARTAGEE.MDB », copie du 12/12/2026"}));
    EXPECT_TRUE(messageSauvegarde(bilan, sauvegarde)
                    .contains(QStringLiteral("Ces enquêtes ne sont plus dans le dossier de "
                                             "travail : leurs copies ne sont plus dans la "
                                             "sauvegarde.\n- « AUTRE.MDB »")));
    EXPECT_EQ(fichiers(sauvegarde), (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
}

// Two backups into one folder at once: the second is refused, in French, and never takes the
// first one's folder for a leftover; a restore from it waits its turn the same way. A holder
// killed outright (kill -9) holds nothing: the next backup goes through.
TEST_F(Sauvegarde, uneSauvegardeEnCoursTientSonDossier) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    std::optional<QString> refusSauvegarde, refusRestauration;
    SuiviCopie suivi;
    suivi.pret = [&] {
        refusSauvegarde = sauvegarder(sauvegarde, travail, date).refus;
        refusRestauration =
            restaurer(sauvegarde, travail, date, QDateTime::currentDateTime()).refus;
        EXPECT_TRUE(QFileInfo(sauvegarde + QStringLiteral("~nouvelle")).isDir());
    };
    const BilanCopie premiere = sauvegarder(sauvegarde, travail, date, suivi);
    EXPECT_TRUE(premiere.complet()) << messageSauvegarde(premiere, sauvegarde).toStdString();
    for (const auto& refus : {refusSauvegarde, refusRestauration}) {
        ASSERT_TRUE(refus);
        EXPECT_TRUE(refus->startsWith(
            QStringLiteral("Une autre sauvegarde ou restauration utilise déjà le dossier « %1 » "
                           "(processus n° %2) : rien n'est fait.")
                .arg(sauvegarde)
                .arg(QCoreApplication::applicationPid())))
            << refus->toStdString();
    }
    EXPECT_EQ(fichiers(sauvegarde), (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
    EXPECT_EQ(QDir(dossier.chemin()).entryList({"sauvegarde~*"}, QDir::AllEntries), QStringList());

    QProcess tenant; // another process holds the lock, and is killed
    tenant.start(QStringLiteral("flock"),
                 {"-o", sauvegarde + QStringLiteral("~verrou"), "-c", "echo pret; exec cat"});
    if (!tenant.waitForReadyRead(10000))
        GTEST_SKIP() << "flock (util-linux) ne peut pas tenir le verrou ici";
    EXPECT_TRUE(sauvegarder(sauvegarde, travail, date).refus);
    tenant.kill();
    tenant.waitForFinished();
    EXPECT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
}

// The new backup cannot take its place, and the old one cannot take its own back: where the
// old one is whole is said.
TEST_F(Sauvegarde, uneSauvegardeQuiNePeutPrendreSaPlaceDitOuEstLAncienne) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    SuiviCopie suivi;
    suivi.etape = [&](const QString& etape) {
        if (etape.startsWith(QStringLiteral("renommer ")) && etape.endsWith(" " + sauvegarde)) {
            QDir().mkpath(sauvegarde);
            ecrireFichier(sauvegarde + QStringLiteral("/arrive.txt"), "entre-temps");
        }
    };
    const BilanCopie bilan = sauvegarder(sauvegarde, travail, date, suivi);
    const QString message = messageSauvegarde(bilan, sauvegarde);
    EXPECT_TRUE(message.contains(QStringLiteral("n'a pas pu prendre la place")))
        << message.toStdString();
    EXPECT_TRUE(
        message.contains(QStringLiteral("elle est entière dans « %1~ancienne »").arg(sauvegarde)))
        << message.toStdString();
    EXPECT_EQ(fichiers(sauvegarde + QStringLiteral("~ancienne")),
              (QStringList{"AIDE.CHM", "ENQUETE.MDB", "SAUVE.SER"}));
}

} // namespace
