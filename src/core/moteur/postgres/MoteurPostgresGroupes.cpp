// Grouped counts kept by a shared survey: for each counted field, how many fiches share each
// key of the population fields (each a field's shown text, or its last characters) and each
// answer. A statistics run then reads a few thousand groups instead of every fiche.
//
// Statement triggers with transition tables move them in the writer's transaction, whichever
// program writes: a COPY of a million fiches adds its groups in one grouped statement, not a
// million row triggers. As with the row counts (MoteurPostgresComptes.cpp), a single row per
// group would have every writer saving a fiche of the same year and sex queue until the other's
// commit, and two writers touching groups in different orders could deadlock: each statement
// therefore adds rows of its own (+n, -n), which nobody waits for, and a group is their sum.
// A reader outside any write folds them when they grow.
//
// They are a cache of the fiches, never the survey itself. They are read only while the list
// of what they are kept for, the table's four triggers (firing ALWAYS, their function exactly as
// this version writes it for the table's fields as they are now) and the guard of the groups are
// in place, and while each field's groups add up to the fiches. Any write to them that is not
// theirs throws them all away; a field dropped or renamed under them takes them out of use at
// the next write, which still goes through. Groups that cannot be used are made again by the
// survey's owner at its next opening for work; meanwhile, and for any account that may not read
// them, the server counts the fiches themselves.

#include "MoteurPostgresInterne.h"
#include "Textes.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <libpq-fe.h>
#include <limits>

