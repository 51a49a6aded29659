#pragma once
// "BASE": the one-line file in the working folder that names the current survey for every
// screen. It exists from the first choice of a survey until the program ends.

#include <QString>
#include <optional>

namespace miravel {

inline const char* const kFichierBase = "BASE";

// Writes the survey's name as the file's one line; the French reason when it cannot. In a
// write-protected working folder the name is kept in memory instead, for lireBase().
std::optional<QString> ecrireBase(const QString& nomEnquete);
// Leaves the file empty, as it is while the program says goodbye.
std::optional<QString> viderBase();
// The first line; nothing when the file is missing, unreadable or empty.
std::optional<QString> lireBase();
void supprimerBase();

} // namespace miravel
