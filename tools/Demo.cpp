#include "Demo.h"

#include "Moteur.h"
#include "QuestionsIntegrees.h"
#include "ReglesReponses.h"
#include "Schema.h"

#include <QDate>
#include <array>
#include <random>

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
QString repondre(Integree question, std::initializer_list<QString> saisies) {
    auto suivante = saisies.begin();
    const ResultatClic r = repondreQuestion(
        int(question) + 1, integree(question).texte(), QString(), QDate(2000, 1, 1),
        [&](const Demande&) { return suivante != saisies.end() ? *suivante++ : QString(); });
    return r.reponses.empty() ? QString() : r.reponses.back().texte;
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

    // The rules are costly next to the insert itself: answers that take few forms are
    // computed once.
    const QString homme = repondre(Integree::Sexe, {QStringLiteral("homme")});
    const QString femme = repondre(Integree::Sexe, {QStringLiteral("femme")});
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
        QStringList choisis;
        for (const QString& l : loisirs)
            if (h.sur(30))
                choisis << l;
        QString emploi;
        if (age < 23)
            emploi = etudiant;
        else
            emploi = h.parmi(age >= 63 ? retraites : actifs);
        // Drawn in this order, so that a seed gives the same survey as it always has.
        const QString nom = normaliserNom(QString::fromUtf8(h.parmi(kNoms)));
        const QString prenom = normaliserPrenom(
            QString::fromUtf8(estHomme ? h.parmi(kPrenomsHommes) : h.parmi(kPrenomsFemmes)));
        const bool enfants = adulte && h.sur(60);
        const QString nombreEnfants = QString::number(1 + h.entre(4));
        const QString habitation =
            h.sur(58) ? QStringLiteral("PROPRIÉTAIRE") : QStringLiteral("locataire");
        const bool voiture = age >= 18 && h.sur(80);
        const QString nombreVoitures = QString::number(1 + h.entre(2));

        // In the order of `questions`.
        valeurs = QStringList{nom,
                              prenom,
                              naissance.toString(QStringLiteral("dd/MM/yyyy")),
                              estHomme ? homme : femme,
                              repondre(Integree::Taille, {QString::number(taille)}),
                              repondre(Integree::Marie, {ouiNon(marie)}),
                              repondre(Integree::VieMaritale, {ouiNon(vieMaritale)}),
                              repondre(Integree::Divorce, {ouiNon(divorce)}),
                              repondre(Integree::Veuf, {ouiNon(veuf)}),
                              repondre(Integree::Enfants, {ouiNon(enfants), nombreEnfants}),
                              repondre(Integree::Habitation, {habitation}),
                              repondre(Integree::Voiture, {ouiNon(voiture), nombreVoitures}),
                              joindreLoisirs(choisis),
                              emploi};
        ++faites;
        if (avancement)
            avancement(faites, nombre);
        return true;
    });
    base.analyser();
}

} // namespace miravel
