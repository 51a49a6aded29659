#include "EffacementEnquete.h"

#include "ErreursSysteme.h"

#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <cerrno>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace miravel {

namespace {

// Another program (a second copy of Miravel) may be in the middle of a commit for a moment.
constexpr int kAttenteOccupeeMs = 1000;

bool enCoursDEcriture(const QString& fichier) {
    try {
        SQLite::Database base(QFile::encodeName(fichier).toStdString(), SQLite::OPEN_READWRITE,
                              kAttenteOccupeeMs);
        base.exec("BEGIN EXCLUSIVE");
        base.exec("ROLLBACK");
        return false;
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        // Any other failure (no database at all, a read-only disk) leaves the deletion to say
        // what stops it, if anything does.
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }
}

} // namespace

std::optional<QString> effacerEnquete(const QString& fichier) {
    const QString nom = QFileInfo(fichier).fileName();
    const QByteArray chemin = QFile::encodeName(fichier);
    if (!QFileInfo(fichier).isFile())
        return QStringLiteral("Le fichier « %1 » n'existe plus dans le dossier de travail.")
            .arg(nom);
    // A protected survey is one someone meant to keep, though its folder would let it go.
    if (::access(chemin.constData(), W_OK) != 0 && errno == EACCES)
        return QStringLiteral("« %1 » ne peut pas être effacée : le fichier est protégé en "
                              "écriture.")
            .arg(nom);
    // The check's connection is closed before the file goes: a system that refuses to delete
    // an open file would refuse ours.
    if (enCoursDEcriture(fichier))
        return QStringLiteral("« %1 » est en cours d'écriture par un autre programme : elle n'est "
                              "pas effacée. Réessayez quand il l'aura fermée.")
            .arg(nom);
    const QString dossier = QFileInfo(fichier).absolutePath();
    if (std::remove(chemin.constData()) != 0) {
        const int code = errno;
        return QStringLiteral("Impossible d'effacer « %1 » : %2.")
            .arg(nom, raisonSysteme(code, dossier));
    }
    // After the survey, never before: a survey parted from the journal of an unfinished write
    // would be left damaged.
    const QString journal = fichier + QStringLiteral("-journal");
    if (std::remove(QFile::encodeName(journal).constData()) != 0 && errno != ENOENT) {
        const int code = errno;
        return QStringLiteral("« %1 » est effacée, mais pas son journal « %2 » : %3. Effacez-le "
                              "avant de créer une base de ce nom.")
            .arg(nom, QFileInfo(journal).fileName(), raisonSysteme(code, dossier));
    }
    return std::nullopt;
}

} // namespace miravel
