// Grouped counts kept by the survey itself: for each counted field, how many rows share each
// key of the population fields (each a field's shown text, or its last characters) and each
// answer.
// Triggers move them in the transaction of every insert, delete and update, whichever program
// writes; a statistics run then reads some thousand groups instead of every fiche. What a
// population field gives the key of a row is said once, in SQL (texteDeGroupe): the triggers
// run it for each row, a count for each distinct text it reads (CompteurDeGroupes).
//
// They are a cache of the fiches, never the survey itself: before they are read, their tables,
// their triggers (to the letter) and their totals are checked, and counts that fail any check
// are read fiche by fiche and made again by the next writer. A write the triggers cannot follow
// (a row replaced under its key, a key changed) takes the table's groups out of use.

#include "MoteurCommun.h"
#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace miravel::moteur {

namespace {

// What a table's groups are kept for: the population fields (with how each is reduced) and
// the fields counted, by their exact names.
using Tenue = GroupesATenir;

// Texts in the kept keys and in the list of kept fields are written as the hexadecimal of their
// UTF-8, parts joined by commas: no text an answer or a name may hold can be taken for a
// separator, and SQL's hex() writes the same.
QString enHex(const QString& texte) {
    return QString::fromLatin1(texte.toUtf8().toHex().toUpper());
}

// The kept list notes how many last characters group a population field in one digit.
constexpr int kReductionNotee = 9;

std::optional<QString> depuisHex(QStringView hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : hex)
        if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'F'))
            return std::nullopt;
    // A leading U+FEFF is part of the text, not a byte-order mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArray::fromHex(hex.toLatin1()));
}

QString sqlTableGroupes() {
    return QStringLiteral("CREATE TABLE %1 (nom_table TEXT NOT NULL, champ TEXT NOT NULL, cles "
                          "TEXT NOT NULL, valeur TEXT NOT NULL, nombre INTEGER NOT NULL, PRIMARY "
                          "KEY (nom_table, champ, cles, valeur))")
        .arg(citerIdentifiant(kTableGroupes));
}

QString sqlTableTenus() {
    return QStringLiteral("CREATE TABLE %1 (nom_table TEXT PRIMARY KEY, population TEXT NOT "
                          "NULL, comptes TEXT NOT NULL)")
        .arg(citerIdentifiant(kTableGroupesTenus));
}

// Both tables exactly as this version makes them: one made by an older version (another
// encoding of the keys), changed or replaced by a view is not read.
bool tablesConformes(Connexion& cx) {
    return objetConforme(cx, QStringLiteral("table"), kTableGroupes, sqlTableGroupes()) &&
           objetConforme(cx, QStringLiteral("table"), kTableGroupesTenus, sqlTableTenus());
}

// Every object named as the groups' own, whatever its kind, and on whatever table.
void retirerTousLesGroupes(Connexion& cx) {
    Requete objets(cx, QStringLiteral("SELECT type, name FROM sqlite_schema WHERE (type = "
                                      "'trigger' AND name LIKE '\\_\\_groupes\\_%' ESCAPE '\\') OR "
                                      "(type IN ('table', 'view') AND name IN (?1, ?2))"));
    objets.lier(1, kTableGroupes);
    objets.lier(2, kTableGroupesTenus);
    const auto lignes = objets.lignes();
    // Triggers first: a table they name must not vanish under them.
    for (const QString& genre :
         {QStringLiteral("trigger"), QStringLiteral("view"), QStringLiteral("table")})
        for (const auto& ligne : lignes)
            if (ligne.at(0) == genre)
                Requete(cx, QStringLiteral("DROP %1 IF EXISTS %2")
                                .arg(genre.toUpper(), citerIdentifiant(ligne.at(1))))
                    .executer();
}

void creerTables(Connexion& cx) {
    if (tablesConformes(cx))
        return;
    retirerTousLesGroupes(cx);
    Requete(cx, sqlTableGroupes()).executer();
    Requete(cx, sqlTableTenus()).executer();
}

