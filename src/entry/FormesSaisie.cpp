/*
 * Registers the Menu screen as "Menu"; its factory keeps a reference to the platform.
 */
#include "FormesSaisie.h"

#include "Menu.h"
#include "RegistreFormes.h"

namespace miravel {

void enregistrerFormesSaisie(RegistreFormes& r, Plateforme& p) {
    r.enregistrer(QStringLiteral("Menu"), [&p] { return std::make_unique<Menu>(p); });
}

} // namespace miravel
