// Statistics on a shared survey are counted by the server in groups; on a survey file, from the
// groups the file keeps in step with its fiches. The same fiches must give the texts and counts
// of a plain read, fiche by fiche, whatever the criteria and whatever was written since.
#include "Configuration.h"
#include "Confinement.h"
#include "Demo.h"
#include "DossierTemporaire.h"
#include "Enquete.h"
#include "EnquetesEssai.h"
#include "LancerOutil.h"
#include "Moteur.h"
#include "Questions.h"
#include "Schema.h"
#include "ServeurPostgres.h"
#include "Serveurs.h"
#include "Statistiques.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace miravel {

namespace {

// Criteria as the screen sets them: a row's label and its criterion.
CriteresStatistiques criteres(const QStringList& libelles,
                              const std::vector<std::pair<QString, QString>>& parLigne) {
    CriteresStatistiques c;
    for (const auto& [libelle, valeur] : parLigne) {
        const int ligne = int(libelles.indexOf(libelle)) + 1;
        EXPECT_GT(ligne, 0) << libelle.toStdString();
        c.parLigne[ligne] = valeur;
    }
    return c;
}

// A few hundred demo fiches, an added question, and fiches a clerk may leave odd: blank
// answers, a "Oui" without its number, a date of another century.
void remplir(Database& base) {
    ajouterFichesDemo(base, 600, 11);
    ajouterQuestion(base, "Fumeur");
    auto fiches = base.OpenRecordset(schema::kQuestionnaire);
    const std::vector<std::vector<std::pair<QString, QString>>> bizarres = {
        {{"Nom", "Vide"}},
        {{"Date de Naissance", "01/02/1899"}, {"Sexe", "Homme"}, {"Enfant(s)", "Oui"}},
        {{"Sexe", "Femme"}, {"Voiture", "Oui   1.5"}, {"Fumeur", "Oui"}, {"Taille", " 99 cm"}},
        {{"Date de Naissance", "31/12/1980"}, {"Loisirs", " Sport/Lecture "}, {"Fumeur", "Non"}},
    };
    for (const auto& fiche : bizarres) {
        fiches->AddNew();
        for (const auto& [champ, valeur] : fiche)
            fiches->ecrireValeur(champ, valeur);
        fiches->Update();
    }
}

// The reference: every fiche read and counted, as a survey keeping no groups is counted.
ResultatStatistique parLecture(Database& base, const QStringList& libelles,
                               const CriteresStatistiques& d) {
    Statistique statistique(libelles, d, base.Fields(schema::kQuestionnaire));
    base.parcourir(schema::kQuestionnaire, statistique.champsALire(),
                   [&](const QStringList& valeurs) { statistique.compter(valeurs); });
    return statistique.resultat();
}

void comparer(const ResultatStatistique& comptee, const ResultatStatistique& lue) {
    EXPECT_EQ(comptee.textes, lue.textes);
    EXPECT_EQ(comptee.Compteur, lue.Compteur);
    EXPECT_EQ(comptee.NbFiches, lue.NbFiches);
    EXPECT_EQ(comptee.NbAnnee, lue.NbAnnee);
    EXPECT_EQ(comptee.NbSexe, lue.NbSexe);
    EXPECT_EQ(comptee.Effectif, lue.Effectif);
    EXPECT_DOUBLE_EQ(comptee.TotalVoitures, lue.TotalVoitures);
}

using Cas = std::vector<std::pair<QString, QString>>;

// Criteria on the built-in questions, and on the added ones when the survey has them.
std::vector<Cas> lesCas(const QStringList& libelles) {
    const std::vector<Cas> tous = {
        {},
        {{"Date de Naissance", "1980"}},
        {{"Sexe", "HOMME"}},
        {{"Sexe", "FEMME"}, {"Taille", "165"}, {"Voiture", "OUI"}},
        {{"Date de Naissance", "1899"}, {"Sexe", "HOMME"}, {"Enfant(s)", "OUI"}},
        {{"Date de Naissance", "1980"},
         {"Sexe", "HOMME"},
         {"Taille", "170"},
         {"Marié(e)", "OUI"},
         {"Enfant(s)", "OUI"},
         {"Habitation", "LOCATAIRE"},
         {"Voiture", "OUI"},
         {"Loisirs", "Sport"}},
        {{"Vie Maritale", "NON"},
         {"Divorcé(e)", "OUI"},
         {"Veuf(ve)", "NON"},
         {"Enfant(s)", "NON"},
         {"Habitation", "PROPRIETAIRE"},
         {"Voiture", "NON"},
         {"Emploi", "Artisan"},
         {"Fumeur", "OUI"}},
        {{"Date de Naissance", "2100"}, {"Fumeur", "NON"}},
        {{"Sexe", "FEMME"}, {"Chien", "OUI"}},
    };
    std::vector<Cas> presents;
    for (const Cas& c : tous)
        if (std::all_of(c.cbegin(), c.cend(),
                        [&](const auto& critere) { return libelles.contains(critere.first); }))
            presents.push_back(c);
    return presents;
}

// Every case counted from the groups kept by the file, against a plain read.
void commeUneLecture(Database& base) {
    const QStringList libelles = libellesStatistiques(libellesQuestions(base));
    const auto cas = lesCas(libelles);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "cas " << i);
        const CriteresStatistiques d = criteres(libelles, cas[i]);
        comparer(calculerStatistique(base, libelles, d), parLecture(base, libelles, d));
    }
}

