// Writes miravel-outil's bash completion at build time: the script given, its line
// "# @REGISTRE@" replaced by the commands of the registry, so that the completion offers
// exactly the commands, options and arguments the tool reads, and no list is kept twice.
//   miravel-outil-completion MODELE SORTIE

#include "Commandes.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

using namespace miravel::outil;

namespace {

// What an argument or an option's value takes, as the script's _miravel_outil_proposer reads it.
QString genre(const Argument& a) {
    switch (a.genre) {
    case GenreArgument::Libre:
        return QStringLiteral("libre");
    case GenreArgument::Enquete:
        return QStringLiteral("enquete");
    case GenreArgument::FichierEnquete:
        return QStringLiteral("fichier-enquete");
    case GenreArgument::Adresse:
        return QStringLiteral("adresse");
    case GenreArgument::Tableur:
        return QStringLiteral("tableur");
    case GenreArgument::Dossier:
        return QStringLiteral("dossier");
    case GenreArgument::Choix:
        break;
    }
    QStringList mots;
    for (const char* mot : a.choix)
        mots << QString::fromUtf8(mot);
    return QStringLiteral("choix:") + mots.join(u',');
}

QString nomsDOptions(const QCommandLineOption& o) {
    QStringList noms;
    for (const QString& nom : o.names())
        noms << (nom.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + nom;
    return noms.join(u' ');
}

// A case of _miravel_outil_registre: the command's options, those that take a value each with
// what it takes, and what its arguments take, in order.
QString casDe(const DefinitionCommande& d) {
    QStringList options, valeurs, arguments;
    for (const Option& o : d.options) {
        options << QString::fromUtf8(o.nom);
        if (o.valeur)
            valeurs << QString::fromUtf8(o.nom) + u'=' + genre(o.valeurAttendue);
    }
    for (const Argument& a : d.arguments)
        arguments << genre(a);
    return QStringLiteral("    %1)\n"
                          "        options='%2'\n"
                          "        valeurs='%3'\n"
                          "        arguments='%4'\n"
                          "        ;;\n")
        .arg(QString::fromUtf8(d.verbe), options.join(u' '), valeurs.join(u' '),
             arguments.join(u' '));
}

QString registre() {
    QStringList verbes;
    QString cas;
    for (const DefinitionCommande& d : commandes()) {
        verbes << QString::fromUtf8(d.verbe);
        cas += casDe(d);
    }
    return QStringLiteral("_miravel_outil_commandes='%1'\n"
                          "_miravel_outil_options_outil='%2 %3'\n\n"
                          "# Sets options, valeurs and arguments for the command $1; fails for no "
                          "command.\n"
                          "_miravel_outil_registre() {\n"
                          "    case $1 in\n"
                          "%4"
                          "    *) return 1 ;;\n"
                          "    esac\n"
                          "}\n")
        .arg(verbes.join(u' '), nomsDOptions(optionAide()), nomsDOptions(optionVersion()), cas);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        QTextStream(stderr) << "usage : miravel-outil-completion MODELE SORTIE\n";
        return 2;
    }
    QFile modele(QString::fromLocal8Bit(argv[1]));
    if (!modele.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "impossible de lire " << modele.fileName() << "\n";
        return 2;
    }
    const QString texte = QString::fromUtf8(modele.readAll());
    const QString marque = QStringLiteral("# @REGISTRE@\n");
    if (!texte.contains(marque)) {
        QTextStream(stderr) << modele.fileName() << " n'a pas de ligne « # @REGISTRE@ ».\n";
        return 2;
    }
    QSaveFile sortie(QString::fromLocal8Bit(argv[2]));
    const QByteArray octets = QString(texte).replace(marque, registre()).toUtf8();
    if (!sortie.open(QIODevice::WriteOnly) || sortie.write(octets) != octets.size() ||
        !sortie.commit()) {
        QTextStream(stderr) << "impossible d'écrire " << sortie.fileName() << "\n";
        return 2;
    }
    return 0;
}
