#pragma once
// The door to the file system: what the program needs of files and folders beyond what Qt
// offers (exclusive creation, atomic replacement, syncing a folder, a file's identity, links
// never followed), and the only place that speaks to the system about them.
//
// A failure is an errno value from <cerrno> (0: done), which raisonSysteme() tells in French.
// Each operation says what it must do on Windows, where a build of this door maps its own
// error codes onto the same values (ERROR_SHARING_VIOLATION to EBUSY, ERROR_ACCESS_DENIED to
// EACCES, ERROR_DISK_FULL to ENOSPC...), so that no caller has to know which system it runs on.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <optional>

namespace miravel::disque {

// What an entry is, looked at itself: a link is a link, whatever it points to.
// Windows: GetFileAttributesW; a reparse point (symbolic link, junction) is a Lien, a named
// pipe or a device path a Tube or a Peripherique.
enum class Genre { Absent, Fichier, Dossier, Lien, Tube, Peripherique, Autre };
Genre genre(const QString& chemin);
inline bool existe(const QString& chemin) {
    return genre(chemin) != Genre::Absent;
}

enum class Liens { Suivre, NePasSuivre };

// Where a file lies on its disk: two names with the same identity are one file (a hard link,
// or a link followed). Windows: the volume serial number and the file index from
// GetFileInformationByHandle.
struct Identite {
    quint64 disque = 0;
    quint64 fichier = 0;
    bool operator==(const Identite&) const = default;
};
std::optional<Identite> identite(const QString& chemin, Liens liens);

// An open file, closed when it goes. Reads and writes go on through interruptions and short
// counts; each gives the errno value of its failure.
class Fichier {
public:
    Fichier() noexcept = default;
    ~Fichier();
    Fichier(Fichier&& autre) noexcept;
    Fichier& operator=(Fichier&& autre) noexcept;
    Fichier(const Fichier&) = delete;
    Fichier& operator=(const Fichier&) = delete;

    bool ouvert() const { return descripteur_ >= 0; }

