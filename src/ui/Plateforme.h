#pragma once
// The services handed to every screen, built once in main() (and in tests, with doubles).

#include "Dialogues.h"
#include "Horloge.h"
#include "Imprimante.h"
#include "Systeme.h"

namespace miravel {

struct Donnees;
class RegistreFormes;

struct Plateforme {
    Dialogues& dialogues;
    Imprimante& imprimante;
    Systeme& systeme;
    Horloge& horloge;
    Donnees& donnees;
    RegistreFormes& formes;
};

} // namespace miravel
