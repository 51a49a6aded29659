/*
 * Draws a label's text as a filled outline instead of using QLabel's own painting. The paint event
 * lays the text out from the font metrics and the alignment, turns it into a path, then strokes
 * the outline colour and fills the text colour over it.
 */
#include "EtiquetteDetouree.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace miravel {

EtiquetteDetouree::EtiquetteDetouree(QColor texte, QColor contour, QWidget* parent)
    : QLabel(parent), texte_(texte), contour_(contour) {
    // With a translucent background and no auto-fill, only the letters and their outline cover
    // what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void EtiquetteDetouree::paintEvent(QPaintEvent*) {
    if (text().isEmpty())
        return;
    const QFontMetricsF mesure(font());
    const QRectF zone(contentsRect());
    const double largeur = mesure.horizontalAdvance(text());
    double gauche = zone.left();
    // Left alignment is the default. Example: a 200-pixel zone holding 120-pixel text, centred,
    // starts 40 pixels in; aligned right, 80 pixels in.
    if (alignment() & Qt::AlignHCenter)
        gauche += (zone.width() - largeur) / 2;
    else if (alignment() & Qt::AlignRight)
        gauche += zone.width() - largeur;
    // The line is centred vertically, and the baseline sits one ascent below its top.
    const double haut = zone.top() + (zone.height() - mesure.height()) / 2;
    QPainterPath lettres;
    lettres.addText(QPointF(gauche, haut + mesure.ascent()), font(), text());
    QPainter peintre(this);
    peintre.setRenderHint(QPainter::Antialiasing);
    // Thickness is a sixth of the line height, at least 2: a 24-pixel font gives 4. Stroking first
    // lets the fill cover the inner half of the stroke, so only the outer half shows as an
    // outline.
    const double epaisseur = std::max(2.0, mesure.height() / 6);
    peintre.strokePath(lettres,
                       QPen(contour_, epaisseur, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    peintre.fillPath(lettres, texte_);
}

} // namespace miravel
