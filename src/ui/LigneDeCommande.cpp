/*
 * Turns the argument list into one LigneDeCommande by running QCommandLineParser over three known
 * options. It then ranks the outcomes: help first, then version, then an unknown option, then a
 * stray positional argument, and otherwise a start request. The help text is built beside it as
 * one fixed string.
 */
#include "LigneDeCommande.h"

#include <QCommandLineParser>

namespace miravel {

LigneDeCommande lireLigneDeCommande(const QStringList& arguments) {
    using Demande = LigneDeCommande::Demande;
    const QCommandLineOption aide(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption habituel(QStringLiteral("dossier-habituel"));
    QCommandLineParser parseur;
    parseur.addOptions({aide, version, habituel});
    // A dummy program name goes first because QCommandLineParser::parse takes the first element as
    // the program name and skips it.
    const bool lu = parseur.parse(QStringList{QStringLiteral("miravel")} + arguments);
    // Help is checked before the parse result, so "--help --bogus" still yields help even though
    // parse returned false. Version is checked the same way, after help.
    if (parseur.isSet(aide))
        return {Demande::Aide, false, {}};
    if (parseur.isSet(version))
        return {Demande::Version, false, {}};
    if (!lu) {
        // The option as it was typed, rather than the parser's name for it.
        const QStringList connues = {QStringLiteral("-h"), QStringLiteral("--help"),
                                     QStringLiteral("--version"),
                                     QStringLiteral("--dossier-habituel")};
        QString inconnue;
        // The first argument that starts with '-' and is not spelled exactly like a known option
        // is the one quoted. For example, ["--dossier-habituel", "-x"] gives « -x ».
        for (const QString& argument : arguments)
            if (argument.startsWith(u'-') && !connues.contains(argument)) {
                inconnue = argument;
                break;
            }
        return {Demande::Refus, false, QStringLiteral("option inconnue « %1 ».").arg(inconnue)};
    }
    // This is only reached after a successful parse. Any bare word, such as a file name, is
    // refused, and the first one is quoted.
    if (!parseur.positionalArguments().isEmpty())
        return {Demande::Refus, false,
                QStringLiteral("argument inattendu « %1 » : Miravel ne prend que des options.")
                    .arg(parseur.positionalArguments().first())};
    // dossierHabituel is true only when --dossier-habituel was given, and refus stays empty.
    return {Demande::Demarrer, parseur.isSet(habituel), {}};
}

QString aideDuProgramme() {
    // Its headings ("Options :", "Environnement :") are the sections of the manual page that
    // help2man makes from it.
    return QStringLiteral(
        "Usage : miravel [--dossier-habituel]\n"
        "Saisie et statistiques d'une petite enquête de population.\n"
        "\n"
        "Sans option, Miravel travaille dans le dossier où il est lancé : ses enquêtes sont\n"
        "les fichiers .mdb de ce dossier, où il tient aussi le fichier BASE, qui nomme\n"
        "l'enquête choisie, et le journal des sauvegardes. « miravel-outil --help » décrit\n"
        "l'outil en ligne de commande, qui crée, vérifie, exporte et sauvegarde les enquêtes.\n"
        "\n"
        "Options :\n"
        "  --dossier-habituel  travaille dans le dossier habituel, ~/Miravel ou celui que\n"
        "                      nomme la variable MIRAVEL_DOSSIER : le crée s'il manque, et\n"
        "                      y crée l'enquête de démonstration ENQUETE.MDB s'il ne\n"
        "                      contient aucune enquête ; le menu des applications lance\n"
        "                      Miravel ainsi\n"
        "  -h, --help          affiche cette aide\n"
        "  --version           affiche la version\n"
        "\n"
        "Environnement :\n"
        "  MIRAVEL_DOSSIER     le dossier habituel, à la place de ~/Miravel\n");
}

} // namespace miravel
