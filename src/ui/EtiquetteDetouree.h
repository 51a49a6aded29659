#pragma once
// A label without a background whose text is drawn with an outline: yellow letters stay
// readable over a picture as light as a sheet of paper as well as over a dark screen.

#include <QColor>
#include <QLabel>

namespace miravel {

class EtiquetteDetouree : public QLabel {
    Q_OBJECT
public:
    EtiquetteDetouree(QColor texte, QColor contour, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor texte_, contour_;
};

} // namespace miravel
