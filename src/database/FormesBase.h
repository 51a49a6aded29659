#pragma once

namespace miravel {

struct Plateforme;
class RegistreFormes;

// Makes the database screen loadable by name.
void enregistrerFormesBase(RegistreFormes& registre, Plateforme& plateforme);

} // namespace miravel
