#pragma once
// The statistics: criteria taken question by question, a count over every fiche of the survey,
// and the result texts read beside the questions and printed. The birth year and the sex choose
// the population; every other criterion is counted on its own within it. Shared by the
// statistics screen and miravel-outil, so both give the same figures and the same texts.

#include "CriteresStatistiques.h"
#include "Moteur.h"
#include "QuestionsIntegrees.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace miravel {

// Rows are numbered from 1, as the grid shows them. The built-in questions are known by their
// label, the questions added by the user by their place after the built-in ones.
GenreLigneStat genreLigne(int ligne, const QString& libelle);

// The labels of the statistics grid's rows, from the survey's questions in their order: those
// that take no criterion come first and are left out.
QStringList libellesStatistiques(const QStringList& questions);

// The input box that asks a row's criterion, and how its answer is taken.
struct InviteCritere {
    QString invite, titre, defaut;
    bool majuscules = false;
    QString siVide; // what an empty answer (or Cancel) becomes
};
std::optional<InviteCritere> inviteCritere(GenreLigneStat genre, const QString& libelle,
                                           const QDate& aujourdhui);

struct CritereSaisi {
    QString valeur;
    QString refus; // why the answer is refused, in French; empty when it is taken
};
// The criterion an answer gives: upper-cased where the box says so, the box's value when empty;
// a height that is no whole number of centimetres is refused.
CritereSaisi critereSaisi(GenreLigneStat genre, const InviteCritere& invite,
                          const QString& reponse);

// One result of a run, as a figure: what the texts of column 2 say, for a program to read or
// a chart to draw. The children are counted one by one, so `compte` may pass `sur`.
struct LigneResultat {
    int ligne = 0; // the grid row, from 1
    GenreLigneStat genre = GenreLigneStat::Aucun;
    QString libelle; // the question's label, trimmed
    QString critere; // the criterion as taken
    std::int64_t compte = 0;
    std::int64_t sur = 0;   // the fiches it is counted among
    bool sansChamp = false; // the question has no field: nothing was answered to it
};

// The counts of one run and the texts of column 2. `textes[i]` is row i's new text;
// nothing leaves the row showing what it shows. The texts are made from `lignes`.
struct ResultatStatistique {
    std::int32_t NbFiches = 0, NbAnnee = 0, NbSexe = 0, Effectif = 0;
    double TotalVoitures = 0;
    std::vector<std::int64_t> Compteur; // children are counted one by one: it can pass 2^31
    std::vector<LigneResultat> lignes;  // every row with a criterion, in the grid's order
    std::vector<std::optional<QString>> textes;
};

// One run, fed fiche by fiche. `libelles[i - 1]` is the label of row i; `champsExistants` are
// the fields of QUESTIONNAIRE (a row whose label has none reads empty answers and says so).
class Statistique {
public:
    Statistique(QStringList libelles, const CriteresStatistiques& criteres,
                const std::vector<DefinitionChamp>& champsExistants);
    // The fields each fiche must bring to compter(), in that order.
    const QStringList& champsALire() const { return champs_; }
    void compter(const QStringList& valeurs);

    // The same counts fed by groups of fiches, as a server counts them in one pass: the fields
    // that choose the population (the birth date by its last four characters, then the sex),
    // and the fields counted within it. A group is the fiches sharing the population fields'
    // `cles` and, for a group of a counted field (its index in champsCriteres()), that field's
    // `reponse`. Every fiche must come once in a group of the population alone (critere -1)
    // and once in a group of each counted field.
    std::vector<ChampDePopulation> champsPopulation() const;
    // What the survey may keep counted for any run on these labels, whatever its criteria:
    // the birth date (by its last four characters) and the sex, and every field counted.
    GroupesATenir groupesATenir() const { return groupesATenir_; }
    QStringList champsCriteres() const;
    void compterGroupe(const QStringList& cles, int critere, const QString& reponse,
                       std::int64_t nombre);

    ResultatStatistique resultat() const;

private:
    struct Ligne {
        int numero = 0;
        GenreLigneStat genre = GenreLigneStat::Aucun;
        QString critere;
        int colonne = -1; // place among champs_, -1 when the label has no field
    };
    bool estDeLaPopulation(const QStringList& valeurs);
    // Whether the answers to the birth date and the sex (as given) choose the fiche, and how
    // many of the fiches counted so far the birth year and the sex each keep.
    bool dansLaPopulation(const QString& naissance, const QString& sexe, std::int32_t nombre,
                          bool compter);
    void evaluer(const Ligne& ligne, const QString& reponse, std::int64_t nombre = 1);

    QStringList libelles_;
    std::vector<Ligne> lignes_; // rows with a criterion, the birth year and the sex apart
    std::optional<Ligne> annee_, sexe_;
    QStringList champs_;
    std::int32_t nbFiches_ = 0, nbAnnee_ = 0, nbSexe_ = 0;
    double totalVoitures_ = 0;
    std::vector<std::int64_t> compteur_;
    GroupesATenir groupesATenir_;
};

// Tells the engine which counts by groups a survey keeps for the statistics: the birth year and
// the sex, and every question's field a run may count. The program and the tool call it once at
// start; the writes then keep them, and a run finds them ready (a run itself never writes).
void demanderLesGroupesDesStatistiques();

// Counts over every fiche of the survey in one streaming read, or from the groups it keeps.
ResultatStatistique calculerStatistique(Database& base, const QStringList& libelles,
                                        const CriteresStatistiques& criteres);

} // namespace miravel
