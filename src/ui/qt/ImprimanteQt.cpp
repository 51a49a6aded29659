/*
 * Prints the engine's documents line by line, or as whole-page drawings, with a QPainter on a
 * QPrinter opened on the first output of each document. EndDoc closes the document and asks CUPS
 * at once how the job fared. Between commencerExemplaires and finirExemplaires, PDFs and failed
 * jobs are collected, so a set of copies ends with one message per kind instead of one per copy.
 */
#include "ImprimanteQt.h"

#include "Dialogues.h"
#include "Horloge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <utility>

namespace miravel {

ImprimanteQt::ImprimanteQt(Dialogues& dialogues, Horloge& horloge)
    : dialogues_(dialogues), horloge_(horloge), police_(QStringLiteral("Arial")) {}

ImprimanteQt::~ImprimanteQt() {
    // A document still open is ended, and so sent, when the printer goes away.
    if (peintre_)
        peintre_->end();
}

void ImprimanteQt::setFontName(const QString& nom) {
    police_.setFamily(nom);
}
void ImprimanteQt::setFontSize(double points) {
    police_.setPointSizeF(points);
}
void ImprimanteQt::setFontBold(bool gras) {
    police_.setBold(gras);
}

void ImprimanteQt::StartDoc(const QString& titre) {
    // A title given while a document is open is kept for no one: the current job's name is already
    // set.
    if (!peintre_)
        titre_ = titre;
}

void ImprimanteQt::commencerExemplaires() {
    exemplaires_ = true;
    pdfExemplaires_.clear();
    documentsDeLaSerie_ = 0;
    // Both counts of failed jobs start empty, so a new set reports only its own copies.
    nonImprimes_ = enAttente_ = {};
}

void ImprimanteQt::finirExemplaires() {
    exemplaires_ = false;
    const QStringList fichiers = std::exchange(pdfExemplaires_, {});
    if (!fichiers.isEmpty())
        annoncer(fichiers);
    // Jobs that were not printed are reported before those waiting in a stopped queue, each with
    // the set's total of documents.
    for (EnvoiManque* manque : {&nonImprimes_, &enAttente_})
        if (manque->exemplaires > 0)
            signaler(std::exchange(*manque, {}), documentsDeLaSerie_);
}

namespace {

// A title may hold what a file name cannot (a shared survey's name): those characters become
// dashes.
QString nomDeFichier(const QString& titre) {
    QString nom = titre;
    for (QChar& c : nom)
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'-';
    // Leading and trailing spaces are dropped; a title of only spaces leaves an empty name.
    return nom.trimmed();
}

// A name is taken by anything there, a link leading nowhere included: Qt would write through it.
bool nomPris(const QString& nom) {
    const QFileInfo info(nom);
    return info.exists() || info.isSymLink();
}

} // namespace

// One rule for every document, each copy of a set included: its bare title, then (2), (3)...
// when that name is taken. An existing file is never written over.
QString ImprimanteQt::nomFichierPdf() const {
    QString base = nomDeFichier(nomDocument_);
    if (base.isEmpty())
        base = QStringLiteral("Impression");
    QString nom = base + QStringLiteral(".pdf");
    // Example: with "Rapport.pdf" taken, the next is "Rapport (2).pdf", then "Rapport (3).pdf".
    for (int n = 2; nomPris(nom); ++n)
        nom = QStringLiteral("%1 (%2).pdf").arg(base, QString::number(n));
    // Relative to the working folder.
    return QDir::current().absoluteFilePath(nom);
}

void ImprimanteQt::commencerDocument() {
    // A new printer for each document: no setting or page carries over from the last one.
    imprimante_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    fichierPdf_.clear();
    nomImprimante_.clear();
    // An untitled document is named after today's date, written as year-month-day.
    nomDocument_ = titre_.isEmpty()
                       ? QStringLiteral("Impression du %1")
                             .arg(horloge_.aujourdhui().toString(QStringLiteral("yyyy-MM-dd")))
                       : titre_;
    // With no printer installed, the document goes to a new PDF instead.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        fichierPdf_ = nomFichierPdf();
        imprimante_->setOutputFormat(QPrinter::PdfFormat);
        imprimante_->setOutputFileName(fichierPdf_);
    } else {
        // The default queue's name is kept for asking CUPS about the job after it ends.
        nomImprimante_ = imprimante_->printerName();
    }
    // The job's name in the printer's queue.
    imprimante_->setDocName(nomDocument_);
    peintre_ = std::make_unique<QPainter>();
    // On failure both objects are dropped, so the document counts as not open.
    if (!peintre_->begin(imprimante_.get())) {
        peintre_.reset();
        dialogues_.MsgBox(fichierPdf_.isEmpty()
                              ? QStringLiteral("L'imprimante ne répond pas : rien n'a été imprimé.")
                              : QStringLiteral("Impossible d'écrire « %1 » : rien n'a été imprimé.")
                                    .arg(fichierPdf_));
        imprimante_.reset();
        return;
    }
    // The document starts at the top of its first page.
    y_ = 0;
}

