#include "DossierHabituel.h"

#include "Disque.h"
#include "Dossiers.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "Textes.h"

#include <QDir>
#include <QFileInfo>

namespace miravel {

QString dossierHabituel(const QString& variable, const QString& maison) {
    if (!variable.isEmpty())
        return QDir::cleanPath(QFileInfo(variable).absoluteFilePath());
    return QDir::cleanPath(QDir(maison).absoluteFilePath(QStringLiteral("Miravel")));
}

PreparationDossier preparerDossierHabituel(const QString& dossier) {
    if (const auto refus = creerDossiers(dossier))
        return {refus};
    // A folder it may read but not add to would leave the program without "BASE" nor any new
    // survey: said now rather than at the first thing the user does.
    if (const int code = disque::droitDEcrire(dossier))
        return {QStringLiteral("Miravel ne peut pas écrire dans son dossier de travail %1 : %2.")
                    .arg(guillemets(dossier), raisonSysteme(code, dossier))};
    return {std::nullopt, listerEnquetes(dossier).isEmpty()};
}

QStringList argumentsEnqueteDemo() {
    return {QStringLiteral("demo"), QString::fromLatin1(kEnqueteDemo), QStringLiteral("--fiches"),
            QStringLiteral("40"),   QStringLiteral("--graine"),        QStringLiteral("1")};
}

} // namespace miravel
