// What only a shared survey meets: several stations on one survey at once, a database that is
// not a survey, a server out of reach, and names the server would cut.
#include "MoteurPostgres.h"

#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "ErreursMoteurEssai.h"
#include "Moteur.h"
#include "Questions.h"
#include "ServeurPostgres.h"

#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace miravel {

namespace {

using N = ErreurMoteur::Nature;
using test::attraper;
using test::nature;

class MoteurPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        EXIGER_POSTGRES();
        adresse = test::serveurPostgres()->nouvelleBase();
    }

    // A survey with QUESTIONNAIRE(Nom TEXT(20), Ville TEXT(20)) and one fiche "Durand".
    std::unique_ptr<Database> creer() {
        auto base = Database::CreateDatabase(adresse);
        base->Execute("CREATE TABLE QUESTIONNAIRE ");
        base->appendField("QUESTIONNAIRE", {"Nom", TypeChamp::Texte, 20});
        base->appendField("QUESTIONNAIRE", {"Ville", TypeChamp::Texte, 20});
        auto rs = base->OpenRecordset("QUESTIONNAIRE");
        rs->AddNew();
        rs->ecrireValeur("Nom", "Durand");
        rs->Update();
        return base;
    }

    // How many connections the program holds on the survey's database, as the server counts
    // them.
    QString connexions() const {
        return test::serveurPostgres()
            ->executerSql(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                         "'%1' AND application_name = 'Miravel'")
                              .arg(QUrl(adresse).path().mid(1)))
            .lignes.value(0)
            .value(0);
    }

    QString adresse;
};

TEST_F(MoteurPostgres, deuxPostesSurLaMemeFiche) {
    creer();
    auto posteA = Database::OpenDatabase(adresse);
    auto posteB = Database::OpenDatabase(adresse);
    auto ficheA = posteA->OpenRecordset("QUESTIONNAIRE");
    auto ficheB = posteB->OpenRecordset("QUESTIONNAIRE");
    ASSERT_EQ(ficheA->lireLigne(), ficheB->lireLigne());

    // Different answers of one fiche: both kept.
    ficheA->ecrireLigne({{"Ville", "Lyon"}});
    ficheB->ecrireLigne({{"Nom", "Durand-Martin"}});
    EXPECT_EQ(
        posteA->OpenRecordset("QUESTIONNAIRE")->lireLigne(),
        (std::vector<std::pair<QString, QString>>{{"Nom", "Durand-Martin"}, {"Ville", "Lyon"}}));

    // The same answer: the second station's write is refused, naming what the first wrote.
    ficheB->ecrireLigne({{"Nom", "Dupont"}});
    const auto refus = attraper([&] { ficheA->ecrireLigne({{"Nom", "Durant"}}); });
    ASSERT_TRUE(refus.has_value());
    EXPECT_EQ(refus->nature(), N::ModifieeAilleurs);
    EXPECT_TRUE(refus->message().contains("« Nom »")) << refus->message().toStdString();
    EXPECT_TRUE(refus->message().contains("« Dupont »")) << refus->message().toStdString();
    EXPECT_EQ(ficheA->valeur("Nom"), "Dupont");
    // Once it has seen the server's value, the station may write again.
    ficheA->ecrireLigne({{"Nom", "Durant"}});
    EXPECT_EQ(ficheB->valeur("Nom"), "Durant");
}

// Two stations changing the list of questions, each as it showed the list: a question both
// add comes once with one field, one both delete goes once, and each time the second station
// is told, with nothing of its change made. A question deleted above the one chosen does not
// change which one goes.
TEST_F(MoteurPostgres, deuxPostesSurLaMemeListeDeQuestions) {
    test::creerEnquetePartagee(adresse);
    auto posteA = Database::OpenDatabase(adresse);
    auto posteB = Database::OpenDatabase(adresse);
    const auto champs = [&] {
        QStringList noms;
        for (const DefinitionChamp& c : posteB->Fields("QUESTIONNAIRE"))
            noms << c.nom;
        return noms;
    };
    const auto refusA = [&](const std::function<void(const QStringList&)>& changement,
                            const QStringList& montree, const QString& attendu) {
        const auto refus = attraper([&] { changement(montree); });
        ASSERT_TRUE(refus.has_value()) << attendu.toStdString();
        EXPECT_EQ(refus->nature(), N::ModifieeAilleurs);
        EXPECT_TRUE(refus->message().contains(attendu)) << refus->message().toStdString();
    };
    const QStringList debut = libellesQuestions(*posteA);
    const QStringList champsDuDebut = champs();

    ajouterALaListe(*posteB, ListeEditee::Questions, debut, "Fumeur");
    refusA(
        [&](const QStringList& m) {
            ajouterALaListe(*posteA, ListeEditee::Questions, m, "Fumeur");
        },
        debut, "Un autre poste vient d'ajouter « Fumeur » à la liste des questions");
    EXPECT_EQ(libellesQuestions(*posteA), debut + QStringList{"Fumeur"});
    EXPECT_EQ(champs(), champsDuDebut + QStringList{"Fumeur"});

    ajouterALaListe(*posteA, ListeEditee::Questions, debut + QStringList{"Fumeur"}, "Chien");
    const QStringList vue = libellesQuestions(*posteA);
    supprimerDeLaListe(*posteB, ListeEditee::Questions, vue, int(vue.indexOf("Fumeur")));
    refusA(
        [&](const QStringList& m) {
            supprimerDeLaListe(*posteA, ListeEditee::Questions, m, int(m.indexOf("Fumeur")));
        },
        vue, "« Fumeur » n'est plus dans la liste des questions : un autre poste l'a supprimé.");
    EXPECT_EQ(libellesQuestions(*posteA), debut + QStringList{"Chien"});
    EXPECT_EQ(champs(), champsDuDebut + QStringList{"Chien"});

    // "Chien" chosen where "vue" shows it, one row below where it now is.
    supprimerDeLaListe(*posteA, ListeEditee::Questions, vue, int(vue.indexOf("Chien")));
    EXPECT_EQ(libellesQuestions(*posteA), debut);
    EXPECT_EQ(champs(), champsDuDebut);
}

