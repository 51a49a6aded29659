/*
 * Shows the goodbye picture in a frameless white window centred on the primary screen. The main
 * frame is taken out of the foreground and this window put on top, then supprimerBase runs. After
 * five seconds on the platform clock the program ends through the registry of forms.
 */
#include "AuRevoir.h"

#include "FichierBase.h"
#include "FormZoomed.h"
#include "Plateforme.h"
#include "RegistreFormes.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace miravel {

AuRevoir::AuRevoir(Plateforme& p) : Forme(p, QStringLiteral("AuRevoir")) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Au revoir"));
    setCouleurDeFond(Qt::white);
    dimensionner(4121, 5200);
}

void AuRevoir::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), QPixmap(QStringLiteral(":/images/aurevoir.png")));
}

void AuRevoir::Form_Load() {
    if (QWidget* cadre = plateforme.formes.forme(QStringLiteral("MDIForm1")))
        RetirerPremierPlan(*cadre);
    PremierPlan(*this);
    supprimerBase();
    if (const QScreen* ecran = QGuiApplication::primaryScreen())
        move(ecran->geometry().center() - rect().center());
    show();
    attendre(plateforme.horloge, std::chrono::seconds(5));
    plateforme.formes.End();
}

} // namespace miravel
