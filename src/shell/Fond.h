#pragma once
// The white picture background behind every window; its load computes the scale factors.

#include "Forme.h"

namespace miravel {

class Fond : public Forme {
    Q_OBJECT
public:
    explicit Fond(Plateforme& plateforme);
    void Form_Load() override;
    Image* Image1;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

} // namespace miravel
