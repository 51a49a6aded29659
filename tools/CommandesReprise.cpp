// reprendre: a survey of the older program, kept in an Access file, brought over into a Miravel
// survey, or only read (--essai). With --suivi, a program following the work (the Miravel
// screen that runs this command) reads one line a step on stdout, each flushed at once.
//
// The file is read, and the survey written, in a process of its own: libmdb is C code reading
// an outside file, and a damaged or hostile file may take its reader down. This process only
// follows that one's lines, tells the user, and says why in French when it stopped short; a
// request to stop (SIGINT, SIGTERM) is passed on to it, which removes its creation under way.
// libmdb's own warnings (in English, on stderr) go nowhere.

#include "Commandes.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "FichiersTemporaires.h"
#include "Reprise.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace miravel::outil {

namespace {

// The lines of --suivi: a word, then what it says. A text keeps to one line.
void suivre(const QString& mot, const QString& texte) {
    QString ligne = texte;
    ligne.replace(u'\n', u' ');
    QTextStream sortie(stdout);
    sortie << mot << u' ' << ligne << u'\n';
    sortie.flush();
    std::fflush(stdout);
}

// The report as --suivi lines.
void direLeBilan(const reprise::BilanReprise& b) {
    for (const QString& r : b.remarques)
        suivre(QStringLiteral("remarque"), r);
    if (b.originalDeCote)
        suivre(QStringLiteral("original"), *b.originalDeCote);
    suivre(
        QStringLiteral("bilan"),
        QStringLiteral("%1 %2 %3 %4").arg(b.fiches).arg(b.questions).arg(b.emplois).arg(b.loisirs));
}

// For the tests that stop a run at each step, in their builds only: MIRAVEL_ESSAI_ARRET_ETAPE=N
// names each step on stderr and ends the reading process just before the Nth, as a kill would;
// with MIRAVEL_ESSAI_ARRET_SIGNAL=S it raises the signal S there instead (a request to stop,
// a crash), or with "attente" waits there for a signal.
std::function<void(const QString&)> arretDEssai() {
#ifdef MIRAVEL_ARRETS_ESSAI
    bool nombreValide = false;
    const int arret = qEnvironmentVariableIntValue("MIRAVEL_ESSAI_ARRET_ETAPE", &nombreValide);
    if (!nombreValide)
        return {};
    const QString signal = qEnvironmentVariable("MIRAVEL_ESSAI_ARRET_SIGNAL");
    return [arret, signal, etapes = 0](const QString& etape) mutable {
        QTextStream(stderr) << QStringLiteral("étape %1 : %2\n").arg(++etapes).arg(etape);
        if (etapes != arret)
            return;
        if (signal == QLatin1String("attente"))
            for (;;)
                ::pause();
        if (!signal.isEmpty())
            ::raise(signal.toInt());
        ::_exit(99);
    };
#else
    return {};
#endif
}

// The work itself, in the reading process: its lines on stdout, as --suivi gives them.
int travailler(const QString& original, const std::optional<QString>& nouvelle, bool essai) {
    const auto avancement = [](long long fait, long long total) {
        suivre(QStringLiteral("avancement"), QStringLiteral("%1 %2").arg(fait).arg(total));
    };
    try {
        const reprise::BilanReprise bilan =
            essai ? reprise::essayerReprise(original, avancement)
                  : reprise::reprendre(original, nouvelle, avancement, arretDEssai());
        direLeBilan(bilan);
        return 0;
    } catch (const reprise::ErreurLecture& e) {
        suivre(QStringLiteral("erreur"), e.message());
    } catch (const ErreurMoteur& e) {
        suivre(QStringLiteral("erreur"), e.message());
    }
    return kErreur;
}

// The reading process, while it runs: a request to stop goes to it.
volatile pid_t enfant = 0;

void transmettre(int signal) {
    if (enfant > 0)
        ::kill(enfant, signal);
}

// Passes SIGINT and SIGTERM on to the reading process for as long as it lives; a signal this
// process ignores (a background job's Ctrl-C) stays ignored.
class Transmission {
public:
    Transmission() {
        struct sigaction action = {};
        action.sa_handler = transmettre;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < 2; ++i) {
            ::sigaction(kSignaux[i], nullptr, &avant_[i]);
            if (avant_[i].sa_handler != SIG_IGN)
                ::sigaction(kSignaux[i], &action, nullptr);
        }
    }
    ~Transmission() { restaurer(); }
    // The handlers of before: the reading process's own, which remove its creation under way.
    void restaurer() const {
        for (std::size_t i = 0; i < 2; ++i)
            ::sigaction(kSignaux[i], &avant_[i], nullptr);
    }
    // Blocks both signals while the reading process is being made: one arriving meanwhile is
    // taken by the right handler, once it is in place on each side.
    static sigset_t bloquer() {
        sigset_t signaux, avant;
        sigemptyset(&signaux);
        for (const int s : kSignaux)
            sigaddset(&signaux, s);
        ::sigprocmask(SIG_BLOCK, &signaux, &avant);
        return avant;
    }
    Transmission(const Transmission&) = delete;
    Transmission& operator=(const Transmission&) = delete;

private:
    static constexpr int kSignaux[2] = {SIGINT, SIGTERM};
    struct sigaction avant_[2] = {};
};

