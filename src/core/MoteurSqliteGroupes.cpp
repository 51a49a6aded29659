// The counts the statistics need, kept by the survey itself: for each counted field, how many
// rows share each key of the population fields (the birth year, the sex) and each answer.
// Triggers move them in the transaction of every insert, delete and update, whichever program
// writes; a statistics run then reads some thousand groups instead of every fiche. What the key
// of a row is, is said once, in SQL (expressionCle), for the triggers and for every build.

#include "MoteurCommun.h"
#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <map>

namespace miravel::moteur {

namespace {

// The unit-separator character, the same one as char(31) in the SQL that expressionCle builds. It
// joins the stored lists of population fields and counted fields. It also joins key and answer in
// the in-memory group keys, so a stored key can be split back into its parts.
const QChar kSeparateur(0x1f);

// What a table's groups are kept for: the population fields (with how each is reduced) and
// the fields counted, by their exact names.
struct Tenue {
    // Order matters: a row's key is these fields' parts in this order, and memePopulation and
    // compterParGroupes compare them position by position.
    std::vector<ChampDePopulation> population;
    // The empty name, for the population's own groups, is never stored here; every caller prepends
    // QString() itself.
    QStringList comptes;
};

// Looks only at sqlite_schema of the connection's main schema. A missing count reads as 0, so a
// failed read gives false.
bool tableExisteIci(Connexion& cx, const QString& nom) {
    Requete r(cx, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                 "name = ?1"));
    r.lier(1, nom);
    return r.premierEntier().value_or(0) > 0;
}

// The primary key on (table, field, key, answer) gives one row per group, which is what lets the
// ON CONFLICT clauses in the triggers and in ajouterLesLignes add to an existing group instead of
// duplicating it. The second table holds one row per kept table.
void creerTables(Connexion& cx) {
    Requete(cx, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (nom_table TEXT NOT NULL, champ "
                               "TEXT NOT NULL, cle TEXT NOT NULL, valeur TEXT NOT NULL, nombre "
                               "INTEGER NOT NULL, PRIMARY KEY (nom_table, champ, cle, valeur))")
                    .arg(citerIdentifiant(kTableGroupes)))
        .executer();
    Requete(cx, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (nom_table TEXT PRIMARY KEY, "
                               "population TEXT NOT NULL, comptes TEXT NOT NULL)")
                    .arg(citerIdentifiant(kTableGroupesTenus)))
        .executer();
}

// Returns nothing both when no table is kept yet and when this table has no row. Each stored
// population entry carries a two-character prefix: "4:naissance" gives the name "naissance",
// reduced to its last four characters, while "0:sexe" gives "sexe", unreduced.
std::optional<Tenue> lireTenue(Connexion& cx, const QString& table) {
    if (!tableExisteIci(cx, kTableGroupesTenus))
        return std::nullopt;
    Requete r(cx, QStringLiteral("SELECT population, comptes FROM %1 WHERE nom_table = ?1")
                      .arg(citerIdentifiant(kTableGroupesTenus)));
    r.lier(1, table);
    const auto ligne = r.premiereLigne();
    if (!ligne)
        return std::nullopt;
    Tenue t;
    for (const QString& p :
         ligne->at(0).valeur.value_or(QString()).split(kSeparateur, Qt::SkipEmptyParts))
        t.population.push_back({p.mid(2), p.startsWith(u'4'), std::nullopt});
    t.comptes = ligne->at(1).valeur.value_or(QString()).split(kSeparateur, Qt::SkipEmptyParts);
    return t;
}

// INSERT OR REPLACE overwrites the earlier row for the table. Population [{sexe, no reduction},
// {naissance, four last}] is stored as "0:sexe", the separator, then "4:naissance".
void ecrireTenue(Connexion& cx, const QString& table, const Tenue& t) {
    QStringList population;
    for (const ChampDePopulation& p : t.population)
        population << (p.quatreDerniersCaracteres ? QStringLiteral("4:") : QStringLiteral("0:")) +
                          p.nom;
    Requete r(cx, QStringLiteral("INSERT OR REPLACE INTO %1 (nom_table, population, comptes) "
                                 "VALUES (?1, ?2, ?3)")
                      .arg(citerIdentifiant(kTableGroupesTenus)));
    r.lier(1, table);
    r.lier(2, population.join(kSeparateur));
    r.lier(3, t.comptes.join(kSeparateur));
    r.executer();
}

// Removes the table's counts and its kept settings, but leaves its triggers alone; each caller
// drops them first.
void oublierTenue(Connexion& cx, const QString& table) {
    for (const QString& cachee : {kTableGroupes, kTableGroupesTenus}) {
        Requete r(
            cx,
            QStringLiteral("DELETE FROM %1 WHERE nom_table = ?1").arg(citerIdentifiant(cachee)));
        r.lier(1, table);
        r.executer();
    }
}

// The index into this array is the same as the index into corps and quand in creerDeclencheurs.
// Its three entries are the 3 that declencheursPresents expects to find.
const char* const kEvenements[] = {"ajout", "retrait", "changement"};

QString nomDeclencheur(const QString& table, const char* evenement) {
    return QStringLiteral("%1_%2_%3").arg(kTableGroupes, QLatin1String(evenement), table);
}

// True only when all three triggers exist on the table. With any one missing, some writes went
// uncounted, so the groups are treated as not kept.
bool declencheursPresents(Connexion& cx, const QString& table) {
    Requete r(cx, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND "
                                 "tbl_name = ?1 AND name IN (?2, ?3, ?4)"));
    r.lier(1, table);
    for (int i = 0; i < 3; ++i)
        r.lier(i + 2, nomDeclencheur(table, kEvenements[i]));
    return r.premierEntier().value_or(0) == 3;
}

