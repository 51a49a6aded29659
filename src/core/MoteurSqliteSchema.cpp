/*
 * Maps the screens' table and field definitions onto an SQLite schema and back, and checks values
 * against those definitions. A field declared DATE reads as a date; any other declared type reads
 * as text, with the size in parentheses as its limit. Each schema change runs inside an Ecriture
 * whose valider() is reached only when the statement did not throw. A table made by Execute holds
 * one hidden integer key column, kCleCachee, which Fields leaves out and appendField refuses as a
 * name. Table names go through nomExact or tableExacte before use.
 */
#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"
#include "Textes.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace miravel::moteur {

namespace {} // namespace

// Case-insensitive because SQLite treats column names that differ only in letter case as one
// column, so "CLE" in another case would still collide with the hidden key.
bool estCleCachee(const QString& nom) {
    return nom.compare(kCleCachee, Qt::CaseInsensitive) == 0;
}

// Control characters would end up in the schema text and cut it (a NUL) or garble it.
bool nomAcceptable(const QString& nom) {
    // A name of spaces alone is refused, since trimming leaves nothing.
    if (nom.trimmed().isEmpty())
        return false;
    // Refuses 0x00–0x1f and 0x7f; every character above those passes.
    for (const QChar c : nom)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Asked for every column of every row read: a comparison, no pattern.
bool estTypeDate(const QString& typeDeclare) {
    return typeDeclare.trimmed().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0;
}

DefinitionChamp definitionDepuisType(const QString& nom, const QString& typeDeclare) {
    if (estTypeDate(typeDeclare))
        return {nom, TypeChamp::Date, 0};
    const QString type = typeDeclare.trimmed().toUpper();
    // A text column declared without a size (a file touched by another tool) has no limit: 0.
    static const QRegularExpression taille(QStringLiteral(R"(\(\s*([0-9]{1,9})\s*\))"));
    const auto trouve = taille.match(type);
    return {nom, TypeChamp::Texte, trouve.hasMatch() ? trouve.captured(1).toInt() : 0};
}

// An empty value gives no value to store, whatever the field. A date comes back as the ISO text
// from dateVersIso. With taille 5, "abcdef" counts 6 and throws "ne peut contenir que 5 caractères
// ; … en compte 6".
std::optional<QString> valeurAStocker(const DefinitionChamp& champ, const QString& valeur) {
    if (valeur.isEmpty())
        return std::nullopt;
    if (champ.type == TypeChamp::Date) {
        auto iso = dateVersIso(valeur);
        if (!iso)
            throw ErreurMoteur(ErreurMoteur::Nature::DateInvalide,
                               QStringLiteral("%1 n'est pas une date valide pour le champ %2 : "
                                              "tapez-la sous la forme jj/mm/aaaa.")
                                   .arg(guillemets(valeur), guillemets(champ.nom)));
        return iso;
    }
    // Never cut a text to make it fit: the person typing would not know what was lost.
    const qsizetype n = nombreCaracteres(valeur);
    if (champ.taille > 0 && n > champ.taille)
        throw ErreurMoteur(ErreurMoteur::Nature::ValeurTropLongue,
                           QStringLiteral("Le champ %1 ne peut contenir que %2 caractère%3 ; "
                                          "la valeur donnée en compte %4.")
                               .arg(guillemets(champ.nom), QString::number(champ.taille),
                                    champ.taille > 1 ? QStringLiteral("s") : QString(),
                                    QString::number(n)));
    return valeur;
}

void BaseSqlite::Execute(const QString& sql) {
    // The one statement the screens send: "CREATE TABLE name ". Everything after the keywords
    // is the name, whatever it holds; anything else is refused rather than run.
    static const QRegularExpression forme(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(.*)$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    // "create table Clients" gives "Clients". "CREATE TABLE" alone, or "DROP TABLE x", gives an
    // empty name, which nomAcceptable refuses.
    const auto trouve = forme.match(sql);
    const QString nom = trouve.hasMatch() ? trouve.captured(1).trimmed() : QString();
    if (!nomAcceptable(nom))
        throw ErreurMoteur(
            ErreurMoteur::Nature::InstructionRefusee,
            QStringLiteral("Instruction refusée : %1. Seule la création d'une table est permise.")
                .arg(guillemets(sql)));
    if (nomExact(nom))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 existe déjà.").arg(guillemets(nom)));
    Ecriture ecriture(cx());
    // Both identifiers are quoted, so a name with spaces or quotes stays one identifier. The table
    // starts with the hidden key as its only column.
    Requete(cx(), QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY)")
                      .arg(citerIdentifiant(nom), citerIdentifiant(kCleCachee)))
        .executer();
    ecriture.valider();
}

QStringList BaseSqlite::tables() const {
    // The underscore is escaped because LIKE reads a bare "_" as any one character. Without it, a
    // user table such as "sqliteX" would also be hidden.
    Requete r(cx(),
              QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                             "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name COLLATE NOCASE"));
    QStringList noms;
    for (const auto& ligne : r.lignes())
        noms << ligne.front();
    return noms;
}

