#pragma once

namespace miravel {

struct Plateforme;
class RegistreFormes;

// Makes the backup screen loadable by name.
void enregistrerFormesSauve(RegistreFormes& registre, Plateforme& plateforme);

} // namespace miravel
