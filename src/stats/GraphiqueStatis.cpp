/*
 * Builds and shows a statistic's bar chart. barresDe turns result lines into bars, and partDe
 * gives each bar's filled share. dessinerGraphique lays out the title, labels, scale and bars from
 * the zone's size alone, so one drawing serves the window, the printed page and the PNG.
 * FenetreGraphique owns the title and bars that its ZoneDessin reads by reference, and its buttons
 * print, save or close.
 */
#include "GraphiqueStatis.h"

#include "Donnees.h"
#include "FeuilleImprimee.h"
#include "FichiersTexte.h"
#include "FormZoomed.h"
#include "Plateforme.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace miravel {

namespace {

const QColor kCouleurBarre(0x2f, 0x6d, 0xb5);
const QColor kCouleurPiste(0xe4, 0xe9, 0xf1);
const QColor kCouleurEchelle(0xa8, 0xa8, 0xa8);
const QColor kCouleurTexte(0x20, 0x20, 0x20);

// How high a row of the chart is drawn, as a share of the page's width when it is printed.
constexpr double kRangSurPage = 0.06;

// Text written after each bar's end: 3 counted among 12 gives "3 / 12".
QString valeur(const Barre& barre) {
    return QStringLiteral("%1 / %2").arg(barre.compte).arg(barre.sur);
}

// Paints the chart over white at every paint, reading the title and bars by reference rather than
// copying them.
class ZoneDessin : public QWidget {
public:
    ZoneDessin(const QString& titre, const std::vector<Barre>& barres, QWidget* parent)
        : QWidget(parent), titre_(titre), barres_(barres) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter peintre(this);
        peintre.fillRect(rect(), Qt::white);
        dessinerGraphique(peintre, QRectF(rect()), titre_, barres_);
    }

private:
    const QString& titre_;
    const std::vector<Barre>& barres_;
};

} // namespace

std::vector<Barre> barresDe(const std::vector<LigneResultat>& lignes) {
    std::vector<Barre> barres;
    for (const LigneResultat& l : lignes)
        barres.push_back({l.libelle + QStringLiteral(" : ") + l.critere, l.compte, l.sur});
    return barres;
}

double partDe(const Barre& barre) {
    // A zero or negative count, or nothing to count among, gives an empty bar; 3 over 12 gives
    // 0.25, and 15 over 10 is capped at 1.
    if (barre.sur <= 0 || barre.compte <= 0)
        return 0;
    return std::min(1.0, double(barre.compte) / double(barre.sur));
}

