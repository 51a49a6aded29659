/*
 * Registers "Statis"; each load builds a new screen bound to the platform.
 */
#include "FormesStatis.h"

#include "RegistreFormes.h"
#include "Statis.h"

namespace miravel {

void enregistrerFormesStatis(RegistreFormes& r, Plateforme& p) {
    r.enregistrer(QStringLiteral("Statis"), [&p] { return std::make_unique<Statis>(p); });
}

} // namespace miravel
