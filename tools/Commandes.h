#pragma once
// What the commands of miravel-outil share: the registry of commands, the exit status of an
// error, the French texts, a command's arguments once read, the survey it works on, and the
// progress line. Usage.cpp holds the registry and reads the command line, main.cpp calls it,
// and each command lives in the file of its subject.

#include "Moteur.h"
#include "Progression.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace miravel::outil {

inline constexpr int kErreur = 2;

// The command line: every command declared once, in the registry of Usage.cpp, with its
// arguments, its options, its help and what runs it. The usage and help texts, the reading of
// a command's arguments, the bash completion and main()'s call all read that registry.

struct Arguments;

// What an argument, or an option's value, takes: what the completion offers for it.
enum class GenreArgument {
    Libre,          // typed by the user: a count, a label, a criterion's value
    Enquete,        // a survey file (*.mdb) or the address of a shared survey
    FichierEnquete, // a survey file only
    Adresse,        // the address of a shared survey only
    Tableur,        // a spreadsheet file (*.csv)
    Dossier,
    Choix, // one of the words given
};

struct Argument {
    GenreArgument genre = GenreArgument::Libre;
    std::vector<const char*> choix = {};
    bool facultatif = false; // may be left out, as may every argument after it
};

// One option of a command: its value's name in the usage (none for a switch), what it does,
// what is said when its value is missing, whether it may be given more than once, and what its
// value takes.
struct Option {
    const char* nom;
    const char* valeur = nullptr;
    const char* aide = "";
    const char* sansValeur = nullptr;
    bool repetable = false;
    Argument valeurAttendue = {};
};

// One command: what follows its name in the usage, what it does, the arguments it takes besides
// its options, what is said when they are not those, how it opens the survey it works on (for a
// command that opens one itself), its options, and what runs it.
struct DefinitionCommande {
    const char* verbe;
    const char* usage;
    const char* description;
    std::vector<Argument> arguments;
    const char* nombreArguments;
    std::optional<ModeOuverture> ouverture;
    std::vector<Option> options;
    int (*executer)(const Arguments&);

    // The position of the survey among its arguments; nothing for a command on no survey.
    std::optional<qsizetype> positionEnquete() const;
};

// Every command, in the order of the usage.
const std::vector<DefinitionCommande>& commandes();
// The command of that name; nothing when there is none.
const DefinitionCommande* commande(const QString& verbe);
// The tool's own options, before any command; help is also every command's.
QCommandLineOption optionAide();
QCommandLineOption optionVersion();
QString aideGenerale();
QString aideCommande(const DefinitionCommande& d);
// The raw argument Qt's parser read as the option `nom` (given without its dashes).
QString optionTelleQueDonnee(const QStringList& bruts, const QString& nom);
// Reads a command's arguments (those after its name); the French reason when they make no
// command, or nothing with `aide` set when help was asked for.
std::optional<QString> lireArguments(const DefinitionCommande& d, const QStringList& bruts,
                                     Arguments& a, bool& aide);
// Runs the command read, once the arguments are checked as no command's work could check them
// (a password in an address); the engine's refusals and those thrown as EchecCommande are
// told here for every command.
int executer(const Arguments& a);

// The error on stderr, in French, and the status to end with.
int erreur(const QString& message);
// The message followed by the usage of every command.
QString avecUsage(const QString& message);
// "1 fiche", "40 fiches", and "0 fiche" as French has it.
QString compte(long long n, const QString& mot);

// A command's refusal met in the middle of its work: told as the engine's are.
struct EchecCommande {
    QString message;
};

// A command's arguments once read: what it was given besides its options, and its options in
// the order given (a switch with an empty value).
struct Arguments {
    const DefinitionCommande* definition = nullptr;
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

// The survey a command works on: named on its line by a file or a shared survey's address,
// refused and opened as the registry says the command needs, so that every command on a
// survey does both the same way.
class EnqueteVisee {
public:
    explicit EnqueteVisee(const Arguments& a);
    const QString& nom() const { return nom_; }
    // Why the command stops before opening it: what is no survey; and before work, a survey
    // that verifier would not pass, since a damaged page would take the new fiches or question
    // with it, or fail halfway. Every page is read, which these rare commands can afford; the
    // kept counts are not counted again (a cache: the write keeps them, or makes them anew when
    // they no longer add up).
    std::optional<QString> refus() const;
    // Throws ErreurMoteur, which executer() tells.
    std::unique_ptr<Database> ouvrir() const;

private:
    QString nom_;
    ModeOuverture mode_;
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

// The commands, in the files of their subjects, each run by executer() with its arguments
// read and checked.

// creer, demo, verifier and question.
int creer(const Arguments& args);
int demo(const Arguments& args);
int verifier(const Arguments& args);
// Adds or deletes a question and its field, as the question list of the program does.
int question(const Arguments& args);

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

// Brings a survey kept in an Access file over into a Miravel survey.
int reprendre(const Arguments& args);

// sauvegarder and restaurer.
// Backs the working folder up into DOSSIER, or restores DOSSIER's backup into it, with the
// screen's checks and log. The folder is noted in the log as a full path, so that the log
// still means something wherever it is read from.
int sauvegarderDossier(const Arguments& args);
int restaurerDossier(const Arguments& args);

} // namespace miravel::outil
