// The file-system door on POSIX systems (Linux, the BSDs, macOS).

#include "Disque.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <signal.h>   // kill(pid, 0): whether a process is still there
#include <sys/file.h> // flock: a lock the system drops with its process
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace miravel::disque {

// Every path the system accepts, ending zero included, then fits in CheminPret.
static_assert(PATH_MAX <= CheminPret::kTailleMaximum);

namespace {

// QFile::encodeName gives the bytes the system expects for a file name, in the local encoding.
QByteArray encode(const QString& chemin) {
    return QFile::encodeName(chemin);
}

// For calls that return 0 on success and -1 with errno set. It must run before anything else can
// change errno.
int codeOuEchec(int resultat) {
    return resultat == 0 ? 0 : errno;
}

} // namespace

// lstat looks at the entry itself, so a link is a Lien whatever it points to. Any lstat failure,
// not only ENOENT, reads as Absent.
Genre genre(const QString& chemin) {
    struct stat etat {};
    if (::lstat(encode(chemin).constData(), &etat) != 0)
        return Genre::Absent;
    if (S_ISREG(etat.st_mode))
        return Genre::Fichier;
    if (S_ISDIR(etat.st_mode))
        return Genre::Dossier;
    if (S_ISLNK(etat.st_mode))
        return Genre::Lien;
    if (S_ISFIFO(etat.st_mode))
        return Genre::Tube;
    if (S_ISCHR(etat.st_mode) || S_ISBLK(etat.st_mode))
        return Genre::Peripherique;
    return Genre::Autre;
}

// st_dev and st_ino together name one file. With Suivre, a link's target is described; with
// NePasSuivre, the link itself.
std::optional<Identite> identite(const QString& chemin, Liens liens) {
    struct stat etat {};
    const QByteArray nom = encode(chemin);
    const int resultat =
        liens == Liens::Suivre ? ::stat(nom.constData(), &etat) : ::lstat(nom.constData(), &etat);
    if (resultat != 0)
        return std::nullopt;
    return Identite{quint64(etat.st_dev), quint64(etat.st_ino)};
}

Fichier::~Fichier() {
    fermer();
}

// The moved-from object is left holding -1, so its destructor closes nothing.
Fichier::Fichier(Fichier&& autre) noexcept : descripteur_(std::exchange(autre.descripteur_, -1)) {}

Fichier& Fichier::operator=(Fichier&& autre) noexcept {
    if (this != &autre) {
        fermer();
        descripteur_ = std::exchange(autre.descripteur_, -1);
    }
    return *this;
}

int Fichier::ecrire(const char* octets, std::size_t taille) {
    while (taille > 0) {
        const ssize_t n = ::write(descripteur_, octets, taille);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A write that takes 0 bytes of a non-zero count would loop forever, so it is reported as
        // a full disk.
        if (n == 0)
            return ENOSPC;
        // write may take fewer bytes than asked; the rest is asked for again from where it
        // stopped.
        octets += n;
        taille -= std::size_t(n);
    }
    return 0;
}

namespace {

// Reads until `taille` bytes or the end of the file, through interruptions and short counts;
// `lireUnPeu(tampon, taille, deja)` is one read call after `deja` bytes.
template <class LireUnPeu>
int lireJusquAuBout(char* tampon, std::size_t taille, std::size_t& lus, LireUnPeu lireUnPeu) {
    lus = 0;
    while (lus < taille) {
        const ssize_t n = lireUnPeu(tampon + lus, taille - lus, lus);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Zero bytes is the end of the file. lus then stays below taille, which is how callers see
        // the end.
        if (n == 0)
            break;
        lus += std::size_t(n);
    }
    return 0;
}

} // namespace

int Fichier::lire(char* tampon, std::size_t taille, std::size_t& lus) {
    // The third argument is not needed here: read moves the file position by itself.
    return lireJusquAuBout(tampon, taille, lus, [&](char* ou, std::size_t combien, std::size_t) {
        return ::read(descripteur_, ou, combien);
    });
}

int Fichier::lireA(qint64 position, char* tampon, std::size_t taille, std::size_t& lus) {
    return lireJusquAuBout(
        tampon, taille, lus, [&](char* ou, std::size_t combien, std::size_t deja) {
            // pread leaves the file position alone, so the offset moves on by what was already
            // read. With position 100 and 40 bytes read, the next call reads from 140.
            return ::pread(descripteur_, ou, combien, off_t(position) + off_t(deja));
        });
}

std::optional<qint64> Fichier::taille() const {
    struct stat etat {};
    if (::fstat(descripteur_, &etat) != 0)
        return std::nullopt;
    return qint64(etat.st_size);
}

int Fichier::synchroniser() {
    return codeOuEchec(::fsync(descripteur_));
}

// It may be called more than once: a file already closed gives 0. The destructor and the move
// assignment rely on this.
int Fichier::fermer() {
    if (descripteur_ < 0)
        return 0;
    // The descriptor is gone whatever close() says: it is never closed twice.
    return codeOuEchec(::close(std::exchange(descripteur_, -1)));
}

int Fichier::prendreLesDroitsDe(const QString& chemin) {
    struct stat ancien {};
    // lstat means a link at `chemin` is not followed and gives no rights. The mask 07777 keeps the
    // permission bits plus setuid, setgid and sticky, and drops the file-type bits.
    if (::lstat(encode(chemin).constData(), &ancien) == 0 && S_ISREG(ancien.st_mode) &&
        ::fchmod(descripteur_, ancien.st_mode & 07777) != 0)
        return errno;
    return 0;
}

FichierOuvert creerExclusif(const QString& chemin) {
    const int fd = ::open(encode(chemin).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return {Fichier(), errno};
    return FichierOuvert::reussi(fd);
}

FichierOuvert ouvrirFichierOrdinaire(const QString& chemin, Liens liens) {
    // O_NONBLOCK keeps open from waiting for a writer on a FIFO. The type is then checked with
    // fstat on the descriptor, not on the name.
    const int drapeaux =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (liens == Liens::NePasSuivre ? O_NOFOLLOW : 0);
    const int fd = ::open(encode(chemin).constData(), drapeaux);
    if (fd < 0)
        return {Fichier(), errno};
    // From here ouverture owns the descriptor, so each early return closes it when ouverture goes.
    FichierOuvert ouverture = FichierOuvert::reussi(fd);
    struct stat etat {};
    if (::fstat(fd, &etat) != 0)
        return {Fichier(), errno};
    if (!S_ISREG(etat.st_mode))
        return {Fichier(), S_ISDIR(etat.st_mode) ? EISDIR : EINVAL};
    return ouverture;
}

int renommer(const QString& source, const QString& cible) {
    return codeOuEchec(::rename(encode(source).constData(), encode(cible).constData()));
}

int lier(const QString& source, const QString& cible) {
    // linkat without AT_SYMLINK_FOLLOW names the link itself, never what it points to.
    return codeOuEchec(
        ::linkat(AT_FDCWD, encode(source).constData(), AT_FDCWD, encode(cible).constData(), 0));
}

int synchroniserDossier(const QString& dossier) {
    const int fd = ::open(encode(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = codeOuEchec(::fsync(fd));
    ::close(fd); // read-only: its close has nothing left to report
    // Some file systems refuse fsync on a folder with EINVAL; that counts as nothing to wait for.
    return code == EINVAL ? 0 : code;
}

MiseEnPlace mettreEnPlace(const QString& temporaire, const QString& finale) {
    if (const int code = renommer(temporaire, finale)) {
        supprimer(temporaire);
        return {code, false};
    }
    // The rename is done even when the sync fails: enPlace is true and code holds the sync's
    // error.
    return {synchroniserDossier(QFileInfo(finale).absolutePath()), true};
}

int supprimer(const QString& chemin) {
    return codeOuEchec(::unlink(encode(chemin).constData()));
}

int creerDossier(const QString& chemin) {
    return codeOuEchec(::mkdir(encode(chemin).constData(), 0777));
}

int supprimerDossier(const QString& chemin) {
    return codeOuEchec(::rmdir(encode(chemin).constData()));
}

Verrou::~Verrou() {
    liberer();
}

Verrou::Verrou(Verrou&& autre) noexcept
    : descripteur_(std::exchange(autre.descripteur_, -1)), chemin_(std::move(autre.chemin_)) {}

Verrou& Verrou::operator=(Verrou&& autre) noexcept {
    if (this != &autre) {
        liberer();
        descripteur_ = std::exchange(autre.descripteur_, -1);
        chemin_ = std::move(autre.chemin_);
    }
    return *this;
}

void Verrou::liberer() noexcept {
    if (descripteur_ < 0)
        return;
    // Removed while still held: whoever opens it afterwards makes a new file of its own.
    ::unlink(chemin_.constData());
    ::close(std::exchange(descripteur_, -1));
}

namespace {

// Reads the holder's number from the start of the lock file. An empty file, an unreadable file or
// non-numeric text gives 0.
qint64 processusInscrit(int fd) {
    char texte[32] = {};
    const ssize_t n = ::pread(fd, texte, sizeof texte - 1, 0);
    return n > 0 ? QByteArray(texte, int(n)).trimmed().toLongLong() : 0;
}

} // namespace

PriseDeVerrouFichier verrouiller(const QString& chemin) {
    const QByteArray nom = encode(chemin);
    // A holder that ends removes the file it held: one that was opened before is then no
    // longer the lock, and is taken again from its name.
    for (int essai = 0; essai < 100; ++essai) {
        // No O_EXCL: the file may have been left by a dead holder, whose flock the system has
        // already dropped.
        const int fd = ::open(nom.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return {Verrou(), errno, 0};
        // LOCK_NB makes it fail at once with EWOULDBLOCK while another open file holds the lock;
        // this is reported as EBUSY.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno == EWOULDBLOCK ? EBUSY : errno;
            const qint64 detenteur = code == EBUSY ? processusInscrit(fd) : 0;
            ::close(fd);
            return {Verrou(), code, detenteur};
        }
        struct stat tenu {
        }, nomme{};
        // After flock, the name must still lead to the locked file. If the holder removed it
        // meanwhile, this lock is on an orphan file, so the name is opened again.
        if (::fstat(fd, &tenu) != 0 || ::lstat(nom.constData(), &nomme) != 0 ||
            tenu.st_dev != nomme.st_dev || tenu.st_ino != nomme.st_ino) {
            ::close(fd);
            continue;
        }
        PriseDeVerrouFichier prise;
        prise.verrou.descripteur_ = fd;
        prise.verrou.chemin_ = nom;
        // The file is truncated first, so a shorter number leaves none of the previous holder's
        // digits behind.
        const QByteArray processus = QByteArray::number(qint64(::getpid())) + '\n';
        // The number only helps a message: a lock whose file cannot say it is held all the same.
        if (::ftruncate(fd, 0) == 0) {
            const ssize_t ecrits =
                ::pwrite(fd, processus.constData(), std::size_t(processus.size()), 0);
            static_cast<void>(ecrits);
        }
        return prise;
    }
    // After 100 attempts, each lost to a removal, it gives up as if the lock were held, with no
    // holder known.
    return {Verrou(), EBUSY, 0};
}

int droitDEcrire(const QString& chemin) {
    const QByteArray nom = encode(chemin);
    struct stat etat {};
    // Entries are added to a folder through its search right as well.
    const int droits =
        ::stat(nom.constData(), &etat) == 0 && S_ISDIR(etat.st_mode) ? W_OK | X_OK : W_OK;
    // access checks with the real user and group IDs, not the effective ones.
    return codeOuEchec(::access(nom.constData(), droits));
}

bool processusDisparu(qint64 pid) {
    // kill with signal 0 only checks whether the process exists. Only ESRCH means no such process;
    // EPERM, another user's process, counts as still there. The upper bound keeps the cast to
    // pid_t from wrapping.
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && ::kill(pid_t(pid), 0) == -1 &&
           errno == ESRCH;
}

std::optional<EspaceDisque> espaceDisque(const QString& chemin) {
    struct statvfs disque {};
    if (::statvfs(encode(chemin).constData(), &disque) != 0)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize. f_favail is
    // likewise the file slots this user may still take.
    return EspaceDisque{quint64(disque.f_bavail) * quint64(disque.f_frsize),
                        quint64(disque.f_favail), quint64(disque.f_files)};
}

bool preparer(CheminPret& pret, const QString& chemin) {
    const QByteArray octets = encode(chemin);
    // The check uses >= to leave room for the ending zero. memcpy copies that zero too, since
    // constData is zero-terminated.
    if (std::size_t(octets.size()) >= CheminPret::kTailleMaximum)
        return false;
    std::memcpy(pret.octets, octets.constData(), std::size_t(octets.size()) + 1);
    return true;
}

// Only unlink is called, a function POSIX allows in a signal handler. The bytes were prepared
// beforehand by preparer.
void supprimerDepuisUnSignal(const CheminPret& chemin) noexcept {
    ::unlink(chemin.octets);
}

} // namespace miravel::disque
