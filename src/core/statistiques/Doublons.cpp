#include "Doublons.h"

#include "QuestionsIntegrees.h"
#include "Schema.h"

#include <QHashFunctions>
#include <algorithm>
#include <unordered_map>

namespace miravel {

namespace {

// Without its blanks around, its accents (the marks a decomposition sets apart) and its case.
QString partieDeCle(const QString& reponse) {
    const QString decomposee = reponse.trimmed().normalized(QString::NormalizationForm_D);
    QString sansAccents;
    sansAccents.reserve(decomposee.size());
    for (const QChar c : decomposee)
        if (c.category() != QChar::Mark_NonSpacing &&
            c.category() != QChar::Mark_SpacingCombining && c.category() != QChar::Mark_Enclosing)
            sansAccents.append(c);
    return sansAccents.toCaseFolded();
}

// Two digests of a key, of different seeds: two keys would have to agree on both at once to be
// taken for one, which at 128 bits does not happen in any survey.
struct Empreinte {
    std::size_t a = 0, b = 0;
    bool operator==(const Empreinte&) const = default;
};

struct HacherEmpreinte {
    std::size_t operator()(const Empreinte& e) const noexcept { return e.a; }
};

Empreinte empreinte(const QString& cle) {
    return {qHash(cle, std::size_t(0x6d697261)), qHash(cle, std::size_t(0x76656c31))};
}

} // namespace

QStringList champsDIdentite() {
    return {integree(Integree::Nom).nomChamp(), integree(Integree::Prenom).nomChamp(),
            integree(Integree::DateDeNaissance).nomChamp()};
}

std::optional<QString> cleDeDoublon(const QString& nom, const QString& prenom,
                                    const QString& naissance) {
    const QString parties[] = {partieDeCle(nom), partieDeCle(prenom), partieDeCle(naissance)};
    if (std::all_of(std::begin(parties), std::end(parties),
                    [](const QString& p) { return p.isEmpty(); }))
        return std::nullopt;
    // A separator no answer holds: "AB" + "C" and "A" + "BC" stay two keys.
    return parties[0] + QChar(0x1f) + parties[1] + QChar(0x1f) + parties[2];
}

std::optional<long long> ficheEnDouble(Recordset& fiches) {
    const QStringList champs = champsDIdentite();
    const auto ligne = fiches.lireLigne();
    QStringList reponses;
    for (const QString& champ : champs) {
        const auto* trouve = trouverParNom(ligne, champ, [](const auto& c) { return c.first; });
        if (!trouve)
            return std::nullopt; // a survey that does not tell people apart
        reponses << trouve->second;
    }
    const auto cle = cleDeDoublon(reponses[0], reponses[1], reponses[2]);
    if (!cle)
        return std::nullopt;
    // The date is stored in one form only: the same stored date is the cheap and exact part of
    // the comparison, which the database makes; accents and case are compared here.
    return fiches.autreLigneSemblable(champs[2], champs, [&](const QStringList& v) {
        return cleDeDoublon(v[0], v[1], v[2]) == cle;
    });
}

void preparerLaRechercheDesDoublons(Database& base) {
    const QString naissance = champsDIdentite()[2];
    if (trouverChamp(base.Fields(schema::kQuestionnaire), naissance))
        base.indexer(schema::kQuestionnaire, naissance);
}

std::vector<GroupeEnDouble> groupesEnDouble(Database& base) {
    struct Vue {
        long long premiere = 0;
        int groupe = -1;
    };
    std::unordered_map<Empreinte, Vue, HacherEmpreinte> vues;
    std::vector<GroupeEnDouble> groupes;
    long long numero = 0;
    base.parcourir(schema::kQuestionnaire, champsDIdentite(), [&](const QStringList& v) {
        ++numero;
        const auto cle = cleDeDoublon(v[0], v[1], v[2]);
        if (!cle)
            return;
        const auto [place, nouvelle] = vues.try_emplace(empreinte(*cle), Vue{numero, -1});
        if (nouvelle)
            return;
        Vue& vue = place->second;
        if (vue.groupe < 0) {
            vue.groupe = int(groupes.size());
            groupes.push_back({{vue.premiere}, v});
        }
        groupes[std::size_t(vue.groupe)].fiches.push_back(numero);
    });
    std::sort(groupes.begin(), groupes.end(),
              [](const auto& x, const auto& y) { return x.fiches.front() < y.fiches.front(); });
    return groupes;
}

} // namespace miravel
