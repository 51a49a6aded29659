// With no printer installed, a document becomes a PDF in the working folder, and the user is
// told where it is.
#include "Confinement.h"
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "FeuilleImprimee.h"
#include "qt/EnvoiCups.h"
#include "qt/ImprimanteQt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

// Tests for ImprimanteQt when no printer is listed, and for the helpers around it. Each PDF test
// builds scripted dialogues and a fast clock and queues the messages it expects before printing.
// It then checks, through verifierTermine, that every queued message was shown. The tests also
// cover how files are named and numbered, a PDF the disk cannot hold, how a sheet's lines fall on
// pages (through a recording double), and the wording of messages about documents a queue did not
// print at once.
class Impression : public test::TestDansDossier {};

TEST_F(Impression, sansImprimanteChaqueDocumentDevientUnPdfDuDossier) {
    // The PDF fallback applies only when no printer is listed, so on a machine with one these
    // checks cannot hold.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "une imprimante est installée ici";
    test::DialoguesScript dialogues;
    test::HorlogeRapide horloge;
    ImprimanteQt qt(dialogues, horloge);
    // Printing goes through the Imprimante base reference, so the calls tested are those any
    // caller of the interface makes.
    Imprimante& imprimante = qt;
    for (int document = 1; document <= 2; ++document) {
        // One announcement is expected for each document, queued before that document ends; it
        // need only contain the title.
        dialogues.messageContenant(QStringLiteral("Impression du 2026-12-12"));
        imprimante.setFontName(QStringLiteral("Arial"));
        imprimante.setFontSize(12);
        imprimante.setFontBold(true);
        imprimante.imprimerLigne(QString());
        imprimante.imprimerLigne(QStringLiteral("Nom ----------------------------------"), 10);
        // The page break gives each document two pages, which the page count at the end checks.
        imprimante.NewPage();
        imprimante.imprimerLigne(QStringLiteral("Imprimer Le 12/12/2026"), 10);
        imprimante.EndDoc();
    }
    // Sorted by name, " (2)" comes before ".pdf" because a blank sorts before a dot, so the second
    // document's file is listed first and last() is the first document's.
    const QStringList pdf = QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pdf,
              (QStringList{"Impression du 2026-12-12 (2).pdf", "Impression du 2026-12-12.pdf"}));
    const QByteArray contenu = test::contenuFichier(pdf.last());
    EXPECT_TRUE(contenu.startsWith("%PDF"));
    // A page object appears as "/Type /Page" followed by a newline or a blank; "/Type /Pages" is
    // not counted, since an 's' follows.
    EXPECT_EQ(contenu.count("/Type /Page\n") + contenu.count("/Type /Page "), 2);
}

// A drawing has a page of its own, given the page's printable area; the lines after it go to
// the next page.
TEST_F(Impression, unDessinPrendSaPageEtLesLignesSuiventSurLaSuivante) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "une imprimante est installée ici";
    test::DialoguesScript dialogues;
    test::HorlogeRapide horloge;
    ImprimanteQt imprimante(dialogues, horloge);
    dialogues.messageContenant(QStringLiteral(".pdf"));
    QRectF zone;
    // The callback gets the painter and the printable area, keeps the area for the checks below
    // and fills its top-left quarter.
    imprimante.imprimerDessin([&](QPainter& peintre, const QRectF& page) {
        zone = page;
        peintre.fillRect(page.adjusted(0, 0, -page.width() / 2, -page.height() / 2), Qt::blue);
    });
    // A line printed after a drawing starts the next page, so the file must hold two pages.
    imprimante.imprimerLigne(QStringLiteral("Imprimer Le 12/12/2026"), 10);
    imprimante.EndDoc();
    dialogues.verifierTermine();
    // An A4 page at the printer's resolution, its margins aside: taller than wide.
    EXPECT_GT(zone.width(), 1000);
    EXPECT_GT(zone.height(), zone.width());
    const QStringList pdf = QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdf.size(), 1);
    const QByteArray contenu = test::contenuFichier(pdf.first());
    EXPECT_EQ(contenu.count("/Type /Page\n") + contenu.count("/Type /Page "), 2);
}

