/*
 * Builds the default contents of a new survey file. The QUESTIONNAIRE fields and the QUESTION
 * labels both come from kQuestionsIntegrees, walked in its order, so entry i of one matches entry
 * i of the other. The job and leisure lists are fixed literal rows, handed out as fresh copies on
 * each call.
 */
#include "Schema.h"

#include "QuestionsIntegrees.h"

namespace miravel::schema {

const std::vector<DefinitionChamp>& champsQuestionnaire() {
    // Built once, on the first call, by the lambda. C++ runs the initialisation of a
    // function-local static only once, even with concurrent callers, and the returned reference
    // stays valid for the rest of the program.
    static const std::vector<DefinitionChamp> champs = [] {
        std::vector<DefinitionChamp> c;
        for (const QuestionIntegree& q : kQuestionsIntegrees)
            c.push_back(q.champ());
        return c;
    }();
    return champs;
}

// Makes a new list on every call, with one label per built-in question, in the same order as the
// fields from champsQuestionnaire().
QStringList questionsParDefaut() {
    QStringList libelles;
    for (const QuestionIntegree& q : kQuestionsIntegrees)
        libelles << q.texte();
    return libelles;
}

// Returned by value, so a caller may change its copy freely. These are the default rows of EMPLOI,
// in this order.
QStringList emploisParDefaut() {
    return {QStringLiteral("Ouvrier agricol"),
            QStringLiteral("Agriculteur"),
            QStringLiteral("Fonctionnaire d'état"),
            QStringLiteral("Fonctionnaire territorial"),
            QStringLiteral("Entreprise Privée"),
            QStringLiteral("Cadre fonction publique"),
            QStringLiteral("Cadre fonction territorial"),
            QStringLiteral("Cadre entreprise privée"),
            QStringLiteral("Stagiaire fonction public"),
            QStringLiteral("Stagiaire Entreprise Privée"),
            QStringLiteral("Etudiant"),
            QStringLiteral("Chômeur"),
            QStringLiteral("Cadre chômeur"),
            QStringLiteral("Retraité fonction publique"),
            QStringLiteral("Retraité fonction territorial"),
            QStringLiteral("Retraité entreprise privée"),
            QStringLiteral("Cadre retraité fonction publique"),
            QStringLiteral("Cadre retraité fonction territorial"),
            QStringLiteral("Cadre retraité entreprise privée")};
}

QStringList loisirsParDefaut() {
    return {QStringLiteral("Sport"),   QStringLiteral("Musique"),   QStringLiteral("Cinéma"),
            QStringLiteral("Lecture"), QStringLiteral("Bricolage"), QStringLiteral("Jardinage")};
}

} // namespace miravel::schema
