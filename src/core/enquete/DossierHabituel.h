#pragma once
// The usual working folder: where the program works when it is started from the desktop's
// menu, which starts it in the home folder, rather than in the folder it is started in.

#include <QString>
#include <QStringList>
#include <optional>

namespace miravel {

// The variable that names another usual working folder.
inline const char* const kVariableDossierHabituel = "MIRAVEL_DOSSIER";
// The survey made in a usual working folder that holds none, so that a newcomer meets a survey
// to look at rather than an empty list.
inline const char* const kEnqueteDemo = "ENQUETE.MDB";

// The usual working folder: the folder `variable` (the value of MIRAVEL_DOSSIER) names when it
// is not empty, a relative one taken from the current folder; else "Miravel" in the home folder
// `maison`. An absolute, clean path.
QString dossierHabituel(const QString& variable, const QString& maison);

// What the usual working folder needs before the program works in it.
struct PreparationDossier {
    std::optional<QString> refus; // in French: why the program cannot work there
    bool enqueteDemo = false;     // it holds no survey: the demo survey is to be made there
};
// Makes the folder `dossier`, with the folders along its path, when it is missing; refuses it
// when it is no folder or this user may not add files to it; says whether it holds no survey.
PreparationDossier preparerDossierHabituel(const QString& dossier);

// The arguments of miravel-outil that make the demo survey in the folder where it runs: forty
// fiches, always the same ones.
QStringList argumentsEnqueteDemo();

} // namespace miravel
