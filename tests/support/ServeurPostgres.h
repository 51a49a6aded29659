#pragma once
// A private PostgreSQL cluster for one test program: made by initdb in a fresh temporary folder
// on first use, reachable only through a Unix socket in that folder (no TCP port at all), with a
// superuser role of its own and trust on that socket. It is stopped and its folder removed when
// the program ends, and also when it dies (crash, abort, kill -9): a watchdog started beside it
// waits for the program to vanish and then stops the cluster.

#include "Gardien.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>

namespace miravel::test {

// What a statement sent by executerSql() gave: every row's values as text (NULL is a null
// QString), or the server's message.
struct ResultatSql {
    QString erreur; // empty when the statement went through
    QList<QStringList> lignes;
};

class ServeurPostgres {
public:
    // The superuser role the cluster is made with; every connection uses it.
    static constexpr const char* kRole = "miravel_essai";

    // The folder holding the socket, the log ("journal") and the data ("donnees").
    QString dossier() const { return dossier_; }
    // The libpq URI of database `base` through the socket, as the program would be given it:
    // postgresql:///base?host=%2Ftmp%2Fmiravel-pg-XXXXXX&port=5432&user=miravel_essai
    QString uri(const QString& base) const;
    // A fresh empty database whose name no other call gives; its URI.
    QString nouvelleBase() const;
    // Runs `sql` as superuser in the database of `uriBase` ("postgres" when empty).
    ResultatSql executerSql(const QString& sql, const QString& uriBase = {}) const;
    // A clerk's login role on the database of `uriBase`, with the rights the README gives
    // clerks (the fiches and lists written; the survey's marker and counts only read): the
    // address the clerk uses. Empty, the test failed, when the server refused.
    QString adresseDAgent(const QString& uriBase) const;
    // From now on, `role` (a login role) must give its password on the socket, which the
    // cluster otherwise trusts; returns once the server applies it. False when it never did.
    bool exigerMotDePasse(const QString& role) const;

    ~ServeurPostgres();
    ServeurPostgres(const ServeurPostgres&) = delete;
    ServeurPostgres& operator=(const ServeurPostgres&) = delete;

private:
    ServeurPostgres() = default;
    friend struct DemarrageServeur;

    QString dossier_;
    std::unique_ptr<Gardien> gardien_; // stops the cluster
};

// The process's cluster, started on the first call (a few seconds; later calls return at once).
// Null when it could not start: then pourquoiSansPostgres() says why, with the end of the
// server's log when it got that far.
const ServeurPostgres* serveurPostgres();
QString pourquoiSansPostgres();

// Leaves the current test (or fixture SetUp) when there is no cluster: it skips, or fails when
// CI is set, since a skipped test would pass for one that proved something there.
#define EXIGER_POSTGRES()                                                                          \
    EXIGER_SERVEUR(::miravel::test::serveurPostgres(), ::miravel::test::pourquoiSansPostgres(),    \
                   "PostgreSQL")

} // namespace miravel::test
