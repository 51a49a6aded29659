#pragma once
// Survey files: finding them in the working folder, checking a name or a file, and creating a
// new survey with its default content.

#include "Moteur.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace miravel::moteur {
class VerrouExclusif;
class LectureTenue;
} // namespace miravel::moteur

namespace miravel {

// The survey files (*.mdb, in any case) of a folder, sorted as a file list shows them.
QStringList listerEnquetes(const QString& dossier = QStringLiteral("."));
// How lists show a survey: a file by its name, a shared survey by its database and server
// ("enquete_2027 (serveur.local)"), never with its user or a password.
QString nomEnqueteAffiche(const QString& nom);
// The regular file that `nom` designates, found as resoudreFichier() finds it (ENQUETE.MDB
// finds enquete.mdb); nothing when there is none.
std::optional<QString> fichierExistant(const QString& nom);
// Why `nom` cannot be a survey file name in the working folder (a path, a wildcard, a control
// character, too long), in French; nothing when it can.
std::optional<QString> refusNomEnquete(const QString& nom);

// What keeps a name from being a survey's file name, the one rule of the screens and the
// command-line tool: a survey is a file the chooser lists, so its name ends in ".mdb" (in any
// case) after something that is not blank, and is a name refusNomEnquete() accepts.
enum class DefautNomEnquete {
    Vide,          // blank, or nothing but blanks before ".mdb"
    SansExtension, // does not end in ".mdb"
    Interdit,      // a character or a length no file name may have
};
struct RefusNomEnquete {
    DefautNomEnquete defaut;
    QString message; // in French, naming the name, true wherever the name was given
};
// Nothing when `nom` can name a survey file; a caller may word Vide and SansExtension its own way.
std::optional<RefusNomEnquete> verifierNomEnquete(const QString& nom);
// The survey file name for a typed name: ".MDB" appended unless it already ends in ".mdb", in
// any case ("ENQUETE" -> "ENQUETE.MDB", "A.MDBX" -> "A.MDBX.MDB", "nord.mdb" unchanged).
QString completerNomEnquete(const QString& saisie);
// Why `nom` is not a survey that can be opened (missing, not a database, not a survey), in
// French; nothing when it is one. Nothing is ever written to the file.
std::optional<QString> refusEnquete(const QString& nom);
// The same check on the survey `nom` once opened, as `base`: why it is no survey, or nothing.
std::optional<QString> refusEnquete(const QString& nom, const Database& base);

// What a check of a survey found: why it is no usable survey, or what it holds.
struct BilanEnquete {
    std::optional<QString> refus; // in French, naming the survey; nothing when it is sound
    long long fiches = 0;
    long long questions = 0;
    // A survey whose pages cannot all be read, or that holds another program's tables, views
    // or triggers, rather than no survey (or no complete one).
    bool endommagee = false;
    // Said beside a sound survey: its kept counts, found out of step with its fiches, were
    // made again (or will be, by the next program that may write it).
    std::optional<QString> avis = std::nullopt;
};
// Opens the survey as the program does (refusEnquete(), then Database::OpenDatabase(), with
// SQLite's recovery of a write left unfinished), then looks for its built-in fields, reads
// every page, refuses objects Miravel does not make, and checks each row count, and each count
// kept for the statistics, against its rows. Kept counts are a cache of the fiches: found
// wrong, they are made again when the survey can be written, and said in `avis`, never as
// damage; found on pages that cannot be read while the fiches and lists read back whole, the
// survey is made again from those (these are the only writes).
// A copy being checked (a backup's, a restore's, a file about to be published) is checked for
// what a copy can break, its pages and its survey's tables and fields, and is never written.
// Its kept counts are left unread: a copy holds the counts of the survey it copies, which is
// where they are checked (a recount is most of the time such a check would take).
// Where a survey made again from its fiches and lists keeps its damaged file, as it was,
// beside it.
inline const QString kDossierEnquetesAbimees = QStringLiteral("Enquêtes abîmées");
enum class ComptesFauxTrouves { Refaire, Laisser };
BilanEnquete verifierEnquete(const QString& nom,
                             ComptesFauxTrouves siFaux = ComptesFauxTrouves::Refaire);
// The built-in fields (schema::champsQuestionnaire()) missing from QUESTIONNAIRE, in their
// order, each looked for by name as the screens look for it.
QStringList champsIntegresManquants(const Database& base);

// Why the survey file `nom` cannot be replaced by the user running the program: the file or
// its folder is protected, or the disk is read-only. Checked as the user's real identity, the
// one the file system judges; nothing when it can be replaced, or when there is no such file.
std::optional<QString> refusRemplacement(const QString& nom);

// Makes `nom` the current survey, as the chooser and the database screen do: a file that is
// no survey is refused before "BASE" names it. The French reason when it cannot be chosen;
// nothing is written then.
std::optional<QString> choisirEnquete(const QString& nom);

// Why `action` ("d'ajouter une fiche") cannot be done on a survey opened for reading only.
QString refusEnLectureSeule(const QString& action, const QString& nomEnquete);

// Deletes the survey file `fichier`, then its "-journal" if there is one: a journal left behind
// would be replayed into the next survey given that name. Nothing is deleted while another
// program is writing to the survey, nor when the file is write-protected. The French reason
// when the survey, or its journal, could not be deleted.
std::optional<QString> effacerEnquete(const QString& fichier);

// Builds a new survey named `nom` in the working folder with the four tables and the default
// rows; `remplir` may add to it before it is put in place. The survey is built under a
// temporary name and renamed at the very end, replacing a file of that name only then: a
// failure leaves neither a half-made survey nor a lost old one. What creations killed
// earlier left in that folder is removed first. Throws ErreurMoteur.
void creerEnquete(const QString& nom, const std::function<void(Database&)>& remplir = {});

// Writes a survey's file `nom` as creerEnquete() does, its content made by `fabriquer`, which
// must create the new file `temporaire` (messages naming it `nomAffiche`): built under that
// temporary name and renamed at the very end, so that a failure leaves neither a half-made
// survey nor a lost old one. Throws ErreurMoteur.
void ecrireEnqueteSous(
    const QString& nom,
    const std::function<void(const QString& temporaire, const QString& nomAffiche)>& fabriquer);
// The four tables and the default rows of a new survey, written into the empty `base`.
void construireEnquete(Database& base);

// Removes the files of the creation under way in this process, if there is one. It only
// unlinks paths encoded before those files were made, so a signal handler may call it; the
// handler must then end the process (_exit) rather than return into the creation.
void effacerCreationEnCours() noexcept;

// A survey's write lock, held by a connection of this process: while it lives, no other
// program can begin a write to the survey (nor read it). Released when destroyed.
class VerrouEcriture {
public:
    VerrouEcriture() noexcept;
    explicit VerrouEcriture(std::unique_ptr<moteur::VerrouExclusif> verrou) noexcept;
    VerrouEcriture(VerrouEcriture&&) noexcept;
    VerrouEcriture& operator=(VerrouEcriture&&) noexcept;
    ~VerrouEcriture();
    bool tenu() const { return verrou_ != nullptr; }

private:
    std::unique_ptr<moteur::VerrouExclusif> verrou_;
};

// Readies the survey file `cible` to be replaced and returns its write lock, to be kept until
// the replacement is in place: a write left unfinished in its journal is undone first, by
// SQLite itself, so that no moment of the replacement leaves the old survey apart from the
// journal that repairs it; a journal that belongs to no write is then removed. Nothing is held
// when there is no database to protect (no file, or a file SQLite cannot read as one). Throws
// ErreurMoteur, BaseOccupee when another program is writing to it; messages name the file
// `nomAffiche`.
[[nodiscard]] VerrouEcriture preparerRemplacement(const QString& cible, const QString& nomAffiche);

// A survey file held for reading by a connection of this process, from its copy to its
// replacement: while it lives no other program can commit a write to it, so a copy made
// through it is still the survey's last state when the survey is replaced. Released when
// destroyed or spent by preparerRemplacement().
class EnqueteTenue {
public:
    EnqueteTenue() noexcept;
    explicit EnqueteTenue(std::unique_ptr<moteur::LectureTenue> lecture) noexcept;
    EnqueteTenue(EnqueteTenue&&) noexcept;
    EnqueteTenue& operator=(EnqueteTenue&&) noexcept;
    ~EnqueteTenue();
    bool tenue() const { return lecture_ != nullptr; }
    // Copies the held file's pages into the new file `cible`. Throws ErreurMoteur naming
    // `nomAffiche`; `cible` is then gone.
    void copierVers(const QString& cible, const QString& nomAffiche);

private:
    friend VerrouEcriture preparerRemplacement(const QString&, const QString&, EnqueteTenue);
    std::unique_ptr<moteur::LectureTenue> lecture_;
};

// Holds the survey file `fichier` for reading. Nothing is held when no database SQLite can
// read is there (not one, or damaged, or unreadable): its bytes are all there is to copy.
// Throws ErreurMoteur, BaseOccupee, when another program holds it for a write being committed.
[[nodiscard]] EnqueteTenue tenirEnLecture(const QString& fichier, const QString& nomAffiche);

// As above, the write lock taken through `tenue` when it holds the file, with no moment
// between its copy and the replacement in which another program could commit.
[[nodiscard]] VerrouEcriture preparerRemplacement(const QString& cible, const QString& nomAffiche,
                                                  EnqueteTenue tenue);

} // namespace miravel
