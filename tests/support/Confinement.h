#pragma once
// Fault harnesses shared by the tests: a tiny file system (a full disk) in a mount namespace of
// the test's own, another, unprivileged user (root ignores file permissions), and another
// program writing to a survey.

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>

namespace miravel::test {

struct ResultatProcessus {
    bool impossible = false; // the harness could not be set up here: see CONFINEMENT_IMPOSSIBLE
    QString manque;          // then, what could not be set up, and why if the system said
    int code = -1;
    QString sortie, erreur;
};

// True when CI is set: there a test that cannot set up its confinement fails, since a skipped
// fault test would pass for one that proved something.
bool enIntegrationContinue();

// What a test says when no other user can be had.
inline const char* const kSansAutreUtilisateur =
    "setpriv --reuid=65534 --regid=65534 a échoué : pas d'autre utilisateur pour ce test";

inline std::string texte(const QString& s) {
    return s.toStdString();
}
inline std::string texte(const char* s) {
    return s;
}

// Leaves the current test, whose confinement could not be set up (`manque` says what): it skips,
// or fails when CI is set.
#define CONFINEMENT_IMPOSSIBLE(manque)                                                             \
    do {                                                                                           \
        const std::string pourquoi_ = ::miravel::test::texte(manque);                              \
        if (::miravel::test::enIntegrationContinue())                                              \
            FAIL() << "confinement impossible alors que CI est défini : " << pourquoi_;            \
        GTEST_SKIP() << "confinement impossible ici : " << pourquoi_;                              \
    } while (false)

// Runs `programme arguments...` with `dossier` (made if missing) mounted as a tmpfs of `taille`
// ("64k"), inside `unshare -rm`.
ResultatProcessus surPetitDisque(const QString& dossier, const QString& programme,
                                 const QStringList& arguments, const QString& taille = "64k",
                                 const QStringList& environnement = {});

// Runs `programme arguments...` with `dossier` bind-mounted read-only over itself, inside
// `unshare -rm`: even root cannot write there, as on a write-protected disk.
ResultatProcessus enLectureSeule(const QString& dossier, const QString& programme,
                                 const QStringList& arguments,
                                 const QStringList& environnement = {});

// The command prefix that runs a program as user and group 65534; nothing where setpriv is
// unavailable.
std::optional<QStringList> commeAutreUtilisateur();

// Runs a program, optionally behind a prefix (commeAutreUtilisateur()), and collects its output.
ResultatProcessus executer(const QString& programme, const QStringList& arguments,
                           const QStringList& prefixe = {}, int delaiMs = 120000);

// A test that needs what root cannot have (permissions that bind it, a tiny or read-only disk)
// runs itself again in a process of its own, working in `dossier`. In that second run,
// dossierDeRelance() gives the folder; in the first it gives nothing.
std::optional<QString> dossierDeRelance();
// The current test again as user 65534; nothing without setpriv.
std::optional<ResultatProcessus> relancerCommeAutreUtilisateur(const QString& dossier);
// The current test again with `dossier` a tmpfs mounted with `options` ("64k,nr_inodes=8").
ResultatProcessus relancerSurPetitDisque(const QString& dossier, const QString& options);
// The current test again with `dossier` read-only.
ResultatProcessus relancerEnLectureSeule(const QString& dossier);

// Another program writing to a survey: a child process, forked at construction (while this
// one should hold no connection to the survey: a fork carries SQLite's own record of them),
// that opens `fichier` with SQLite at its first statement. A process of its own, so that its
// locks meet this one's as another program's do.
class AutreProgramme {
public:
    explicit AutreProgramme(const QString& fichier);
    // The child closes its connection, which ends what it left uncommitted, and stops.
    ~AutreProgramme();
    AutreProgramme(const AutreProgramme&) = delete;
    AutreProgramme& operator=(const AutreProgramme&) = delete;
    // Runs `sql` ("BEGIN IMMEDIATE": a write begun, no journal yet) in the child, which keeps
    // what it took; true when it went through. SQLite's wait is nil: a lock held elsewhere fails.
    bool executer(const std::string& sql);

private:
    pid_t enfant_ = -1;
    int ordres_ = -1, reponses_ = -1;
};

} // namespace miravel::test