void dessinerGraphique(QPainter& peintre, const QRectF& zone, const QString& titre,
                       const std::vector<Barre>& barres) {
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setRenderHint(QPainter::TextAntialiasing);
    // The margin is 4 % of the shorter side on each side: a 1200 x 339 zone loses about 13.6 px a
    // side, keeping 0.92 of its height.
    const double marge = std::min(zone.width(), zone.height()) * 0.04;
    const QRectF z = zone.adjusted(marge, marge, -marge, -marge);
    // A row for the title, one for each bar, one for the scale, half a row of space between.
    const double rangs = double(barres.size()) + 2.5;
    // A row is the height shared among the rows, but no more than a twelfth of the width and no
    // less than 1 px. For 4 bars (6.5 rows), a 312 x 1104 zone gives min(48, 92) = 48.
    const double rang = std::max(1.0, std::min(z.height() / rangs, z.width() / 12.0));
    QFont police = peintre.font();
    // The title takes 38 % of a row and the other text 34 %, never less than 1 px.
    police.setPixelSize(std::max(1, int(rang * 0.38)));
    police.setBold(true);
    peintre.setFont(police);
    peintre.setPen(kCouleurTexte);
    const QFontMetricsF mesureTitre(police, peintre.device());
    peintre.drawText(QRectF(z.left(), z.top(), z.width(), rang), Qt::AlignLeft | Qt::AlignVCenter,
                     mesureTitre.elidedText(titre, Qt::ElideRight, z.width()));
    police.setBold(false);
    police.setPixelSize(std::max(1, int(rang * 0.34)));
    peintre.setFont(police);
    const QFontMetricsF mesure(police, peintre.device());
    const double espace = mesure.averageCharWidth();

    double largeurLibelles = 0, largeurValeurs = 0;
    for (const Barre& b : barres) {
        largeurLibelles = std::max(largeurLibelles, mesure.horizontalAdvance(b.libelle));
        largeurValeurs = std::max(largeurValeurs, mesure.horizontalAdvance(valeur(b)));
    }
    // A long label gives up its end, not the bars their room.
    largeurLibelles = std::min(largeurLibelles, z.width() * 0.4);
    const double gauche = z.left() + largeurLibelles + espace;
    // The track gets what the labels, the widest value and two spaces leave, never less than 1.
    const double longueur = std::max(1.0, z.right() - gauche - largeurValeurs - 2 * espace);
    // Bars start below the title row plus half a row; the scale's percentages go in the row under
    // the last bar.
    const double haut = z.top() + rang * 1.5;
    const double bas = haut + rang * double(barres.size());

    peintre.setPen(QPen(kCouleurEchelle, 0));
    // Five lines at 0, 25, 50, 75 and 100 % of the track, each labelled under the bars and centred
    // on its line.
    for (int quart = 0; quart <= 4; ++quart) {
        const double x = gauche + longueur * quart / 4;
        peintre.drawLine(QPointF(x, haut), QPointF(x, bas));
        peintre.drawText(QRectF(x - rang, bas, 2 * rang, rang), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("%1 %").arg(quart * 25));
    }
    for (size_t i = 0; i < barres.size(); ++i) {
        const Barre& b = barres[i];
        const double y = haut + rang * double(i);
        peintre.setPen(kCouleurTexte);
        peintre.drawText(QRectF(z.left(), y, largeurLibelles, rang),
                         Qt::AlignRight | Qt::AlignVCenter,
                         mesure.elidedText(b.libelle, Qt::ElideRight, largeurLibelles));
        const QRectF piste(gauche, y + rang * 0.2, longueur, rang * 0.6);
        peintre.fillRect(piste, kCouleurPiste);
        // The filled part is the track's length times partDe: half the track for 6 of 12.
        const QRectF barre(gauche, piste.top(), longueur * partDe(b), piste.height());
        peintre.fillRect(barre, kCouleurBarre);
        // The value follows the filled end, so it moves with the bar.
        peintre.drawText(QRectF(barre.right() + espace, y, largeurValeurs + espace, rang),
                         Qt::AlignLeft | Qt::AlignVCenter, valeur(b));
    }
    peintre.restore();
}

QImage imageDuGraphique(const QString& titre, const std::vector<Barre>& barres) {
    constexpr int kLargeur = 1200, kRang = 48;
    // Each row gets 48 px once the 4 % margins take their share of the height: 4 bars give 48 x
    // 6.5 / 0.92, about 339. Two bars would give about 234, which the 300 px floor raises.
    const int hauteur = std::max(300, int(kRang * (double(barres.size()) + 2.5) / 0.92));
    QImage image(kLargeur, hauteur, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter peintre(&image);
    dessinerGraphique(peintre, QRectF(image.rect()), titre, barres);
    return image;
}

QRect placeDuGraphique(const QRect& libre, QSize voulue, int marge) {
    const QRect interieur = libre.adjusted(marge, marge, -marge, -marge);
    // The wanted size is cut to the space inside the margins, but kept at least 1 x 1. A 1000 x
    // 800 space with a margin of 32 leaves 936 x 736, so a 900 x 720 window keeps its size and is
    // centred.
    const QSize taille = voulue.boundedTo(interieur.size()).expandedTo(QSize(1, 1));
    QRect place(QPoint(0, 0), taille);
    place.moveCenter(interieur.center());
    return place;
}

FenetreGraphique::FenetreGraphique(Plateforme& plateforme, QString titre, std::vector<Barre> barres,
                                   QWidget* parent)
    // Above the screens, which stay above other windows: behind them it would never be seen.
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), plateforme_(plateforme),
      titre_(std::move(titre)), barres_(std::move(barres)) {
    setWindowTitle(QStringLiteral("Graphique de la statistique"));
    setAttribute(Qt::WA_DeleteOnClose);
    Dessin = new ZoneDessin(titre_, barres_, this);
    Imprimer = new QPushButton(QStringLiteral("Imprimer"), this);
    Enregistrer = new QPushButton(QStringLiteral("Enregistrer en PNG"), this);
    Fermer = new QPushButton(QStringLiteral("Fermer"), this);
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(Imprimer);
    boutons->addWidget(Enregistrer);
    boutons->addStretch();
    boutons->addWidget(Fermer);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(Dessin, 1);
    colonne->addLayout(boutons);
    // As large as the program's other windows on this screen.
    setFont(policeDesFenetres());
    const double echelle = echelleDesFenetres(plateforme_.donnees);
    // The window is 900 wide. Its height is 48 per bar plus three rows, plus 60, at most 720, and
    // both sides are times the windows' scale: 4 bars at scale 1 give 900 x 396, while 13 bars hit
    // the 720 cap.
    resize(int(900 * echelle), int(std::min(720, 48 * int(barres_.size() + 3) + 60) * echelle));
    connect(Imprimer, &QPushButton::clicked, this, &FenetreGraphique::Imprimer_Click);
    connect(Enregistrer, &QPushButton::clicked, this, &FenetreGraphique::Enregistrer_Click);
    connect(Fermer, &QPushButton::clicked, this, &QWidget::close);
}