// Two stations adding the same entry at the very same time: the second waits for the first
// to end its write, then finds the entry there, so the list never holds it twice.
TEST_F(MoteurPostgres, deuxPostesAjoutantLaMemeEntreeAuMemeMoment) {
    test::creerEnquetePartagee(adresse);
    auto posteA = Database::OpenDatabase(adresse);
    auto posteB = Database::OpenDatabase(adresse);
    const auto loisirs = [&] {
        QStringList noms;
        posteA->parcourir("LOISIRS", {"Designation"},
                          [&](const QStringList& v) { noms << v[0].trimmed(); });
        return noms;
    };
    const QStringList montree = loisirs();
    std::optional<ErreurMoteur> refusB;
    std::thread stationB;
    posteA->enTransaction([&] {
        ajouterALaListe(*posteA, ListeEditee::Loisirs, montree, "Pétanque");
        stationB = std::thread([&] {
            refusB = attraper(
                [&] { ajouterALaListe(*posteB, ListeEditee::Loisirs, montree, "Pétanque"); });
        });
        // B has read the list and written by now, unless it waits for this write to end.
        QThread::msleep(400);
    });
    stationB.join();
    ASSERT_TRUE(refusB.has_value());
    EXPECT_EQ(refusB->nature(), N::ModifieeAilleurs);
    EXPECT_EQ(loisirs(), montree + QStringList{"Pétanque"});
}

// The fields a station knows are kept between writes; a question deleted on another station
// is said at the next write to it, in French, and the other answers still go in.
TEST_F(MoteurPostgres, uneQuestionSupprimeeAilleursEstDiteALEcritureSuivante) {
    creer();
    auto poste = Database::OpenDatabase(adresse);
    auto fiche = poste->OpenRecordset("QUESTIONNAIRE");
    fiche->ecrireLigne({{"Ville", "Lyon"}});
    Database::OpenDatabase(adresse)->deleteField("QUESTIONNAIRE", "Ville");
    const auto refus = attraper([&] { fiche->ecrireLigne({{"Ville", "Nantes"}}); });
    ASSERT_TRUE(refus.has_value());
    EXPECT_EQ(refus->nature(), N::ChampInconnu);
    EXPECT_TRUE(refus->message().contains("autre poste")) << refus->message().toStdString();
    EXPECT_EQ(nature([&] { fiche->ecrireLigne({{"Ville", "Nantes"}}); }), N::ChampInconnu);
    fiche->ecrireLigne({{"Nom", "Durand-Martin"}});
    EXPECT_EQ(Database::OpenDatabase(adresse)->OpenRecordset("QUESTIONNAIRE")->lireLigne(),
              (std::vector<std::pair<QString, QString>>{{"Nom", "Durand-Martin"}}));
}

TEST_F(MoteurPostgres, fichesAjouteesEnMemeTempsToutesGardees) {
    creer();
    auto posteA = Database::OpenDatabase(adresse);
    auto posteB = Database::OpenDatabase(adresse);
    auto a = posteA->OpenRecordset("QUESTIONNAIRE");
    auto b = posteB->OpenRecordset("QUESTIONNAIRE");
    for (int i = 0; i < 5; ++i) {
        for (auto* rs : {a.get(), b.get()}) {
            rs->AddNew();
            rs->ecrireValeur("Nom", rs == a.get() ? "A" : "B");
            rs->Update();
        }
    }
    EXPECT_EQ(a->RecordCount(), 11);
    EXPECT_EQ(b->RecordCount(), 11);
    EXPECT_EQ(posteA->compterRenseignes("QUESTIONNAIRE", "Nom"), 11);
}

