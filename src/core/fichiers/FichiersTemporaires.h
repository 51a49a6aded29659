#pragma once
// Temporary files: a new file is built under a free temporary name beside the one it will
// become, so that a run killed halfway never leaves a truncated file under the real name.

#include <QString>

namespace miravel {

// A free name for a temporary file beside `nom`, in its folder: "~NAME.PID-N.tmp", N the first
// number that gives neither the file nor its journal an existing name.
QString nomTemporaire(const QString& nom);
// True for a name nomTemporaire() gives, or its journal's.
bool estFichierTemporaire(const QString& nom);
// Removes from `dossier` what creations and copies left when their process died (killed, or
// the machine stopped): the temporary files nomTemporaire() names, and their journals. A live
// process's files are its own, however old they look.
void effacerRestesDeCreations(const QString& dossier);

} // namespace miravel
