#include "FormesShell.h"

#include "AuRevoir.h"
#include "ChoixBase.h"
#include "Copyright.h"
#include "Fond.h"
#include "MDIForm1.h"
#include "RegistreFormes.h"

// The pictures live in a static library: they must be registered by hand.
static void initialiserRessources() {
    Q_INIT_RESOURCE(miravel);
}

namespace miravel {

namespace {
template <class F> void enregistrer(RegistreFormes& r, Plateforme& p, const char* nom) {
    r.enregistrer(QString::fromUtf8(nom), [&p] { return std::make_unique<F>(p); });
}
} // namespace

void enregistrerFormesShell(RegistreFormes& r, Plateforme& p) {
    initialiserRessources();
    enregistrer<Copyright>(r, p, "Copyright");
    enregistrer<Fond>(r, p, "Fond");
    enregistrer<MDIForm1>(r, p, "MDIForm1");
    enregistrer<ChoixBase>(r, p, "ChoixBase");
    enregistrer<AuRevoir>(r, p, "AuRevoir");
}

} // namespace miravel
