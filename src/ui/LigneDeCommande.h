#pragma once
// What the program's command line asks. It is read before any window exists: the help and the
// version are answered on a terminal with no display, where the manual page is made from them.

#include <QString>
#include <QStringList>

namespace miravel {

struct LigneDeCommande {
    enum class Demande { Demarrer, Aide, Version, Refus };
    Demande demande = Demande::Demarrer;
    bool dossierHabituel = false; // --dossier-habituel: work in the usual working folder
    QString refus;                // in French, when the command line is not understood
};

// Reads `arguments` (the program's name left out). The help or the version, when asked for
// anywhere, win over everything else, so that they are answered whatever options the window
// system takes for itself.
LigneDeCommande lireLigneDeCommande(const QStringList& arguments);

// What `miravel --help` prints.
QString aideDuProgramme();

} // namespace miravel
