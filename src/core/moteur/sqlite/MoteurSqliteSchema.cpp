/*
 * Builds and reads table and field definitions for the SQLite engine. Declared column types are
 * turned into date or sized text fields, skipping the hidden key. New tables are created with only
 * the hidden integer key and get their kept count in the same write. Fields are added or dropped
 * inside a write. A dropped field first loses the program's index on it, and the group triggers
 * are taken away and made again around the change.
 */
#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"
#include "Textes.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace miravel::moteur {

// Asked for every column of every row read: a comparison, no pattern.
bool estTypeDate(const QString& typeDeclare) {
    return typeDeclare.trimmed().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0;
}

// For example, "text(40)" becomes "TEXT(40)" and gives a text field of size 40, "DATE" gives a
// date of size 0, and a bare "TEXT" gives 0; capping the size at nine digits keeps toInt() within
// an int.
DefinitionChamp definitionDepuisType(const QString& nom, const QString& typeDeclare) {
    if (estTypeDate(typeDeclare))
        return {nom, TypeChamp::Date, 0};
    const QString type = typeDeclare.trimmed().toUpper();
    // A text column declared without a size (a file touched by another tool) has no limit: 0.
    static const QRegularExpression taille(QStringLiteral(R"(\(\s*([0-9]{1,9})\s*\))"));
    const auto trouve = taille.match(type);
    return {nom, TypeChamp::Texte, trouve.hasMatch() ? trouve.captured(1).toInt() : 0};
}

// The reserved and existing-name checks run before any transaction opens; the table and its kept
// count are then committed together, or neither is if the write fails.
void BaseSqlite::Execute(const QString& sql) {
    const QString nom = tableACreer(sql);
    if (estTableCachee(nom))
        throw ErreurMoteur(
            ErreurMoteur::Nature::Autre,
            QStringLiteral("Le nom de table %1 est réservé à Miravel.").arg(guillemets(nom)));
    if (nomExact(nom))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 existe déjà.").arg(guillemets(nom)));
    Ecriture ecriture(cx());
    Requete(cx(), QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY)")
                      .arg(citerIdentifiant(nom), citerIdentifiant(kCleCachee)))
        .executer();
    tenirCompte(cx(), nom);
    ecriture.valider();
}

QStringList BaseSqlite::tables() const {
    // The underscore is escaped because in LIKE it matches any single character, and only names
    // starting with "sqlite_" should be left out.
    Requete r(cx(),
              QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                             "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name COLLATE NOCASE"));
    QStringList noms;
    for (const auto& ligne : r.lignes())
        if (!estTableCachee(ligne.front()))
            noms << ligne.front();
    return noms;
}

bool BaseSqlite::tableExiste(const QString& table) const {
    return nomExact(table).has_value();
}

std::vector<DefinitionChamp> BaseSqlite::Fields(const QString& table) const {
    Requete r(cx(), QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
    r.lier(1, tableExacte(table));
    std::vector<DefinitionChamp> champs;
    for (const auto& ligne : r.lignes())
        if (!estCleCachee(ligne[0]))
            champs.push_back(definitionDepuisType(ligne[0], ligne[1]));
    return champs;
}

void BaseSqlite::appendField(const QString& table, const DefinitionChamp& champ) {
    const QString exacte = tableExacte(table);
    verifierNouveauChamp(exacte, champ, Fields(exacte));
    // A size is written into the type so that definitionDepuisType() reads it back from the
    // declared type.
    const QString type = champ.type == TypeChamp::Date
                             ? QStringLiteral("DATE")
                             : QStringLiteral("TEXT(%1)").arg(champ.taille);
    Ecriture ecriture(cx());
    Requete(cx(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(citerIdentifiant(exacte), citerIdentifiant(champ.nom), type))
        .executer();
    ecriture.valider();
}

void BaseSqlite::deleteField(const QString& table, const QString& champ) {
    // The index name is built from the exact table name and the stored field name, the same
    // pattern the record set uses when it creates the index.
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = &champExistant(exacte, champs, champ);
    Ecriture ecriture(cx());
    // The groups' triggers read the column: they go first, and come back without it.
    sansDeclencheursDeGroupes(cx(), exacte, [&] {
        // Nor would SQLite drop a column an index of ours reads.
        Requete(cx(), QStringLiteral("DROP INDEX IF EXISTS %1")
                          .arg(citerIdentifiant(
                              QStringLiteral("__index_%1_%2").arg(exacte, trouve->nom))))
            .executer();
        Requete(cx(), QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                          .arg(citerIdentifiant(exacte), citerIdentifiant(trouve->nom)))
            .executer();
    });
    ecriture.valider();
}

std::optional<QString> BaseSqlite::refusValeur(const QString& table, const QString& champ,
                                               const QString& valeur) const {
    // The fields are read again at each call, so a value is checked against the columns as they
    // are now.
    const QString exacte = tableExacte(table);
    return refusDeValeur(exacte, Fields(exacte), champ, valeur);
}

} // namespace miravel::moteur