// What the reading process said.
struct Recu {
    QStringList remarques;
    std::optional<QString> originalDeCote, bilan, erreur;
};

// One line from the reading process: relayed as it is with --suivi, else shown or kept.
void recevoir(const QString& ligne, bool suivi, Recu& recu, LigneDeProgression& progression) {
    if (suivi) {
        QTextStream sortie(stdout);
        sortie << ligne << u'\n';
        sortie.flush();
        std::fflush(stdout);
    }
    const qsizetype blanc = ligne.indexOf(u' ');
    const QString mot = ligne.left(blanc);
    const QString texte = blanc < 0 ? QString() : ligne.mid(blanc + 1);
    if (mot == QLatin1String("avancement")) {
        const QStringList n = texte.split(u' ');
        if (const auto avancer = progression.avancement(); avancer && n.size() == 2)
            avancer(n[0].toLongLong(), n[1].toLongLong());
    } else if (mot == QLatin1String("remarque")) {
        recu.remarques << texte;
    } else if (mot == QLatin1String("original")) {
        recu.originalDeCote = texte;
    } else if (mot == QLatin1String("bilan")) {
        recu.bilan = texte;
    } else if (mot == QLatin1String("erreur")) {
        recu.erreur = texte;
    }
}

// Starts the reading process on `travail`, its stdout into the returned descriptor, its
// stderr nowhere. -1 when no process could be made (errno says why).
int lancer(const std::function<int()>& travail, const Transmission& transmission) {
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0)
        return -1;
    QTextStream(stdout).flush();
    std::fflush(stdout);
    std::fflush(stderr);
    const sigset_t masque = Transmission::bloquer();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int code = errno;
        ::sigprocmask(SIG_SETMASK, &masque, nullptr);
        ::close(tube[0]);
        ::close(tube[1]);
        errno = code;
        return -1;
    }
    if (pid == 0) {
        transmission.restaurer();
        ::sigprocmask(SIG_SETMASK, &masque, nullptr);
        ::close(tube[0]);
        ::dup2(tube[1], STDOUT_FILENO);
        const int nulle = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nulle >= 0)
            ::dup2(nulle, STDERR_FILENO);
        const int code = travail();
        std::fflush(stdout);
        ::_exit(code);
    }
    enfant = pid;
    ::sigprocmask(SIG_SETMASK, &masque, nullptr);
    ::close(tube[1]);
    return tube[0];
}

QString arreteNet(const QString& original, const QString& comment) {
    return QStringLiteral("« %1 » est sans doute endommagé : sa lecture a arrêté net le lecteur "
                          "des fichiers Access (%2). Rien n'est écrit et l'original n'a pas "
                          "bougé.")
        .arg(QFileInfo(original).fileName(), comment);
}