namespace miravel::moteur {

namespace {

const QStringList kDeclencheurs = {
    QStringLiteral("__groupes_ajout"), QStringLiteral("__groupes_retrait"),
    QStringLiteral("__groupes_changement"), QStringLiteral("__groupes_vidage")};
const QString kGardien = QStringLiteral("__groupes_gardien");
const QString kFonctionGardien = QStringLiteral("__garder_groupes");
const QString kFonctionTasser = QStringLiteral("__tasser_groupes");
// Set for its transaction by whoever writes the groups on purpose.
const QString kReglage = QStringLiteral("miravel.groupes");
// Past this many rows beyond one a group, a reader folds them.
constexpr long long kLignesEnTrop = 256;
// The server plans a grouping set by hashing, one pass over the rows, only when it expects its
// groups to fit in this memory; it expects about as many groups as rows, where a survey has a
// few thousand, and would otherwise sort the rows again for each counted field: several times
// slower for a million fiches. The groups really take what they hold, a few megabytes.
const QString kMemoireDesGroupes = QStringLiteral("'1GB'");

// What a table's groups are kept for: the population fields (with how each is reduced) and
// the fields counted, by their exact names.
using Tenue = GroupesATenir;

QString schema(ConnexionPg& cx) {
    return cx.citer(textePg(cx.executer(QStringLiteral("SELECT current_schema()")).get(), 0, 0));
}

QString oidDe(ConnexionPg& cx, const QString& table) {
    return textePg(cx.executer(QStringLiteral("SELECT $1::regclass::oid"), {cx.citer(table)}).get(),
                   0, 0);
}

// The function run by a table's triggers: one per table, since it names the table's fields.
QString nomFonction(const QString& oid) {
    return QStringLiteral("__grouper_") + oid;
}

bool existe(ConnexionPg& cx, const QString& table) {
    return textePg(
               cx.executer(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {cx.citer(table)})
                   .get(),
               0, 0) == QLatin1String("t");
}

bool lisibles(ConnexionPg& cx) {
    return textePg(
               cx.executer(QStringLiteral("SELECT coalesce(has_table_privilege(to_regclass($1), "
                                          "'SELECT') AND has_table_privilege(to_regclass($2), "
                                          "'SELECT'), false)"),
                           {cx.citer(kTableGroupesPg), cx.citer(kTableGroupesTenusPg)})
                   .get(),
               0, 0) == QLatin1String("t");
}

// The groups written on purpose, until the end of the transaction.
void ecrireLesGroupes(ConnexionPg& cx, bool oui) {
    cx.executer(QStringLiteral("SELECT set_config($1, $2, true)"),
                {kReglage, oui ? QStringLiteral("oui") : QString()});
}

// ---------------------------------------------------------------------------------------------
// What a row's key and answers are, said once in SQL, for the triggers and for every build.

// A field's stored text, whatever the writer's date style: "" for NULL, a date as yyyy-mm-dd.
QString stocke(const DefinitionChamp& champ, const QString& colonne) {
    return champ.type == TypeChamp::Date
               ? QStringLiteral("coalesce(to_char(%1, 'YYYY-MM-DD'), '')").arg(colonne)
               : QStringLiteral("coalesce(%1::text, '')").arg(colonne);
}

// A population field's part of the key: its stored text, or the last characters of its shown
// text. A date is shown dd/mm/yyyy: up to four characters, they are the end of its year.
QString partieDeCle(const ChampDePopulation& p, const DefinitionChamp& champ,
                    const QString& colonne) {
    const int n = p.derniersCaracteres;
    if (n <= 0)
        return stocke(champ, colonne);
    const QString nombre = QString::number(n);
    if (champ.type != TypeChamp::Date)
        return QStringLiteral("right(%1, %2)").arg(stocke(champ, colonne), nombre);
    return QStringLiteral("coalesce(right(to_char(%1, '%2'), %3), '')")
        .arg(colonne, n <= 4 ? QStringLiteral("YYYY") : QStringLiteral("DD/MM/YYYY"), nombre);
}

const DefinitionChamp* champExact(const std::vector<DefinitionChamp>& champs, const QString& nom) {
    const DefinitionChamp* champ = trouverChamp(champs, nom);
    return champ && champ->nom == nom ? champ : nullptr;
}

// Each row of `source` (aliased r) as its key, its counted answers and `signe`.
QString lignesDe(ConnexionPg& cx, const Tenue& t, const std::vector<DefinitionChamp>& champs,
                 const QString& source, int signe) {
    QStringList colonnes;
    for (std::size_t i = 0; i < t.population.size(); ++i)
        colonnes << QStringLiteral("%1 AS k%2")
                        .arg(partieDeCle(t.population[i], *champExact(champs, t.population[i].nom),
                                         QStringLiteral("r.") + cx.citer(t.population[i].nom)))
                        .arg(i);
    for (qsizetype i = 0; i < t.comptes.size(); ++i)
        colonnes << QStringLiteral("%1 AS v%2")
                        .arg(stocke(*champExact(champs, t.comptes[i]),
                                    QStringLiteral("r.") + cx.citer(t.comptes[i])))
                        .arg(i);
    colonnes << QStringLiteral("%1 AS n").arg(signe);
    return QStringLiteral("SELECT %1 FROM %2 r").arg(colonnes.join(u','), source);
}

// The groups of `lignes` (lignesDe()) as rows of the groups' table, in one pass: one grouping
// set for the population alone, one more for each counted field. The key's parts are grouped
// as they are, and only then made an array: hashing arrays costs a fifth more.
QString groupesDe(ConnexionPg& cx, const Tenue& t, const QString& oid, const QString& lignes) {
    QStringList k;
    for (std::size_t i = 0; i < t.population.size(); ++i)
        k << QStringLiteral("k%1").arg(i);
    QStringList ensembles{u'(' + k.join(u',') + u')'}, champ, valeur;
    for (qsizetype i = 0; i < t.comptes.size(); ++i) {
        const QString v = QStringLiteral("v%1").arg(i);
        ensembles << u'(' + (k + QStringList{v}).join(u',') + u')';
        champ << QStringLiteral("WHEN GROUPING(%1) = 0 THEN %2").arg(v, cx.litteral(t.comptes[i]));
        valeur << QStringLiteral("WHEN GROUPING(%1) = 0 THEN %1").arg(v);
    }
    const auto choix = [](const QStringList& cas) {
        return cas.isEmpty() ? QStringLiteral("''")
                             : QStringLiteral("CASE %1 ELSE '' END").arg(cas.join(u' '));
    };
    return QStringLiteral("SELECT %1::oid, %2, ARRAY[%6]::text[], %3, sum(n) FROM (%4) x GROUP "
                          "BY GROUPING SETS (%5) HAVING sum(n) <> 0")
        .arg(oid, choix(champ), choix(valeur), lignes, ensembles.join(u','), k.join(u','));
}

QString insertion(const QString& groupes) {
    return QStringLiteral("INSERT INTO %1 (table_oid, champ, cles, valeur, nombre) ").arg(groupes);
}

// The body of the table's trigger function, as it is made and as it must be found.
QString corpsDeFonction(ConnexionPg& cx, const QString& s, const QString& oid, const Tenue& t,
                        const std::vector<DefinitionChamp>& champs) {
    const QString groupes = s + u'.' + cx.citer(kTableGroupesPg);
    const QString tenus = s + u'.' + cx.citer(kTableGroupesTenusPg);
    const QString ajout = lignesDe(cx, t, champs, QStringLiteral("nouvelles"), 1);
    const QString retrait = lignesDe(cx, t, champs, QStringLiteral("anciennes"), -1);
    return QStringLiteral(R"(
BEGIN
    -- Groups dropped by hand never stop a write: they are made again from the fiches.
    IF to_regclass(%1) IS NULL OR to_regclass(%2) IS NULL THEN
        RETURN NULL;
    END IF;
    IF TG_OP = 'TRUNCATE' THEN
        -- A fold under way would put back, after this, the rows it took: wait for it.
        LOCK TABLE %3 IN SHARE ROW EXCLUSIVE MODE;
        DELETE FROM %3 WHERE table_oid = %4;
    ELSIF TG_OP = 'INSERT' THEN
        %5%6;
    ELSIF TG_OP = 'DELETE' THEN
        %5%7;
    ELSE
        %5%8;
    END IF;
    RETURN NULL;
EXCEPTION WHEN syntax_error_or_access_rule_violation THEN
    -- A field they read was dropped or renamed by another program: out of use, the write goes on.
    DELETE FROM %9 WHERE table_oid = %4;
    RETURN NULL;
END
)")
        .arg(cx.litteral(groupes), cx.litteral(tenus), groupes, oid, insertion(groupes),
             groupesDe(cx, t, oid, ajout), groupesDe(cx, t, oid, retrait),
             groupesDe(cx, t, oid, ajout + QStringLiteral(" UNION ALL ") + retrait), tenus);
}

// ---------------------------------------------------------------------------------------------

// The tables, the guard and the fold: made once per survey, as this version makes them.
// SECURITY DEFINER so that the clerks' accounts need no right on the groups to write fiches;
// the search path fixed and every name qualified, so nobody's objects stand in.
void creerLesObjets(ConnexionPg& cx, const QString& s) {
    const QString groupes = s + u'.' + cx.citer(kTableGroupesPg);
    const QString tenus = s + u'.' + cx.citer(kTableGroupesTenusPg);
    cx.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_oid oid NOT NULL, champ text "
                               "NOT NULL, cles text[] NOT NULL, valeur text NOT NULL, nombre "
                               "bigint NOT NULL)")
                    .arg(groupes));
    cx.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (table_oid)")
                    .arg(cx.citer(kTableGroupesPg + QStringLiteral("_table")), groupes));
    cx.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (table_oid oid PRIMARY KEY, "
                               "population text[] NOT NULL, reductions integer[] NOT NULL, "
                               "comptes text[] NOT NULL)")
                    .arg(tenus));
    // Takes only the rows no transaction under way holds, so it never waits.
    cx.executer(QStringLiteral(R"(CREATE OR REPLACE FUNCTION %1.%2(t oid) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $corps$
    SELECT set_config('%4', 'oui', true);
    WITH prises AS (
        SELECT ctid FROM %3 WHERE table_oid = t FOR UPDATE SKIP LOCKED
    ), retirees AS (
        DELETE FROM %3 g USING prises p WHERE g.ctid = p.ctid
        RETURNING g.champ, g.cles, g.valeur, g.nombre
    )
    INSERT INTO %3 (table_oid, champ, cles, valeur, nombre)
    SELECT t, champ, cles, valeur, sum(nombre) FROM retirees GROUP BY champ, cles, valeur
    HAVING sum(nombre) <> 0;
$corps$)")
                    .arg(s, cx.citer(kFonctionTasser), groupes, kReglage));
    // Writes made by the triggers run inside them; any other that does not say it is ours
    // throws every group away.
    cx.executer(QStringLiteral(R"(CREATE OR REPLACE FUNCTION %1.%2() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $corps$
BEGIN
    IF pg_trigger_depth() = 1 AND coalesce(current_setting('%5', true), '') <> 'oui' THEN
        DELETE FROM %4;
        DELETE FROM %3;
    END IF;
    RETURN NULL;
END
$corps$)")
                    .arg(s, cx.citer(kFonctionGardien), groupes, tenus, kReglage));
    for (const QString& cible : {groupes, tenus}) {
        cx.executer(
            QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(cx.citer(kGardien), cible));
        cx.executer(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR "
                                   "TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3.%4()")
                        .arg(cx.citer(kGardien), cible, s, cx.citer(kFonctionGardien)));
        cx.executer(QStringLiteral("ALTER TABLE %1 ENABLE ALWAYS TRIGGER %2")
                        .arg(cible, cx.citer(kGardien)));
    }
}