// The fiche count the survey keeps: exact after every kind of write, by this program or
// another, and never a queue: a station saving a fiche does not wait for another station's
// write under way, and the rows that make the count stay few.
TEST_F(MoteurPostgres, leCompteGardeResteExactSansFaireAttendre) {
    creer();
    const auto* serveur = test::serveurPostgres();
    const auto sql = [&](const QString& texte) {
        const auto r = serveur->executerSql(texte, adresse);
        EXPECT_EQ(r.erreur, QString()) << texte.toStdString();
        return r.lignes.value(0).value(0);
    };
    auto posteA = Database::OpenDatabase(adresse);
    auto posteB = Database::OpenDatabase(adresse);
    auto a = posteA->OpenRecordset("QUESTIONNAIRE");
    auto b = posteB->OpenRecordset("QUESTIONNAIRE");
    const auto ajouter = [](Recordset& rs, const char* nom) {
        rs.AddNew();
        rs.ecrireValeur("Nom", nom);
        rs.Update();
    };
    posteA->enTransaction([&] {
        ajouter(*a, "A1");
        ajouter(*a, "A2");
        // B's fiche is saved while A's write is under way, and each sees what it should.
        ajouter(*b, "B1");
        EXPECT_EQ(b->RecordCount(), 2);
        EXPECT_EQ(a->RecordCount(), 4);
    });
    EXPECT_EQ(b->RecordCount(), 4);
    EXPECT_THROW(posteB->enTransaction([&] {
        ajouter(*b, "perdue");
        throw std::runtime_error("annulée");
    }),
                 std::runtime_error);
    EXPECT_EQ(a->RecordCount(), 4);

    // Another program's writes: rows inserted and deleted in sets, then the table emptied.
    sql("INSERT INTO \"QUESTIONNAIRE\" (\"Nom\") SELECT 'x' || i FROM generate_series(1, 500) i");
    sql("DELETE FROM \"QUESTIONNAIRE\" WHERE \"Nom\" LIKE 'x1%'");
    EXPECT_EQ(a->RecordCount(), sql("SELECT count(*) FROM \"QUESTIONNAIRE\"").toLongLong());
    for (int i = 0; i < 40; ++i)
        ajouter(*(i % 2 ? a : b), "C");
    EXPECT_GT(sql("SELECT count(*) FROM __comptes").toInt(), 40);
    EXPECT_EQ(b->RecordCount(), sql("SELECT count(*) FROM \"QUESTIONNAIRE\"").toLongLong());
    EXPECT_EQ(sql("SELECT count(*) FROM __comptes").toInt(), 1); // folded by that reading
    EXPECT_EQ(a->RecordCount(), b->RecordCount());
    EXPECT_TRUE(posteA->comptesFaux().empty());
    sql("TRUNCATE \"QUESTIONNAIRE\"");
    EXPECT_EQ(a->RecordCount(), 0);
    ajouter(*a, "D");
    EXPECT_EQ(b->RecordCount(), 1);

    // A kept count changed by hand is thrown away: the rows are counted, and it is no damage.
    sql("INSERT INTO __comptes SELECT '\"QUESTIONNAIRE\"'::regclass, 6");
    EXPECT_EQ(b->RecordCount(), 1);
    EXPECT_TRUE(posteB->comptesFaux().empty());
}

// A survey made before the counts were kept gets them when its owner opens it for work, and
// not when it is only checked; an account that may not read them counts the rows itself.
TEST_F(MoteurPostgres, uneEnqueteSansCompteGardeLeRecoitASonOuverture) {
    creer().reset();
    const auto* serveur = test::serveurPostgres();
    const auto sql = [&](const QString& texte) {
        const auto r = serveur->executerSql(texte, adresse);
        EXPECT_EQ(r.erreur, QString()) << texte.toStdString();
        return r.lignes.value(0).value(0);
    };
    sql("DROP TABLE __comptes CASCADE; DROP FUNCTION __compter_lignes() CASCADE; DROP FUNCTION "
        "__tasser_comptes(oid); INSERT INTO "
        "\"QUESTIONNAIRE\" (\"Nom\") SELECT 'x' FROM generate_series(1, 40)");
    const QString declencheurs =
        "SELECT count(*) FROM pg_trigger WHERE tgrelid = '\"QUESTIONNAIRE\"'::regclass AND "
        "tgname LIKE '\\_\\_comptes%'";
    EXPECT_EQ(Database::OpenDatabase(adresse, ModeOuverture::Verification)
                  ->OpenRecordset("QUESTIONNAIRE")
                  ->RecordCount(),
              41);
    EXPECT_EQ(sql(declencheurs), "0");

    const QString role = QStringLiteral("agent_") + QUrl(adresse).path().mid(1);
    sql(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT SELECT ON __miravel TO %1; GRANT SELECT, "
                       "INSERT, DELETE ON \"QUESTIONNAIRE\" TO %1; GRANT USAGE ON ALL "
                       "SEQUENCES IN SCHEMA public TO %1")
            .arg(role));
    QString agent = adresse;
    agent.replace(QLatin1String(test::ServeurPostgres::kRole), role);
    EXPECT_EQ(Database::OpenDatabase(agent)->OpenRecordset("QUESTIONNAIRE")->RecordCount(), 41);
    EXPECT_EQ(sql(declencheurs), "0");

    auto base = Database::OpenDatabase(adresse);
    EXPECT_EQ(sql(declencheurs), "3");
    EXPECT_EQ(sql("SELECT sum(lignes) FROM __comptes WHERE table_oid = "
                  "'\"QUESTIONNAIRE\"'::regclass"),
              "41");
    auto poste = Database::OpenDatabase(agent);
    auto rs = poste->OpenRecordset("QUESTIONNAIRE");
    rs->AddNew();
    rs->ecrireValeur("Nom", "agent");
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 42); // counted row by row: no right on the counts
    EXPECT_EQ(base->OpenRecordset("QUESTIONNAIRE")->RecordCount(), 42);
    EXPECT_TRUE(base->comptesFaux().empty());
    EXPECT_EQ(base->tables(),
              (QStringList{"QUESTIONNAIRE"})); // the survey's tables only, never the counts
}