void ImprimanteQt::imprimerLigne(const QString& texte, int colonne) {
    if (!peintre_)
        commencerDocument();
    if (!peintre_)
        return;
    peintre_->setFont(police_);
    // Measured at the printer's resolution, the same one the page rectangle uses.
    const QFontMetricsF mesure(police_, imprimante_.get());
    const QRectF page = imprimante_->pageLayout().paintRectPixels(imprimante_->resolution());
    // A line that would pass the bottom edge starts a new page.
    if (y_ + mesure.height() > page.height()) {
        imprimante_->newPage();
        y_ = 0;
    }
    // Column 1 and below start at the left edge. Example: column 5 with an average character width
    // of 50 pixels starts at x = 200.
    const double x = colonne > 1 ? (colonne - 1) * mesure.averageCharWidth() : 0;
    peintre_->drawText(QPointF(x, y_ + mesure.ascent()), texte);
    y_ += mesure.lineSpacing();
}

void ImprimanteQt::NewPage() {
    if (!peintre_)
        commencerDocument();
    if (!peintre_)
        return;
    imprimante_->newPage();
    y_ = 0;
}

void ImprimanteQt::imprimerDessin(const std::function<void(QPainter&, const QRectF&)>& dessiner) {
    if (!peintre_)
        commencerDocument();
    if (!peintre_)
        return;
    // A drawing gets a fresh page unless nothing has been written on the current one.
    if (y_ > 0)
        imprimante_->newPage();
    const QRectF page = imprimante_->pageLayout().paintRectPixels(imprimante_->resolution());
    // save and restore keep the drawing's pen, font and transform from reaching the lines that
    // follow.
    peintre_->save();
    dessiner(*peintre_, QRectF(QPointF(0, 0), page.size()));
    peintre_->restore();
    y_ = page.height(); // the page is the drawing's: a line after it goes to the next one
}

namespace {

// A PDF is whole only when its trailer made it to the disk: a full disk cuts it short silently.
bool pdfComplet(const QString& chemin) {
    QFile pdf(chemin);
    // A file shorter than the 16 bytes read below cannot hold a whole trailer.
    if (!pdf.open(QIODevice::ReadOnly) || pdf.size() < 16)
        return false;
    pdf.seek(pdf.size() - 16);
    return pdf.read(16).contains("%%EOF");
}

} // namespace

void ImprimanteQt::EndDoc() {
    if (!peintre_)
        return;
    // end() sends the job to the queue or finishes writing the PDF.
    const bool termine = peintre_->end();
    // Asked at once: CUPS's answer to the job is kept only until the next request.
    const EnvoiDocument envoi =
        fichierPdf_.isEmpty() && termine ? sortDuDocumentEnvoye(nomImprimante_) : EnvoiDocument{};
    peintre_.reset();
    imprimante_.reset();
    titre_.clear();
    // Every ended document counts toward the set's total, failed ones included, since the message
    // states how many out of the total.
    if (exemplaires_)
        ++documentsDeLaSerie_;
    if (fichierPdf_.isEmpty()) {
        // A job Qt itself could not finish is reported at once, even within a set.
        if (!termine)
            dialogues_.MsgBox(
                QStringLiteral("L'imprimante n'a pas accepté le document : rien n'a été imprimé."));
        else
            noterEnvoi(envoi);
        return;
    }
    if (!termine || !pdfComplet(fichierPdf_)) {
        // A partial PDF is removed, so no unreadable file is left under the document's name.
        QFile::remove(fichierPdf_);
        dialogues_.MsgBox(
            QStringLiteral("Impossible d'écrire « %1 » : le disque est peut-être plein. Rien "
                           "n'a été imprimé.")
                .arg(QDir::toNativeSeparators(fichierPdf_)));
        return;
    }
    // Within a set the PDFs are announced together by finirExemplaires.
    if (exemplaires_)
        pdfExemplaires_ << fichierPdf_;
    else
        annoncer({fichierPdf_});
}

void ImprimanteQt::annoncer(const QStringList& fichiers) {
    // A single file: its full path.
    if (fichiers.size() == 1) {
        dialogues_.MsgBox(
            QStringLiteral(
                "Aucune imprimante n'est installée : le document est enregistré dans\n%1")
                .arg(QDir::toNativeSeparators(fichiers.front())));
        return;
    }
    // Several files: the folder once, then the first and last names, which follow the "(2)", "(3)"
    // numbering.
    dialogues_.MsgBox(QStringLiteral("Aucune imprimante n'est installée : les %1 exemplaires sont "
                                     "enregistrés dans le dossier\n%2\nde « %3 » à « %4 ».")
                          .arg(fichiers.size())
                          .arg(QDir::toNativeSeparators(QFileInfo(fichiers.front()).absolutePath()),
                               QFileInfo(fichiers.front()).fileName(),
                               QFileInfo(fichiers.back()).fileName()));
}

void ImprimanteQt::noterEnvoi(const EnvoiDocument& envoi) {
    if (envoi.sort == SortDuDocument::Accepte)
        return;
    // Outside a set, one document and one message now.
    if (!exemplaires_) {
        signaler({envoi, nomImprimante_, nomDocument_, 1}, 1);
        return;
    }
    // The copies of a set meet the same queue: one message at the end tells how many did.
    EnvoiManque& manque = envoi.sort == SortDuDocument::EnAttente ? enAttente_ : nonImprimes_;
    if (manque.exemplaires == 0)
        manque = {envoi, nomImprimante_, nomDocument_, 0};
    ++manque.exemplaires;
}

void ImprimanteQt::signaler(const EnvoiManque& manque, int documents) {
    // Nothing is shown for a job that was accepted.
    if (manque.envoi.sort != SortDuDocument::Accepte)
        dialogues_.MsgBox(messageEnvoiManque(manque.envoi, manque.imprimante, manque.titre,
                                             manque.exemplaires, documents));
}

} // namespace miravel
