/*
 * Finds Qt's French translation file in Qt's own translations folder and installs it on the
 * running application. The installed translator carries an object name, so a later call recognises
 * it and installs nothing more.
 */
#include "Traductions.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace miravel {

namespace {
const QString kNomTraducteur = QStringLiteral("qtbase_fr");
}

QString fichierTraductionsQt() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(kNomTraducteur + QStringLiteral(".qm"));
}

bool installerTraductionsQt() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    // A translator already installed by an earlier call is found by its name among the
    // application's direct children.
    if (application->findChild<QTranslator*>(kNomTraducteur, Qt::FindDirectChildrenOnly))
        return true;
    auto traducteur = std::make_unique<QTranslator>();
    // On either failure the unique_ptr deletes the translator, so nothing is left behind and Qt
    // keeps its own texts.
    if (!traducteur->load(fichierTraductionsQt()) ||
        !QCoreApplication::installTranslator(traducteur.get()))
        return false;
    // The name is what a later call looks for.
    traducteur->setObjectName(kNomTraducteur);
    traducteur->setParent(application); // the application deletes it last
    // The application is now the owner, so the unique_ptr must let go or the translator would be
    // deleted twice.
    traducteur.release();
    return true;
}

} // namespace miravel