// The search for a fiche like the one saved finds its rows through an index the survey keeps,
// made once by the owner's account; a text field's NULL and '' are the same empty answer.
TEST_F(MoteurPostgres, laRechercheDeFichesSemblablesSeFaitParUnIndex) {
    creer();
    const auto* serveur = test::serveurPostgres();
    serveur->executerSql("INSERT INTO \"QUESTIONNAIRE\" (\"Nom\", \"Ville\") VALUES "
                         "('Durand', ''), ('Martin', NULL), ('Durand', 'Lyon')",
                         adresse);
    auto base = Database::OpenDatabase(adresse);
    auto rs = base->OpenRecordset("QUESTIONNAIRE");
    const auto premiere = [](const QStringList&) {
        return true;
    };
    EXPECT_EQ(rs->autreLigneSemblable("Nom", {"Ville"}, premiere), 2);
    EXPECT_EQ(rs->autreLigneSemblable("Ville", {"Nom"}, premiere), 2);
    const QString index = "SELECT count(*) FROM pg_indexes WHERE tablename = 'QUESTIONNAIRE'";
    EXPECT_EQ(serveur->executerSql(index, adresse).lignes.value(0).value(0), "3"); // and the key
    rs->MoveLast();
    EXPECT_EQ(rs->autreLigneSemblable("Nom", {"Ville"}, premiere), 1);
    EXPECT_EQ(serveur->executerSql(index, adresse).lignes.value(0).value(0), "3");
}

TEST_F(MoteurPostgres, uneBaseQuiNEstPasUneEnqueteResteIntacte) {
    const auto* serveur = test::serveurPostgres();
    ASSERT_TRUE(serveur
                    ->executerSql("CREATE TABLE clients (id int, nom text); INSERT INTO clients "
                                  "VALUES (1, 'x')",
                                  adresse)
                    .erreur.isEmpty());
    const auto ouverture = attraper([&] { Database::OpenDatabase(adresse); });
    ASSERT_TRUE(ouverture.has_value());
    EXPECT_EQ(ouverture->nature(), N::PasUneBase);
    const auto creation = attraper([&] { Database::CreateDatabase(adresse); });
    ASSERT_TRUE(creation.has_value());
    EXPECT_EQ(creation->nature(), N::DejaExistante);
    const auto tables = serveur->executerSql(
        "SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relnamespace = "
        "'public'::regnamespace AND relkind = 'r'",
        adresse);
    EXPECT_EQ(tables.lignes, (QList<QStringList>{{"clients"}}));
    // Another program's mark is no survey either.
    const QString autre = serveur->nouvelleBase();
    serveur->executerSql("CREATE TABLE __miravel (application text, version int); INSERT INTO "
                         "__miravel VALUES ('Autre', 1)",
                         autre);
    EXPECT_EQ(attraper([&] { Database::OpenDatabase(autre); })->nature(), N::PasUneBase);
}

