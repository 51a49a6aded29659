// miravel-outil: the command-line companion of Miravel, for scripts and measurements. Its
// commands, their arguments and their options are those of the registry in Usage.cpp, which
// `miravel-outil --help` lists.
// Wherever a command takes NOM.MDB it also takes the address of a shared survey
// (postgresql://user@host/base or postgres://...), which must hold no password.
// Errors go to stderr in French, with exit status 2; verifier's report goes to stdout.
// "question supprimer" deletes the last question bearing that label. sauvegarder and restaurer
// work on the folder where the command runs, as the backup screen does on the working folder;
// they tell each file copied on stderr and end with status 0 only when every file was copied.

#include "Commandes.h"
#include "Enquete.h"
#include "Statistiques.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <signal.h>

using namespace miravel;
using namespace miravel::outil;

namespace {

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
    demanderLesGroupesDesStatistiques();
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRAVEL_VERSION));
    // The tool's own options, then the command: what follows the command is its own.
    QCommandLineParser parseur;
    parseur.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption aide = optionAide();
    const QCommandLineOption version = optionVersion();
    parseur.addOption(aide);
    parseur.addOption(version);
    const bool lu = parseur.parse(app.arguments());
    if (parseur.isSet(aide)) {
        QTextStream(stdout) << aideGenerale();
        return 0;
    }
    if (!lu)
        return erreur(
            avecUsage(QStringLiteral("option inconnue « %1 ».")
                          .arg(optionTelleQueDonnee(app.arguments().mid(1),
                                                    parseur.unknownOptionNames().value(0)))));
    if (parseur.isSet(version)) {
        QTextStream(stdout)
            << QStringLiteral("miravel-outil %1\n").arg(QCoreApplication::applicationVersion());
        return 0;
    }
    const QStringList reste = parseur.positionalArguments();
    if (reste.isEmpty())
        return erreur(avecUsage(QStringLiteral("commande incomplète.")));
    const DefinitionCommande* definition = commande(reste[0]);
    if (!definition)
        return erreur(avecUsage(QStringLiteral("commande inconnue « %1 ».").arg(reste[0])));
    Arguments args;
    bool aideDemandee = false;
    if (const auto refus = lireArguments(*definition, reste.mid(1), args, aideDemandee))
        return erreur(*refus);
    if (aideDemandee) {
        QTextStream(stdout) << aideCommande(*definition);
        return 0;
    }
    return executer(args);
}
