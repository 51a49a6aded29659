// Restore without a window: what it would replace, the safety copy made first, and the
// backups it refuses.
#include "Confinement.h"
#include "Enquete.h"
#include "Sauvegarde.h"
#include "SauvegardeEssai.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace miravel;
using test::ajouterFiche;
using test::contenuFichier;
using test::ecrireFichier;
using test::fichiers;

namespace {

// The same working folder and backup folder as the backup tests.
class Restauration : public test::Sauvegarde {};

// A backup's copy whose kept counts are out of step with its fiches is restored as it is: the
// backup is only read, and « verifier » makes the counts again in the restored survey.
TEST_F(Restauration, desComptesFauxDansLaSauvegardeNeLaFontPasEcrire) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    const QString copie = sauvegarde + QStringLiteral("/ENQUETE.MDB");
    {
        SQLite::Database base(copie.toStdString(), SQLite::OPEN_READWRITE);
        base.exec("UPDATE __comptes SET lignes = lignes + 5");
    }
    const QByteArray sauvee = contenuFichier(copie);
    // A copy's check reads its pages, not its kept counts: it is sound.
    const BilanEnquete verifiee = verifierEnquete(copie, ComptesFauxTrouves::Laisser);
    EXPECT_FALSE(verifiee.refus);
    EXPECT_EQ(verifiee.avis, std::nullopt);

    const BilanCopie bilan = restaurer(sauvegarde, travail, date, QDateTime::currentDateTime());

    EXPECT_TRUE(bilan.complet()) << messageRestauration(bilan, sauvegarde).toStdString();
    EXPECT_EQ(contenuFichier(copie), sauvee);
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("enquete.mdb")), 1);
}

TEST_F(Restauration, uneRestaurationGardeDAbordCeQuElleRemplace) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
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

    const PlanRestauration plan = planifierRestauration(sauvegarde, travail);
    ASSERT_FALSE(plan.refus) << plan.refus->toStdString();
    EXPECT_EQ(plan.dateSauvegarde, date);
    ASSERT_EQ(plan.enquetes.size(), 1u);
    EXPECT_EQ(plan.enquetes[0].nom, QStringLiteral("ENQUETE.MDB"));
    EXPECT_EQ(plan.enquetes[0].fichesActuelles, 2);
    EXPECT_EQ(plan.enquetes[0].fichesSauvegarde, 1);
    const QDateTime moment(QDate(2026, 12, 13), QTime(10, 42, 31));
    const QString question = questionRestauration(plan, dossierAvantRestauration(travail, moment));
    for (const char* extrait :
         {"12/12/2026", "« ENQUETE.MDB » : 2 fiches maintenant, 1 fiche dans la sauvegarde",
          "« Avant restauration 2026-12-13 10h42 »"})
        EXPECT_TRUE(question.contains(QString::fromUtf8(extrait))) << question.toStdString();

    const BilanCopie bilan =
        restaurer(sauvegarde, travail, QStringLiteral("13/12/2026"), moment, suivi);

    EXPECT_TRUE(bilan.complet()) << messageRestauration(bilan, sauvegarde).toStdString();
    EXPECT_EQ(bilan.copies, 3);
    const QString secours = QStringLiteral("Avant restauration 2026-12-13 10h42");
    EXPECT_EQ(bilan.dossierSecours, travail + '/' + secours);
    EXPECT_EQ(fichiers(travail), (QStringList{"Aide.chm", "BASE", "Sauve.ser", "apres.txt",
                                              "enquete.mdb", "notes.txt"}));
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("enquete.mdb")), 1);
    EXPECT_EQ(contenuFichier(QStringLiteral("Aide.chm")), QByteArray("aide"));
    EXPECT_EQ(contenuFichier(QStringLiteral("apres.txt")), QByteArray("nouveau"));
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("enquete.mdb\r\n"));
    EXPECT_EQ(lireJournalSauvegarde(QStringLiteral("Sauve.ser")),
              (JournalSauvegarde{sauvegarde + '/', travail + '/', "13/12/2026"}));
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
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
    EXPECT_EQ(fichiersASauvegarder(travail), (QStringList{"Aide.chm", "enquete.mdb", "Sauve.ser"}));
}