std::vector<DefinitionChamp> champsDeLaTable(Connexion& cx, const QString& table) {
    Requete types(cx, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    types.lier(1, table);
    std::vector<DefinitionChamp> champs;
    for (const auto& ligne : types.lignes())
        champs.push_back(definitionDepuisType(ligne.at(0), ligne.at(1)));
    return champs;
}

// The field of that exact name, or none.
const DefinitionChamp* champExact(const std::vector<DefinitionChamp>& champs, const QString& nom) {
    const DefinitionChamp* champ = trouverChamp(champs, nom);
    return champ && champ->nom == nom ? champ : nullptr;
}

// What the table's row of the kept list says, when every name in it decodes, is a field of the
// table and comes once; nothing otherwise.
std::optional<Tenue> decoderTenue(const QString& population, const QString& comptes,
                                  const std::vector<DefinitionChamp>& champs) {
    Tenue t;
    QStringList vus;
    const auto nomValide = [&](QStringView hex) -> std::optional<QString> {
        const auto nom = depuisHex(hex);
        if (!nom || !champExact(champs, *nom) || vus.contains(*nom))
            return std::nullopt;
        vus << *nom;
        return nom;
    };
    for (QStringView p : QStringView(population).split(u',', Qt::SkipEmptyParts)) {
        if (p.size() < 2 || !(p.front() >= u'0' && p.front() <= u'9'))
            return std::nullopt;
        const auto nom = nomValide(p.mid(1));
        if (!nom)
            return std::nullopt;
        t.population.push_back({*nom, p.front().digitValue(), std::nullopt});
    }
    vus.clear(); // a population field may be counted too
    for (QStringView c : QStringView(comptes).split(u',', Qt::SkipEmptyParts)) {
        const auto nom = nomValide(c);
        if (!nom)
            return std::nullopt;
        t.comptes << *nom;
    }
    return t;
}

// The kept list's two texts for the table (population, fields counted), read whatever became
// of the groups' own table: enough to recognise the triggers made for it.
std::optional<std::pair<QString, QString>> ligneTenue(Connexion& cx, const QString& table) {
    if (!objetConforme(cx, QStringLiteral("table"), kTableGroupesTenus, sqlTableTenus()))
        return std::nullopt;
    Requete r(cx, QStringLiteral("SELECT population, comptes FROM %1 WHERE nom_table = ?1")
                      .arg(citerIdentifiant(kTableGroupesTenus)));
    r.lier(1, table);
    const auto ligne = r.premiereLigne();
    if (!ligne)
        return std::nullopt;
    return std::pair{ligne->at(0).valeur.value_or(QString()),
                     ligne->at(1).valeur.value_or(QString())};
}

std::optional<Tenue> lireTenueSeule(Connexion& cx, const QString& table,
                                    const std::vector<DefinitionChamp>& champs) {
    const auto ligne = ligneTenue(cx, table);
    if (!ligne)
        return std::nullopt;
    return decoderTenue(ligne->first, ligne->second, champs);
}

std::optional<Tenue> lireTenue(Connexion& cx, const QString& table,
                               const std::vector<DefinitionChamp>& champs) {
    if (!tablesConformes(cx))
        return std::nullopt;
    return lireTenueSeule(cx, table, champs);
}

// The list as the previous version wrote it, names joined by U+001F, each population field
// behind "4:" or "0:"; read only to recognise that version's triggers.
std::optional<Tenue> lireTenueAncienne(Connexion& cx, const QString& table,
                                       const std::vector<DefinitionChamp>& champs) {
    const auto ligne = ligneTenue(cx, table);
    if (!ligne)
        return std::nullopt;
    const QChar separateur(0x1f);
    Tenue t;
    for (const QString& p : ligne->first.split(separateur, Qt::SkipEmptyParts)) {
        if (!champExact(champs, p.mid(2)))
            return std::nullopt;
        t.population.push_back({p.mid(2), p.startsWith(u'4') ? 4 : 0, std::nullopt});
    }
    t.comptes = ligne->second.split(separateur, Qt::SkipEmptyParts);
    for (const QString& c : t.comptes)
        if (!champExact(champs, c))
            return std::nullopt;
    return t;
}

void ecrireTenue(Connexion& cx, const QString& table, const Tenue& t) {
    QStringList population, comptes;
    for (const ChampDePopulation& p : t.population)
        population << QString::number(p.derniersCaracteres) + enHex(p.nom);
    for (const QString& champ : t.comptes)
        comptes << enHex(champ);
    Requete r(cx, QStringLiteral("INSERT OR REPLACE INTO %1 (nom_table, population, comptes) "
                                 "VALUES (?1, ?2, ?3)")
                      .arg(citerIdentifiant(kTableGroupesTenus)));
    r.lier(1, table);
    r.lier(2, population.join(u','));
    r.lier(3, comptes.join(u','));
    r.executer();
}

// The table's groups out of use: its triggers gone, its rows of the kept tables too.
void oublierGroupes(Connexion& cx, const QString& table);

const char* const kEvenements[] = {"ajout", "retrait", "changement", "remplacement",
                                   "renumerotation"};

QString nomDeclencheur(const QString& table, const char* evenement) {
    return QStringLiteral("%1_%2_%3").arg(kTableGroupes, QLatin1String(evenement), table);
}

void supprimerDeclencheurs(Connexion& cx, const QString& table) {
    for (const char* evenement : kEvenements)
        Requete(cx, QStringLiteral("DROP TRIGGER IF EXISTS %1")
                        .arg(citerIdentifiant(nomDeclencheur(table, evenement))))
            .executer();
}

void oublierGroupes(Connexion& cx, const QString& table) {
    supprimerDeclencheurs(cx, table);
    if (!tablesConformes(cx)) {
        retirerTousLesGroupes(cx);
        return;
    }
    for (const QString& cachee : {kTableGroupes, kTableGroupesTenus}) {
        Requete r(
            cx,
            QStringLiteral("DELETE FROM %1 WHERE nom_table = ?1").arg(citerIdentifiant(cachee)));
        r.lier(1, table);
        r.executer();
    }
}

// A population field's part of the row's key, in SQL: its shown text, or the last characters
// of it. A date is stored yyyy-mm-dd and shown dd/mm/yyyy: up to four characters, they are the
// end of its stored year; beyond, the shown text is made first.
QString texteDeGroupe(const ChampDePopulation& p, const DefinitionChamp* champ, const QString& v) {
    const QString stocke = QStringLiteral("CAST(coalesce(%1, '') AS TEXT)").arg(v);
    const int n = p.derniersCaracteres;
    if (n <= 0)
        return stocke;
    const QString nombre = QString::number(n);
    const QString fin = QStringLiteral("substr(%1, -%2)").arg(stocke, nombre);
    if (!champ || champ->type != TypeChamp::Date)
        return fin;
    const QString finMontree =
        n <= 4 ? QStringLiteral("substr(%1, %2, %3)").arg(v, QString::number(5 - n), nombre)
               : QStringLiteral("substr(substr(%1, 9, 2) || '/' || substr(%1, 6, 2) || '/' || "
                                "substr(%1, 1, 4), -%2)")
                     .arg(v, nombre);
    return QStringLiteral("CASE WHEN %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN %2 "
                          "ELSE %3 END")
        .arg(v, finMontree, fin);
}

// The row's key: each population field's part. The previous version joined the parts with
// U+001F, which an answer may hold: its triggers are only recognised as Miravel's own, never
// read.
enum class Codage { Ancien, Hex };

QString expressionCle(const Tenue& t, const std::vector<DefinitionChamp>& champs,
                      const QString& ligne, Codage codage = Codage::Hex) {
    QStringList parties;
    for (const ChampDePopulation& p : t.population) {
        const QString texte =
            texteDeGroupe(p, champExact(champs, p.nom), ligne + u'.' + citerIdentifiant(p.nom));
        parties << (codage == Codage::Hex ? QStringLiteral("hex(%1)").arg(texte) : texte);
    }
    return parties.isEmpty()
               ? QStringLiteral("''")
               : parties.join(codage == Codage::Hex ? QStringLiteral(" || ',' || ")
                                                    : QStringLiteral(" || char(31) || "));
}

// A counted field's stored text ("" for NULL); "" for the population's own groups.
QString expressionValeur(const QString& champ, const QString& ligne) {
    return champ.isEmpty() ? QStringLiteral("''")
                           : QStringLiteral("CAST(coalesce(%1.%2, '') AS TEXT)")
                                 .arg(ligne, citerIdentifiant(champ));
}

// The five triggers of a table's groups, by name, as they are made and as they must be found.
std::vector<std::pair<QString, QString>> sqlDeclencheurs(const QString& table, const Tenue& t,
                                                         const std::vector<DefinitionChamp>& champs,
                                                         Codage codage = Codage::Hex) {
    const QStringList groupes = QStringList{QString()} + t.comptes;
    const QString colonneCle =
        codage == Codage::Hex ? QStringLiteral("cles") : QStringLiteral("cle");
    const auto plus = [&](const QString& ligne) {
        QString sql;
        for (const QString& champ : groupes)
            sql += QStringLiteral("INSERT INTO %1 (nom_table, champ, %6, valeur, nombre) VALUES "
                                  "(%2, %3, %4, %5, 1) ON CONFLICT DO UPDATE SET nombre = "
                                  "nombre + 1; ")
                       .arg(citerIdentifiant(kTableGroupes), litteral(table), litteral(champ),
                            expressionCle(t, champs, ligne, codage), expressionValeur(champ, ligne),
                            colonneCle);
        return sql;
    };
    const auto moins = [&](const QString& ligne) {
        QString sql;
        for (const QString& champ : groupes)
            sql += QStringLiteral("UPDATE %1 SET nombre = nombre - 1 WHERE nom_table = %2 AND "
                                  "champ = %3 AND %6 = %4 AND valeur = %5; ")
                       .arg(citerIdentifiant(kTableGroupes), litteral(table), litteral(champ),
                            expressionCle(t, champs, ligne, codage), expressionValeur(champ, ligne),
                            colonneCle);
        return sql;
    };
    // Only a change to a field the groups read moves them.
    QStringList lus;
    for (const ChampDePopulation& p : t.population)
        lus << citerIdentifiant(p.nom);
    for (const QString& champ : t.comptes)
        lus << citerIdentifiant(champ);
    const QString cible = citerIdentifiant(table);
    const QString cle = citerIdentifiant(kCleCachee);
    // A row replaced under its key (INSERT OR REPLACE: SQLite deletes the old one without its
    // triggers) or a key changed (UPDATE OR REPLACE may delete the row it lands on): the groups
    // can no longer follow, and are taken out of use until made again.
    const QString horsUsage = QStringLiteral("DELETE FROM %1 WHERE nom_table = %2; ")
                                  .arg(citerIdentifiant(kTableGroupesTenus), litteral(table));
    const QString quand[] = {
        QStringLiteral("AFTER INSERT"),
        QStringLiteral("AFTER DELETE"),
        QStringLiteral("AFTER UPDATE OF ") + lus.join(u','),
        QStringLiteral("BEFORE INSERT"),
        QStringLiteral("AFTER UPDATE"),
    };
    const QString condition[] = {
        QString(),
        QString(),
        QString(),
        QStringLiteral(" WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 = NEW.%2)").arg(cible, cle),
        QStringLiteral(" WHEN OLD.%1 IS NOT NEW.%1").arg(cle),
    };
    const QString corps[] = {plus(QStringLiteral("NEW")), moins(QStringLiteral("OLD")),
                             moins(QStringLiteral("OLD")) + plus(QStringLiteral("NEW")), horsUsage,
                             horsUsage};
    std::vector<std::pair<QString, QString>> sql;
    for (int i = 0; i < (codage == Codage::Hex ? 5 : 3); ++i) {
        const QString nom = nomDeclencheur(table, kEvenements[i]);
        sql.emplace_back(nom,
                         QStringLiteral("CREATE TRIGGER %1 %2 ON %3%4 BEGIN %5END")
                             .arg(citerIdentifiant(nom), quand[i], cible, condition[i], corps[i]));
    }
    return sql;
}

void creerDeclencheurs(Connexion& cx, const QString& table, const Tenue& t,
                       const std::vector<DefinitionChamp>& champs) {
    for (const auto& [nom, sql] : sqlDeclencheurs(table, t, champs))
        Requete(cx, sql).executer();
}

bool declencheursConformes(Connexion& cx, const QString& table, const Tenue& t,
                           const std::vector<DefinitionChamp>& champs) {
    for (const auto& [nom, sql] : sqlDeclencheurs(table, t, champs))
        if (!objetConforme(cx, QStringLiteral("trigger"), nom, sql))
            return false;
    return true;
}

// The tenue, when the tables, the kept list and the triggers are exactly as this version
// makes them for the table as it is now.
std::optional<Tenue> tenueConforme(Connexion& cx, const QString& table,
                                   const std::vector<DefinitionChamp>& champs) {
    auto tenue = lireTenue(cx, table, champs);
    if (!tenue || !declencheursConformes(cx, table, *tenue, champs))
        return std::nullopt;
    return tenue;
}

// A kept group as read: its field's place in the kept list ("" first), its key (the parts'
// hexadecimal joined by commas), its answer as stored and its count.
struct GroupeLu {
    qsizetype champ = 0;
    std::string_view cles;
    std::string_view valeur;
    long long nombre = 0;
};

bool cleBienFormee(std::string_view cles, std::size_t parties) {
    if (parties == 0)
        return cles.empty();
    std::size_t virgules = 0;
    for (const char c : cles) {
        if (c == ',')
            ++virgules;
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return virgules == parties - 1;
}

// Reads the table's kept groups in one pass, `groupe` receiving each of a count other than 0,
// and tells whether they can be used: every row is in exactly one group of each kept field, so
// each field's groups add up to the table's rows, none is negative, every key has one part per
// population field. Emptied, partial or hand-changed counts fail here; what `groupe` was given
// is then to be thrown away.
bool lireLesGroupes(Connexion& cx, const QString& table, const Tenue& t,
                    const std::function<void(const GroupeLu&)>& groupe) {
    std::vector<QByteArray> attendus{QByteArray()};
    for (const QString& champ : t.comptes)
        attendus.push_back(champ.toUtf8());
    std::vector<long long> sommes(attendus.size(), 0);
    // Read in the table's order, not through its key: a few thousand rows, each looked up
    // through the key would cost a search of its own.
    Requete lecture(cx, QStringLiteral("SELECT champ, cles, valeur, nombre, typeof(champ) || "
                                       "typeof(cles) || typeof(valeur) || typeof(nombre) FROM %1 "
                                       "NOT INDEXED WHERE nom_table = ?1")
                            .arg(citerIdentifiant(kTableGroupes)));
    lecture.lier(1, table);
    bool plausibles = true;
    std::size_t dernier = 0;
    lecture.parcourirOctets([&](const std::vector<std::string_view>& ligne) {
        if (!plausibles)
            return;
        GroupeLu g;
        if (dernier >= attendus.size() || ligne[0] != std::string_view(attendus[dernier]))
            dernier = std::size_t(
                std::find_if(attendus.cbegin(), attendus.cend(),
                             [&](const QByteArray& a) { return std::string_view(a) == ligne[0]; }) -
                attendus.cbegin());
        const auto [fin, erreur] =
            std::from_chars(ligne[3].data(), ligne[3].data() + ligne[3].size(), g.nombre);
        if (dernier == attendus.size() || ligne[4] != "texttexttextinteger" ||
            erreur != std::errc() || g.nombre < 0 ||
            !cleBienFormee(ligne[1], t.population.size())) {
            plausibles = false;
            return;
        }
        g.champ = qsizetype(dernier);
        g.cles = ligne[1];
        g.valeur = ligne[2];
        sommes[dernier] += g.nombre;
        if (g.nombre != 0 && groupe)
            groupe(g);
    });
    if (!plausibles)
        return false;
    const long long lignes = nombreDeLignes(cx, table);
    return std::all_of(sommes.cbegin(), sommes.cend(),
                       [&](long long somme) { return somme == lignes; });
}

std::optional<Tenue> tenueUtilisable(Connexion& cx, const QString& table,
                                     const std::vector<DefinitionChamp>& champs) {
    auto tenue = tenueConforme(cx, table, champs);
    if (!tenue || !lireLesGroupes(cx, table, *tenue, nullptr))
        return std::nullopt;
    return tenue;
}

using Cle = std::pair<QString, QString>;            // the encoded key, the answer
using Groupes = std::vector<QHash<Cle, long long>>; // per field: rows by key and answer

// What a row is counted by: each population field's column, then each counted field's, as
// stored (a NULL reads as no bytes, as coalesce(x, '') gives). A population field's part of the
// key is not taken here but by partieDeCle, once per distinct text: the SQL that makes it, once
// per row and field, was most of a count's time.
QStringList colonnesDeComptage(const Tenue& t, const QString& ligne, const QStringList& comptes) {
    QStringList colonnes;
    for (const ChampDePopulation& p : t.population)
        colonnes << ligne + u'.' + citerIdentifiant(p.nom);
    for (const QString& champ : comptes)
        colonnes << (champ.isEmpty() ? QStringLiteral("''")
                                     : ligne + u'.' + citerIdentifiant(champ));
    return colonnes;
}

// A population field's part of a row's key made from its stored text by the very SQL the
// triggers use (texteDeGroupe), for one text at a time.
class PartieDeCle {
public:
    PartieDeCle(Connexion& cx, const ChampDePopulation& p, const DefinitionChamp* champ)
        : requete_(cx, QStringLiteral("SELECT %1").arg(texteDeGroupe(p, champ, "?1"))) {}

    std::string operator()(std::string_view stocke) {
        octets_ = QByteArray(stocke.data(), qsizetype(stocke.size()));
        requete_.lierSansCopie(1, &octets_);
        std::string partie;
        requete_.parcourirOctets([&](const std::vector<std::string_view>& colonnes) {
            partie = std::string(colonnes.front());
        });
        return partie;
    }

private:
    Requete requete_;
    QByteArray octets_;
};

// Each distinct text of a column, coded once as a small integer. Looked up once per row and
// field: a flat table probed by a hash of a few multiplications, with no division, no node to
// follow, and the start of each text kept in its slot, so that a short answer is found in one
// cache line, and a column of many distinct texts (birth dates) costs one per look-up.
class Codes {
public:
    std::uint32_t code(std::string_view texte) {
        if ((textes_.size() + 1) * 2 > cases_.size())
            agrandir();
        const Debut debut = debutDe(texte);
        const std::size_t h = hacher(texte, debut);
        const std::size_t masque = cases_.size() - 1;
        for (std::size_t i = h & masque;; i = (i + 1) & masque) {
            Case& c = cases_[i];
            if (c.code == 0) {
                c = {std::uint32_t(textes_.size() + 1), std::uint32_t(texte.size()), debut};
                textes_.emplace_back(texte);
                return c.code - 1;
            }
            if (c.taille == texte.size() && c.debut == debut &&
                (texte.size() <= sizeof(Debut) || textes_[c.code - 1] == texte))
                return c.code - 1;
        }
    }
    const std::string& texte(std::uint32_t code) const { return textes_[code]; }

private:
    // A text's first 16 bytes, zero beyond its end: compared as two words, not byte by byte.
    using Debut = std::array<std::uint64_t, 2>;
    struct Case {
        std::uint32_t code = 0; // the text's code + 1; 0: a free slot
        std::uint32_t taille = 0;
        Debut debut{};
    };

    static Debut debutDe(std::string_view texte) {
        Debut debut{};
        if (!texte.empty()) // an empty view may have no address at all
            std::memcpy(debut.data(), texte.data(), std::min(texte.size(), sizeof debut));
        return debut;
    }
    // Answers are short: their first 16 bytes, and the rest eight at a time.
    static std::size_t hacher(std::string_view texte, const Debut& debut) {
        std::uint64_t h = (0x9E3779B97F4A7C15ull * (texte.size() + 1)) ^ debut[0];
        h = (h * 0xFF51AFD7ED558CCDull) ^ debut[1];
        for (std::size_t i = sizeof debut; i < texte.size(); i += 8) {
            std::uint64_t mot = 0;
            std::memcpy(&mot, texte.data() + i, std::min<std::size_t>(8, texte.size() - i));
            h = ((h ^ (h >> 32)) * 0xFF51AFD7ED558CCDull) ^ mot;
        }
        h *= 0xC4CEB9FE1A85EC53ull;
        return std::size_t(h ^ (h >> 29));
    }
    void agrandir() {
        cases_.assign(std::max<std::size_t>(64, cases_.size() * 2), Case{});
        const std::size_t masque = cases_.size() - 1;
        for (std::size_t code = 0; code < textes_.size(); ++code) {
            const std::string& texte = textes_[code];
            const Debut debut = debutDe(texte);
            std::size_t i = hacher(texte, debut) & masque;
            while (cases_[i].code != 0)
                i = (i + 1) & masque;
            cases_[i] = {std::uint32_t(code + 1), std::uint32_t(texte.size()), debut};
        }
    }

    std::vector<Case> cases_;
    std::vector<std::string> textes_;
};

// Counts by a 64-bit code in one flat table (open addressing): a row's dozen increments cost
// a few cache lines, not a dozen allocated nodes. It grows with the distinct codes only.
class Compteurs {
public:
    void ajouter(std::uint64_t code) {
        if ((pleines_ + 1) * 4 > cases_.size() * 3)
            agrandir();
        ++trouver(cases_, code).second;
    }
    template <class F> void pourChacun(F&& f) const {
        for (const auto& [code, nombre] : cases_)
            if (code != kLibre)
                f(code, nombre);
    }

private:
    static constexpr std::uint64_t kLibre = ~std::uint64_t(0);
    using Case = std::pair<std::uint64_t, long long>;

    // The product's high bits depend on every bit of the code: the key's half included.
    std::pair<std::uint64_t, long long>& trouver(std::vector<Case>& cases, std::uint64_t code) {
        const std::size_t masque = cases.size() - 1;
        for (std::size_t i = std::size_t((code * 0x9E3779B97F4A7C15ull) >> decalage_);;
             i = (i + 1) & masque) {
            if (cases[i].first == code)
                return cases[i];
            if (cases[i].first == kLibre) {
                ++pleines_;
                cases[i].first = code;
                return cases[i];
            }
        }
    }
    void agrandir() {
        std::vector<Case> anciennes(std::max<std::size_t>(64, cases_.size() * 2), {kLibre, 0});
        anciennes.swap(cases_);
        decalage_ = 64 - std::countr_zero(cases_.size());
        pleines_ = 0;
        for (const auto& [code, nombre] : anciennes)
            if (code != kLibre)
                trouver(cases_, code).second = nombre;
    }

    std::vector<Case> cases_;
    int decalage_ = 64;
    std::size_t pleines_ = 0;
};

// Counts rows by key and answer for several fields in one pass over the fiches. Each distinct
// text of a column is coded once as a small integer, and each distinct key (its parts' codes)
// too: a row then costs a look-up of each of its short texts and a few integer counts, not a
// dozen hashes of pairs of QStrings. The texts become QStrings at the end only, for the few
// thousand groups.
class CompteurDeGroupes {
public:
    CompteurDeGroupes(std::vector<std::unique_ptr<PartieDeCle>> parties, std::size_t champs)
        : parties_(std::move(parties)), stockes_(parties_.size()), partieDuStocke_(parties_.size()),
          textesDesParties_(parties_.size()), valeurs_(champs), comptes_(champs) {}

    // `colonnes` from `debut` on: each population field's text, then each field's answer, as
    // stored (UTF-8).
    void compter(const std::vector<std::string_view>& colonnes, std::size_t debut) {
        std::uint32_t cle = 0;
        for (std::size_t i = 0; i < parties_.size(); ++i)
            cle = cleSuivante(cle, partie(i, colonnes[debut + i]));
        const std::uint64_t haut = std::uint64_t(cle) << 32;
        debut += parties_.size();
        for (std::size_t i = 0; i < comptes_.size(); ++i)
            comptes_[i].ajouter(haut | valeurs_[i].code(colonnes[debut + i]));
    }

    Groupes groupes() const {
        // Each key's text: its parts in the hexadecimal of their UTF-8, as SQL's hex() writes
        // them, joined by commas.
        std::vector<QString> cles(prefixes_.size() + 1);
        for (std::size_t k = 0; k < prefixes_.size(); ++k) {
            const auto [avant, code] = prefixes_[k];
            const std::size_t rang = rangs_[k];
            const std::string& texte = textesDesParties_[rang].texte(code);
            const QString hex = QString::fromLatin1(
                QByteArray::fromRawData(texte.data(), qsizetype(texte.size())).toHex().toUpper());
            cles[k + 1] = rang > 0 ? cles[avant] + u',' + hex : hex;
        }
        Groupes groupes(comptes_.size());
        for (std::size_t i = 0; i < comptes_.size(); ++i)
            comptes_[i].pourChacun([&](std::uint64_t paire, long long nombre) {
                // Two byte sequences SQLite stores apart may read as one text: their rows add up.
                groupes[i][{cles[paire >> 32],
                            texteUtf8(valeurs_[i].texte(std::uint32_t(paire)))}] += nombre;
            });
        return groupes;
    }

private:
    // The code of the key part field `i` makes of the stored text `stocke`.
    std::uint32_t partie(std::size_t i, std::string_view stocke) {
        const std::uint32_t code = stockes_[i].code(stocke);
        auto& parties = partieDuStocke_[i];
        if (code == parties.size())
            parties.push_back(textesDesParties_[i].code((*parties_[i])(stocke)));
        return parties[code];
    }

    // The key made of the key `avant` (its first parts; 0 for none) and the next part's code.
    std::uint32_t cleSuivante(std::uint32_t avant, std::uint32_t partie) {
        const std::uint64_t paire = (std::uint64_t(avant) << 32) | partie;
        if (const auto trouve = cles_.find(paire); trouve != cles_.end())
            return trouve->second;
        prefixes_.emplace_back(avant, partie);
        rangs_.push_back(avant == 0 ? 0 : rangs_[avant - 1] + 1);
        const auto nouvelle = std::uint32_t(prefixes_.size());
        cles_.emplace(paire, nouvelle);
        return nouvelle;
    }

    std::vector<std::unique_ptr<PartieDeCle>> parties_;
    // Per population field: its stored texts, the code of the part each makes, the parts' texts.
    std::vector<Codes> stockes_;
    std::vector<std::vector<std::uint32_t>> partieDuStocke_;
    std::vector<Codes> textesDesParties_;
    // Keys, numbered from 1 (0 is the key of no part): each one's shorter key, its last part's
    // code, and how many parts come before that one.
    std::unordered_map<std::uint64_t, std::uint32_t> cles_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> prefixes_;
    std::vector<std::size_t> rangs_;
    // Per counted field: its answers' codes, and rows by key code (high half) and answer code.
    std::vector<Codes> valeurs_;
    std::vector<Compteurs> comptes_;
};

CompteurDeGroupes compteurPour(Connexion& cx, const Tenue& t,
                               const std::vector<DefinitionChamp>& champs,
                               const QStringList& comptes) {
    std::vector<std::unique_ptr<PartieDeCle>> parties;
    for (const ChampDePopulation& p : t.population)
        parties.push_back(std::make_unique<PartieDeCle>(cx, p, champExact(champs, p.nom)));
    return CompteurDeGroupes(std::move(parties), std::size_t(comptes.size()));
}

// Counts the rows of `table` past the hidden key `apres` in the groups of `comptes` ("" for the
// population's own), in one read of them.
Groupes compterLesLignes(Connexion& cx, const QString& table, const Tenue& t,
                         const std::vector<DefinitionChamp>& champs, const QStringList& comptes,
                         long long apres) {
    const QString ligne = citerIdentifiant(table);
    Requete lecture(cx, QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ?1")
                            .arg(colonnesDeComptage(t, ligne, comptes).join(u','), ligne));
    lecture.lier(1, apres);
    CompteurDeGroupes compteur = compteurPour(cx, t, champs, comptes);
    lecture.parcourirOctets(
        [&](const std::vector<std::string_view>& valeurs) { compteur.compter(valeurs, 0); });
    return compteur.groupes();
}

// What a survey's writes have changed, as this connection sees it: another program's commit
// changes it, its own writes do not.
long long versionDesDonnees(Connexion& cx) {
    return Requete(cx, QStringLiteral("PRAGMA data_version")).premierEntier().value_or(0);
}

// The groups of a whole table counted outside any write, with the state they are of.
struct Comptage {
    Groupes groupes;
    long long version = 0;
};

// Counts the rows of `table` a slice at a time, each slice in a read of its own, so that another
// program's save never waits for more than a slice (a read of the whole table would hold off
// its commit all along). Nothing when another program wrote between two slices: the slices
// would then be of different states.
std::optional<Comptage> compterEnTranches(Connexion& cx, const QString& table, const Tenue& t,
                                          const std::vector<DefinitionChamp>& champs,
                                          const QStringList& comptes) {
    constexpr int kLignesParTranche = 20000;
    const QStringList colonnes = QStringList{citerIdentifiant(kCleCachee)} +
                                 colonnesDeComptage(t, citerIdentifiant(table), comptes);
    Requete tranche(cx, QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ?1 ORDER BY %3 LIMIT %4")
                            .arg(colonnes.join(u','), citerIdentifiant(table),
                                 citerIdentifiant(kCleCachee), QString::number(kLignesParTranche)));
    CompteurDeGroupes compteur = compteurPour(cx, t, champs, comptes);
    std::optional<long long> version;
    long long apres = std::numeric_limits<long long>::min();
    for (int lues = kLignesParTranche; lues == kLignesParTranche;) {
        const Ecriture lecture(cx, Ecriture::Genre::Lecture);
        const long long maintenant = versionDesDonnees(cx);
        if (version && *version != maintenant)
            return std::nullopt;
        version = maintenant;
        lues = 0;
        tranche.lier(1, apres);
        tranche.parcourirOctets([&](const std::vector<std::string_view>& valeurs) {
            ++lues;
            std::from_chars(valeurs[0].data(), valeurs[0].data() + valeurs[0].size(), apres);
            compteur.compter(valeurs, 1);
        });
    }
    return Comptage{compteur.groupes(), version.value_or(0)};
}

void ecrireLesGroupes(Connexion& cx, const QString& table, const QStringList& comptes,
                      const Groupes& groupes) {
    Requete ecriture(cx, QStringLiteral("INSERT INTO %1 (nom_table, champ, cles, valeur, nombre) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "
                                        "nombre = nombre + excluded.nombre")
                             .arg(citerIdentifiant(kTableGroupes)));
    for (qsizetype i = 0; i < comptes.size(); ++i)
        for (auto it = groupes[std::size_t(i)].cbegin(); it != groupes[std::size_t(i)].cend();
             ++it) {
            ecriture.lier(1, table);
            ecriture.lier(2, comptes[i]);
            ecriture.lier(3, it.key().first);
            ecriture.lier(4, it.key().second);
            ecriture.lier(5, it.value());
            ecriture.executer();
        }
}

void ajouterLesLignes(Connexion& cx, const QString& table, const Tenue& t,
                      const std::vector<DefinitionChamp>& champs, long long apres) {
    const QStringList comptes = QStringList{QString()} + t.comptes;
    ecrireLesGroupes(cx, table, comptes, compterLesLignes(cx, table, t, champs, comptes, apres));
}

} // namespace

void sansDeclencheursDeGroupes(Connexion& cx, const QString& table,
                               const std::function<void()>& change) {
    std::optional<Tenue> tenue = tenueUtilisable(cx, table, champsDeLaTable(cx, table));
    if (!tenue) {
        // Counts that cannot be trusted are not carried over, and a trigger naming a lost table
        // must not stop the change.
        oublierGroupes(cx, table);
        change();
        return;
    }
    supprimerDeclencheurs(cx, table);
    change();
    // The declared types matter to the key.
    const std::vector<DefinitionChamp> champs = champsDeLaTable(cx, table);
    for (const ChampDePopulation& p : tenue->population)
        if (!champExact(champs, p.nom)) {
            oublierGroupes(cx, table); // kept for a population that is no more
            return;
        }
    QStringList restants;
    for (const QString& champ : tenue->comptes)
        if (champExact(champs, champ))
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

void ajouterAuxGroupes(Connexion& cx, const QString& table, long long apres) {
    const std::vector<DefinitionChamp> champs = champsDeLaTable(cx, table);
    if (const auto tenue = tenueConforme(cx, table, champs))
        ajouterLesLignes(cx, table, *tenue, champs, apres);
}

void reparerLesGroupes(Connexion& cx) {
    Requete tables(cx, QStringLiteral("SELECT DISTINCT tbl_name FROM sqlite_schema WHERE type = "
                                      "'trigger' AND name LIKE '\\_\\_groupes\\_%' ESCAPE '\\'"));
    QStringList aOublier;
    for (const auto& ligne : tables.lignes())
        if (!tenueConforme(cx, ligne.front(), champsDeLaTable(cx, ligne.front())))
            aOublier << ligne.front();
    const bool tablesEnTrop = !tablesConformes(cx) && (objetExiste(cx, kTableGroupes) ||
                                                       objetExiste(cx, kTableGroupesTenus));
    if (aOublier.isEmpty() && !tablesEnTrop)
        return;
    Ecriture ecriture(cx);
    if (tablesEnTrop)
        retirerTousLesGroupes(cx);
    for (const QString& table : aOublier)
        oublierGroupes(cx, table);
    ecriture.valider();
}

bool BaseSqlite::tenirLesGroupes(const QString& table, const GroupesATenir& groupes) {
    const QString exacte = tableDeMiravel(table);
    const std::vector<DefinitionChamp> champs = Fields(exacte);
    const auto demande =
        groupesExacts(groupes.population, groupes.comptes, champs, kReductionNotee);
    if (!demande)
        return false;
    const std::vector<DefinitionChamp> colonnes = champsDeLaTable(cx(), exacte);
    std::optional<Tenue> tenue;
    {
        // Kept as this version keeps them is enough here: every opening for work asks, and their
        // totals, a read of all the groups, are checked by whoever reads them.
        const Ecriture lecture(cx(), Ecriture::Genre::Lecture);
        tenue = tenueConforme(cx(), exacte, colonnes);
    }
    const auto aFaire = groupesAFaire(tenue, *demande);
    if (!aFaire)
        return true;
    if (lectureSeule())
        return false;
    const Tenue& nouvelle = *aFaire;
    // The fiches are counted before the write begins, which then only writes some thousand
    // groups: another program's save is never kept waiting for a whole count. Counts of a
    // state another program has written over since are not kept: the next run counts again.
    const QStringList comptes = QStringList{QString()} + nouvelle.comptes;
    const auto comptage = compterEnTranches(cx(), exacte, nouvelle, colonnes, comptes);
    if (!comptage)
        return false;
    Ecriture ecriture(cx());
    if (versionDesDonnees(cx()) != comptage->version)
        return false;
    oublierGroupes(cx(), exacte);
    creerTables(cx());
    ecrireLesGroupes(cx(), exacte, comptes, comptage->groupes);
    ecrireTenue(cx(), exacte, nouvelle);
    creerDeclencheurs(cx(), exacte, nouvelle, colonnes);
    ecriture.valider();
    return true;
}

QStringList BaseSqlite::groupesFaux() {
    QStringList faux;
    for (const QString& table : tables()) {
        const Ecriture lecture(cx(), Ecriture::Genre::Lecture);
        const std::vector<DefinitionChamp> champs = champsDeLaTable(cx(), table);
        const auto tenue = tenueConforme(cx(), table, champs);
        if (!tenue)
            continue; // not in use: nothing is read from them
        const QStringList comptes = QStringList{QString()} + tenue->comptes;
        const Groupes reels = compterLesLignes(cx(), table, *tenue, champs, comptes,
                                               std::numeric_limits<long long>::min());
        Groupes gardes(reels.size());
        Requete gardees(cx(), QStringLiteral("SELECT champ, cles, valeur, nombre FROM %1 WHERE "
                                             "nom_table = ?1 AND nombre <> 0")
                                  .arg(citerIdentifiant(kTableGroupes)));
        gardees.lier(1, table);
        bool inconnu = false;
        gardees.parcourir([&](QStringList& ligne) {
            const qsizetype i = comptes.indexOf(ligne[0]);
            if (i < 0)
                inconnu = true;
            else
                gardes[std::size_t(i)][{ligne[1], ligne[2]}] = ligne[3].toLongLong();
        });
        if (inconnu || gardes != reels)
            faux << table;
    }
    return faux;
}

namespace {

// The names of `texte` written as quoted identifiers ("a","b""c") joined by commas; nothing when
// it holds anything else.
std::optional<QStringList> identifiantsCites(QStringView texte) {
    QStringList noms;
    qsizetype i = 0;
    while (i < texte.size()) {
        if (texte[i] != u'"')
            return std::nullopt;
        QString nom;
        for (++i;; ++i) {
            if (i >= texte.size())
                return std::nullopt;
            if (texte[i] == u'"') {
                if (i + 1 < texte.size() && texte[i + 1] == u'"') {
                    nom += u'"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            nom += texte[i];
        }
        noms << nom;
        if (i < texte.size() && texte[i++] != u',')
            return std::nullopt;
    }
    return noms;
}

// What a table's groups were kept for, read back from its own change trigger when the kept list
// is gone: the trigger names the fields it watches, the population's first. Each way of
// splitting them is made again, and only one that gives the very same text is taken, so that
// nothing another program wrote can pass for Miravel's.
std::optional<std::pair<Tenue, Codage>>
tenueDuDeclencheur(Connexion& cx, const QString& table,
                   const std::vector<DefinitionChamp>& champs) {
    Requete r(cx, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND "
                                 "name = ?1 AND tbl_name = ?2"));
    r.lier(1, nomDeclencheur(table, kEvenements[2]));
    r.lier(2, table);
    const auto ligne = r.premiereLigne();
    if (!ligne)
        return std::nullopt;
    const QString sql = ligne->at(0).valeur.value_or(QString());
    const QString avant = QStringLiteral(" AFTER UPDATE OF ");
    const qsizetype debut = sql.indexOf(avant);
    const qsizetype fin = sql.indexOf(QStringLiteral(" ON ") + citerIdentifiant(table), debut);
    if (debut < 0 || fin < 0)
        return std::nullopt;
    const auto lus = identifiantsCites(
        QStringView(sql).sliced(debut + avant.size(), fin - debut - avant.size()));
    if (!lus || lus->isEmpty() || !std::all_of(lus->cbegin(), lus->cend(), [&](const QString& n) {
            return champExact(champs, n) != nullptr;
        }))
        return std::nullopt;
    // A population field's reduction: the longest whose text the trigger holds (a shorter one,
    // or none, may be part of it). The whole trigger is then made again and compared.
    const auto reduction = [&](const QString& nom) {
        const QString nouvelle = QStringLiteral("NEW.") + citerIdentifiant(nom);
        for (int n = kReductionNotee; n > 0; --n)
            if (sql.contains(
                    texteDeGroupe({nom, n, std::nullopt}, champExact(champs, nom), nouvelle)))
                return n;
        return 0;
    };
    // The fields named come population first, then counted.
    for (qsizetype taille = 0; taille <= lus->size(); ++taille) {
        Tenue t;
        for (qsizetype i = 0; i < taille; ++i)
            t.population.push_back({lus->at(i), reduction(lus->at(i)), std::nullopt});
        t.comptes = lus->mid(taille);
        for (const Codage codage : {Codage::Hex, Codage::Ancien})
            if (sqlDeclencheurs(table, t, champs, codage).at(2).second == sql)
                return std::pair{t, codage};
    }
    return std::nullopt;
}

} // namespace

bool declencheurDeGroupesReconnu(Connexion& cx, const QString& table, const QString& nom,
                                 const QString& sql) {
    const std::vector<DefinitionChamp> champs = champsDeLaTable(cx, table);
    std::vector<std::pair<QString, QString>> connus;
    // The groups' table lost or changed does not make their triggers another program's.
    if (const auto tenue = lireTenueSeule(cx, table, champs))
        connus = sqlDeclencheurs(table, *tenue, champs);
    else if (const auto ancienne = lireTenueAncienne(cx, table, champs))
        connus = sqlDeclencheurs(table, *ancienne, champs, Codage::Ancien);
    else if (const auto deduite = tenueDuDeclencheur(cx, table, champs))
        connus = sqlDeclencheurs(table, deduite->first, champs, deduite->second);
    return std::find(connus.cbegin(), connus.cend(), std::pair{nom, sql}) != connus.cend();
}

void oublierLesGroupes(Connexion& cx, const QString& table) {
    oublierGroupes(cx, table);
}

bool BaseSqlite::compterParGroupes(
    const QString& table, const std::vector<ChampDePopulation>& population,
    const QStringList& criteres,
    const std::function<void(const QStringList& cles, int critere, const QString& valeur,
                             long long nombre)>& groupe) {
    const QString exacte = tableDeMiravel(table);
    const std::vector<DefinitionChamp> champs = Fields(exacte);
    const auto demande = groupesExacts(population, criteres, champs, kReductionNotee);
    if (!demande)
        return false;
    // The checks and the read see the same state.
    const Ecriture lecture(cx(), Ecriture::Genre::Lecture);
    const auto tenue = tenueConforme(cx(), exacte, champsDeLaTable(cx(), exacte));
    if (!tenue)
        return false;
    // Each population field asked for: its place in the kept key.
    std::vector<qsizetype> places;
    std::vector<const DefinitionChamp*> champsPopulation;
    for (const ChampDePopulation& p : demande->population) {
        qsizetype place = -1;
        for (std::size_t i = 0; i < tenue->population.size(); ++i)
            if (tenue->population[i].nom == p.nom &&
                tenue->population[i].derniersCaracteres == p.derniersCaracteres)
                place = qsizetype(i);
        if (place < 0)
            return false;
        places.push_back(place);
        champsPopulation.push_back(champExact(champs, p.nom));
    }
    // Each kept field: the criterion it answers (-1 for the population's own groups), or none.
    std::vector<std::optional<int>> critereDuChamp(std::size_t(tenue->comptes.size() + 1));
    critereDuChamp[0] = -1;
    std::vector<const DefinitionChamp*> definitions;
    for (const QString& critere : criteres) {
        const DefinitionChamp* champ = trouverChamp(champs, critere);
        const qsizetype place = champ ? tenue->comptes.indexOf(champ->nom) : -1;
        if (place < 0)
            return false;
        critereDuChamp[std::size_t(place + 1)] = int(definitions.size());
        definitions.push_back(champ);
    }
    const auto montre = [](const DefinitionChamp* champ, const QString& stocke) {
        return champ && champ->type == TypeChamp::Date && !stocke.isEmpty() ? isoVersDate(stocke)
                                                                            : stocke;
    };
    // The population fields' texts of each kept key, decoded once (a few hundred keys for
    // thousands of groups), and numbered: keys that differ in fields not asked for share one.
    std::vector<QStringList> clesChoisies;
    QHash<QStringList, int> numeros;
    std::unordered_map<std::string, std::optional<int>> clesLues;
    const auto cleDe = [&](std::string_view hex) -> std::optional<int> {
        auto trouvee = clesLues.find(std::string(hex));
        if (trouvee != clesLues.end())
            return trouvee->second;
        const QString texte = QString::fromLatin1(hex);
        const QList<QStringView> parties = QStringView(texte).split(u',');
        QStringList cles;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const auto partie = depuisHex(parties.value(places[i]));
            if (!partie)
                return clesLues.emplace(std::string(hex), std::nullopt).first->second;
            cles << (demande->population[i].derniersCaracteres > 0
                         ? *partie
                         : montre(champsPopulation[i], *partie));
        }
        auto deja = numeros.constFind(cles);
        if (deja == numeros.cend()) {
            deja = numeros.insert(cles, int(clesChoisies.size()));
            clesChoisies.push_back(cles);
        }
        return clesLues.emplace(std::string(hex), deja.value()).first->second;
    };
    // The groups of the fields asked for, summed over the population fields not asked for.
    std::map<std::tuple<int, int, QString>, long long> sommes; // critere, key number, answer
    bool illisible = false;
    const bool utilisables = lireLesGroupes(cx(), exacte, *tenue, [&](const GroupeLu& g) {
        const std::optional<int> critere = critereDuChamp[std::size_t(g.champ)];
        if (!critere)
            return;
        const std::optional<int> cle = cleDe(g.cles);
        if (!cle) {
            illisible = true;
            return;
        }
        sommes[{*critere, *cle,
                *critere < 0 ? QString()
                             : montre(definitions[std::size_t(*critere)], texteUtf8(g.valeur))}] +=
            g.nombre;
    });
    if (!utilisables || illisible)
        return false;
    for (const auto& [cle, nombre] : sommes)
        groupe(clesChoisies[std::size_t(std::get<1>(cle))], std::get<0>(cle), std::get<2>(cle),
               nombre);
    return true;
}

} // namespace miravel::moteur
