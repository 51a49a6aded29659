/*
 * Moves a data source's current record by one of four steps, and lays out the bar of four buttons
 * that asks for those steps. The bar only emits deplacement with the step its button stands for.
 * Moving the source with deplacer and showing the new row is left to the screen that owns it, so
 * the widget never touches the data.
 */
#include "NavigateurDonnees.h"

#include "Moteur.h"

#include <QHBoxLayout>
#include <algorithm>

namespace miravel {

void deplacer(Data& source, Deplacement deplacement) {
    // A closed source or an empty recordset is left alone, so each Move call below has at least
    // one row to land on.
    if (!source.estOuvert())
        return;
    Recordset& lignes = source.recordset();
    if (lignes.estVide())
        return;
    switch (deplacement) {
    case Deplacement::Premier:
        lignes.MoveFirst();
        break;
    case Deplacement::Dernier:
        lignes.MoveLast();
        break;
    case Deplacement::Precedent:
        // With no current record, or already before the first one, Precedent goes to the first row
        // instead of stepping further out.
        if (!lignes.aEnregistrementCourant() || lignes.Bof())
            lignes.MoveFirst();
        else
            lignes.MovePrevious();
        // Stepping back from the first row leaves the recordset before its start. This puts it
        // back on the first row, so the source always ends on a real row.
        if (lignes.Bof())
            lignes.MoveFirst();
        break;
    case Deplacement::Suivant:
        // This mirrors Precedent. For example, Suivant on row 3 of 3 steps past the end and is
        // brought back to row 3.
        if (!lignes.aEnregistrementCourant() || lignes.Eof())
            lignes.MoveLast();
        else
            lignes.MoveNext();
        if (lignes.Eof())
            lignes.MoveLast();
        break;
    }
}

NavigateurDonnees::NavigateurDonnees(const QString& legende, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // Light on any screen's background, as buttons are.
    setAutoFillBackground(true);
    QPalette couleurs = palette();
    couleurs.setColor(QPalette::Window, couleurs.color(QPalette::Button));
    setPalette(couleurs);
    auto bouton = [this](const QString& texte, const QString& aide, Deplacement vers) {
        auto* b = new QToolButton(this);
        b->setText(texte);
        b->setToolTip(aide);
        b->setAutoRaise(true);
        // Clicking an arrow leaves keyboard focus on the field the user was in.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, vers] { emit deplacement(vers); });
        return b;
    };
    Premier = bouton(QStringLiteral("|◀"), QStringLiteral("Première ligne"), Deplacement::Premier);
    Precedent =
        bouton(QStringLiteral("◀"), QStringLiteral("Ligne précédente"), Deplacement::Precedent);
    Legende = new QLabel(legende, this);
    Legende->setAlignment(Qt::AlignCenter);
    Suivant = bouton(QStringLiteral("▶"), QStringLiteral("Ligne suivante"), Deplacement::Suivant);
    Dernier = bouton(QStringLiteral("▶|"), QStringLiteral("Dernière ligne"), Deplacement::Dernier);
    auto* rang = new QHBoxLayout(this);
    rang->setContentsMargins(1, 1, 1, 1);
    rang->setSpacing(0);
    rang->addWidget(Premier);
    rang->addWidget(Precedent);
    rang->addWidget(Legende, 1);
    rang->addWidget(Suivant);
    rang->addWidget(Dernier);
}

// The bar is as small as its place on the screen: square buttons, and a caption and arrows
// drawn as high as the bar allows, so that the caption is read whole.
void NavigateurDonnees::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    const int hauteur = contentsRect().height();
    QFont police = font();
    // With a content height of 20 px, the font is 9 px and each button is 11 px wide. The floors
    // of 6 px and 8 px only apply when the bar is very low.
    police.setPixelSize(std::max(6, hauteur * 9 / 20));
    for (QToolButton* b : {Premier, Precedent, Suivant, Dernier}) {
        b->setFixedWidth(std::max(8, hauteur * 11 / 20));
        b->setFont(police);
    }
    Legende->setFont(police);
}

} // namespace miravel
