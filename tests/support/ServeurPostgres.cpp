/*
 * Starts one throwaway PostgreSQL cluster per test process and gives the tests URIs and SQL access
 * to it. DemarrageServeur::demarrer finds the binaries, makes a short folder, starts a Gardien
 * that will stop the cluster and remove the folder, then runs initdb, appends settings and runs
 * pg_ctl start, checking with SELECT 1. Afterwards every operation goes through libpq over the
 * Unix socket in that folder, executerSql opening a fresh connection per call. When run as root,
 * every server command runs as nobody through setpriv.
 */
#include "ServeurPostgres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace miravel::test {

namespace {

// Lets a developer point the tests at another installation; also how the tests reach the case
// where there is none.
const char* const kVariableBinaires = "MIRAVEL_POSTGRES_BIN";
constexpr int kLignesDeJournal = 20;
// A Unix socket's path is at most 107 bytes: the folder's must leave room for ".s.PGSQL.5432".
constexpr int kLongueurDossierMax = 80;

// The folder holding initdb, pg_ctl and postgres. Debian puts the server in
// /usr/lib/postgresql/<version>/bin, which pg_config may not name when only the client is
// installed: the highest version there comes first.
QString dossierDesBinaires(QString& pourquoi) {
    QStringList candidats;
    // When the variable is set, even to a folder without the binaries, it is the only candidate,
    // so no installation is found.
    if (qEnvironmentVariableIsSet(kVariableBinaires)) {
        candidats << qEnvironmentVariable(kVariableBinaires);
    } else {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Sorted as numbers, highest first: 16 comes before 9.6, which text order would reverse.
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
        for (const QString& v : versions)
            candidats << QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        QProcess pgConfig;
        pgConfig.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
        if (pgConfig.waitForFinished() && pgConfig.exitCode() == 0)
            candidats << QString::fromLocal8Bit(pgConfig.readAllStandardOutput()).trimmed();
    }
    // pg_config's folder is tried last; the first candidate holding all three executables wins.
    for (const QString& c : candidats) {
        const bool complet =
            std::ranges::all_of(QStringList{"initdb", "pg_ctl", "postgres"}, [&](const QString& p) {
                return QFileInfo(c + u'/' + p).isExecutable();
            });
        if (complet)
            return c;
    }
    pourquoi = QStringLiteral("initdb, pg_ctl et postgres introuvables ensemble (cherchés dans "
                              "%1) : installer le paquet postgresql")
                   .arg(candidats.isEmpty() ? QStringLiteral("aucun dossier")
                                            : candidats.join(QStringLiteral(", ")));
    return {};
}

// Runs `argv` (a full path first), its output appended to `journal`, in folder `ici`; its exit
// code, or -1 when it did not run to its end.
int lancer(const std::vector<std::string>& argv, const std::string& journal,
           const std::string& ici) {
    std::vector<char*> v;
    for (const std::string& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child, standard input comes from /dev/null, output and errors are appended to the
    // journal and the working folder is changed; any failure there, or of execv, exits with 127.
    if (pid == 0) {
        const int sortie = ::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        const int rien = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (sortie < 0 || rien < 0 || ::dup2(rien, 0) < 0 || ::dup2(sortie, 1) < 0 ||
            ::dup2(sortie, 2) < 0 || ::chdir(ici.c_str()) != 0)
            ::_exit(127);
        ::execv(v[0], v.data());
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    int statut = 0;
    // waitpid is retried after a signal; a child killed by a signal gives -1, like one that could
    // not be waited for.
    while (::waitpid(pid, &statut, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}

QString finDuJournal(const QString& journal) {
    return test::finDuJournal(journal, kLignesDeJournal);
}

struct Connexion {
    PGconn* c;
    // PQfinish runs in the destructor whatever the connection's status, so a failed connection is
    // released too.
    explicit Connexion(const QString& uri) : c(PQconnectdb(uri.toUtf8().constData())) {}
    ~Connexion() { PQfinish(c); }
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;
};

} // namespace

// Builds the cluster step by step; the object exists from the moment its folder does, so that
// a failure half-way is cleaned up like a normal end.
struct DemarrageServeur {
    static std::unique_ptr<ServeurPostgres> demarrer(QString& pourquoi);
};

std::unique_ptr<ServeurPostgres> DemarrageServeur::demarrer(QString& pourquoi) {
    const QString binaires = dossierDesBinaires(pourquoi);
    if (binaires.isEmpty())
        return nullptr;

    // postgres refuses to run as root: then the cluster belongs to "nobody".
    std::vector<std::string> commeServeur;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        const passwd* personne = ::getpwnam("nobody");
        if (setpriv.isEmpty() || !personne) {
            pourquoi = QStringLiteral("lancé en root, sans setpriv ni utilisateur « nobody » pour "
                                      "faire tourner postgres, qui refuse root");
            return nullptr;
        }
        uid = personne->pw_uid;
        gid = personne->pw_gid;
        // Prepended to each server command: setpriv switches real and effective user and group to
        // nobody's and drops the supplementary groups.
        commeServeur = {cheminLocal(setpriv), "--reuid=" + std::to_string(uid),
                        "--regid=" + std::to_string(gid), "--clear-groups"};
    }

    QString base = QDir::tempPath();
    // The limit leaves 20 characters for the 18 of /miravel-pg-XXXXXX: a 60-character base gives a
    // 78-character folder and a 92-character socket path with /.s.PGSQL.5432.
    if (::geteuid() == 0 || base.size() > kLongueurDossierMax - 20)
        base = QStringLiteral("/tmp"); // where "nobody" can reach, with a short socket path
    std::string modele = cheminLocal(base + QStringLiteral("/miravel-pg-XXXXXX"));
    if (!::mkdtemp(modele.data())) {
        pourquoi = QStringLiteral("dossier temporaire impossible dans %1 : %2")
                       .arg(base, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    std::unique_ptr<ServeurPostgres> serveur(new ServeurPostgres);
    serveur->dossier_ = QFile::decodeName(modele.c_str());
    const std::string dossier = modele;
    const std::string donnees = dossier + "/donnees";
    const std::string journal = dossier + "/journal";
    const std::string pgCtl = cheminLocal(binaires + QStringLiteral("/pg_ctl"));
    const QString journalQ = QFile::decodeName(journal.c_str());

    // The journal is created here and, with the folder, handed to the server's user, so that
    // initdb and postgres running as nobody can write there.
    const int j = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (j < 0 || ::close(j) != 0 || ::chown(dossier.c_str(), uid, gid) != 0 ||
        ::chown(journal.c_str(), uid, gid) != 0) {
        pourquoi = QStringLiteral("préparation de %1 impossible : %2")
                       .arg(serveur->dossier_, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }

    // The watchdog stops the cluster and removes its folder once this process is gone.
    std::vector<std::string> arretGardien = {dossier};
    arretGardien.insert(arretGardien.end(), commeServeur.begin(), commeServeur.end());
    arretGardien.insert(arretGardien.end(),
                        {pgCtl, "stop", "-D", donnees, "-m", "fast", "-w", "-t", "60"});
    // Started before initdb, so a failure in any later step destroys serveur and its Gardien,
    // whose closed pipe lets the script run pg_ctl stop and then remove the folder; rm runs even
    // when the stop fails.
    serveur->gardien_ = Gardien::lancer("d=$1; shift; read ligne; \"$@\"; rm -rf -- \"$d\"",
                                        arretGardien, {}, pourquoi);
    if (!serveur->gardien_) {
        ::rmdir(dossier.c_str());
        return nullptr;
    }

    auto commande = [&](std::vector<std::string> args) {
        args.insert(args.begin(), commeServeur.begin(), commeServeur.end());
        return lancer(args, journal, dossier);
    };
    // Local connections are trusted and host ones rejected, with kRole as the superuser.
    const int initdb =
        commande({cheminLocal(binaires + QStringLiteral("/initdb")), "-D", donnees, "-U",
                  ServeurPostgres::kRole, "--auth-local=trust", "--auth-host=reject", "-E", "UTF8",
                  "--locale=C.UTF-8", "--no-sync"});
    if (initdb != 0) {
        pourquoi = QStringLiteral("initdb a échoué (code %1) ; %2")
                       .arg(initdb)
                       .arg(finDuJournal(journalQ));
        return nullptr;
    }

    // Throwaway clusters: no TCP at all, and no durability paid for.
    QFile reglages(QFile::decodeName((donnees + "/postgresql.conf").c_str()));
    // Appended after initdb's settings, these come last and so win; the port can be fixed since
    // each cluster's socket lies in its own folder.
    if (!reglages.open(QIODevice::Append) ||
        reglages.write(QStringLiteral("\nlisten_addresses = ''\n"
                                      "unix_socket_directories = '%1'\n"
                                      "port = 5432\n"
                                      "fsync = off\n"
                                      "synchronous_commit = off\n"
                                      "full_page_writes = off\n"
                                      "shared_buffers = 16MB\n")
                           .arg(serveur->dossier_)
                           .toUtf8()) < 0 ||
        !reglages.flush()) {
        pourquoi =
            QStringLiteral("réglages du serveur impossibles dans %1").arg(reglages.fileName());
        return nullptr;
    }
    reglages.close();

    const int demarrage =
        commande({pgCtl, "-D", donnees, "-l", journal, "-w", "-t", "60", "start"});
    if (demarrage != 0) {
        pourquoi = QStringLiteral("pg_ctl start a échoué (code %1) ; %2")
                       .arg(demarrage)
                       .arg(finDuJournal(journalQ));
        return nullptr;
    }
    // A query through libpq shows that the socket and kRole work as uri() builds them.
    const ResultatSql essai = serveur->executerSql(QStringLiteral("SELECT 1"));
    if (!essai.erreur.isEmpty()) {
        pourquoi = QStringLiteral("serveur démarré mais injoignable par %1 : %2 ; %3")
                       .arg(serveur->uri(QStringLiteral("postgres")), essai.erreur,
                            finDuJournal(journalQ));
        return nullptr;
    }
    return serveur;
}

// A fork of the test program that ends normally must not stop the parent's cluster: the
// watchdog is stopped only by the process that started it.
ServeurPostgres::~ServeurPostgres() = default;

QString ServeurPostgres::uri(const QString& base) const {
    return QStringLiteral("postgresql:///%1?host=%2&port=5432&user=%3")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(base)),
             QString::fromLatin1(QUrl::toPercentEncoding(dossier_)), QLatin1String(kRole));
}

QString ServeurPostgres::nouvelleBase() const {
    // The atomic counter gives essai_1, essai_2 and so on, with no repeat across threads of this
    // process. A refused CREATE DATABASE fails the test without stopping it, and the URI is still
    // returned.
    static std::atomic<int> compteur = 0;
    const QString nom = QStringLiteral("essai_%1").arg(++compteur);
    const ResultatSql r = executerSql(QStringLiteral("CREATE DATABASE %1").arg(nom));
    if (!r.erreur.isEmpty())
        ADD_FAILURE() << "base " << nom.toStdString() << " impossible : " << r.erreur.toStdString();
    return uri(nom);
}

QString ServeurPostgres::adresseDAgent(const QString& uriBase) const {
    // The role comes from the database's URI path: /essai_3 gives agent_essai_3. The grants run in
    // that database, since they cover its tables; __groupes and __groupes_tenus are revoked only
    // when they exist.
    const QString role = QStringLiteral("agent_") + QUrl(uriBase).path().mid(1);
    const QString erreur =
        executerSql(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT SELECT, INSERT, UPDATE, DELETE "
                                   "ON ALL TABLES IN SCHEMA public TO %1; REVOKE INSERT, UPDATE, "
                                   "DELETE ON __miravel, __comptes FROM %1; GRANT USAGE ON ALL "
                                   "SEQUENCES IN SCHEMA public TO %1; DO $$ BEGIN IF "
                                   "to_regclass('__groupes') IS NOT NULL THEN REVOKE INSERT, "
                                   "UPDATE, DELETE ON __groupes, __groupes_tenus FROM %1; END IF; "
                                   "END $$")
                        .arg(role),
                    uriBase)
            .erreur;
    if (!erreur.isEmpty()) {
        ADD_FAILURE() << "agent refusé : " << erreur.toStdString();
        return {};
    }
    QString agent = uriBase;
    // kRole's text in the URI is replaced by the new role, which logs in through the trusted
    // socket with no password.
    return agent.replace(QLatin1String(kRole), role);
}

ResultatSql ServeurPostgres::executerSql(const QString& sql, const QString& uriBase) const {
    Connexion connexion(uriBase.isEmpty() ? uri(QStringLiteral("postgres")) : uriBase);
    ResultatSql r;
    if (PQstatus(connexion.c) != CONNECTION_OK) {
        r.erreur = QString::fromUtf8(PQerrorMessage(connexion.c)).trimmed();
        return r;
    }
    // PQexec runs every statement of the text and keeps the last result. Rows come back as
    // strings, a SQL NULL as a null QString; a connection or statement error leaves lignes empty
    // and fills erreur.
    PGresult* res = PQexec(connexion.c, sql.toUtf8().constData());
    const ExecStatusType statut = PQresultStatus(res);
    if (statut != PGRES_COMMAND_OK && statut != PGRES_TUPLES_OK) {
        r.erreur = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
    } else {
        for (int i = 0; i < PQntuples(res); ++i) {
            QStringList ligne;
            for (int c = 0; c < PQnfields(res); ++c)
                ligne << (PQgetisnull(res, i, c) ? QString()
                                                 : QString::fromUtf8(PQgetvalue(res, i, c)));
            r.lignes << ligne;
        }
    }
    PQclear(res);
    return r;
}

bool ServeurPostgres::exigerMotDePasse(const QString& role) const {
    QFile hba(dossier_ + QStringLiteral("/donnees/pg_hba.conf"));
    if (!hba.open(QIODevice::ReadOnly))
        return false;
    const QByteArray regles = hba.readAll();
    hba.close();
    // The rule goes first because the first matching line of pg_hba.conf decides, so role must now
    // give a password over the socket.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write(QStringLiteral("local all \"%1\" scram-sha-256\n").arg(role).toUtf8() + regles) <
            0 ||
        !hba.flush())
        return false;
    hba.close();
    if (!executerSql(QStringLiteral("SELECT pg_reload_conf()")).erreur.isEmpty())
        return false;
    // The server reads its rules again on its own time.
    const QString sansMotDePasse =
        QStringLiteral("postgresql:///postgres?host=%1&port=5432&user=%2")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(dossier_)),
                 QString::fromLatin1(QUrl::toPercentEncoding(role)));
    // Up to 500 tries 10 ms apart, about 5 s, until a connection without a password is asked for
    // one.
    for (int essai = 0; essai < 500; ++essai) {
        const Connexion connexion(sansMotDePasse);
        if (PQconnectionNeedsPassword(connexion.c))
            return true;
        ::usleep(10000);
    }
    return false;
}

const ServeurPostgres* serveurPostgres() {
    // Both accessors read the same static state, so the cluster starts once, on whichever is
    // called first.
    return serveurDuProcessus(&DemarrageServeur::demarrer).serveur.get();
}

QString pourquoiSansPostgres() {
    return serveurDuProcessus(&DemarrageServeur::demarrer).pourquoi;
}

} // namespace miravel::test
