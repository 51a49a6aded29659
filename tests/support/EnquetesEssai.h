#pragma once
// Surveys the tests start from: one with a fiche to see whether it survives, damaged ones.

#include <QString>
#include <QStringList>
#include <functional>

namespace SQLite {
class Database;
}

namespace miravel {
class Database;
}

namespace miravel::test {

// The SQLite connection behind an engine database, for tests that must reach past the engine
// (stop its writes, count its statements). Only the engine's own databases have one.
SQLite::Database& connexionSqlite(Database& base);

// How many fiches the survey file holds, read by SQLite itself, past the program.
int fichesDuFichier(const QString& enquete);

// A new survey holding one fiche (Nom "Dupont").
void enqueteAvecUneFiche(const QString& nom);

// Makes the empty server database `adresse` a new survey with the default content, as a survey
// file would have it; `remplir` may add to it first (fiches...).
void creerEnquetePartagee(const QString& adresse,
                          const std::function<void(Database&)>& remplir = {});

// Takes away the counts by groups the survey file keeps, as a survey made by an older version
// has none.
void sansGroupesTenus(const QString& fichier);

// Drops these fields of QUESTIONNAIRE as another program would: SQLite refuses to drop a field
// that a trigger of the kept counts names, so that program drops the kept counts first.
void retirerChamps(const QString& fichier, const QStringList& champs);

// Overwrites with garbage every leaf page of QUESTIONNAIRE but the first and the last: the
// header and the schema stay sound, the fiches in the middle cannot be read. The table must
// span more than a few pages (a few thousand fiches).
void endommagerLesFichesDuMilieu(const QString& fichier);

} // namespace miravel::test
