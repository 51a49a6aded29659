/*
 * Provides a read-only table used as a grid, with a header row 0 and header column 0 drawn in
 * button colours. The chosen row is kept in ligneChoisie_ by the program, not by Qt's selection,
 * and is shown by choisirLigne. Clicks and Enter/F2 record a cell in ligne_/colonne_ and emit
 * Click. Rows and columns added through setRows/setCols always get items, so writes find a cell.
 */
#include "GrilleFlex.h"

#include "FormZoomed.h"
#include "Forme.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace miravel {

GrilleFlex::GrilleFlex(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The mouse never selects: the chosen row is set by the program alone.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false); // Tab leaves the grid for the buttons
    setWordWrap(false);
    setAutoScroll(false); // a click never scrolls the grid sideways
    // The row height is the font's line height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(this, &QTableWidget::cellClicked, this, [this](int ligne, int colonne) {
        // Clicks on the header row or column are ignored. A click only records its cell: it does
        // not change the chosen row.
        if (ligne < 1 || colonne < 1)
            return;
        ligne_ = ligne;
        colonne_ = colonne;
        emit Click();
    });
}

void GrilleFlex::changeEvent(QEvent* e) {
    QTableWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) // rows follow the font when the form is scaled
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void GrilleFlex::choisirLigne(int ligne) {
    // Row 0 means none. Otherwise the value is clamped to the last row: with 10 rows, 25 gives 9.
    // A grid holding only its header row gives 0.
    ligneChoisie_ = ligne <= 0 || rowCount() < 2 ? 0 : std::min(ligne, rowCount() - 1);
    if (!selectionModel())
        return;
    if (ligneChoisie_ == 0) {
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex(); // no frame left on the last row answered
        return;
    }
    // The answer column is 2, or the last column when there are fewer.
    const QModelIndex reponse = model()->index(ligneChoisie_, std::min(2, columnCount() - 1));
    selectionModel()->select(reponse,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without undoing the row selection just made.
    selectionModel()->setCurrentIndex(reponse, QItemSelectionModel::NoUpdate);
    scrollTo(reponse);
}

void GrilleFlex::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
        // Up stops at row 1. Down from none picks row 1, and past the end the clamp keeps the last
        // row.
        if (ligneChoisie_ > 1)
            choisirLigne(ligneChoisie_ - 1);
        return;
    case Qt::Key_Down:
        choisirLigne(ligneChoisie_ + 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // Enter or F2 acts as a click on the chosen row's answer column, which is 1 when the grid
        // has only two columns.
        if (ligneChoisie_ >= 1 && columnCount() > 1) {
            ligne_ = ligneChoisie_;
            colonne_ = std::min(2, columnCount() - 1);
            emit Click();
        }
        return;
    default:
        // Every other key (pages, Home, End, letters) belongs to the form, never to the view:
        // it neither scrolls nor moves a hidden current cell.
        e->ignore();
    }
}

void GrilleFlex::setRows(int n) {
    const int avant = rowCount();
    setRowCount(n);
    // A chosen row that no longer exists becomes none.
    if (ligneChoisie_ >= n)
        ligneChoisie_ = 0;
    // Only new rows get items, which fills every column for them.
    for (int l = avant; l < n; ++l)
        for (int c = 0; c < columnCount(); ++c)
            cellule(l, c);
}

void GrilleFlex::setCols(int n) {
    const int avant = columnCount();
    setColumnCount(n);
    for (int l = 0; l < rowCount(); ++l)
        for (int c = avant; c < n; ++c)
            cellule(l, c);
}

void GrilleFlex::cellule(int ligne, int colonne) {
    // An existing item keeps its text and colours.
    if (item(ligne, colonne))
        return;
    auto* i = new QTableWidgetItem;
    if (ligne == 0 || colonne == 0) {
        i->setBackground(palette().button());
        i->setForeground(palette().buttonText());
    }
    i->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItem(ligne, colonne, i);
}

QString GrilleFlex::texte(int ligne, int colonne) const {
    const QTableWidgetItem* i = item(ligne, colonne);
    return i ? i->text() : QString();
}

void GrilleFlex::ecrire(int ligne, int colonne, const QString& t) {
    // Writes outside the grid are dropped silently.
    if (ligne < 0 || ligne >= rowCount() || colonne < 0 || colonne >= columnCount())
        return;
    cellule(ligne, colonne);
    item(ligne, colonne)->setText(t);
}

void GrilleFlex::setCellAlignment(Qt::Alignment a) {
    // Aligns the cell in ligne_/colonne_, creating its item if needed.
    cellule(ligne_, colonne_);
    item(ligne_, colonne_)->setTextAlignment(a | Qt::AlignVCenter);
}

void GrilleFlex::setColWidth(int colonne, double twips) {
    // Pixels are truncated: 1000 twips gives 66, not 67.
    setColumnWidth(colonne, int(twips / kTwipsParPixel));
}

void GrilleFlex::Clear() {
    // Texts are emptied, but the items and their header colours remain.
    for (int l = 0; l < rowCount(); ++l)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* i = item(l, c))
                i->setText(QString());
}

void GrilleFlex::viderEnGrilleDeQuestions(std::int32_t facteurLargeur) {
    setRows(1);
    Clear();
    setCols(3);
    // Example: at width factor 160, the columns are 800 and 6400 twips, or 53 and 426 pixels.
    // Column 2 stretches to fill the rest.
    setColWidth(0, aLEchelle(500, facteurLargeur));
    setColWidth(1, aLEchelle(4000, facteurLargeur));
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int c : {1, 2}) {
        setRow(0);
        setCol(c);
        setText(c == 1 ? QStringLiteral("Intitulé") : QStringLiteral("Designation"));
        setCellAlignment(Qt::AlignHCenter);
    }
}

} // namespace miravel
