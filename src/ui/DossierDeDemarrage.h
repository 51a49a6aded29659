#pragma once
// The working folder the program starts in when asked for its usual one (--dossier-habituel).

namespace miravel {

class Dialogues;
class Systeme;

// Makes the usual working folder (dossierHabituel(), from MIRAVEL_DOSSIER and the home folder)
// the current folder: made when missing, with the demo survey, made by miravel-outil, when it
// holds no survey. False when the program cannot work there, after saying why: the program
// then stops. A demo survey that could not be made is said, and the program goes on without it.
bool entrerDansLeDossierHabituel(Dialogues& dialogues, Systeme& systeme);

} // namespace miravel
