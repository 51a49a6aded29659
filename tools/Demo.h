#pragma once
// Demonstration fiches: realistic, reproducible answers in exactly the forms the entry screen
// stores, for a starter survey and for measuring the program on large surveys.

#include <cstdint>

namespace miravel {

class Database;

// Appends `nombre` fiches to QUESTIONNAIRE in one transaction; the same seed gives the same
// fiches.
void ajouterFichesDemo(Database& base, std::int64_t nombre, std::uint64_t graine);

} // namespace miravel
