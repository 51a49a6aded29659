#pragma once
// The texts of the two printed sheets, the blank questionnaire form and the statistics sheet,
// one line each. Line 0 is a heading shown on screen and never printed.

#include "CriteresStatistiques.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace miravel {

// The printed sheet of a statistic: a heading never printed, an empty line, "label  result" for
// each row with a criterion, an empty line, the date. `resultats[i - 1]` is row i's column 2.
QStringList feuilleStatistique(const QString& cheminBase, const QStringList& libelles,
                               const QStringList& resultats, const CriteresStatistiques& criteres,
                               const QDate& aujourdhui);
// The blank questionnaire form: a heading never printed, then each label followed by a line
// of dashes to write on, and the date.
QStringList feuilleFormulaire(const QString& cheminBase, const QStringList& libelles,
                              const QDate& aujourdhui);

// How many copies of the form an answer to "Nombre d'exemplaire ?" asks for: 0 reads as one,
// an empty answer (Cancel) as none. Anything else than a whole number up to the maximum prints
// nothing, and `refus` says why in French.
struct Exemplaires {
    int nombre = 0;
    QString refus;
};
inline constexpr int kExemplairesMax = 100;
Exemplaires nombreDExemplaires(const QString& reponse);

// The line of the statistics sheet where the results begin.
inline constexpr int kPremiereLigneResultat = 2;

} // namespace miravel