void supprimerDeclencheurs(ConnexionPg& cx, const QString& table) {
    for (const QString& nom : kDeclencheurs)
        cx.executer(
            QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(cx.citer(nom), cx.citer(table)));
}

// What the kept list says of the table, when every field it names is one of the table's, once.
std::optional<Tenue> decoderTenue(const QString& population, const QString& reductions,
                                  const QString& comptes,
                                  const std::vector<DefinitionChamp>& champs) {
    const QJsonArray noms = QJsonDocument::fromJson(population.toUtf8()).array();
    const QJsonArray nombres = QJsonDocument::fromJson(reductions.toUtf8()).array();
    if (noms.size() != nombres.size())
        return std::nullopt;
    Tenue t;
    for (qsizetype i = 0; i < noms.size(); ++i) {
        const QString nom = noms[i].toString();
        if (!champExact(champs, nom))
            return std::nullopt;
        t.population.push_back({nom, nombres[i].toInt(), std::nullopt});
    }
    for (const QJsonValue c : QJsonDocument::fromJson(comptes.toUtf8()).array()) {
        if (!champExact(champs, c.toString()) || t.comptes.contains(c.toString()))
            return std::nullopt;
        t.comptes << c.toString();
    }
    return t;
}

// The table's kept list, when it, the table's triggers and their function, and the guard are
// exactly as this version makes them for the table's fields as they are now.
std::optional<Tenue> tenueConforme(ConnexionPg& cx, const QString& table,
                                   const std::vector<DefinitionChamp>& champs) {
    if (!existe(cx, kTableGroupesPg) || !existe(cx, kTableGroupesTenusPg) || !lisibles(cx))
        return std::nullopt;
    const ResultatPg r = cx.executer(
        QStringLiteral(
            "SELECT array_to_json(g.population), array_to_json(g.reductions), "
            "array_to_json(g.comptes), f.prosrc, g.table_oid FROM %1 g JOIN pg_proc f ON f.proname "
            "= '__grouper_' || g.table_oid AND f.pronamespace = current_schema()::regnamespace "
            "WHERE g.table_oid = $1::regclass AND (SELECT count(*) FROM pg_trigger d WHERE "
            "d.tgenabled = 'A' AND ((d.tgrelid = $1::regclass AND d.tgname = ANY ($2::text[]) "
            "AND d.tgfoid = f.oid) OR (d.tgrelid IN ($3::regclass, $4::regclass) AND d.tgname "
            "= $5))) = %2")
            .arg(cx.citer(kTableGroupesTenusPg), QString::number(kDeclencheurs.size() + 2)),
        {cx.citer(table), u'{' + kDeclencheurs.join(u',') + u'}', cx.citer(kTableGroupesPg),
         cx.citer(kTableGroupesTenusPg), kGardien});
    if (PQntuples(r.get()) != 1)
        return std::nullopt;
    auto t = decoderTenue(textePg(r.get(), 0, 0), textePg(r.get(), 0, 1), textePg(r.get(), 0, 2),
                          champs);
    if (!t || textePg(r.get(), 0, 3) !=
                  corpsDeFonction(cx, schema(cx), textePg(r.get(), 0, 4), *t, champs))
        return std::nullopt;
    return t;
}

