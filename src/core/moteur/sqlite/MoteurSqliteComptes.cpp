// The row counts a survey keeps for itself, so that showing "Fiche 1 Sur N" costs one look-up
// however many fiches there are. Triggers rather than the engine's own bookkeeping: they run in
// the transaction of the insert or delete, so a rollback, a crash or a write by another program
// (another copy of Miravel, the sqlite3 shell) leaves the count exact. A write they cannot
// follow (a row replaced under its key, a key changed) takes the count out of use: the rows are
// then counted one by one until the next opening for work counts them again.

#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

#include <sqlite3.h>

namespace miravel::moteur {

namespace {

// The four writes a table's triggers watch. Ajout and Retrait move the count, while Remplacement
// and Renumerotation take it out of use. nomDeclencheur indexes its suffixes by this enum's value,
// so the two lists must stay in the same order.
enum class Evenement { Ajout, Retrait, Remplacement, Renumerotation };
constexpr Evenement kEvenements[] = {Evenement::Ajout, Evenement::Retrait, Evenement::Remplacement,
                                     Evenement::Renumerotation};

// The name is the counts table's name, then the event's suffix, then the table as given.
// compteTenu and objetsEtrangers compare it exactly, so a changed suffix leaves every existing
// trigger unrecognised.
QString nomDeclencheur(const QString& table, Evenement e) {
    static const char* const suffixes[] = {"_ajout_", "_retrait_", "_remplacement_",
                                           "_renumerotation_"};
    return kTableComptes + QLatin1String(suffixes[int(e)]) + table;
}

// objetConforme compares this text byte for byte with the stored schema. Any change to it makes
// the existing table look changed, and tenirCompte then rebuilds it along with every table's
// count.
QString sqlTableComptes() {
    return QStringLiteral("CREATE TABLE %1 (nom_table TEXT PRIMARY KEY, lignes INTEGER NOT NULL)")
        .arg(citerIdentifiant(kTableComptes));
}

// The stored trigger is recognised only when its SQL equals this string exactly. The output must
// therefore be the same for the same table and event on every run.
QString sqlDeclencheur(const QString& table, Evenement e) {
    const QString comptes = citerIdentifiant(kTableComptes);
    const QString cible = citerIdentifiant(table);
    const QString cle = citerIdentifiant(kCleCachee);
    // Deleting the table's row takes its count out of use. compteGarde then gives nullopt and
    // nombreDeLignes counts the rows one by one.
    const QString horsUsage =
        QStringLiteral("DELETE FROM %1 WHERE nom_table = %2;").arg(comptes, litteral(table));
    QString quand, corps;
    switch (e) {
    case Evenement::Ajout:
    case Evenement::Retrait:
        quand =
            e == Evenement::Ajout ? QStringLiteral("AFTER INSERT") : QStringLiteral("AFTER DELETE");
        // For Ajout on table T this gives "UPDATE … SET lignes = lignes + 1 WHERE nom_table =
        // 'T';". It runs once per inserted row, inside the insert's own transaction.
        corps = QStringLiteral("UPDATE %1 SET lignes = lignes %2 1 WHERE nom_table = %3;")
                    .arg(comptes, e == Evenement::Ajout ? QStringLiteral("+") : QStringLiteral("-"),
                         litteral(table));
        break;
    case Evenement::Remplacement: // INSERT OR REPLACE deletes the old row without its trigger
        // BEFORE, so the WHEN clause still sees the row that the replace is about to remove.
        quand = QStringLiteral("BEFORE INSERT");
        corps = horsUsage;
        break;
    case Evenement::Renumerotation: // UPDATE OR REPLACE may delete the row it lands on
        quand = QStringLiteral("AFTER UPDATE");
        corps = horsUsage;
        break;
    }
    QString condition;
    // Remplacement fires only when the new key is already taken. Renumerotation fires only when
    // the hidden key really changes, and IS NOT treats NULL as a value. Updates to other columns
    // therefore leave the count in use.
    if (e == Evenement::Remplacement)
        condition =
            QStringLiteral(" WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 = NEW.%2)").arg(cible, cle);
    else if (e == Evenement::Renumerotation)
        condition = QStringLiteral(" WHEN OLD.%1 IS NOT NEW.%1").arg(cle);
    return QStringLiteral("CREATE TRIGGER %1 %2 ON %3%4 BEGIN %5 END")
        .arg(citerIdentifiant(nomDeclencheur(table, e)), quand, cible, condition, corps);
}

// pk = 1 means the column is the first in the primary key. Its name is matched without regard to
// case, as SQLite matches column names.
bool aLaCleCachee(Connexion& cx, const QString& table) {
    Requete r(cx, QStringLiteral("SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2 "
                                 "COLLATE NOCASE AND pk = 1"));
    r.lier(1, table);
    r.lier(2, kCleCachee);
    return r.premierEntier().value_or(0) > 0;
}

// nullopt when the table has no row in the counts table: never counted, or taken out of use by a
// trigger.
std::optional<long long> compteGarde(Connexion& cx, const QString& table) {
    Requete r(cx, QStringLiteral("SELECT lignes FROM %1 WHERE nom_table = ?1")
                      .arg(citerIdentifiant(kTableComptes)));
    r.lier(1, table);
    return r.premierEntier();
}

void supprimerDeclencheur(Connexion& cx, const QString& table, Evenement e) {
    Requete(
        cx,
        QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(citerIdentifiant(nomDeclencheur(table, e))))
        .executer();
}

// Dropping first lets this run whether the trigger is absent, current, or altered by hand.
void creerDeclencheur(Connexion& cx, const QString& table, Evenement e) {
    supprimerDeclencheur(cx, table, e);
    Requete(cx, sqlDeclencheur(table, e)).executer();
}

// The tables that may keep a count: Miravel's own, which have the hidden key.
QStringList tablesComptables(Connexion& cx) {
    // The LIKE escape makes the underscore literal, so only SQLite's own tables are skipped, not
    // every name with "sqlite" and one more character.
    QStringList tables;
    Requete r(cx, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                                 "NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    for (const auto& ligne : r.lignes())
        if (!estTableCachee(ligne.front()) && aLaCleCachee(cx, ligne.front()))
            tables << ligne.front();
    return tables;
}

} // namespace

// All three must match. An object renamed, altered, or recreated with different text does not
// conform.
bool objetConforme(Connexion& cx, const QString& type, const QString& nom, const QString& sql) {
    Requete r(cx, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = ?1 AND name = "
                                 "?2 AND sql = ?3"));
    r.lier(1, type);
    r.lier(2, nom);
    r.lier(3, sql);
    return r.premierEntier().value_or(0) > 0;
}

bool objetExiste(Connexion& cx, const QString& nom) {
    Requete r(cx, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = ?1 COLLATE "
                                 "NOCASE"));
    r.lier(1, nom);
    return r.premierEntier().value_or(0) > 0;
}