// IF EXISTS lets this run whether the triggers were made or not.
void supprimerDeclencheurs(Connexion& cx, const QString& table) {
    for (const char* evenement : kEvenements)
        Requete(cx, QStringLiteral("DROP TRIGGER IF EXISTS %1")
                        .arg(citerIdentifiant(nomDeclencheur(table, evenement))))
            .executer();
}

// The row's key, as the statistics read it: each population field's shown text, the birth
// date reduced to its last four characters (an ISO date shows as dd/mm/yyyy: its year).
QString expressionCle(const Tenue& t, const std::vector<DefinitionChamp>& champs,
                      const QString& ligne) {
    // Example with sexe plain and naissance a Date reduced to four: the key is sexe's text, then
    // char(31), then the year. A stored "1984-03-12" matches the GLOB and gives substr(1,4) =
    // "1984"; anything else gives its last four characters. NULL becomes ''. Each population name
    // must be found in champs, because the result of trouverChamp is dereferenced.
    QStringList parties;
    for (const ChampDePopulation& p : t.population) {
        const DefinitionChamp* champ = trouverChamp(champs, p.nom);
        const QString v = ligne + u'.' + citerIdentifiant(champ->nom);
        if (!p.quatreDerniersCaracteres)
            parties << QStringLiteral("CAST(coalesce(%1, '') AS TEXT)").arg(v);
        else if (champ->type == TypeChamp::Date)
            parties << QStringLiteral("CASE WHEN %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9]"
                                      "[0-9]' THEN substr(%1, 1, 4) ELSE substr(CAST(coalesce(%1, "
                                      "'') AS TEXT), -4) END")
                           .arg(v);
        else
            parties << QStringLiteral("substr(CAST(coalesce(%1, '') AS TEXT), -4)").arg(v);
    }
    // With no population field, every row shares the key ''.
    return parties.isEmpty() ? QStringLiteral("''")
                             : parties.join(QStringLiteral(" || char(31) || "));
}

// A counted field's stored text ("" for NULL); "" for the population's own groups.
QString expressionValeur(const QString& champ, const QString& ligne) {
    // Example: champ "etat" on NEW gives CAST(coalesce(NEW."etat", '') AS TEXT), quoted by
    // citerIdentifiant.
    return champ.isEmpty() ? QStringLiteral("''")
                           : QStringLiteral("CAST(coalesce(%1.%2, '') AS TEXT)")
                                 .arg(ligne, citerIdentifiant(champ));
}