void direEnClair(const Recu& recu, const QString& original, const QString& nouvelle, bool essai) {
    QTextStream sortie(stdout);
    for (const QString& r : recu.remarques)
        sortie << QStringLiteral("Remarque : ") << r << u'\n';
    const QStringList n = recu.bilan.value_or(QString()).split(u' ');
    const auto nombre = [&](int i, const char* mot) {
        return compte(n.value(i).toLongLong(), QString::fromUtf8(mot));
    };
    const QString bilan = QStringLiteral("%1, %2, %3 et %4")
                              .arg(nombre(0, "fiche"), nombre(1, "question"), nombre(2, "emploi"),
                                   nombre(3, "loisir"));
    const QString nom = QFileInfo(original).fileName();
    if (essai) {
        sortie << QStringLiteral("Rien n'est écrit (--essai) ; « %1 » se reprendrait avec %2.\n")
                      .arg(nom, bilan);
        return;
    }
    if (recu.originalDeCote)
        sortie << QStringLiteral("L'original est rangé, inchangé, sous « %1 ».\n")
                      .arg(*recu.originalDeCote);
    sortie << QStringLiteral("« %1 » est reprise dans « %2 » : %3.\n")
                  .arg(nom, QFileInfo(nouvelle).fileName(), bilan);
}

} // namespace

int reprendre(const Arguments& args) {
    // Surveys travel from Windows, where ANCIEN.MDB and ancien.mdb are one file.
    const QString original = resoudreFichier(args.positionnels[0]).value_or(args.positionnels[0]);
    const std::optional<QString> nouvelle =
        args.positionnels.size() > 1 ? std::optional(args.positionnels[1]) : std::nullopt;
    const bool essai = args.donnee(QStringLiteral("--essai"));
    const bool suivi = args.donnee(QStringLiteral("--suivi"));
    const auto refuser = [&](const QString& message) {
        if (suivi)
            suivre(QStringLiteral("erreur"), message);
        return erreur(message);
    };
    if (nouvelle) {
        if (const auto refus = verifierNomEnquete(*nouvelle))
            return refuser(refus->message);
    }
    const Transmission transmission;
    const int lu = lancer([&] { return travailler(original, nouvelle, essai); }, transmission);
    if (lu < 0)
        return refuser(QStringLiteral("Impossible de lancer la lecture de « %1 » : %2.")
                           .arg(original, raisonSysteme(errno)));
    Recu recu;
    {
        LigneDeProgression progression(QFileInfo(original).fileName(), Progression::Unite::Fiches);
        FILE* flux = ::fdopen(lu, "r");
        char* ligne = nullptr;
        std::size_t taille = 0;
        ssize_t n = 0;
        while ((n = ::getline(&ligne, &taille, flux)) >= 0)
            recevoir(QString::fromUtf8(ligne, n).chopped(n > 0 && ligne[n - 1] == '\n' ? 1 : 0),
                     suivi, recu, progression);
        std::free(ligne);
        std::fclose(flux);
    }
    int etat = 0;
    while (::waitpid(enfant, &etat, 0) < 0 && errno == EINTR) {
    }
    enfant = 0;
    if (WIFSIGNALED(etat)) {
        const int signal = WTERMSIG(etat);
        if (signal == SIGINT || signal == SIGTERM)
            return 128 + signal;
        effacerRestesDeCreations(QDir::currentPath());
        return refuser(arreteNet(original, QStringLiteral("signal %1").arg(signal)));
    }
    const int code = WEXITSTATUS(etat);
    if (code == 0 && recu.bilan) {
        if (!suivi)
            direEnClair(recu, original, nouvelle.value_or(original), essai);
        return 0;
    }
    if (recu.erreur) // already relayed with --suivi
        return erreur(*recu.erreur);
    if (code >= 128 || code == 99) // stopped by a signal it caught, or by a test's stop
        return code;
    effacerRestesDeCreations(QDir::currentPath());
    return refuser(arreteNet(original, QStringLiteral("code %1").arg(code)));
}

} // namespace miravel::outil
