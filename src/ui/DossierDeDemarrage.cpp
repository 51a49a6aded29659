/*
 * Makes the usual working folder current, taken from the environment variable or else the home
 * folder. A refusal from preparation, or a failure to enter the folder, is shown and stops the
 * program with false. When preparation asks for the demo survey, miravel-outil is run through
 * Systeme and followed. Its failure is reported, but start-up still returns true.
 */
#include "DossierDeDemarrage.h"

#include "Dialogues.h"
#include "DossierHabituel.h"
#include "Systeme.h"
#include "Textes.h"

#include <QDir>

namespace miravel {

bool entrerDansLeDossierHabituel(Dialogues& dialogues, Systeme& systeme) {
    const QString dossier =
        dossierHabituel(qEnvironmentVariable(kVariableDossierHabituel), QDir::homePath());
    const PreparationDossier preparation = preparerDossierHabituel(dossier);
    // A refusal from preparation wins; entering the folder is only tried when there is none, so
    // the user sees the first cause.
    std::optional<QString> refus = preparation.refus;
    if (!refus && !QDir::setCurrent(dossier))
        refus = QStringLiteral("Miravel ne peut pas entrer dans son dossier de travail %1.")
                    .arg(guillemets(dossier));
    if (refus) {
        dialogues.MsgBox(*refus + QStringLiteral("\n\nMiravel s'arrête."));
        return false;
    }
    if (!preparation.enqueteDemo)
        return true;
    const QString demo = QString::fromLatin1(kEnqueteDemo);
    const TacheSuivie tache =
        systeme.suivreOutil(QStringLiteral("Enquête de démonstration"),
                            QStringLiteral("Création de l'enquête de démonstration %1 dans %2…")
                                .arg(guillemets(demo), guillemets(dossier)),
                            argumentsEnqueteDemo());
    // A task marked stopped, or one that was launched and exited with code 0, needs no message.
    if (tache.arretee || (tache.lancee && tache.code == 0))
        return true;
    // The reason given is the tool's trimmed error text when it ran, or a fixed sentence when it
    // could not be launched. An empty error becomes a third fixed sentence, so the box never ends
    // with a blank reason.
    QString pourquoi = tache.lancee ? tache.erreur.trimmed()
                                    : QStringLiteral("miravel-outil n'a pas pu être lancé.");
    if (pourquoi.isEmpty())
        pourquoi = QStringLiteral("miravel-outil s'est arrêté sans dire pourquoi.");
    dialogues.MsgBox(QStringLiteral("L'enquête de démonstration %1 n'a pas pu être créée :\n%2\n\n"
                                    "Miravel démarre sans elle.")
                         .arg(guillemets(demo), pourquoi));
    return true;
}

} // namespace miravel