// Each trigger body has one statement per group list: the population's own plus each counted
// field. Table and field names are put in as literals because a trigger body takes no bound
// parameters. A delete only lowers nombre, so a group that falls to 0 stays as a row; readers skip
// such rows with nombre <> 0.
void creerDeclencheurs(Connexion& cx, const QString& table, const Tenue& t,
                       const std::vector<DefinitionChamp>& champs) {
    // The leading empty name is the population's own count, with answer ''.
    const QStringList groupes = QStringList{QString()} + t.comptes;
    const auto plus = [&](const QString& ligne) {
        QString sql;
        for (const QString& champ : groupes)
            sql += QStringLiteral("INSERT INTO %1 (nom_table, champ, cle, valeur, nombre) VALUES "
                                  "(%2, %3, %4, %5, 1) ON CONFLICT DO UPDATE SET nombre = "
                                  "nombre + 1; ")
                       .arg(citerIdentifiant(kTableGroupes), litteral(table), litteral(champ),
                            expressionCle(t, champs, ligne), expressionValeur(champ, ligne));
        return sql;
    };
    // Subtracts without inserting: the group of a row being removed or changed was added before,
    // either by an insert trigger or by the build.
    const auto moins = [&](const QString& ligne) {
        QString sql;
        for (const QString& champ : groupes)
            sql += QStringLiteral("UPDATE %1 SET nombre = nombre - 1 WHERE nom_table = %2 AND "
                                  "champ = %3 AND cle = %4 AND valeur = %5; ")
                       .arg(citerIdentifiant(kTableGroupes), litteral(table), litteral(champ),
                            expressionCle(t, champs, ligne), expressionValeur(champ, ligne));
        return sql;
    };
    // Only a change to a field the groups read moves them.
    QStringList lus;
    // The UPDATE OF list holds the population and counted columns, so an update touching none of
    // them fires no trigger.
    for (const ChampDePopulation& p : t.population)
        lus << citerIdentifiant(p.nom);
    for (const QString& champ : t.comptes)
        lus << citerIdentifiant(champ);
    const QString cible = citerIdentifiant(table);
    // Same order as kEvenements: insert adds NEW, delete removes OLD, update removes OLD and then
    // adds NEW, so a row that moves between groups leaves one and joins the other.
    const QString corps[] = {plus(QStringLiteral("NEW")), moins(QStringLiteral("OLD")),
                             moins(QStringLiteral("OLD")) + plus(QStringLiteral("NEW"))};
    const QString quand[] = {QStringLiteral("INSERT"), QStringLiteral("DELETE"),
                             QStringLiteral("UPDATE OF ") + lus.join(u',')};
    // AFTER triggers run inside the writing statement's own transaction, so the counts commit or
    // fail together with the row.
    for (int i = 0; i < 3; ++i)
        Requete(cx, QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN %4 END")
                        .arg(citerIdentifiant(nomDeclencheur(table, kEvenements[i])), quand[i],
                             cible, corps[i]))
            .executer();
}

using Groupes = std::vector<QHash<QString, long long>>; // per field: key + answer -> rows

// Counts the rows of `table` past the hidden key `apres` in the groups of `champs` ("" for the
// population's own), in one read of them.
Groupes compterLesLignes(Connexion& cx, const QString& table, const Tenue& t,
                         const std::vector<DefinitionChamp>& champs, const QStringList& comptes,
                         long long apres) {
    // One column for the key, then one per counted field. With comptes ["", "etat"], each row adds
    // 1 to groupes[0] under key + separator + "" and to groupes[1] under key + separator + its
    // etat. Only rows whose rowid is above apres are read, so passing the smallest long long reads
    // every row.
    QStringList colonnes{expressionCle(t, champs, citerIdentifiant(table))};
    for (const QString& champ : comptes)
        colonnes << expressionValeur(champ, citerIdentifiant(table));
    Requete lecture(cx, QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ?1")
                            .arg(colonnes.join(u','), citerIdentifiant(table)));
    lecture.lier(1, apres);
    Groupes groupes(std::size_t(comptes.size()));
    lecture.parcourir([&](QStringList& valeurs) {
        for (qsizetype i = 0; i < comptes.size(); ++i)
            ++groupes[std::size_t(i)][valeurs[0] + kSeparateur + valeurs[i + 1]];
    });
    return groupes;
}

