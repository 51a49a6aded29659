#pragma once

namespace miravel {

struct Plateforme;
class RegistreFormes;

// Makes the entry screens loadable by name.
void enregistrerFormesSaisie(RegistreFormes& registre, Plateforme& plateforme);

} // namespace miravel
