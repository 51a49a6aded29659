// miravel-outil on shared surveys held by a real PostgreSQL server: every command that takes a
// survey file takes an address, a survey goes to a server and comes back unchanged, stations
// import at once, and a backup holds a snapshot of each shared survey the folder lists.
#include "DossierTemporaire.h"
#include "EnquetesEssai.h"
#include "LancerOutil.h"
#include "ServeurPostgres.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <netdb.h>

using miravel::test::contenuFichier;
namespace test = miravel::test;

namespace {

using test::outil;
using test::Resultat;

std::string texte(const Resultat& r) {
    return (r.erreur + r.sortie).toStdString();
}

// The database's name in one of the cluster's addresses.
QString nomDeBase(const QString& uri) {
    return QUrl(uri).path().mid(1);
}

QStringList tablesDe(const QString& uri) {
    QStringList noms;
    for (const QStringList& ligne :
         test::serveurPostgres()
             ->executerSql(QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = "
                                          "'public'::regnamespace AND relkind = 'r' ORDER BY 1"),
                           uri)
             .lignes)
        noms << ligne[0];
    return noms;
}

// How many times the server's statistics of the fiches were brought up to date by a command.
int analysesDesFiches(const QString& uri) {
    return test::serveurPostgres()
        ->executerSql(QStringLiteral("SELECT analyze_count FROM pg_stat_user_tables WHERE "
                                     "relname = 'QUESTIONNAIRE'"),
                      uri)
        .lignes.value(0)
        .value(0)
        .toInt();
}

class OutilPartage : public test::TestDansDossier {
protected:
    void SetUp() override {
        EXIGER_POSTGRES();
        adresse = test::serveurPostgres()->nouvelleBase();
    }
    QString adresse;
};

// Refused before anything connects: the address points at a server that does not exist, and
// the refusal never shows the password.
TEST(OutilAdresse, uneAdresseAvecMotDePasseEstRefuseeSansLaMontrer) {
    test::DossierTemporaire dossier;
    const QString uri = QStringLiteral("postgresql://jean:Secret42@192.0.2.1/enquete");
    const QString uriCle = QStringLiteral("postgres://jean@192.0.2.1/enquete?password=Secret42");
    const std::vector<QStringList> commandes = {
        {"creer", uri},
        {"demo", uri, "--fiches", "3"},
        {"verifier", uriCle},
        {"question", "ajouter", uri, "Couleur"},
        {"exporter", uri},
        {"importer", uriCle, "f.csv"},
        {"stats", uri},
        {"publier", "A.MDB", uri},
        {"rapatrier", uriCle, "B.MDB"},
    };
    for (const QStringList& args : commandes) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.contains(QStringLiteral("mot de passe"))) << texte(r);
        EXPECT_FALSE(r.erreur.contains(QStringLiteral("Secret42"))) << texte(r);
    }
    EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// The server, and libpq on this side, speak French for as long as this lives, as on a French
// desktop beside a French server.
struct ServeurFrancophone {
    explicit ServeurFrancophone(const test::ServeurPostgres& serveur) : serveur_(serveur) {
        changer(QStringLiteral("ALTER SYSTEM SET lc_messages = 'fr_FR.UTF-8'"));
    }
    ~ServeurFrancophone() { changer(QStringLiteral("ALTER SYSTEM RESET lc_messages")); }
    // What the server says of a division by zero, in its language of now.
    QString division() const { return serveur_.executerSql(QStringLiteral("SELECT 1/0")).erreur; }

private:
    void changer(const QString& sql) {
        const QString avant = division();
        serveur_.executerSql(sql);
        serveur_.executerSql(QStringLiteral("SELECT pg_reload_conf()"));
        // Every new connection reads the setting once the server has reloaded it.
        for (int essai = 0; essai < 500 && division() == avant; ++essai)
            QThread::msleep(10);
    }
    const test::ServeurPostgres& serveur_;
};

// Whether this machine's resolver says at once that `nom` is no host: where it cannot be asked,
// a name that does not exist cannot be told from a network that is down.
bool resolveurRepond(const char* nom) {
    addrinfo* trouvees = nullptr;
    const int reponse = ::getaddrinfo(nom, nullptr, nullptr, &trouvees);
    if (trouvees)
        ::freeaddrinfo(trouvees);
    return reponse == EAI_NONAME;
}

