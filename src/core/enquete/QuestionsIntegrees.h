#pragma once
// The fourteen questions every survey is built with, in one table: the field each one fills in
// the fiches, how the entry screen asks for its answer and writes it, and how the statistics
// count it and where they show it. The schema of a new survey, the answer rules, the statistics
// and miravel-outil all read the questions from here: a question is renamed or added here and
// nowhere else, and the checks below make the compiler refuse a table that contradicts itself.

#include "Moteur.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>

namespace miravel {

// What a row of the statistics grid stands for. The built-in questions are known by their label,
// the questions added by the user by their place after the built-in ones.
enum class GenreLigneStat {
    Naissance,
    Sexe,
    Taille,
    Marie,
    VieMaritale,
    Divorce,
    Veuf,
    Enfants,
    Habitation,
    Voiture,
    Loisirs,
    Emploi,
    Ajoutee, // a yes/no question added by the user
    Aucun,   // a row that takes no criterion
};

// The built-in questions, in the order of the table (and of every survey).
enum class Integree {
    Nom,
    Prenom,
    DateDeNaissance,
    Sexe,
    Taille,
    Marie,
    VieMaritale,
    Divorce,
    Veuf,
    Enfants,
    Habitation,
    Voiture,
    Loisirs,
    Emploi,
};

// How the entry screen takes an answer, and how it writes it in the fiche.
enum class Saisie {
    NomDeFamille, // typed; "LE GALL" -> "Le Gall"
    Prenom,       // typed; "JEAN-PIERRE" -> "Jean-Pierre"
    Date,         // typed as dd/mm/yyyy; a zero leaves the answer alone
    Taille,       // typed in centimetres, stored with " cm"; a zero leaves the answer alone
    Choix,        // one word of two, Cancel giving the other; some ask a count after "Oui"
    ListeLoisirs, // chosen in the list of leisures
    ListeEmplois, // chosen in the list of jobs
};

struct QuestionIntegree {
    Integree id;
    // The row of QUESTION, and the name of the field of QUESTIONNAIRE that holds its answers:
    // a question always finds its field by its label, so the two are one text.
    const char16_t* libelle;
    TypeChamp type;
    int taille; // characters, for text; 0 for a date
    Saisie saisie;
    GenreLigneStat genreStat;
    int ligneStat; // its row in the statistics grid, from 1; 0 when it takes no criterion

    QString texte() const { return QStringView(libelle).toString(); }
    QString nomChamp() const { return texte(); }
    DefinitionChamp champ() const { return {nomChamp(), type, taille}; }
};

inline constexpr std::array<QuestionIntegree, 14> kQuestionsIntegrees{{
    {Integree::Nom, u"Nom", TypeChamp::Texte, 50, Saisie::NomDeFamille, GenreLigneStat::Aucun, 0},
    {Integree::Prenom, u"Prénom", TypeChamp::Texte, 50, Saisie::Prenom, GenreLigneStat::Aucun, 0},
    {Integree::DateDeNaissance, u"Date de Naissance", TypeChamp::Date, 0, Saisie::Date,
     GenreLigneStat::Naissance, 1},
    {Integree::Sexe, u"Sexe", TypeChamp::Texte, 20, Saisie::Choix, GenreLigneStat::Sexe, 2},
    {Integree::Taille, u"Taille", TypeChamp::Texte, 10, Saisie::Taille, GenreLigneStat::Taille, 3},
    {Integree::Marie, u"Marié(e)", TypeChamp::Texte, 5, Saisie::Choix, GenreLigneStat::Marie, 4},
    {Integree::VieMaritale, u"Vie Maritale", TypeChamp::Texte, 10, Saisie::Choix,
     GenreLigneStat::VieMaritale, 5},
    {Integree::Divorce, u"Divorcé(e)", TypeChamp::Texte, 10, Saisie::Choix, GenreLigneStat::Divorce,
     6},
    {Integree::Veuf, u"Veuf(ve)", TypeChamp::Texte, 10, Saisie::Choix, GenreLigneStat::Veuf, 7},
    {Integree::Enfants, u"Enfant(s)", TypeChamp::Texte, 10, Saisie::Choix, GenreLigneStat::Enfants,
     8},
    {Integree::Habitation, u"Habitation", TypeChamp::Texte, 15, Saisie::Choix,
     GenreLigneStat::Habitation, 9},
    {Integree::Voiture, u"Voiture", TypeChamp::Texte, 10, Saisie::Choix, GenreLigneStat::Voiture,
     10},
    {Integree::Loisirs, u"Loisirs", TypeChamp::Texte, 50, Saisie::ListeLoisirs,
     GenreLigneStat::Loisirs, 11},
    {Integree::Emploi, u"Emploi", TypeChamp::Texte, 50, Saisie::ListeEmplois,
     GenreLigneStat::Emploi, 12},
}};

inline constexpr int kNombreIntegrees = int(kQuestionsIntegrees.size());

// The questions that take no criterion come first; the statistics grid starts after them.
inline constexpr int kQuestionsAvantStatistiques = [] {
    int n = 0;
    while (n < kNombreIntegrees && kQuestionsIntegrees[std::size_t(n)].ligneStat == 0)
        ++n;
    return n;
}();
// The last statistics row of a built-in question; the added questions follow it.
inline constexpr int kDerniereLigneIntegree = kNombreIntegrees - kQuestionsAvantStatistiques;

namespace detail {
constexpr bool tableCoherente() {
    for (int i = 0; i < kNombreIntegrees; ++i) {
        const QuestionIntegree& q = kQuestionsIntegrees[std::size_t(i)];
        // integree() finds a question by its place.
        if (int(q.id) != i)
            return false;
        // The statistics grid shows the questions in their order, from the first that counts.
        const int ligne = i < kQuestionsAvantStatistiques ? 0 : i - kQuestionsAvantStatistiques + 1;
        if (q.ligneStat != ligne || (ligne == 0) != (q.genreStat == GenreLigneStat::Aucun))
            return false;
        if ((q.type == TypeChamp::Date) != (q.taille == 0))
            return false;
        // One row a kind: the statistics find a question by its kind.
        for (int j = 0; j < i; ++j)
            if (q.genreStat != GenreLigneStat::Aucun &&
                kQuestionsIntegrees[std::size_t(j)].genreStat == q.genreStat)
                return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::tableCoherente(), "the table of the built-in questions contradicts itself");

constexpr const QuestionIntegree& integree(Integree id) {
    return kQuestionsIntegrees[std::size_t(id)];
}

// The built-in question of this label (exactly, blanks around included), or null.
const QuestionIntegree* integreeNommee(const QString& libelle);
// The built-in question counted as `genre`, or null (an added question, a row of nothing).
const QuestionIntegree* integreeDuGenre(GenreLigneStat genre);

} // namespace miravel
