/*
 * The main frame holds the working screens in a QMdiArea that fills it with no margins, and hands
 * that area to plateforme.formes. On load it scales itself, comes to the front, fills the primary
 * screen's available area and loads ChoixBase. A close goes through closeEvent to
 * MDIForm_QueryUnload. That call refuses while formes reports a busy screen. Otherwise it empties
 * the base, unloads the working screens in ecransDeTravail order and loads AuRevoir.
 */
#include "MDIForm1.h"

#include "Donnees.h"
#include "FichierBase.h"
#include "FormZoomed.h"
#include "Plateforme.h"
#include "RegistreFormes.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace miravel {

const QStringList& ecransDeTravail() {
    static const QStringList ecrans = {QStringLiteral("ChoixBase"), QStringLiteral("Creerbase"),
                                       QStringLiteral("Loisirs"),   QStringLiteral("Menu"),
                                       QStringLiteral("Question"),  QStringLiteral("Sauve"),
                                       QStringLiteral("Statis"),    QStringLiteral("Travail")};
    return ecrans;
}

MDIForm1::MDIForm1(Plateforme& p) : Forme(p, QStringLiteral("MDIForm1")) {
    setWindowFlags(Qt::Window);
    setWindowTitle(QStringLiteral("MDIForm1"));
    setWindowIcon(QIcon(QStringLiteral(":/images/miravel.png")));
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    zone_ = new QMdiArea(this);
    zone_->setViewMode(QMdiArea::SubWindowView);
    zone_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zone_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    disposition->addWidget(zone_);
    dimensionner(11869, 8424);
    // Handed over in the constructor, so the zone exists before any screen is loaded.
    p.formes.setZoneDocuments(zone_);
}

void MDIForm1::Form_Load() {
    const auto& d = plateforme.donnees;
    dimensionner(aLEchelle(12000, d.FacteurLargeur), aLEchelle(9000, d.FacteurHauteur));
    MemoControles(*this);
    ZoomControles(*this, d);
    PremierPlan(*this);
    // Maximised even where no window manager does it.
    if (const QScreen* ecran = QGuiApplication::primaryScreen())
        setGeometry(ecran->availableGeometry());
    showMaximized();
    plateforme.formes.Load(QStringLiteral("ChoixBase"));
}

bool MDIForm1::MDIForm_QueryUnload() {
    if (const auto raison = plateforme.formes.occupation()) {
        // When fermerALaFin() is true, the busy screen ends the program itself later, so no
        // message is shown; either way this close is refused.
        if (!plateforme.formes.fermerALaFin())
            plateforme.dialogues.MsgBox(*raison);
        return false;
    }
    // An empty "BASE" while saying goodbye; its failure changes nothing to the way out.
    viderBase();
    for (const QString& ecran : ecransDeTravail())
        plateforme.formes.Unload(ecran);
    plateforme.formes.Load(QStringLiteral("AuRevoir"));
    return true;
}

void MDIForm1::closeEvent(QCloseEvent* e) {
    // Once formes reports termine(), the close is accepted without asking again.
    if (!plateforme.formes.termine() && !MDIForm_QueryUnload()) {
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace miravel