// Between its last check and its rename, a restore holds the old survey's write lock: a write
// another program began in that moment would go to a file renamed away, and be lost.
TEST_F(Restauration, uneRestaurationTientLaBaseRemplaceeJusquAuRenommage) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    test::AutreProgramme autre(QStringLiteral("enquete.mdb"));
    std::optional<bool> ecritureAcceptee;
    SuiviCopie suivi;
    suivi.etape = [&](const QString& etape) {
        if (etape.startsWith(QStringLiteral("renommer")) &&
            etape.endsWith(QStringLiteral("enquete.mdb")))
            ecritureAcceptee = autre.executer("BEGIN IMMEDIATE");
    };

    const BilanCopie bilan =
        restaurer(sauvegarde, travail, date, QDateTime(QDate(2026, 12, 13), QTime(10, 42)), suivi);

    EXPECT_TRUE(bilan.complet()) << messageRestauration(bilan, sauvegarde).toStdString();
    ASSERT_TRUE(ecritureAcceptee.has_value());
    EXPECT_FALSE(*ecritureAcceptee);
}

// From its safety copy to its replacement, a survey is held: a write another program tries in
// between is refused as busy, or, had it gone through, would be in the safety copy; it is
// never lost with the file replaced.
TEST_F(Restauration, uneEcritureEntreLaCopieDeSecoursEtLeRemplacementNEstPasPerdue) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    ajouterFiche(QStringLiteral("enquete.mdb"), QStringLiteral("Durand"));
    test::AutreProgramme autre(QStringLiteral("enquete.mdb"));
    std::optional<bool> ecritureAcceptee;
    SuiviCopie suivi;
    suivi.pret = [&] {
        ecritureAcceptee = autre.executer(
            "BEGIN IMMEDIATE; INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Martin'); COMMIT");
        if (!*ecritureAcceptee)
            autre.executer("ROLLBACK");
    };
    const QDateTime moment(QDate(2026, 12, 13), QTime(10, 42));

    const BilanCopie bilan = restaurer(sauvegarde, travail, date, moment, suivi);

    EXPECT_TRUE(bilan.complet()) << messageRestauration(bilan, sauvegarde).toStdString();
    ASSERT_TRUE(ecritureAcceptee.has_value());
    EXPECT_FALSE(*ecritureAcceptee);
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("enquete.mdb")), 1);
    EXPECT_EQ(test::fichesDuFichier(bilan.dossierSecours + QStringLiteral("/enquete.mdb")),
              *ecritureAcceptee ? 3 : 2);
}

// A backup whose surveys a restore could not open, or entries that are no regular file: the
// restore either refuses before touching anything, naming the file, or leaves the entry alone.
TEST_F(Restauration, uneRestaurationNeLitQueDesEnquetesSainesEtDesFichiersOrdinaires) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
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
        SQLite::Database autre(QFile::encodeName(dossier.fichier("autre.db")).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        autre.exec("CREATE TABLE t (x)");
    }
    QByteArray abimee = contenuFichier(sauvegarde + QStringLiteral("/ENQUETE.MDB"));
    abimee.truncate(abimee.size() / 2);
    const std::vector<std::pair<QString, QByteArray>> mauvaises = {
        {"AUTRE.MDB", contenuFichier(dossier.fichier("autre.db"))},
        {"HASARD.MDB", QByteArray(5000, '\x5a')},
        {"ABIMEE.MDB", abimee},
    };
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
    ecrireFichier(dossier.fichier("ailleurs"), "hors du dossier de travail");
    QFile::remove(QStringLiteral("Aide.chm"));
    ASSERT_TRUE(QFile::link(dossier.fichier("ailleurs"), QStringLiteral("aide.chm")));
    QFile::remove(QStringLiteral("Sauve.ser"));
    ASSERT_TRUE(QFile::link(dossier.fichier("ailleurs"), QStringLiteral("Sauve.ser")));

    const PlanRestauration plan = planifierRestauration(sauvegarde, travail);
    ASSERT_FALSE(plan.refus) << plan.refus->toStdString();
    const BilanCopie bilan = restaurer(sauvegarde, travail, date, moment);

    EXPECT_TRUE(bilan.echecs.isEmpty()) << messageRestauration(bilan, sauvegarde).toStdString();
    ASSERT_EQ(bilan.avertissements.size(), 1);
    EXPECT_TRUE(bilan.avertissements[0].contains(QStringLiteral("« Sauve.ser » : c'est un lien")))
        << bilan.avertissements[0].toStdString();
    const QStringList ignores = {
        "aide.chm : c'est un lien symbolique dans le dossier de travail, il n'est pas remplacé",
        "DOSSIER.MDB : c'est un dossier dans la sauvegarde, il n'est pas restauré",
        "PIPE.SER : c'est un tube (FIFO) dans la sauvegarde, il n'est pas restauré",
        "Sauve.ser : c'est un lien symbolique dans le dossier de travail, il n'est pas remplacé",
        "SECRET.MDB : c'est un lien symbolique dans la sauvegarde, il n'est pas restauré",
        "ZERO.CHM : c'est un lien symbolique dans la sauvegarde, il n'est pas restauré"};
    EXPECT_EQ(plan.ignores, ignores);
    EXPECT_EQ(bilan.ignores, ignores);
    EXPECT_EQ(bilan.copies, 1);
    EXPECT_EQ(contenuFichier(dossier.fichier("ailleurs")),
              QByteArray("hors du dossier de travail"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("aide.chm")).isSymLink());
    EXPECT_TRUE(QFileInfo(QStringLiteral("Sauve.ser")).isSymLink());
    for (const char* nom : {"SECRET.MDB", "ZERO.CHM", "PIPE.SER", "DOSSIER.MDB"})
        EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(nom))) << nom;
}