// A PDF is named after what it holds, by one rule for single documents and copies alike: the
// bare title, then (2), (3)... A set of copies is announced in one message naming their folder;
// nothing already there is written over, a link leading nowhere included.
TEST_F(Impression, unPdfPorteSonTitreEtLesExemplairesSontAnnoncesEnUneFois) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "une imprimante est installée ici";
    test::DialoguesScript dialogues;
    test::HorlogeRapide horloge;
    ImprimanteQt imprimante(dialogues, horloge);
    const QStringList feuille{QStringLiteral("titre"), QStringLiteral("ligne")};
    const QString formulaire = QStringLiteral("Formulaire ENQUETE 2026-12-12");
    // A set of two copies is announced in one message naming the folder and the first and last
    // file written.
    const auto annonce = [&](const QString& premier, const QString& dernier) {
        dialogues.message(
            QStringLiteral("Aucune imprimante n'est installée : les 2 exemplaires sont "
                           "enregistrés dans le dossier\n%1\nde « %2 » à « %3 ».")
                .arg(QDir::toNativeSeparators(QDir::currentPath()), premier, dernier));
    };
    // Nothing exists yet, so the first set takes the bare title and (2).
    annonce(formulaire + ".pdf", formulaire + " (2).pdf");
    imprimerExemplaires(imprimante, feuille, formulaire, 2);
    dialogues.verifierTermine();

    // (3) is held by an existing file and (5) by a link to a missing target, so the second set
    // must skip both and take (4) and (6).
    test::ecrireFichier(formulaire + " (3).pdf", "ancien");
    ASSERT_TRUE(QFile::link(QStringLiteral("ailleurs/absent.pdf"), formulaire + " (5).pdf"));
    annonce(formulaire + " (4).pdf", formulaire + " (6).pdf");
    imprimerExemplaires(imprimante, feuille, formulaire, 2);
    dialogues.verifierTermine();
    EXPECT_EQ(test::contenuFichier(formulaire + " (3).pdf"), "ancien");
    EXPECT_TRUE(QFileInfo(formulaire + " (5).pdf").isSymLink());
    // The link was not followed: its target's folder was never created.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("ailleurs")));

    // A sheet printed twice in the same minute, and a title a file name cannot hold.
    const QString statistiques = QStringLiteral("Statistiques ENQUETE 2026-12-12 10h42");
    // Each single document is announced with its full path; the second sheet of the same minute
    // takes (2), and the '/' and ':' of the last title become '-'.
    for (const QString& attendu :
         {statistiques + ".pdf", statistiques + " (2).pdf", QStringLiteral("a-b-c.pdf")}) {
        dialogues.message(
            QStringLiteral("Aucune imprimante n'est installée : le document est "
                           "enregistré dans\n%1")
                .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(attendu))));
    }
    imprimerFeuille(imprimante, feuille, statistiques);
    imprimerFeuille(imprimante, feuille, statistiques);
    imprimerFeuille(imprimante, feuille, QStringLiteral("a/b:c"));
    dialogues.verifierTermine();
    for (const QString& nom :
         {formulaire + ".pdf", formulaire + " (2).pdf", formulaire + " (4).pdf",
          formulaire + " (6).pdf", statistiques + " (2).pdf", QStringLiteral("a-b-c.pdf")})
        EXPECT_TRUE(test::contenuFichier(nom).startsWith("%PDF")) << nom.toStdString();
}

// Only the last extension goes (Ville.2026.mdb gives Ville.2026); a QDateTime adds hours and
// minutes as "10h42" and drops the seconds; an address gives the database's name, then the host in
// parentheses, without the user.
TEST(TitreImpression, nommeLeContenuLEnqueteSansExtensionEtLeMoment) {
    const QDate jour(2026, 12, 13);
    const QDateTime moment(jour, QTime(10, 42, 59));
    EXPECT_EQ(titreImpression(QStringLiteral("Formulaire"), QStringLiteral("ENQUETE.MDB"), jour),
              QStringLiteral("Formulaire ENQUETE 2026-12-13"));
    EXPECT_EQ(
        titreImpression(QStringLiteral("Statistiques"), QStringLiteral("Ville.2026.mdb"), moment),
        QStringLiteral("Statistiques Ville.2026 2026-12-13 10h42"));
    EXPECT_EQ(titreImpression(QStringLiteral("Formulaire"),
                              QStringLiteral("postgresql://anne@serveur.local/enquete_2027"), jour),
              QStringLiteral("Formulaire enquete_2027 (serveur.local) 2026-12-13"));
}

// A full disk cuts a PDF short without a word from Qt: the user is told, and no half file stays.
TEST_F(Impression, unPdfQueLeDisqueNePeutContenirNEstNiGardeNiAnnonce) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "une imprimante est installée ici";
    // When dossierDeRelance yields a folder, this run prints there and checks that nothing was
    // kept; otherwise the program is relaunched with a small 8k disk and its exit code is checked.
    if (const auto petit = test::dossierDeRelance()) {
        QDir::setCurrent(*petit);
        test::DialoguesScript dialogues;
        test::HorlogeRapide horloge;
        ImprimanteQt imprimante(dialogues, horloge);
        dialogues.messageContenant(QStringLiteral("Rien n'a été imprimé"));
        QStringList lignes{QStringLiteral("titre")};
        // 400 lines, each repeated 8 times, give a PDF larger than the small disk can take.
        for (int i = 0; i < 400; ++i)
            lignes << QStringLiteral("Ligne %1 ").arg(i).repeated(8);
        imprimerFeuille(imprimante, lignes, QStringLiteral("Feuille"));
        dialogues.verifierTermine();
        EXPECT_TRUE(QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
        return;
    }
    const auto r = test::relancerSurPetitDisque(dossier.fichier(QStringLiteral("petit")),
                                                QStringLiteral("8k"));
    // Where the small disk cannot be set up, the test stops and names what is missing.
    if (r.impossible)
        CONFINEMENT_IMPOSSIBLE(r.manque);
    EXPECT_EQ(r.code, 0) << r.sortie.toStdString();
}

