// The door to the file system: what each entry is taken for, that links, FIFOs and folders are
// never read as files, and that a replacement replaces the name, never what a link points to.
#include "Disque.h"

#include "DossierTemporaire.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace miravel;
using miravel::test::contenuFichier;
using miravel::test::ecrireFichier;

namespace {

class Disque : public test::TestDansDossier {
protected:
    // A regular file, a folder, a link to each, a dangling link and a FIFO.
    void SetUp() override {
        ecrireFichier(QStringLiteral("fichier"), "contenu");
        ASSERT_EQ(disque::creerDossier(QStringLiteral("dossier")), 0);
        ASSERT_EQ(::symlink("fichier", "lien"), 0);
        ASSERT_EQ(::symlink("dossier", "lienDossier"), 0);
        ASSERT_EQ(::symlink("absent", "lienMort"), 0);
        ASSERT_EQ(::mkfifo("tube", 0600), 0);
    }
};

TEST_F(Disque, chaqueEntreeEstPrisePourCeQuElleEstEtLireNeSuitQueSiOnLeDemande) {
    using disque::Genre;
    using disque::Liens;
    struct Cas {
        const char* nom;
        Genre genre;
        int lectureSansSuivre; // 0: opened; otherwise the refusal
        int lectureEnSuivant;
    };
    const Cas cas[] = {
        {"fichier", Genre::Fichier, 0, 0},
        {"dossier", Genre::Dossier, EISDIR, EISDIR},
        {"lien", Genre::Lien, ELOOP, 0},
        {"lienDossier", Genre::Lien, ELOOP, EISDIR},
        {"lienMort", Genre::Lien, ELOOP, ENOENT},
        {"tube", Genre::Tube, EINVAL, EINVAL}, // refused at once, never waited on
        {"absent", Genre::Absent, ENOENT, ENOENT},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString nom = QString::fromLatin1(c.nom);
        EXPECT_EQ(disque::genre(nom), c.genre);
        EXPECT_EQ(disque::ouvrirFichierOrdinaire(nom, Liens::NePasSuivre).code,
                  c.lectureSansSuivre);
        EXPECT_EQ(disque::ouvrirFichierOrdinaire(nom, Liens::Suivre).code, c.lectureEnSuivant);
    }
    EXPECT_EQ(disque::genre(QStringLiteral("/dev/null")), Genre::Peripherique);
}

TEST_F(Disque, unFichierOuvertSeLitEnEntierEtDepuisUnePosition) {
    disque::FichierOuvert ouverture =
        disque::ouvrirFichierOrdinaire(QStringLiteral("fichier"), disque::Liens::NePasSuivre);
    ASSERT_EQ(ouverture.code, 0);
    char tampon[16] = {};
    std::size_t lus = 0;
    ASSERT_EQ(ouverture.fichier.lireA(3, tampon, sizeof tampon, lus), 0);
    EXPECT_EQ(QByteArray(tampon, qsizetype(lus)), QByteArray("tenu"));
    ASSERT_EQ(ouverture.fichier.lire(tampon, sizeof tampon, lus), 0);
    EXPECT_EQ(QByteArray(tampon, qsizetype(lus)), QByteArray("contenu"));
    EXPECT_EQ(ouverture.fichier.taille(), 7);
    EXPECT_EQ(ouverture.fichier.fermer(), 0);
    EXPECT_FALSE(ouverture.fichier.ouvert());
}

TEST_F(Disque, laCreationExclusiveNeReprendNiUnFichierNiUnLien) {
    for (const char* nom : {"fichier", "lien", "lienMort", "tube"}) {
        SCOPED_TRACE(nom);
        EXPECT_EQ(disque::creerExclusif(QString::fromLatin1(nom)).code, EEXIST);
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("absent"))); // the dangling link made nothing
    EXPECT_EQ(contenuFichier(QStringLiteral("fichier")), QByteArray("contenu"));

    disque::FichierOuvert nouveau = disque::creerExclusif(QStringLiteral("nouveau"));
    ASSERT_EQ(nouveau.code, 0);
    EXPECT_EQ(nouveau.fichier.ecrire("abc", 3), 0);
    EXPECT_EQ(nouveau.fichier.synchroniser(), 0);
    EXPECT_EQ(nouveau.fichier.fermer(), 0);
    EXPECT_EQ(contenuFichier(QStringLiteral("nouveau")), QByteArray("abc"));
}

