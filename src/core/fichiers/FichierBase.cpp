#include "FichierBase.h"

#include "Disque.h"
#include "FichiersTexte.h"

#include <QFile>
#include <cerrno>

namespace miravel {

namespace {

// A working folder on a write-protected medium cannot hold "BASE": the name chosen is kept in
// memory instead, so that its surveys can still be consulted (they open for reading). A "BASE"
// left there by an earlier run must then not be read in its place.
std::optional<QString> nomGardeEnMemoire;

bool dossierDeTravailProtege() {
    const int code = disque::droitDEcrire(QStringLiteral("."));
    return code == EACCES || code == EPERM || code == EROFS;
}

} // namespace

std::optional<QString> ecrireBase(const QString& nomEnquete) {
    nomGardeEnMemoire.reset();
    const auto refus = ecrireLignes(QString::fromUtf8(kFichierBase), {nomEnquete});
    if (refus && dossierDeTravailProtege()) {
        nomGardeEnMemoire = nomEnquete;
        return std::nullopt;
    }
    return refus;
}

std::optional<QString> viderBase() {
    nomGardeEnMemoire.reset();
    return ecrireLignes(QString::fromUtf8(kFichierBase), {});
}

std::optional<QString> lireBase() {
    if (nomGardeEnMemoire)
        return nomGardeEnMemoire;
    const auto lignes = lireLignes(QString::fromUtf8(kFichierBase));
    if (!lignes || lignes->isEmpty() || lignes->first().isEmpty())
        return std::nullopt;
    return lignes->first();
}

void supprimerBase() {
    nomGardeEnMemoire.reset();
    supprimerFichier(QString::fromUtf8(kFichierBase));
}

} // namespace miravel
