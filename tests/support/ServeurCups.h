#pragma once
// A private CUPS scheduler for one test program, started on first use: its configuration,
// spool, logs and state in a fresh temporary folder, reached only through a Unix socket there
// (no TCP port), with one queue, its default destination, that writes every job as a PDF file
// through Debian's cups-pdf driver. The process's print clients (Qt's printer plugin, libcups)
// are pointed at it through CUPS_SERVER. It is stopped and its files removed when the program
// ends, and also when it dies (crash, abort, kill -9): a watchdog started beside it waits for
// the program to vanish.
//
// libcups reads CUPS_SERVER once per thread, the first time anything asks it for a printer: a
// test program that uses this server starts it before it prints or looks for a printer, and
// prints through nothing else. serveurCups() refuses to hand out a server that Qt does not see
// as the default printer.
//
// Root only: cupsd runs cups-pdf as root (the driver is 0700), and cups-pdf reads the
// configuration of a queue only from /etc/cups, where the server writes one for its queue and
// removes it at the end.

#include "Gardien.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace miravel::test {

class ServeurCups {
public:
    // The folder holding the socket, the configuration, the logs and the PDF files written.
    QString dossier() const { return dossier_; }
    QString socket() const;
    // The queue's name, as Qt and CUPS give it.
    QString file() const { return file_; }
    // Where cups-pdf writes each job: "<title, blanks as _>-job_<number>.pdf".
    QString dossierPdf() const;

    // Runs a CUPS command (lpadmin, cupsreject, cupsdisable, cancel...) against this server;
    // its output, or nullopt after failing the current test with the command's words.
    std::optional<QString> commande(const QString& programme, const QStringList& arguments) const;
    // Makes the queue anew: accepting jobs, started, the default destination. Empty, or what
    // CUPS answered when it refused.
    QString installerFile() const;
    // Waits (up to 30 s) until the queue has no job left to print and at least `attendus` PDF
    // files are in dossierPdf(); the files there, in the order of their jobs. After the wait,
    // a failed check, with the end of the logs, when fewer came.
    QStringList pdfEcrits(int attendus) const;
    // Removes the PDF files written so far.
    void oublierPdf() const;
    // The end of cupsd's log and of cups-pdf's, for the message of a failed check.
    QString finDesJournaux() const;

    ~ServeurCups();
    ServeurCups(const ServeurCups&) = delete;
    ServeurCups& operator=(const ServeurCups&) = delete;

private:
    ServeurCups() = default;
    friend struct DemarrageCups;

    QString dossier_;
    QString file_;
    QString configurationPdf_;         // the queue's cups-pdf configuration, in /etc/cups
    pid_t proprietaire_ = -1;          // the process the server belongs to (not a fork of it)
    std::unique_ptr<Gardien> gardien_; // starts cupsd, and stops it
};

// The process's server, started on the first call (well under a second; later calls return at
// once). Null when it could not start: then pourquoiSansCups() says why.
const ServeurCups* serveurCups();
QString pourquoiSansCups();

// Leaves the current test (or fixture SetUp) when there is no server: it skips, or fails when
// CI is set, since a skipped test would pass for one that proved something there.
#define EXIGER_CUPS()                                                                              \
    EXIGER_SERVEUR(::miravel::test::serveurCups(), ::miravel::test::pourquoiSansCups(), "CUPS")

} // namespace miravel::test