// The sheet's own lines are counted for the page breaks, not the top margin; the heading is
// never printed.
TEST(Feuille, ChaquePageTientCinquanteLignesDeLaFeuilleApresQuatreLignesVides) {
    // The recording double keeps each document's pages and their lines with column, font, size and
    // weight, so the layout is checked without drawing.
    test::ImprimanteEnregistree imprimante;
    // The first line is the heading and is never printed; the sheet's lines carry blanks on both
    // sides, which are trimmed when printed.
    QStringList lignes{QStringLiteral("Base ENQUETE.MDB")};
    for (int i = 1; i <= 60; ++i)
        lignes << QStringLiteral("  ligne %1  ").arg(i);
    imprimerFeuille(imprimante, lignes, QStringLiteral("Statistiques ENQUETE"));
    ASSERT_EQ(imprimante.documents.size(), 1u);
    EXPECT_EQ(imprimante.titres, QStringList{"Statistiques ENQUETE"});
    const test::DocumentImprime& document = imprimante.documents[0];
    ASSERT_EQ(document.size(), 2u);
    // Page one holds 4 empty margin lines and then 50 sheet lines: 4 + 50 = 54.
    ASSERT_EQ(document[0].size(), 54u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(document[0][size_t(i)].texte, QString());
    EXPECT_EQ(document[0][4].texte, QStringLiteral("ligne 1"));
    // Sheet lines are printed at column 10 in 12-point bold Arial.
    EXPECT_EQ(document[0][4].colonne, 10);
    EXPECT_EQ(document[0][4].police, QStringLiteral("Arial"));
    EXPECT_EQ(document[0][4].taille, 12);
    EXPECT_TRUE(document[0][4].gras);
    EXPECT_EQ(document[0][53].texte, QStringLiteral("ligne 50"));
    // Page two holds the remaining ten lines, 51 to 60, and then one empty line: 10 + 1 = 11.
    ASSERT_EQ(document[1].size(), 11u);
    EXPECT_EQ(document[1][0].texte, QStringLiteral("ligne 51"));
    EXPECT_EQ(document[1][9].texte, QStringLiteral("ligne 60"));
    EXPECT_EQ(document[1][10].texte, QString());
}

// What is said of documents a queue did not print at once: why, and how many of the copies.
TEST(EnvoiManque, ditPourquoiEtCombienDExemplaires) {
    // exemplaires is how many copies the outcome touched and documents is how many were sent; for
    // example, 2 and 3 give "2 exemplaires sur 3".
    struct Cas {
        EnvoiDocument envoi;
        int exemplaires, documents;
        QString message;
    };
    // An accepted document yields no message; a single document is named without counts;
    // AutreRefus puts its reason in parentheses; when every copy fails, the message says "aucun
    // des 3" or "les 3".
    const Cas cas[] = {
        {{SortDuDocument::Accepte, {}}, 1, 1, {}},
        {{SortDuDocument::Refuse, {}},
         1,
         1,
         "L'imprimante « Q » refuse les documents en ce moment : « Feuille » n'a pas été imprimé."},
        {{SortDuDocument::EnAttente, {}},
         1,
         1,
         "L'imprimante « Q » est arrêtée : « Feuille » attend dans sa file et sera imprimé quand "
         "elle sera remise en marche."},
        {{SortDuDocument::SansReponse, {}},
         1,
         1,
         "Le service d'impression ne répond pas : « Feuille » n'a pas été imprimé."},
        {{SortDuDocument::AutreRefus, "document trop grand"},
         1,
         1,
         "L'imprimante « Q » a refusé le document (document trop grand) : « Feuille » n'a pas été "
         "imprimé."},
        {{SortDuDocument::Absente, {}},
         3,
         3,
         "L'imprimante « Q » n'existe plus : aucun des 3 exemplaires de « Feuille » n'a été "
         "imprimé."},
        {{SortDuDocument::EnAttente, {}},
         3,
         3,
         "L'imprimante « Q » est arrêtée : les 3 exemplaires de « Feuille » attendent dans sa file "
         "et seront imprimés quand elle sera remise en marche."},
        {{SortDuDocument::Refuse, {}},
         2,
         3,
         "L'imprimante « Q » refuse les documents en ce moment : 2 exemplaires sur 3 de « Feuille "
         "» "
         "n'ont pas été imprimés."},
    };
    // On a mismatch the outcome is shown as a number with both counts, so the failing case can be
    // identified.
    for (const Cas& c : cas)
        EXPECT_EQ(messageEnvoiManque(c.envoi, QStringLiteral("Q"), QStringLiteral("Feuille"),
                                     c.exemplaires, c.documents),
                  c.message)
            << int(c.envoi.sort) << " " << c.exemplaires << "/" << c.documents;
}

} // namespace
