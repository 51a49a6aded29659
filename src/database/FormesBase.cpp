#include "FormesBase.h"

#include "Creerbase.h"
#include "RegistreFormes.h"

// The picture lives in a static library: it must be registered by hand.
static void initialiserRessources() {
    Q_INIT_RESOURCE(creerbase);
}

namespace miravel {

void enregistrerFormesBase(RegistreFormes& r, Plateforme& p) {
    initialiserRessources();
    r.enregistrer(QStringLiteral("Creerbase"), [&p] { return std::make_unique<Creerbase>(p); });
}

} // namespace miravel