bool BaseSqlite::tableExiste(const QString& table) const {
    return nomExact(table).has_value();
}

std::vector<DefinitionChamp> BaseSqlite::Fields(const QString& table) const {
    // The table name is bound rather than spliced into the SQL. Ordering by cid keeps declaration
    // order.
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
    if (!nomAcceptable(champ.nom))
        throw ErreurMoteur(
            ErreurMoteur::Nature::Autre,
            QStringLiteral("Le nom de champ %1 n'est pas permis.").arg(guillemets(champ.nom)));
    // Refuses the hidden key's name in any case, and any name trouverChamp finds among the visible
    // fields.
    if (estCleCachee(champ.nom) || trouverChamp(Fields(exacte), champ.nom))
        throw ErreurMoteur(ErreurMoteur::Nature::ChampExiste,
                           QStringLiteral("Le champ %1 existe déjà dans la table %2.")
                               .arg(guillemets(champ.nom), guillemets(exacte)));
    QString type;
    // Only a date, or a text with a positive size, can be added. An unsized text, which
    // definitionDepuisType reads as size 0, cannot be created here.
    if (champ.type == TypeChamp::Date)
        type = QStringLiteral("DATE");
    else if (champ.type == TypeChamp::Texte && champ.taille > 0)
        type = QStringLiteral("TEXT(%1)").arg(champ.taille);
    else
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le champ %1 doit être une date ou un texte d'au moins "
                                          "un caractère.")
                               .arg(guillemets(champ.nom)));
    Ecriture ecriture(cx());
    Requete(cx(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(citerIdentifiant(exacte), citerIdentifiant(champ.nom), type))
        .executer();
    ecriture.valider();
}

void BaseSqlite::deleteField(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    // The hidden key is never in Fields, so asking to drop it throws champInconnu.
    const DefinitionChamp* trouve = trouverChamp(champs, champ);
    if (!trouve)
        throw champInconnu(exacte, champ);
    Ecriture ecriture(cx());
    // Uses the stored spelling trouve->nom, not the caller's.
    Requete(cx(), QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                      .arg(citerIdentifiant(exacte), citerIdentifiant(trouve->nom)))
        .executer();
    ecriture.valider();
}

std::optional<QString> BaseSqlite::refusValeur(const QString& table, const QString& champ,
                                               const QString& valeur) const {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = trouverChamp(champs, champ);
    if (!trouve)
        throw champInconnu(exacte, champ);
    try {
        // Called only for its checks; the stored form is discarded.
        valeurAStocker(*trouve, valeur);
    } catch (const ErreurMoteur& e) {
        // Only the two value errors become the returned message; any other ErreurMoteur goes on to
        // the caller. An empty result means the value is accepted.
        if (e.nature() == ErreurMoteur::Nature::ValeurTropLongue ||
            e.nature() == ErreurMoteur::Nature::DateInvalide)
            return e.message();
        throw;
    }
    return std::nullopt;
}

} // namespace miravel::moteur