// Each way a connection fails is told for what it is on a French desktop facing a French
// server, where libpq's and the server's words are French: a mistyped server, a server
// stopped, an unknown database, a refused password or account, a database the account may not
// open. Only a server out of reach is worth waiting for.
TEST_F(OutilPartage, chaqueEchecDeConnexionEstDitPourCeQuIlEstEnFrancais) {
    const auto* serveur = test::serveurPostgres();
    test::creerEnquetePartagee(adresse);
    const QString base = nomDeBase(adresse);
    const QString role = QStringLiteral("agent_") + base;
    const QString interdit = QStringLiteral("interdit_") + base;
    ASSERT_EQ(serveur
                  ->executerSql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'juste'; CREATE "
                                               "ROLE %2 LOGIN; REVOKE CONNECT ON DATABASE %3 "
                                               "FROM PUBLIC")
                                    .arg(role, interdit, base))
                  .erreur,
              QString());
    ASSERT_TRUE(serveur->exigerMotDePasse(role));
    QFile pgpass(QDir::current().absoluteFilePath(QStringLiteral("pgpass")));
    ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("*:*:*:%1:faux\n").arg(role).toUtf8());
    pgpass.close();
    pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const ServeurFrancophone francais(*serveur);
    ASSERT_TRUE(francais.division().contains(QStringLiteral("division par zéro")))
        << "le serveur ne parle pas français : " << francais.division().toStdString();
    const QStringList enFrancais = {"env", "LANG=fr_FR.UTF-8", "LC_ALL=fr_FR.UTF-8", "LANGUAGE=fr",
                                    "PGPASSFILE=" + pgpass.fileName()};
    const auto avec = [&](const QString& avant, const QString& apres) {
        return QString(adresse).replace(avant, apres);
    };
    const QString role0 = QLatin1String(test::ServeurPostgres::kRole);
    struct Cas {
        const char* quoi;
        QString adresse;
        QString cause;
        QString conseil;
    };
    std::vector<Cas> cas = {
        {"serveur arrêté", avec(QUrl::toPercentEncoding(serveur->dossier()), "%2Fnulle-part"),
         "le serveur ne répond pas (il est arrêté, ou le réseau est coupé)",
         "réessayez quand le serveur répondra."},
        {"base inconnue", avec("/" + base + "?", "/base_absente?"),
         "cette base n'existe pas sur le serveur", "vérifiez le nom de la base"},
        {"mot de passe refusé", avec("user=" + role0, "user=" + role),
         "le serveur a refusé l'identification", "vérifiez le compte et le mot de passe."},
        {"compte inconnu", avec("user=" + role0, "user=inconnu"),
         "le serveur n'accepte pas ce compte depuis ce poste (compte inconnu, ou poste non admis)",
         "vérifiez le compte dans"},
        {"compte sans droit", avec("user=" + role0, "user=" + interdit),
         "ce compte n'a pas le droit d'ouvrir cette base", "voyez-le avec le responsable"},
    };
    if (resolveurRepond("nulle-part.invalid"))
        cas.push_back({"serveur mal nommé",
                       QStringLiteral("postgresql://%1@nulle-part.invalid/%2").arg(role0, base),
                       "le nom du serveur est inconnu du réseau",
                       "vérifiez le nom du serveur dans l'adresse"});
    else
        std::cout << "[ NOTE     ] le résolveur de noms de cette machine ne répond pas : le cas "
                     "d'un nom de serveur inconnu n'est pas essayé\n";
    for (const Cas& c : cas) {
        const Resultat r =
            outil({"verifier", c.adresse}, QStringLiteral(MIRAVEL_OUTIL), enFrancais);
        EXPECT_EQ(r.code, 2) << c.quoi << " : " << texte(r);
        EXPECT_TRUE(r.erreur.contains(c.cause + ". Rien n'a été enregistré ; " + c.conseil))
            << c.quoi << " : " << texte(r);
        for (const char* anglais : {"connection", "server", "FATAL", "SQLSTATE"})
            EXPECT_FALSE(r.erreur.contains(QLatin1String(anglais), Qt::CaseInsensitive))
                << c.quoi << " : " << texte(r);
    }
}

