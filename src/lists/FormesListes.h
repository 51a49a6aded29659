#pragma once

namespace miravel {

struct Plateforme;
class RegistreFormes;

// Makes the three list screens loadable by name: "Question", "Travail" and "Loisirs".
void enregistrerFormesListes(RegistreFormes& registre, Plateforme& plateforme);

} // namespace miravel
