/*
 * Starts a private cupsd as root in a fresh /tmp folder and wraps it as a ServeurCups.
 * DemarrageCups::demarrer checks the prerequisites, builds the folder tree and the configuration
 * files, has a Gardien start cupsd, polls lpstat until the scheduler answers, installs the queue,
 * then points libcups at the socket through CUPS_SERVER and checks that Qt sees the queue as
 * default. The member functions then run CUPS client programs against the socket and read the PDF
 * files cups-pdf writes. serveurCups and pourquoiSansCups share one per-process state, so
 * whichever is called first starts the server.
 */
#include "ServeurCups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace miravel::test {

namespace {

// Debian's places, which cupsd is given since its own defaults are the system's folders.
const QString kServerBin = QStringLiteral("/usr/lib/cups");
const QString kDataDir = QStringLiteral("/usr/share/cups");
const QString kPiloteCupsPdf = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kPpdCupsPdf = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
// cups-pdf reads /etc/cups/cups-pdf-<NAME>.conf, NAME being the path of the queue's device URI
// (cups-pdf:/NAME), and /etc/cups/cups-pdf.conf otherwise: that folder is compiled in.
const QString kConfigurationsCupsPdf = QStringLiteral("/etc/cups");
constexpr int kLignesDeJournal = 15;
constexpr int kAttenteDemarrageMs = 10000;
constexpr int kAttenteTravauxMs = 30000;

QString executable(const QString& nom) {
    // Falls back to /usr/sbin and /usr/bin when PATH does not find the program; empty when neither
    // does.
    QString chemin = QStandardPaths::findExecutable(nom);
    if (chemin.isEmpty())
        chemin = QStandardPaths::findExecutable(
            nom, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return chemin;
}

bool ecrire(const QString& chemin, const QString& contenu) {
    QFile f(chemin);
    // True only when the file opens truncated, every byte of the UTF-8 text is written and the
    // flush succeeds.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(contenu.toUtf8()) == contenu.toUtf8().size() && f.flush();
}

QString finDe(const QString& journal) {
    return finDuJournal(journal, kLignesDeJournal);
}

struct Sortie {
    bool reussi = false;
    QString texte; // the output, or why it failed
};

Sortie lancer(const QString& programme, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, arguments);
    // Output and errors come back as one text. A program still running after 30 s is killed; a
    // crash or a non-zero code also counts as failure, the text then carrying the code and the
    // output.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {false, QStringLiteral("%1 %2 : ne s'est pas terminé (%3)")
                           .arg(programme, arguments.join(u' '), p.errorString())};
    }
    const QString sortie = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {false, QStringLiteral("%1 %2 : code %3 : %4")
                           .arg(programme, arguments.join(u' '))
                           .arg(p.exitCode())
                           .arg(sortie)};
    return {true, sortie};
}

// What is missing for the server, with the Debian package that brings it; empty when nothing.
QString manquants() {
    const struct {
        QString chemin;
        const char* paquet;
    } requis[] = {
        {executable(QStringLiteral("cupsd")), "cups-daemon"},
        {executable(QStringLiteral("lpadmin")), "cups-client"},
        {executable(QStringLiteral("lpstat")), "cups-client"},
        {kServerBin + QStringLiteral("/filter/pdftopdf"), "cups-filters"},
        {executable(QStringLiteral("pdftocairo")), "poppler-utils"},
        {kPiloteCupsPdf, "printer-driver-cups-pdf"},
        {kPpdCupsPdf, "printer-driver-cups-pdf"},
    };
    QStringList manque;
    for (const auto& r : requis)
        if (r.chemin.isEmpty() || !QFileInfo::exists(r.chemin))
            manque << QString::fromLatin1(r.paquet);
    // cups-client and printer-driver-cups-pdf are each listed twice: with lpadmin and lpstat both
    // missing, the message still reads installer cups-client once.
    manque.removeDuplicates();
    return manque.isEmpty() ? QString()
                            : QStringLiteral("installer %1").arg(manque.join(QStringLiteral(", ")));
}