// The upsert adds onto existing groups, so rows past apres can be counted on top of counts already
// kept.
void ajouterLesLignes(Connexion& cx, const QString& table, const Tenue& t,
                      const std::vector<DefinitionChamp>& champs, const QStringList& comptes,
                      long long apres) {
    const Groupes groupes = compterLesLignes(cx, table, t, champs, comptes, apres);
    Requete ecriture(cx, QStringLiteral("INSERT INTO %1 (nom_table, champ, cle, valeur, nombre) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "
                                        "nombre = nombre + excluded.nombre")
                             .arg(citerIdentifiant(kTableGroupes)));
    for (qsizetype i = 0; i < comptes.size(); ++i)
        for (auto it = groupes[std::size_t(i)].cbegin(); it != groupes[std::size_t(i)].cend();
             ++it) {
            // The key parts are themselves joined by the separator, so the last separator is the
            // one between key and answer.
            const qsizetype coupure = it.key().lastIndexOf(kSeparateur);
            ecriture.lier(1, table);
            ecriture.lier(2, comptes[i]);
            ecriture.lier(3, it.key().left(coupure));
            ecriture.lier(4, it.key().mid(coupure + 1));
            ecriture.lier(5, it.value());
            ecriture.executer();
        }
}

std::vector<DefinitionChamp> champsDeLaTable(Connexion& cx, const QString& table) {
    Requete types(cx, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    types.lier(1, table);
    std::vector<DefinitionChamp> champs;
    for (const auto& ligne : types.lignes())
        champs.push_back(definitionDepuisType(ligne.at(0), ligne.at(1)));
    return champs;
}

// The exact names, or nothing when a field is not in the table.
std::optional<Tenue> nomsExacts(const Tenue& demande, const std::vector<DefinitionChamp>& champs) {
    Tenue t;
    for (const ChampDePopulation& p : demande.population) {
        const DefinitionChamp* champ = trouverChamp(champs, p.nom);
        if (!champ)
            return std::nullopt;
        t.population.push_back({champ->nom, p.quatreDerniersCaracteres, std::nullopt});
    }
    for (const QString& nom : demande.comptes) {
        const DefinitionChamp* champ = trouverChamp(champs, nom);
        if (!champ)
            return std::nullopt;
        if (!t.comptes.contains(champ->nom))
            t.comptes << champ->nom;
    }
    return t;
}

// Both name and reduction must match in the same order, because key parts are positional.
bool memePopulation(const Tenue& a, const Tenue& b) {
    if (a.population.size() != b.population.size())
        return false;
    for (std::size_t i = 0; i < a.population.size(); ++i)
        if (a.population[i].nom != b.population[i].nom ||
            a.population[i].quatreDerniersCaracteres != b.population[i].quatreDerniersCaracteres)
            return false;
    return true;
}

} // namespace

// Runs a schema change with the triggers dropped, since they name the columns they read.
// Afterwards it rebuilds the triggers against the table's new columns. A lost population field
// makes every count meaningless, so the table stops being kept and no trigger is made again. A
// lost counted field loses only its own counts. With no groups kept, change runs alone.
void sansDeclencheursDeGroupes(Connexion& cx, const QString& table,
                               const std::function<void()>& change) {
    std::optional<Tenue> tenue = lireTenue(cx, table);
    if (!tenue) {
        change();
        return;
    }
    supprimerDeclencheurs(cx, table);
    change();
    // The declared types matter to the key.
    const std::vector<DefinitionChamp> champs = champsDeLaTable(cx, table);
    for (const ChampDePopulation& p : tenue->population)
        if (!trouverChamp(champs, p.nom)) {
            oublierTenue(cx, table); // kept for a population that is no more
            return;
        }
    QStringList restants;
    for (const QString& champ : tenue->comptes)
        if (trouverChamp(champs, champ))
            restants << champ;
        else {
            Requete r(cx, QStringLiteral("DELETE FROM %1 WHERE nom_table = ?1 AND champ = ?2")
                              .arg(citerIdentifiant(kTableGroupes)));
            r.lier(1, table);
            r.lier(2, champ);
            r.executer();
        }
    tenue->comptes = restants;
    ecrireTenue(cx, table, *tenue);
    creerDeclencheurs(cx, table, *tenue, champs);
}