TEST_F(Disque, miseEnPlaceRemplaceLeLienPasSaCible) {
    ecrireFichier(QStringLiteral("neuf"), "neuf");
    const disque::MiseEnPlace faite =
        disque::mettreEnPlace(QStringLiteral("neuf"), QStringLiteral("lien"));
    EXPECT_TRUE(faite.enPlace);
    EXPECT_EQ(faite.code, 0);
    EXPECT_EQ(disque::genre(QStringLiteral("lien")), disque::Genre::Fichier);
    EXPECT_EQ(contenuFichier(QStringLiteral("lien")), QByteArray("neuf"));
    EXPECT_EQ(contenuFichier(QStringLiteral("fichier")), QByteArray("contenu"));
    EXPECT_FALSE(disque::existe(QStringLiteral("neuf")));
}

TEST_F(Disque, uneMiseEnPlaceRefuseeNeLaissePasLeTemporaire) {
    ecrireFichier(QStringLiteral("neuf"), "neuf");
    ecrireFichier(QStringLiteral("dossier/dedans"), "x"); // a folder that is not empty
    const disque::MiseEnPlace faite =
        disque::mettreEnPlace(QStringLiteral("neuf"), QStringLiteral("dossier"));
    EXPECT_FALSE(faite.enPlace);
    EXPECT_EQ(faite.code, EISDIR);
    EXPECT_FALSE(disque::existe(QStringLiteral("neuf")));
    EXPECT_EQ(disque::synchroniserDossier(QStringLiteral("absent")), ENOENT);
    EXPECT_EQ(disque::synchroniserDossier(QStringLiteral(".")), 0);
}

TEST_F(Disque, identiteDesLiensEtDesLiensDurs) {
    ASSERT_EQ(::link("fichier", "dur"), 0);
    using disque::Liens;
    const auto fichier = disque::identite(QStringLiteral("fichier"), Liens::NePasSuivre);
    ASSERT_TRUE(fichier.has_value());
    EXPECT_EQ(disque::identite(QStringLiteral("dur"), Liens::NePasSuivre), fichier);
    EXPECT_EQ(disque::identite(QStringLiteral("lien"), Liens::Suivre), fichier);
    EXPECT_NE(disque::identite(QStringLiteral("lien"), Liens::NePasSuivre), fichier);
    EXPECT_FALSE(disque::identite(QStringLiteral("lienMort"), Liens::Suivre).has_value());
}

TEST_F(Disque, supprimerNeTouchePasLaCibleDUnLien) {
    EXPECT_EQ(disque::supprimer(QStringLiteral("lien")), 0);
    EXPECT_EQ(contenuFichier(QStringLiteral("fichier")), QByteArray("contenu"));
    EXPECT_EQ(disque::supprimer(QStringLiteral("lien")), ENOENT);
    EXPECT_EQ(disque::supprimerDossier(QStringLiteral("lienDossier")), ENOTDIR);
    EXPECT_EQ(disque::creerDossier(QStringLiteral("dossier")), EEXIST);
    EXPECT_EQ(disque::supprimerDossier(QStringLiteral("dossier")), 0);
}

TEST_F(Disque, unFichierRemplaceGardeSesDroits) {
    ASSERT_EQ(::chmod("fichier", 0640), 0);
    disque::FichierOuvert nouveau = disque::creerExclusif(QStringLiteral("nouveau"));
    ASSERT_EQ(nouveau.code, 0);
    nouveau.fichier.prendreLesDroitsDe(QStringLiteral("fichier"));
    nouveau.fichier.prendreLesDroitsDe(QStringLiteral("tube")); // no regular file: no change
    struct stat etat {};
    ASSERT_EQ(::stat("nouveau", &etat), 0);
    EXPECT_EQ(etat.st_mode & 07777, 0640u);
}

TEST(DisqueSansDossier, processusEtCheminsPrepares) {
    EXPECT_FALSE(disque::processusDisparu(QCoreApplication::applicationPid()));
    EXPECT_FALSE(disque::processusDisparu(0)); // no process can be told gone by that number
    disque::CheminPret pret;
    EXPECT_TRUE(disque::preparer(pret, QStringLiteral("/tmp/é")));
    EXPECT_STREQ(pret.octets, "/tmp/\xC3\xA9");
    EXPECT_FALSE(disque::preparer(pret, QString(int(disque::CheminPret::kTailleMaximum), u'a')));
}

} // namespace
