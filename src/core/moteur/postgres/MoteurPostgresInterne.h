#pragma once
// What the files of the PostgreSQL engine share among themselves: the survey's marker, the
// server's limit on names, and the reading of results. Private to those files.

#ifndef MIRAVEL_MOTEUR_INTERNE
#error "Private to the engine: outside it, include Moteur.h and the engine's public headers."
#endif

#include "MoteurPostgres.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace miravel::moteur {

// Written into every shared survey: what tells one of ours from any other database, and the
// version of its tables.
inline const QString kTableMarque = QStringLiteral("__miravel");
inline constexpr int kVersionSchema = 1;

// PostgreSQL keeps 63 bytes of a name and silently drops the rest: two long labels would
// become one column.
inline constexpr int kOctetsIdentifiantMax = 63;

// The grouped counts the statistics read, and the list of what they are kept for.
inline const QString kTableGroupesPg = QStringLiteral("__groupes");
inline const QString kTableGroupesTenusPg = QStringLiteral("__groupes_tenus");

// The marker and the counts: tables the survey keeps for itself, never survey tables.
bool estTableCacheePg(const QString& nom);
// Their names, as a text array the server reads ($n::text[]).
QString tablesCacheesPg();
// The row count kept for `table` (exact name), or nothing when it cannot be used (missing,
// its triggers disabled or not firing always, the counts unreadable by this account): then
// the rows are counted.
std::optional<long long> compteGardePg(ConnexionPg& cx, const QString& table);
// Keeps the row count of `table` from now on, counted once as it stands (the owner's account
// only: it adds triggers). The first one also makes the counts table.
void tenirLeComptePg(ConnexionPg& cx, const QString& table);
// The same for each table of the survey whose count cannot be used, in one transaction, when
// this account owns the survey; nothing otherwise.
void tenirLesComptesPg(ConnexionPg& cx);
// Drops what is kept for `table`, about to be dropped itself.
void oublierLesComptesPg(ConnexionPg& cx, const QString& table);

// Drops the grouped counts kept for `table` (exact name), about to be dropped itself or
// changed under them; nothing when it keeps none.
void oublierLesGroupesPg(ConnexionPg& cx, const QString& table);

// Connections at rest, kept between the closing of a survey and its next opening (see
// MoteurPostgresRepos.cpp): one for `adresse`, or null; false when `connexion` is not kept
// (the caller closes it); every one of `adresse` closed.
pg_conn* prendreAuRepos(const QString& adresse);
bool rendreAuRepos(const QString& adresse, pg_conn* connexion);
void oublierAuRepos(const QString& adresse);
// After a first connection to `adresse`: the number definirConnexionsDAvance() set are
// started in the background through `ouvrir`, and kept at rest as they arrive.
void preparerAuRepos(const QString& adresse, const std::function<pg_conn*()>& ouvrir);

// A value of a result, as text.
QString textePg(pg_result* resultat, int ligne, int colonne);
// A field from the server's own description of its type ("character varying(50)", "date").
DefinitionChamp definitionPg(const QString& nom, const QString& type);
// Throws PasUneBase unless the database bears the marker of a survey this version can read.
void verifierMarque(ConnexionPg& cx);
// Gives `champ` of `table` (exact names) an index unless one starts with it; nothing when this
// account may not make one.
void indexerPg(ConnexionPg& cx, const QString& table, const QString& champ);
// The record set's access to `table` (its exact name) on the server.
std::unique_ptr<AccesTable> accesTablePg(std::shared_ptr<ConnexionPg> cx, const QString& table);

} // namespace miravel::moteur