    // All `taille` bytes, or the failure (ENOSPC when the system writes nothing).
    int ecrire(const char* octets, std::size_t taille);
    // Up to `taille` bytes from the current position, fewer only at the end of the file, into
    // `lus`; or the failure.
    int lire(char* tampon, std::size_t taille, std::size_t& lus);
    // Up to `taille` bytes from `position`, without moving the current position.
    int lireA(qint64 position, char* tampon, std::size_t taille, std::size_t& lus);
    // The file's size now; nothing when the system cannot tell.
    std::optional<qint64> taille() const;
    // Everything written so far is on the disk. Windows: FlushFileBuffers.
    int synchroniser();
    // Closes now, and says whether the close itself failed (some file systems report a write
    // that failed only there).
    int fermer();
    // Gives this file the permissions of the regular file at `chemin`, when there is one, so
    // that a file replaced keeps who may read or change it. Windows: the read-only attribute.
    // Returns 0, or the errno value of a change refused.
    int prendreLesDroitsDe(const QString& chemin);

private:
    friend struct FichierOuvert;
    explicit Fichier(int descripteur) noexcept : descripteur_(descripteur) {}
    int descripteur_ = -1;
};

// A file opened, or the errno value of why it could not be.
struct FichierOuvert {
    Fichier fichier;
    int code = 0; // 0 when `fichier` is open
    static FichierOuvert reussi(int descripteur) { return {Fichier(descripteur), 0}; }
};

// Creates the file, for writing, only if no entry of that name exists, a link included: a
// file or link appearing meanwhile is never taken over (EEXIST). Windows: CreateFileW with
// CREATE_NEW.
FichierOuvert creerExclusif(const QString& chemin);
// Opens for reading what is a regular file, and nothing else: a FIFO is never waited on, a
// device never read, and the check is made on what was opened, so an entry swapped meanwhile is
// refused too. Refusals: EISDIR for a folder, ELOOP for a link not to be followed, EINVAL for
// anything else. Windows: CreateFileW, with FILE_FLAG_OPEN_REPARSE_POINT when links are not
// followed, and GetFileType must say FILE_TYPE_DISK.
FichierOuvert ouvrirFichierOrdinaire(const QString& chemin, Liens liens);

// What copierOctets() met: 0, or the system's error code and whether reading `source` (opening
// it included: EISDIR, ELOOP, EINVAL as above) or writing `cible` failed.
struct CopieOctets {
    int code = 0;
    bool enLecture = false;
};
// Copies the regular file `source` (never through a link) into the new file `cible`
// (creerExclusif), whole and on the disk when it returns; nothing is left at `cible` after a
// failure. Built on the calls above, the same on every system.
CopieOctets copierOctets(const QString& source, const QString& cible);

// Gives the regular file `original` a second name in the folder `dossier` (made when missing):
// its own file name, or the first of "nom (2).ext", "nom (3).ext"... free there. A hard link,
// or where the file system makes none, a whole copy; on the disk when this returns. The
// original keeps its own name: a new file can then take that name in one rename, the original
// living on under the aside name. `chemin` is the aside name, or `code` the system's error.
struct MiseDeCote {
    int code = 0;
    QString chemin;
};
MiseDeCote garderDeCote(const QString& original, const QString& dossier);

// Gives `source` the name `cible` in one step: whatever bore that name (a file, a link, an
// empty folder) is replaced, and no moment exists when neither is there. Windows: MoveFileExW
// with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, which fails with EBUSY while a program
// holds `cible` open without FILE_SHARE_DELETE (SQLite does): the old file then stays.
int renommer(const QString& source, const QString& cible);
// Gives the regular file `source` a second name, `cible`, in the same file system: one file
// with two names, so that removing either leaves the other whole. Never follows a link;
// EEXIST when `cible` exists; EPERM, EXDEV or ENOTSUP where the file system makes no such
// names. Windows: CreateHardLinkW (NTFS only; FAT gives ERROR_INVALID_FUNCTION, mapped to
// ENOTSUP).
int lier(const QString& source, const QString& cible);
// Makes the renames and removals done in the folder durable: until the folder itself is on
// the disk, a power cut can bring back an old file after its replacement was reported done. A
// file system that cannot sync a folder at all has nothing to wait for: 0. Windows: nothing to
// do (MOVEFILE_WRITE_THROUGH has made the rename durable), 0.
int synchroniserDossier(const QString& dossier);

// A finished file put in place of another: renamed, then its folder synced.
struct MiseEnPlace {
    int code = 0;         // 0: in place and on the disk
    bool enPlace = false; // the rename was done, though the sync may have failed
};
// Renames `temporaire` to `finale` and syncs `finale`'s folder; when the rename fails,
// `temporaire` is removed.
MiseEnPlace mettreEnPlace(const QString& temporaire, const QString& finale);

// Removes the entry, never what a link points to (ENOENT when there is none). Windows:
// DeleteFileW, which fails with EBUSY while a program holds the file open without
// FILE_SHARE_DELETE, and with EACCES on a read-only file.
int supprimer(const QString& chemin);
// Creates the folder (EEXIST when an entry of that name exists). Windows: CreateDirectoryW.
int creerDossier(const QString& chemin);
// Removes the folder if it is empty (ENOTEMPTY otherwise). Windows: RemoveDirectoryW.
int supprimerDossier(const QString& chemin);

// A lock that one process at a time holds on the file `chemin`, created when missing, for as
// long as the object lives; then the file goes. The system drops the lock when its process
// ends, however it ends (killed, the power cut), so a lock left by a dead process never stops
// the next one, even when its file is still there. The file bears its holder's process number,
// for messages only. Windows: CreateFileW with no sharing (FILE_FLAG_DELETE_ON_CLOSE), which
// the system closes when the process ends; a second opening fails with
// ERROR_SHARING_VIOLATION, mapped to EBUSY.
struct PriseDeVerrouFichier;
class Verrou {
public:
    Verrou() noexcept = default;
    ~Verrou();
    Verrou(Verrou&& autre) noexcept;
    Verrou& operator=(Verrou&& autre) noexcept;
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;
    bool tenu() const { return descripteur_ >= 0; }

private:
    friend PriseDeVerrouFichier verrouiller(const QString& chemin);
    void liberer() noexcept;
    int descripteur_ = -1;
    QByteArray chemin_;
};

struct PriseDeVerrouFichier {
    Verrou verrou;
    int code = 0;         // 0 when held; EBUSY while another process holds it
    qint64 detenteur = 0; // the holder's process number when EBUSY, 0 when unknown
};
// Takes the lock at once or not at all: never waits for its holder.
PriseDeVerrouFichier verrouiller(const QString& chemin);

// Whether this user may change the file, or add and remove entries in the folder: 0, or
// EACCES, EPERM, EROFS, ENOENT... Windows: a file's read-only attribute and the folder's
// access rights (AccessCheck on its security descriptor, FILE_ADD_FILE | FILE_DELETE_CHILD).
int droitDEcrire(const QString& chemin);

// True only when the process `pid` is known to be gone; one that runs under another user, or
// whose state cannot be told, is still there. Windows: OpenProcess fails with
// ERROR_INVALID_PARAMETER, or the process handle is already signalled.
bool processusDisparu(qint64 pid);

// The room left on the disk that holds `chemin` (which must exist), as this user may use it.
struct EspaceDisque {
    quint64 octetsLibres = 0;
    quint64 fichiersLibres = 0;
    quint64 fichiersMaximum = 0; // 0: the file system has no table of files to fill
};
// Windows: GetDiskFreeSpaceExW; NTFS has no table of files to fill, fichiersMaximum is 0.
std::optional<EspaceDisque> espaceDisque(const QString& chemin);

// A path held ready for a signal handler, which may neither allocate nor take a lock: its
// bytes are encoded beforehand into storage of a fixed size.
struct CheminPret {
    static constexpr std::size_t kTailleMaximum = 4096;
    char octets[kTailleMaximum];
};
// Encodes `chemin` into `pret`; false when it is too long to be held (such a path could not
// be made anyway).
bool preparer(CheminPret& pret, const QString& chemin);
// Removes the entry named by a prepared path; safe in a signal handler, and failures are
// ignored (there is nobody to tell).
void supprimerDepuisUnSignal(const CheminPret& chemin) noexcept;

} // namespace miravel::disque
