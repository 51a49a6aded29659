/*
 * Hooks a password prompt into the engine for the lifetime of one object, and unhooks it when that
 * object is destroyed.
 */
#include "MotDePasse.h"

#include "Configuration.h"
#include "Dialogues.h"

namespace miravel {

DemandeDeMotDePasse::DemandeDeMotDePasse(Dialogues& dialogues) {
    // The callback holds dialogues by reference, so the Dialogues object must outlive this one.
    // The destructor installs an empty function in its place.
    moteur::definirDemandeMotDePasse([&dialogues](const QString& nomAffiche) {
        return dialogues.MotDePasse(
            QStringLiteral("Le serveur de l'enquête partagée « %1 » demande un mot de passe.\n"
                           "Tapez-le : il n'est gardé qu'en mémoire, jusqu'à la fin du "
                           "programme, et n'est écrit nulle part.")
                .arg(nomAffiche),
            QStringLiteral("MOT DE PASSE"));
    });
}

DemandeDeMotDePasse::~DemandeDeMotDePasse() {
    moteur::definirDemandeMotDePasse({});
}

} // namespace miravel