// Another program writes round the kept counts: by hand in the counts, triggers disabled as
// pg_restore --disable-triggers does, writes under session_replication_role = replica. Each
// time the number of fiches is the fiches' own: a reader counts them, the owner's next opening
// makes the counts again, they stay exact through the writes after it, and the survey is never
// called damaged.
TEST_F(MoteurPostgres, lesComptesTenusRestentCeuxDesFichesMalgreLesEcrituresDAutresProgrammes) {
    const QString fiches = QStringLiteral("\"QUESTIONNAIRE\"");
    const QString deux =
        QStringLiteral("INSERT INTO %1 DEFAULT VALUES; INSERT INTO %1 DEFAULT VALUES").arg(fiches);
    const QString sansDeclencheurs =
        QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER ALL; ").arg(fiches);
    const QString replique = QStringLiteral("SET session_replication_role = replica; ");
    const std::vector<std::pair<const char*, QString>> ecritures = {
        {"comptes effacés", "DELETE FROM __comptes"},
        {"comptes vidés", "TRUNCATE __comptes"},
        {"comptes supprimés", "DROP TABLE __comptes CASCADE; " + deux},
        {"comptes changés", "UPDATE __comptes SET lignes = lignes + 5"},
        {"compte ajouté", "INSERT INTO __comptes SELECT '\"QUESTIONNAIRE\"'::regclass, 7"},
        {"ajout en réplique", replique + deux},
        {"effacement en réplique", replique + "DELETE FROM " + fiches},
        {"vidage en réplique", replique + "TRUNCATE " + fiches},
        {"déclencheurs coupés puis remis",
         sansDeclencheurs + deux +
             QStringLiteral("; ALTER TABLE %1 ENABLE TRIGGER ALL").arg(fiches)},
        {"déclencheurs laissés coupés", sansDeclencheurs + "DELETE FROM " + fiches},
    };
    const auto* serveur = test::serveurPostgres();
    for (const auto& [quoi, sql] : ecritures) {
        SCOPED_TRACE(quoi);
        adresse = serveur->nouvelleBase();
        test::creerEnquetePartagee(adresse);
        {
            auto base = Database::OpenDatabase(adresse);
            auto rs = base->OpenRecordset("QUESTIONNAIRE");
            rs->AddNew();
            rs->Update();
        }
        ASSERT_EQ(serveur->executerSql(sql, adresse).erreur, QString());
        const auto recompte = [&] {
            return serveur->executerSql("SELECT count(*) FROM " + fiches, adresse)
                .lignes.value(0)
                .value(0)
                .toLongLong();
        };
        EXPECT_EQ(Database::OpenDatabase(adresse, ModeOuverture::Verification)
                      ->OpenRecordset("QUESTIONNAIRE")
                      ->RecordCount(),
                  recompte());
        const BilanEnquete bilan = verifierEnquete(adresse);
        EXPECT_FALSE(bilan.endommagee) << bilan.refus.value_or(QString()).toStdString();
        EXPECT_EQ(bilan.fiches, recompte());
        auto base = Database::OpenDatabase(adresse);
        auto rs = base->OpenRecordset("QUESTIONNAIRE");
        EXPECT_EQ(rs->RecordCount(), recompte());
        rs->AddNew();
        rs->Update();
        serveur->executerSql("DELETE FROM " + fiches +
                                 " WHERE __ligne = (SELECT min(__ligne) FROM " + fiches + ")",
                             adresse);
        EXPECT_EQ(base->OpenRecordset("QUESTIONNAIRE")->RecordCount(), recompte());
        // Made again, the counts are the ones used, not a count of every row.
        EXPECT_EQ(serveur
                      ->executerSql("SELECT sum(lignes) FROM __comptes WHERE table_oid = '" +
                                        fiches + "'::regclass",
                                    adresse)
                      .lignes.value(0)
                      .value(0)
                      .toLongLong(),
                  recompte());
    }
}

TEST_F(MoteurPostgres, serveurInjoignableDitEnFrancaisEtSansMotDePasse) {
    QUrl url(adresse);
    QUrlQuery requete(url);
    requete.removeQueryItem("host");
    requete.addQueryItem("host", "/nulle-part");
    url.setQuery(requete);
    const auto refus = attraper([&] { Database::OpenDatabase(url.toString()); });
    ASSERT_TRUE(refus.has_value());
    EXPECT_EQ(refus->nature(), N::ServeurInjoignable);
    EXPECT_TRUE(refus->message().startsWith("Impossible de joindre l'enquête partagée"))
        << refus->message().toStdString();
    EXPECT_TRUE(refus->message().endsWith("réessayez quand le serveur répondra."))
        << refus->message().toStdString();
    EXPECT_FALSE(refus->message().contains("connection", Qt::CaseInsensitive));
    // A database the server does not have: waiting would not help.
    const auto absente = attraper([&] {
        Database::OpenDatabase(QString(adresse).replace(QUrl(adresse).path(), "/base_absente"));
    });
    ASSERT_TRUE(absente.has_value());
    EXPECT_EQ(absente->nature(), N::ServeurInjoignable);
    EXPECT_TRUE(absente->message().contains("cette base n'existe pas sur le serveur. Rien n'a été "
                                            "enregistré ; vérifiez le nom de la base"))
        << absente->message().toStdString();

    EXPECT_TRUE(
        moteur::refusAdresseAvecMotDePasse("postgresql://dupont:secret@serveur/e").has_value());
    EXPECT_FALSE(moteur::refusAdresseAvecMotDePasse("postgresql://dupont:secret@serveur/e")
                     ->contains("secret"));
    EXPECT_TRUE(moteur::refusAdresseAvecMotDePasse("postgresql:///e?password=secret").has_value());
    EXPECT_FALSE(moteur::refusAdresseAvecMotDePasse("postgresql://dupont@serveur/e").has_value());
}

