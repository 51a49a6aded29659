#include "ReglesReponses.h"

#include "QuestionsIntegrees.h"

#include <algorithm>
#include <array>

namespace miravel {

namespace {

// First row of the questions added by the user; rows above it hold the built-in ones.
constexpr int premiereQuestionAjoutee = kNombreIntegrees + 1;

// "Oui" answers to these questions are followed by a count, separated by three spaces.
const QString separateurNombre = QStringLiteral("   ");

// A question answered by a word in an input box, where Cancel stands for one of the answers.
struct QuestionFermee {
    std::optional<Integree> question; // none for an added question
    Demande demande;
    QString siVide; // what an empty answer (Cancel) means
    Emplacement emplacement;
    std::optional<Demande> nombre; // asked after "Oui"
};

const std::array<QuestionFermee, 8>& questionsFermees() {
    static const QString oui = QStringLiteral("OUI");
    static const QString ouiNon = QStringLiteral("OUI ou NON");
    static const QString non = QStringLiteral("Non");
    static const std::array<QuestionFermee, 8> questions{{
        {Integree::Sexe,
         {QStringLiteral("HOMME ou FEMME"), QStringLiteral("SEXE"), QStringLiteral("HOMME")},
         QStringLiteral("FEMME"),
         Emplacement::RepSexe,
         std::nullopt},
        {Integree::Marie,
         {ouiNon, QStringLiteral("MARIE(E)"), oui},
         non,
         Emplacement::RepMarie,
         std::nullopt},
        {Integree::VieMaritale,
         {ouiNon, QStringLiteral("VIE MARITALLE"), oui},
         non,
         Emplacement::RepVieMaritale,
         std::nullopt},
        {Integree::Divorce,
         {ouiNon, QStringLiteral("DIVORCE(E)"), oui},
         non,
         Emplacement::RepDivorce,
         std::nullopt},
        {Integree::Veuf,
         {ouiNon, QStringLiteral("VEUF(VE)"), oui},
         non,
         Emplacement::RepVeuf,
         std::nullopt},
        {Integree::Enfants,
         {ouiNon, QStringLiteral("ENFANT(S)"), oui},
         non,
         Emplacement::RepEnfants,
         Demande{QStringLiteral("NOMBRE D'ENFANTS"), QStringLiteral("ENFANT(S)"),
                 QStringLiteral("1")}},
        {Integree::Habitation,
         {QStringLiteral("Propriétaire ou Locataire"), QStringLiteral("HABITATION"),
          QStringLiteral("Propriétaire")},
         QStringLiteral("Locataire"),
         Emplacement::RepHabitation,
         std::nullopt},
        {Integree::Voiture,
         {ouiNon, QStringLiteral("VOITURE"), oui},
         non,
         Emplacement::RepVoiture,
         Demande{QStringLiteral("NOMBRE DE VOITURE"), QStringLiteral("VOITURE"),
                 QStringLiteral("1")}},
    }};
    return questions;
}

Reponse repondreFermee(const QuestionFermee& question, const Demander& demander) {
    QString texte = demander(question.demande);
    if (texte.isEmpty())
        texte = question.siVide;
    texte = capitaliser(texte);
    // Only the exact "Oui" leads to the count: "O" or "Oui!" are stored as typed and left alone.
    if (question.nombre && texte == QStringLiteral("Oui"))
        texte += separateurNombre + demander(*question.nombre);
    return {texte, question.emplacement};
}

// Capitalises each side of the separator at `separateur` (which belongs to the left side).
QString capitaliserAutourDe(const QString& majuscules, qsizetype separateur) {
    if (separateur < 0)
        return capitaliser(majuscules);
    return capitaliser(majuscules.left(separateur + 1)) +
           capitaliser(majuscules.mid(separateur + 1));
}

// Outcome of the built-in question a label names.
enum class Issue {
    PasUneQuestionStandard,
    RienNeChange, // Cancel or a zero: the click ends there
    Repondu,
};

Issue repondreStandard(const QString& libelle, const QString& actuelle, const QDate& aujourdhui,
                       const Demander& demander, ResultatClic& resultat) {
    const QuestionIntegree* question = integreeNommee(libelle);
    if (!question)
        return Issue::PasUneQuestionStandard;
    switch (question->saisie) {
    case Saisie::NomDeFamille:
    case Saisie::Prenom: {
        const bool nom = question->saisie == Saisie::NomDeFamille;
        const QString texte =
            demander({nom ? QStringLiteral("NOM DE FAMILLE") : QStringLiteral("PRENOM"),
                      QStringLiteral("NOM"), actuelle});
        if (texte.isEmpty())
            return Issue::RienNeChange;
        resultat.reponses.push_back({nom ? normaliserNom(texte) : normaliserPrenom(texte)});
        return Issue::Repondu;
    }
    case Saisie::Date: {
        const QString jour = aujourdhui.toString(QStringLiteral("dd/MM/yyyy"));
        const QString texte = demander({QStringLiteral("IMPERATIF AU FORMAT ") + jour,
                                        QStringLiteral("DATE DE NAISSANCE"), jour});
        if (texte.isEmpty() || estLeNombreZero(texte))
            return Issue::RienNeChange;
        resultat.reponses.push_back({texte.toUpper()});
        return Issue::Repondu;
    }
    case Saisie::Taille: {
        const QString texte = demander(
            {QStringLiteral("EN CETIMETTRE"), QStringLiteral("TAILLE"), QStringLiteral("170")});
        if (texte.isEmpty() || estLeNombreZero(texte))
            return Issue::RienNeChange;
        const TailleSaisie taille = normaliserTaille(texte);
        if (!taille.refus.isEmpty()) {
            resultat.refus = taille.refus;
            return Issue::RienNeChange;
        }
        resultat.reponses.push_back({taille.stockee});
        return Issue::Repondu;
    }
    case Saisie::ListeLoisirs:
        resultat.liste = Liste::Loisirs;
        return Issue::Repondu;
    case Saisie::ListeEmplois:
        resultat.liste = Liste::Emplois;
        return Issue::Repondu;
    case Saisie::Choix:
        for (const QuestionFermee& fermee : questionsFermees()) {
            if (fermee.question == question->id) {
                resultat.reponses.push_back(repondreFermee(fermee, demander));
                return Issue::Repondu;
            }
        }
        break;
    }
    return Issue::PasUneQuestionStandard;
}

} // namespace

ResultatClic repondreQuestion(int ligne, const QString& libelle, const QString& reponseActuelle,
                              const QDate& aujourdhui, const Demander& demander) {
    const QString actuelle = reponseActuelle.trimmed();
    ResultatClic resultat;
    if (repondreStandard(libelle.trimmed(), actuelle, aujourdhui, demander, resultat) ==
        Issue::RienNeChange)
        return {{}, Liste::Aucune, resultat.refus};
    // An added question may carry a built-in label: both boxes are then shown, in turn.
    if (ligne >= premiereQuestionAjoutee) {
        const QuestionFermee ajoutee{
            std::nullopt,
            {QStringLiteral("OUI ou NON"), actuelle, QStringLiteral("OUI")},
            QStringLiteral("Non"),
            Emplacement::Aucun,
            std::nullopt};
        resultat.reponses.push_back(repondreFermee(ajoutee, demander));
    }
    return resultat;
}

bool laLigneDemandeUneReponse(int ligne, const QString& libelle) {
    // The rules are pure: a dry run with a box that is cancelled at once tells.
    bool demande = false;
    const ResultatClic r =
        repondreQuestion(ligne, libelle, QString(), QDate(2000, 1, 1), [&demande](const Demande&) {
            demande = true;
            return QString();
        });
    return demande || r.liste != Liste::Aucune;
}

std::optional<int> centimetresEntiers(const QString& texte) {
    const QString chiffres = texte.trimmed();
    // Four digits at most, and digits only: no sign, no other script's digits, which toInt takes.
    if (chiffres.isEmpty() || chiffres.size() > 4 ||
        !std::all_of(chiffres.begin(), chiffres.end(),
                     [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return chiffres.toInt();
}

TailleSaisie normaliserTaille(const QString& texte) {
    // From a newborn to the tallest person ever measured, with room on both sides.
    constexpr int kMinimum = 30, kMaximum = 280;
    const int centimetres = centimetresEntiers(texte).value_or(0);
    if (centimetres < kMinimum || centimetres > kMaximum)
        return {QString(),
                QStringLiteral("La taille se donne en centimètres, par un nombre entier "
                               "de %1 à %2 (par exemple 175) : « %3 » n'en est pas "
                               "une.")
                    .arg(QString::number(kMinimum), QString::number(kMaximum), texte.trimmed())};
    return {QString::number(centimetres) + QStringLiteral(" cm"), QString()};
}

QString capitaliser(const QString& texte) {
    const QString majuscules = texte.toUpper();
    // The first character may be a surrogate pair; it must not be cut in two.
    const qsizetype premier = majuscules.size() >= 2 && majuscules.at(0).isHighSurrogate() &&
                                      majuscules.at(1).isLowSurrogate()
                                  ? 2
                                  : 1;
    return majuscules.left(premier) + majuscules.mid(premier).toLower();
}

QString normaliserNom(const QString& texte) {
    const QString majuscules = texte.toUpper();
    return capitaliserAutourDe(majuscules, majuscules.indexOf(QLatin1Char(' ')));
}

QString normaliserPrenom(const QString& texte) {
    const QString majuscules = texte.toUpper();
    qsizetype separateur = majuscules.indexOf(QLatin1Char('-'));
    if (separateur < 0)
        separateur = majuscules.indexOf(QLatin1Char(' '));
    return capitaliserAutourDe(majuscules, separateur);
}

bool estLeNombreZero(const QString& texte) {
    QString nombre = texte.trimmed();
    // Users type decimals either way.
    nombre.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double valeur = nombre.toDouble(&ok);
    return ok && valeur == 0.0;
}

QString joindreLoisirs(const QStringList& choisis) {
    return choisis.join(QLatin1Char('/'));
}

QString ligneIndex(int ligne) {
    return QStringLiteral(" %1 ").arg(ligne);
}

std::optional<int> lireLigneIndex(const QString& contenu) {
    const QString texte = contenu.trimmed();
    if (texte.isEmpty())
        return std::nullopt;
    for (const QChar c : texte) {
        // Digits only: no sign, no other script's digits, which toInt would take.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int ligne = texte.toInt(&ok);
    if (!ok || ligne < 1)
        return std::nullopt;
    return ligne;
}

} // namespace miravel