// The commands that only read a shared survey change nothing on the server, even for the
// owner's account on a survey whose counts are missing: they count its rows instead; the
// backup of the folder, which copies it, neither.
TEST_F(OutilPartage, lesCommandesQuiLisentNeChangentRienSurLeServeur) {
    ASSERT_EQ(outil({"demo", adresse, "--fiches", "6"}).code, 0);
    const auto* serveur = test::serveurPostgres();
    ASSERT_EQ(
        serveur
            ->executerSql("DELETE FROM \"QUESTIONNAIRE\" WHERE __ligne = (SELECT "
                          "min(__ligne) FROM \"QUESTIONNAIRE\"); DROP TABLE __comptes CASCADE",
                          adresse)
            .erreur,
        QString());
    const QString structure = "SELECT (SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal), "
                              "(SELECT count(*) FROM pg_class WHERE relnamespace = "
                              "'public'::regnamespace)";
    const QList<QStringList> avant = serveur->executerSql(structure, adresse).lignes;
    QDir().mkdir(QStringLiteral("travail"));
    ASSERT_TRUE(QDir::setCurrent(dossier.fichier(QStringLiteral("travail"))));
    test::ecrireFichier(QStringLiteral("SERVEUR"), (adresse + "\n").toUtf8());
    const std::vector<QStringList> commandes = {
        {"stats", adresse},
        {"exporter", adresse, "--vers", "fiches.csv"},
        {"doublons", adresse},
        {"sauvegarder", "../sauvegarde"},
    };
    for (const QStringList& args : commandes) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 0) << texte(r);
        EXPECT_EQ(serveur->executerSql(structure, adresse).lignes, avant)
            << args.join(' ').toStdString();
    }
    EXPECT_EQ(contenuFichier(QStringLiteral("fiches.csv")).count('\n'), 6); // a title and 5
}

// creer makes a shared survey only in an empty database; verifier, question and stats work on
// it as on a file.
TEST_F(OutilPartage, creerFaitUneEnquetePartageeDansUneBaseVideSeulement) {
    const Resultat creee = outil({"creer", adresse});
    ASSERT_EQ(creee.code, 0) << texte(creee);
    EXPECT_EQ(outil({"creer", "LOCALE.MDB"}).code, 0);
    const QString attendu = outil({"verifier", "LOCALE.MDB"}).sortie.section(u':', 1);
    const Resultat v = outil({"verifier", adresse});
    EXPECT_EQ(v.code, 0) << texte(v);
    EXPECT_TRUE(v.sortie.endsWith(attendu)) << texte(v);
    EXPECT_EQ(outil({"question", "ajouter", adresse, "Couleur préférée"}).code, 0);
    EXPECT_TRUE(tablesDe(adresse).contains(QStringLiteral("QUESTIONNAIRE")));

    const QStringList avant = tablesDe(adresse);
    for (const QStringList& args :
         {QStringList{"creer", adresse}, QStringList{"creer", adresse, "--remplacer"},
          QStringList{"demo", adresse, "--fiches", "3", "--remplacer"}}) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : "))) << texte(r);
        if (args.contains("--remplacer"))
            EXPECT_TRUE(r.erreur.contains(QStringLiteral("publier")) &&
                        r.erreur.contains(QStringLiteral("videz la base")))
                << texte(r);
        else
            EXPECT_TRUE(r.erreur.contains(QStringLiteral("contient déjà des tables"))) << texte(r);
    }
    EXPECT_EQ(tablesDe(adresse), avant);

    // A database of something else is no place for a survey, and is left as it was.
    const QString autre = test::serveurPostgres()->nouvelleBase();
    test::serveurPostgres()->executerSql(QStringLiteral("CREATE TABLE clients (nom text)"), autre);
    EXPECT_EQ(outil({"creer", autre}).code, 2);
    EXPECT_EQ(tablesDe(autre), QStringList{"clients"});

    const QString demo = test::serveurPostgres()->nouvelleBase();
    ASSERT_EQ(outil({"demo", demo, "--fiches", "7"}).code, 0);
    const Resultat verifie = outil({"verifier", demo});
    EXPECT_TRUE(verifie.sortie.contains(QStringLiteral("7 fiches"))) << texte(verifie);
    // Named as lists name it: the address, with its account, is not repeated on the screen.
    EXPECT_TRUE(verifie.sortie.startsWith(nomDeBase(demo) + QStringLiteral(" (serveur local) : ")))
        << texte(verifie);
}