// The server ends an idle connection (restarted, or by its administrator): the next statement
// finds it out before sending and reconnects, rather than failing once for nothing.
TEST_F(MoteurPostgres, uneConnexionFermeeParLeServeurSeRetablitSansEchec) {
    auto base = creer();
    auto fiches = base->OpenRecordset("QUESTIONNAIRE");
    const auto* serveur = test::serveurPostgres();
    const QString base_ = QUrl(adresse).path().mid(1);
    ASSERT_EQ(serveur
                  ->executerSql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                               "pg_stat_activity WHERE datname = '%1' AND "
                                               "application_name = 'Miravel'")
                                    .arg(base_))
                  .erreur,
              QString());
    const QString restantes = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                             "datname = '%1' AND application_name = 'Miravel'")
                                  .arg(base_);
    for (int essai = 0; essai < 500; ++essai) {
        const auto r = serveur->executerSql(restantes);
        if (!r.lignes.isEmpty() && r.lignes.first().first() == QStringLiteral("0"))
            break;
        QThread::msleep(10);
    }
    EXPECT_EQ(fiches->RecordCount(), 1);
    EXPECT_NO_THROW(fiches->ecrireLigne({{"Ville", "Lyon"}}));
    EXPECT_EQ(fiches->valeur("Ville"), "Lyon");
}

// A screen that closes its survey leaves its connection at rest for the next screen, which
// starts no new server process; one the server ended meanwhile is mended at its first use.
TEST_F(MoteurPostgres, uneConnexionAuReposSertAuSuivant) {
    creer().reset();
    const auto* serveur = test::serveurPostgres();
    const QString base_ = QUrl(adresse).path().mid(1);
    for (int ecran = 0; ecran < 3; ++ecran)
        EXPECT_EQ(Database::OpenDatabase(adresse)->OpenRecordset("QUESTIONNAIRE")->RecordCount(),
                  1);
    EXPECT_EQ(connexions(), "1");

    serveur->executerSql(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                        "WHERE datname = '%1' AND application_name = 'Miravel'")
                             .arg(base_));
    for (int essai = 0; essai < 500 && connexions() != "0"; ++essai)
        QThread::msleep(10);
    auto base = Database::OpenDatabase(adresse);
    auto fiches = base->OpenRecordset("QUESTIONNAIRE");
    EXPECT_NO_THROW(fiches->ecrireLigne({{"Ville", "Lyon"}}));
    EXPECT_EQ(fiches->valeur("Ville"), "Lyon");
}

// The program's first opening starts a screen's other connections beside its own: the three
// record sets of a screen then open on three connections, not four.
TEST_F(MoteurPostgres, lesConnexionsDAvanceServentLEcranQuiSuit) {
    creer().reset(); // one connection at rest, for `adresse`
    // Kept apart from `adresse`'s, as connections at rest are kept by address.
    const QString ecran = adresse + QStringLiteral("&application_name=ecran");
    moteur::definirConnexionsDAvance(2);
    {
        auto questions = Database::OpenDatabase(ecran);
        for (int essai = 0; essai < 500 && connexions() != "4"; ++essai)
            QThread::msleep(10);
        EXPECT_EQ(connexions(), "4");
        auto fiches = Database::OpenDatabase(ecran);
        auto loisirs = Database::OpenDatabase(ecran);
        EXPECT_EQ(fiches->OpenRecordset("QUESTIONNAIRE")->RecordCount(), 1);
        EXPECT_EQ(loisirs->OpenRecordset("QUESTIONNAIRE")->valeur("Nom"), "Durand");
        EXPECT_EQ(connexions(), "4");
    }
    moteur::definirConnexionsDAvance(0);
    EXPECT_EQ(Database::OpenDatabase(ecran)->OpenRecordset("QUESTIONNAIRE")->RecordCount(), 1);
    EXPECT_EQ(connexions(), "4"); // taken at rest
}

