// The private cluster the shared-survey tests stand on: separate fresh databases reached by the
// URI the program would be given, no TCP port, nothing left running when the test program dies,
// and no silent pass where there is no server.
#include "ServeurPostgres.h"

#include "DossierTemporaire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

namespace {

namespace test = miravel::test;
using test::serveurPostgres;

class ServeurPostgres : public test::TestDansDossier {};

using Connexion = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connexion connecter(const QString& uri) {
    return Connexion(PQconnectdb(uri.toUtf8().constData()), &PQfinish);
}

// The first value of `sql`'s result, or the server's message.
QString valeur(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    const QString v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                          ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                          : QStringLiteral("erreur : ") + QString::fromUtf8(PQerrorMessage(c));
    PQclear(r);
    return v;
}

TEST_F(ServeurPostgres, deuxBasesNeuvesSepareesJointesParLeSocketSeul) {
    EXIGER_POSTGRES();
    const auto* serveur = serveurPostgres();
    const QString uriA = serveur->nouvelleBase();
    const QString uriB = serveur->nouvelleBase();
    ASSERT_NE(uriA, uriB);
    const Connexion a = connecter(uriA), b = connecter(uriB);
    ASSERT_EQ(PQstatus(a.get()), CONNECTION_OK) << uriA.toStdString() << PQerrorMessage(a.get());
    ASSERT_EQ(PQstatus(b.get()), CONNECTION_OK) << uriB.toStdString() << PQerrorMessage(b.get());

    PQclear(
        PQexec(a.get(), "CREATE TABLE fiches (nom text); INSERT INTO fiches VALUES ('Hélène')"));
    EXPECT_EQ(valeur(a.get(), "SELECT nom FROM fiches"), QStringLiteral("Hélène"));
    EXPECT_EQ(valeur(b.get(), "SELECT count(*) FROM pg_class WHERE relname = 'fiches'"), "0");
    EXPECT_EQ(valeur(b.get(), "SELECT count(*) FROM pg_class WHERE relkind = 'r' AND "
                              "relnamespace = 'public'::regnamespace"),
              "0");

    EXPECT_EQ(valeur(a.get(), "SHOW listen_addresses"), "");
    EXPECT_EQ(valeur(a.get(), "SHOW unix_socket_directories"), serveur->dossier());
    EXPECT_EQ(valeur(a.get(), "SHOW server_encoding"), "UTF8");
    EXPECT_EQ(valeur(a.get(), "SELECT rolsuper FROM pg_roles WHERE rolname = current_user"), "t");

    const test::ResultatSql r =
        serveur->executerSql(QStringLiteral("SELECT current_database(), nom FROM fiches"), uriA);
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.lignes, (QList<QStringList>{{uriA.section(u'?', 0, 0).mid(14), "Hélène"}}));
    EXPECT_NE(serveur->executerSql(QStringLiteral("SELECT nom FROM fiches"), uriB).erreur, "");
}

// Whether the process `pid` is gone (a zombie no one reaps counts as gone).
bool termine(qint64 pid) {
    QFile etat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!etat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray ligne = etat.readAll();
    return ligne.mid(ligne.lastIndexOf(')') + 2, 1) == "Z";
}

// A test program killed outright (no destructor, no handler runs) leaves neither a server
// running nor its folder behind.
TEST_F(ServeurPostgres, programmeTueSonServeurSArrete) {
    EXIGER_POSTGRES();
    if (const auto ici = test::dossierDeRelance()) {
        const QString donnees = serveurPostgres()->dossier() + QStringLiteral("/donnees");
        const QByteArray pid =
            test::contenuFichier(donnees + "/postmaster.pid").split('\n').value(0);
        test::ecrireFichier(*ici + QStringLiteral("/serveur"),
                            serveurPostgres()->dossier().toUtf8() + '\n' + pid);
        QDir(dossier.chemin()).removeRecursively(); // killed, this process cannot do it later
        std::raise(SIGKILL);
    }
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRAVEL_TEST_RELANCE"), dossier.chemin());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ServeurPostgres.programmeTueSonServeurSArrete")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString sortie = QString::fromUtf8(p.readAll());
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit) << sortie.toStdString();
    const QList<QByteArray> serveur = test::contenuFichier(dossier.fichier("serveur")).split('\n');
    ASSERT_EQ(serveur.size(), 2) << sortie.toStdString();
    const QString dossierServeur = QString::fromUtf8(serveur[0]);
    const qint64 pid = serveur[1].toLongLong();
    ASSERT_GT(pid, 0);

    // The watchdog stops the server, then removes the folder.
    QDeadlineTimer limite(60000);
    while (QFile::exists(dossierServeur) && !limite.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(QFile::exists(dossierServeur));
    EXPECT_TRUE(termine(pid)) << "postgres " << pid << " tourne encore";
}

// With no server to be had, a test that needs one skips, or fails under CI saying why.
TEST_F(ServeurPostgres, introuvableIlEstSauteSaufSousCI) {
    if (test::dossierDeRelance()) {
        EXIGER_POSTGRES();
        ADD_FAILURE() << "un serveur démarré sans ses programmes";
        return;
    }
    for (const bool ci : {false, true}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MIRAVEL_POSTGRES_BIN"), QStringLiteral("/nulle-part"));
        env.insert(QStringLiteral("MIRAVEL_TEST_RELANCE"), dossier.chemin());
        env.remove(QStringLiteral("CI"));
        if (ci)
            env.insert(QStringLiteral("CI"), QStringLiteral("true"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ServeurPostgres.introuvableIlEstSauteSaufSousCI")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString sortie = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode() != 0, ci) << sortie.toStdString();
        EXPECT_TRUE(
            sortie.contains(ci ? QStringLiteral("[  FAILED  ]") : QStringLiteral("[  SKIPPED ]")))
            << sortie.toStdString();
        EXPECT_TRUE(sortie.contains(QStringLiteral("introuvables ensemble (cherchés dans "
                                                   "/nulle-part)")))
            << sortie.toStdString();
    }
}

} // namespace