// The whole round trip, byte for byte, through the spreadsheet file: a survey published and
// brought back exports as the original did, and so does the shared survey itself.
TEST_F(OutilPartage, publierPuisRapatrierRedonneLaMemeEnquete) {
    ASSERT_EQ(outil({"demo", "A.MDB", "--fiches", "60", "--graine", "7"}).code, 0);
    ASSERT_EQ(outil({"question", "ajouter", "A.MDB", "Couleur préférée"}).code, 0);
    ASSERT_EQ(outil({"exporter", "A.MDB", "--vers", "a.csv"}).code, 0);

    const Resultat p = outil({"publier", "A.MDB", adresse});
    ASSERT_EQ(p.code, 0) << texte(p);
    // Made by the owner who publishes, for the clerks' search of fiches in double.
    const auto indexDesNaissances = [&] {
        return test::serveurPostgres()
            ->executerSql(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = "
                                         "'QUESTIONNAIRE' AND indexdef LIKE '%Date de Naissance%'"),
                          adresse)
            .lignes.value(0)
            .value(0);
    };
    EXPECT_EQ(indexDesNaissances(), "1");
    // Planned on the rows published, not on an empty table.
    EXPECT_GE(analysesDesFiches(adresse), 1);
    const Resultat r = outil({"rapatrier", adresse, "B.MDB"});
    ASSERT_EQ(r.code, 0) << texte(r);
    ASSERT_EQ(outil({"exporter", "B.MDB", "--vers", "b.csv"}).code, 0);
    EXPECT_EQ(contenuFichier("b.csv"), contenuFichier("a.csv"));
    // Without --vers, the file takes the database's name, in the current folder.
    const Resultat e = outil({"exporter", adresse});
    ASSERT_EQ(e.code, 0) << texte(e);
    EXPECT_EQ(contenuFichier(nomDeBase(adresse) + ".csv"), contenuFichier("a.csv"));
    EXPECT_EQ(outil({"stats", adresse, "--sexe", "F"}).sortie,
              outil({"stats", "A.MDB", "--sexe", "F"}).sortie);
    EXPECT_EQ(QDir().entryList({"~*"}, QDir::Files | QDir::Hidden), QStringList{});

    // A survey already there is replaced only when asked, and an existing file likewise.
    ASSERT_EQ(outil({"demo", "C.MDB", "--fiches", "5", "--graine", "3"}).code, 0);
    ASSERT_EQ(outil({"exporter", "C.MDB", "--vers", "c.csv"}).code, 0);
    const Resultat sansRemplacer = outil({"publier", "C.MDB", adresse});
    EXPECT_EQ(sansRemplacer.code, 2);
    EXPECT_TRUE(sansRemplacer.erreur.contains(QStringLiteral("--remplacer")))
        << texte(sansRemplacer);
    ASSERT_EQ(outil({"exporter", adresse, "--vers", "x.csv"}).code, 0);
    EXPECT_EQ(contenuFichier("x.csv"), contenuFichier("a.csv"));

    const Resultat remplacee = outil({"publier", "C.MDB", adresse, "--remplacer"});
    ASSERT_EQ(remplacee.code, 0) << texte(remplacee);
    ASSERT_EQ(outil({"exporter", adresse, "--vers", "y.csv"}).code, 0);
    EXPECT_EQ(contenuFichier("y.csv"), contenuFichier("c.csv"));
    // The four tables, the mark, the counts, the groups and their list: no leftover, and the
    // groups of the fiches replaced are followed by one function alone.
    EXPECT_EQ(tablesDe(adresse).size(), 8);
    EXPECT_EQ(test::serveurPostgres()
                  ->executerSql("SELECT count(*) FROM pg_proc WHERE proname LIKE '\\_\\_grouper%'",
                                adresse)
                  .lignes,
              QList<QStringList>{{"1"}});
    EXPECT_EQ(indexDesNaissances(), "1");
    EXPECT_GE(analysesDesFiches(adresse), 1); // the new table, planned on its rows too

    EXPECT_EQ(outil({"rapatrier", adresse, "B.MDB"}).code, 2);
    EXPECT_EQ(contenuFichier("b.csv"), contenuFichier("a.csv"));
    ASSERT_EQ(outil({"rapatrier", adresse, "B.MDB", "--remplacer"}).code, 0);
    ASSERT_EQ(outil({"exporter", "B.MDB", "--vers", "b.csv", "--remplacer"}).code, 0);
    EXPECT_EQ(contenuFichier("b.csv"), contenuFichier("c.csv"));
}

