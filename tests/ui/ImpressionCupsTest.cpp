// Printing on a real CUPS queue: the blank form and the statistics sheet sent from their screens
// to a private cupsd whose default queue writes each job as a PDF (cups-pdf), read back with
// poppler's tools; and the queue refusing, stopped or gone, as the user is told.
//
// A program of its own: CUPS_SERVER must point at the private server before anything in the
// process looks for a printer.
#include "DossierTemporaire.h"
#include "Doubles.h"
#include "Enquete.h"
#include "FichierBase.h"
#include "FormesSaisie.h"
#include "FormesShell.h"
#include "FormesStatis.h"
#include "Menu.h"
#include "Questions.h"
#include "Schema.h"
#include "ServeurCups.h"
#include "Statis.h"
#include "qt/ImprimanteQt.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMdiArea>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

QString sortieDe(const QString& programme, const QStringList& arguments) {
    QProcess p;
    p.start(programme, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << programme.toStdString() << " " << arguments.join(u' ').toStdString()
                      << " : " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A page's lines as a reader sees them: blanks collapsed, empty lines left out, and the dashes
// that end a form's line too, since how many a reader sees is the layout's business.
QStringList lignesDeLaPage(const QString& pdf, int page) {
    const QString n = QString::number(page);
    QStringList lignes;
    for (QString l :
         sortieDe(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), n,
                                                QStringLiteral("-l"), n, pdf, QStringLiteral("-")})
             .split(u'\n')) {
        l = l.remove(QRegularExpression(QStringLiteral("[\\s-]*-$"))).simplified();
        if (!l.isEmpty())
            lignes << l;
    }
    return lignes;
}

