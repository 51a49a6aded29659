// Making a shared survey, and replacing one by another as a whole, for a survey file
// published again.

#include "MoteurPostgresInterne.h"

namespace miravel::moteur {

void BasePostgres::remplacerPar(const QString& adresse, Database& source) {
    const auto base = ouvrir(adresse, ModeOuverture::Verification); // its tables are dropped
    ConnexionPg& cx = base->cx();
    EcriturePg ecriture(cx);
    // Held until the commit: a second publication waits for this one instead of dropping
    // tables this one has just made.
    cx.executer(
        QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(cx.citer(kTableMarque)));
    for (const QString& table : base->tables()) {
        oublierLesComptesPg(cx, table);
        oublierLesGroupesPg(cx, table);
        cx.executer(QStringLiteral("DROP TABLE %1").arg(cx.citer(table)));
    }
    copierTables(source, *base);
    tenirLesGroupesDemandes(*base);
    ecriture.valider();
    base->Close();
}

} // namespace miravel::moteur

namespace miravel {

void creerSurServeur(const QString& adresse, const std::function<void(Database&)>& remplir) {
    moteur::BasePostgres::creerAvec(adresse, remplir);
}

void remplacerSurServeur(const QString& adresse, Database& source) {
    moteur::BasePostgres::remplacerPar(adresse, source);
}

} // namespace miravel
