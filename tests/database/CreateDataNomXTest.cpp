// The creation of a survey as the user meets it: the question before replacing, the refusals.
#include "CreateDataNomX.h"

#include "Confinement.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "Enquete.h"
#include "EnquetesEssai.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace miravel;
using miravel::test::contenuFichier;

namespace {

int nombreDeLignes(SQLite::Database& db, const std::string& table) {
    return db.execAndGet("SELECT count(*) FROM \"" + table + "\"").getInt();
}

class Creation : public test::TestDansDossier {
protected:
    test::DialoguesScript dialogues;
};

TEST_F(Creation, uneEnqueteNeuveEstCreeeSansQuestion) {
    ASSERT_TRUE(CreateDataNomX(QStringLiteral("ENQUETE.MDB"), dialogues));
    SQLite::Database db("ENQUETE.MDB");
    EXPECT_EQ(nombreDeLignes(db, "QUESTION"), 14);
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{QStringLiteral("ENQUETE.MDB")});
}

TEST_F(Creation, repondreNonAuFichierExistantNeToucheRien) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    test::ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
    const QByteArray avant = contenuFichier(QStringLiteral("ENQUETE.MDB"));
    dialogues.message(QStringLiteral("NomBase ENQUETE.MDB Existe"), 324,
                      QStringLiteral("Voulez-vous la détruire"), vbNo);
    EXPECT_FALSE(CreateDataNomX(QStringLiteral("ENQUETE.MDB"), dialogues));
    EXPECT_EQ(contenuFichier(QStringLiteral("ENQUETE.MDB")), avant);
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
}

TEST_F(Creation, repondreOuiRemplaceParUneEnqueteNeuveSansToucherBase) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    test::ecrireFichier(QStringLiteral("ENQUETE.MDB-journal"),
                        "journal périmé"); // must not survive
    test::ecrireFichier(QStringLiteral("BASE"), "ENQUETE.MDB\r\n");
    dialogues.message(QStringLiteral("NomBase ENQUETE.MDB Existe"), 324,
                      QStringLiteral("Voulez-vous la détruire"), vbYes);
    EXPECT_TRUE(CreateDataNomX(QStringLiteral("ENQUETE.MDB"), dialogues));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("ENQUETE.MDB-journal")));
    SQLite::Database db("ENQUETE.MDB");
    EXPECT_EQ(nombreDeLignes(db, "QUESTIONNAIRE"), 0);
    EXPECT_EQ(nombreDeLignes(db, "QUESTION"), 14);
    EXPECT_EQ(contenuFichier(QStringLiteral("BASE")), QByteArray("ENQUETE.MDB\r\n"));
}

// Another program has begun a write, with no journal yet: the user's yes does not replace the
// survey under it, and its save goes through afterwards.
TEST_F(Creation, uneEnqueteQuUnAutreProgrammeEcritNEstPasRemplaceeMalgreLeOui) {
    test::enqueteAvecUneFiche(QStringLiteral("ENQUETE.MDB"));
    test::AutreProgramme autre(QStringLiteral("ENQUETE.MDB"));
    ASSERT_TRUE(autre.executer("BEGIN IMMEDIATE"));
    dialogues
        .message(QStringLiteral("NomBase ENQUETE.MDB Existe"), 324,
                 QStringLiteral("Voulez-vous la détruire"), vbYes)
        .messageContenant(QStringLiteral("« ENQUETE.MDB » est en cours d'écriture par un autre "
                                         "programme : elle n'est pas remplacée."));
    EXPECT_FALSE(CreateDataNomX(QStringLiteral("ENQUETE.MDB"), dialogues));
    dialogues.verifierTermine();
    EXPECT_TRUE(autre.executer("INSERT INTO QUESTIONNAIRE (Nom) VALUES ('Martin'); COMMIT"));
    EXPECT_EQ(test::fichesDuFichier(QStringLiteral("ENQUETE.MDB")), 2);
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{QStringLiteral("ENQUETE.MDB")});
}

TEST_F(Creation, lExistenceSeTesteSansEgardALaCasse) {
    test::enqueteAvecUneFiche(QStringLiteral("enquete.mdb"));
    dialogues.message(QStringLiteral("NomBase ENQUETE.MDB Existe"), 324,
                      QStringLiteral("Voulez-vous la détruire"), vbYes);
    EXPECT_TRUE(CreateDataNomX(QStringLiteral("ENQUETE.MDB"), dialogues));
    // The existing file was replaced; no second survey differing only by case appeared.
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{QStringLiteral("enquete.mdb")});
    SQLite::Database db("enquete.mdb");
    EXPECT_EQ(nombreDeLignes(db, "QUESTIONNAIRE"), 0);
    EXPECT_EQ(listerEnquetes(), QStringList{QStringLiteral("enquete.mdb")});
}

TEST_F(Creation, unNomRefuseEstDitSansRienCreer) {
    for (const QString& nom : {QStringLiteral("a/b.MDB"), QStringLiteral("*.MDB")}) {
        dialogues.messageContenant(QString());
        EXPECT_FALSE(CreateDataNomX(nom, dialogues)) << nom.toStdString();
    }
    EXPECT_TRUE(test::fichiersDuDossier().isEmpty());
}

// On a write-protected disk the survey cannot be replaced: it is said before the user is asked
// whether to destroy it, and the survey stays as it was.
TEST_F(Creation, uneEnqueteProtegeeNEstPasRemplacee) {
    if (const auto protege = test::dossierDeRelance()) {
        QDir::setCurrent(*protege);
        dialogues.messageContenant(QStringLiteral("ne peut pas être remplacée"));
        EXPECT_FALSE(CreateDataNomX(QStringLiteral("ENQUETE.MDB"), dialogues));
        return;
    }
    QDir().mkdir(QStringLiteral("protege"));
    test::enqueteAvecUneFiche(QStringLiteral("protege/ENQUETE.MDB"));
    const QByteArray avant = contenuFichier(QStringLiteral("protege/ENQUETE.MDB"));
    const QString chemin = dossier.fichier(QStringLiteral("protege"));
    const auto r = test::relancerEnLectureSeule(chemin);
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
    EXPECT_EQ(contenuFichier(QStringLiteral("protege/ENQUETE.MDB")), avant);
}

} // namespace
