#pragma once
// What the files of the SQLite engine share among themselves: the refusals they all give, the
// checks on names and types, and how long a busy file is waited for. Private to those files.

#ifndef MIRAVEL_MOTEUR_INTERNE
#error "Private to the engine: outside it, include Moteur.h and the engine's public headers."
#endif

#include "MoteurSqlite.h"
#include "Textes.h"

#include <QString>
#include <functional>
#include <memory>

namespace miravel::moteur {

// Another program (a second copy of Miravel) may hold the file for a moment.
inline constexpr int kAttenteOccupeeMs = 2000;

// Every connection of the engine is opened so: the same wait for a busy file, SQLite's exact
// result codes, and no double-quoted text taken for a string. Throws SQLite::Exception.
std::unique_ptr<SQLite::Database> ouvrirAvecReglages(const QString& chemin, int drapeaux);

// The counts kept for the statistics (see MoteurSqliteGroupes.cpp), and what they are kept for.
inline const QString kTableGroupes = QStringLiteral("__groupes");
inline const QString kTableGroupesTenus = QStringLiteral("__groupes_tenus");
// A text as an SQL literal: a trigger's body cannot take a bound parameter.
QString litteral(const QString& texte);
// The tables the survey keeps for itself, never a survey table.
bool estTableCachee(const QString& nom);
// Inside the caller's write: `table` (exact name) gets its triggers, and its count from its rows.
void tenirCompte(Connexion& cx, const QString& table);
// Whether `table`'s count is kept and may be read: the hidden table and all its triggers are
// there, exactly as this version makes them, and none has taken it out of use.
bool compteTenu(Connexion& cx, const QString& table);
// The rows of `table`: its kept count when it may be read, else counted.
long long nombreDeLignes(Connexion& cx, const QString& table);
// Inside the caller's write: runs `ajouts`, which only inserts rows into `table` and gives how
// many, with the count moved once for them all rather than by the trigger at every row.
void ajouterEnNombre(Connexion& cx, const QString& table, const std::function<long long()>& ajouts);
// Gives every table of Miravel's whose kept count is missing, out of use or not as this version
// makes it a count made again from its rows, all in one transaction; writes nothing when none
// needs it.
void tenirLesComptes(Connexion& cx);
// Whether the schema holds an object of that type and name made by exactly that SQL (as SQLite
// keeps it); objetExiste(): of that name, whatever it is.
bool objetConforme(Connexion& cx, const QString& type, const QString& nom, const QString& sql);
bool objetExiste(Connexion& cx, const QString& nom);

// Inside the caller's write, around a change of `table`'s columns (`change`), or a bulk insert
// that brings its own counts: the group triggers are taken away for it, then made again for the
// fields the table has afterwards; a kept field that is gone loses its groups.
void sansDeclencheursDeGroupes(Connexion& cx, const QString& table,
                               const std::function<void()>& change);
// Adds the rows of `table` past the hidden key `apres`, inserted without the group triggers,
// to the groups kept for it, if any: in one read of those rows, inside the caller's write.
void ajouterAuxGroupes(Connexion& cx, const QString& table, long long apres);
// Inside the caller's write: `table`'s groups out of use (its triggers and its kept rows gone),
// to be made again from the fiches by the next statistics run that may write.
void oublierLesGroupes(Connexion& cx, const QString& table);
// Takes out of use, in one transaction, the groups whose tables or triggers are not exactly as
// this version makes them (an older version's, or changed by another program): their triggers
// would count wrongly, or refuse every write once a table they name is lost.
void reparerLesGroupes(Connexion& cx);
// Whether the trigger `nom` on `table`, made by `sql`, is one Miravel makes for the groups kept
// for the table (by this version or the previous one).
bool declencheurDeGroupesReconnu(Connexion& cx, const QString& table, const QString& nom,
                                 const QString& sql);

ErreurMoteur pasUneBase(const QString& fichier);
ErreurMoteur endommagee(const QString& fichier);
// Unreadable pages that spare every table of fiches and lists: only the kept counts are hit.
ErreurMoteur comptesEndommages(const QString& fichier);
ErreurMoteur enLectureSeule(const QString& fichier);
// Until a file is known to be one of our surveys, unreadable pages mean it is none.
ErreurMoteur erreurAvantOuverture(int code, const QString& fichier, int erreurSysteme);
bool estTypeDate(const QString& typeDeclare);
DefinitionChamp definitionDepuisType(const QString& nom, const QString& typeDeclare);

} // namespace miravel::moteur
