// Replacing a shared survey by another one as a whole, for a survey file published again.

#include "MoteurPostgresInterne.h"

namespace miravel::moteur {

void BasePostgres::remplacerPar(const QString& adresse, Database& source) {
    const auto base = ouvrir(adresse, Ouverture::Verification); // its tables are dropped
    ConnexionPg& cx = base->cx();
    EcriturePg ecriture(cx);
    // Held until the commit: a second publication waits for this one instead of dropping
    // tables this one has just made.
    cx.executer(
        QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(cx.citer(kTableMarque)));
    for (const QString& table : base->tables()) {
        oublierLesComptesPg(cx, table);
        cx.executer(QStringLiteral("DROP TABLE %1").arg(cx.citer(table)));
    }
    copierTables(source, *base);
    ecriture.valider();
    base->Close();
}

} // namespace miravel::moteur
