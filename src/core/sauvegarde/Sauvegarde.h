#pragma once
// Backing up the working folder's data files (surveys, help file, the log "Sauve.ser") to a
// folder of the user's choice, and restoring them. The screen and miravel-outil share all of
// it: the log, the folder checks, the file sets and the copies.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace miravel {

inline const char* const kJournalSauvegarde = "Sauve.ser";

// The log of the last backup or restore: three lines.
struct JournalSauvegarde {
    QString dossierSauvegarde;
    QString dossierTravail;
    QString date; // dd/mm/yyyy
    bool operator==(const JournalSauvegarde&) const = default;
};

// Where a backup goes until the user chooses: "\Orvane\Ledrac" on the current drive under
// Windows, "Orvane/Ledrac" in the user's home folder elsewhere.
QString dossierSauvegardeParDefaut();
// The folder text with the system's separator at its end, added only when missing.
QString avecSeparateurFinal(const QString& dossier);

// The log's first three lines; nothing when it is missing, unreadable or shorter.
std::optional<JournalSauvegarde> lireJournalSauvegarde(const QString& fichier);
// Writes the three lines, then `notes`, one a line (a backup's own copy of the log notes
// there the survey copies it kept from the backup before); the French reason when it cannot
// (the old log then stays).
std::optional<QString> ecrireJournalSauvegarde(const QString& fichier,
                                               const JournalSauvegarde& journal,
                                               const QStringList& notes = {});
// The log of `dossier` as it lies on the disk (Sauve.ser, or SAUVE.SER brought from Windows).
QString fichierJournal(const QString& dossier);

// What the screen says of the log it read, and of the log it had to create.
QString resumeDerniereSauvegarde(const JournalSauvegarde& journal);
QString resumePremiereSauvegarde(const QString& date, const QString& dossierSauvegarde);

// A path written on another system (a drive letter, or backslashes, off Windows): the French
// reason it cannot be used here, naming it; nothing when it can.
std::optional<QString> refusCheminEtranger(const QString& chemin);

// A backup's files: the regular files of the working folder whose extension is .ser, .chm or
// .mdb in any letter case, sorted as a file list shows them. Their copies are named in upper
// case. Links, FIFOs, devices and folders are never taken.
QStringList fichiersASauvegarder(const QString& dossierTravail);
// A restore's files: every regular file of the backup folder, but a journal or a temporary
// file, which belong to no backup.
QStringList fichiersARestaurer(const QString& dossierSauvegarde);

// The progress bar over `nombreFichiers` copies: its maximum; after the copy at position p
// (from 0) its value is p, so it is full after the last one.
inline int maximumProgression(int nombreFichiers) {
    return nombreFichiers - 1;
}

// Why a backup may not go into `dossier`, in French; nothing when it may. A backup takes the
// place of its whole folder, so only a folder meant for it is accepted: a new or empty one, or
// one that holds nothing but the regular files a backup writes (no subfolder, no link).
std::optional<QString> refusDossierSauvegarde(const QString& dossier,
                                              const QString& dossierTravail);
// Why the files of `dossier` may not be restored into `dossierTravail`; nothing when they may.
std::optional<QString> refusDossierRestauration(const QString& dossier,
                                                const QString& dossierTravail);

// What a run tells as it goes.
struct SuiviCopie {
    std::function<void()> pret;                         // folders ready, nothing copied yet
    std::function<void(const QStringList& noms)> debut; // the listed files
    std::function<void(int position, const QString& source)> avantCopie;
    std::function<void(int position)> apresCopie;
    // Before each step that changes a folder (a folder made, a rename, a removal): what it is.
    std::function<void(const QString& etape)> etape;
};

