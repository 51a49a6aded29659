#include "SystemeQt.h"

#include "Forme.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace miravel {

SystemeQt::SystemeQt(QString outil) : outil_(std::move(outil)) {}

QString SystemeQt::cheminOutil(const QString& construit) {
    const QString nom = QStringLiteral("miravel-outil");
    const QString voisin = QDir(QCoreApplication::applicationDirPath()).filePath(nom);
    if (QFileInfo(voisin).isExecutable())
        return voisin;
    if (!construit.isEmpty() && QFileInfo(construit).isExecutable())
        return construit;
    return nom;
}

bool SystemeQt::lancerProgramme(const QString& programme, const QStringList& arguments) {
    return QProcess::startDetached(programme, arguments);
}

bool SystemeQt::ouvrirAdresse(const QString& adresse) {
    const QUrl url = QUrl::fromUserInput(adresse, QString(), QUrl::AssumeLocalFile);
#ifdef Q_OS_LINUX
    // Qt hands the address to xdg-open and calls it opened once xdg-open has started, even when
    // it then finds no browser: its answer is awaited a moment instead.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return false;
    auto* ouverture = new QProcess(QCoreApplication::instance());
    ouverture->setStandardOutputFile(QProcess::nullDevice());
    ouverture->setStandardErrorFile(QProcess::nullDevice());
    ouverture->start(xdgOpen, {url.toString()});
    if (!ouverture->waitForStarted(2000)) {
        ouverture->deleteLater();
        return false;
    }
    // Without a desktop xdg-open may run as long as the browser it started: still running,
    // it found one.
    if (!ouverture->waitForFinished(1500)) {
        QObject::connect(ouverture, &QProcess::finished, ouverture, &QObject::deleteLater);
        return true;
    }
    ouverture->deleteLater();
    return ouverture->exitStatus() == QProcess::NormalExit && ouverture->exitCode() == 0;
#else
    return QDesktopServices::openUrl(url);
#endif
}

bool SystemeQt::programmeExiste(const QString& programme) const {
    return !QStandardPaths::findExecutable(programme).isEmpty();
}

TacheSuivie SystemeQt::suivreOutil(const QString& titre, const QString& texte,
                                   const QStringList& arguments) {
    TacheSuivie tache;
    QProcess outil;
    outil.setProgram(outil_);
    outil.setArguments(arguments);
    // No range until the tool gives its first count: the bar then shows that it works.
    QProgressDialog fenetre(texte, QStringLiteral("Arrêter"), 0, 0);
    fenetre.setWindowTitle(titre);
    fenetre.setWindowModality(Qt::ApplicationModal);
    // Above the program's full-screen windows, as its questions are.
    fenetre.setWindowFlag(Qt::WindowStaysOnTopHint);
    fenetre.setAutoClose(false);
    fenetre.setAutoReset(false);
    fenetre.setMinimumDuration(0);
    QByteArray recu;
    const auto lire = [&] {
        recu += outil.readAllStandardOutput();
        for (qsizetype fin = recu.indexOf('\n'); fin >= 0; fin = recu.indexOf('\n')) {
            const QString ligne = QString::fromUtf8(recu.left(fin));
            recu.remove(0, fin + 1);
            if (const auto avancement = lireAvancement(ligne)) {
                fenetre.setMaximum(1000);
                fenetre.setValue(pourMille(*avancement));
            } else {
                tache.lignes << ligne;
            }
        }
    };
    QEventLoop boucle;
    QObject::connect(&outil, &QProcess::readyReadStandardOutput, &fenetre, lire);
    QObject::connect(&outil, &QProcess::finished, &boucle, &QEventLoop::quit);
    QObject::connect(&fenetre, &QProgressDialog::canceled, &fenetre, [&] {
        tache.arretee = true;
        fenetre.setLabelText(QStringLiteral("Arrêt en cours : ce qui était commencé est défait…"));
        outil.terminate();
        // A tool that does not stop within a while is ended; the next creation in the folder
        // removes what it leaves.
        QTimer::singleShot(30000, &outil, &QProcess::kill);
    });
    outil.start();
    if (!outil.waitForStarted())
        return tache;
    tache.lancee = true;
    fenetre.show();
    if (outil.state() != QProcess::NotRunning)
        boucle.exec();
    lire();
    tache.erreur = QString::fromUtf8(outil.readAllStandardError());
    tache.code = outil.exitStatus() == QProcess::NormalExit ? outil.exitCode() : -1;
    return tache;
}

QSize SystemeQt::ecranEnTwips() const {
    const QScreen* ecran = QGuiApplication::primaryScreen();
    const QSize pixels = ecran ? ecran->size() : QSize(800, 600);
    return pixels * kTwipsParPixel;
}

} // namespace miravel
