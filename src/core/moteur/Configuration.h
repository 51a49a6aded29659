#pragma once
// What the program sets once at start for the engine, and the command-line tool leaves as it
// is: who gives a server's password, and how many connections wait at rest.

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

} // namespace miravel::moteur
