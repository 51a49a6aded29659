/*
 * Registers one factory per list model, so that each load by name builds a fresh EditeurListe on
 * that model.
 */
#include "FormesListes.h"

#include "EditeurListe.h"
#include "RegistreFormes.h"

namespace miravel {

void enregistrerFormesListes(RegistreFormes& r, Plateforme& p) {
    for (const ModeleListe* m : {&modeleQuestion(), &modeleTravail(), &modeleLoisirs()})
        r.enregistrer(m->nomForme, [&p, m] { return std::make_unique<EditeurListe>(p, *m); });
}

} // namespace miravel