// Debian's AppArmor profile for cups-pdf lets it read /etc/cups/cups-pdf.conf only: confined, it
// would ignore the queue's configuration and write into root's home.
bool cupsPdfConfine() {
    QFile profils(QStringLiteral("/sys/kernel/security/apparmor/profiles"));
    // The profile list holds one line per profile with its mode; only the driver's path followed
    // by (enforce) counts as confined, so a profile in complain mode lets the server start.
    return profils.open(QIODevice::ReadOnly) &&
           profils.readAll().contains(kPiloteCupsPdf.toUtf8() + " (enforce)");
}

} // namespace

struct DemarrageCups {
    static std::unique_ptr<ServeurCups> demarrer(QString& pourquoi);
};

std::unique_ptr<ServeurCups> DemarrageCups::demarrer(QString& pourquoi) {
    if (::geteuid() != 0) {
        pourquoi = QStringLiteral("lancé sans être root : cupsd doit lancer le pilote cups-pdf en "
                                  "root, et la configuration de sa file s'écrit dans %1")
                       .arg(kConfigurationsCupsPdf);
        return nullptr;
    }
    if (const QString manque = manquants(); !manque.isEmpty()) {
        pourquoi = manque;
        return nullptr;
    }
    if (cupsPdfConfine()) {
        pourquoi = QStringLiteral("AppArmor confine %1 : il ne lirait pas la configuration de la "
                                  "file et écrirait dans le dossier de root")
                       .arg(kPiloteCupsPdf);
        return nullptr;
    }
    // The lp group is given the folders that cupsd's filters must reach.
    const group* lp = ::getgrnam("lp");
    if (!lp) {
        pourquoi = QStringLiteral("pas de groupe « lp » pour les filtres de cupsd");
        return nullptr;
    }

    std::string modele = "/tmp/miravel-cups-XXXXXX";
    if (!::mkdtemp(modele.data())) {
        pourquoi = QStringLiteral("dossier temporaire impossible dans /tmp : %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    std::unique_ptr<ServeurCups> serveur(new ServeurCups);
    serveur->dossier_ = QFile::decodeName(modele.c_str());
    serveur->proprietaire_ = ::getpid();
    // A name of its own, so that its cups-pdf configuration meets no other.
    serveur->file_ = QStringLiteral("miravel-essai-") + serveur->dossier_.section(u'-', -1);
    serveur->configurationPdf_ =
        QStringLiteral("%1/cups-pdf-%2.conf").arg(kConfigurationsCupsPdf, serveur->file_);
    const QString d = serveur->dossier_;

    // cupsd's filters run as lp: they cross the folder and use the spool, the temporary files
    // and the cache.
    bool pret = ::chmod(modele.c_str(), 0755) == 0;
    const struct {
        const char* nom;
        mode_t mode;
        bool groupeLp;
    } dossiers[] = {{"conf", 0755, true},  {"spool", 0710, true},      {"tmp", 01770, true},
                    {"cache", 0770, true}, {"etat", 0755, true},       {"journaux", 0755, false},
                    {"pdf", 0755, false},  {"spool-pdf", 0755, false}, {"tmp-gs", 0755, false}};
    for (const auto& s : dossiers) {
        const std::string chemin = modele + '/' + s.nom;
        // chmod repeats the mode because mkdir's is masked by the umask: 01770 under umask 022
        // would become 01750. pret stops the chain at the first failure, so errno is still the one
        // that call set.
        pret = pret && ::mkdir(chemin.c_str(), s.mode) == 0 &&
               ::chmod(chemin.c_str(), s.mode) == 0 &&
               (!s.groupeLp || ::chown(chemin.c_str(), 0, lp->gr_gid) == 0);
    }
    // Every place cupsd writes to is under the folder; ServerBin and DataDir point at the
    // installed filters and data.
    pret = pret &&
           ecrire(d + QStringLiteral("/conf/cups-files.conf"),
                  QStringLiteral("ServerRoot %1/conf\n"
                                 "RequestRoot %1/spool\n"
                                 "TempDir %1/tmp\n"
                                 "CacheDir %1/cache\n"
                                 "StateDir %1/etat\n"
                                 "ServerBin %2\n"
                                 "DataDir %3\n"
                                 "DocumentRoot %3/doc-root\n"
                                 "ErrorLog %1/journaux/error_log\n"
                                 "AccessLog %1/journaux/access_log\n"
                                 "PageLog %1/journaux/page_log\n"
                                 "Printcap %1/printcap\n"
                                 "User lp\n"
                                 "Group lp\n"
                                 "SystemGroup root\n")
                      .arg(d, kServerBin, kDataDir)) &&
           // Only the socket, nothing announced, and anyone on this machine may do anything:
           // the tests stop and delete the queue.
           ecrire(d + QStringLiteral("/conf/cupsd.conf"),
                  QStringLiteral("Listen %1\n"
                                 "Browsing Off\n"
                                 "BrowseLocalProtocols none\n"
                                 "WebInterface No\n"
                                 "LogLevel info\n"
                                 "DefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n"
                                 "  JobPrivateAccess all\n  JobPrivateValues none\n"
                                 "  SubscriptionPrivateAccess all\n"
                                 "  SubscriptionPrivateValues none\n"
                                 "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                 "</Policy>\n")
                      .arg(serveur->socket())) &&
           // cups-pdf's files stay in the folder: the PDF, its spool, its log and ghostscript's
           // temporary files.
           ecrire(serveur->configurationPdf_,
                  QStringLiteral("Out %1/pdf\nAnonDirName %1/pdf\nSpool %1/spool-pdf\n"
                                 "Log %1/journaux\nGSTmp %1/tmp-gs\n")
                      .arg(d));
    if (!pret) {
        pourquoi = QStringLiteral("préparation de %1 impossible : %2")
                       .arg(d, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }

    // The watchdog starts cupsd, and stops it and removes its files once this process is gone.
    const std::string sortie = modele + "/journaux/cupsd";
    // The script starts cupsd in the background (-f keeps it in the foreground, so $! is its pid),
    // blocks on read until this process's end of the pipe closes, then kills cupsd, waits for it
    // and removes the folder and the queue's cups-pdf configuration. From here on, any early
    // return destroys serveur, whose Gardien then triggers that cleanup.
    serveur->gardien_ =
        Gardien::lancer("d=$1; conf=$2; shift 2; \"$@\" & p=$!; read ligne; kill $p; wait $p; "
                        "rm -rf -- \"$d\" \"$conf\"",
                        {modele, cheminLocal(serveur->configurationPdf_),
                         cheminLocal(executable(QStringLiteral("cupsd"))), "-f", "-c",
                         cheminLocal(d + QStringLiteral("/conf/cupsd.conf")), "-s",
                         cheminLocal(d + QStringLiteral("/conf/cups-files.conf"))},
                        sortie, pourquoi);
    if (!serveur->gardien_)
        return nullptr;

    const QString lpstat = executable(QStringLiteral("lpstat"));
    QElapsedTimer attente;
    attente.start();
    // lpstat -r says whether the scheduler runs, and succeeds either way.
    while (lancer(lpstat, {QStringLiteral("-h"), serveur->socket(), QStringLiteral("-r")}).texte !=
           QStringLiteral("scheduler is running")) {
        if (attente.elapsed() > kAttenteDemarrageMs) {
            pourquoi = QStringLiteral("cupsd ne répond pas sur %1 ; %2 ; %3")
                           .arg(serveur->socket(), finDe(QFile::decodeName(sortie.c_str())),
                                serveur->finDesJournaux());
            return nullptr;
        }
        QThread::msleep(20);
    }
    if (const QString refus = serveur->installerFile(); !refus.isEmpty()) {
        pourquoi = QStringLiteral("file « %1 » impossible : %2 ; %3")
                       .arg(serveur->file_, refus, serveur->finDesJournaux());
        return nullptr;
    }
    // Set only once the queue exists, then checked through Qt at once: libcups reads it once per
    // thread, so if anything looked for a printer earlier, Qt names another default and the server
    // is refused.
    qputenv("CUPS_SERVER", QFile::encodeName(serveur->socket()));
    const QString parDefaut = QPrinterInfo::defaultPrinterName();
    if (parDefaut != serveur->file_) {
        pourquoi = QStringLiteral("Qt ne voit pas la file « %1 » comme imprimante par défaut "
                                  "(« %2 ») : ce programme a cherché une imprimante avant de "
                                  "démarrer le serveur")
                       .arg(serveur->file_, parDefaut);
        return nullptr;
    }
    return serveur;
}

ServeurCups::~ServeurCups() {
    // A fork of the test program that ends normally must not stop the parent's server; without
    // a watchdog, its files are removed here.
    if (::getpid() != proprietaire_ || gardien_)
        return;
    QFile::remove(configurationPdf_);
    QDir(dossier_).removeRecursively();
}

QString ServeurCups::socket() const {
    return dossier_ + QStringLiteral("/cups.sock");
}

QString ServeurCups::dossierPdf() const {
    return dossier_ + QStringLiteral("/pdf");
}

std::optional<QString> ServeurCups::commande(const QString& programme,
                                             const QStringList& arguments) const {
    const Sortie s =
        lancer(executable(programme), QStringList{QStringLiteral("-h"), socket()} + arguments);
    if (!s.reussi) {
        ADD_FAILURE() << s.texte.toStdString() << "\n" << finDesJournaux().toStdString();
        return std::nullopt;
    }
    return s.texte;
}

QString ServeurCups::installerFile() const {
    const QString lpadmin = executable(QStringLiteral("lpadmin"));
    // The PDF keep the text, for the tests to read: ghostscript, the renderer otherwise, loses
    // the fonts' characters on the way to PostScript. The file takes the job's title.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("-p"), file_, QStringLiteral("-E"), QStringLiteral("-v"),
                      QStringLiteral("cups-pdf:/") + file_, QStringLiteral("-P"), kPpdCupsPdf,
                      QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo"),
                      QStringLiteral("-o"), QStringLiteral("TitlePref=1")},
          QStringList{QStringLiteral("-d"), file_}}) {
        const Sortie s = lancer(lpadmin, QStringList{QStringLiteral("-h"), socket()} + arguments);
        if (!s.reussi)
            return s.texte;
    }
    return {};
}

namespace {
int numeroDeTravail(const QString& pdf) {
    static const QRegularExpression numero(QStringLiteral("-job_(\\d+)\\.pdf$"));
    // The number before .pdf: Releve-job_12.pdf gives 12, and a name without it gives 0. Sorting
    // by it puts job_9 before job_10, which text order would not.
    return numero.match(pdf).captured(1).toInt();
}
} // namespace

QStringList ServeurCups::pdfEcrits(int attendus) const {
    const QString lpstat = executable(QStringLiteral("lpstat"));
    QElapsedTimer attente;
    attente.start();
    QStringList pdf;
    for (;;) {
        // The folder is listed before lpstat is asked. The loop ends when the queue has no
        // unfinished job and enough files are there, or after 30 s, polling every 50 ms.
        pdf = QDir(dossierPdf()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        const Sortie enCours =
            lancer(lpstat, {QStringLiteral("-h"), socket(), QStringLiteral("-W"),
                            QStringLiteral("not-completed"), QStringLiteral("-o"), file_});
        if ((enCours.reussi && enCours.texte.isEmpty() && pdf.size() >= attendus) ||
            attente.elapsed() > kAttenteTravauxMs)
            break;
        QThread::msleep(50);
    }
    std::ranges::sort(pdf, {}, numeroDeTravail);
    for (QString& f : pdf)
        f = QDir(dossierPdf()).filePath(f);
    if (pdf.size() < attendus)
        ADD_FAILURE() << "cups-pdf a écrit " << pdf.size() << " PDF sur " << attendus
                      << " attendus dans " << dossierPdf().toStdString() << "\n"
                      << finDesJournaux().toStdString();
    return pdf;
}

void ServeurCups::oublierPdf() const {
    for (const QString& f : QDir(dossierPdf()).entryList(QDir::Files))
        QFile::remove(QDir(dossierPdf()).filePath(f));
}

QString ServeurCups::finDesJournaux() const {
    // The cups-pdf log under journaux is named after the queue, the folder being the one the Log
    // line of the queue's configuration gives.
    return finDe(dossier_ + QStringLiteral("/journaux/error_log")) + u'\n' +
           finDe(dossier_ + QStringLiteral("/journaux/cups-pdf-%1_log").arg(file_));
}

const ServeurCups* serveurCups() {
    // Both accessors read the same static state, so the server starts once, on whichever is called
    // first.
    return serveurDuProcessus(&DemarrageCups::demarrer).serveur.get();
}

QString pourquoiSansCups() {
    return serveurDuProcessus(&DemarrageCups::demarrer).pourquoi;
}

} // namespace miravel::test
