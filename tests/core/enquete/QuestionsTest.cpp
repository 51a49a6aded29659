// Questions added and deleted with their fields, read back from the file itself.
#include "Questions.h"

#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace miravel;
using miravel::test::contenuFichier;

namespace {

const QString kEnquete = QStringLiteral("ENQUETE.MDB");

QStringList champsDuFichier() {
    SQLite::Database db(kEnquete.toStdString());
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info('QUESTIONNAIRE') WHERE name <> "
                            "'__ligne' ORDER BY cid");
    QStringList l;
    while (q.executeStep())
        l << QString::fromStdString(q.getColumn(0).getString());
    return l;
}

QStringList questionsDuFichier() {
    SQLite::Database db(kEnquete.toStdString());
    SQLite::Statement q(db, "SELECT Designation FROM QUESTION ORDER BY __ligne");
    QStringList l;
    while (q.executeStep())
        l << QString::fromStdString(q.getColumn(0).getString());
    return l;
}

void executer(const std::string& sql) {
    SQLite::Database(kEnquete.toStdString(), SQLite::OPEN_READWRITE).exec(sql);
}

// The message of what `travail` throws; empty when it throws nothing.
template <class F> QString messageDe(F&& travail) {
    try {
        travail();
    } catch (const ErreurMoteur& e) {
        return e.message();
    }
    return {};
}

class ListeDesQuestions : public test::TestDansDossier {
protected:
    void SetUp() override {
        creerEnquete(kEnquete);
        // A fiche whose answers must survive every change of the fields.
        executer("INSERT INTO QUESTIONNAIRE (Nom, Sexe) VALUES ('Dupont', 'Homme')");
    }
    std::unique_ptr<Database> ouvrir() { return Database::OpenDatabase(kEnquete); }
};

TEST_F(ListeDesQuestions, unLibelleRefuseLaisseLeFichierIntact) {
    const std::vector<std::pair<QString, QString>> refus = {
        {"", "vide"},
        {"   ", "vide"},
        {"nom", "« Nom »"},
        {"PRÉNOM", "« Prénom »"},
        {"__LIGNE", "réservé"},
        {"Nb. enfants", "« . »"},
        {"Vraiment!", "« ! »"},
        {"a`b", "« ` »"},
        {"[Age]", "« [ »"},
        {"Age]", "« ] »"},
        {"Age\tactuel", "U+0009"},
        {QString("Age") + QChar(0x7f), "U+007F"},
        {QString(65, u'é'), "65 caractères"},
        // The list of questions holds 50 characters: SQLite would take the field, not the row.
        {QString(51, u'q'), "50"},
    };
    auto base = ouvrir();
    for (const auto& [libelle, motif] : refus) {
        const QByteArray avant = contenuFichier(kEnquete);
        const auto raison = refusNouvelleQuestion(*base, libelle);
        ASSERT_TRUE(raison.has_value()) << libelle.toStdString();
        EXPECT_TRUE(raison->contains(motif)) << raison->toStdString();
        EXPECT_EQ(messageDe([&] { ajouterQuestion(*base, libelle); }), *raison);
        EXPECT_EQ(contenuFichier(kEnquete), avant) << libelle.toStdString();
    }
    EXPECT_FALSE(refusNouvelleQuestion(*base, QString(50, u'q')).has_value());
    EXPECT_FALSE(refusNouvelleQuestion(*base, QStringLiteral("Nom de jeune fille")).has_value());
}

// Names come from users: quotes and semicolons are a name like any other, end to end.
TEST_F(ListeDesQuestions, unNomHostileEstUnNomCommeUnAutre) {
    const QStringList hostiles = {QStringLiteral("x\"; DROP TABLE QUESTION; --"),
                                  QStringLiteral("'); DELETE FROM QUESTIONNAIRE; --")};
    {
        auto base = ouvrir();
        for (const QString& nom : hostiles)
            ajouterQuestion(*base, nom);
    }
    EXPECT_EQ(questionsDuFichier(), schema::questionsParDefaut() + hostiles);
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut() + hostiles);
    {
        auto base = ouvrir();
        supprimerQuestion(*base, 14);
        EXPECT_EQ(questionsDuFichier(), schema::questionsParDefaut() + hostiles.mid(1));
        EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut() + hostiles.mid(1));
        supprimerQuestion(*base, 14);
    }
    EXPECT_EQ(questionsDuFichier(), schema::questionsParDefaut());
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut());
    SQLite::Database db(kEnquete.toStdString());
    EXPECT_EQ(db.execAndGet("SELECT Nom || '/' || Sexe FROM QUESTIONNAIRE").getString(),
              "Dupont/Homme");
}

