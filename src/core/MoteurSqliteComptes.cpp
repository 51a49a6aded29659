// The row counts a survey keeps for itself, so that showing "Fiche 1 Sur N" costs one look-up
// however many fiches there are. Triggers rather than the engine's own bookkeeping: they run in
// the transaction of the insert or delete, so a rollback, a crash or a write by another program
// (another copy of Miravel, the sqlite3 shell) leaves the count exact.

#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

namespace miravel::moteur {

namespace {

// The name joins kTableComptes, "_ajout_" or "_retrait_", and the table name. For example, the
// insert trigger of table "fiches" is kTableComptes + "_ajout_fiches". compteTenu looks for
// exactly these names in sqlite_schema.
QString nomDeclencheur(const QString& table, bool ajout) {
    return kTableComptes + (ajout ? QStringLiteral("_ajout_") : QStringLiteral("_retrait_")) +
           table;
}

QString declencheur(const QString& table, bool ajout) {
    return citerIdentifiant(nomDeclencheur(table, ajout));
}

bool aLaCleCachee(Connexion& cx, const QString& table) {
    Requete r(cx, QStringLiteral("SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2 "
                                 "COLLATE NOCASE AND pk = 1"));
    r.lier(1, table);
    r.lier(2, kCleCachee);
    return r.premierEntier().value_or(0) > 0;
}

std::optional<long long> compteGarde(Connexion& cx, const QString& table) {
    Requete r(cx, QStringLiteral("SELECT lignes FROM %1 WHERE nom_table = ?1")
                      .arg(citerIdentifiant(kTableComptes)));
    r.lier(1, table);
    return r.premierEntier();
}

// Dropping first lets this run again over an existing trigger. The trigger body cannot take bound
// parameters, so the table name goes in as a quoted literal.
void creerDeclencheur(Connexion& cx, const QString& table, bool ajout) {
    Requete(cx, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(declencheur(table, ajout)))
        .executer();
    Requete(cx, QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN UPDATE %4 SET lignes "
                               "= lignes %5 1 WHERE nom_table = %6; END")
                    .arg(declencheur(table, ajout),
                         ajout ? QStringLiteral("INSERT") : QStringLiteral("DELETE"),
                         citerIdentifiant(table), citerIdentifiant(kTableComptes),
                         ajout ? QStringLiteral("+") : QStringLiteral("-"), litteral(table)))
        .executer();
}

} // namespace

// While the inserts run, the insert trigger is dropped, so a bulk insert does not pay one UPDATE
// per row. Afterwards the trigger is rebuilt and the whole batch is added at once, using the count
// that ajouts returns. The delete trigger stays in place the whole time.
void ajouterEnNombre(Connexion& cx, const QString& table,
                     const std::function<long long()>& ajouts) {
    if (!compteTenu(cx, table)) {
        ajouts();
        return;
    }
    Requete(cx, QStringLiteral("DROP TRIGGER %1").arg(declencheur(table, true))).executer();
    const long long ajoutees = ajouts();
    creerDeclencheur(cx, table, true);
    Requete r(cx, QStringLiteral("UPDATE %1 SET lignes = lignes + ?1 WHERE nom_table = ?2")
                      .arg(citerIdentifiant(kTableComptes)));
    r.lier(1, ajoutees);
    r.lier(2, table);
    r.executer();
}

// Each single quote is doubled, so O'Neil becomes 'O''Neil'.
QString litteral(const QString& texte) {
    return u'\'' + QString(texte).replace(u'\'', QStringLiteral("''")) + u'\'';
}

bool estTableCachee(const QString& nom) {
    // SQLite matches table names without regard to ASCII letter case.
    for (const QString& cachee : {kTableComptes, kTableGroupes, kTableGroupesTenus})
        if (nom.compare(cachee, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// INSERT OR REPLACE overwrites any stored row with a fresh count(*). Calling this again repairs a
// wrong count instead of failing on the primary key.
void tenirCompte(Connexion& cx, const QString& table) {
    const QString comptes = citerIdentifiant(kTableComptes);
    Requete(cx, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (nom_table TEXT PRIMARY KEY, "
                               "lignes INTEGER NOT NULL)")
                    .arg(comptes))
        .executer();
    for (const bool ajout : {true, false})
        creerDeclencheur(cx, table, ajout);
    Requete r(cx, QStringLiteral("INSERT OR REPLACE INTO %1 (nom_table, lignes) SELECT ?1, "
                                 "count(*) FROM %2")
                      .arg(comptes, citerIdentifiant(table)));
    r.lier(1, table);
    r.executer();
}

// Three schema entries must all be present: both triggers on this table and the count table. If
// the delete trigger is missing, the query returns 2 and the table is not counted.
bool compteTenu(Connexion& cx, const QString& table) {
    Requete r(cx, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE (type = 'trigger' AND "
                                 "tbl_name = ?1 AND name IN (?2, ?3)) OR (type = 'table' AND "
                                 "name = ?4)"));
    r.lier(1, table);
    r.lier(2, nomDeclencheur(table, true));
    r.lier(3, nomDeclencheur(table, false));
    r.lier(4, kTableComptes);
    return r.premierEntier().value_or(0) == 3;
}

void tenirLesComptes(Connexion& cx) {
    QStringList manquants;
    // LIKE treats _ as a wildcard, so it is escaped here to skip only SQLite's own sqlite_ tables.
    Requete tables(cx, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                      "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    for (const auto& ligne : tables.lignes()) {
        const QString& table = ligne.front();
        if (estTableCachee(table) || !aLaCleCachee(cx, table))
            continue;
        // A table is repaired if a trigger is missing or if it has no stored row, even when both
        // triggers exist.
        if (!compteTenu(cx, table) || !compteGarde(cx, table))
            manquants << table;
    }
    if (manquants.isEmpty())
        return;
    // Repairs happen only when something is missing, and all of them go in one Ecriture. Nothing
    // is kept unless valider is reached.
    Ecriture ecriture(cx);
    for (const QString& table : manquants)
        tenirCompte(cx, table);
    ecriture.valider();
}

// For each counted table that has a stored row, the stored count is compared with a real count(*).
// Only mismatches are returned, as table, stored count and actual count. Tables that are not
// counted, or have no stored row, are skipped.
std::vector<CompteFaux> BaseSqlite::comptesFaux() {
    std::vector<CompteFaux> faux;
    for (const QString& table : tables()) {
        if (!compteTenu(cx(), table))
            continue;
        const auto tenu = compteGarde(cx(), table);
        if (!tenu)
            continue;
        const long long reel =
            Requete(cx(), QStringLiteral("SELECT count(*) FROM %1").arg(citerIdentifiant(table)))
                .premierEntier()
                .value_or(0);
        if (*tenu != reel)
            faux.push_back({table, *tenu, reel});
    }
    return faux;
}

} // namespace miravel::moteur
