#pragma once
// Scaling of every window to the screen. Windows are designed for a 12000 x 9000 twips screen;
// two factors in percent are derived once from the real screen, and each window, when it loads,
// multiplies the position, size and font size of its controls by them.

#include <QFont>
#include <QSize>
#include <cstdint>
#include <vector>

class QWidget;

namespace miravel {

class Forme;
struct Donnees;

// The screen ranges within which the factors were laid out. Below a range the lower bound is
// used, so that windows stay usable on small screens; past it the factors keep following the
// screen in the same proportion, so that windows fill today's large displays as they fill a
// 1280 x 1024 one.
inline constexpr int kHauteurEcranMin = 9000, kHauteurEcranMax = 17000;
inline constexpr int kLargeurEcranMin = 12000, kLargeurEcranMax = 21000;

std::int32_t facteurHauteur(int hauteurEcranTwips);
std::int32_t facteurLargeur(int largeurEcranTwips);
// Rounds to the nearest whole number, halves to the even neighbour.
std::int32_t arrondiPair(double valeur);
// A designed measure scaled by a factor, unrounded.
inline double aLEchelle(double mesure, std::int32_t facteur) {
    return mesure / 100.0 * facteur;
}

// What MemoControles remembers of the window scaled last, one entry per control; for a line,
// Top, Left, Height and Width hold its Y1, X1, Y2 and X2.
struct MemoZoom {
    std::vector<std::int32_t> MemoTop, MemoLeft, MemoHeight, MemoWidth, MemoFontSize;
};
const MemoZoom& memoZoom();

// Sets the two factors from the screen and sizes the window with them (background only).
void ZoomFenetre(QWidget& fenetre, Donnees& donnees, QSize ecranEnTwips);
void MemoControles(const Forme& forme);
void ZoomControles(Forme& forme, const Donnees& donnees);
// How much larger than Qt draws them the windows the platform opens must be (message and input
// boxes, file boxes, menus, the chart): 1 up to a 1280 x 1024 display, then as the screens grow
// past it, so that a question is not a small box on a large screen.
double echelleDesFenetres(const Donnees& donnees);
// Gives those windows fonts at that scale, from the font Qt gives them by default.
void mettreLesFenetresALEchelle(double echelle);
// The font of those windows, for a window of the program's own such as the chart.
QFont policeDesFenetres();

// Keeps a window above all others, or stops doing so.
void PremierPlan(QWidget& fenetre);
void RetirerPremierPlan(QWidget& fenetre);

} // namespace miravel
