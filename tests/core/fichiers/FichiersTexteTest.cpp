// The small text files: their exact bytes, and that a failed write never loses the old file.
#include "FichiersTexte.h"

#include "Confinement.h"
#include "DossierTemporaire.h"
#include "FichierBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace miravel;
using miravel::test::contenuFichier;

namespace {

class FichiersTexte : public test::TestDansDossier {};

TEST_F(FichiersTexte, lignesFiniesParCrLfEnUtf8) {
    ASSERT_FALSE(ecrireLignes(QStringLiteral("Sauve.ser"), {"ÉTÉ.MDB", "", "fin"}).has_value());
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")),
              QByteArray("\xC3\x89T\xC3\x89.MDB\r\n\r\nfin\r\n"));
    EXPECT_EQ(lireLignes(QStringLiteral("Sauve.ser")), (QStringList{"ÉTÉ.MDB", "", "fin"}));
    EXPECT_FALSE(lireLignes(QStringLiteral("absent")).has_value());
}

TEST_F(FichiersTexte, baseNeDonneQueSaPremiereLigneEtVideCompteCommeAbsent) {
    EXPECT_FALSE(lireBase().has_value());
    ASSERT_FALSE(ecrireBase(QStringLiteral("ENQUETE.MDB")).has_value());
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
    ASSERT_FALSE(ecrireLignes(QStringLiteral("BASE"), {"A.MDB", "B.MDB"}).has_value());
    EXPECT_EQ(lireBase(), QStringLiteral("A.MDB"));
    ASSERT_FALSE(viderBase().has_value());
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray());
    EXPECT_FALSE(lireBase().has_value());
    supprimerBase();
    EXPECT_FALSE(QFile::exists(QStringLiteral("BASE")));
    supprimerBase(); // already gone: nothing to say
}

// A link named like the file is replaced by the new file, its target left as it was; a FIFO
// is not read (it would block), and leaves no temporary file behind.
TEST_F(FichiersTexte, unLienEstRemplaceSansEcrireAuDelaEtUnFifoNEstPasLu) {
    test::ecrireFichier(QStringLiteral("cible"), "à garder");
    ASSERT_TRUE(QFile::link(QStringLiteral("cible"), QStringLiteral("Sauve.ser")));
    ASSERT_FALSE(ecrireLignes(QStringLiteral("Sauve.ser"), {"a", "b", "c"}).has_value());
    EXPECT_EQ(contenuFichier(QStringLiteral("cible")), QByteArray("à garder"));
    EXPECT_FALSE(QFileInfo(QStringLiteral("Sauve.ser")).isSymLink());
    EXPECT_EQ(contenuFichier(QStringLiteral("Sauve.ser")), QByteArray("a\r\nb\r\nc\r\n"));

    ASSERT_EQ(::mkfifo("BASE", 0600), 0);
    EXPECT_FALSE(lireLignes(QStringLiteral("BASE")).has_value());
    EXPECT_FALSE(lireBase().has_value());
    ASSERT_FALSE(ecrireBase(QStringLiteral("A.MDB")).has_value());
    EXPECT_EQ(lireBase(), QStringLiteral("A.MDB"));
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
              (QStringList{"BASE", "Sauve.ser", "cible"}));
}

TEST_F(FichiersTexte, unEchecLaisseLAncienFichierEtDitPourquoi) {
    QDir().mkdir(QStringLiteral("BASE"));
    const auto refus = ecrireBase(QStringLiteral("ENQUETE.MDB"));
    ASSERT_TRUE(refus.has_value());
    EXPECT_TRUE(refus->contains(QStringLiteral("BASE"))) << refus->toStdString();
}

// On a 64 KiB file system that is already nearly full, a large write fails and the old
// content stays. The test runs itself again inside a mount namespace of its own.
TEST_F(FichiersTexte, unDisquePleinLaisseLAncienFichier) {
    if (const auto petit = test::dossierDeRelance()) {
        QDir::setCurrent(*petit);
        ASSERT_FALSE(ecrireBase(QStringLiteral("ENQUETE.MDB")).has_value());
        const auto refus = ecrireLignes(QStringLiteral("BASE"), {QString(200000, u'x')});
        ASSERT_TRUE(refus.has_value());
        EXPECT_TRUE(refus->contains(QStringLiteral("plein"))) << refus->toStdString();
        EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
        EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"BASE"});
        return;
    }
    const auto r = test::relancerSurPetitDisque(dossier.fichier(QStringLiteral("petit")),
                                                QStringLiteral("64k"));
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
}

// On a write-protected medium "BASE" cannot be written: the survey chosen is remembered in its
// place, and an old "BASE" left there never names another survey instead.
TEST_F(FichiersTexte, dansUnDossierProtegeBaseResteEnMemoire) {
    if (const auto protege = test::dossierDeRelance()) {
        QDir::setCurrent(*protege);
        EXPECT_EQ(lireBase(), QStringLiteral("ANCIENNE.MDB"));
        EXPECT_FALSE(ecrireBase(QStringLiteral("LECTURE.MDB")).has_value());
        EXPECT_EQ(lireBase(), QStringLiteral("LECTURE.MDB"));
        viderBase();
        EXPECT_EQ(lireBase(), QStringLiteral("ANCIENNE.MDB"));
        return;
    }
    QDir().mkdir(QStringLiteral("protege"));
    test::ecrireFichier(QStringLiteral("protege/BASE"), "ANCIENNE.MDB\r\n");
    const QString chemin = dossier.fichier(QStringLiteral("protege"));
    const auto r = test::relancerEnLectureSeule(chemin);
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("protege/BASE")), QByteArray("ANCIENNE.MDB\r\n"));
}

} // namespace
