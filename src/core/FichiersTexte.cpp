#include "FichiersTexte.h"

#include "Enquete.h"
#include "ErreursSysteme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace miravel {

namespace {

QString raisonEchec(const QString& fichier, int code) {
    QString detail;
    switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        detail = QStringLiteral("le disque est plein");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        detail = QStringLiteral("le dossier n'accepte pas l'écriture");
        break;
    default:
        detail = raisonSysteme(code, QFileInfo(fichier).absolutePath());
    }
    return QStringLiteral("Impossible d'écrire le fichier « %1 » : %2.").arg(fichier, detail);
}

} // namespace

bool ecrireTout(int fd, const char* octets, std::size_t taille) {
    while (taille > 0) {
        const ssize_t n = ::write(fd, octets, taille);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        octets += n;
        taille -= std::size_t(n);
    }
    return true;
}

std::optional<QString> ecrireLignes(const QString& fichier, const QStringList& lignes) {
    QStringEncoder encodeur(QStringConverter::System);
    QByteArray octets;
    for (const QString& ligne : lignes) {
        octets += encodeur.encode(ligne);
        octets += "\r\n";
    }
    // The new content goes to a file of its own beside the old one, and a rename puts it in
    // place: the old file stays whole until then, and a link of that name is replaced itself,
    // never written through (QSaveFile would write to the link's target). Each write's length,
    // the sync and the close are checked: a full disk may show at any of them.
    // Under Windows the rename is MoveFileEx with MOVEFILE_REPLACE_EXISTING, which fails while
    // another program holds the old file open; the old file then stays.
    const QString temporaire = nomTemporaire(fichier);
    const QByteArray cheminTemporaire = QFile::encodeName(temporaire);
    const int fd = ::open(cheminTemporaire.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return raisonEchec(fichier, errno);
    struct stat ancien = {};
    if (::lstat(QFile::encodeName(fichier).constData(), &ancien) == 0 && S_ISREG(ancien.st_mode))
        ::fchmod(fd, ancien.st_mode & 07777); // a protected file stays protected
    int code = 0;
    if (!ecrireTout(fd, octets.constData(), std::size_t(octets.size())) || ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && QFileInfo(temporaire).size() != octets.size())
        code = ENOSPC;
    if (code == 0 &&
        ::rename(cheminTemporaire.constData(), QFile::encodeName(fichier).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(cheminTemporaire.constData());
        return raisonEchec(fichier, code);
    }
    const int dossier = ::open(QFile::encodeName(QFileInfo(fichier).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier >= 0) {
        ::fsync(dossier);
        ::close(dossier);
    }
    return std::nullopt;
}

std::optional<QStringList> lireLignes(const QString& fichier) {
    // A FIFO or a device of that name would block the read or never end it: only a regular
    // file is read.
    const int fd =
        ::open(QFile::encodeName(fichier).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat etat = {};
    QFile f;
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) ||
        !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QStringDecoder decodeur(QStringConverter::System);
    QString texte = decodeur.decode(f.readAll());
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lignes = texte.split(u'\n');
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast(); // the end of the last line is no line of its own
    return lignes;
}

bool supprimerFichier(const QString& fichier) {
    QFile::remove(fichier);
    return !QFileInfo::exists(fichier);
}

} // namespace miravel