long long nombreDeFiches(ConnexionPg& cx, const QString& table) {
    if (const auto garde = compteGardePg(cx, table))
        return *garde;
    return textePg(
               cx.executer(QStringLiteral("SELECT count(*) FROM %1").arg(cx.citer(table))).get(), 0,
               0)
        .toLongLong();
}

// A kept group: the counted field ("" for the population alone), the key's parts, the answer,
// and how many fiches it holds.
struct Groupe {
    QString champ;
    QStringList cles;
    QString valeur;
    long long nombre = 0;
};

// The kept groups of `table`, for the fields `champs` only (and the population's own), summed,
// and how many rows hold them.
struct Lus {
    std::vector<Groupe> groupes;
    long long lignes = 0;
};

// A text array as the server reads it: every element quoted.
QString tableauDeTextes(const QStringList& textes) {
    QStringList cites;
    for (QString t : textes)
        cites
            << u'"' +
                   t.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) +
                   u'"';
    return u'{' + cites.join(u',') + u'}';
}

// Only the groups whose key's part `place` holds `texte`.
struct Filtre {
    std::size_t place = 0;
    QString texte;
};

// The rows come as the statements wrote them, several a group: summed here, where a few
// thousand groups cost less than the server's grouping of them. A key with another number of
// parts than the population's is kept apart, and fails the totals.
Lus lireGroupes(ConnexionPg& cx, const QString& table, const Tenue& t, const QStringList& champs,
                const std::optional<Filtre>& filtre = std::nullopt) {
    QStringList parties;
    for (std::size_t i = 1; i <= t.population.size(); ++i)
        parties << QStringLiteral("cles[%1]").arg(i);
    std::vector<std::optional<QString>> valeurs{cx.citer(table),
                                                tableauDeTextes(QStringList{QString()} + champs)};
    QString condition;
    if (filtre) {
        condition = QStringLiteral(" AND strpos(cles[%1], $3) > 0").arg(filtre->place + 1);
        valeurs.push_back(filtre->texte);
    }
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT champ, valeur, nombre, cardinality(cles)%1 FROM %2 WHERE table_oid "
                       "= $1::regclass AND champ = ANY ($2::text[])%3")
            .arg(parties.isEmpty() ? QString() : u',' + parties.join(u','),
                 cx.citer(kTableGroupesPg), condition),
        valeurs);
    Lus lus;
    QHash<QByteArray, std::size_t> places;
    QByteArray cle;
    const int colonnes = PQnfields(r.get());
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        cle.clear();
        for (int c = 0; c < colonnes; ++c)
            if (c != 2)
                cle.append(PQgetvalue(r.get(), i, c), PQgetlength(r.get(), i, c)).append('\0');
        const long long nombre = QByteArray(PQgetvalue(r.get(), i, 2)).toLongLong();
        ++lus.lignes;
        const auto trouve = places.constFind(cle);
        if (trouve != places.constEnd()) {
            lus.groupes[*trouve].nombre += nombre;
            continue;
        }
        places.insert(cle, lus.groupes.size());
        Groupe g{textePg(r.get(), i, 0), {}, textePg(r.get(), i, 1), nombre};
        if (textePg(r.get(), i, 3).toLongLong() == qsizetype(t.population.size()))
            for (int c = 4; c < colonnes; ++c)
                g.cles << textePg(r.get(), i, c);
        else
            g.cles = QStringList(qsizetype(t.population.size()) + 1); // never a valid key
        lus.groupes.push_back(std::move(g));
    }
    return lus;
}