// publier touches nothing that is not a Miravel survey, and takes nothing from a damaged one.
TEST_F(OutilPartage, publierRefuseUneBaseEtrangereOuUneSourceAbimee) {
    ASSERT_EQ(outil({"demo", "A.MDB", "--fiches", "3"}).code, 0);
    test::serveurPostgres()->executerSql(QStringLiteral("CREATE TABLE clients (nom text); "
                                                        "INSERT INTO clients VALUES ('x')"),
                                         adresse);
    for (const QStringList& args : {QStringList{"publier", "A.MDB", adresse},
                                    QStringList{"publier", "A.MDB", adresse, "--remplacer"}}) {
        const Resultat r = outil(args);
        EXPECT_EQ(r.code, 2) << texte(r);
        EXPECT_TRUE(r.erreur.contains(QStringLiteral("n'est pas une enquête Miravel"))) << texte(r);
    }
    EXPECT_EQ(tablesDe(adresse), QStringList{"clients"});

    const QString vide = test::serveurPostgres()->nouvelleBase();
    test::ecrireFichier(QStringLiteral("ABIMEE.MDB"), QByteArray(4096, 'x'));
    const Resultat abimee = outil({"publier", "ABIMEE.MDB", vide});
    EXPECT_EQ(abimee.code, 2);
    EXPECT_TRUE(abimee.erreur.contains(QStringLiteral("ABIMEE.MDB"))) << texte(abimee);
    EXPECT_EQ(tablesDe(vide), QStringList{});
}

// A replacement that fails halfway (a question label too long for the server, met after the
// old survey's tables were dropped) leaves the old survey as it was.
TEST_F(OutilPartage, unRemplacementQuiEchoueLaisseLAncienneEnqueteEntiere) {
    ASSERT_EQ(outil({"demo", "A.MDB", "--fiches", "20"}).code, 0);
    ASSERT_EQ(outil({"publier", "A.MDB", adresse}).code, 0);
    ASSERT_EQ(outil({"exporter", adresse, "--vers", "avant.csv"}).code, 0);
    ASSERT_EQ(outil({"demo", "D.MDB", "--fiches", "5", "--graine", "9"}).code, 0);
    // Longer than any label the screens let one type, as a survey touched by hand may hold.
    SQLite::Database(std::string("D.MDB"), SQLite::OPEN_READWRITE)
        .exec("ALTER TABLE QUESTIONNAIRE ADD COLUMN \"" + std::string(70, 'q') + "\" VARCHAR(50)");

    const Resultat r = outil({"publier", "D.MDB", adresse, "--remplacer"});
    EXPECT_EQ(r.code, 2) << texte(r);
    EXPECT_TRUE(r.erreur.startsWith(QStringLiteral("miravel-outil : "))) << texte(r);
    ASSERT_EQ(outil({"exporter", adresse, "--vers", "apres.csv"}).code, 0);
    EXPECT_EQ(contenuFichier("apres.csv"), contenuFichier("avant.csv"));
    EXPECT_EQ(outil({"verifier", adresse}).code, 0);
}

// A publication that fails into an empty database leaves it empty: creer and a second
// publication there go on as if nothing had been tried.
TEST_F(OutilPartage, unePublicationQuiEchoueLaisseLaBaseVide) {
    ASSERT_EQ(outil({"demo", "D.MDB", "--fiches", "5"}).code, 0);
    SQLite::Database(std::string("D.MDB"), SQLite::OPEN_READWRITE)
        .exec("ALTER TABLE QUESTIONNAIRE ADD COLUMN \"" + std::string(70, 'q') + "\" VARCHAR(50)");
    const Resultat r = outil({"publier", "D.MDB", adresse});
    EXPECT_EQ(r.code, 2) << texte(r);
    EXPECT_TRUE(r.erreur.contains(QStringLiteral("Rien n'est publié"))) << texte(r);
    EXPECT_EQ(tablesDe(adresse), QStringList{});
    const Resultat creee = outil({"creer", adresse});
    EXPECT_EQ(creee.code, 0) << texte(creee);
}

