/*
 * Registers the backup screen under the name "Sauve", built on the given platform.
 */
#include "FormesSauve.h"

#include "RegistreFormes.h"
#include "Sauve.h"

namespace miravel {

void enregistrerFormesSauve(RegistreFormes& r, Plateforme& p) {
    r.enregistrer(QStringLiteral("Sauve"), [&p] { return std::make_unique<Sauve>(p); });
}

} // namespace miravel
