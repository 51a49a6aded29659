/*
 * The statistics screen. Form_Load lists the chosen survey's questions in the grid. A row click
 * takes a criterion from an input box, or from the Ecrire picker for leisure and job rows.
 * Statistique runs calculerStatistique over base_ with those criteria, writes the results in
 * column 2 and sets ModeSaisie to kFaux, so row clicks are ignored. Autre Stats and Imprimer both
 * return to criteria entry through autreStatistique. Graphique opens a chart of the shown results.
 * base_ is held from load until Form_Unload.
 */
#include "Statis.h"

#include "CurseurOccupe.h"
#include "Donnees.h"
#include "Enquete.h"
#include "FeuilleImprimee.h"
#include "Feuilles.h"
#include "FormZoomed.h"
#include "Plateforme.h"
#include "Questions.h"
#include "RegistreFormes.h"
#include "Schema.h"
#include "Tentative.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

namespace miravel {

Statis::Statis(Plateforme& p) : Forme(p, QStringLiteral("Statis")) {
    setWindowTitle(QStringLiteral("Statistique"));
    setCouleurDeFond(Qt::black);
    dimensionner(11921, 8606);

    MSFlexGrid1 = placer(new GrilleFlex(this), 1568, 1440, 8775, 5730);
    setFontControle(MSFlexGrid1, QStringLiteral("MS Sans Serif"), 8.25, false);
    Ecrire = placer(new QListWidget(this), 3548, 1545, 4815, 5460);
    Ecrire->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The filter lets Enter and Escape act on the open picker.
    Ecrire->installEventFilter(this);
    Command1 = bouton(QStringLiteral("Retour"), 450);
    Command2 = bouton(QStringLiteral("Statistique"), 930);
    Command3 = bouton(QStringLiteral("Autre Stats"), 1410);
    Command4 = bouton(QStringLiteral("Imprimer"), 1890);
    Command5 = bouton(QStringLiteral("Graphique"), 2370);
    Command5->setEnabled(false);

    connect(MSFlexGrid1, &GrilleFlex::Click, this, &Statis::MSFlexGrid1_Click);
    connect(Ecrire, &QListWidget::itemClicked, this, [this] { Ecrire_Click(); });
    connect(Command1, &QPushButton::clicked, this, &Statis::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Statis::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Statis::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Statis::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Statis::Command5_Click);
}

Statis::~Statis() = default;

// Each button sits at left 57 and is 1425 wide and 375 high; the tops passed to it go 480 apart.
QPushButton* Statis::bouton(const QString& texte, double top) {
    auto* b = placer(new QPushButton(texte, this), 57, top, 1425, 375);
    // Enter belongs to the grid and the picker: a button never takes it for itself.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void Statis::paintEvent(QPaintEvent* e) {
    // The background: night falling over the figures.
    QPainter peintre(this);
    QLinearGradient degrade(0, 0, 0, height());
    degrade.setColorAt(0, QColor(0x10, 0x18, 0x30));
    degrade.setColorAt(1, Qt::black);
    peintre.fillRect(rect(), degrade);
    // The base class paints after the gradient, over it.
    Forme::paintEvent(e);
}

void Statis::centrerGrille() {
    Twips t = lireTwips(*MSFlexGrid1);
    // The grid's left is half of what the window's width in twips leaves: an 11775-twip window and
    // the 8775-twip grid give 1500.
    t.left = (width() * kTwipsParPixel - t.width) / 2;
    ecrireTwips(*MSFlexGrid1, t);
}

void Statis::resizeEvent(QResizeEvent* e) {
    Forme::resizeEvent(e);
    centrerGrille(); // the frame may be maximised only after the screen has loaded
}

void Statis::Form_Load() {
    auto& d = plateforme.donnees;
    MemoControles(*this);
    ZoomControles(*this, d);
    if (QWidget* cadre = window())
        cadre->setWindowTitle(QStringLiteral("Statistiques"));
    centrerGrille();
    // Every load starts in criteria entry: only Statistique is offered, and no picker or chart is
    // available.
    Command3->hide();
    Command4->hide();
    Command5->setEnabled(false);
    Command2->show();
    Ecrire->hide();
    show();

    // Emptied before the survey opens, so a failed open shows no questions from an earlier load.
    MSFlexGrid1->viderEnGrilleDeQuestions(d.FacteurLargeur);
    base_ = ouvrirEnqueteChoisie();
    // No survey: base_ stays empty and Statistique does nothing.
    if (!base_)
        return;

    QStringList questions;
    try {
        d.NbFiches = std::int32_t(base_->OpenRecordset(schema::kQuestionnaire)->RecordCount());
        questions = libellesStatistiques(libellesQuestions(*base_));
    } catch (const ErreurMoteur& e) {
        base_.reset();
        // An engine error drops the survey and hands its message to allerAuChoix.
        return allerAuChoix(e.message());
    }
    // Row 0 is the header; row i holds question i, with its number in column 0, which a click
    // reads back.
    MSFlexGrid1->setRows(int(questions.size()) + 1);
    for (int i = 1; i <= questions.size(); ++i) {
        MSFlexGrid1->ecrire(i, 0, QString::number(i));
        MSFlexGrid1->ecrire(i, 1, questions[i - 1]);
    }
    criteres_ = {};
    // The current fiche is the first, or 0 when the survey holds none.
    d.NumFiche = d.NbFiches == 0 ? 0 : 1;
    d.ModeSaisie = kVrai;
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

void Statis::Form_Unload() {
    base_.reset();
}

QString Statis::libelle(int ligne) const {
    return MSFlexGrid1->texte(ligne, 1).trimmed();
}

QStringList Statis::libelles() const {
    QStringList l;
    for (int i = 1; i < MSFlexGrid1->Rows(); ++i)
        l.append(libelle(i));
    return l;
}

// ---------------------------------------------------------------------------------------------
// Criteria

void Statis::prendreCritere(int ligne, const QString& valeur) {
    criteres_.parLigne[ligne] = valeur;
    MSFlexGrid1->ecrire(ligne, 2, valeur);
}

void Statis::MSFlexGrid1_Click() {
    auto& d = plateforme.donnees;
    // Once results are shown, clicks take no criterion until entry mode returns.
    if (d.ModeSaisie == kFaux)
        return;
    fermerChoix();
    // Column 0's number names the row; the header or an empty cell reads 0 and is ignored.
    const int r = MSFlexGrid1->texte(MSFlexGrid1->Row(), 0).toInt();
    if (r < 1)
        return;
    d.NumLigne = r;
    const GenreLigneStat genre = genreLigne(r, libelle(r));
    // Leisure and job rows pick from a list instead of a box.
    if (genre == GenreLigneStat::Loisirs || genre == GenreLigneStat::Emploi)
        return ouvrirChoix(genre, r);
    const auto invite = inviteCritere(genre, libelle(r), plateforme.horloge.aujourdhui());
    // A row with no prompt takes no criterion.
    if (!invite)
        return;
    const CritereSaisi saisi =
        critereSaisi(genre, *invite,
                     plateforme.dialogues.InputBox(invite->invite, invite->titre, invite->defaut));
    // A refused answer is explained, and the row keeps its criterion.
    if (!saisi.refus.isEmpty()) {
        plateforme.dialogues.MsgBox(saisi.refus);
        return;
    }
    prendreCritere(r, saisi.valeur);
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

void Statis::ouvrirChoix(GenreLigneStat genre, int ligne) {
    const bool loisirs = genre == GenreLigneStat::Loisirs;
    QStringList liste;
    // When tenter returns false, the picker stays closed.
    if (!tenter(plateforme.dialogues, [&] {
            base_->parcourir(loisirs ? schema::kLoisirs : schema::kEmploi, {schema::kDesignation},
                             [&](const QStringList& v) { liste.append(v[0]); });
        }))
        return;
    if (liste.isEmpty()) {
        plateforme.dialogues.MsgBox(
            loisirs ? QStringLiteral("La liste des loisirs est vide : il n'y a rien à choisir. "
                                     "Ajoutez-en par « Fichier Loisir » sur l'écran principal.")
                    : QStringLiteral("La liste des emplois est vide : il n'y a rien à choisir. "
                                     "Ajoutez-en par « Fichier Emploi » sur l'écran principal."));
        return;
    }
    Ecrire->clear();
    Ecrire->addItems(liste);
    Ecrire->setCurrentRow(0);
    Ecrire->show();
    Ecrire->raise();
    Ecrire->setFocus(Qt::OtherFocusReason);
    // Set last, so only a picker that actually opened has a row waiting.
    choix_ = ChoixOuvert{ligne};
}

void Statis::Ecrire_Click() {
    if (!choix_)
        return;
    const QListWidgetItem* choisi = Ecrire->currentItem();
    const ChoixOuvert choix = *choix_;
    // Cleared before the criterion is taken, so a second click or Enter finds no picker and does
    // nothing.
    choix_.reset();
    Ecrire->hide();
    // With no current item, the row keeps what it had.
    if (choisi)
        prendreCritere(choix.ligne, choisi->text());
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

void Statis::fermerChoix() {
    if (!choix_)
        return;
    choix_.reset();
    Ecrire->hide();
}

bool Statis::eventFilter(QObject* objet, QEvent* e) {
    // Acts only while a picker is open: Enter takes the choice, and Escape closes it leaving the
    // old criterion. Other keys go on to the base filter.
    if (objet == Ecrire && e->type() == QEvent::KeyPress && choix_) {
        const int touche = static_cast<QKeyEvent*>(e)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            Ecrire_Click();
            return true;
        }
        if (touche == Qt::Key_Escape) {
            fermerChoix();
            MSFlexGrid1->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return Forme::eventFilter(objet, e);
}

// ---------------------------------------------------------------------------------------------
// The run, another statistic, printing, leaving

void Statis::Command2_Click() {
    auto& d = plateforme.donnees;
    fermerChoix();
    if (!base_)
        return;
    // The grid is hidden during the run, under the busy cursor, and shown again even when tenter
    // failed.
    MSFlexGrid1->hide();
    std::optional<ResultatStatistique> resultat;
    {
        const CurseurOccupe curseur;
        tenter(plateforme.dialogues,
               [&] { resultat = calculerStatistique(*base_, libelles(), criteres_); });
    }
    MSFlexGrid1->show();
    // A run that could not read every fiche shows nothing: no figure is better than a wrong one.
    if (!resultat)
        return;
    d.NbFiches = resultat->NbFiches;
    // Results go to column 2 row by row, within both the grid's rows and the result's texts; a row
    // with no text keeps its cell.
    for (int i = 1; i < MSFlexGrid1->Rows() && size_t(i) < resultat->textes.size(); ++i)
        if (const auto& texte = resultat->textes[size_t(i)])
            MSFlexGrid1->ecrire(i, 2, *texte);
    resultats_ = resultat->lignes;
    // The chart can open only when this run gave lines.
    Command5->setEnabled(!resultats_.empty());
    // Entry ends: row clicks are ignored until autreStatistique.
    d.ModeSaisie = kFaux;
    Command2->hide();
    Command3->show();
    Command4->show();
}

void Statis::autreStatistique() {
    auto& d = plateforme.donnees;
    Command1->show();
    Command2->show();
    Command3->hide();
    Command4->hide();
    resultats_.clear();
    Command5->setEnabled(false);
    // Column 2, the criteria and the results are all wiped, so the next run starts with no
    // criterion.
    for (int i = 1; i < MSFlexGrid1->Rows(); ++i)
        MSFlexGrid1->ecrire(i, 2, QString());
    criteres_ = {};
    d.ModeSaisie = kVrai;
    MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

void Statis::Command3_Click() {
    autreStatistique();
}

void Statis::Command4_Click() {
    auto& d = plateforme.donnees;
    QStringList resultats;
    // Column 2 of each row, whether it holds a criterion or a result, goes on the sheet.
    for (int i = 1; i < MSFlexGrid1->Rows(); ++i)
        resultats.append(MSFlexGrid1->texte(i, 2));
    const QStringList feuille =
        feuilleStatistique(nomEnqueteAffiche(d.CheminBase), libelles(), resultats, criteres_,
                           plateforme.horloge.aujourdhui());
    Ecrire->clear();
    Ecrire->addItems(feuille);
    // Prints only on "yes"; either answer ends in criteria entry again.
    if (plateforme.dialogues.MsgBox(QStringLiteral("Voulez-vous imprimer cette Stat"), vbYesNo,
                                    QStringLiteral("Oui /NON")) == vbYes)
        imprimerFeuille(plateforme.imprimante, feuille,
                        titreImpression(QStringLiteral("Statistiques"), d.CheminBase,
                                        plateforme.horloge.maintenant()));
    autreStatistique();
}

void Statis::Command5_Click() {
    if (resultats_.empty())
        return;
    // One chart at a time: a new click shows the results now on the screen.
    if (Graphique1)
        Graphique1->close();
    // A child of this screen that deletes itself on close, which clears Graphique1.
    Graphique1 = new FenetreGraphique(
        plateforme,
        QStringLiteral("Statistique sur %1").arg(nomEnqueteAffiche(plateforme.donnees.CheminBase)),
        barresDe(resultats_), this);
    // Beside the buttons, over the grid it stands for: "Retour" and "Autre Stats" stay in reach.
    const QPoint coin = mapToGlobal(QPoint(Command1->geometry().right() + 1, 0));
    // The free space runs from just right of the buttons to the screen's bottom right, in global
    // coordinates.
    const QRect libre(coin, mapToGlobal(rect().bottomRight()));
    // A 32-pixel margin at the windows' scale: 48 at a scale of 1.5.
    const int marge = int(32 * echelleDesFenetres(plateforme.donnees));
    Graphique1->setGeometry(placeDuGraphique(libre, Graphique1->size(), marge));
    Graphique1->show();
    Graphique1->raise();
}

void Statis::Command1_Click() {
    fermerChoix();
    // The survey is released and Menu is loaded, and only then is this screen unloaded by its own
    // name.
    Form_Unload();
    plateforme.formes.Load(QStringLiteral("Menu"));
    plateforme.formes.Unload(nom());
}

} // namespace miravel
