/*
 * Holds the rules the engines share: the same French refusals for unknown tables, fields and
 * rejected values; the checks a new table or field must pass; the SQL text for the record set's
 * inserts and updates; and the grouping of statistics to keep. SQL is built by joining pieces, so
 * no name passes through a text substitution twice. The grouping functions run in sequence:
 * groupesExacts() resolves the names asked for into the table's own spelling, then groupesAFaire()
 * compares them with what is already kept.
 */
#include "MoteurCommun.h"

#include "Textes.h"

#include <QRegularExpression>
#include <algorithm>

namespace miravel::moteur {

ErreurMoteur aucunEnregistrement() {
    return ErreurMoteur(ErreurMoteur::Nature::PasDEnregistrementCourant,
                        QStringLiteral("Aucun enregistrement courant."));
}

ErreurMoteur tableInconnue(const QString& table) {
    return ErreurMoteur(ErreurMoteur::Nature::TableInconnue,
                        QStringLiteral("La table %1 n'existe pas.").arg(guillemets(table)));
}

ErreurMoteur champInconnu(const QString& table, const QString& champ) {
    return ErreurMoteur(ErreurMoteur::Nature::ChampInconnu,
                        QStringLiteral("Le champ %1 n'existe pas dans la table %2.")
                            .arg(guillemets(champ), guillemets(table)));
}

// The reference points into `champs`, so it is valid only as long as that vector lives and is not
// changed.
const DefinitionChamp& champExistant(const QString& table,
                                     const std::vector<DefinitionChamp>& champs,
                                     const QString& nom) {
    const DefinitionChamp* trouve = trouverChamp(champs, nom);
    if (!trouve)
        throw champInconnu(table, nom);
    return *trouve;
}

// Placeholders are numbered from 1 in column order: table T, columns a and b, marque '?' give
// "INSERT INTO T (a, b) VALUES (?1, ?2)". With no columns, DEFAULT VALUES inserts a row of
// defaults instead of an empty list.
QString sqlInsertion(const QString& table, const QStringList& colonnes, QChar marque) {
    if (colonnes.isEmpty())
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES");
    QStringList marques;
    for (qsizetype i = 1; i <= colonnes.size(); ++i)
        marques << marque + QString::number(i);
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
           colonnes.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           marques.join(QStringLiteral(", ")) + u')';
}

// One counter numbers every placeholder in the order the values are bound. Columns a and b, key k,
// comparee c and '$' give "UPDATE T SET a = $1, b = $2 WHERE k = $3 AND c = $4".
QString sqlMiseAJour(const QString& table, const QStringList& colonnes, const QString& cle,
                     const QStringList& comparees, QChar marque) {
    qsizetype numero = 0;
    const auto egalA = [&](const QString& expression) {
        return expression + QStringLiteral(" = ") + marque + QString::number(++numero);
    };
    QStringList affectations;
    for (const QString& colonne : colonnes)
        affectations << egalA(colonne);
    QStringList conditions{egalA(cle)};
    for (const QString& expression : comparees)
        conditions << egalA(expression);
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
           affectations.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
           conditions.join(QStringLiteral(" AND "));
}

// Case-insensitive, so any spelling of the hidden key's name counts as that key.
bool estCleCachee(const QString& nom) {
    return nom.compare(kCleCachee, Qt::CaseInsensitive) == 0;
}

// Refuses blank or whitespace-only names and any character below 0x20 (tab and newline included)
// or DEL.
bool nomAcceptable(const QString& nom) {
    if (nom.trimmed().isEmpty())
        return false;
    for (const QChar c : nom)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// The regular expression is anchored and lets the dot match newlines, so all the text after the
// keywords becomes the name. "create table  Fiches " gives "Fiches". A name that runs onto another
// line keeps its newline, which nomAcceptable() refuses. Text that does not match gives an empty
// name, which is refused as well.
QString tableACreer(const QString& sql) {
    static const QRegularExpression forme(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(.*)$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto trouve = forme.match(sql);
    const QString nom = trouve.hasMatch() ? trouve.captured(1).trimmed() : QString();
    if (!nomAcceptable(nom))
        throw ErreurMoteur(
            ErreurMoteur::Nature::InstructionRefusee,
            QStringLiteral("Instruction refusée : %1. Seule la création d'une table est permise.")
                .arg(guillemets(sql)));
    return nom;
}

void verifierNouveauChamp(const QString& table, const DefinitionChamp& champ,
                          const std::vector<DefinitionChamp>& existants) {
    if (!nomAcceptable(champ.nom))
        throw ErreurMoteur(
            ErreurMoteur::Nature::Autre,
            QStringLiteral("Le nom de champ %1 n'est pas permis.").arg(guillemets(champ.nom)));
    // The hidden key's name is refused as an existing field, even though the table's field list
    // does not hold it.
    if (estCleCachee(champ.nom) || trouverChamp(existants, champ.nom))
        throw ErreurMoteur(ErreurMoteur::Nature::ChampExiste,
                           QStringLiteral("Le champ %1 existe déjà dans la table %2.")
                               .arg(guillemets(champ.nom), guillemets(table)));
    // A text field needs a size of at least one. Other types are not checked for size here.
    if (champ.type == TypeChamp::Texte && champ.taille <= 0)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le champ %1 doit être une date ou un texte d'au moins "
                                          "un caractère.")
                               .arg(guillemets(champ.nom)));
}

// An unknown field throws instead of returning a reason. The stored value is thrown away, because
// it is only computed to see whether it would be refused.
std::optional<QString> refusDeValeur(const QString& table,
                                     const std::vector<DefinitionChamp>& champs,
                                     const QString& champ, const QString& valeur) {
    const DefinitionChamp* trouve = &champExistant(table, champs, champ);
    try {
        valeurAStocker(*trouve, valeur);
    } catch (const ErreurMoteur& e) {
        // Only too-long text and invalid dates become a reason to show. Any other error is
        // rethrown unchanged.
        if (e.nature() == ErreurMoteur::Nature::ValeurTropLongue ||
            e.nature() == ErreurMoteur::Nature::DateInvalide)
            return e.message();
        throw;
    }
    return std::nullopt;
}

// Names are kept as the table spells them (champ->nom), not as they were asked. Counted fields
// lose their duplicates in first-seen order; population fields keep theirs.
std::optional<GroupesATenir> groupesExacts(const std::vector<ChampDePopulation>& population,
                                           const QStringList& comptes,
                                           const std::vector<DefinitionChamp>& champs,
                                           int reductionMax) {
    GroupesATenir t;
    for (const ChampDePopulation& p : population) {
        const DefinitionChamp* champ = trouverChamp(champs, p.nom);
        if (!champ || p.derniersCaracteres < 0 || p.derniersCaracteres > reductionMax)
            return std::nullopt;
        t.population.push_back({champ->nom, p.derniersCaracteres, std::nullopt});
    }
    for (const QString& nom : comptes) {
        const DefinitionChamp* champ = trouverChamp(champs, nom);
        if (!champ)
            return std::nullopt;
        if (!t.comptes.contains(champ->nom))
            t.comptes << champ->nom;
    }
    return t;
}

std::optional<GroupesATenir> groupesAFaire(const std::optional<GroupesATenir>& tenues,
                                           const GroupesATenir& demande) {
    // The four-iterator std::equal also compares lengths. Names are compared with ==, so case
    // matters here.
    const bool memePopulation =
        tenues && std::equal(tenues->population.cbegin(), tenues->population.cend(),
                             demande.population.cbegin(), demande.population.cend(),
                             [](const auto& x, const auto& y) {
                                 return x.nom == y.nom &&
                                        x.derniersCaracteres == y.derniersCaracteres;
                             });
    if (memePopulation &&
        std::all_of(demande.comptes.cbegin(), demande.comptes.cend(),
                    [&](const QString& c) { return tenues->comptes.contains(c); }))
        return std::nullopt;
    GroupesATenir nouvelles = demande;
    // Old counts are carried over only for the same population. For example, kept counts [A, B]
    // and a request for [C] give [C, A, B]; with a different population only [C] is kept.
    if (memePopulation)
        for (const QString& champ : tenues->comptes)
            if (!nouvelles.comptes.contains(champ))
                nouvelles.comptes << champ;
    return nouvelles;
}

} // namespace miravel::moteur
