// What every engine must do alike, run on a survey file and on a shared survey held by a real
// PostgreSQL server: moves, writes seen by a second connection, fields and their limits,
// hostile names and values, all-or-nothing writes.
#include "DossierTemporaire.h"
#include "ErreursMoteurEssai.h"
#include "Moteur.h"
#include "ServeurPostgres.h"

#include <SQLiteCpp/Database.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace miravel {

namespace {

using N = ErreurMoteur::Nature;
using test::attraper;
using test::nature;

enum class Genre { Fichier, Serveur };

std::string nomDuGenre(const ::testing::TestParamInfo<Genre>& info) {
    return info.param == Genre::Fichier ? "Fichier" : "Serveur";
}

void PrintTo(Genre genre, std::ostream* os) {
    *os << (genre == Genre::Fichier ? "fichier" : "serveur");
}

class Moteurs : public ::testing::TestWithParam<Genre> {
protected:
    void SetUp() override {
        if (GetParam() == Genre::Serveur) {
            EXIGER_POSTGRES();
            nom_ = test::serveurPostgres()->nouvelleBase();
        } else {
            nom_ = dossier_.fichier(QStringLiteral("ENQUETE.MDB"));
        }
    }

    // An empty survey: QUESTION(Nom TEXT(10), Naissance DATE, Ville TEXT(20)), one row a name.
    std::unique_ptr<Database> creer(const QStringList& noms = {}) {
        auto base = Database::CreateDatabase(nom_);
        base->Execute("CREATE TABLE QUESTION ");
        base->appendField("QUESTION", {"Nom", TypeChamp::Texte, 10});
        base->appendField("QUESTION", {"Naissance", TypeChamp::Date, 0});
        base->appendField("QUESTION", {"Ville", TypeChamp::Texte, 20});
        auto rs = base->OpenRecordset("QUESTION");
        for (const QString& n : noms) {
            rs->AddNew();
            rs->ecrireValeur("Nom", n);
            rs->Update();
        }
        return base;
    }

    // A second connection, as another window or station would have.
    std::unique_ptr<Database> autre() { return Database::OpenDatabase(nom_); }

    // Every row's values of these fields, read by a connection of its own.
    std::vector<QStringList> lignes(const QString& table, const QStringList& champs) {
        std::vector<QStringList> resultat;
        autre()->parcourir(table, champs, [&](const QStringList& v) { resultat.push_back(v); });
        return resultat;
    }

