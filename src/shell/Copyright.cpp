/*
 * Shows the startup splash: a frameless blue tool window with logo, name, version, rights and a
 * warning on a light frame. Form_Load loads the background form, centres the splash on the primary
 * screen and keeps it above that form. It then starts a 100 ms timer, which drives the progress
 * bar from the shared loading counter. When the counter reaches 100, the timer stops, the main
 * frame is loaded and the splash unloads itself.
 */
#include "Copyright.h"

#include "Donnees.h"
#include "FormZoomed.h"
#include "Plateforme.h"
#include "RegistreFormes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVersionNumber>
#include <QWindow>

namespace miravel {

namespace {
// Bold italic Arial at the given point size on a transparent background; centred labels stay on
// one line, and the others wrap.
QLabel* etiquette(QWidget* parent, const QString& couleur, double points, bool centre = true) {
    auto* l = new QLabel(parent);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(true);
    f.setItalic(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(couleur));
    if (centre)
        l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(!centre);
    return l;
}
} // namespace

// Missing parts count as 0, so "2.1" gives "Version 2.1.0"; a string with no leading number gives
// "Version 0.0.0".
QString texteVersion(const QString& version) {
    const QVersionNumber v = QVersionNumber::fromString(version);
    return QStringLiteral("Version %1.%2.%3")
        .arg(v.majorVersion())
        .arg(v.minorVersion())
        .arg(v.microVersion());
}

Copyright::Copyright(Plateforme& p) : Forme(p, QStringLiteral("Copyright")) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::Tool);
    setWindowTitle(QStringLiteral("Miravel"));
    setCouleurDeFond(QColor(0x00, 0x00, 0xFF));
    dimensionner(8827, 4589);

    ProgressBar1 = placer(new QProgressBar(this), 0, 4238, 9256, 364);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    // The frame covers all but a thin blue border; the texts stand on it in the right column.
    Frame1 = placer(new QFrame(this), -7, 0, 8835, 4275);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setStyleSheet(QStringLiteral("QFrame#Frame1 { background: #E8E8F0; }"));
    imgLogo = placer(new Image(Frame1), 135, 180, 3795, 3165);
    imgLogo->setImage(QPixmap(QStringLiteral(":/images/logo.png")));
    const QString bleu = QStringLiteral("#0000FF");
    LabelNom = placer(etiquette(Frame1, bleu, 23.77), 3930, 360, 4860, 600);
    LabelContinu_0 = placer(etiquette(Frame1, bleu, 8.83), 3930, 1080, 4860, 300);
    LabelVersion =
        placer(etiquette(Frame1, QStringLiteral("#00C000"), 12.23), 3930, 1800, 4860, 300);
    LabelVersion->setText(QStringLiteral("Version"));
    LabelCopyright = placer(etiquette(Frame1, bleu, 12.23), 3930, 2400, 4860, 300);
    LabelCopyright1_0 = placer(etiquette(Frame1, bleu, 12.23), 3930, 2730, 4860, 300);
    LabelMiseEnGarde =
        placer(etiquette(Frame1, QStringLiteral("#FF0000"), 8.83, false), 117, 3432, 8619, 676);

    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &Copyright::Timer1_Timer);
}

void Copyright::Form_Load() {
    // Load returns the background widget, used below as the splash's transient parent.
    QWidget* fond = plateforme.formes.Load(QStringLiteral("Fond"));
    if (const QScreen* ecran = QGuiApplication::primaryScreen())
        move(ecran->geometry().center() - rect().center());
    PremierPlan(*this);
    // A window manager puts a full-screen window that has the focus above every other window,
    // those kept on top included, but keeps a window's transients above it.
    if (fond && fond->windowHandle()) {
        // winId forces a native window, so that windowHandle is not null when the parent is set.
        winId();
        windowHandle()->setTransientParent(fond->windowHandle());
    }
    show();
    activateWindow();
    LabelNom->setText(QStringLiteral("MIRAVEL"));
    LabelVersion->setText(texteVersion(QCoreApplication::applicationVersion()));
    LabelCopyright->setText(QStringLiteral("© Orvane"));
    LabelCopyright1_0->setText(QStringLiteral("Tous droits réservés"));
    LabelContinu_0->setText(QStringLiteral("Chargement Des paramètres, Patientez"));
    LabelMiseEnGarde->setText(
        QStringLiteral("Ce logiciel est protégé par le droit d'auteur. Toute reproduction ou "
                       "diffusion, même partielle, sans autorisation est interdite."));
    // The counter lives in the shared data and starts at 1, so the first tick shows 1.
    plateforme.donnees.CompteurChargement = 1;
    Timer1.start();
}

// Each tick shows the counter, then raises it: ticks show 1 to 99, and the 99th raises it to 100,
// which stops the timer, so the bar never shows 100 and the splash stays about 9.9 s.
void Copyright::Timer1_Timer() {
    auto& compteur = plateforme.donnees.CompteurChargement;
    ProgressBar1->setValue(compteur);
    ++compteur;
    if (compteur == 100) {
        Timer1.stop();
        plateforme.formes.Load(QStringLiteral("MDIForm1"));
        plateforme.formes.Unload(nom());
    }
}

} // namespace miravel
