#pragma once
// Folders made along a path, for the backup's target and the program's usual working folder.

#include <QString>
#include <QStringList>
#include <optional>

namespace miravel {

// The characters that separate a path's folders on this system.
QString separateursDuSysteme();

// The folders to create, outermost first, so that the folder `chemin` exists: every prefix
// that ends before a separator, never a root ("/", "D:\") nor the empty prefix. The last folder
// of the path counts only when the path ends with a separator.
QStringList dossiersDuChemin(const QString& chemin, const QString& separateurs);
QStringList dossiersDuChemin(const QString& chemin);
// Creates the folders along `chemin` and the folder itself; a folder that exists is left as it
// is. The French reason when the folder is still missing afterwards.
std::optional<QString> creerDossiers(const QString& chemin);

} // namespace miravel