// Forwards everything to a real survey, but lets a test make the writes of the fields fail
// once the transaction has begun, as a disk that turns read-only would.
class BaseQuiEchoue : public Database {
public:
    explicit BaseQuiEchoue(std::unique_ptr<Database> vraie) : vraie_(std::move(vraie)) {}
    QString emplacement() const override { return vraie_->emplacement(); }
    void Execute(const QString& sql) override { vraie_->Execute(sql); }
    QStringList tables() const override { return vraie_->tables(); }
    bool tableExiste(const QString& t) const override { return vraie_->tableExiste(t); }
    std::vector<DefinitionChamp> Fields(const QString& t) const override {
        return vraie_->Fields(t);
    }
    void appendField(const QString& t, const DefinitionChamp& c) override {
        sansEcriture([&] { vraie_->appendField(t, c); });
    }
    void deleteField(const QString& t, const QString& c) override {
        sansEcriture([&] { vraie_->deleteField(t, c); });
    }
    std::optional<QString> refusValeur(const QString& t, const QString& c,
                                       const QString& v) const override {
        return vraie_->refusValeur(t, c, v);
    }
    std::unique_ptr<Recordset> OpenRecordset(const QString& t) override {
        return vraie_->OpenRecordset(t);
    }
    void parcourir(const QString& t, const QStringList& c,
                   const std::function<void(const QStringList&)>& ligne) override {
        vraie_->parcourir(t, c, ligne);
    }
    long long compterRenseignes(const QString& t, const QString& c) override {
        return vraie_->compterRenseignes(t, c);
    }
    void enTransaction(const std::function<void()>& travail) override {
        vraie_->enTransaction(travail);
    }
    bool lectureSeule() const override { return vraie_->lectureSeule(); }
    QStringList verifierIntegrite() override { return vraie_->verifierIntegrite(); }
    void Close() override { vraie_->Close(); }
    void copierVers(const QString& cible, const QString& nom, RelectureCopie relecture) override {
        vraie_->copierVers(cible, nom, relecture);
    }

    long long questionsAuMomentDeLEchec = -1;

private:
    template <class F> void sansEcriture(F&& travail) {
        questionsAuMomentDeLEchec = vraie_->OpenRecordset(schema::kQuestion)->RecordCount();
        test::connexionSqlite(*vraie_).exec("PRAGMA query_only = ON");
        try {
            travail();
        } catch (...) {
            test::connexionSqlite(*vraie_).exec("PRAGMA query_only = OFF");
            throw;
        }
        test::connexionSqlite(*vraie_).exec("PRAGMA query_only = OFF");
    }
    std::unique_ptr<Database> vraie_;
};

TEST_F(ListeDesQuestions, laLigneEtLeChampVontEnsembleOuPasDuTout) {
    {
        auto base = ouvrir();
        ajouterQuestion(*base, QStringLiteral("Fumeur"));
    }
    const QByteArray avant = contenuFichier(kEnquete);
    BaseQuiEchoue base(ouvrir());

    EXPECT_FALSE(messageDe([&] { ajouterQuestion(base, QStringLiteral("Chien")); }).isEmpty());
    EXPECT_EQ(base.questionsAuMomentDeLEchec, 16); // the row was written when the field failed

    EXPECT_FALSE(messageDe([&] { supprimerQuestion(base, 14); }).isEmpty());
    EXPECT_EQ(base.questionsAuMomentDeLEchec, 14); // the row was deleted when the field failed

    base.Close();
    EXPECT_EQ(questionsDuFichier(), schema::questionsParDefaut() + QStringList{"Fumeur"});
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut() + QStringList{"Fumeur"});
    EXPECT_EQ(contenuFichier(kEnquete), avant);
}

TEST_F(ListeDesQuestions, supprimerRespecteLesQuestionsIntegreesEtLesChampsPartages) {
    // A survey edited by hand: "Voiture" gone from the list, "Fumeur" twice, "Chien" without
    // its field, " NOM " naming the built-in field in another case.
    executer("DELETE FROM QUESTION WHERE Designation = 'Voiture';"
             "ALTER TABLE QUESTIONNAIRE ADD COLUMN Fumeur TEXT(50);"
             "INSERT INTO QUESTION (Designation) VALUES ('Fumeur'), ('Chien'), (' Fumeur'),"
             " (' NOM ')");
    auto base = ouvrir();
    auto liste = [] {
        return questionsDuFichier().mid(11);
    };
    ASSERT_EQ(liste(), (QStringList{"Loisirs", "Emploi", "Fumeur", "Chien", " Fumeur", " NOM "}));

    const QByteArray avant = contenuFichier(kEnquete);
    for (int integree : {0, 3, 12})
        EXPECT_TRUE(messageDe([&] {
                        supprimerQuestion(*base, integree);
                    }).contains(QStringLiteral("ne peut pas être supprimée")));
    EXPECT_TRUE(
        messageDe([&] { supprimerQuestion(*base, 19); }).contains(QStringLiteral("ligne 20")));
    EXPECT_TRUE(
        messageDe([&] { supprimerQuestion(*base, -1); }).contains(QStringLiteral("ligne 0")));
    EXPECT_EQ(contenuFichier(kEnquete), avant);

    supprimerQuestion(*base, 13); // the first "Fumeur", in the place of a built-in question
    EXPECT_EQ(liste(), (QStringList{"Loisirs", "Emploi", "Chien", " Fumeur", " NOM "}));
    EXPECT_TRUE(champsDuFichier().contains(QStringLiteral("Fumeur")));
    supprimerQuestion(*base, 13); // "Chien", whose field was already gone
    supprimerQuestion(*base, 14); // " NOM ": the list loses it, the fiches keep their names
    EXPECT_EQ(liste(), (QStringList{"Loisirs", "Emploi", " Fumeur"}));
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut() + QStringList{"Fumeur"});
    supprimerQuestion(*base, 13); // the last row naming "Fumeur": its field goes
    EXPECT_EQ(liste(), (QStringList{"Loisirs", "Emploi"}));
    EXPECT_EQ(champsDuFichier(), schema::questionsParDefaut());
}

