// The table of the built-in questions against what a new survey holds and what the entry and
// statistics grids make of it: a table out of step with the survey would mislabel answers.
#include "QuestionsIntegrees.h"

#include "DossierTemporaire.h"
#include "Enquete.h"
#include "Questions.h"
#include "ReglesReponses.h"
#include "Schema.h"
#include "Statistiques.h"

#include <gtest/gtest.h>

using namespace miravel;

namespace {

using QuestionsIntegrees = test::TestDansDossier;

TEST_F(QuestionsIntegrees, uneEnqueteNeuveALesChampsEtLesQuestionsDeLaTableDansSonOrdre) {
    creerEnquete(QStringLiteral("ENQUETE.MDB"),
                 [](Database& base) { ajouterQuestion(base, QStringLiteral("Fumeur")); });
    auto base = Database::OpenDatabase(QStringLiteral("ENQUETE.MDB"));
    const std::vector<DefinitionChamp> champs = base->Fields(schema::kQuestionnaire);
    const QStringList questions = libellesQuestions(*base);
    const QStringList statistiques = libellesStatistiques(questions);
    ASSERT_EQ(champs.size(), kQuestionsIntegrees.size() + 1);
    ASSERT_EQ(questions.size(), kNombreIntegrees + 1);

    for (int i = 0; i < kNombreIntegrees; ++i) {
        const QuestionIntegree& q = kQuestionsIntegrees[size_t(i)];
        SCOPED_TRACE(q.texte().toStdString());
        EXPECT_EQ(champs[size_t(i)], q.champ());
        EXPECT_EQ(questions[i], q.texte());
        // On the entry grid (rows from 1) each built-in question asks for its answer.
        EXPECT_TRUE(laLigneDemandeUneReponse(i + 1, q.texte()));
        EXPECT_TRUE(estQuestionIntegree(q.texte()));
        if (q.ligneStat == 0) {
            EXPECT_FALSE(statistiques.contains(q.texte()));
        } else {
            ASSERT_LE(q.ligneStat, statistiques.size());
            EXPECT_EQ(statistiques[q.ligneStat - 1], q.texte());
            EXPECT_EQ(genreLigne(q.ligneStat, q.texte()), q.genreStat);
            EXPECT_EQ(integreeDuGenre(q.genreStat), &q);
        }
    }

    // The added question follows the built-in ones on both grids.
    EXPECT_EQ(champs.back(),
              (DefinitionChamp{"Fumeur", TypeChamp::Texte, schema::kTailleQuestionAjoutee}));
    EXPECT_EQ(statistiques.size(), kDerniereLigneIntegree + 1);
    EXPECT_EQ(statistiques.back(), "Fumeur");
    EXPECT_EQ(genreLigne(kDerniereLigneIntegree + 1, "Fumeur"), GenreLigneStat::Ajoutee);
    QStringList boites;
    repondreQuestion(kNombreIntegrees + 1, "Fumeur", "", QDate(2026, 1, 1), [&](const Demande& d) {
        boites << d.invite;
        return QString();
    });
    EXPECT_EQ(boites, QStringList{"OUI ou NON"});
}

} // namespace