// A date field on a server keeps no time of day: a survey whose dates carry one (brought over
// from an Access file) is refused whole, saying why, and the server database stays empty.
TEST_F(OutilPartage, uneDateAvecSonHeureNEstPasPublieeAMoitie) {
    ASSERT_EQ(outil({"demo", "D.MDB", "--fiches", "5"}).code, 0);
    SQLite::Database(std::string("D.MDB"), SQLite::OPEN_READWRITE)
        .exec("UPDATE QUESTIONNAIRE SET \"Date de Naissance\" = '12:30:00 28/10/1922' WHERE "
              "__ligne = (SELECT max(__ligne) FROM QUESTIONNAIRE)");
    const Resultat r = outil({"publier", "D.MDB", adresse});
    EXPECT_EQ(r.code, 2) << texte(r);
    EXPECT_TRUE(r.erreur.contains(QStringLiteral("refuse une date : il ne garde que des dates "
                                                 "sans heure")) &&
                r.erreur.endsWith(QStringLiteral("Rien n'est publié.\n")))
        << texte(r);
    EXPECT_EQ(tablesDe(adresse), QStringList{});
}

// What follows the commit of an import (the server's statistics brought up to date) cannot
// turn it into a failure: a connection lost there still says the fiches were added, and they
// are there once. Expression statistics are computed only by ANALYZE: this one ends the
// connection that asks for it.
TEST_F(OutilPartage, uneConnexionPerdueApresLImportNeLeDitPasRate) {
    ASSERT_EQ(outil({"creer", adresse}).code, 0);
    ASSERT_EQ(outil({"demo", "X.MDB", "--fiches", "20"}).code, 0);
    ASSERT_EQ(outil({"exporter", "X.MDB", "--vers", "x.csv"}).code, 0);
    ASSERT_EQ(test::serveurPostgres()
                  ->executerSql(QStringLiteral(
                                    R"(CREATE FUNCTION couper(t text) RETURNS text IMMUTABLE
LANGUAGE plpgsql AS $$ BEGIN
    PERFORM pg_terminate_backend(pg_backend_pid());
    PERFORM pg_sleep(5);
    RETURN t;
END $$;
CREATE STATISTICS coupure ON (couper("Nom")) FROM "QUESTIONNAIRE")"),
                                adresse)
                  .erreur,
              QString());
    const Resultat r = outil({"importer", adresse, "x.csv"});
    EXPECT_EQ(r.code, 0) << texte(r);
    EXPECT_TRUE(r.sortie.contains(QStringLiteral("20 fiches ajoutées"))) << texte(r);
    const Resultat v = outil({"verifier", adresse});
    EXPECT_TRUE(v.sortie.contains(QStringLiteral("20 fiches"))) << texte(v);

    // Lost during the COMMIT itself (a deferred trigger ends it there): perhaps saved, and how
    // to know before importing the file again.
    ASSERT_EQ(test::serveurPostgres()
                  ->executerSql(QStringLiteral(R"(CREATE FUNCTION finir() RETURNS trigger
LANGUAGE plpgsql AS $$ BEGIN
    PERFORM pg_terminate_backend(pg_backend_pid());
    PERFORM pg_sleep(5);
    RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER fin AFTER INSERT ON "QUESTIONNAIRE" DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION finir())"),
                                adresse)
                  .erreur,
              QString());
    const Resultat perdu = outil({"importer", adresse, "x.csv"});
    EXPECT_EQ(perdu.code, 2) << texte(perdu);
    EXPECT_TRUE(perdu.erreur.contains(QStringLiteral("peut-être")) &&
                perdu.erreur.contains(QStringLiteral("miravel-outil verifier")))
        << texte(perdu);
    EXPECT_FALSE(perdu.erreur.contains(QStringLiteral("Rien n'a été enregistré"))) << texte(perdu);
}

// Two stations importing at the same moment: both go through, and every line is there.
TEST_F(OutilPartage, deuxImportsSimultanesGardentToutesLesLignes) {
    ASSERT_EQ(outil({"creer", adresse}).code, 0);
    ASSERT_EQ(outil({"demo", "X.MDB", "--fiches", "300", "--graine", "1"}).code, 0);
    ASSERT_EQ(outil({"demo", "Y.MDB", "--fiches", "300", "--graine", "2"}).code, 0);
    ASSERT_EQ(outil({"exporter", "X.MDB", "--vers", "x.csv"}).code, 0);
    ASSERT_EQ(outil({"exporter", "Y.MDB", "--vers", "y.csv"}).code, 0);

    QProcess premier, second;
    premier.start(QStringLiteral(MIRAVEL_OUTIL), {"importer", adresse, "x.csv"});
    second.start(QStringLiteral(MIRAVEL_OUTIL), {"importer", adresse, "y.csv"});
    ASSERT_TRUE(premier.waitForFinished(120000) && second.waitForFinished(120000));
    EXPECT_EQ(premier.exitCode(), 0) << premier.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    ASSERT_EQ(outil({"exporter", adresse, "--vers", "tout.csv"}).code, 0);
    const auto lignes = [](const QString& fichier) {
        QList<QByteArray> l = contenuFichier(fichier).split('\n');
        l.removeFirst(); // the field names
        l.removeAll(QByteArray());
        std::sort(l.begin(), l.end());
        return l;
    };
    QList<QByteArray> attendues = lignes("x.csv") + lignes("y.csv");
    std::sort(attendues.begin(), attendues.end());
    EXPECT_EQ(attendues.size(), 600);
    EXPECT_EQ(lignes("tout.csv"), attendues);
    EXPECT_GE(analysesDesFiches(adresse), 2); // after each import
}