// Each field read is in the groups of every fiche once: its groups add up to the fiches (summed
// by the server, whatever the groups read), none read below zero, every key read of the
// population's shape. Counts emptied or changed fail here.
bool totauxPlausibles(ConnexionPg& cx, const QString& table, const Lus& lus, const Tenue& t,
                      const QStringList& champs) {
    for (const Groupe& g : lus.groupes)
        if (g.nombre < 0 || g.cles.size() != qsizetype(t.population.size()))
            return false;
    const long long fiches = nombreDeFiches(cx, table);
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT champ, sum(nombre) FROM %1 WHERE table_oid = $1::regclass AND "
                       "champ = ANY ($2::text[]) GROUP BY champ HAVING sum(nombre) <> 0")
            .arg(cx.citer(kTableGroupesPg)),
        {cx.citer(table), tableauDeTextes(QStringList{QString()} + champs)});
    const int sommes = PQntuples(r.get());
    for (int i = 0; i < sommes; ++i)
        if (textePg(r.get(), i, 1).toLongLong() != fiches)
            return false;
    return sommes == (fiches == 0 ? 0 : champs.size() + 1);
}

// Outside any write, a refusal undoes nothing else: the rows are folded another time.
void tasserSiBesoin(ConnexionPg& cx, const QString& table, const Lus& lus) {
    if (cx.profondeur != 0 || lus.lignes <= qsizetype(lus.groupes.size()) + kLignesEnTrop)
        return;
    try {
        cx.executer(QStringLiteral("SELECT %1($1::regclass)").arg(cx.citer(kFonctionTasser)),
                    {cx.citer(table)});
    } catch (const ErreurMoteur& e) {
        if (e.nature() == ErreurMoteur::Nature::ServeurInjoignable)
            throw;
    }
}

