#pragma once
// Demonstration fiches: realistic, reproducible answers in exactly the forms the entry screen
// stores, for a starter survey and for measuring the program on large surveys.

#include <cstdint>
#include <functional>

namespace miravel {

class Database;

// Appends `nombre` fiches to QUESTIONNAIRE in one transaction; the same seed gives the same
// fiches. `avancement`, when given, hears after each fiche how many are written of how many.
void ajouterFichesDemo(
    Database& base, std::int64_t nombre, std::uint64_t graine,
    const std::function<void(std::int64_t fait, std::int64_t total)>& avancement = {});

} // namespace miravel