// The Ajout trigger is dropped while ajouts() runs, then the count rises once by its result
// instead of one UPDATE per row. For example, a count of 10 and 500 added rows gives 510. The
// result is exact only if ajouts() returns the number of rows it inserted.
void ajouterEnNombre(Connexion& cx, const QString& table,
                     const std::function<long long()>& ajouts) {
    if (!compteTenu(cx, table)) {
        // A trigger left naming a lost table would refuse every row.
        for (const Evenement e : kEvenements)
            supprimerDeclencheur(cx, table, e);
        ajouts();
        return;
    }
    supprimerDeclencheur(cx, table, Evenement::Ajout);
    const long long ajoutees = ajouts();
    creerDeclencheur(cx, table, Evenement::Ajout);
    Requete r(cx, QStringLiteral("UPDATE %1 SET lignes = lignes + ?1 WHERE nom_table = ?2")
                      .arg(citerIdentifiant(kTableComptes)));
    r.lier(1, ajoutees);
    r.lier(2, table);
    r.executer();
}

// Doubles each quote and wraps the text, so O'Neil becomes 'O''Neil'.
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

// Checks or rebuilds the counts table first, then creates the triggers, then sets the row to
// count(*). INSERT OR REPLACE overwrites any stale count. The callers in this file run it inside
// an Ecriture, so the triggers and the count appear together.
void tenirCompte(Connexion& cx, const QString& table) {
    const QString comptes = citerIdentifiant(kTableComptes);
    if (!objetConforme(cx, QStringLiteral("table"), kTableComptes, sqlTableComptes())) {
        // Changed, replaced or lost: made again, and every table's count with it.
        for (const QString& autre : tablesComptables(cx))
            for (const Evenement e : kEvenements)
                supprimerDeclencheur(cx, autre, e);
        // Only a table or a view of that name is dropped. Its type, upper-cased, gives DROP TABLE
        // or DROP VIEW.
        Requete genre(cx, QStringLiteral("SELECT type FROM sqlite_schema WHERE name = ?1"));
        genre.lier(1, kTableComptes);
        for (const auto& ligne : genre.lignes())
            if (ligne.front() == QStringLiteral("table") || ligne.front() == QStringLiteral("view"))
                Requete(cx, QStringLiteral("DROP %1 %2").arg(ligne.front().toUpper(), comptes))
                    .executer();
        Requete(cx, sqlTableComptes()).executer();
    }
    for (const Evenement e : kEvenements)
        creerDeclencheur(cx, table, e);
    Requete r(cx, QStringLiteral("INSERT OR REPLACE INTO %1 (nom_table, lignes) SELECT ?1, "
                                 "count(*) FROM %2")
                      .arg(comptes, citerIdentifiant(table)));
    r.lier(1, table);
    r.executer();
}