bool proprietaire(ConnexionPg& cx) {
    return textePg(cx.executer(QStringLiteral("SELECT pg_has_role(relowner, 'USAGE') FROM "
                                              "pg_class WHERE oid = $1::regclass"),
                               {cx.citer(kTableMarque)})
                       .get(),
                   0, 0) == QLatin1String("t");
}

// Counts `table` as it stands into its groups, then from now on through its triggers. The
// table is locked first so that no fiche is written between the count and the triggers.
void construire(ConnexionPg& cx, const QString& table, const Tenue& t,
                const std::vector<DefinitionChamp>& champs) {
    const QString s = schema(cx);
    const QString cible = cx.citer(table);
    cx.executer(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(cible));
    creerLesObjets(cx, s);
    const QString oid = oidDe(cx, table);
    const QString groupes = s + u'.' + cx.citer(kTableGroupesPg);
    supprimerDeclencheurs(cx, table);
    cx.executer(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(groupes));
    ecrireLesGroupes(cx, true);
    cx.executer(QStringLiteral("DELETE FROM %1 WHERE table_oid = %2").arg(groupes, oid));
    cx.executer(QStringLiteral("DELETE FROM %1 WHERE table_oid = %2")
                    .arg(cx.citer(kTableGroupesTenusPg), oid));
    QStringList population, reductions;
    for (const ChampDePopulation& p : t.population) {
        population << cx.litteral(p.nom);
        reductions << QString::number(p.derniersCaracteres);
    }
    QStringList comptes;
    for (const QString& c : t.comptes)
        comptes << cx.litteral(c);
    cx.executer(QStringLiteral("INSERT INTO %1 VALUES (%2, ARRAY[%3]::text[], "
                               "ARRAY[%4]::integer[], ARRAY[%5]::text[])")
                    .arg(cx.citer(kTableGroupesTenusPg), oid, population.join(u','),
                         reductions.join(u','), comptes.join(u',')));
    cx.executer(QStringLiteral("SET LOCAL work_mem = %1").arg(kMemoireDesGroupes));
    cx.executer(insertion(groupes) + groupesDe(cx, t, oid, lignesDe(cx, t, champs, cible, 1)));
    cx.executer(QStringLiteral("SET LOCAL work_mem = DEFAULT"));
    ecrireLesGroupes(cx, false);
    const QString fonction = s + u'.' + cx.citer(nomFonction(oid));
    cx.executer(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql "
                               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET "
                               "work_mem = %2 AS %3")
                    .arg(fonction, kMemoireDesGroupes,
                         cx.litteral(corpsDeFonction(cx, s, oid, t, champs))));
    const QString quand[] = {
        QStringLiteral("INSERT ON %1 REFERENCING NEW TABLE AS nouvelles"),
        QStringLiteral("DELETE ON %1 REFERENCING OLD TABLE AS anciennes"),
        QStringLiteral("UPDATE ON %1 REFERENCING OLD TABLE AS anciennes NEW TABLE AS nouvelles"),
        QStringLiteral("TRUNCATE ON %1"),
    };
    for (qsizetype i = 0; i < kDeclencheurs.size(); ++i) {
        cx.executer(QStringLiteral("CREATE TRIGGER %1 AFTER %2 FOR EACH STATEMENT EXECUTE "
                                   "FUNCTION %3()")
                        .arg(cx.citer(kDeclencheurs[i]), quand[i].arg(cible), fonction));
        cx.executer(QStringLiteral("ALTER TABLE %1 ENABLE ALWAYS TRIGGER %2")
                        .arg(cible, cx.citer(kDeclencheurs[i])));
    }
}

} // namespace