// A backup holds a snapshot file of each shared survey SERVEUR lists; one out of reach, a line
// with a password or a name taken by a survey file are told, and the rest is saved all the same.
// The snapshot comes back from a restore as a survey file, and the server is not written to.
TEST_F(OutilPartage, laSauvegardeGardeUneCopieDeChaqueEnquetePartagee) {
    QDir().mkdir(QStringLiteral("travail"));
    ASSERT_TRUE(QDir::setCurrent(dossier.fichier(QStringLiteral("travail"))));
    ASSERT_EQ(outil({"demo", "LOCALE.MDB", "--fiches", "4"}).code, 0);
    ASSERT_EQ(outil({"demo", "P.MDB", "--fiches", "12", "--graine", "5"}).code, 0);
    ASSERT_EQ(outil({"publier", "P.MDB", adresse}).code, 0);
    ASSERT_TRUE(QFile::remove(QStringLiteral("P.MDB")));
    const QString base = nomDeBase(adresse);
    const QString absente = test::serveurPostgres()->uri(QStringLiteral("absente"));
    const QString avecMotDePasse = QStringLiteral("postgresql://jean:Secret42@192.0.2.1/autre");
    test::ecrireFichier(QStringLiteral("SERVEUR"), ("# les enquêtes partagées\n\n" + adresse +
                                                    "\n" + absente + "\n" + avecMotDePasse + "\n")
                                                       .toUtf8());

    const Resultat s = outil({"sauvegarder", "../sauvegarde"});
    EXPECT_EQ(s.code, 2) << texte(s);
    EXPECT_TRUE(s.erreur.contains(QStringLiteral("« absente »")) &&
                s.erreur.contains(QStringLiteral("Ligne 5 du fichier SERVEUR")) &&
                s.erreur.contains(QStringLiteral("incomplète")))
        << texte(s);
    EXPECT_FALSE(s.erreur.contains(QStringLiteral("Secret42"))) << texte(s);
    const QString copie = base.toUpper() + ".MDB";
    EXPECT_EQ(QDir("../sauvegarde").entryList(QDir::Files),
              (QStringList{copie, "LOCALE.MDB", "SAUVE.SER"}));
    const Resultat v = outil({"verifier", "../sauvegarde/" + copie});
    EXPECT_EQ(v.code, 0) << texte(v);
    EXPECT_TRUE(v.sortie.contains(QStringLiteral("12 fiches"))) << texte(v);

    // The restore brings the snapshot back as a file; the server keeps its own fiches.
    test::serveurPostgres()->executerSql(
        QStringLiteral("DELETE FROM \"QUESTIONNAIRE\" WHERE \"__ligne\" > 10"), adresse);
    const Resultat r = outil({"restaurer", "../sauvegarde"});
    ASSERT_EQ(r.code, 0) << texte(r);
    EXPECT_TRUE(outil({"verifier", copie}).sortie.contains(QStringLiteral("12 fiches")));
    EXPECT_TRUE(outil({"verifier", adresse}).sortie.contains(QStringLiteral("10 fiches")));

    // A survey file that would give the same copy name keeps the shared survey out, named.
    ASSERT_TRUE(QFile::rename(copie, base.toLower() + ".mdb"));
    test::ecrireFichier(QStringLiteral("SERVEUR"), adresse.toUtf8());
    const Resultat collision = outil({"sauvegarder", "../sauvegarde"});
    EXPECT_EQ(collision.code, 2);
    EXPECT_TRUE(collision.erreur.contains(QStringLiteral("« %1 »").arg(base)) &&
                collision.erreur.contains(copie))
        << texte(collision);
}

} // namespace
