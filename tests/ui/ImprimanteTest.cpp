// With no printer installed, a document becomes a PDF in the working folder, and the user is
// told where it is.
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "qt/ImprimanteQt.h"

#include <QDir>
#include <QPrinterInfo>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

class Impression : public test::TestDansDossier {};

TEST_F(Impression, sansImprimanteChaqueDocumentDevientUnPdfDuDossier) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "une imprimante est installée ici";
    test::DialoguesScript dialogues;
    test::HorlogeRapide horloge;
    ImprimanteQt qt(dialogues, horloge);
    Imprimante& imprimante = qt;
    for (int document = 1; document <= 2; ++document) {
        dialogues.messageContenant(QStringLiteral("Impression du 2026-12-12"));
        imprimante.setFontName(QStringLiteral("Arial"));
        imprimante.setFontSize(12);
        imprimante.setFontBold(true);
        imprimante.imprimerLigne(QString());
        imprimante.imprimerLigne(QStringLiteral("Nom ----------------------------------"), 10);
        imprimante.NewPage();
        imprimante.imprimerLigne(QStringLiteral("Imprimer Le 12/12/2026"), 10);
        imprimante.EndDoc();
    }
    const QStringList pdf = QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pdf,
              (QStringList{"Impression du 2026-12-12 (2).pdf", "Impression du 2026-12-12.pdf"}));
    const QByteArray contenu = test::contenuFichier(pdf.last());
    EXPECT_TRUE(contenu.startsWith("%PDF"));
    EXPECT_EQ(contenu.count("/Type /Page\n") + contenu.count("/Type /Page "), 2);
}

} // namespace