struct BilanCopie {
    std::optional<QString> refus; // refused before anything was touched
    QStringList echecs;           // "NOM : raison", one for each file not saved or restored
    QStringList avertissements;   // the files are safe, but something else failed (the log)
    int copies = 0;               // files in place
    QString dossierSecours;       // where a restore kept what it replaced; empty when nothing
    QStringList ignores;          // "NOM : raison", entries that are no regular file, left alone
    // Survey copies the old backup held and the new one drops, their surveys being gone from
    // the working folder (and from SERVEUR): each named, with its date when known.
    QStringList retirees;
    bool complet() const { return !refus && echecs.isEmpty() && avertissements.isEmpty(); }
};

// Backs up the working folder into `dossier` (the folder text as typed). The new backup is
// built whole in the folder "<dossier>~nouvelle" beside it, each survey read back as a restore
// would check it (one that fails is left out and named in `avertissements`), its SAUVE.SER
// written last. A survey that cannot be copied now (refused, out of reach, no regular file)
// keeps the copy the old backup held, said with that copy's date in its message and in
// SAUVE.SER; the old copy of a survey gone from the working folder goes, named in `retirees`.
// The run holds the lock of the backup folder throughout: while another run holds it, the
// backup is refused untouched; then the old backup is renamed "<dossier>~ancienne", the new one
// takes its name, and the old one is removed. Killed at any point, the folder holds the whole old
// backup or the whole new one: the next backup or restore finishes a swap left halfway, and the
// next backup removes what a killed one left. The working folder receives the new log once the
// backup is in place. A failure leaves the old backup and the old log as they were. Entries of
// the working folder that are no regular file are named in `ignores`, never opened.
BilanCopie sauvegarder(const QString& dossier, const QString& dossierTravail, const QString& date,
                       const SuiviCopie& suivi = {});

// A survey a restore would replace or add.
struct EnqueteRestauree {
    QString nom;                              // as the backup holds it
    std::optional<long long> fichesActuelles; // the working folder's namesake; nothing when none
    long long fichesSauvegarde = 0;
    bool remplaceFichier = false; // a file of that name is replaced, readable or not
};

// What a restore would do, checked as the restore checks it.
struct PlanRestauration {
    std::optional<QString> refus; // the whole restore refused, in French, naming the file
    QString dateSauvegarde;       // line 3 of the backup's own log, empty when it has none
    std::vector<EnqueteRestauree> enquetes;
    QStringList ignores; // "NOM : raison", entries that are no regular file
};

// Everything a restore from `dossier` into `dossierTravail` would replace, checked as the
// restore checks it (every survey of the backup opened and read through as
// verifierEnquete() does), changing nothing but what SQLite itself does on opening a survey
// (undoing a write left unfinished in its journal).
PlanRestauration planifierRestauration(const QString& dossier, const QString& dossierTravail);
// The name of the folder, inside `dossierTravail`, where a restore started at `moment` keeps
// what it replaces: "Avant restauration 2026-12-13 10h42", or " (2)", " (3)"… added when a
// restore of the same minute has taken that name.
QString dossierAvantRestauration(const QString& dossierTravail, const QDateTime& moment);
// The question asked before a restore, in French, naming each survey with both fiche counts,
// the backup's date and the folder `dossierSecours` where the replaced files will be kept.
QString questionRestauration(const PlanRestauration& plan, const QString& dossierSecours);

// Restores the backup in `dossier` into `dossierTravail` (created if missing). Refused, with
// nothing touched, when planifierRestauration() refuses it. Every file it would replace is
// first kept in the folder dossierAvantRestauration() of the working folder, surveys through the
// engine, other files as their bytes, both read back; when that safety copy fails nothing is
// replaced and the restore is refused. Then each file of the backup replaces its namesake (in any
// letter case) by a rename once its copy is whole, and the log is written. Only regular files are
// read or replaced: anything else, on either side, is named in `ignores`.
BilanCopie restaurer(const QString& dossier, const QString& dossierTravail, const QString& date,
                     const QDateTime& moment, const SuiviCopie& suivi = {});

// The bilan of a run, as one French text: what did not go through, and what was left aside.
QString messageSauvegarde(const BilanCopie& bilan, const QString& dossier);
QString messageRestauration(const BilanCopie& bilan, const QString& dossier);

} // namespace miravel
