#pragma once
// A survey of the older program kept in an Access file, met where a survey is chosen: offered to
// be brought over into Miravel's format by miravel-outil, in a process of its own (the file comes
// from outside, and its reader is C code that a damaged file may take down).

#include <QString>
#include <QStringList>
#include <optional>

namespace miravel {

struct Plateforme;
struct TacheSuivie;

enum class IssueReprise {
    PasAccess, // a file of another kind: chosen as any survey is
    Reprise,   // brought over: the survey of that name is now Miravel's
    Abandon,   // the user said no or stopped it, or it failed (and was told why): nothing changed
};

// When `fichier`, in the working folder, is a survey kept in an Access file: asks whether to
// bring it over (yes by default), does it with its progress shown, and says how it went.
IssueReprise proposerReprise(Plateforme& plateforme, const QString& fichier);

// What the screen says once miravel-outil reprendre --suivi has ended: the report of a survey
// brought over, or why nothing changed. `reprise` says which it is.
struct CompteRendu {
    bool reprise = false;
    QString texte;
};
CompteRendu compteRenduReprise(const QString& fichier, const TacheSuivie& tache);

} // namespace miravel
