#pragma once
// The texts of the two printed sheets, the blank questionnaire form and the statistics sheet,
// one line each. Line 0 is a heading shown on screen and never printed.

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace miravel {

// The printed sheet of a statistic: a heading never printed, an empty line, "label  result" for
// each row with a criterion, an empty line, the date. `resultats[i - 1]` is row i's column 2.
QStringList feuilleStatistique(const QString& cheminBase, const QStringList& libelles,
                               const QStringList& resultats,
                               const std::vector<std::int32_t>& critere, const QDate& aujourdhui);
// The blank questionnaire form: a heading never printed, then each label followed by a line
// of dashes to write on, and the date.
QStringList feuilleFormulaire(const QString& cheminBase, const QStringList& libelles,
                              const QDate& aujourdhui);

// The line of the statistics sheet where the results begin.
inline constexpr int kPremiereLigneResultat = 2;

} // namespace miravel