long long groupesGardes(const char* fichier) {
    SQLite::Database lecture(fichier, SQLite::OPEN_READONLY);
    return lecture.execAndGet("SELECT count(*) FROM __groupes").getInt64();
}

// The groups a survey keeps follow every way its fiches change: one at a time, in bulk, an
// answer changed, a fiche deleted, a write undone, a question added or deleted, and another
// program writing the file directly.
TEST(StatistiquesTenues, lesGroupesGardesDonnentLesTextesDUneLectureFicheParFiche) {
    test::DossierTemporaire dossier;
    creerEnquete("ENQUETE.MDB", remplir);
    auto base = Database::OpenDatabase("ENQUETE.MDB");
    {
        SCOPED_TRACE("premier calcul");
        commeUneLecture(*base);
    }
    ASSERT_GT(groupesGardes("ENQUETE.MDB"), 0);
    EXPECT_EQ(verifierEnquete("ENQUETE.MDB").refus, std::nullopt);

    auto fiches = base->OpenRecordset(schema::kQuestionnaire);
    const std::vector<std::pair<const char*, std::function<void()>>> changements = {
        {"une fiche ajoutée",
         [&] {
             fiches->AddNew();
             fiches->ecrireValeur("Date de Naissance", "05/05/1980");
             fiches->ecrireValeur("Sexe", "Homme");
             fiches->ecrireValeur("Voiture", "Oui   2");
             fiches->Update();
         }},
        {"des réponses changées",
         [&] {
             fiches->MoveFirst();
             fiches->ecrireValeur("Sexe", "Femme");
             fiches->ecrireValeur("Date de Naissance", "01/01/1980");
             fiches->ecrireValeur("Taille", "");
         }},
        {"une fiche supprimée",
         [&] {
             fiches->MoveLast();
             fiches->Delete();
         }},
        {"des fiches ajoutées en nombre",
         [&] {
             ajouterFichesDemo(*base, 80, 5);
         }},
        {"une écriture annulée",
         [&] {
             EXPECT_THROW(base->enTransaction([&] {
                 fiches->AddNew();
                 fiches->ecrireValeur("Sexe", "Homme");
                 fiches->Update();
                 ajouterFichesDemo(*base, 10, 9);
                 throw ErreurMoteur(ErreurMoteur::Nature::Autre, "interrompu");
             }),
                          ErreurMoteur);
         }},
        {"une question ajoutée",
         [&] {
             ajouterQuestion(*base, "Chien");
             fiches->MoveFirst();
             fiches->ecrireValeur("Chien", "Oui");
         }},
        {"une question supprimée",
         [&] {
             const QStringList libelles = libellesQuestions(*base);
             supprimerQuestion(*base, int(libelles.indexOf("Fumeur")));
         }},
        {"un autre programme",
         [&] {
             SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
             autre.exec("INSERT INTO QUESTIONNAIRE (Sexe, \"Date de Naissance\", Chien) VALUES "
                        "('Femme', '1980-03-03', 'Oui'), ('Homme', '12/1980', NULL)");
             autre.exec("UPDATE QUESTIONNAIRE SET Sexe = 'Homme' WHERE rowid = 3");
             autre.exec("DELETE FROM QUESTIONNAIRE WHERE rowid = 4");
         }},
    };
    for (const auto& [quoi, changer] : changements) {
        SCOPED_TRACE(quoi);
        changer();
        commeUneLecture(*base);
    }

    // The figures above did come from the groups: a group changed by hand is not read (the
    // groups no longer add up to the fiches), and is no damage to the survey.
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("UPDATE __groupes SET nombre = nombre + 7 WHERE rowid = (SELECT min(rowid) FROM "
              "__groupes WHERE champ = '')");
    commeUneLecture(*base);
    base.reset();
    const BilanEnquete bilan = verifierEnquete("ENQUETE.MDB");
    EXPECT_FALSE(bilan.endommagee);
    EXPECT_EQ(bilan.refus, std::nullopt);
}

// A small survey whose groups are kept: its creation made them.
void petiteEnqueteTenue() {
    creerEnquete("ENQUETE.MDB", [](Database& base) { ajouterFichesDemo(base, 40, 3); });
    ASSERT_GT(groupesGardes("ENQUETE.MDB"), 0);
}

