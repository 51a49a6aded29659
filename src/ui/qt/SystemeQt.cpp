#include "SystemeQt.h"

#include "Forme.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace miravel {

bool SystemeQt::lancerProgramme(const QString& programme, const QStringList& arguments) {
    return QProcess::startDetached(programme, arguments);
}

bool SystemeQt::ouvrirAdresse(const QString& adresse) {
    const QUrl url = QUrl::fromUserInput(adresse, QString(), QUrl::AssumeLocalFile);
    return QDesktopServices::openUrl(url);
}

bool SystemeQt::programmeExiste(const QString& programme) const {
    return !QStandardPaths::findExecutable(programme).isEmpty();
}

QSize SystemeQt::ecranEnTwips() const {
    const QScreen* ecran = QGuiApplication::primaryScreen();
    const QSize pixels = ecran ? ecran->size() : QSize(800, 600);
    return pixels * kTwipsParPixel;
}

} // namespace miravel