// Counts rows past apres into every kept group, the population's own included. It does nothing
// when the table is not kept.
void ajouterAuxGroupes(Connexion& cx, const QString& table, long long apres) {
    const auto tenue = lireTenue(cx, table);
    if (!tenue)
        return;
    ajouterLesLignes(cx, table, *tenue, champsDeLaTable(cx, table),
                     QStringList{QString()} + tenue->comptes, apres);
}

// Returns true when the groups asked for are kept on return. It returns false when a field is
// unknown, or when the base is read-only and a build would be needed. Example: with etat kept and
// [etat, ville] asked under the same population, only ville is read from the rows. With a
// different population, everything kept is forgotten and rebuilt. Triggers are dropped before the
// build and made after it, all inside the Ecriture opened here, which is validated last.
bool BaseSqlite::tenirLesGroupes(const QString& table, const GroupesATenir& groupes) {
    const QString exacte = tableDeMiravel(table);
    const std::vector<DefinitionChamp> champs = Fields(exacte);
    const auto demande = nomsExacts({groupes.population, groupes.comptes}, champs);
    if (!demande)
        return false;
    const auto tenue = lireTenue(cx(), exacte);
    const bool complete = tenue && memePopulation(*tenue, *demande) &&
                          declencheursPresents(cx(), exacte) &&
                          std::all_of(demande->comptes.cbegin(), demande->comptes.cend(),
                                      [&](const QString& c) { return tenue->comptes.contains(c); });
    if (complete)
        return true;
    if (lectureSeule())
        return false;
    Ecriture ecriture(cx());
    creerTables(cx());
    supprimerDeclencheurs(cx(), exacte);
    Tenue nouvelle = *demande;
    QStringList aConstruire = QStringList{QString()} + demande->comptes;
    if (tenue && memePopulation(*tenue, *demande) && tableExisteIci(cx(), kTableGroupes)) {
        // Only the fields not kept yet are read; those kept stay as they are.
        aConstruire.clear();
        nouvelle.comptes = tenue->comptes;
        for (const QString& champ : demande->comptes)
            if (!tenue->comptes.contains(champ)) {
                aConstruire << champ;
                nouvelle.comptes << champ;
            }
    } else {
        oublierTenue(cx(), exacte);
    }
    // The smallest long long makes every rowid count.
    ajouterLesLignes(cx(), exacte, nouvelle, champs, aConstruire,
                     std::numeric_limits<long long>::min());
    ecrireTenue(cx(), exacte, nouvelle);
    creerDeclencheurs(cx(), exacte, nouvelle, champs);
    ecriture.valider();
    return true;
}

// For each table kept with its triggers, recounts all rows and compares the result with the stored
// nonzero counts. A table is listed when a stored row names a field not kept, or when any group
// differs, missing groups and negative counts included. Without both hidden tables, nothing is
// checked.
QStringList BaseSqlite::groupesFaux() {
    QStringList faux;
    if (!tableExisteIci(cx(), kTableGroupesTenus) || !tableExisteIci(cx(), kTableGroupes))
        return faux;
    for (const QString& table : tables()) {
        const auto tenue = lireTenue(cx(), table);
        if (!tenue || !declencheursPresents(cx(), table))
            continue; // not kept: nothing is read from them
        const QStringList comptes = QStringList{QString()} + tenue->comptes;
        const Groupes reels = compterLesLignes(cx(), table, *tenue, champsDeLaTable(cx(), table),
                                               comptes, std::numeric_limits<long long>::min());
        Groupes gardes(reels.size());
        Requete lecture(cx(), QStringLiteral("SELECT champ, cle, valeur, nombre FROM %1 WHERE "
                                             "nom_table = ?1 AND nombre <> 0")
                                  .arg(citerIdentifiant(kTableGroupes)));
        lecture.lier(1, table);
        bool inconnu = false;
        lecture.parcourir([&](QStringList& ligne) {
            const qsizetype i = comptes.indexOf(ligne[0]);
            if (i < 0)
                inconnu = true;
            else
                gardes[std::size_t(i)][ligne[1] + kSeparateur + ligne[2]] = ligne[3].toLongLong();
        });
        if (inconnu || gardes != reels)
            faux << table;
    }
    return faux;
}

