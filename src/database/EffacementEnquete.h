#pragma once
// Deleting a survey file of the working folder, with the journal that belongs to it.

#include <QString>
#include <optional>

namespace miravel {

// Deletes `fichier`, then its "-journal" if there is one: a journal left behind would be
// replayed into the next survey given that name. Nothing is deleted while another program is
// writing to the survey, nor when the file is write-protected. The French reason when the
// survey, or its journal, could not be deleted.
std::optional<QString> effacerEnquete(const QString& fichier);

} // namespace miravel