// A disk with no room for the safety copy: nothing is replaced, and nothing of the copy stays.
TEST_F(Restauration, sansPlacePourLaCopieDeSecoursRienNEstRemplace) {
    if (const auto petit = test::dossierDeRelance()) {
        remplirTravail();
        ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
        const QString ailleurs = *petit + QStringLiteral("/travail");
        QDir().mkpath(ailleurs);
        ASSERT_TRUE(QDir::setCurrent(ailleurs));
        test::enqueteAvecUneFiche(QStringLiteral("enquete.mdb"));
        ajouterFiche(QStringLiteral("enquete.mdb"), QStringLiteral("Durand"));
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
        EXPECT_EQ(QDir(ailleurs).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    const auto r = test::relancerSurPetitDisque(dossier.fichier(QStringLiteral("petit")),
                                                QStringLiteral("256k"));
    if (r.impossible)
        GTEST_SKIP() << "pas de montage possible ici";
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
}

TEST_F(Restauration, uneRestaurationSansSauvegardeEstRefusee) {
    remplirTravail();
    QDir().mkpath(dossier.fichier(QStringLiteral("vide")));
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
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")),
              QByteArray("\\Orvane\\Ledrac\r\nC:\\\r\n01/01/2020\r\n"));
}

// A disk too small for the new backup: the old one stays whole, the log too, nothing of the
// attempt is left, and the files that could not be saved are named.

// A survey another program is writing is not replaced: its copy from before the restore is
// not left in the safety folder, where a user would take it for the survey's last state, and a
// restore that replaced nothing names no safety folder at all and leaves the log as it was.
TEST_F(Restauration, unFichierNonRemplaceNeLaissePasDeCopieDeSecours) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    const QByteArray journal = contenuFichier(QStringLiteral("Sauve.ser"));
    test::AutreProgramme autre(QStringLiteral("enquete.mdb"));
    ASSERT_TRUE(autre.executer("BEGIN IMMEDIATE"));
    const QDateTime moment(QDate(2026, 12, 13), QTime(10, 42));
    const QString secours = travail + QStringLiteral("/Avant restauration 2026-12-13 10h42");

    const BilanCopie enPartie = restaurer(sauvegarde, travail, date, moment);
    EXPECT_EQ(enPartie.copies, 2) << messageRestauration(enPartie, sauvegarde).toStdString();
    ASSERT_EQ(enPartie.echecs.size(), 1);
    EXPECT_EQ(fichiers(secours), (QStringList{"Aide.chm", "Sauve.ser"}));

    QDir(secours).removeRecursively();
    ecrireFichier(QStringLiteral("Sauve.ser"), journal);
    for (const QString& f : {QStringLiteral("AIDE.CHM"), QStringLiteral("SAUVE.SER")})
        QFile::remove(sauvegarde + '/' + f);
    const BilanCopie rien = restaurer(sauvegarde, travail, date, moment);
    const QString message = messageRestauration(rien, sauvegarde);
    EXPECT_EQ(rien.copies, 0);
    EXPECT_FALSE(message.contains(QStringLiteral("Avant restauration"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(secours));
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), journal);
}

// A safety folder of that name made meanwhile by someone else: the restore is refused, and
// what that folder holds stays.
TEST_F(Restauration, uneRestaurationNeVideQueLeDossierDeSecoursQuElleAFait) {
    remplirTravail();
    ASSERT_TRUE(sauvegarder(sauvegarde, travail, date).complet());
    SuiviCopie suivi;
    suivi.etape = [&](const QString& etape) {
        if (etape.startsWith(QStringLiteral("créer "))) {
            QDir().mkpath(etape.mid(6));
            ecrireFichier(etape.mid(6) + QStringLiteral("/enquete.mdb"), "à garder");
        }
    };
    const QDateTime moment(QDate(2026, 12, 13), QTime(10, 42));
    const BilanCopie bilan = restaurer(sauvegarde, travail, date, moment, suivi);
    EXPECT_TRUE(bilan.refus);
    EXPECT_EQ(contenuFichier(travail +
                             QStringLiteral("/Avant restauration 2026-12-13 10h42/enquete.mdb")),
              QByteArray("à garder"));
}

} // namespace
