// The row counts a shared survey keeps for itself, so that "Fiche 1 Sur N" costs one look-up
// however many fiches the server holds, instead of reading them all at every move.
//
// A single counter row would be exact, but every writer would queue on it until its commit: a
// clerk saving one fiche would wait for a whole import on another station. Each writing
// statement therefore adds a row of its own to the counts (+n, -n), which no other writer
// waits for, and the count is their sum. Triggers run in the writer's transaction: a rollback,
// a lost connection or a write by another program leaves the sum exact.
//
// The rows are folded into one by a reader outside any write, never by the trigger: inside one
// long transaction, each fold would leave dead rows the next one must pass over, and a
// million-statement import would slow down with the square of its length.
//
// The counts are a cache of the fiches, and another program may get round them: writes under
// session_replication_role = replica (pg_restore --disable-triggers), triggers disabled, the
// counts deleted or changed by hand. The triggers therefore fire ALWAYS, replica or not; a
// table's count is used only while its three triggers are in place and ALWAYS, and it has at
// least one row (a table counted is never without one, even empty: none is "missing", not
// zero); any write to the counts that is not theirs throws every count away. A count that
// cannot be used is counted again from the fiches: made again by the survey's owner at its
// next opening for work, counted row by row by everyone else meanwhile.

#include "MoteurPostgresInterne.h"
#include "Textes.h"

#include <libpq-fe.h>

namespace miravel::moteur {

namespace {

const QString kFonctionComptes = QStringLiteral("__compter_lignes");
const QString kFonctionTasser = QStringLiteral("__tasser_comptes");
// Past this many rows for one table, a reader folds them into one.
constexpr int kLignesAvantTassement = 32;
const QStringList kDeclencheurs = {QStringLiteral("__comptes_ajout"),
                                   QStringLiteral("__comptes_retrait"),
                                   QStringLiteral("__comptes_vidage")};
const QString kGardien = QStringLiteral("__comptes_gardien");
const QString kFonctionGardien = QStringLiteral("__garder_comptes");
// Set for its transaction by whoever writes the counts on purpose: every other write to them
// throws them away.
const QString kReglageComptes = QStringLiteral("miravel.comptes");

bool tableComptesExiste(ConnexionPg& cx) {
    const ResultatPg r = cx.executer(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"),
                                     {cx.citer(kTableComptes)});
    return textePg(r.get(), 0, 0) == QLatin1String("t");
}

// An account given rights on the fiches but not on the counts counts the rows itself.
bool comptesLisibles(ConnexionPg& cx) {
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT coalesce(has_table_privilege(to_regclass($1), 'SELECT'), false)"),
        {cx.citer(kTableComptes)});
    return textePg(r.get(), 0, 0) == QLatin1String("t");
}

// The table, the function run by the triggers, and nothing else: made once per survey.
// SECURITY DEFINER so that the clerks' accounts need no right on the counts to write fiches;
// its search path is fixed and every name it uses qualified, so nobody's objects stand in.
void creerLesComptes(ConnexionPg& cx) {
    const QString schema =
        cx.citer(textePg(cx.executer(QStringLiteral("SELECT current_schema()")).get(), 0, 0));
    const QString comptes = schema + u'.' + cx.citer(kTableComptes);
    cx.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_oid oid NOT NULL, lignes "
                               "bigint NOT NULL)")
                    .arg(comptes));
    cx.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (table_oid)")
                    .arg(cx.citer(kTableComptes + QStringLiteral("_table")), comptes));
    cx.executer(QStringLiteral(R"(CREATE OR REPLACE FUNCTION %1.%2() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $corps$
DECLARE
    n bigint;
BEGIN
    -- Counts dropped by hand never stop a write: they are made again from the fiches.
    IF to_regclass(quote_ident(TG_TABLE_SCHEMA) || '.' || quote_ident('%4')) IS NULL THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'TRUNCATE' THEN
        -- A fold under way would put back, after this, the rows it took: wait for it.
        LOCK TABLE %3 IN SHARE ROW EXCLUSIVE MODE;
        DELETE FROM %3 WHERE table_oid = TG_RELID;
        INSERT INTO %3 VALUES (TG_RELID, 0);
        RETURN NULL;
    END IF;
    SELECT count(*) INTO n FROM changees;
    IF n > 0 THEN
        INSERT INTO %3 VALUES (TG_RELID, CASE TG_OP WHEN 'DELETE' THEN -n ELSE n END);
    END IF;
    RETURN NULL;
END
$corps$)")
                    .arg(schema, cx.citer(kFonctionComptes), comptes, kTableComptes));
    // Takes only the rows no transaction under way holds, so it never waits; a row another
    // fold or a TRUNCATE has just taken away is skipped, and the sum stays the same.
    cx.executer(QStringLiteral(R"(CREATE OR REPLACE FUNCTION %1.%2(t oid) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $corps$
    SELECT set_config('%4', 'oui', true);
    WITH prises AS (
        SELECT ctid FROM %3 WHERE table_oid = t FOR UPDATE SKIP LOCKED
    ), retirees AS (
        DELETE FROM %3 c USING prises p WHERE c.ctid = p.ctid RETURNING c.lignes
    )
    INSERT INTO %3 SELECT t, sum(lignes) FROM retirees HAVING count(*) > 0;
$corps$)")
                    .arg(schema, cx.citer(kFonctionTasser), comptes, kReglageComptes));
    // Writes made by the triggers above run inside them; any other that does not say it is
    // ours empties the counts, which are then all missing.
    cx.executer(QStringLiteral(R"(CREATE OR REPLACE FUNCTION %1.%2() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $corps$
BEGIN
    IF pg_trigger_depth() = 1 AND coalesce(current_setting('%4', true), '') <> 'oui' THEN
        DELETE FROM %3;
    END IF;
    RETURN NULL;
END
$corps$)")
                    .arg(schema, cx.citer(kFonctionGardien), comptes, kReglageComptes));
    cx.executer(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(cx.citer(kGardien), comptes));
    cx.executer(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH "
                               "STATEMENT EXECUTE FUNCTION %3.%4()")
                    .arg(cx.citer(kGardien), comptes, schema, cx.citer(kFonctionGardien)));
    cx.executer(
        QStringLiteral("ALTER TABLE %1 ENABLE ALWAYS TRIGGER %2").arg(comptes, cx.citer(kGardien)));
}

