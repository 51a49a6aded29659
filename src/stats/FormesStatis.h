#pragma once

namespace miravel {

struct Plateforme;
class RegistreFormes;

// Makes the statistics screen loadable by name: "Statis".
void enregistrerFormesStatis(RegistreFormes& registre, Plateforme& plateforme);

} // namespace miravel
