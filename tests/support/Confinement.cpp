/*
 * Runs programs and reruns the current test under confinements the test process cannot set up for
 * itself: behind a command prefix, as user and group 65534 through setpriv, or inside `unshare
 * -rm` after a shell mounts a tmpfs or a read-only bind over a folder. Every launcher fills a
 * ResultatProcessus, setting `impossible` and `manque` when the confinement itself could not be
 * started, which tests hand to CONFINEMENT_IMPOSSIBLE. A rerun starts this test binary with a
 * filter for the running test and sets MIRAVEL_TEST_RELANCE to the working folder, which
 * dossierDeRelance() reads back in the second run. AutreProgramme forks a child that runs SQL sent
 * over one pipe and answers each statement with one byte on another.
 */
#include "Confinement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace miravel::test {

namespace {
// Exit status the mount script uses when its mount commands fail; any run ending with this status,
// the program's own included, is marked impossible.
constexpr int kImpossible = 77;
// Marks a rerun; its value is the folder the rerun works in.
const char* const kVariableRelance = "MIRAVEL_TEST_RELANCE";

// Must be called inside a running test; for suite Confinement and test x it gives
// "--gtest_filter=Confinement.x", so the rerun runs that one test only.
QString filtreDuTestCourant() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
}

// Gives "NAME=folder", the form both `env` and apresMontage's environment list take.
QString relance(const QString& dossier) {
    return QString::fromUtf8(kVariableRelance) + QLatin1Char('=') + dossier;
}
} // namespace

ResultatProcessus executer(const QString& programme, const QStringList& arguments,
                           const QStringList& prefixe, int delaiMs) {
    QProcess p;
    // With a prefix, its first word is the program started, followed by the rest of the prefix,
    // then `programme`, then `arguments`.
    if (prefixe.isEmpty())
        p.start(programme, arguments);
    else
        p.start(prefixe.first(), prefixe.mid(1) + QStringList{programme} + arguments);
    ResultatProcessus r;
    // A start failure means the harness is missing, not that the test failed; code stays -1.
    if (!p.waitForStarted()) {
        r.impossible = true;
        r.manque = QStringLiteral("« %1 » ne démarre pas").arg(p.program());
        return r;
    }
    p.waitForFinished(delaiMs);
    // A crash or kill reports -1 instead of the exit code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.sortie = QString::fromUtf8(p.readAllStandardOutput());
    r.erreur = QString::fromUtf8(p.readAllStandardError());
    return r;
}

namespace {

// Runs `programme` after `montage` (shell commands on "$1", the folder) in a mount namespace.
ResultatProcessus apresMontage(const QString& montage, const QString& dossier,
                               const QString& programme, const QStringList& arguments,
                               const QStringList& environnement) {
    // The mount point has to exist before the namespace mounts over it.
    QDir().mkpath(dossier);
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    // Each entry splits at its first '=': "A=b=c" sets A to "b=c".
    for (const QString& e : environnement)
        env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    p.setProcessEnvironment(env);
    // The script runs `montage` with $1 the absolute folder, exits with kImpossible if it fails,
    // then shifts the folder off and execs the program with its arguments; the mount lives only in
    // the new namespace and ends with it.
    p.start(QStringLiteral("unshare"),
            QStringList{
                "-rm", "sh", "-c",
                QStringLiteral("%1 || exit %2; shift; exec \"$@\"").arg(montage).arg(kImpossible),
                "sh", QDir(dossier).absolutePath(), programme} +
                arguments);
    ResultatProcessus r;
    if (!p.waitForStarted()) {
        r.impossible = true;
        r.manque = QStringLiteral("« unshare » ne démarre pas");
        return r;
    }
    p.waitForFinished(120000);
    r.code = p.exitCode();
    r.sortie = QString::fromUtf8(p.readAllStandardOutput());
    r.erreur = QString::fromUtf8(p.readAllStandardError());
    // unshare's own failure (no user namespaces here) comes before the mount is even tried.
    r.impossible =
        r.code == kImpossible || (r.code != 0 && r.erreur.startsWith(QStringLiteral("unshare:")));
    if (r.impossible)
        r.manque = QStringLiteral("unshare -rm puis « %1 » sur %2 : %3")
                       .arg(montage, dossier, r.erreur.trimmed());
    return r;
}

} // namespace

// The tmpfs size bounds the space in the folder, so writes there run out as on a full disk;
// `taille` goes straight into -o, so "64k,nr_inodes=8" also limits the file count.
ResultatProcessus surPetitDisque(const QString& dossier, const QString& programme,
                                 const QStringList& arguments, const QString& taille,
                                 const QStringList& environnement) {
    return apresMontage(QStringLiteral("mount -t tmpfs -o size=%1 none \"$1\"").arg(taille),
                        dossier, programme, arguments, environnement);
}

