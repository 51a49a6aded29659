#pragma once
// What the backup and the restore share: the copies of files, the look of entries, and the
// swap of backup folders. For Sauvegarde.cpp and Restauration.cpp only.

#ifndef MIRAVEL_SAUVEGARDE_INTERNE
#error "Private to the backup library: outside it, include Sauvegarde.h."
#endif

#include "Disque.h"
#include "Moteur.h"
#include "Sauvegarde.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace miravel::sauvegarde {

using disque::existe;

// The path as the disk knows it: links resolved in the part that exists, the rest as written.
// A relative path is taken from the current directory, as the copies would take it.
QString cheminReel(const QString& chemin);

// A backup's files, and the temporary files its writes leave when killed: "~NAME.PID-N.tmp",
// and "NAME.XXXXXX" from the versions that wrote the log with QSaveFile.
bool ecritParUneSauvegarde(const QString& nom);

// Folder texts are shown with the system's separators; a message names a folder as typed.
QString natif(const QString& chemin);

// The message for a copy whose bytes read back differ from what was written.
QString copieInfidele(const QString& nomAffiche);

// A survey by its name: .mdb in any letter case.
bool estEnquete(const QString& nom);

// What the entry `chemin` is when it is no regular file, as a clause ("c'est un lien
// symbolique"); nothing for a regular file or no entry at all. The entry itself is looked at,
// never what a link points to.
std::optional<QString> pasUnFichier(const QString& chemin);

// A folder itself, never a link to one.
bool estDossier(const QString& chemin);

// Every entry of the folder, whatever it is, sorted as a file list shows them.
QStringList entreesDe(const QString& dossier);

// The entry of `dossier` that a file named `nom` would replace: the same name, or else the
// same name in another letter case, as Windows would see it. Nothing when there is none.
std::optional<QString> homonyme(const QString& dossier, const QString& nom);

// Copies a file that is no survey byte for byte into the new file `cible`, on the disk before
// this returns, and compares the two. The French reason of a failure; nothing is left then.
std::optional<QString> copierOctets(const QString& source, const QString& cible,
                                    const QString& nomAffiche);

// A survey goes through the engine (its pages copied by SQLite, a write under way never split
// from its journal, the copy read back as `relecture` says); any other file, a .mdb that is no
// survey of ours included, as its bytes.
std::optional<QString> copierFichier(const QString& source, const QString& cible,
                                     const QString& nomAffiche,
                                     RelectureCopie relecture = RelectureCopie::Rapide);

// Writes the working folder's log, unless something other than a regular file bears its name:
// that stays as it is. The French reason when the log is not written.
std::optional<QString> ecrireJournalTravail(const QString& fichier,
                                            const JournalSauvegarde& journal);

// What became of a file put in place, in French: nothing when it is in place and on the disk.
// A rename the disk has not confirmed may be undone by a power cut: the file is in place, but
// it is not said to be safe.
std::optional<QString> bilanMiseEnPlace(const disque::MiseEnPlace& faite, const QString& finale,
                                        const QString& nomAffiche);

// "<quoi> dans « dossier », mais le disque n'a pas confirmé son enregistrement : <raison>."
QString nonConfirme(const QString& quoi, const QString& dossier, int code);

// The lines as a bulleted list, for a message.
QString puces(const QStringList& lignes);

// A backup is built whole in a folder beside its own, then swapped in by two renames of
// folders, so that the backup folder holds at every moment either the whole old backup or
// the whole new one:
//   1. "<dossier>~nouvelle" is made and filled; its SAUVE.SER is written last and the folder
//      synced: only then is it complete;
//   2. the backup folder becomes "<dossier>~ancienne" (skipped for a first backup);
//   3. "<dossier>~nouvelle" becomes the backup folder;
//   4. "<dossier>~ancienne" is emptied and removed.
// A run killed between 2 and 3 leaves no backup folder but a complete new one beside it: the
// next backup or restore finishes the swap first. The old backup lives on only in "~ancienne"
// between 2 and 4, never mixed with the new one.
// Under Windows a folder cannot be renamed while a program holds a file in it open or works
// in it (an Explorer window on it is enough): step 2 then fails and the old backup stays.
struct DossiersSauvegarde {
    QString dossier;  // the backup folder, links resolved, without a final separator
    QString nouvelle; // where the new backup is built
    QString ancienne; // where the old one waits to be removed
    QString verrou;   // the lock a run holds on the three, beside them
};

// The lock of a backup folder, held by a backup or a restore for its whole run, so that two
// runs on one folder (the screen and a scheduled command) never take each other's folders
// for leftovers of a killed run. `refus` says in French why the run may not start.
struct VerrouSauvegarde {
    disque::Verrou verrou;
    std::optional<QString> refus;
};
// A restore writes nothing beside the backup: one that may not make the lock's file there (a
// read-only disk, another user's folder) goes on without it.
VerrouSauvegarde verrouillerSauvegarde(const DossiersSauvegarde& d, const QString& dossierAffiche,
                                       bool pourRestaurer);

// The three folders of the backup folder typed as `dossier`.
DossiersSauvegarde dossiersSauvegarde(const QString& dossier);

// Syncs the folder that holds `chemin`: the errno value of a failure, 0 when done.
int synchroniserParent(const QString& chemin);

// Each step that changes a folder is announced first (the tests stop a run there).
void annoncer(const SuiviCopie& suivi, const QString& etape);

// The errno value of a failure, 0 when done.
int renommer(const QString& de, const QString& vers, const SuiviCopie& suivi);

// Finishes a swap that a killed backup left halfway: with no backup folder, a complete new
// backup beside it takes its place, or else the old one goes back. Only renames. A rename that
// fails leaves things as a killed run left them, for the next run to finish; one done but not
// confirmed by the disk is said.
std::optional<QString> reprendreEchange(const DossiersSauvegarde& d, const SuiviCopie& suivi);

// The folder a restore reads: the backup folder, or the one reprendreEchange() would put in
// its place.
QString dossierALire(const QString& dossier);

// Empties a folder that a backup made for itself of what a backup writes, then removes it.
// Anything else found there stays, and so does the folder: false then.
bool supprimerDossierDeSauvegarde(const QString& dossier, const SuiviCopie& suivi);

} // namespace miravel::sauvegarde
