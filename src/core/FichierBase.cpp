/*
 * Keeps the current survey's name as the only line of the file kFichierBase, through ecrireLignes
 * and lireLignes; a missing or empty file, or an empty first line, reads as no survey.
 */
#include "FichierBase.h"

#include "FichiersTexte.h"

namespace miravel {

std::optional<QString> ecrireBase(const QString& nomEnquete) {
    return ecrireLignes(QString::fromUtf8(kFichierBase), {nomEnquete});
}

std::optional<QString> viderBase() {
    return ecrireLignes(QString::fromUtf8(kFichierBase), {});
}

std::optional<QString> lireBase() {
    const auto lignes = lireLignes(QString::fromUtf8(kFichierBase));
    if (!lignes || lignes->isEmpty() || lignes->first().isEmpty())
        return std::nullopt;
    return lignes->first();
}

void supprimerBase() {
    supprimerFichier(QString::fromUtf8(kFichierBase));
}

} // namespace miravel