void oublierLesGroupesPg(ConnexionPg& cx, const QString& table) {
    if (!existe(cx, kTableGroupesTenusPg) || !existe(cx, kTableGroupesPg))
        return;
    const QString oid = oidDe(cx, table);
    supprimerDeclencheurs(cx, table);
    ecrireLesGroupes(cx, true);
    for (const QString& cache : {kTableGroupesPg, kTableGroupesTenusPg})
        cx.executer(
            QStringLiteral("DELETE FROM %1 WHERE table_oid = %2").arg(cx.citer(cache), oid));
    ecrireLesGroupes(cx, false);
    cx.executer(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(cx.citer(nomFonction(oid))));
}

bool BasePostgres::tenirLesGroupes(const QString& table, const GroupesATenir& groupes) {
    const QString exacte = tableExacte(table);
    const std::vector<DefinitionChamp> champs = Fields(exacte);
    // A server groups by any number of last characters.
    const auto demande =
        groupesExacts(groupes.population, groupes.comptes, champs, std::numeric_limits<int>::max());
    if (!demande)
        return false;
    std::optional<Tenue> tenue;
    {
        // Kept as this version keeps them is enough here: every opening for work asks, and
        // reading every group to add up their totals made a screen's opening five times
        // longer. Whoever reads the groups checks their totals first; any write to them that is
        // not their triggers' throws them all away, which this check then finds.
        EcriturePg lecture(cx(), EcriturePg::Genre::Lecture);
        tenue = tenueConforme(cx(), exacte, champs);
        lecture.valider();
    }
    const auto aFaire = groupesAFaire(tenue, *demande);
    if (!aFaire)
        return true;
    // Only the survey's owner may add triggers: anyone else reads the fiches meanwhile.
    if (lectureSeule() || !proprietaire(cx()))
        return false;
    const Tenue& nouvelle = *aFaire;
    EcriturePg ecriture(cx());
    construire(cx(), exacte, nouvelle, champs);
    ecriture.valider();
    return true;
}

