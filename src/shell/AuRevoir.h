#pragma once
// The goodbye window: stays five seconds, then the program ends.

#include "Forme.h"

namespace miravel {

class AuRevoir : public Forme {
    Q_OBJECT
public:
    explicit AuRevoir(Plateforme& plateforme);
    void Form_Load() override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace miravel
