// The fault harnesses themselves: a fault test that cannot confine itself must not pass for one
// that proved something where the tests are meant to prove it.
#include "Confinement.h"

#include "DossierTemporaire.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

namespace test = miravel::test;

class Confinement : public test::TestDansDossier {};

// Run again with no way to mount anything (unshare out of reach): it skips, or fails under CI
// saying what it could not set up.
TEST_F(Confinement, impossibleIlEstSauteSaufSousCI) {
    if (const auto ici = test::dossierDeRelance()) {
        const auto r = test::surPetitDisque(*ici + QStringLiteral("/petit"), "true", {});
        if (r.impossible)
            CONFINEMENT_IMPOSSIBLE(r.manque);
        ADD_FAILURE() << "un petit disque monté sans unshare";
        return;
    }
    for (const bool ci : {false, true}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), QStringLiteral("/nulle-part"));
        env.insert(QStringLiteral("MIRAVEL_TEST_RELANCE"), dossier.chemin());
        env.remove(QStringLiteral("CI"));
        if (ci)
            env.insert(QStringLiteral("CI"), QStringLiteral("true"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Confinement.impossibleIlEstSauteSaufSousCI")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString sortie = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode() != 0, ci) << sortie.toStdString();
        EXPECT_TRUE(
            sortie.contains(ci ? QStringLiteral("[  FAILED  ]") : QStringLiteral("[  SKIPPED ]")))
            << sortie.toStdString();
        EXPECT_TRUE(sortie.contains(QStringLiteral("« unshare » ne démarre pas")))
            << sortie.toStdString();
    }
}

} // namespace