// An inner unit the server refuses is undone alone, and the outer one goes on and commits. A
// refusal caught with no inner unit around it spoils the whole transaction: its end is then
// said to have saved nothing, never taken for a commit.
TEST_F(MoteurPostgres, uneUniteInterieureRefuseeLaisseLExterieureEnregistrer) {
    auto base = creer();
    ASSERT_EQ(test::serveurPostgres()
                  ->executerSql(R"(ALTER TABLE "QUESTIONNAIRE" ADD CHECK ("Ville" <> 'Interdite'))",
                                adresse)
                  .erreur,
              QString());
    auto fiches = base->OpenRecordset("QUESTIONNAIRE");
    const auto fiche = [&] {
        std::vector<QStringList> lues;
        Database::OpenDatabase(adresse)->parcourir(
            "QUESTIONNAIRE", {"Nom", "Ville"}, [&](const QStringList& v) { lues.push_back(v); });
        return lues;
    };
    base->enTransaction([&] {
        fiches->ecrireValeur("Nom", "Martin");
        EXPECT_THROW(base->enTransaction([&] { fiches->ecrireValeur("Ville", "Interdite"); }),
                     ErreurMoteur);
        fiches->ecrireValeur("Ville", "Lyon");
    });
    EXPECT_EQ(fiche(), (std::vector<QStringList>{{"Martin", "Lyon"}}));

    const auto refus = attraper([&] {
        base->enTransaction([&] {
            fiches->ecrireValeur("Nom", "Dupont");
            try {
                fiches->ecrireValeur("Ville", "Interdite");
            } catch (const ErreurMoteur&) {
            }
        });
    });
    ASSERT_TRUE(refus.has_value());
    EXPECT_TRUE(refus->message().contains("rien n'a été enregistré"))
        << refus->message().toStdString();
    EXPECT_EQ(fiche(), (std::vector<QStringList>{{"Martin", "Lyon"}}));
}

// The connection lost while the server commits: whether the fiches were saved cannot be known,
// and is said so; "nothing was saved" would have the clerk type them, or import them, twice.
// A deferred trigger ends the connection inside the COMMIT.
TEST_F(MoteurPostgres, uneConnexionPerdueAuCommitDitPeutEtreEnregistre) {
    auto base = creer();
    ASSERT_EQ(test::serveurPostgres()
                  ->executerSql(R"(CREATE FUNCTION couper() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_terminate_backend(pg_backend_pid());
    PERFORM pg_sleep(5);
    RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER coupure AFTER INSERT ON "QUESTIONNAIRE" DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION couper())",
                                adresse)
                  .erreur,
              QString());
    const auto ajouter = [&](Database& b) {
        bool donnee = false;
        b.ajouterLignes("QUESTIONNAIRE", {"Nom"}, [&](QStringList& valeurs) {
            valeurs = QStringList{"Martin"};
            return !std::exchange(donnee, true);
        });
    };
    const auto refus = attraper([&] { ajouter(*base); });
    ASSERT_TRUE(refus.has_value());
    EXPECT_EQ(refus->nature(), N::EnregistrementIncertain);
    EXPECT_TRUE(refus->message().contains("peut-être")) << refus->message().toStdString();
    EXPECT_FALSE(refus->message().contains("Rien n'a été enregistré"))
        << refus->message().toStdString();
    // The same write, alone outside a transaction, commits as it runs: just as uncertain.
    auto fiches = base->OpenRecordset("QUESTIONNAIRE");
    fiches->AddNew();
    fiches->ecrireValeur("Nom", "Dupont");
    EXPECT_EQ(nature([&] { fiches->Update(); }), N::EnregistrementIncertain);
}

// The clerks' rights the README gives: they write fiches, whose counts stay exact through the
// owner's triggers, and may not change the survey's marker nor its counts.
TEST_F(MoteurPostgres, lesDroitsDesAgentsEcriventLesFichesEtPasLaMarque) {
    test::creerEnquetePartagee(adresse);
    const auto* serveur = test::serveurPostgres();
    const QString agent = serveur->adresseDAgent(adresse);
    ASSERT_FALSE(agent.isEmpty());
    auto poste = Database::OpenDatabase(agent);
    auto fiches = poste->OpenRecordset("QUESTIONNAIRE");
    const long long avant = fiches->RecordCount();
    fiches->AddNew();
    fiches->Update();
    EXPECT_EQ(fiches->RecordCount(), avant + 1);
    EXPECT_TRUE(poste->comptesFaux().empty());
    for (const char* sql : {"UPDATE __miravel SET version = 99", "DELETE FROM __comptes"}) {
        EXPECT_FALSE(serveur->executerSql(sql, agent).erreur.isEmpty()) << sql;
    }
    EXPECT_NO_THROW(Database::OpenDatabase(adresse));
}

// A refusal the program has no words for (here another program's rule on the fiches) says
// what to do and the code to pass on, not a bare "SQLSTATE".
TEST_F(MoteurPostgres, unRefusInconnuDitQuoiFaire) {
    auto base = creer();
    ASSERT_EQ(test::serveurPostgres()
                  ->executerSql("ALTER TABLE \"QUESTIONNAIRE\" ADD CHECK (\"Nom\" <> 'Interdit')",
                                adresse)
                  .erreur,
              QString());
    auto fiches = base->OpenRecordset("QUESTIONNAIRE");
    fiches->AddNew();
    fiches->ecrireValeur("Nom", "Interdit");
    const auto refus = attraper([&] { fiches->Update(); });
    ASSERT_TRUE(refus.has_value());
    EXPECT_TRUE(refus->message().contains("(code d'erreur 23514)"))
        << refus->message().toStdString();
    EXPECT_TRUE(refus->message().contains("responsable du serveur"))
        << refus->message().toStdString();
    EXPECT_FALSE(refus->message().contains("SQLSTATE")) << refus->message().toStdString();
}

