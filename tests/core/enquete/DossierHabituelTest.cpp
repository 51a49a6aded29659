// The usual working folder: which folder it is, made when missing, refused when the program
// could not work there, and whether it needs the demo survey.
#include "DossierHabituel.h"

#include "Confinement.h"
#include "DossierTemporaire.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace miravel;
using miravel::test::ecrireFichier;

namespace {

using DossierHabituel = test::TestDansDossier;

TEST_F(DossierHabituel, laVariableNommeLeDossierSinonCEstMiravelDansLeDossierPersonnel) {
    struct Cas {
        QString variable, maison, attendu;
    };
    const QString courant = QDir::currentPath();
    const Cas cas[] = {
        {"", "/home/ana", "/home/ana/Miravel"},
        {"", "/home/ana/", "/home/ana/Miravel"},
        {"/srv/enquetes", "/home/ana", "/srv/enquetes"},
        {"/srv//enquetes/", "/home/ana", "/srv/enquetes"},
        {"enquetes/2027", "/home/ana", courant + "/enquetes/2027"},
        {"../voisin", "/home/ana", QFileInfo(courant).path() + "/voisin"},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(dossierHabituel(c.variable, c.maison), c.attendu)
            << c.variable.toStdString() << " | " << c.maison.toStdString();
}

TEST_F(DossierHabituel, leDossierEstCreeSIlManqueEtDemandeLaDemoQuandIlNAAucuneEnquete) {
    QDir().mkpath(QStringLiteral("vide"));
    QDir().mkpath(QStringLiteral("avec"));
    ecrireFichier(QStringLiteral("avec/nord.mdb"), "");
    // Neither a journal nor a folder named as a survey is a survey.
    QDir().mkpath(QStringLiteral("sans/DOSSIER.MDB"));
    ecrireFichier(QStringLiteral("sans/ENQUETE.MDB-journal"), "");
    ASSERT_EQ(::symlink("avec", "lien"), 0);
    ecrireFichier(QStringLiteral("fichier"), "x");
    struct Cas {
        const char* dossier;
        bool demo;
        const char* refus; // an extract of the refusal; nullptr: accepted
    };
    const Cas cas[] = {
        {"absent/et/profond", true, nullptr},
        {"vide", true, nullptr},
        {"avec", false, nullptr},
        {"sans", true, nullptr},
        {"lien", false, nullptr},
        {"fichier", false, "Impossible de créer le dossier « "},
        {"fichier/sous", false, "Impossible de créer le dossier « "},
    };
    for (const Cas& c : cas) {
        const QString chemin = dossier.fichier(QString::fromUtf8(c.dossier));
        const PreparationDossier p = preparerDossierHabituel(chemin);
        if (c.refus) {
            ASSERT_TRUE(p.refus) << c.dossier;
            EXPECT_TRUE(p.refus->startsWith(QString::fromUtf8(c.refus) + chemin + " » : "))
                << p.refus->toStdString();
            continue;
        }
        EXPECT_FALSE(p.refus) << c.dossier << " : " << p.refus.value_or("").toStdString();
        EXPECT_TRUE(QFileInfo(chemin).isDir()) << c.dossier;
        EXPECT_EQ(p.enqueteDemo, c.demo) << c.dossier;
    }
}

TEST_F(DossierHabituel, unDossierOuLOnNePeutPasEcrireEstRefuse) {
    if (const auto protege = test::dossierDeRelance()) {
        const PreparationDossier p = preparerDossierHabituel(*protege);
        ASSERT_TRUE(p.refus);
        EXPECT_EQ(*p.refus, "Miravel ne peut pas écrire dans son dossier de travail « " + *protege +
                                " » : le disque est en lecture seule.");
        return;
    }
    QDir().mkpath(QStringLiteral("protege"));
    const auto r = test::relancerEnLectureSeule(dossier.fichier(QStringLiteral("protege")));
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
}

} // namespace