// The counts written on purpose, until the end of the transaction.
void ecrireLesComptes(ConnexionPg& cx, bool oui) {
    cx.executer(QStringLiteral("SELECT set_config($1, $2, true)"),
                {kReglageComptes, oui ? QStringLiteral("oui") : QString()});
}

// What holds in a query when the count of the table `oid` (an SQL expression) can be used:
// its triggers in place and firing always, the guard of the counts too, and at least one row
// for it. Its values are $2 to $6 of parametresDuCompte().
QString compteUtilisable(ConnexionPg& cx, const QString& oid) {
    return QStringLiteral("(SELECT count(*) FROM pg_trigger t WHERE t.tgenabled = 'A' AND "
                          "((t.tgrelid = %1 AND t.tgname IN ($2, $3, $4)) OR (t.tgrelid = "
                          "$5::regclass AND t.tgname = $6))) = %2 AND EXISTS (SELECT 1 FROM %3 "
                          "WHERE table_oid = %1)")
        .arg(oid, QString::number(kDeclencheurs.size() + 1), cx.citer(kTableComptes));
}

// $1 as given, then the values of compteUtilisable().
std::vector<std::optional<QString>> parametresDuCompte(ConnexionPg& cx, const QString& premier) {
    return {premier,          kDeclencheurs[0],        kDeclencheurs[1],
            kDeclencheurs[2], cx.citer(kTableComptes), kGardien};
}

// The survey's tables whose count cannot be used (see the top of this file). One query,
// asked at every opening for work.
QStringList tablesSansCompte(ConnexionPg& cx) {
    const QString tables = QStringLiteral("SELECT c.relname FROM pg_class c WHERE c.relnamespace "
                                          "= current_schema()::regnamespace AND c.relkind IN "
                                          "('r', 'p') AND c.relname <> ALL (%1::text[])");
    ResultatPg r;
    if (!tableComptesExiste(cx)) {
        r = cx.executer(tables.arg(QStringLiteral("$1")), {tablesCacheesPg()});
    } else {
        auto parametres = parametresDuCompte(cx, tablesCacheesPg());
        r = cx.executer(tables.arg(QStringLiteral("$1")) +
                            QStringLiteral(" AND NOT (%1)").arg(compteUtilisable(cx, "c.oid")),
                        parametres);
    }
    QStringList noms;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        noms << textePg(r.get(), i, 0);
    return noms;
}

// Counts `table` (its exact name) as it stands, then from now on through its triggers. The
// table is locked first so that no fiche is written between the count and the triggers.
void tenirLeCompte(ConnexionPg& cx, const QString& table) {
    const QString t = cx.citer(table);
    const QString comptes = cx.citer(kTableComptes);
    cx.executer(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(t));
    for (const QString& nom : kDeclencheurs)
        cx.executer(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(cx.citer(nom), t));
    cx.executer(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(comptes));
    ecrireLesComptes(cx, true);
    cx.executer(QStringLiteral("DELETE FROM %1 WHERE table_oid = $1::regclass").arg(comptes), {t});
    cx.executer(
        QStringLiteral("INSERT INTO %1 SELECT $1::regclass, count(*) FROM %2").arg(comptes, t),
        {t});
    ecrireLesComptes(cx, false);
    const QString fonction = cx.citer(kFonctionComptes);
    cx.executer(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 REFERENCING NEW TABLE AS "
                               "changees FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                    .arg(cx.citer(kDeclencheurs[0]), t, fonction));
    cx.executer(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 REFERENCING OLD TABLE AS "
                               "changees FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                    .arg(cx.citer(kDeclencheurs[1]), t, fonction));
    cx.executer(QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON %2 FOR EACH STATEMENT "
                               "EXECUTE FUNCTION %3()")
                    .arg(cx.citer(kDeclencheurs[2]), t, fonction));
    for (const QString& nom : kDeclencheurs)
        cx.executer(
            QStringLiteral("ALTER TABLE %1 ENABLE ALWAYS TRIGGER %2").arg(t, cx.citer(nom)));
}

} // namespace

