#pragma once
// What the commands of miravel-outil share: the exit status of an error, the French texts,
// a command's arguments once read, and the progress line. Usage.cpp defines the command line
// and its texts, main.cpp reads it and calls one of the commands, each in the file of its
// subject.

#include "Progression.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace miravel::outil {

inline constexpr int kErreur = 2;

// The command line, defined with the usage and help texts in Usage.cpp.

// A command of miravel-outil: its usage, its help, its options and the arguments it takes.
struct DefinitionCommande;
// The command of that name; nothing when there is none.
const DefinitionCommande* commande(const QString& verbe);
QString aideGenerale();
QString aideCommande(const DefinitionCommande& d);
// The raw argument Qt's parser read as the option `nom` (given without its dashes).
QString optionTelleQueDonnee(const QStringList& bruts, const QString& nom);
struct Arguments;
// Reads a command's arguments (those after its name); the French reason when they make no
// command, or nothing with `aide` set when help was asked for.
std::optional<QString> lireArguments(const DefinitionCommande& d, const QStringList& bruts,
                                     Arguments& a, bool& aide);

// The error on stderr, in French, and the status to end with.
int erreur(const QString& message);
// The message followed by the usage of every command.
QString avecUsage(const QString& message);
// "1 fiche", "40 fiches", and "0 fiche" as French has it.
QString compte(long long n, const QString& mot);

// A command's arguments once read: what it was given besides its options, and its options in
// the order given (a switch with an empty value).
struct Arguments {
    QString verbe;
    QStringList positionnels;
    std::vector<std::pair<QString, QString>> options;

    bool donnee(const QString& option) const {
        return std::any_of(options.begin(), options.end(),
                           [&](const auto& o) { return o.first == option; });
    }
    QString valeur(const QString& option) const {
        for (const auto& [nom, valeur] : options)
            if (nom == option)
                return valeur;
        return QString();
    }
};

// The progress line of a long command, shown only when stderr is a terminal: scripts and
// scheduled backups get nothing more than before. Ended, with its newline, when it goes out
// of scope, so that an error is written on a line of its own.
class LigneDeProgression {
public:
    LigneDeProgression(const QString& quoi, Progression::Unite unite) {
        if (::isatty(STDERR_FILENO))
            ligne_.emplace(
                quoi, unite,
                [] {
                    return std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
                },
                [](const QString& texte) { QTextStream(stderr) << texte; });
    }
    ~LigneDeProgression() {
        if (ligne_)
            ligne_->terminer();
    }
    LigneDeProgression(const LigneDeProgression&) = delete;
    LigneDeProgression& operator=(const LigneDeProgression&) = delete;

    bool active() const { return ligne_.has_value(); }
    // For a core function's callback: nothing at all when there is no terminal.
    std::function<void(long long, long long)> avancement() {
        if (!ligne_)
            return {};
        return [this](long long fait, long long total) {
            ligne_->avancer(fait, total);
        };
    }

private:
    std::optional<Progression> ligne_;
};

// What a long command that cannot count its work is doing, on one line of a terminal, erased
// once it is done so that the result or the error stands alone. Nothing at all when stderr is
// not a terminal, as for the progress line.
class LigneDEtape {
public:
    explicit LigneDEtape(const QString& texte) {
        if (::isatty(STDERR_FILENO)) {
            QTextStream(stderr) << texte;
            longueur_ = texte.size();
        }
    }
    ~LigneDEtape() {
        if (longueur_ > 0)
            QTextStream(stderr) << u'\r' << QString(longueur_, u' ') << u'\r';
    }
    LigneDEtape(const LigneDEtape&) = delete;
    LigneDEtape& operator=(const LigneDEtape&) = delete;

private:
    qsizetype longueur_ = 0;
};

// The commands, in the files of their subjects.

// creer, demo, verifier and question.
struct Commande {
    QString verbe;
    QString fichier;
    bool remplacer = false;
    std::optional<quint64> fiches;
    quint64 graine = 1;
};

// The command of creer, demo or verifier; the French reason when its arguments make none.
std::optional<QString> lire(const Arguments& a, Commande& c);
int creer(const Commande& c);
int verifier(const QString& fichier);
// Why a survey must not be written to (nor an import tried on it), as verifier tells it: a
// damaged page would take the new fiches or question with it, or fail halfway. Every page is
// read, which these rare commands can afford.
std::optional<QString> refusAvantEcriture(const QString& enquete);
// Adds or deletes a question and its field, as the question list of the program does.
int question(const QStringList& args);

// exporter, importer, stats and doublons.
int exporter(const Arguments& args);
// Adds the lines of a spreadsheet file as fiches, all or none.
int importer(const Arguments& args);
// The statistic of the screen without a window: its result lines as the sheet prints them,
// or their figures in csv or json for a program.
int stats(const Arguments& args);

// Lists the groups of fiches that bear the same name, first name and date of birth.
int doublons(const Arguments& args);

// publier and rapatrier: a survey file to a server, a shared survey's snapshot to a file.
int publier(const Arguments& args);
int rapatrier(const Arguments& args);
// Why an address given on the command line is refused (a password in it, or no address at
// all); nothing for a survey file's name or an address that may be used.
std::optional<QString> refusAdresse(const QString& nom);

// sauvegarder and restaurer.
// Backs the working folder up into DOSSIER, or restores DOSSIER's backup into it, with the
// screen's checks and log. The folder is noted in the log as a full path, so that the log
// still means something wherever it is read from.
int copier(const QStringList& args);

} // namespace miravel::outil