QByteArray contenu(const QString& fichier) {
    QFile f(fichier);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

long long groupesDuChamp(const char* fichier, const char* champ) {
    SQLite::Database lecture(fichier, SQLite::OPEN_READONLY);
    SQLite::Statement compte(lecture, "SELECT count(*) FROM __groupes WHERE champ = ?");
    compte.bind(1, champ);
    compte.executeStep();
    return compte.getColumn(0).getInt64();
}

// A read never changes a survey: a statistics run on a survey that keeps no groups counts fiche
// by fiche and writes nothing. The groups come with the writes that make fiches or questions,
// and an older survey gets them at its first opening for work.
TEST(StatistiquesTenues, lesGroupesViennentDesEcrituresJamaisDUneLecture) {
    test::DossierTemporaire dossier;
    creerEnquete("ENQUETE.MDB", [](Database& base) { ajouterFichesDemo(base, 200, 5); });
    EXPECT_GT(groupesGardes("ENQUETE.MDB"), 0) << "la création ne les a pas faits";

    test::sansGroupesTenus("ENQUETE.MDB");
    const QByteArray ancienne = contenu("ENQUETE.MDB");
    for (const ModeOuverture mode : {ModeOuverture::Lecture, ModeOuverture::Verification}) {
        auto base = Database::OpenDatabase("ENQUETE.MDB", mode);
        const QStringList libelles = libellesStatistiques(libellesQuestions(*base));
        const CriteresStatistiques d = criteres(libelles, {{"Sexe", "FEMME"}, {"Voiture", "OUI"}});
        comparer(calculerStatistique(*base, libelles, d), parLecture(*base, libelles, d));
    }
    EXPECT_EQ(contenu("ENQUETE.MDB"), ancienne) << "une lecture a écrit dans l'enquête";

    auto base = Database::OpenDatabase("ENQUETE.MDB");
    EXPECT_GT(groupesGardes("ENQUETE.MDB"), 0) << "l'ouverture pour la saisie ne les a pas faits";
    EXPECT_TRUE(base->groupesFaux().isEmpty());

    ajouterQuestion(*base, "Chien");
    EXPECT_GT(groupesDuChamp("ENQUETE.MDB", "Chien"), 0) << "la question ajoutée n'est pas comptée";
    commeUneLecture(*base);
}

// The kept counts are a cache of the fiches: whatever another program writes into the fiches or
// into the counts' own tables, the figures are those of the fiches, the survey is sound, no
// command fails and other programs can still add fiches.
TEST(StatistiquesTenues, cequUnAutreProgrammeEcritNeFaussePasLesComptes) {
    const std::vector<const char*> ecritures = {
        "INSERT OR REPLACE INTO QUESTIONNAIRE (__ligne, Sexe) VALUES (3, 'Femme')",
        "REPLACE INTO QUESTIONNAIRE (__ligne, \"Date de Naissance\") VALUES (5, '1970-01-01')",
        "UPDATE OR REPLACE QUESTIONNAIRE SET __ligne = 2 WHERE __ligne = 7",
        "UPDATE QUESTIONNAIRE SET rowid = 100000 WHERE rowid = 9",
        "PRAGMA recursive_triggers = ON; INSERT OR REPLACE INTO QUESTIONNAIRE (__ligne, Sexe) "
        "VALUES (4, 'Homme')",
        "DELETE FROM __groupes",
        "DELETE FROM __groupes WHERE rowid % 3 = 0",
        "UPDATE __groupes SET nombre = 'abc'",
        "UPDATE __groupes SET nombre = -nombre",
        "UPDATE __groupes SET cles = 'zz' WHERE rowid = 1",
        "UPDATE __groupes SET cles = cles || ',31' WHERE rowid = 2",
        "DROP TABLE __groupes",
        "DROP TABLE __groupes; CREATE TABLE __groupes (x)",
        "DROP TABLE __groupes; CREATE VIEW __groupes AS SELECT 1 AS nom_table",
        "DROP TABLE __groupes_tenus",
        "DELETE FROM __groupes_tenus",
        "UPDATE __groupes_tenus SET comptes = '414243'",
        "UPDATE __groupes_tenus SET population = '0' || hex('Inexistant')",
        "UPDATE __groupes_tenus SET population = '0:Inexistant', comptes = 'x'",
        "UPDATE __groupes_tenus SET population = x'00ff', comptes = 12",
        "UPDATE __groupes_tenus SET nom_table = 'AUTRE'",
        "DROP TRIGGER __groupes_retrait_QUESTIONNAIRE; DELETE FROM QUESTIONNAIRE WHERE rowid < 5",
        "DROP TRIGGER __groupes_ajout_QUESTIONNAIRE",
        "DROP TABLE __comptes",
        "DELETE FROM __comptes",
        "UPDATE __comptes SET lignes = 7",
        "UPDATE __comptes SET lignes = 'beaucoup'",
        "DROP TABLE __comptes; CREATE TABLE __comptes (nom_table TEXT, lignes TEXT, autre)",
        "DROP TRIGGER __comptes_retrait_QUESTIONNAIRE; DELETE FROM QUESTIONNAIRE WHERE rowid = 6",
    };
    for (const char* ecriture : ecritures) {
        SCOPED_TRACE(ecriture);
        test::DossierTemporaire dossier;
        petiteEnqueteTenue();
        SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE).exec(ecriture);
        {
            auto base = Database::OpenDatabase("ENQUETE.MDB");
            SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
            EXPECT_NO_THROW(autre.exec("INSERT INTO QUESTIONNAIRE (Sexe) VALUES ('Homme')"));
        }
        const BilanEnquete bilan = verifierEnquete("ENQUETE.MDB");
        EXPECT_EQ(bilan.refus, std::nullopt);
        EXPECT_FALSE(bilan.endommagee);
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        commeUneLecture(*base);
        SQLite::Database lecture("ENQUETE.MDB", SQLite::OPEN_READONLY);
        EXPECT_EQ(base->OpenRecordset(schema::kQuestionnaire)->RecordCount(),
                  lecture.execAndGet("SELECT count(*) FROM QUESTIONNAIRE").getInt64());
        EXPECT_TRUE(base->comptesFaux().empty());
        EXPECT_TRUE(base->groupesFaux().isEmpty());
    }
}