void FenetreGraphique::Imprimer_Click() {
    const double rangs = double(barres_.size()) + 2.5;
    // StartDoc before the drawing and EndDoc after it frame it as one document.
    plateforme_.imprimante.StartDoc(titreImpression(QStringLiteral("Graphique"),
                                                    plateforme_.donnees.CheminBase,
                                                    plateforme_.horloge.maintenant()));
    // The chart spans the page's width and gets 0.06 of it per row, up to the page's height: 4
    // bars take 0.39 of the width.
    plateforme_.imprimante.imprimerDessin([&](QPainter& peintre, const QRectF& page) {
        // The top of the page, as high as the bars need.
        const QRectF zone(
            page.topLeft(),
            QSizeF(page.width(), std::min(page.height(), page.width() * kRangSurPage * rangs)));
        dessinerGraphique(peintre, zone, titre_, barres_);
    });
    plateforme_.imprimante.EndDoc();
}

void FenetreGraphique::Enregistrer_Click() {
    auto& dialogues = plateforme_.dialogues;
    QString nom = dialogues.FichierAEnregistrer(
        QStringLiteral("Enregistrer le graphique"),
        QDir::current().absoluteFilePath(QStringLiteral("Statistique.png")),
        QStringLiteral("Images PNG (*.png)"));
    // An empty name: nothing is written and nothing is said.
    if (nom.isEmpty())
        return;
    // A name without a suffix gets ".png", so "Statistique" becomes "Statistique.png"; a name with
    // another suffix is kept as typed.
    if (QFileInfo(nom).suffix().isEmpty())
        nom += QStringLiteral(".png");
    const QFileInfo fichier(nom);
    const QFileInfo dossier(fichier.absolutePath());
    // The folder must exist and be writable before the image is even built.
    if (!dossier.isDir() || !dossier.isWritable()) {
        dialogues.MsgBox(QStringLiteral("Le graphique ne peut pas être enregistré dans le dossier "
                                        "« %1 » : ce dossier n'existe pas ou on ne peut pas y "
                                        "écrire.")
                             .arg(QDir::toNativeSeparators(dossier.absoluteFilePath())));
        return;
    }
    // A link, or a folder or other non-file under that name, is refused before anything could
    // replace it.
    if (fichier.isSymLink() || (fichier.exists() && !fichier.isFile())) {
        dialogues.MsgBox(QStringLiteral("« %1 » n'est pas un fichier ordinaire : il est laissé tel "
                                        "quel et le graphique n'est pas enregistré.")
                             .arg(QDir::toNativeSeparators(fichier.absoluteFilePath())));
        return;
    }
    // The PNG is built in memory, so the disk is touched only by ecrireFichier.
    QByteArray png;
    QBuffer tampon(&png);
    tampon.open(QIODevice::WriteOnly);
    imageDuGraphique(titre_, barres_).save(&tampon, "PNG");
    // Written whole or not at all: a failure leaves the file that was there, and says why.
    if (const auto refus =
            ecrireFichier(QDir::toNativeSeparators(fichier.absoluteFilePath()), png)) {
        dialogues.MsgBox(*refus + QStringLiteral(" Le graphique n'est pas enregistré."));
        return;
    }
    dialogues.MsgBox(QStringLiteral("Le graphique est enregistré dans\n%1")
                         .arg(QDir::toNativeSeparators(fichier.absoluteFilePath())));
}

} // namespace miravel
