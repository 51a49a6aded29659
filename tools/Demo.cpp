#include "Demo.h"

#include "Moteur.h"
#include "QuestionsIntegrees.h"
#include "ReglesReponses.h"
#include "Schema.h"

#include <QDate>
#include <array>
#include <cstdio>
#include <random>
#include <unordered_map>

namespace miravel {

namespace {

const std::array kNoms = {"MARTIN",   "BERNARD",  "DUBOIS",  "THOMAS",  "ROBERT",   "RICHARD",
                          "PETIT",    "DURAND",   "LEROY",   "MOREAU",  "SIMON",    "LAURENT",
                          "LEFEBVRE", "MICHEL",   "GARCIA",  "DAVID",   "BERTRAND", "ROUX",
                          "VINCENT",  "FOURNIER", "LE GALL", "LE BRIS", "DE SOUSA", "DA SILVA",
                          "FAURE",    "ANDRE",    "MERCIER", "BLANC",   "GUERIN",   "BOYER"};
const std::array kPrenomsHommes = {"JEAN",   "PIERRE",  "MICHEL", "ANDRE",       "PHILIPPE",
                                   "LOUIS",  "NICOLAS", "JULIEN", "JEAN-PIERRE", "JEAN-LUC",
                                   "THOMAS", "ANTOINE", "HUGO",   "LUCAS",       "MARC ANTOINE"};
const std::array kPrenomsFemmes = {"MARIE", "NATHALIE", "ISABELLE", "SYLVIE",     "CATHERINE",
                                   "ANNE",  "CAMILLE",  "JULIE",    "ANNE-MARIE", "MARIE-CLAIRE",
                                   "EMMA",  "LEA",      "CHLOE",    "ELODIE",     "MARIE LOUISE"};

// A fixed generator and plain modulo keep the fiches identical on every machine.
class Hasard {
public:
    explicit Hasard(std::uint64_t graine) : moteur_(graine) {}
    std::uint64_t entre(std::uint64_t n) { return moteur_() % n; }
    bool sur(int pourcent) { return entre(100) < std::uint64_t(pourcent); }
    template <class T, std::size_t N> const T& parmi(const std::array<T, N>& liste) {
        return liste[entre(N)];
    }
    QString parmi(const QStringList& liste) {
        return liste.isEmpty() ? QString() : liste[qsizetype(entre(std::uint64_t(liste.size())))];
    }

private:
    std::mt19937_64 moteur_;
};

// The stored answer to a question, obtained by typing `saisies` into its input boxes.
QString repondre(Integree question, const QStringList& saisies) {
    auto suivante = saisies.begin();
    const ResultatClic r = repondreQuestion(
        int(question) + 1, integree(question).texte(), QString(), QDate(2000, 1, 1),
        [&](const Demande&) { return suivante != saisies.end() ? *suivante++ : QString(); });
    return r.reponses.empty() ? QString() : r.reponses.back().texte;
}

// A date as typed, dd/mm/yyyy: QDate::toString goes through the locale's machinery, which
// costs more than the rest of a fiche.
QString dateSaisie(const QDate& date) {
    char texte[11];
    std::snprintf(texte, sizeof texte, "%02d/%02d/%04d", date.day(), date.month(), date.year());
    return QString::fromLatin1(texte, 10);
}

// The leisures whose bits `choisis` holds, joined as the rules join them.
const QString& ensembleDeLoisirs(std::unordered_map<std::uint64_t, QString>& deja,
                                 const QStringList& loisirs, std::uint64_t choisis) {
    if (const auto trouve = deja.find(choisis); trouve != deja.end())
        return trouve->second;
    QStringList liste;
    for (qsizetype i = 0; i < loisirs.size(); ++i)
        if (choisis & (std::uint64_t(1) << i))
            liste << loisirs[i];
    return deja.emplace(choisis, joindreLoisirs(liste)).first->second;
}

QString ouiNon(bool oui) {
    return oui ? QStringLiteral("oui") : QStringLiteral("non");
}

} // namespace

void ajouterFichesDemo(Database& base, std::int64_t nombre, std::uint64_t graine,
                       const std::function<void(std::int64_t, std::int64_t)>& avancement) {
    Hasard h(graine);
    const QStringList loisirs = schema::loisirsParDefaut();
    // Jobs by what they say: the retired ones for the old, the student for the young, any other
    // for the rest.
    const QString etudiant = QStringLiteral("Etudiant");
    QStringList retraites, actifs;
    for (const QString& emploi : schema::emploisParDefaut())
        (emploi.contains(QStringLiteral("retraité"), Qt::CaseInsensitive) ? retraites : actifs)
            << emploi;
    const QDate premier(1930, 1, 1);
    const qint64 jours = premier.daysTo(QDate(2010, 12, 31)) + 1;

    // The rules cost far more than the insert itself: each answer, name and set of leisures is
    // made by them once, at its first draw, and taken from here afterwards.
    const QString homme = repondre(Integree::Sexe, {QStringLiteral("homme")});
    const QString femme = repondre(Integree::Sexe, {QStringLiteral("femme")});
    // An answer by its question and a number that tells its typed texts apart.
    std::unordered_map<int, QString> reponses;
    const auto reponse = [&](Integree question, int code,
                             const std::function<QStringList()>& saisies) -> const QString& {
        const int cle = int(question) * 1000 + code;
        auto trouvee = reponses.find(cle);
        if (trouvee == reponses.end()) {
            const QStringList textes = saisies();
            trouvee = reponses.emplace(cle, repondre(question, textes)).first;
        }
        return trouvee->second;
    };
    // A name by its place in the lists above, which live as long as the program.
    std::unordered_map<const char*, QString> noms;
    const auto normalise = [&](const char* texte, QString (*regle)(const QString&)) {
        auto trouve = noms.find(texte);
        if (trouve == noms.end())
            trouve = noms.emplace(texte, regle(QString::fromUtf8(texte))).first;
        return trouve->second;
    };
    std::unordered_map<std::uint64_t, QString> ensembles; // leisures by the bits of those chosen
    const Integree questions[] = {
        Integree::Nom,     Integree::Prenom,  Integree::DateDeNaissance, Integree::Sexe,
        Integree::Taille,  Integree::Marie,   Integree::VieMaritale,     Integree::Divorce,
        Integree::Veuf,    Integree::Enfants, Integree::Habitation,      Integree::Voiture,
        Integree::Loisirs, Integree::Emploi};
    QStringList champs;
    for (const Integree question : questions)
        champs << integree(question).nomChamp();
    std::int64_t faites = 0;
    base.ajouterLignes(schema::kQuestionnaire, champs, [&](QStringList& valeurs) {
        if (faites == nombre)
            return false;
        const bool estHomme = h.sur(49);
        const QDate naissance = premier.addDays(qint64(h.entre(std::uint64_t(jours))));
        const int age = 2026 - naissance.year();
        const bool adulte = age >= 20;
        const bool marie = adulte && h.sur(45);
        const bool vieMaritale = adulte && !marie && h.sur(25);
        const bool divorce = adulte && !marie && h.sur(12);
        const bool veuf = age >= 50 && !marie && h.sur(age >= 75 ? 40 : 8);
        const int taille = estHomme ? 160 + int(h.entre(36)) : 150 + int(h.entre(31));
        std::uint64_t choisis = 0;
        for (qsizetype i = 0; i < loisirs.size(); ++i)
            if (h.sur(30))
                choisis |= std::uint64_t(1) << i;
        QString emploi;
        if (age < 23)
            emploi = etudiant;
        else
            emploi = h.parmi(age >= 63 ? retraites : actifs);
        // Drawn in this order, so that a seed gives the same survey as it always has.
        const QString nom = normalise(h.parmi(kNoms), normaliserNom);
        const QString prenom = normalise(
            estHomme ? h.parmi(kPrenomsHommes) : h.parmi(kPrenomsFemmes), normaliserPrenom);
        const bool enfants = adulte && h.sur(60);
        const int nombreEnfants = 1 + int(h.entre(4));
        const bool proprietaire = h.sur(58);
        const bool voiture = age >= 18 && h.sur(80);
        const int nombreVoitures = 1 + int(h.entre(2));
        const auto ouiNonSeul = [&](Integree question, bool oui) -> const QString& {
            return reponse(question, oui, [&] { return QStringList{ouiNon(oui)}; });
        };
        const auto ouiAvecNombre = [&](Integree question, bool oui, int n) -> const QString& {
            return reponse(question, oui ? n : 0, [&] {
                return QStringList{ouiNon(oui), QString::number(n)};
            });
        };

        // In the order of `questions`.
        valeurs = QStringList{
            nom,
            prenom,
            dateSaisie(naissance),
            estHomme ? homme : femme,
            reponse(Integree::Taille, taille, [&] { return QStringList{QString::number(taille)}; }),
            ouiNonSeul(Integree::Marie, marie),
            ouiNonSeul(Integree::VieMaritale, vieMaritale),
            ouiNonSeul(Integree::Divorce, divorce),
            ouiNonSeul(Integree::Veuf, veuf),
            ouiAvecNombre(Integree::Enfants, enfants, nombreEnfants),
            reponse(Integree::Habitation, proprietaire,
                    [&] {
                        return QStringList{proprietaire ? QStringLiteral("PROPRIÉTAIRE")
                                                        : QStringLiteral("locataire")};
                    }),
            ouiAvecNombre(Integree::Voiture, voiture, nombreVoitures),
            ensembleDeLoisirs(ensembles, loisirs, choisis),
            emploi};
        ++faites;
        if (avancement)
            avancement(faites, nombre);
        return true;
    });
    base.analyser();
}

} // namespace miravel