    QString nom_;

private:
    test::DossierTemporaire dossier_;
};

TEST_P(Moteurs, deplacementsEtLimites) {
    auto base = creer({"A", "B", "C"});
    auto rs = base->OpenRecordset("QUESTION");
    enum Action { Ouverture, Suivant, Precedent, Premier, Dernier };
    const struct {
        Action action;
        const char* position; // a name, "EOF" or "BOF"
        bool refuse;
    } script[] = {
        {Ouverture, "A", false}, {Suivant, "B", false},     {Suivant, "C", false},
        {Suivant, "EOF", false}, {Suivant, "EOF", true},    {Precedent, "C", false},
        {Premier, "A", false},   {Precedent, "BOF", false}, {Precedent, "BOF", true},
        {Suivant, "A", false},   {Dernier, "C", false},     {Precedent, "B", false},
        {Suivant, "C", false},   {Suivant, "EOF", false},   {Precedent, "C", false},
    };
    int pas = 0;
    for (const auto& p : script) {
        SCOPED_TRACE(::testing::Message() << "pas " << pas++);
        const auto erreur = nature([&] {
            switch (p.action) {
            case Ouverture:
                break;
            case Suivant:
                rs->MoveNext();
                break;
            case Precedent:
                rs->MovePrevious();
                break;
            case Premier:
                rs->MoveFirst();
                break;
            case Dernier:
                rs->MoveLast();
                break;
            }
        });
        EXPECT_EQ(erreur, p.refuse ? std::optional(N::PasDEnregistrementCourant) : std::nullopt);
        const QString position = p.position;
        EXPECT_EQ(rs->Eof(), position == "EOF");
        EXPECT_EQ(rs->Bof(), position == "BOF");
        if (position == "EOF" || position == "BOF") {
            EXPECT_FALSE(rs->aEnregistrementCourant());
            EXPECT_EQ(nature([&] { rs->valeur("Nom"); }), N::PasDEnregistrementCourant);
        } else {
            EXPECT_TRUE(rs->aEnregistrementCourant());
            EXPECT_EQ(rs->valeur("Nom"), position);
        }
    }
    EXPECT_EQ(rs->RecordCount(), 3);
}

TEST_P(Moteurs, ajoutsEtSuppressionsVusDUneAutreConnexion) {
    auto base = creer({"A", "B", "C", "D"});
    auto rs = base->OpenRecordset("QUESTION");
    rs->AddNew();
    rs->ecrireValeur("Nom", "E");
    rs->ecrireValeur("Naissance", "2/3/1950");
    rs->Update();
    rs->MoveNext();
    rs->Delete();
    rs->MoveNext(); // from where the deleted row was
    EXPECT_EQ(rs->valeur("Nom"), "C");
    rs->ecrireValeur("Ville", "Lyon");
    EXPECT_EQ(lignes("QUESTION", {"Nom", "Naissance", "Ville"}),
              (std::vector<QStringList>{
                  {"A", "", ""}, {"C", "", "Lyon"}, {"D", "", ""}, {"E", "02/03/1950", ""}}));
    EXPECT_EQ(autre()->OpenRecordset("QUESTION")->RecordCount(), 4);
    EXPECT_EQ(base->compterRenseignes("QUESTION", "Ville"), 1);

    // A row another connection deletes is gone for this one too.
    {
        auto deuxieme = autre();
        auto rs2 = deuxieme->OpenRecordset("QUESTION");
        rs2->MoveNext();
        rs2->Delete();
    }
    EXPECT_FALSE(rs->aEnregistrementCourant());
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Ville", "Paris"); }), N::PasDEnregistrementCourant);
    rs->MoveNext();
    EXPECT_EQ(rs->valeur("Nom"), "D");
}

// The database picks the rows of the same stored date (none matching none), the current row
// left out; the caller's test decides among them, and the row found comes with its number.
TEST_P(Moteurs, autreLigneDeMemeValeurStockee) {
    auto base = creer();
    auto rs = base->OpenRecordset("QUESTION");
    const QList<QStringList> lignes = {{"A", "2/3/1950"}, {"B", ""},         {"C", "02/03/1950"},
                                       {"D", "2/3/1950"}, {"E", "3/3/1950"}, {"F", ""}};
    for (const auto& l : lignes) {
        rs->AddNew();
        rs->ecrireValeur("Nom", l[0]);
        rs->ecrireValeur("Naissance", l[1]);
        rs->Update();
    }
    rs->MoveFirst(); // A
    QList<QStringList> vues;
    const auto toutes = [&](const QStringList& v) {
        vues << v;
        return false;
    };
    EXPECT_EQ(rs->autreLigneSemblable("Naissance", {"Nom", "Naissance"}, toutes), std::nullopt);
    EXPECT_EQ(vues, (QList<QStringList>{{"C", "02/03/1950"}, {"D", "02/03/1950"}}));
    EXPECT_EQ(rs->autreLigneSemblable("naissance", {"Nom"},
                                      [](const QStringList& v) { return v[0] == "D"; }),
              4);
    rs->MoveLast(); // F: no date, as B
    vues.clear();
    EXPECT_EQ(rs->autreLigneSemblable("Naissance", {"Nom"}, toutes), std::nullopt);
    EXPECT_EQ(vues, (QList<QStringList>{{"B"}}));
    // The number counts the rows there are now, whatever was deleted before.
    rs->MoveFirst();
    rs->Delete();
    rs->MoveLast();
    EXPECT_EQ(
        rs->autreLigneSemblable("Naissance", {"Nom"}, [](const QStringList&) { return true; }), 1);
    EXPECT_EQ(nature([&] { rs->autreLigneSemblable("Ailleurs", {"Nom"}, toutes); }),
              N::ChampInconnu);
    rs->Delete();
    EXPECT_EQ(nature([&] { rs->autreLigneSemblable("Naissance", {"Nom"}, toutes); }),
              N::PasDEnregistrementCourant);
}

TEST_P(Moteurs, champsTypesTaillesEtInstructionsRefusees) {
    auto base = creer({"A"});
    EXPECT_EQ(base->Fields("question"),
              (std::vector<DefinitionChamp>{{"Nom", TypeChamp::Texte, 10},
                                            {"Naissance", TypeChamp::Date, 0},
                                            {"Ville", TypeChamp::Texte, 20}}));
    EXPECT_EQ(base->tables(), QStringList{"QUESTION"});
    EXPECT_EQ(nature([&] {
                  base->appendField("QUESTION", {"nom", TypeChamp::Texte, 5});
              }),
              N::ChampExiste);
    EXPECT_EQ(nature([&] {
                  base->appendField("QUESTION", {"__LIGNE", TypeChamp::Texte, 5});
              }),
              N::ChampExiste);
    EXPECT_EQ(nature([&] { base->Fields("Inconnue"); }), N::TableInconnue);
    for (const char* refusee : {"DROP TABLE QUESTION", "SELECT 1", "CREATE TABLE "})
        EXPECT_EQ(nature([&] { base->Execute(refusee); }), N::InstructionRefusee) << refusee;

    // Limits are checked before anything is written, and nothing is ever cut.
    auto rs = base->OpenRecordset("QUESTION");
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Nom", "ABCDEFGHIJK"); }), N::ValeurTropLongue);
    EXPECT_EQ(nature([&] { rs->ecrireValeur("Naissance", "31/02/1950"); }), N::DateInvalide);
    EXPECT_EQ(nature([&] {
                  rs->ecrireLigne({{"Ville", "Nantes"}, {"Nom", "beaucoup trop long"}});
              }),
              N::ValeurTropLongue);
    rs->ecrireValeur("Nom", "ÉÉÉÉÉÉÉÉÉÉ"); // ten characters, twenty bytes
    EXPECT_EQ(lignes("QUESTION", {"Nom", "Ville"}), (std::vector<QStringList>{{"ÉÉÉÉÉÉÉÉÉÉ", ""}}));

    base->deleteField("QUESTION", "naissance");
    base->appendField("QUESTION", {"Sexe", TypeChamp::Texte, 1});
    EXPECT_EQ(lignes("QUESTION", {"Nom", "Sexe"}), (std::vector<QStringList>{{"ÉÉÉÉÉÉÉÉÉÉ", ""}}));
}

TEST_P(Moteurs, nomsEtValeursHostilesIntactsEtSansEffet) {
    const QString table = R"(Enquête "2024"; DROP TABLE QUESTION; --)";
    const std::vector<DefinitionChamp> champs = {
        {"Marié(e)", TypeChamp::Texte, 100},
        {"Date de Naissance", TypeChamp::Date, 0},
        {R"(x"; DROP TABLE QUESTION; --)", TypeChamp::Texte, 100},
        {"l'âge $1 %2", TypeChamp::Texte, 100},
        // Labels a statement's placeholders could be mistaken for.
        {"Q%4", TypeChamp::Texte, 100},
        {"Q2", TypeChamp::Texte, 100},
        {"Taux %1", TypeChamp::Texte, 100},
    };
    const auto valeurDe = [](const DefinitionChamp& c) {
        return c.type == TypeChamp::Date ? QString("02/03/1950")
                                         : "v:'); DELETE FROM QUESTION; -- \\ $1 😀" + c.nom;
    };
    {
        auto base = creer({"A"});
        base->Execute("CREATE TABLE " + table);
        for (const auto& c : champs)
            base->appendField(table, c);
        auto rs = base->OpenRecordset(table);
        rs->AddNew();
        for (const auto& c : champs)
            rs->ecrireValeur(c.nom, valeurDe(c));
        rs->Update();
    }
    auto base = autre();
    EXPECT_EQ(base->tables(), QStringList({table, "QUESTION"}));
    EXPECT_EQ(base->Fields(table), champs);
    QStringList noms, valeurs;
    for (const auto& c : champs) {
        noms << c.nom;
        valeurs << valeurDe(c);
    }
    EXPECT_EQ(lignes(table, noms), std::vector<QStringList>{valeurs});
    EXPECT_EQ(lignes("QUESTION", {"Nom"}), std::vector<QStringList>{{"A"}});

    // Answers changed afterwards land in their own question, written one by one, then all in
    // one statement.
    auto rs = base->OpenRecordset(table);
    rs->MoveFirst();
    for (qsizetype i = 0; i < noms.size(); ++i) {
        if (champs[std::size_t(i)].type == TypeChamp::Date)
            continue;
        valeurs[i] = "seule %1 " + noms[i];
        rs->ecrireValeur(noms[i], valeurs[i]);
        EXPECT_EQ(lignes(table, noms), std::vector<QStringList>{valeurs}) << noms[i].toStdString();
    }
    std::vector<std::pair<QString, QString>> toutes;
    for (qsizetype i = 0; i < noms.size(); ++i) {
        valeurs[i] =
            champs[std::size_t(i)].type == TypeChamp::Date ? "04/05/1960" : "toutes $2 " + noms[i];
        toutes.emplace_back(noms[i], valeurs[i]);
    }
    rs->ecrireLigne(toutes);
    EXPECT_EQ(lignes(table, noms), std::vector<QStringList>{valeurs});
}

TEST_P(Moteurs, uneTransactionEchoueeNeLaisseRien) {
    auto base = creer({"A"});
    EXPECT_THROW(base->enTransaction([&] {
        auto rs = base->OpenRecordset("QUESTION");
        rs->AddNew();
        rs->ecrireValeur("Nom", "B");
        rs->Update();
        base->appendField("QUESTION", {"Sexe", TypeChamp::Texte, 1});
        base->enTransaction([&] { rs->ecrireValeur("Ville", "Lyon"); });
        throw ErreurMoteur(N::Autre, "interrompu");
    }),
                 ErreurMoteur);
    EXPECT_EQ(lignes("QUESTION", {"Nom", "Ville"}), (std::vector<QStringList>{{"A", ""}}));
    EXPECT_EQ(autre()->Fields("QUESTION").size(), 3u);
}

// An inner unit that fails, caught by the outer one, is undone alone: the outer one commits
// what it wrote before and after.
TEST_P(Moteurs, uneUniteInterieureEchoueeLaisseLExterieureEnregistrer) {
    auto base = creer({"A"});
    auto rs = base->OpenRecordset("QUESTION");
    const auto ajouter = [&](const QString& nom) {
        rs->AddNew();
        rs->ecrireValeur("Nom", nom);
        rs->Update();
    };
    base->enTransaction([&] {
        ajouter("B");
        EXPECT_THROW(base->enTransaction([&] {
            ajouter("C");
            throw ErreurMoteur(N::Autre, "interrompu");
        }),
                     ErreurMoteur);
        ajouter("D");
    });
    EXPECT_EQ(lignes("QUESTION", {"Nom"}), (std::vector<QStringList>{{"A"}, {"B"}, {"D"}}));
    EXPECT_EQ(autre()->OpenRecordset("QUESTION")->RecordCount(), 3);
}

// Rows added in bulk are stored as typed rows are (dates, nothing for ""), counted at once, and
// go in all or none: a value refused halfway leaves the table, and its count, as they were.
TEST_P(Moteurs, desLignesAjouteesEnNombreToutesOuAucune) {
    auto base = creer({"A"});
    const auto ajouter = [&](std::vector<QStringList> lignesAAjouter) {
        std::size_t i = 0;
        base->ajouterLignes("question", {"naissance", "Nom"}, [&](QStringList& valeurs) {
            if (i == lignesAAjouter.size())
                return false;
            valeurs = lignesAAjouter[i++];
            return true;
        });
    };
    ajouter({{"3/4/1950", "B"}, {"", "C"}, {"1990-02-15", ""}});
    EXPECT_EQ(
        lignes("QUESTION", {"Nom", "Naissance"}),
        (std::vector<QStringList>{{"A", ""}, {"B", "03/04/1950"}, {"C", ""}, {"", "15/02/1990"}}));
    EXPECT_EQ(autre()->OpenRecordset("QUESTION")->RecordCount(), 4);

    for (const QStringList& refusee : {QStringList{"31/02/1990", "D"}, {"", "Onze lettres"}}) {
        SCOPED_TRACE(refusee.join(u'|').toStdString());
        EXPECT_THROW(ajouter({{"", "E"}, refusee}), ErreurMoteur);
        EXPECT_EQ(lignes("QUESTION", {"Nom"}).size(), 4u);
        EXPECT_EQ(autre()->OpenRecordset("QUESTION")->RecordCount(), 4);
    }
    // The count still follows a row added one at a time afterwards.
    auto rs = base->OpenRecordset("QUESTION");
    rs->AddNew();
    rs->Update();
    EXPECT_EQ(autre()->OpenRecordset("QUESTION")->RecordCount(), 5);
    // What a bulk format could take for a separator, an escape or the end of the data.
    const QStringList durs{"a\tb\\N", "l1\nl2\r\\", "\\.", "\\N", "\\"};
    std::vector<QStringList> lignesDures;
    for (const QString& dur : durs)
        lignesDures.push_back({"", dur});
    ajouter(lignesDures);
    const auto noms = lignes("QUESTION", {"Nom"});
    ASSERT_EQ(noms.size(), 10u);
    for (qsizetype i = 0; i < durs.size(); ++i)
        EXPECT_EQ(noms[std::size_t(5 + i)], QStringList{durs[i]});
    EXPECT_EQ(nature([&] {
                  base->ajouterLignes("QUESTION", {"Age"}, [](QStringList&) { return false; });
              }),
              N::ChampInconnu);
}

TEST_P(Moteurs, lesSourcesLieesEcriventAvantChaqueDeplacement) {
    creer({"A", "B"});
    Data data;
    ChampLie nom(data), ville(data);
    nom.setDataField("Nom");
    ville.setDataField("Ville");
    data.DatabaseName = nom_;
    data.RecordSource = "QUESTION";
    data.Refresh();
    EXPECT_EQ(nom.text(), "A");
    ville.setText("Lyon");
    data.recordset().MoveNext();
    EXPECT_EQ(nom.text(), "B");
    ville.setText("Nantes");
    data.fermerBase();
    EXPECT_EQ(lignes("QUESTION", {"Nom", "Ville"}),
              (std::vector<QStringList>{{"A", "Lyon"}, {"B", "Nantes"}}));
}

// Rows grouped by the last characters of their shown texts, a date's as dd/mm/yyyy, give the
// counts of the rows read one by one, rows written after the groups were kept included. A
// survey file keeps groups of up to 9 characters, and knows its triggers for them even without
// its list of what it keeps; a server keeps any.
TEST_P(Moteurs, lesGroupesReunissentLesLignesParLaFinDeLeursTextesMontres) {
    auto base = creer();
    const auto ajouter = [&](const std::vector<QStringList>& valeurs) {
        std::size_t i = 0;
        base->ajouterLignes("QUESTION", {"Naissance", "Ville", "Nom"}, [&](QStringList& v) {
            if (i == valeurs.size())
                return false;
            v = valeurs[i++];
            return true;
        });
    };
    ajouter({{"12/03/1980", "Lyon", "A"}, {"01/03/1980", "Dijon", "B"}, {"", "", "C"}});
    using Groupes = std::map<std::tuple<QStringList, int, QString>, long long>;
    for (const int n : {0, 2, 4, 7, 12}) {
        SCOPED_TRACE(n);
        const bool fichier = GetParam() == Genre::Fichier;
        // Rows of 1980 only, as a text their groups' first key holds: the others may come as
        // one group of empty keys.
        const QString de1980 = n == 0 || n > 4 ? QStringLiteral("/1980") : QStringLiteral("80");
        const std::vector<ChampDePopulation> population{{"Naissance", n, de1980},
                                                        {"Ville", n, std::nullopt}};
        EXPECT_EQ(base->tenirLesGroupes("QUESTION", {population, {"Nom"}}), !fichier || n <= 9);
        ajouter({{"05/05/1975", "Lyon", "D"}, {"30/03/1980", "Lyon", "A"}});
        const auto fin = [&](const QString& texte) {
            return n == 0 ? texte : texte.right(n);
        };
        Groupes attendus;
        long long fiches = 0;
        autre()->parcourir("QUESTION", {"Naissance", "Ville", "Nom"}, [&](const QStringList& v) {
            ++fiches;
            const QStringList cles{fin(v[0]), fin(v[1])};
            if (!cles[0].contains(de1980))
                return;
            attendus[{cles, -1, QString()}] += 1;
            attendus[{cles, 0, v[2]}] += 1;
        });
        Groupes recus;
        long long total = 0;
        const bool compte = base->compterParGroupes(
            "QUESTION", population, {"Nom"},
            [&](const QStringList& cles, int critere, const QString& valeur, long long nombre) {
                total += critere < 0 ? nombre : 0;
                if (cles[0].contains(de1980))
                    recus[{cles, critere, valeur}] += nombre;
            });
        EXPECT_EQ(compte, !fichier || n <= 9);
        if (!compte)
            continue;
        EXPECT_EQ(recus, attendus);
        EXPECT_EQ(total, fiches);
        if (fichier) {
            // Its kept list lost, the triggers that keep the groups are still known as ours.
            SQLite::Database(nom_.toStdString(), SQLite::OPEN_READWRITE)
                .exec("DROP TABLE __groupes_tenus");
            EXPECT_EQ(base->objetsEtrangers(), QStringList());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, Moteurs, ::testing::Values(Genre::Fichier, Genre::Serveur), nomDuGenre);

} // namespace

} // namespace miravel
