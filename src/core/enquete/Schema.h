#pragma once
// What a new survey file holds: four tables, their fields in order, and the default rows of the
// three lists. Every screen reads and writes these tables by these names.

#include "Moteur.h"

#include <QStringList>
#include <vector>

namespace miravel::schema {

inline const QString kQuestionnaire = QStringLiteral("QUESTIONNAIRE");
inline const QString kQuestion = QStringLiteral("QUESTION");
inline const QString kEmploi = QStringLiteral("EMPLOI");
inline const QString kLoisirs = QStringLiteral("LOISIRS");
inline const QString kDesignation = QStringLiteral("Designation");
// A question added by the user becomes a text field of this size.
inline constexpr int kTailleQuestionAjoutee = 50;

// The fields of the built-in questions (QuestionsIntegrees.h), in order.
const std::vector<DefinitionChamp>& champsQuestionnaire();
// The built-in question labels, the default rows of QUESTION: the names of those fields.
QStringList questionsParDefaut();
QStringList emploisParDefaut();
QStringList loisirsParDefaut();

} // namespace miravel::schema
