#include "FeuilleImprimee.h"

#include "Imprimante.h"

namespace miravel {

namespace {
constexpr int kColonne = 10;
constexpr int kLignesParPage = 50;
constexpr int kLignesDeMarge = 4;
} // namespace

void imprimerFeuille(Imprimante& imprimante, const QStringList& lignes) {
    imprimante.setFontName(QStringLiteral("Arial"));
    imprimante.setFontSize(12);
    imprimante.setFontBold(true);
    for (int i = 0; i < kLignesDeMarge; ++i)
        imprimante.imprimerLigne(QString());
    // The top margin is not counted: the 50 lines of a page are the sheet's own.
    for (qsizetype i = 1; i < lignes.size(); ++i) {
        imprimante.imprimerLigne(lignes[i].trimmed(), kColonne);
        if (i % kLignesParPage == 0)
            imprimante.NewPage();
    }
    imprimante.imprimerLigne(QString());
    imprimante.EndDoc();
}

} // namespace miravel
