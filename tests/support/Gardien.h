#pragma once
// What the tests' private servers share: the watchdog that stops a server however its test
// program ends, the server started once per process, and the few helpers around them.

#include "Confinement.h"

#include <QString>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace miravel::test {

// A path as the system calls take it.
std::string cheminLocal(const QString& chemin);
// The last `lignes` lines of a log, for a failure's message.
QString finDuJournal(const QString& journal, int lignes);

// A shell in a session of its own (a signal sent to the test's process group does not reach
// it) whose standard input is a pipe the writing end of which only this process holds.
// However this process ends, the kernel closes that end: a `read` in the script returns, and
// what follows it stops the server and removes its files.
class Gardien {
public:
    // Runs /bin/sh -c `script` with `arguments` ($1...), its output appended to `sortie`, or
    // thrown away when `sortie` is empty. Null, with `pourquoi`, when it could not start.
    static std::unique_ptr<Gardien> lancer(const std::string& script,
                                           const std::vector<std::string>& arguments,
                                           const std::string& sortie, QString& pourquoi);
    // In the process that started it (not in a fork of it): closes the pipe, which lets the
    // script go on, and waits for the shell to end.
    ~Gardien();
    Gardien(const Gardien&) = delete;
    Gardien& operator=(const Gardien&) = delete;

private:
    Gardien() = default;
    pid_t proprietaire_ = -1;
    pid_t shell_ = -1;
    int fil_ = -1;
};

// The process's server of a kind, started by `demarrer` on the first call; later calls return
// at once. Null when it could not start, with the reason in `pourquoi`.
template <class Serveur> struct ServeurDuProcessus {
    std::unique_ptr<Serveur> serveur;
    QString pourquoi;
};
template <class Serveur>
const ServeurDuProcessus<Serveur>&
serveurDuProcessus(std::unique_ptr<Serveur> (*demarrer)(QString&)) {
    static const ServeurDuProcessus<Serveur> etat = [demarrer] {
        ServeurDuProcessus<Serveur> premier;
        premier.serveur = demarrer(premier.pourquoi);
        return premier;
    }();
    return etat;
}

// Leaves the current test (or fixture SetUp) when `serveur` is null: it skips, or fails when CI
// is set, since a skipped test would pass for one that proved something there.
#define EXIGER_SERVEUR(serveur, pourquoi, nom)                                                     \
    do {                                                                                           \
        if (!(serveur)) {                                                                          \
            const std::string pourquoi_ = ::miravel::test::texte(pourquoi);                        \
            if (::miravel::test::enIntegrationContinue())                                          \
                FAIL() << "serveur " nom " impossible alors que CI est défini : " << pourquoi_;    \
            GTEST_SKIP() << "serveur " nom " impossible ici : " << pourquoi_;                      \
        }                                                                                          \
    } while (false)

} // namespace miravel::test
