#pragma once
// A failed file operation told in French: the system's own words (English, and meaningless to
// the people who type the surveys) are never shown.

#include <QString>

namespace miravel {

// The French reason for an errno value, as a clause to follow "Impossible de … : ". Given a file
// or folder `chemin`, a disk out of room is told apart from one that has room but can hold no
// more files. An unknown value gives its number.
QString raisonSysteme(int codeErreurErrno, const QString& chemin = QString());

} // namespace miravel
