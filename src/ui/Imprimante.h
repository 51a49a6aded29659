#pragma once
// The printer as the screens use it: a font, lines printed from a column, pages, documents.

#include <QString>
#include <functional>

class QPainter;
class QRectF;

namespace miravel {

class Imprimante {
public:
    virtual ~Imprimante() = default;
    // Names the next document after what it holds ("Formulaire ENQUETE 2026-12-13"): a printer
    // shows it in its queue, and with no printer its PDF takes it as file name. A document
    // started without a title is a dated "Impression".
    virtual void StartDoc(const QString& titre) = 0;
    // The documents ended between these two calls are copies of one another: the user is told
    // about them once, at the end (where their files are, or what the printer did with them).
    virtual void commencerExemplaires() = 0;
    virtual void finirExemplaires() = 0;
    virtual void setFontName(const QString& nom) = 0;
    virtual void setFontSize(double points) = 0;
    virtual void setFontBold(bool gras) = 0;
    // Prints one line; `colonne` > 0 starts it at that print column of the current font.
    virtual void imprimerLigne(const QString& texte, int colonne = 0) = 0;
    virtual void NewPage() = 0;
    // Prints a page of its own drawn by `dessiner`, given the page's printable area in the
    // painter's coordinates; the lines printed after it begin a new page.
    virtual void imprimerDessin(const std::function<void(QPainter&, const QRectF&)>& dessiner) = 0;
    // Ends the document and sends it as a job of its own.
    virtual void EndDoc() = 0;
};

} // namespace miravel
