#pragma once
// The chart of a statistic's results: one horizontal bar a result, its count as a share of the
// fiches it is counted among, drawn with QPainter on a window, a printed page or a PNG image.

#include "Statistiques.h"

#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <vector>

class QPainter;
class QRectF;

namespace miravel {

struct Plateforme;

// One bar: the question and its criterion, the count and what it is counted among.
struct Barre {
    QString libelle; // "Marié(e) : OUI"
    std::int64_t compte = 0;
    std::int64_t sur = 0;
    bool operator==(const Barre&) const = default;
};
std::vector<Barre> barresDe(const std::vector<LigneResultat>& lignes);
// The bar's length, from 0 to 1: the count over its fiches, none when there is no fiche, and
// full when the count passes them (the children of a few fiches).
double partDe(const Barre& barre);

// Draws the chart in `zone`: the title above, the labels on the left, the bars with a scale of
// 0 to 100 %, "count / fiches" at each bar's end. Sizes follow the zone's.
void dessinerGraphique(QPainter& peintre, const QRectF& zone, const QString& titre,
                       const std::vector<Barre>& barres);
// The chart as a white image, as it is saved.
QImage imageDuGraphique(const QString& titre, const std::vector<Barre>& barres);

// Where the chart's window goes: centred in `libre`, the part of the screen that holds nothing the
// user needs beside it, and no larger than that part less a margin on each side (the window
// manager's frame goes in it).
QRect placeDuGraphique(const QRect& libre, QSize voulue, int marge);

// The chart's window, over the statistics screen: the drawing, and its buttons.
class FenetreGraphique : public QWidget {
    Q_OBJECT
public:
    FenetreGraphique(Plateforme& plateforme, QString titre, std::vector<Barre> barres,
                     QWidget* parent);
    const std::vector<Barre>& barres() const { return barres_; }
    void Imprimer_Click();
    void Enregistrer_Click();

    QWidget* Dessin;
    QPushButton *Imprimer, *Enregistrer, *Fermer;

private:
    Plateforme& plateforme_;
    QString titre_;
    std::vector<Barre> barres_;
};

} // namespace miravel