// Returns false when the table is not kept or lacks its triggers, when a field is unknown, when an
// asked population field is not in the kept key with the same reduction, or when a criterion is
// not counted. Otherwise groupe is called once per summed group, in map order: criterion, then
// keys, then answer. The population's own groups come with criterion -1 and an empty answer.
bool BaseSqlite::compterParGroupes(
    const QString& table, const std::vector<ChampDePopulation>& population,
    const QStringList& criteres,
    const std::function<void(const QStringList& cles, int critere, const QString& valeur,
                             long long nombre)>& groupe) {
    const QString exacte = tableDeMiravel(table);
    const std::vector<DefinitionChamp> champs = Fields(exacte);
    const auto tenue = lireTenue(cx(), exacte);
    const auto demande = nomsExacts({population, criteres}, champs);
    if (!tenue || !demande || !declencheursPresents(cx(), exacte))
        return false;
    // Each population field asked for: its place in the kept key.
    std::vector<qsizetype> places;
    std::vector<const DefinitionChamp*> champsPopulation;
    for (const ChampDePopulation& p : demande->population) {
        qsizetype place = -1;
        for (std::size_t i = 0; i < tenue->population.size(); ++i)
            if (tenue->population[i].nom == p.nom &&
                tenue->population[i].quatreDerniersCaracteres == p.quatreDerniersCaracteres)
                place = qsizetype(i);
        if (place < 0)
            return false;
        places.push_back(place);
        champsPopulation.push_back(trouverChamp(champs, p.nom));
    }
    std::vector<const DefinitionChamp*> definitions;
    for (const QString& critere : criteres) {
        const DefinitionChamp* champ = trouverChamp(champs, critere);
        // Cannot be null: nomsExacts above already found every criterion.
        if (!tenue->comptes.contains(champ->nom))
            return false;
        definitions.push_back(champ);
    }
    // Dates are stored as ISO text and shown through isoVersDate; an empty value stays empty. A
    // population field reduced to four characters is shown as its stored part (the year), since
    // that part is no longer a date.
    const auto montre = [](const DefinitionChamp* champ, const QString& stocke) {
        return champ && champ->type == TypeChamp::Date && !stocke.isEmpty() ? isoVersDate(stocke)
                                                                            : stocke;
    };
    // The groups of the fields asked for, summed over the population fields not asked for.
    std::map<std::pair<int, QStringList>, long long> sommes; // (critere, cles + valeur)
    // Example: the key is sexe and year, and only sexe is asked. Rows "F", 1984, etat "oui", 3 and
    // "F", 1990, etat "oui", 2 sum to ("F", "oui") 5 under etat's criterion.
    Requete lecture(cx(), QStringLiteral("SELECT champ, cle, valeur, nombre FROM %1 WHERE "
                                         "nom_table = ?1 AND nombre <> 0")
                              .arg(citerIdentifiant(kTableGroupes)));
    lecture.lier(1, exacte);
    lecture.parcourir([&](QStringList& ligne) {
        const QStringList parties = ligne[1].split(kSeparateur);
        QStringList cles;
        for (std::size_t i = 0; i < places.size(); ++i) {
            // value() gives an empty part if a stored key has fewer parts than the place asked.
            const QString partie = parties.value(places[i]);
            cles << (demande->population[i].quatreDerniersCaracteres
                         ? partie
                         : montre(champsPopulation[i], partie));
        }
        const auto ajouter = [&](int critere, const QString& valeur) {
            sommes[{critere, cles + QStringList{valeur}}] += ligne[3].toLongLong();
        };
        // An empty field name marks the population's own groups.
        if (ligne[0].isEmpty()) {
            ajouter(-1, QString());
            return;
        }
        // Groups of counted fields that were not asked for are skipped.
        for (std::size_t k = 0; k < definitions.size(); ++k)
            if (definitions[k]->nom == ligne[0])
                ajouter(int(k), montre(definitions[k], ligne[2]));
    });
    // The answer was appended last to the map key, so it is split off here before the call.
    for (const auto& [cle, nombre] : sommes) {
        QStringList cles = cle.second;
        const QString valeur = cles.takeLast();
        groupe(cles, cle.first, valeur, nombre);
    }
    return true;
}

} // namespace miravel::moteur