// SQLite allows 2000 columns a table, the hidden key included: the last one is given, the one
// after is refused in French before SQLite would refuse it.
// What the list editor tells before a question goes: the fiches that answered it, counted by
// the file, blanks and NULL not counted, whatever the name.
TEST_F(ListeDesQuestions, lesFichesAyantReponduSontCompteesParLeFichier) {
    const QString hostile = QStringLiteral("x\"; DROP TABLE QUESTION; --");
    {
        auto base = ouvrir();
        ajouterQuestion(*base, QStringLiteral("Fumeur"));
        ajouterQuestion(*base, hostile);
        ajouterQuestion(*base, QStringLiteral("Chien"));
    }
    // The fixture's fiche (Dupont, Homme) answered none of the new questions.
    executer("INSERT INTO QUESTIONNAIRE (Nom, Sexe, Fumeur, \"x\"\"; DROP TABLE QUESTION; --\") "
             "VALUES ('Martin', '', 'Oui', 'a'), ('Durand', '  ', 'Non', NULL), "
             "('Le Gall', NULL, ' ', ''), (NULL, char(9, 10), char(13), 'b')");
    const std::pair<QString, long long> cas[] = {
        {QStringLiteral("Nom"), 4},
        {QStringLiteral("Sexe"), 1},
        {QStringLiteral("Fumeur"), 2},
        {QStringLiteral("  fumeur "), 2},
        {hostile, 2},
        {QStringLiteral("Chien"), 0},
        {QStringLiteral("Sans champ"), 0},
    };
    auto base = ouvrir();
    for (const auto& [libelle, fiches] : cas)
        EXPECT_EQ(fichesAyantRepondu(*base, libelle), fiches) << libelle.toStdString();
    EXPECT_EQ(questionsDuFichier().size(), 17);
}

TEST_F(ListeDesQuestions, laDerniereColonnePermiseEtPasUneDePlus) {
    {
        SQLite::Database db(kEnquete.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction t(db);
        for (int i = 0; i < kColonnesMax - 2 - 14; ++i)
            db.exec("ALTER TABLE QUESTIONNAIRE ADD COLUMN \"q" + std::to_string(i) + "\" TEXT(50)");
        t.commit();
    }
    auto base = ouvrir();
    ajouterQuestion(*base, QStringLiteral("Dernière"));
    EXPECT_EQ(champsDuFichier().size(), kColonnesMax - 1);
    const QByteArray avant = contenuFichier(kEnquete);
    EXPECT_TRUE(messageDe([&] {
                    ajouterQuestion(*base, QStringLiteral("De trop"));
                }).contains(QStringLiteral("1999 champs")));
    EXPECT_EQ(contenuFichier(kEnquete), avant);
}

TEST(NormaliserDesignation, selonLaListe) {
    struct Cas {
        ListeEditee liste;
        QString tape, attendu;
    };
    const Cas cas[] = {
        {ListeEditee::Questions, "  Nombre d'ENFANTS ", "Nombre d'ENFANTS"},
        {ListeEditee::Questions, "\t\n", ""},
        {ListeEditee::Emplois, "  tennis DE table ", "Tennis de table"},
        {ListeEditee::Emplois, "VTT", "Vtt"},
        {ListeEditee::Loisirs, "x", "X"},
        {ListeEditee::Loisirs, "   ", ""},
        {ListeEditee::Loisirs, "équitation", "Équitation"},
        {ListeEditee::Loisirs, "ÉCHECS", "Échecs"},
        {ListeEditee::Emplois,
         QString::fromUtf8("\xf0\x9d\x94\x9e"
                           "BC"), // an astral first letter
         QString::fromUtf8("\xf0\x9d\x94\x9e") + "bc"},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(normaliserDesignation(c.liste, c.tape), c.attendu) << c.tape.toStdString();
}

} // namespace
