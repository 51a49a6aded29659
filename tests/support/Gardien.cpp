/*
 * Starts a shell in its own session whose standard input is a pipe that only this process can
 * write, and lets it go on by closing that pipe. lancer forks and execs the shell; the destructor,
 * only in the process that started it, closes the writing end and reaps the shell.
 */
#include "Gardien.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace miravel::test {

std::string cheminLocal(const QString& chemin) {
    return QFile::encodeName(chemin).toStdString();
}

QString finDuJournal(const QString& journal, int lignes) {
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(journal %1 illisible)").arg(journal);
    const QStringList toutes = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return QStringLiteral("fin du journal %1 :\n").arg(journal) +
           toutes.mid(std::max<qsizetype>(0, toutes.size() - lignes)).join(u'\n');
}

std::unique_ptr<Gardien> Gardien::lancer(const std::string& script,
                                         const std::vector<std::string>& arguments,
                                         const std::string& sortie, QString& pourquoi) {
    int fil[2];
    // O_CLOEXEC keeps both ends out of any program exec'd later. dup2 gives the shell a copy of
    // the reading end without that flag, while its inherited writing end closes at exec, so only
    // this process holds one.
    if (::pipe2(fil, O_CLOEXEC) != 0) {
        pourquoi = QStringLiteral("tube du gardien impossible");
        return nullptr;
    }
    // "sh" becomes $0, so the caller's arguments are $1 onward; the argv array is built before
    // fork.
    std::vector<std::string> args = {"/bin/sh", "-c", script, "sh"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> v;
    for (const std::string& a : args)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    const pid_t shell = ::fork();
    if (shell == 0) {
        const int journal =
            sortie.empty()
                ? ::open("/dev/null", O_RDWR | O_CLOEXEC)
                : ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (::setsid() < 0 || journal < 0 || ::dup2(fil[0], 0) < 0 || ::dup2(journal, 1) < 0 ||
            ::dup2(journal, 2) < 0 || ::chdir("/") != 0)
            ::_exit(127);
        ::execv(v[0], v.data());
        ::_exit(127);
    }
    ::close(fil[0]);
    if (shell < 0) {
        ::close(fil[1]);
        pourquoi = QStringLiteral("gardien du serveur impossible");
        return nullptr;
    }
    std::unique_ptr<Gardien> gardien(new Gardien);
    gardien->proprietaire_ = ::getpid();
    gardien->shell_ = shell;
    gardien->fil_ = fil[1];
    return gardien;
}

Gardien::~Gardien() {
    if (::getpid() != proprietaire_)
        return;
    ::close(fil_);
    // waitpid is called again when a signal interrupts it.
    while (::waitpid(shell_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace miravel::test
