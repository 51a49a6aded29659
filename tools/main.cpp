// miravel-outil: the command-line companion of Miravel, for scripts and measurements.
//   miravel-outil creer NOM.MDB [--remplacer]
//   miravel-outil demo NOM.MDB --fiches N [--graine S]
// Errors go to stderr in French, with exit status 2.

#include "Demo.h"
#include "Enquete.h"
#include "Moteur.h"

#include <QCoreApplication>
#include <QTextStream>
#include <optional>
#include <signal.h>
#include <unistd.h>

using namespace miravel;

namespace {

constexpr int kErreur = 2;

const char* const kUsage = "Usage :\n"
                           "  miravel-outil creer NOM.MDB [--remplacer]\n"
                           "  miravel-outil demo NOM.MDB --fiches N [--graine S] [--remplacer]\n";

int erreur(const QString& message) {
    QTextStream(stderr) << "miravel-outil : " << message << "\n";
    return kErreur;
}

struct Commande {
    QString verbe;
    QString fichier;
    bool remplacer = false;
    std::optional<qint64> fiches;
    quint64 graine = 1;
};

// Reads the arguments; the French reason when they make no command.
std::optional<QString> lire(const QStringList& args, Commande& c) {
    if (args.size() < 2)
        return QStringLiteral("commande incomplète.\n") + QString::fromUtf8(kUsage);
    c.verbe = args[0];
    c.fichier = args[1];
    if (c.verbe != QStringLiteral("creer") && c.verbe != QStringLiteral("demo"))
        return QStringLiteral("commande inconnue « %1 ».\n").arg(c.verbe) +
               QString::fromUtf8(kUsage);
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--remplacer")) {
            c.remplacer = true;
            continue;
        }
        const bool nombre = a == QStringLiteral("--fiches") || a == QStringLiteral("--graine");
        if (!nombre || c.verbe != QStringLiteral("demo"))
            return QStringLiteral("option inconnue « %1 ».\n").arg(a) + QString::fromUtf8(kUsage);
        if (i + 1 >= args.size())
            return QStringLiteral("%1 attend un nombre.").arg(a);
        bool ok = false;
        const QString valeur = args[++i];
        if (a == QStringLiteral("--fiches")) {
            const qint64 n = valeur.toLongLong(&ok);
            if (!ok || n < 0)
                return QStringLiteral("--fiches attend un nombre entier positif, pas « %1 ».")
                    .arg(valeur);
            c.fiches = n;
        } else {
            c.graine = valeur.toULongLong(&ok);
            if (!ok)
                return QStringLiteral("--graine attend un nombre entier, pas « %1 ».").arg(valeur);
        }
    }
    if (c.verbe == QStringLiteral("demo") && !c.fiches)
        return QStringLiteral("demo attend --fiches N.");
    return std::nullopt;
}

// Ctrl-C or a request to stop in the middle of a creation: its temporary files go, the old
// survey stays, and the status tells which signal ended it (130, 143), as a shell expects.
// Nothing here but calls that are safe in a signal handler.
void interrompre(int signal) {
    effacerCreationEnCours();
    ::_exit(128 + signal);
}

void installerInterruptions() {
    struct sigaction action = {};
    action.sa_handler = interrompre;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction avant = {};
        // A shell starts background jobs with Ctrl-C ignored: they must stay deaf to it.
        if (::sigaction(signal, nullptr, &avant) == 0 && avant.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    installerInterruptions();
    QCoreApplication app(argc, argv);
    Commande c;
    if (const auto refus = lire(app.arguments().mid(1), c))
        return erreur(*refus);
    if (const auto refus = refusNomEnquete(c.fichier))
        return erreur(*refus);
    if (!c.remplacer && fichierExistant(c.fichier))
        return erreur(
            QStringLiteral("« %1 » existe déjà ; --remplacer pour le remplacer.").arg(c.fichier));
    try {
        if (c.verbe == QStringLiteral("creer"))
            creerEnquete(c.fichier);
        else
            creerEnquete(c.fichier,
                         [&](Database& base) { ajouterFichesDemo(base, *c.fiches, c.graine); });
    } catch (const ErreurMoteur& e) {
        return erreur(e.message());
    }
    return 0;
}
