#pragma once
// What the program and the command-line tool set once at start for the engine: who gives a
// server's password and how many connections wait at rest (the program only), and which counts
// by groups a survey keeps for the statistics (both).

#include "Moteur.h"

#include <QString>
#include <functional>
#include <optional>

namespace miravel::moteur {

// Who gives the password a server asks for when libpq's own means (~/.pgpass, PGPASSFILE, a
// service file) give none: called with the survey as messages name it, it returns the password
// typed, or nothing when the user gave up. The program sets it once at start; the command-line
// tool sets none. A password given is kept in this process's memory only, for the connections
// to that address until the program ends, and is forgotten when the server refuses it.
using DemandeMotDePasse = std::function<std::optional<QString>(const QString& nomAffiche)>;
void definirDemandeMotDePasse(DemandeMotDePasse demande);

// How many connections the first opening of a shared survey starts beside its own, in the
// background, for a screen's other record sets: the program sets it at start; the
// command-line tool, which reads through one, sets none.
void definirConnexionsDAvance(int nombre);

// The counts by groups a survey is to keep for the statistics: the table and its groups, or
// nothing when the survey needs none. The statistics say which (the engine knows no question);
// the program and the tool set it at start. Without it, no survey keeps any.
using GroupesDemandes = std::function<std::optional<std::pair<QString, GroupesATenir>>(Database&)>;
void definirGroupesDemandes(GroupesDemandes demandes);

// Makes `base` keep the groups asked for, building those it lacks from its rows (the whole table
// read once; at once when they are kept already). Called by the writes that make or reshape
// fiches (a new survey, an added or deleted question) and by every opening for work, which gives
// an older survey its groups once: a read never changes a survey. Kept counts are a cache: when
// they cannot be made now (another program writing, a read-only survey, damage) nothing is said,
// and the next opening for work tries again.
void tenirLesGroupesDemandes(Database& base);

} // namespace miravel::moteur
