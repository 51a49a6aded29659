/*
 * Scales windows to the screen. ZoomFenetre derives height and width factors, in percent, from the
 * screen in twips, stores them in Donnees and resizes the window. MemoControles records a form's
 * designed twips and font sizes in one memo for the whole file. ZoomControles then reapplies those
 * values times the factors, so the memo must be taken before the first rescale. A separate scale,
 * taken against a 1280 x 1024 display, enlarges the fonts of Qt's own boxes.
 */
#include "FormZoomed.h"

#include "Donnees.h"
#include "Forme.h"

#include <QApplication>
#include <QFont>
#include <algorithm>
#include <cmath>

namespace miravel {

namespace {
// Holds one form at a time: each MemoControles call replaces it.
MemoZoom memo;

// The same division inside the range and past it, so the factor grows without a step at the
// upper bound.
std::int32_t facteur(int ecran, int minimum, double diviseur) {
    // Only the lower bound clamps. Example: 9000 twips high gives 9000/93.5 = 96.26, so 96; a
    // 6000-twip screen also gives 96. Width 12000/120.15 rounds to 100.
    return arrondiPair(std::max(ecran, minimum) / diviseur);
}

// Fonts are the one property that pictures and lines lack.
bool aUnePolice(const QWidget* c) {
    // Every control that is neither a picture nor a line counts as having a font.
    return !qobject_cast<const Image*>(c) && !qobject_cast<const Ligne*>(c);
}
} // namespace

std::int32_t arrondiPair(double valeur) {
    // Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int32_t>(std::nearbyint(valeur)); // default mode: halves to even
}

std::int32_t facteurHauteur(int hauteurEcranTwips) {
    return facteur(hauteurEcranTwips, kHauteurEcranMin, 93.5);
}

std::int32_t facteurLargeur(int largeurEcranTwips) {
    return facteur(largeurEcranTwips, kLargeurEcranMin, 120.15);
}

double echelleDesFenetres(const Donnees& d) {
    // Qt's boxes sit right beside the screens of a 1280 x 1024 display: they keep that share.
    const double hauteur = double(d.FacteurHauteur) / facteurHauteur(1024 * kTwipsParPixel);
    const double largeur = double(d.FacteurLargeur) / facteurLargeur(1280 * kTwipsParPixel);
    return std::max(1.0, std::min(hauteur, largeur));
}

namespace {
QFont& policeALEchelle() {
    // Starts as the application font at first use, until mettreLesFenetresALEchelle replaces it.
    static QFont police = QApplication::font();
    return police;
}
} // namespace

QFont policeDesFenetres() {
    return policeALEchelle();
}

void mettreLesFenetresALEchelle(double echelle) {
    // Captured once, so that each call scales from the original font and repeated calls do not
    // compound.
    static const QFont base = QApplication::font();
    QFont& police = policeALEchelle();
    police = base;
    // pointSizeF is negative for a font sized in pixels, so the pixel size is scaled instead.
    if (base.pointSizeF() > 0)
        police.setPointSizeF(base.pointSizeF() * echelle);
    else
        police.setPixelSize(int(std::lround(base.pixelSize() * echelle)));
    // A box's labels, buttons and fields take the box's font.
    for (const char* classe : {"QMessageBox", "QInputDialog", "QFileDialog", "QMenu", "QToolTip"})
        QApplication::setFont(police, classe);
}

const MemoZoom& memoZoom() {
    return memo;
}

void ZoomFenetre(QWidget& fenetre, Donnees& d, QSize ecran) {
    // The window's pixels go to twips, are scaled, then come back. Example: 800 pixels wide is
    // 12000 twips; at factor 160 that is 19200 twips, or 1280 pixels.
    const int hauteurFenetre = fenetre.height() * kTwipsParPixel;
    const int largeurFenetre = fenetre.width() * kTwipsParPixel;
    d.FacteurHauteur = facteurHauteur(ecran.height());
    d.FacteurLargeur = facteurLargeur(ecran.width());
    fenetre.resize(int(std::lround(aLEchelle(largeurFenetre, d.FacteurLargeur) / kTwipsParPixel)),
                   int(std::lround(aLEchelle(hauteurFenetre, d.FacteurHauteur) / kTwipsParPixel)));
}

void MemoControles(const Forme& forme) {
    // The five vectors grow together, one entry per control in the form's order, so index i refers
    // to the same control in each. Lines and pictures record font 0.
    memo = {};
    for (const QWidget* c : forme.controles()) {
        std::int32_t top = 0, left = 0, height = 0, width = 0, police = 0;
        if (const auto* ligne = qobject_cast<const Ligne*>(c)) {
            top = arrondiPair(ligne->Y1());
            left = arrondiPair(ligne->X1());
            height = arrondiPair(ligne->Y2());
            width = arrondiPair(ligne->X2());
        } else {
            const Twips t = lireTwips(*c);
            top = arrondiPair(t.top);
            left = arrondiPair(t.left);
            height = arrondiPair(t.height);
            width = arrondiPair(t.width);
            if (aUnePolice(c))
                police = arrondiPair(c->font().pointSizeF());
        }
        memo.MemoTop.push_back(top);
        memo.MemoLeft.push_back(left);
        memo.MemoHeight.push_back(height);
        memo.MemoWidth.push_back(width);
        memo.MemoFontSize.push_back(police);
    }
}

void ZoomControles(Forme& forme, const Donnees& d) {
    const auto& controles = forme.controles();
    // Controls beyond the memo's count are left as they are.
    const std::size_t n = std::min(controles.size(), memo.MemoTop.size());
    const std::int32_t fh = d.FacteurHauteur, fl = d.FacteurLargeur;
    for (std::size_t i = 0; i < n; ++i) {
        QWidget* c = controles[i];
        if (auto* ligne = qobject_cast<Ligne*>(c)) {
            ligne->setPoints(aLEchelle(memo.MemoLeft[i], fl), aLEchelle(memo.MemoTop[i], fh),
                             aLEchelle(memo.MemoWidth[i], fl), aLEchelle(memo.MemoHeight[i], fh));
            continue;
        }
        ecrireTwips(*c, {aLEchelle(memo.MemoLeft[i], fl), aLEchelle(memo.MemoTop[i], fh),
                         aLEchelle(memo.MemoWidth[i], fl), aLEchelle(memo.MemoHeight[i], fh)});
        // Fonts follow the height factor only: 8 pt at factor 150 becomes 12 pt. A remembered size
        // of 0 leaves the font untouched.
        const double points = aLEchelle(memo.MemoFontSize[i], fh);
        if (aUnePolice(c) && points > 0) {
            QFont f = c->font();
            f.setPointSizeF(points);
            c->setFont(f);
        }
    }
}

namespace {
void auPremierPlan(QWidget& fenetre, bool dessus) {
    const bool visible = fenetre.isVisible();
    fenetre.setWindowFlag(Qt::WindowStaysOnTopHint, dessus);
    if (visible) // changing a window's flags hides it
        fenetre.show();
}
} // namespace

void PremierPlan(QWidget& fenetre) {
    auPremierPlan(fenetre, true);
}
void RetirerPremierPlan(QWidget& fenetre) {
    auPremierPlan(fenetre, false);
}

} // namespace miravel