bool estTableCacheePg(const QString& nom) {
    return nom == kTableMarque || nom == kTableComptes || nom == kTableGroupesPg ||
           nom == kTableGroupesTenusPg;
}

QString tablesCacheesPg() {
    return QStringList{kTableMarque, kTableComptes, kTableGroupesPg, kTableGroupesTenusPg}
        .join(u',')
        .prepend(u'{')
        .append(u'}');
}

std::optional<long long> compteGardePg(ConnexionPg& cx, const QString& table) {
    if (!comptesLisibles(cx))
        return std::nullopt;
    const QString t = cx.citer(table);
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT coalesce(sum(lignes), 0), count(*) FROM %1 WHERE table_oid = "
                       "$1::regclass HAVING %2")
            .arg(cx.citer(kTableComptes), compteUtilisable(cx, QStringLiteral("$1::regclass"))),
        parametresDuCompte(cx, t));
    if (PQntuples(r.get()) == 0)
        return std::nullopt;
    if (textePg(r.get(), 0, 1).toInt() > kLignesAvantTassement && cx.profondeur == 0) {
        // Outside any write, a refusal undoes nothing else: the rows are folded another time.
        try {
            cx.executer(QStringLiteral("SELECT %1($1::regclass)").arg(cx.citer(kFonctionTasser)),
                        {t});
        } catch (const ErreurMoteur& e) {
            if (e.nature() == ErreurMoteur::Nature::ServeurInjoignable)
                throw;
        }
    }
    return textePg(r.get(), 0, 0).toLongLong();
}

void tenirLeComptePg(ConnexionPg& cx, const QString& table) {
    EcriturePg ecriture(cx);
    if (!tableComptesExiste(cx))
        creerLesComptes(cx);
    tenirLeCompte(cx, table);
    ecriture.valider();
}

void tenirLesComptesPg(ConnexionPg& cx) {
    // Only the survey's owner may add triggers: anyone else counts row by row meanwhile.
    const ResultatPg proprietaire = cx.executer(
        QStringLiteral("SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = "
                       "$1::regclass"),
        {cx.citer(kTableMarque)});
    if (textePg(proprietaire.get(), 0, 0) != QLatin1String("t") || tablesSansCompte(cx).isEmpty())
        return;
    EcriturePg ecriture(cx);
    // Two stations opening an older survey at once: the second waits, then finds it done.
    cx.executer(
        QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(cx.citer(kTableMarque)));
    const QStringList manquants = tablesSansCompte(cx);
    if (manquants.isEmpty())
        return;
    // The functions and the guard as this version makes them: an older survey gets them too.
    creerLesComptes(cx);
    for (const QString& table : manquants)
        tenirLeCompte(cx, table);
    ecriture.valider();
}

void oublierLesComptesPg(ConnexionPg& cx, const QString& table) {
    if (tableComptesExiste(cx))
        cx.executer(QStringLiteral("DELETE FROM %1 WHERE table_oid = $1::regclass")
                        .arg(cx.citer(kTableComptes)),
                    {cx.citer(table)});
}

// The kept count and the rows counted, in one snapshot, whatever others write.
std::vector<CompteFaux> BasePostgres::comptesFaux() {
    std::vector<CompteFaux> faux;
    for (const QString& table : tables()) {
        EcriturePg lecture(cx(), EcriturePg::Genre::Lecture);
        const auto tenu = compteGardePg(cx(), table);
        const long long reel =
            textePg(cx().executer(QStringLiteral("SELECT count(*) FROM %1").arg(cx().citer(table)))
                        .get(),
                    0, 0)
                .toLongLong();
        lecture.valider();
        if (tenu && *tenu != reel)
            faux.push_back({table, *tenu, reel});
    }
    return faux;
}

// Only the survey's owner may: anyone else is refused, and counts row by row meanwhile.
// Groups found wrong are dropped: the caller makes them again (tenirLesGroupesDemandes).
void BasePostgres::refaireLesComptes() {
    EcriturePg ecriture(cx());
    for (const CompteFaux& f : comptesFaux())
        tenirLeComptePg(cx(), f.table);
    tenirLesComptesPg(cx());
    for (const QString& table : groupesFaux())
        oublierLesGroupesPg(cx(), table);
    ecriture.valider();
}

} // namespace miravel::moteur
