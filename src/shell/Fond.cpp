/*
 * The full-screen background: built at a design size with its picture at the origin, then on load
 * it hands the screen's size to ZoomFenetre, sets the windows' scale, zooms its own controls and
 * covers the primary screen.
 */
#include "Fond.h"

#include "Donnees.h"
#include "FormZoomed.h"
#include "Plateforme.h"

#include <QGuiApplication>
#include <QScreen>

namespace miravel {

Fond::Fond(Plateforme& p) : Forme(p, QStringLiteral("Fond")) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Miravel"));
    setCouleurDeFond(Qt::white);
    dimensionner(11999, 8996);
    Image1 = placer(new Image(this), 0, 0, 15360, 15360);
    Image1->setImage(QPixmap(QStringLiteral(":/images/fond.png")));
}

void Fond::Form_Load() {
    dimensionner(12000, 9000);
    ZoomFenetre(*this, plateforme.donnees, plateforme.systeme.ecranEnTwips());
    mettreLesFenetresALEchelle(echelleDesFenetres(plateforme.donnees));
    MemoControles(*this);
    ZoomControles(*this, plateforme.donnees);
    // The background stands for the whole desktop: it covers the screen whatever its size.
    if (const QScreen* ecran = QGuiApplication::primaryScreen())
        setGeometry(ecran->geometry());
    showFullScreen();
    Image1->resize(size());
}

void Fond::resizeEvent(QResizeEvent* e) {
    Forme::resizeEvent(e);
    // Runs after every resize, including the one showFullScreen causes, so the picture always
    // covers the whole window.
    Image1->resize(size());
}

} // namespace miravel