// The kept list lost, the triggers made for it are still Miravel's own: a survey checked before
// anyone opens it for work is sound, not another program's, and no backup is advised over it.
// A trigger that only takes one of their names stays another program's.
TEST(StatistiquesTenues, sansLaListeTenueSesDeclencheursRestentCeuxDeMiravel) {
    test::DossierTemporaire dossier;
    petiteEnqueteTenue();
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("DROP TABLE __groupes_tenus");
    const BilanEnquete saine = verifierEnquete("ENQUETE.MDB", ComptesFauxTrouves::Laisser);
    EXPECT_EQ(saine.refus, std::nullopt);

    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("DROP TRIGGER __groupes_changement_QUESTIONNAIRE; CREATE TRIGGER "
              "__groupes_changement_QUESTIONNAIRE AFTER UPDATE OF Sexe ON QUESTIONNAIRE BEGIN "
              "DELETE FROM QUESTIONNAIRE; END");
    const BilanEnquete etrangere = verifierEnquete("ENQUETE.MDB", ComptesFauxTrouves::Laisser);
    ASSERT_TRUE(etrangere.refus);
    EXPECT_TRUE(etrangere.refus->contains("__groupes_changement_QUESTIONNAIRE"))
        << etrangere.refus->toStdString();
}

// Another program saving a fiche: it begins its write, then adds the fiche and commits,
// waiting for the survey as long as Miravel itself waits (two seconds).
struct SauvegardeAilleurs {
    std::atomic<bool> commencee{false}, finie{false}, reussie{false};
    std::optional<std::thread> fil;

    void lancer() {
        fil.emplace([this] {
            try {
                SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE, 2000);
                autre.exec("BEGIN IMMEDIATE");
                commencee = true;
                autre.exec("INSERT INTO QUESTIONNAIRE (Sexe) VALUES ('Homme')");
                autre.exec("COMMIT");
                reussie = true;
            } catch (const SQLite::Exception&) {
            }
            finie = true;
        });
    }
    // Until `pret` holds, or the save gave up.
    template <class Pret> void attendre(Pret pret) {
        for (int i = 0; i < 10000 && !pret() && !finie; ++i)
            QThread::msleep(1);
    }
};

// A survey of an older version gets its groups at its first opening for work, which counts the
// fiches before it writes anything: a save another station makes while the fiches are being read
// goes through, and the counts of a state it wrote over are not kept (the next opening makes
// them); the figures are those of the fiches, the save's included.
TEST(StatistiquesTenues, lesGroupesDUneEnqueteAncienneNeFontPasAttendreUneSauvegarde) {
    test::DossierTemporaire dossier;
    creerEnquete("ENQUETE.MDB", [](Database& base) { ajouterFichesDemo(base, 30000, 4); });
    test::sansGroupesTenus("ENQUETE.MDB");
    // Opened as for a check, which makes nothing, so that the count is watched from its start.
    auto base = Database::OpenDatabase("ENQUETE.MDB", ModeOuverture::Verification);
    const QStringList libelles = libellesStatistiques(libellesQuestions(*base));
    const CriteresStatistiques d = criteres(libelles, {{"Sexe", "HOMME"}, {"Voiture", "OUI"}});
    SauvegardeAilleurs sauvegarde;
    sqlite3* cx = test::connexionSqlite(*base).getHandle();
    // While the run reads, the save begins; while the run writes, the save must be over.
    struct Contexte {
        SauvegardeAilleurs* sauvegarde;
        sqlite3* cx;
    } contexte{&sauvegarde, cx};
    sqlite3_progress_handler(
        cx, 1000,
        [](void* c) {
            auto& [s, connexion] = *static_cast<Contexte*>(c);
            if (!s->fil)
                s->lancer();
            if (sqlite3_txn_state(connexion, "main") == SQLITE_TXN_WRITE)
                s->attendre([] { return false; });
            else
                s->attendre([&] { return s->commencee.load(); });
            return 0;
        },
        &contexte);
    moteur::tenirLesGroupesDemandes(*base);
    sqlite3_progress_handler(cx, 0, nullptr, nullptr);
    ASSERT_TRUE(sauvegarde.fil);
    sauvegarde.fil->join();
    EXPECT_TRUE(sauvegarde.reussie) << "la sauvegarde de l'autre poste a été refusée";
    comparer(calculerStatistique(*base, libelles, d), parLecture(*base, libelles, d));
    EXPECT_TRUE(base->groupesFaux().isEmpty());

    base = Database::OpenDatabase("ENQUETE.MDB");
    EXPECT_GT(groupesGardes("ENQUETE.MDB"), 0);
    comparer(calculerStatistique(*base, libelles, d), parLecture(*base, libelles, d));
    EXPECT_TRUE(base->groupesFaux().isEmpty());
}