int pages(const QString& pdf) {
    static const QRegularExpression ligne(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    return ligne.match(sortieDe(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// The lines of a sheet as a page shows them, from the screen's preview: the heading is not
// printed, and every 50 lines make a page.
QList<QStringList> pagesAttendues(const QListWidget* apercu) {
    QList<QStringList> pages{{}};
    for (int i = 1; i < apercu->count(); ++i) {
        QString l = apercu->item(i)->text();
        l = l.remove(QRegularExpression(QStringLiteral("[\\s-]*-$"))).simplified();
        if (!l.isEmpty())
            pages.back() << l;
        if (i % 50 == 0)
            pages.append(QStringList());
    }
    return pages;
}

class ImpressionCups : public test::TestDansDossier {
protected:
    void SetUp() override {
        EXIGER_CUPS();
        cups = test::serveurCups();
        cups->oublierPdf();
        enregistrerFormesShell(banc.formes, plateforme);
        enregistrerFormesSaisie(banc.formes, plateforme);
        enregistrerFormesStatis(banc.formes, plateforme);
        banc.donnees.FacteurHauteur = 96;
        banc.donnees.FacteurLargeur = 100;
        zone.resize(1024, 768);
        zone.show();
        banc.formes.setZoneDocuments(&zone);
    }
    void TearDown() override {
        banc.dialogues.verifierTermine();
        EXPECT_TRUE(QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty())
            << "un PDF a été écrit dans le dossier de travail";
    }
    ~ImpressionCups() override {
        // The forms go while the printer they use is still there.
        banc.formes.toutDecharger();
        test::Banc::traiterEvenementsDifferes();
    }

    // ENQUETE.MDB with `questionsEnPlus` added questions and three fiches.
    void creer(int questionsEnPlus) {
        creerEnquete(QStringLiteral("ENQUETE.MDB"), [&](Database& base) {
            for (int i = 1; i <= questionsEnPlus; ++i)
                ajouterQuestion(base, QStringLiteral("Question %1").arg(i));
            auto fiches = base.OpenRecordset(schema::kQuestionnaire);
            for (const auto& [nom, naissance, marie] : {std::tuple{"Martin", "12/03/1980", "Oui"},
                                                        {"Durand", "01/01/1980", "Non"},
                                                        {"Le Gall", "05/05/1975", "Oui"}}) {
                fiches->AddNew();
                fiches->ecrireValeur(QStringLiteral("Nom"), QString::fromUtf8(nom));
                fiches->ecrireValeur(QStringLiteral("Date de Naissance"),
                                     QString::fromUtf8(naissance));
                fiches->ecrireValeur(QStringLiteral("Marié(e)"), QString::fromUtf8(marie));
                fiches->Update();
            }
        });
        ASSERT_FALSE(ecrireBase(QStringLiteral("ENQUETE.MDB")).has_value());
    }
    // The PDF's name as cups-pdf makes it from the job's title: blanks become _, the job's
    // number follows.
    static QString nomDeTravail(const QString& titre) {
        return QString(titre).replace(u' ', u'_') + QStringLiteral("-job_");
    }

    test::Banc banc;
    ImprimanteQt imprimante{banc.dialogues, banc.horloge};
    Plateforme plateforme{banc.dialogues, imprimante,   banc.systeme,
                          banc.horloge,   banc.donnees, banc.formes};
    QMdiArea zone;
    const test::ServeurCups* cups = nullptr;
};

// Each copy of the blank form is a job of its own, titled after the form, every line on its
// page; nothing says "done" and no PDF lands in the working folder.
TEST_F(ImpressionCups, chaqueExemplaireDuFormulaireEstUnTravailDeLaFile) {
    creer(20); // 71 lines: two pages
    auto* m = static_cast<Menu*>(banc.formes.Load(QStringLiteral("Menu")));
    ASSERT_NE(m, nullptr);
    m->show();
    banc.dialogues.message(QStringLiteral("Voulez-vous imprimer ces questions"), vbYesNo,
                           QStringLiteral("Oui /NON"), vbYes);
    banc.dialogues.saisie(QStringLiteral("Nombre d'exemplaire ?"), QStringLiteral("FORMULAIRE"),
                          QStringLiteral("1"), QStringLiteral("3"));
    QTest::mouseClick(m->Command17, Qt::LeftButton);
    banc.dialogues.verifierTermine();

    const QList<QStringList> attendues = pagesAttendues(m->Ecrire);
    ASSERT_EQ(attendues.size(), 2);
    EXPECT_EQ(attendues[0].mid(0, 3), (QStringList{"Nom", "Prénom", "Date de Naissance"}));
    EXPECT_EQ(attendues[1].last(), "Imprimer Le 12/12/2026");
    const QStringList pdf = cups->pdfEcrits(3);
    ASSERT_EQ(pdf.size(), 3);
    for (const QString& f : pdf) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_TRUE(
            QFileInfo(f).fileName().startsWith(nomDeTravail("Formulaire ENQUETE 2026-12-12")));
        ASSERT_EQ(pages(f), 2);
        EXPECT_EQ(lignesDeLaPage(f, 1), attendues[0]);
        EXPECT_EQ(lignesDeLaPage(f, 2), attendues[1]);
    }
}

// The statistics sheet: one job, the criteria's lines and the date.
TEST_F(ImpressionCups, laFeuilleDeStatistiquesEstUnTravailDeLaFile) {
    creer(0);
    auto* s = dynamic_cast<Statis*>(banc.formes.Load(QStringLiteral("Statis")));
    ASSERT_NE(s, nullptr);
    banc.horloge.secondes = 10 * 3600 + 42 * 60;
    const auto critere = [&](int ligne, const char* invite, const char* titre, const char* defaut,
                             const char* reponse) {
        banc.dialogues.saisie(QString::fromUtf8(invite), QString::fromUtf8(titre),
                              QString::fromUtf8(defaut), QString::fromUtf8(reponse));
        QTableWidgetItem* cellule = s->MSFlexGrid1->item(ligne, 2);
        QTest::mouseClick(s->MSFlexGrid1->viewport(), Qt::LeftButton, {},
                          s->MSFlexGrid1->visualItemRect(cellule).center());
    };
    critere(1, "Année en 4 Chiffre 0000 ", "ANNEE", "2026", "1980");
    critere(4, "REPONSE OUI NON", "Marié(e)", "OUI", "OUI");
    QTest::mouseClick(s->Command2, Qt::LeftButton);
    banc.dialogues.message(QStringLiteral("Voulez-vous imprimer cette Stat"), vbYesNo,
                           QStringLiteral("Oui /NON"), vbYes);
    QTest::mouseClick(s->Command4, Qt::LeftButton);
    banc.dialogues.verifierTermine();

    const QStringList pdf = cups->pdfEcrits(1);
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_TRUE(QFileInfo(pdf[0]).fileName().startsWith(
        nomDeTravail("Statistiques ENQUETE 2026-12-12 10h42")));
    EXPECT_EQ(pages(pdf[0]), 1);
    EXPECT_EQ(lignesDeLaPage(pdf[0], 1),
              (QStringList{"Date de Naissance Pour 1980 = 2 sur 3", "Marié(e) OUI = 1 sur 2",
                           "Imprimer Le 12/12/2026"}));
}

// A queue that refuses the job, is stopped, or vanishes while a document is drawn: the user is
// told, once for a set of copies, and nothing turns into a PDF instead. A stopped queue keeps
// the job and prints it once started again, as the message says.
TEST_F(ImpressionCups, unTravailQueLaFileNImprimePasEstSignale) {
    const QString q = cups->file();
    const struct {
        const char* quoi;
        QString panne, retour; // the CUPS commands that break and mend the queue
        QStringList argumentsPanne;
        int exemplaires;   // 0: a single document
        int documentPanne; // the queue breaks while this document (from 1) is drawn
        QString message;
        int pdfApresRetour;
    } cas[] = {
        {"refus",
         "cupsreject",
         "cupsaccept",
         {q},
         2,
         1,
         QStringLiteral("L'imprimante « %1 » refuse les documents en ce moment : aucun des 2 "
                        "exemplaires de « Feuille » n'a été imprimé.")
             .arg(q),
         0},
        {"arrêt",
         "cupsdisable",
         "cupsenable",
         {q},
         2,
         2,
         QStringLiteral("L'imprimante « %1 » est arrêtée : 1 exemplaire sur 2 de « Feuille » "
                        "attend dans sa file et sera imprimé quand elle sera remise en marche.")
             .arg(q),
         2},
        {"disparue",
         "lpadmin",
         {},
         {QStringLiteral("-x"), q},
         0,
         1,
         QStringLiteral("L'imprimante « %1 » n'existe plus : « Feuille » n'a pas été imprimé.")
             .arg(q),
         0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        cups->oublierPdf();
        banc.dialogues.message(c.message);
        const bool serie = c.exemplaires > 0;
        if (serie)
            imprimante.commencerExemplaires();
        for (int document = 1; document <= std::max(c.exemplaires, 1); ++document) {
            imprimante.StartDoc(QStringLiteral("Feuille"));
            imprimante.imprimerLigne(QStringLiteral("Une ligne"), 10);
            if (document == c.documentPanne) {
                ASSERT_TRUE(cups->commande(c.panne, c.argumentsPanne).has_value());
            }
            imprimante.EndDoc();
        }
        if (serie)
            imprimante.finirExemplaires();
        banc.dialogues.verifierTermine();

        if (c.retour.isEmpty()) {
            ASSERT_EQ(cups->installerFile(), QString());
        } else {
            ASSERT_TRUE(cups->commande(c.retour, {q}).has_value());
        }
        const QStringList pdf = cups->pdfEcrits(c.pdfApresRetour);
        ASSERT_EQ(pdf.size(), c.pdfApresRetour);
        for (const QString& f : pdf)
            EXPECT_EQ(lignesDeLaPage(f, 1), QStringList{"Une ligne"});
    }
}

} // namespace
