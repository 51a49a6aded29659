#pragma once
// The creation of a survey as the user meets it on the database screen.

#include <QString>

namespace miravel {

class Dialogues;

// Asks before destroying an existing file, tells in French what went wrong. True when the new
// survey exists.
bool CreateDataNomX(const QString& NomBase, Dialogues& dialogues);

} // namespace miravel