// verifier run beside another program that keeps adding and deleting fiches never calls the
// survey damaged nor refuses it: each kept count is compared with the fiches in one read.
TEST(StatistiquesTenues, verifierACoteDUnAutreProgrammeQuiEcritTrouveLEnqueteSaine) {
    test::DossierTemporaire dossier;
    petiteEnqueteTenue();
    std::atomic<bool> arret{false};
    std::atomic<int> ecritures{0};
    std::thread autreProgramme([&] {
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE, 2000);
        for (int i = 0; !arret; ++i) {
            try {
                autre.exec(i % 3 == 2 ? "DELETE FROM QUESTIONNAIRE WHERE rowid = (SELECT "
                                        "max(rowid) FROM QUESTIONNAIRE)"
                                      : "INSERT INTO QUESTIONNAIRE (Sexe, \"Date de Naissance\") "
                                        "VALUES ('Femme', '1980-01-01')");
                ++ecritures;
            } catch (const SQLite::Exception&) {
            }
            // A busy clerk, not a flood: with no pause at all, on a loaded machine, its locks
            // would leave verifier no moment to read within its wait, which says "occupée".
            QThread::msleep(10);
        }
    });
    for (int essai = 0; essai < 15; ++essai) {
        SCOPED_TRACE(essai);
        const test::Resultat r = test::outil({"verifier", "ENQUETE.MDB"});
        EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
        EXPECT_TRUE(r.sortie.contains("enquête saine")) << r.sortie.toStdString();
        EXPECT_FALSE(r.erreur.contains("endommagée")) << r.erreur.toStdString();
    }
    arret = true;
    autreProgramme.join();
    EXPECT_GT(ecritures.load(), 0);
}

// A survey only read (a copy on a protected disk) whose kept counts were emptied is counted
// fiche by fiche, and left as it is.
TEST(StatistiquesTenues, uneEnqueteEnLectureSeuleSeCompteFicheParFiche) {
    if (const auto protege = test::dossierDeRelance()) {
        QDir::setCurrent(*protege);
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        ASSERT_TRUE(base->lectureSeule());
        commeUneLecture(*base);
        return;
    }
    test::DossierTemporaire dossier;
    petiteEnqueteTenue();
    SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE)
        .exec("DELETE FROM __groupes");
    const QByteArray avant = test::contenuFichier("ENQUETE.MDB");
    using P = QFile::Permission;
    const QFile::Permissions lecture = P::ReadOwner | P::ReadGroup | P::ReadOther;
    QFile::setPermissions("ENQUETE.MDB", lecture);
    QFile::setPermissions(dossier.chemin(), lecture | P::ExeOwner | P::ExeGroup | P::ExeOther);
    // Root writes any file: the reader is another user, as a clerk without rights on the folder.
    const auto r = test::relancerCommeAutreUtilisateur(dossier.chemin());
    if (!r)
        CONFINEMENT_IMPOSSIBLE(test::kSansAutreUtilisateur);
    EXPECT_EQ(r->code, 0) << r->sortie.toStdString() << r->erreur.toStdString();
    EXPECT_TRUE(r->sortie.contains("[  PASSED  ] 1 test")) << r->sortie.toStdString();
    EXPECT_TRUE(test::contenuFichier("ENQUETE.MDB") == avant) << "l'enquête a changé";
    EXPECT_EQ(test::fichiersDuDossier(), QStringList{"ENQUETE.MDB"});
}

// The commands that only read a survey (the statistics, an export, the search for doubles, a
// backup) leave its bytes as they were, whether it comes from a version that kept no counts or
// its kept counts were emptied or lost; the statistics are still those of its fiches.
TEST(StatistiquesTenues, lesCommandesQuiLisentLaissentLEnqueteTelleQuelle) {
    const auto executer = [](const char* sql) {
        SQLite::Database(std::string("ENQUETE.MDB"), SQLite::OPEN_READWRITE).exec(sql);
    };
    const auto sansComptes = [] {
        SQLite::Database autre("ENQUETE.MDB", SQLite::OPEN_READWRITE);
        SQLite::Statement internes(autre, "SELECT type, name FROM sqlite_schema WHERE name LIKE "
                                          "'\\_\\_%' ESCAPE '\\' ORDER BY type = 'table'");
        std::vector<std::string> retraits;
        while (internes.executeStep())
            retraits.push_back("DROP " + internes.getColumn(0).getString() + " \"" +
                               internes.getColumn(1).getString() + "\"");
        internes.reset();
        for (const std::string& retrait : retraits)
            autre.exec(retrait);
        autre.exec("VACUUM");
    };
    const std::vector<std::pair<const char*, std::function<void()>>> enquetes = {
        {"d'une version qui ne gardait aucun compte", sansComptes},
        {"aux groupes vidés",
         [&] {
             executer("DELETE FROM __groupes");
         }},
        {"aux groupes perdus",
         [&] {
             executer("DROP TABLE __groupes");
         }},
    };
    const QStringList stats = {"stats",  "ENQUETE.MDB", "--annee",   "1980",
                               "--sexe", "femme",       "--voiture", "oui"};
    const std::vector<QStringList> commandes = {
        stats,
        {"exporter", "ENQUETE.MDB", "--vers", "../fiches.csv", "--remplacer"},
        {"doublons", "ENQUETE.MDB"},
        {"sauvegarder", "../sauvegarde"},
    };
    for (const auto& [quoi, abimer] : enquetes) {
        SCOPED_TRACE(quoi);
        test::DossierTemporaire dossier;
        QDir().mkdir("travail");
        ASSERT_TRUE(QDir::setCurrent("travail"));
        petiteEnqueteTenue();
        const test::Resultat attendu = test::outil(stats);
        ASSERT_EQ(attendu.code, 0) << attendu.erreur.toStdString();
        abimer();
        const QByteArray avant = test::contenuFichier("ENQUETE.MDB");
        for (const QStringList& commande : commandes) {
            SCOPED_TRACE(commande.first().toStdString());
            const test::Resultat r = test::outil(commande);
            EXPECT_EQ(r.code, 0) << r.erreur.toStdString();
            if (commande == stats) {
                EXPECT_EQ(r.sortie, attendu.sortie);
            }
            EXPECT_TRUE(test::contenuFichier("ENQUETE.MDB") == avant) << "l'enquête a changé";
            EXPECT_FALSE(QFile::exists("ENQUETE.MDB-journal"));
        }
    }
}