bool BasePostgres::lireLesGroupesGardes(
    const QString& table, const std::vector<ChampDePopulation>& population,
    const QStringList& criteres,
    const std::function<void(const QStringList& cles, int critere, const QString& valeur,
                             long long nombre)>& groupe) {
    const std::vector<DefinitionChamp> champs = Fields(table);
    const auto demande =
        groupesExacts(population, criteres, champs, std::numeric_limits<int>::max());
    if (!demande)
        return false;
    Lus lus;
    std::optional<Tenue> tenue;
    // Each population field asked for: its place in the kept key.
    std::vector<std::size_t> places;
    std::optional<Filtre> filtre;
    long long fiches = 0;
    {
        // The checks and the read see the same state.
        EcriturePg lecture(cx(), EcriturePg::Genre::Lecture);
        tenue = tenueConforme(cx(), table, champs);
        if (!tenue)
            return false;
        for (const QString& critere : demande->comptes)
            if (!tenue->comptes.contains(critere))
                return false;
        for (const ChampDePopulation& p : demande->population) {
            const auto trouvee = std::find_if(
                tenue->population.cbegin(), tenue->population.cend(), [&](const auto& q) {
                    return q.nom == p.nom && q.derniersCaracteres == p.derniersCaracteres;
                });
            if (trouvee == tenue->population.cend())
                return false;
            places.push_back(std::size_t(trouvee - tenue->population.cbegin()));
        }
        // Only the groups of the first population field's text asked for are read: the others
        // come as one group of empty keys. A date's whole part is kept as it is stored.
        if (!population.empty() && population[0].contient && !population[0].contient->isEmpty() &&
            (demande->population[0].derniersCaracteres > 0 ||
             champExact(champs, demande->population[0].nom)->type != TypeChamp::Date))
            filtre = Filtre{places[0], *population[0].contient};
        lus = lireGroupes(cx(), table, *tenue, demande->comptes, filtre);
        if (!totauxPlausibles(cx(), table, lus, *tenue, demande->comptes))
            return false;
        fiches = nombreDeFiches(cx(), table);
        lecture.valider();
    }
    tasserSiBesoin(cx(), table, lus);
    const auto montre = [](const DefinitionChamp* champ, const QString& stocke) {
        return champ && champ->type == TypeChamp::Date && !stocke.isEmpty() ? isoVersDate(stocke)
                                                                            : stocke;
    };
    std::vector<const DefinitionChamp*> population_;
    for (const ChampDePopulation& p : demande->population)
        population_.push_back(p.derniersCaracteres > 0 ? nullptr : champExact(champs, p.nom));
    std::vector<const DefinitionChamp*> definitions;
    for (const QString& critere : criteres)
        definitions.push_back(trouverChamp(champs, critere));
    // The groups of the fields asked for, summed over the population fields not asked for.
    QHash<std::pair<int, QStringList>, long long> sommes; // (critere, cles + valeur)
    long long dansLesGroupes = 0;
    for (const Groupe& g : lus.groupes) {
        if (g.nombre == 0)
            continue;
        QStringList cles;
        for (std::size_t i = 0; i < places.size(); ++i)
            cles << montre(population_[i], g.cles[qsizetype(places[i])]);
        if (g.champ.isEmpty()) {
            dansLesGroupes += g.nombre;
            sommes[{-1, cles + QStringList{QString()}}] += g.nombre;
            continue;
        }
        for (std::size_t k = 0; k < definitions.size(); ++k)
            if (definitions[k]->nom == g.champ)
                sommes[{int(k), cles + QStringList{montre(definitions[k], g.valeur)}}] += g.nombre;
    }
    for (auto it = sommes.cbegin(); it != sommes.cend(); ++it) {
        QStringList cles = it.key().second;
        const QString valeur = cles.takeLast();
        groupe(cles, it.key().first, valeur, it.value());
    }
    if (filtre && fiches > dansLesGroupes)
        groupe(QStringList(qsizetype(places.size())), -1, QString(), fiches - dansLesGroupes);
    return true;
}

// The kept groups against the fiches counted again, each table in one snapshot.
QStringList BasePostgres::groupesFaux() {
    QStringList faux;
    for (const QString& table : tables()) {
        EcriturePg lecture(cx(), EcriturePg::Genre::Lecture);
        const std::vector<DefinitionChamp> champs = champsDeTablePg(cx(), table);
        const auto tenue = tenueConforme(cx(), table, champs);
        if (!tenue)
            continue; // not in use: nothing is read from them
        const QString oid = oidDe(cx(), table);
        const QString gardes =
            QStringLiteral("SELECT table_oid, champ, cles, valeur, sum(nombre) FROM %1 WHERE "
                           "table_oid = %2 GROUP BY 1, 2, 3, 4 HAVING sum(nombre) <> 0")
                .arg(cx().citer(kTableGroupesPg), oid);
        const QString reels =
            groupesDe(cx(), *tenue, oid, lignesDe(cx(), *tenue, champs, cx().citer(table), 1));
        const ResultatPg r = cx().executer(
            QStringLiteral("SELECT count(*) FROM (((%1) EXCEPT ALL (%2)) UNION ALL ((%2) EXCEPT "
                           "ALL (%1))) d")
                .arg(gardes, reels));
        lecture.valider();
        if (textePg(r.get(), 0, 0) != QLatin1String("0"))
            faux << table;
    }
    return faux;
}

} // namespace miravel::moteur
