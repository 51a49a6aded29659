#pragma once
// The question grid as the screens use it: a header row 0 and a numbered column 0 that are
// fixed, a current cell (Row, Col) through which cells are read and written, and a click that
// reports the row clicked. Fixed cells cannot be clicked.
// For entry by keyboard, one answer row at a time is chosen (highlighted): Up and Down move it,
// and Enter or F2 reports it exactly as a click on its answer would.

#include <QTableWidget>
#include <cstdint>

namespace miravel {

class GrilleFlex : public QTableWidget {
    Q_OBJECT
public:
    explicit GrilleFlex(QWidget* parent = nullptr);

    int Rows() const { return rowCount(); }
    void setRows(int n);
    int Cols() const { return columnCount(); }
    void setCols(int n);
    int Row() const { return ligne_; }
    void setRow(int r) { ligne_ = r; }
    int Col() const { return colonne_; }
    void setCol(int c) { colonne_ = c; }
    QString Text() const { return texte(ligne_, colonne_); }
    void setText(const QString& t) { ecrire(ligne_, colonne_, t); }
    QString texte(int ligne, int colonne) const;
    void ecrire(int ligne, int colonne, const QString& t);
    void setCellAlignment(Qt::Alignment a);
    // Width of a column, in twips as designed; it follows the horizontal scale of the form.
    void setColWidth(int colonne, double twips);
    void Clear(); // empties every cell, keeps the rows and columns
    // Down to its heading row as a grid of questions: the number, "Intitulé" and "Designation",
    // the last column taking what the first two leave at this horizontal scale (percent).
    void viderEnGrilleDeQuestions(std::int32_t facteurLargeur);

    // The chosen row, 0 when none; choosing outside the answer rows is kept to the nearest one,
    // and choosing 0 clears the choice.
    int ligneChoisie() const { return ligneChoisie_; }
    void choisirLigne(int ligne);

protected:
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

signals:
    // The user clicked a cell that is not fixed; Row and Col point at it.
    void Click();

private:
    void cellule(int ligne, int colonne);
    int ligne_ = 0;
    int colonne_ = 0;
    int ligneChoisie_ = 0;
};

} // namespace miravel
