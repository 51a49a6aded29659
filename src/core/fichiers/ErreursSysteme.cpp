/*
 * Turns an errno value into a French clause that completes "Impossible de … : ". Each known code,
 * alone or grouped with close ones, maps to one fixed sentence, and any other code gives its
 * number. ENOSPC alone looks further: the disk holding the given path is asked how many files it
 * can hold, to tell a full disk from one whose file table is exhausted.
 */
#include "ErreursSysteme.h"

#include "Disque.h"

#include <QFileInfo>
#include <cerrno>

namespace miravel {

namespace {

// ENOSPC is also what a disk says when its table of files is full while bytes remain. Some
// file systems have no such table (they report none at all): only a real, empty one counts.
bool plusDeFichierPossible(const QString& chemin) {
    // Without a path there is no disk to ask, so ENOSPC falls back to "le disque est plein".
    if (chemin.isEmpty())
        return false;
    const QFileInfo info(chemin);
    // A file not yet created has no disk of its own to ask: its folder is asked instead.
    const QString surLeDisque = info.exists() ? info.absoluteFilePath() : info.absolutePath();
    const auto espace = disque::espaceDisque(surLeDisque);
    // A failed query, or a maximum of zero, means no table to exhaust, so the plain full-disk
    // reason follows.
    return espace && espace->fichiersMaximum > 0 && espace->fichiersLibres == 0;
}

} // namespace

QString raisonSysteme(int codeErreurErrno, const QString& chemin) {
    switch (codeErreurErrno) {
    case ENOSPC:
        if (plusDeFichierPossible(chemin))
            return QStringLiteral("le disque ne peut plus recevoir de nouveau fichier (le nombre "
                                  "maximal de fichiers est atteint)");
        return QStringLiteral("le disque est plein");
    case EDQUOT:
        return QStringLiteral("votre quota d'espace disque est épuisé");
    case EACCES:
    case EPERM:
        return QStringLiteral("vous n'avez pas les droits nécessaires sur ce fichier ou sur son "
                              "dossier");
    case EROFS:
        return QStringLiteral("le disque est en lecture seule");
    case ENOENT:
        return QStringLiteral("le fichier ou son dossier n'existe pas");
    case ENOTDIR:
        return QStringLiteral("une partie du chemin n'est pas un dossier");
    case EISDIR:
        return QStringLiteral("c'est un dossier, pas un fichier");
    case EEXIST:
        return QStringLiteral("un fichier de ce nom existe déjà");
    case ENAMETOOLONG:
        return QStringLiteral("le nom est trop long");
    case ELOOP:
        return QStringLiteral("le chemin tourne en rond (trop de liens symboliques)");
    case EIO:
        return QStringLiteral("erreur de lecture ou d'écriture sur le disque : le support est "
                              "peut-être abîmé ou a été retiré");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("le disque n'est plus accessible");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("trop de fichiers sont déjà ouverts");
    case ENOMEM:
        return QStringLiteral("la mémoire manque");
    case EFBIG:
        return QStringLiteral("le fichier dépasserait la taille permise");
    case ENOTEMPTY:
        return QStringLiteral("le dossier n'est pas vide");
    case EXDEV:
        return QStringLiteral("le fichier et sa destination ne sont pas sur le même disque");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("le fichier est occupé par un autre programme");
    default:
        // A code with no case here, such as one particular to another system, is shown by its
        // number.
        return QStringLiteral("erreur système n° %1").arg(codeErreurErrno);
    }
}

} // namespace miravel