ResultatProcessus enLectureSeule(const QString& dossier, const QString& programme,
                                 const QStringList& arguments, const QStringList& environnement) {
    // The folder is bound onto itself first, because the read-only flag only takes hold on a bind
    // mount through a remount.
    return apresMontage(QStringLiteral("mount --bind \"$1\" \"$1\" && "
                                       "mount -o remount,bind,ro \"$1\""),
                        dossier, programme, arguments, environnement);
}

bool enIntegrationContinue() {
    return qEnvironmentVariableIsSet("CI");
}

// Probes the prefix by running `true` behind it; any nonzero status, including setpriv failing to
// start, gives nothing.
std::optional<QStringList> commeAutreUtilisateur() {
    const QStringList prefixe = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    if (QProcess::execute(prefixe.first(), prefixe.mid(1) + QStringList{"true"}) != 0)
        return std::nullopt;
    return prefixe;
}

// An unset variable and an empty one both mean the first run.
std::optional<QString> dossierDeRelance() {
    const QByteArray dossier = qgetenv(kVariableRelance);
    if (dossier.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(dossier);
}

std::optional<ResultatProcessus> relancerCommeAutreUtilisateur(const QString& dossier) {
    const auto autre = commeAutreUtilisateur();
    if (!autre)
        return std::nullopt;
    // The command becomes setpriv ... env NAME=folder <this binary> --gtest_filter=..., so the
    // variable is set after the user change, in the rerun's own environment.
    return executer(QCoreApplication::applicationFilePath(), {filtreDuTestCourant()},
                    *autre + QStringList{"env", relance(dossier)});
}

ResultatProcessus relancerSurPetitDisque(const QString& dossier, const QString& options) {
    return surPetitDisque(dossier, QCoreApplication::applicationFilePath(), {filtreDuTestCourant()},
                          options, {relance(dossier)});
}

ResultatProcessus relancerEnLectureSeule(const QString& dossier) {
    return enLectureSeule(dossier, QCoreApplication::applicationFilePath(), {filtreDuTestCourant()},
                          {relance(dossier)});
}

namespace {

// The child's side: each statement comes as its length then its text, and is answered with one
// byte. It ends at the end of its orders, and never returns into the tests.
[[noreturn]] void servirAutreProgramme(const std::string& chemin, int ordres, int reponses) {
    // Opened only at the first statement, inside the child, so the test's connections are never
    // shared across the fork.
    std::unique_ptr<SQLite::Database> base;
    for (;;) {
        std::uint32_t taille = 0;
        // A short read, including end of file once the parent closes its end, ends the loop.
        if (::read(ordres, &taille, sizeof taille) != sizeof taille)
            break;
        std::string sql(taille, '\0');
        if (::read(ordres, sql.data(), taille) != ssize_t(taille))
            break;
        // 'o' when the statement ran, 'x' when opening the database or running the statement
        // threw.
        char reponse = 'o';
        try {
            if (!base)
                base = std::make_unique<SQLite::Database>(chemin, SQLite::OPEN_READWRITE);
            base->exec(sql);
        } catch (...) {
            reponse = 'x';
        }
        if (::write(reponses, &reponse, 1) != 1)
            break;
    }
    // Closing the connection ends whatever the child left uncommitted; _exit then skips the atexit
    // handlers copied from the test process.
    base.reset();
    ::_exit(0);
}

} // namespace

AutreProgramme::AutreProgramme(const QString& fichier) {
    const std::string chemin = QFile::encodeName(fichier).toStdString();
    // If either pipe fails, enfant_ stays -1 and every executer call returns false.
    int ordres[2], reponses[2];
    if (::pipe(ordres) != 0)
        return;
    if (::pipe(reponses) != 0) {
        ::close(ordres[0]);
        ::close(ordres[1]);
        return;
    }
    // A failed fork also leaves enfant_ at -1, which executer checks before any write.
    enfant_ = ::fork();
    // The child keeps only the read end of the orders and the write end of the answers.
    if (enfant_ == 0) {
        ::close(ordres[1]);
        ::close(reponses[0]);
        servirAutreProgramme(chemin, ordres[0], reponses[1]);
    }
    ::close(ordres[0]);
    ::close(reponses[1]);
    ordres_ = ordres[1];
    reponses_ = reponses[0];
}

// Sends the length as a native uint32, then the text, and blocks for the one-byte answer; a short
// write or read, or an 'x', gives false.
bool AutreProgramme::executer(const std::string& sql) {
    const auto taille = std::uint32_t(sql.size());
    char reponse = 0;
    return enfant_ > 0 && ::write(ordres_, &taille, sizeof taille) == sizeof taille &&
           ::write(ordres_, sql.data(), taille) == ssize_t(taille) &&
           ::read(reponses_, &reponse, 1) == 1 && reponse == 'o';
}

// Closing the order pipe makes the child's next read hit end of file, so it closes its connection
// and exits; waitpid blocks until the child has exited and then reaps it.
AutreProgramme::~AutreProgramme() {
    ::close(ordres_);
    ::close(reponses_);
    if (enfant_ > 0)
        ::waitpid(enfant_, nullptr, 0);
}

} // namespace miravel::test
