#include "FeuilleImprimee.h"

#include "Enquete.h"
#include "Imprimante.h"

#include <QFileInfo>

namespace miravel {

namespace {
constexpr int kColonne = 10;
constexpr int kLignesParPage = 50;
constexpr int kLignesDeMarge = 4;
} // namespace

void imprimerFeuille(Imprimante& imprimante, const QStringList& lignes, const QString& titre) {
    imprimante.StartDoc(titre);
    imprimante.setFontName(QStringLiteral("Arial"));
    imprimante.setFontSize(12);
    imprimante.setFontBold(true);
    // These margin lines are printed before the counter starts, so they are not part of the 50
    // lines per page.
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

void imprimerExemplaires(Imprimante& imprimante, const QStringList& lignes, const QString& titre,
                         int exemplaires) {
    // Each copy is a complete StartDoc…EndDoc document. With zero or fewer copies, only the begin
    // and finish calls are made.
    imprimante.commencerExemplaires();
    for (int copie = 0; copie < exemplaires; ++copie)
        imprimerFeuille(imprimante, lignes, titre);
    imprimante.finirExemplaires();
}

namespace {
// A shared survey uses its display name. For a file, only an .mdb suffix is dropped, in any case:
// "x.y.MDB" gives "x.y", while "x.txt" stays "x.txt".
QString nomSansExtension(const QString& enquete) {
    if (estEnquetePartagee(enquete))
        return nomEnqueteAffiche(enquete);
    const QFileInfo fichier(enquete);
    return fichier.suffix().compare(QStringLiteral("mdb"), Qt::CaseInsensitive) == 0
               ? fichier.completeBaseName()
               : fichier.fileName();
}
} // namespace

QString titreImpression(const QString& contenu, const QString& enquete, const QDate& jour) {
    return QStringLiteral("%1 %2 %3")
        .arg(contenu, nomSansExtension(enquete), jour.toString(QStringLiteral("yyyy-MM-dd")));
}

// This variant adds the time, as in "2026-12-13 10h42".
QString titreImpression(const QString& contenu, const QString& enquete, const QDateTime& moment) {
    return QStringLiteral("%1 %2 %3")
        .arg(contenu, nomSansExtension(enquete),
             moment.toString(QStringLiteral("yyyy-MM-dd HH'h'mm")));
}

} // namespace miravel
