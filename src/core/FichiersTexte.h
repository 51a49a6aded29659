#pragma once
// The program's small text files ("BASE", "Sauve.ser", "Index"): lines ended by CR LF, in the
// system's 8-bit encoding (UTF-8 off Windows), always written whole or not at all.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

namespace miravel {

// Replaces the file with these lines (none: an empty file). Returns the French reason of a
// failure (read-only folder, full disk...), in which case the old file is left as it was.
std::optional<QString> ecrireLignes(const QString& fichier, const QStringList& lignes);

// The file's lines without their ends; nothing when it is missing or unreadable.
std::optional<QStringList> lireLignes(const QString& fichier);

// Writes all `taille` bytes to the descriptor, however the system splits the write and
// through interruptions; false with errno set on a failure (ENOSPC for a write of nothing).
bool ecrireTout(int fd, const char* octets, std::size_t taille);

// Deletes the file; true when it is gone afterwards.
bool supprimerFichier(const QString& fichier);

} // namespace miravel