// Labels the server would cut, or that name its own columns: refused in French when the
// question is added, the list of questions unchanged.
TEST_F(MoteurPostgres, unLibelleQueLeServeurNePeutPasGarderEstRefuse) {
    test::creerEnquetePartagee(adresse);
    auto base = Database::OpenDatabase(adresse);
    const QStringList avant = libellesQuestions(*base);
    // 40 letters, 80 bytes: PostgreSQL would keep 63 of them and two labels would collide.
    const std::vector<std::pair<QString, QString>> cas = {
        {QString(40, QChar(0xE9)), "trop long"},
        {"ctid", "réservé par le serveur"},
        {"xmin", "réservé par le serveur"},
        {"tableoid", "réservé par le serveur"},
    };
    for (const auto& [libelle, raison] : cas) {
        const auto refus = attraper([&] { ajouterQuestion(*base, libelle); });
        ASSERT_TRUE(refus.has_value()) << libelle.toStdString();
        EXPECT_TRUE(refus->message().contains(raison)) << refus->message().toStdString();
        EXPECT_FALSE(refus->message().contains("autre poste")) << refus->message().toStdString();
        EXPECT_EQ(libellesQuestions(*base), avant);
    }
}

// A survey file put on the server and brought back: the same tables, fields and rows, in order,
// an empty text kept apart from no answer.
TEST_F(MoteurPostgres, unFichierPubliePuisRapatrieRevientIdentique) {
    test::DossierTemporaire dossier;
    const auto contenu = [](Database& base) {
        QStringList texte;
        for (const QString& table : base.tables()) {
            QStringList definitions, champs;
            for (const auto& c : base.Fields(table)) {
                definitions << QStringLiteral("%1:%2:%3").arg(c.nom).arg(int(c.type)).arg(c.taille);
                champs << c.nom;
            }
            texte << table + " " + definitions.join(",");
            base.parcourir(table, champs, [&](const QStringList& v) {
                QStringList lue;
                for (const QString& valeur : v)
                    lue << (valeur.isNull() ? QStringLiteral("(nul)") : u'«' + valeur + u'»');
                texte << lue.join("|");
            });
        }
        return texte;
    };
    {
        auto fichier = Database::CreateDatabase("SOURCE.MDB");
        fichier->Execute("CREATE TABLE QUESTIONNAIRE ");
        fichier->appendField("QUESTIONNAIRE", {"Nom", TypeChamp::Texte, 20});
        fichier->appendField("QUESTIONNAIRE", {"Date de Naissance", TypeChamp::Date, 0});
        fichier->Execute("CREATE TABLE EMPLOI ");
        fichier->appendField("EMPLOI", {"Désignation", TypeChamp::Texte, 50});
        auto rs = fichier->OpenRecordset("QUESTIONNAIRE");
        for (const char* nom : {"Zoé", "", "O'Brien; --"}) {
            rs->AddNew();
            rs->ecrireValeur("Nom", nom);
            rs->ecrireValeur("Date de Naissance", "29/02/1952");
            rs->Update();
        }
        auto emplois = fichier->OpenRecordset("EMPLOI");
        emplois->AddNew();
        emplois->ecrireValeur("Désignation", "Boulanger");
        emplois->Update();
        // An empty text apart from no answer, as a survey brought over from Access holds them.
        bool encore = true;
        fichier->ajouterLignes(
            "QUESTIONNAIRE", {"Nom", "Date de Naissance"},
            [&](QStringList& valeurs) {
                valeurs = {QLatin1String(""), QString()};
                return std::exchange(encore, false);
            },
            Vides::Exacts);
    }
    auto fichier = Database::OpenDatabase("SOURCE.MDB");
    auto serveur = Database::CreateDatabase(adresse);
    copierTables(*fichier, *serveur);
    EXPECT_EQ(contenu(*serveur), contenu(*fichier));

    serveur->copierVers("COPIE.MDB", "COPIE.MDB");
    EXPECT_EQ(contenu(*Database::OpenDatabase("COPIE.MDB")), contenu(*fichier));
    // An existing file is never taken over.
    EXPECT_THROW(serveur->copierVers("COPIE.MDB", "COPIE.MDB"), ErreurMoteur);
    EXPECT_EQ(contenu(*Database::OpenDatabase("COPIE.MDB")), contenu(*fichier));
}

} // namespace

} // namespace miravel