// Answers holding any control character, a byte-order mark, combining accents or the longest
// text a field takes are counted exactly: the kept groups are those of a recount, and the
// statistics those of a reading fiche by fiche.
TEST(StatistiquesTenues, lesReponsesHostilesSontCompteesExactement) {
    test::DossierTemporaire dossier;
    petiteEnqueteTenue();
    QStringList hostiles;
    for (char16_t c = 0; c < 0x20; ++c)
        hostiles << QStringLiteral("Homme") + QChar(c) + QStringLiteral("x")
                 << QString(QChar(c)) + QStringLiteral("Femme");
    hostiles << QStringLiteral("Homme\x7f") << QString(QChar(0xfeff)) + QStringLiteral("Homme")
             << QStringLiteral("Homme") + QChar(0xfeff) << QStringLiteral("Fe\u0301mme")
             << QStringLiteral("\u0301") << QStringLiteral("Homme,41") << QStringLiteral("41,")
             << QString(50, QChar(0x1f));
    auto base = Database::OpenDatabase("ENQUETE.MDB");
    const auto champs = base->Fields(schema::kQuestionnaire);
    // As long as the field takes, the longest first.
    const auto pour = [&](const char* champ, const QString& texte) {
        return texte.left(trouverChamp(champs, champ)->taille);
    };
    qsizetype i = 0;
    base->ajouterLignes(
        schema::kQuestionnaire, {"Sexe", "Habitation", "Loisirs"}, [&](QStringList& valeurs) {
            if (i == hostiles.size())
                return false;
            const QString& h = hostiles[i++];
            valeurs =
                QStringList{pour("Sexe", h), pour("Habitation", h), pour("Loisirs", h + h + h + h)};
            return true;
        });
    auto fiches = base->OpenRecordset(schema::kQuestionnaire);
    for (const QString& h : hostiles.mid(0, 8)) {
        fiches->AddNew();
        fiches->ecrireValeur("Sexe", pour("Sexe", h));
        fiches->ecrireValeur("Habitation", pour("Habitation", h));
        fiches->Update();
    }
    fiches->MoveFirst();
    fiches->ecrireValeur("Sexe", hostiles[3]);
    fiches->MoveNext();
    fiches->Delete();
    commeUneLecture(*base);
    EXPECT_TRUE(base->groupesFaux().isEmpty());
    base.reset();
    const BilanEnquete bilan = verifierEnquete("ENQUETE.MDB");
    EXPECT_EQ(bilan.refus, std::nullopt);
    EXPECT_EQ(bilan.avis, std::nullopt);
}

// An import takes the group triggers away for its own counting, inside its transaction: killed
// halfway, the survey comes back with its fiches, its triggers and its groups as they were.
TEST(StatistiquesTenues, unImportTueEnCoursLaisseLesGroupesExacts) {
    test::DossierTemporaire dossier;
    creerEnquete("ENQUETE.MDB", remplir);
    {
        auto base = Database::OpenDatabase("ENQUETE.MDB");
        commeUneLecture(*base);
    }
    ASSERT_EQ(test::outil({"demo", "GROS.MDB", "--fiches", "100000"}).code, 0);
    ASSERT_EQ(test::outil({"exporter", "GROS.MDB", "--vers", "gros.csv"}).code, 0);
    const QByteArray avant = test::contenuFichier("ENQUETE.MDB");

    QProcess import;
    import.start(QStringLiteral(MIRAVEL_OUTIL), {"importer", "ENQUETE.MDB", "gros.csv"});
    ASSERT_TRUE(import.waitForStarted());
    // A deadline for a loaded machine, not a measure.
    for (int i = 0; i < 6000 && !QFile::exists("ENQUETE.MDB-journal"); ++i)
        QThread::msleep(5);
    ASSERT_TRUE(QFile::exists("ENQUETE.MDB-journal")) << "l'import n'écrivait pas";
    ::kill(pid_t(import.processId()), SIGKILL);
    import.waitForFinished();

    auto base = Database::OpenDatabase("ENQUETE.MDB"); // the journal is played back here
    const long long fiches = base->OpenRecordset(schema::kQuestionnaire)->RecordCount();
    EXPECT_TRUE(fiches == 604 || fiches == 100604) << fiches; // all or none
    commeUneLecture(*base);
    base.reset();
    EXPECT_EQ(verifierEnquete("ENQUETE.MDB").refus, std::nullopt);
    if (fiches == 604) {
        EXPECT_EQ(test::contenuFichier("ENQUETE.MDB"), avant);
    }
}

