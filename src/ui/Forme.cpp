/*
 * Provides the base of every window, whose controls are placed in twips at 15 per pixel. Each
 * control keeps its exact twips as dynamic properties, while its real geometry is rounded to
 * pixels, so rescaling never accumulates rounding. Image and Ligne are the two control kinds the
 * scaling treats specially. Forme registers controls in order, refuses to close while busy, and
 * opens the chosen survey or sends the user back to the chooser through the Plateforme's services.
 */
#include "Forme.h"

#include "Donnees.h"
#include "Enquete.h"
#include "FichierBase.h"
#include "Plateforme.h"
#include "RegistreFormes.h"

#include <QCloseEvent>
#include <QPainter>
#include <cmath>

namespace miravel {

namespace {
// These are the names of the dynamic properties holding a control's exact twips.
const char* const kTwipsLeft = "twipsLeft";
const char* const kTwipsTop = "twipsTop";
const char* const kTwipsWidth = "twipsWidth";
const char* const kTwipsHeight = "twipsHeight";

// Example: 100 twips is 6.67 pixels, which rounds to 7.
int enPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsParPixel));
}
} // namespace

Twips lireTwips(const QWidget& c) {
    // A control never placed through ecrireTwips has no such properties. Its twips then come from
    // its pixel geometry times 15, without fractions.
    if (!c.property(kTwipsLeft).isValid()) {
        const QRect g = c.geometry();
        return {double(g.x() * kTwipsParPixel), double(g.y() * kTwipsParPixel),
                double(g.width() * kTwipsParPixel), double(g.height() * kTwipsParPixel)};
    }
    return {c.property(kTwipsLeft).toDouble(), c.property(kTwipsTop).toDouble(),
            c.property(kTwipsWidth).toDouble(), c.property(kTwipsHeight).toDouble()};
}

void ecrireTwips(QWidget& c, const Twips& t) {
    c.setProperty(kTwipsLeft, t.left);
    c.setProperty(kTwipsTop, t.top);
    c.setProperty(kTwipsWidth, t.width);
    c.setProperty(kTwipsHeight, t.height);
    // Negative twips sizes become zero-size geometry.
    c.setGeometry(enPixels(t.left), enPixels(t.top), std::max(0, enPixels(t.width)),
                  std::max(0, enPixels(t.height)));
}

Image::Image(QWidget* parent) : QLabel(parent) {
    // Scaled contents make the picture follow the control's size after scaling.
    setScaledContents(true);
}

void Image::setImage(const QPixmap& image) {
    setPixmap(image);
}

Ligne::Ligne(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through the line to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Ligne::setPoints(double x1, double y1, double x2, double y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    // The widget covers the line's bounding box (at least one pixel each way).
    const double gauche = std::min(x1, x2), haut = std::min(y1, y2);
    // Example: a line from (0,300) to (1500,300) gets a box at (0,300), 1500 by 15 twips, so a
    // horizontal line still has one pixel of height.
    ecrireTwips(*this, {gauche, haut, std::max(std::abs(x2 - x1), double(kTwipsParPixel)),
                        std::max(std::abs(y2 - y1), double(kTwipsParPixel))});
    update();
}

void Ligne::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(palette().windowText().color(), 1));
    const Twips t = lireTwips(*this);
    auto point = [&](double x, double y) {
        // Endpoints are made relative to the widget's own box, then converted to pixels.
        return QPointF((x - t.left) / kTwipsParPixel, (y - t.top) / kTwipsParPixel);
    };
    p.drawLine(point(x1_, y1_), point(x2_, y2_));
}

Forme::Forme(Plateforme& p, const QString& nom, QWidget* parent)
    : QWidget(parent), plateforme(p), nom_(nom) {
    setObjectName(nom);
}

void Forme::closeEvent(QCloseEvent* e) {
    // Any reason returned by occupee counts as busy, and the close is refused.
    if (occupee())
        e->ignore();
    else
        QWidget::closeEvent(e);
}

void Forme::ajouterControle(QWidget* controle) {
    controles_.push_back(controle);
}

void Forme::setFontControle(QWidget* controle, const QString& famille, double points, bool gras,
                            bool italique) {
    QFont f(famille);
    f.setPointSizeF(points);
    f.setBold(gras);
    f.setItalic(italique);
    controle->setFont(f);
}

void Forme::setCouleurDeFond(const QColor& couleur) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, couleur);
    setPalette(p);
}

void Forme::dimensionner(double largeur, double hauteur) {
    resize(enPixels(largeur), enPixels(hauteur));
}

std::shared_ptr<Database> Forme::ouvrirEnqueteChoisie() {
    const auto nom = lireBase();
    if (!nom) {
        allerAuChoix(QStringLiteral("Aucune enquête n'est choisie : choisissez-en une."));
        return nullptr;
    }
    // The name is stored in CheminBase before any check, so it is set even when the survey is then
    // refused.
    plateforme.donnees.CheminBase = *nom;
    // A shared survey is opened by its name. A file survey must be found by fichierExistant first.
    const auto fichier = estEnquetePartagee(*nom) ? nom : fichierExistant(*nom);
    std::optional<QString> refus;
    std::shared_ptr<Database> base;
    if (!fichier)
        refus = refusEnquete(*nom); // says the file is missing
    else
        try {
            // For work: a foreign database holds no table of the survey's kind (with its hidden
            // key) that such an opening would keep counts for, so nothing is written to it.
            base = Database::OpenDatabase(*fichier);
            refus = refusEnquete(*nom, *base);
        } catch (const ErreurMoteur& e) {
            // The check's own words where it has some (an Access survey to bring over, say).
            refus = refusEnquete(*nom).value_or(e.message());
        }
    if (refus) {
        allerAuChoix(*refus);
        return nullptr;
    }
    return base;
}

void Forme::allerAuChoix(const QString& raison) {
    plateforme.dialogues.MsgBox(raison);
    // The message comes first. Then the chooser is loaded, and only after that is this form
    // unloaded by its name.
    plateforme.formes.Load(QStringLiteral("ChoixBase"));
    plateforme.formes.Unload(nom());
}

} // namespace miravel
