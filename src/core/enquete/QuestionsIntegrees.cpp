/*
 * Finds a built-in question in kQuestionsIntegrees by its exact label or by its statistics kind,
 * scanning the fourteen entries in order. Aucun and Ajoutee are turned away first, and null means
 * no match.
 */
#include "QuestionsIntegrees.h"

namespace miravel {

const QuestionIntegree* integreeNommee(const QString& libelle) {
    for (const QuestionIntegree& q : kQuestionsIntegrees)
        if (libelle == QStringView(q.libelle))
            return &q;
    return nullptr;
}

const QuestionIntegree* integreeDuGenre(GenreLigneStat genre) {
    if (genre == GenreLigneStat::Aucun || genre == GenreLigneStat::Ajoutee)
        return nullptr;
    for (const QuestionIntegree& q : kQuestionsIntegrees)
        if (q.genreStat == genre)
            return &q;
    return nullptr;
}

} // namespace miravel
