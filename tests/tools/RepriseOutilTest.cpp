// miravel-outil reprendre as a user and as the Miravel screen run it: its report, its lines for
// a program, its refusals, and a run stopped at each step.
#include "DossierTemporaire.h"
#include "Enquete.h"
#include "LancerOutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <tuple>

using namespace miravel;
using miravel::test::contenuFichier;
using miravel::test::outil;

namespace {

class OutilReprise : public test::TestDansDossier {
protected:
    void SetUp() override {
        test::ecrireFichier("ANCIEN.MDB",
                            contenuFichier(QStringLiteral(MIRAVEL_FICHIERS_ACCESS "/enquete.mdb")));
        original_ = contenuFichier("ANCIEN.MDB");
    }
    QByteArray original_;
};

const QString kDeCote = QStringLiteral("Fichiers Access d'origine/ANCIEN.MDB");

} // namespace

// A trial writes nothing; the work ends with the counts brought over; --suivi gives a program
// one line a step, its refusal included, and the French reason still goes to stderr.
TEST_F(OutilReprise, leBilanDitCeQuiEstReprisEtLeSuiviLeDitAUnProgramme) {
    const auto essai = outil({"reprendre", "ancien.mdb", "--essai"});
    EXPECT_EQ(essai.code, 0) << essai.erreur.toStdString();
    EXPECT_TRUE(essai.sortie.contains("5 fiches, 22 questions, 5 emplois et 3 loisirs"))
        << essai.sortie.toStdString();
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{"ANCIEN.MDB"});

    const auto r = outil({"reprendre", "ANCIEN.MDB", "--suivi"});
    EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
    const QStringList lignes = r.sortie.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lignes.isEmpty());
    EXPECT_EQ(lignes.first(), "avancement 5 5");
    EXPECT_EQ(lignes.last(), "bilan 5 22 5 3");
    EXPECT_TRUE(lignes.contains("original " + kDeCote)) << r.sortie.toStdString();
    EXPECT_EQ(lignes.filter(QRegularExpression("^remarque .+")).size(), 5);
    EXPECT_EQ(contenuFichier(kDeCote), original_);
    EXPECT_EQ(outil({"verifier", "ANCIEN.MDB"}).code, 0);

    const auto refus = outil({"reprendre", "ANCIEN.MDB", "--suivi"});
    EXPECT_EQ(refus.code, 2);
    EXPECT_TRUE(refus.sortie.startsWith("erreur ")) << refus.sortie.toStdString();
    EXPECT_TRUE(refus.erreur.contains("c'est déjà une enquête Miravel"))
        << refus.erreur.toStdString();
}

// Stopped just before each step, as a kill would stop it: the folder holds the original under
// its name, or the whole new survey under it and the original aside. A request to stop while
// the fiches are written, or the reader's crash, leaves the folder as it was, the crash told.
TEST_F(OutilReprise, arreteeAChaqueEtapeLOriginalOuLaNouvelleEnqueteEstEnPlace) {
#ifndef MIRAVEL_ARRETS_ESSAI
    GTEST_SKIP() << "construit sans les points d'arrêt des essais (MIRAVEL_ARRETS_ESSAI)";
#endif
    struct Fin {
        int code;
        QString erreur;
    };
    const auto arreter = [](int etape, const QString& signal) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("MIRAVEL_ESSAI_ARRET_ETAPE", QString::number(etape));
        if (!signal.isEmpty())
            env.insert("MIRAVEL_ESSAI_ARRET_SIGNAL", signal);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MIRAVEL_OUTIL), {"reprendre", "ANCIEN.MDB"});
        if (signal == "attente") { // the fiches being written when the tool is asked to stop
            for (int i = 0;
                 i < 3000 && QDir().entryList({"~*"}, QDir::Files | QDir::Hidden).isEmpty(); ++i)
                QThread::msleep(10);
            ::kill(pid_t(p.processId()), SIGTERM);
        }
        p.waitForFinished(120000);
        return Fin{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   QString::fromUtf8(p.readAllStandardError())};
    };
    for (const auto& [signal, code, dit] :
         {std::tuple{"15", 143, ""}, {"attente", 143, ""}, {"11", 2, "arrêté net"}}) {
        SCOPED_TRACE(signal);
        const Fin fin = arreter(1, signal);
        EXPECT_EQ(fin.code, code) << fin.erreur.toStdString();
        EXPECT_TRUE(fin.erreur.contains(dit)) << fin.erreur.toStdString();
        EXPECT_EQ(test::fichiersDuDossier(), QStringList{"ANCIEN.MDB"});
        EXPECT_EQ(contenuFichier("ANCIEN.MDB"), original_);
    }

    for (int etape = 1; etape <= 3; ++etape) {
        SCOPED_TRACE(etape);
        const Fin fin = arreter(etape, {});
        ASSERT_EQ(fin.code, 99) << fin.erreur.toStdString();
        if (refusEnquete("ANCIEN.MDB")) {
            EXPECT_EQ(contenuFichier("ANCIEN.MDB"), original_);
            // Whatever a stop left, the next run goes through to the end.
            QDir("Fichiers Access d'origine").removeRecursively();
            const auto r = outil({"reprendre", "ANCIEN.MDB"});
            EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
        }
        EXPECT_EQ(verifierEnquete("ANCIEN.MDB", ComptesFauxTrouves::Laisser).fiches, 5);
        EXPECT_EQ(contenuFichier(kDeCote), original_);
        EXPECT_EQ(QDir().entryList({"~*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
        QFile::remove("ANCIEN.MDB");
        QDir("Fichiers Access d'origine").removeRecursively();
        test::ecrireFichier("ANCIEN.MDB", original_);
    }
}

// Only a regular Access file is read, and the new survey's name is a survey's.
TEST_F(OutilReprise, ceQuiNePeutEtreReprisEstRefuseEnFrancais) {
    ASSERT_TRUE(QFile::link("ANCIEN.MDB", "LIEN.MDB"));
    const struct {
        QStringList arguments;
        const char* raison;
    } cas[] = {
        {{"LIEN.MDB"}, "est un lien"},
        {{"ABSENT.MDB"}, "n'existe pas"},
        {{"ANCIEN.MDB", "nouvelle"}, ".mdb"},
        {{"ANCIEN.MDB", "../AILLEURS.MDB"}, "AILLEURS.MDB"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto r = outil(QStringList{"reprendre"} + c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.erreur.startsWith("miravel-outil : ") && r.erreur.contains(c.raison))
            << r.erreur.toStdString();
    }
    EXPECT_EQ(test::fichiersDuDossier(), (QStringList{"ANCIEN.MDB", "LIEN.MDB"}));
}
