// Temporary files beside the file they will become, and what dead processes left of them.

#include "FichiersTemporaires.h"

#include "Disque.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace miravel {

namespace {

const QRegularExpression& motifTemporaire() {
    static const QRegularExpression motif(
        QStringLiteral(R"(^~.+\.([1-9][0-9]{0,9})-(?:0|[1-9][0-9]{0,9})\.tmp(?:-journal)?$)"));
    return motif;
}

} // namespace

QString nomTemporaire(const QString& nom) {
    const QFileInfo info(nom);
    QString candidat;
    for (int n = 0;; ++n) {
        // One pass: a name holding "%1" must not be substituted again.
        candidat = info.dir().filePath(QStringLiteral("~%1.%2-%3.tmp")
                                           .arg(info.fileName(),
                                                QString::number(QCoreApplication::applicationPid()),
                                                QString::number(n)));
        if (!QFileInfo::exists(candidat) && !QFileInfo::exists(candidat + "-journal"))
            return candidat;
    }
}

bool estFichierTemporaire(const QString& nom) {
    return motifTemporaire().match(nom).hasMatch();
}

void effacerRestesDeCreations(const QString& dossier) {
    const QDir d(dossier);
    for (const QString& nom :
         d.entryList({QStringLiteral("~*.tmp"), QStringLiteral("~*.tmp-journal")},
                     QDir::Files | QDir::NoSymLinks)) {
        const auto trouve = motifTemporaire().match(nom);
        // Best effort: what another user left and this one cannot remove simply stays.
        if (trouve.hasMatch() && disque::processusDisparu(trouve.captured(1).toLongLong()))
            disque::supprimer(d.filePath(nom));
    }
}

} // namespace miravel
