#pragma once
// A bound data source's record navigator: first, previous, its caption, next, last. The screen
// that owns the source moves it (deplacer) and shows the new current row.

#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace miravel {

class Data;

enum class Deplacement { Premier, Precedent, Suivant, Dernier };

// Moves the source's current row and keeps one: past either end it stays on the end row. An
// empty or closed source does not move.
void deplacer(Data& source, Deplacement deplacement);

class NavigateurDonnees : public QFrame {
    Q_OBJECT
public:
    NavigateurDonnees(const QString& legende, QWidget* parent);

    QToolButton *Premier, *Precedent, *Suivant, *Dernier;
    QLabel* Legende;

protected:
    void resizeEvent(QResizeEvent* e) override;

signals:
    void deplacement(miravel::Deplacement vers);
};

} // namespace miravel
