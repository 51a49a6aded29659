#pragma once

namespace miravel {

struct Plateforme;
class RegistreFormes;

// Makes the frame's windows loadable by name.
void enregistrerFormesShell(RegistreFormes& registre, Plateforme& plateforme);

} // namespace miravel
