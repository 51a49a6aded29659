#pragma once
// The program-wide variables shared by the screens, in one place that tests can reset.

#include <QString>
#include <cstdint>

namespace miravel {

struct Donnees {
    QString CheminBase;          // the current survey file, as "BASE" names it
    std::int32_t NbFiches = 0;   // number of fiches
    std::int32_t NumFiche = 0;   // 1-based number of the fiche shown, 0 when there is none
    std::int16_t ModeSaisie = 0; // -1 while the grid in front takes answers or criteria
    std::int32_t NumLigne = 0;   // grid row last clicked
    // The last answer given to these questions on the main screen; "OUI" in RepLoisirs or
    // RepEmploi while its list is open there.
    QString RepSexe, RepMarie, RepVieMaritale, RepDivorce, RepVeuf, RepEnfants, RepHabitation,
        RepVoiture, RepLoisirs, RepEmploi;
    double MarqueModif = 0;          // 22 while a fiche is being modified
    std::int32_t FacteurHauteur = 0; // scale factors in percent, set once at start-up
    std::int32_t FacteurLargeur = 0;
    std::int16_t CompteurChargement = 0; // splash timer ticks

    void reinitialiser() { *this = Donnees{}; }
};

inline constexpr std::int16_t kVrai = -1;
inline constexpr std::int16_t kFaux = 0;

} // namespace miravel