TEST(StatistiquesPartagees, leServeurDonneLesMemesTextesQuUneLectureFicheParFiche) {
    EXIGER_POSTGRES();
    test::DossierTemporaire dossier;
    creerEnquete("ENQUETE.MDB", remplir);
    auto fichier = Database::OpenDatabase("ENQUETE.MDB");
    auto serveur = Database::CreateDatabase(test::serveurPostgres()->nouvelleBase());
    copierTables(*fichier, *serveur);

    const QStringList libelles = libellesStatistiques(libellesQuestions(*fichier));
    ASSERT_EQ(libellesStatistiques(libellesQuestions(*serveur)), libelles);
    const auto cas = lesCas(libelles);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "cas " << i);
        const CriteresStatistiques d = criteres(libelles, cas[i]);
        comparer(calculerStatistique(*serveur, libelles, d), parLecture(*fichier, libelles, d));
    }
}

// A survey file of the fiches of remplir(), published on a new database: its address.
QString enquetePubliee() {
    creerEnquete("ENQUETE.MDB", remplir);
    const QString adresse = test::serveurPostgres()->nouvelleBase();
    publierEnquete("ENQUETE.MDB", adresse, false);
    return adresse;
}

// An account that reads everything of the survey but its fiches: its statistics can only come
// from the groups the server keeps, and fail when they cannot be used. Groups made again in
// new tables need their rights given again (`nouveau` false).
QString adresseSansLesFiches(const QString& adresse, bool nouveau = true) {
    const QString role = QStringLiteral("lecteur_") + nomBasePartagee(adresse).value_or(QString());
    const auto r = test::serveurPostgres()->executerSql(
        QStringLiteral("%2GRANT SELECT ON __miravel, __comptes, __groupes, __groupes_tenus, "
                       "\"QUESTION\" TO %1")
            .arg(role, nouveau ? QStringLiteral("CREATE ROLE %1 LOGIN; ").arg(role) : QString()),
        adresse);
    EXPECT_EQ(r.erreur, QString());
    return QString(adresse).replace(QLatin1String(test::ServeurPostgres::kRole), role);
}

// Every case counted from the groups the server keeps, against the fiches read one by one.
void gardesCommeUneLecture(const QString& sansLesFiches, const QString& adresse) {
    auto gardes = Database::OpenDatabase(sansLesFiches, ModeOuverture::Lecture);
    auto fiches = Database::OpenDatabase(adresse, ModeOuverture::Lecture);
    const QStringList libelles = libellesStatistiques(libellesQuestions(*fiches));
    const auto cas = lesCas(libelles);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "cas " << i);
        const CriteresStatistiques d = criteres(libelles, cas[i]);
        try {
            comparer(calculerStatistique(*gardes, libelles, d), parLecture(*fiches, libelles, d));
        } catch (const ErreurMoteur& e) {
            ADD_FAILURE() << "groupes gardés inutilisables : " << e.message().toStdString();
            return;
        }
    }
}

QString sqlServeur(const QString& sql, const QString& adresse) {
    const auto r = test::serveurPostgres()->executerSql(sql, adresse);
    EXPECT_EQ(r.erreur, QString()) << sql.toStdString();
    return r.lignes.value(0).value(0);
}

// The groups a shared survey keeps are counted in the publication's own transaction, and follow
// every write of this program and of another's plain SQL, bulk or one fiche, undone or not.
TEST(StatistiquesPartagees, lesGroupesGardesParLeServeurSuiventToutesLesEcritures) {
    EXIGER_POSTGRES();
    test::DossierTemporaire dossier;
    const QString adresse = enquetePubliee();
    const QString sansLesFiches = adresseSansLesFiches(adresse);
    gardesCommeUneLecture(sansLesFiches, adresse);

    {
        auto base = Database::OpenDatabase(adresse);
        auto fiches = base->OpenRecordset(schema::kQuestionnaire);
        fiches->AddNew();
        for (const auto& [champ, valeur] : std::vector<std::pair<QString, QString>>{
                 {"Date de Naissance", "02/02/1980"}, {"Sexe", "Homme"}, {"Fumeur", "Oui"}})
            fiches->ecrireValeur(champ, valeur);
        fiches->Update();
        fiches->MoveFirst();
        fiches->ecrireLigne({{"Sexe", "Homme"}, {"Date de Naissance", "03/03/1980"}});
        fiches->MoveNext();
        fiches->Delete();
        EXPECT_THROW(base->enTransaction([&] {
            fiches->MoveLast();
            fiches->ecrireValeur("Voiture", "Oui   9");
            throw std::runtime_error("annulée");
        }),
                     std::runtime_error);
        ajouterFichesDemo(*base, 300, 23);
    }
    gardesCommeUneLecture(sansLesFiches, adresse);

    for (const QString& sql : {
             QStringLiteral("INSERT INTO \"QUESTIONNAIRE\" (\"Sexe\", \"Date de Naissance\", "
                            "\"Taille\") SELECT 'Homme', '1980-01-01'::date + i, (150 + i % 40) "
                            "|| ' cm' FROM generate_series(1, 200) i"),
             QStringLiteral("UPDATE \"QUESTIONNAIRE\" SET \"Marié(e)\" = 'Oui' WHERE __ligne % 3 "
                            "= 0"),
             QStringLiteral("DELETE FROM \"QUESTIONNAIRE\" WHERE __ligne % 7 = 0"),
             QStringLiteral("SET session_replication_role = replica; UPDATE \"QUESTIONNAIRE\" "
                            "SET \"Sexe\" = NULL WHERE __ligne % 5 = 0"),
             QStringLiteral("COPY \"QUESTIONNAIRE\" (\"Sexe\", \"Date de Naissance\") FROM "
                            "PROGRAM 'printf \"Femme\\t1980-05-05\\nHomme\\t\\\\\\\\N\\n\"'"),
             QStringLiteral("BEGIN; DELETE FROM \"QUESTIONNAIRE\"; ROLLBACK"),
         }) {
        SCOPED_TRACE(sql.toStdString());
        sqlServeur(sql, adresse);
        gardesCommeUneLecture(sansLesFiches, adresse);
    }
    sqlServeur("TRUNCATE \"QUESTIONNAIRE\"", adresse);
    gardesCommeUneLecture(sansLesFiches, adresse);
    EXPECT_TRUE(Database::OpenDatabase(adresse)->groupesFaux().isEmpty());
}