// True only when the counts table and all four triggers match the text this file writes. Whether
// the table still has its row is a separate question for compteGarde.
bool compteTenu(Connexion& cx, const QString& table) {
    if (!objetConforme(cx, QStringLiteral("table"), kTableComptes, sqlTableComptes()))
        return false;
    for (const Evenement e : kEvenements)
        if (!objetConforme(cx, QStringLiteral("trigger"), nomDeclencheur(table, e),
                           sqlDeclencheur(table, e)))
            return false;
    return true;
}

// A kept count such as 42 is returned without reading any row. Otherwise a full count(*) runs, and
// 0 is returned when no value comes back.
long long nombreDeLignes(Connexion& cx, const QString& table) {
    if (compteTenu(cx, table))
        if (const auto lignes = compteGarde(cx, table))
            return *lignes;
    return Requete(cx, QStringLiteral("SELECT count(*) FROM %1").arg(citerIdentifiant(table)))
        .premierEntier()
        .value_or(0);
}

// The tables missing a count are listed first, so no transaction begins when every count is
// already in place.
void tenirLesComptes(Connexion& cx) {
    QStringList manquants;
    for (const QString& table : tablesComptables(cx))
        if (!compteTenu(cx, table) || !compteGarde(cx, table))
            manquants << table;
    if (manquants.isEmpty())
        return;
    Ecriture ecriture(cx);
    for (const QString& table : manquants)
        tenirCompte(cx, table);
    ecriture.valider();
}

// Tables whose triggers do not conform, or whose row is gone, are skipped. For example, a kept 12
// against 11 real rows gives {T, 12, 11}.
std::vector<CompteFaux> BaseSqlite::comptesFaux() {
    std::vector<CompteFaux> faux;
    // Each count and its rows in the same state, whatever another program writes meanwhile.
    const Ecriture lecture(cx(), Ecriture::Genre::Lecture);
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

// ORDER BY type, name keeps the list in the same order from one call to the next.
QStringList BaseSqlite::objetsEtrangers() {
    QStringList etrangers;
    Requete objets(cx(), QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                        "WHERE type IN ('table', 'view', 'trigger') AND name NOT "
                                        "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name"));
    for (const auto& o : objets.lignes()) {
        const QString &type = o.at(0), &nom = o.at(1), &table = o.at(2), &sql = o.at(3);
        // Hidden tables and tables with the hidden key are Miravel's own. Every view is foreign.
        if (type == QStringLiteral("table")) {
            if (!estTableCachee(nom) && !aLaCleCachee(cx(), nom))
                etrangers << QStringLiteral("la table « %1 »").arg(nom);
        } else if (type == QStringLiteral("view")) {
            etrangers << QStringLiteral("la vue « %1 »").arg(nom);
        } else {
            // A trigger is recognised when it is one of the group triggers or exactly one of the
            // four count triggers for its own table.
            bool reconnu = declencheurDeGroupesReconnu(cx(), table, nom, sql);
            for (const Evenement e : kEvenements)
                reconnu =
                    reconnu || (nom == nomDeclencheur(table, e) && sql == sqlDeclencheur(table, e));
            if (!reconnu)
                etrangers << QStringLiteral("le déclencheur « %1 » de la table %2").arg(nom, table);
        }
    }
    return etrangers;
}

// Only tables whose count is still kept are recounted, and a count taken out of use stays so. The
// groups are forgotten for every countable table, all in one writing unit.
void BaseSqlite::refaireLesComptes() {
    Ecriture ecriture(cx());
    for (const QString& table : tablesComptables(cx())) {
        if (compteTenu(cx(), table))
            tenirCompte(cx(), table);
        oublierLesGroupes(cx(), table);
    }
    ecriture.valider();
}

} // namespace miravel::moteur