// Groups another program damaged or got round are thrown away, never called damage: a reader
// counts the fiches meanwhile, and the owner's next opening for work makes them again. A write
// that finds a field of theirs gone still goes through.
TEST(StatistiquesPartagees, desGroupesAbimesHorsDeMiravelSontRefaitsSansEtreUnDommage) {
    EXIGER_POSTGRES();
    test::DossierTemporaire dossier;
    const QString adresse = enquetePubliee();
    adresseSansLesFiches(adresse);
    const QString q = QStringLiteral("\"QUESTIONNAIRE\"");
    for (const QString& sql : {
             QStringLiteral("DELETE FROM __groupes WHERE champ = ''"),
             QStringLiteral("UPDATE __groupes SET nombre = nombre + 1"),
             QStringLiteral("INSERT INTO __groupes SELECT table_oid, champ, cles, valeur, 3 FROM "
                            "__groupes LIMIT 1"),
             QStringLiteral("TRUNCATE __groupes"),
             QStringLiteral("DROP TABLE __groupes"),
             QStringLiteral("UPDATE __groupes_tenus SET comptes = '{}'"),
             QStringLiteral("DROP TABLE __groupes_tenus"),
             QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER ALL; DELETE FROM %1 WHERE __ligne < "
                            "50; ALTER TABLE %1 ENABLE TRIGGER ALL")
                 .arg(q),
             QStringLiteral("DROP TRIGGER __groupes_ajout ON %1; INSERT INTO %1 (\"Sexe\") "
                            "VALUES ('Homme')")
                 .arg(q),
             QStringLiteral("CREATE OR REPLACE FUNCTION __grouper_%1() RETURNS trigger LANGUAGE "
                            "plpgsql AS $$ BEGIN RETURN NULL; END $$; DELETE FROM %2 WHERE "
                            "__ligne < 80")
                 .arg(sqlServeur("SELECT '\"QUESTIONNAIRE\"'::regclass::oid", adresse), q),
             QStringLiteral("ALTER TABLE %1 DROP COLUMN \"Fumeur\"; INSERT INTO %1 (\"Sexe\") "
                            "VALUES ('Femme')")
                 .arg(q),
         }) {
        SCOPED_TRACE(sql.toStdString());
        sqlServeur(sql, adresse);
        {
            auto lue = Database::OpenDatabase(adresse, ModeOuverture::Lecture);
            commeUneLecture(*lue);
            EXPECT_TRUE(lue->groupesFaux().isEmpty());
        }
        const BilanEnquete bilan = verifierEnquete(adresse, ComptesFauxTrouves::Laisser);
        EXPECT_EQ(bilan.refus, std::nullopt);
        EXPECT_FALSE(bilan.endommagee);
        Database::OpenDatabase(adresse).reset();
        gardesCommeUneLecture(adresseSansLesFiches(adresse, false), adresse);
    }
}

// Two stations saving fiches of the same groups at once: neither waits for the other's write
// under way (it would wait here for ever, both in one thread), and the groups hold both.
TEST(StatistiquesPartagees, deuxPostesEcriventLesMemesGroupesSansSAttendre) {
    EXIGER_POSTGRES();
    test::DossierTemporaire dossier;
    const QString adresse = enquetePubliee();
    auto posteA = Database::OpenDatabase(adresse);
    auto posteB = Database::OpenDatabase(adresse);
    auto a = posteA->OpenRecordset(schema::kQuestionnaire);
    auto b = posteB->OpenRecordset(schema::kQuestionnaire);
    const auto ajouter = [](Recordset& rs, const QString& sexe) {
        rs.AddNew();
        rs.ecrireValeur("Date de Naissance", "01/01/1980");
        rs.ecrireValeur("Sexe", sexe);
        rs.ecrireValeur("Voiture", "Oui   1");
        rs.Update();
    };
    posteA->enTransaction([&] {
        ajouter(*a, "Homme");
        a->MoveFirst();
        a->ecrireValeur("Sexe", "Femme");
        a->MoveNext();
        EXPECT_NO_THROW(posteB->enTransaction([&] {
            ajouter(*b, "Homme");
            ajouter(*b, "Femme");
            b->MoveLast();
            b->ecrireValeur("Sexe", "Homme");
        }));
        ajouter(*a, "Femme");
    });
    gardesCommeUneLecture(adresseSansLesFiches(adresse), adresse);
}

} // namespace

} // namespace miravel
