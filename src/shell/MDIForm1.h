#pragma once
// The main frame: every working screen is a maximised child of it. Closing it is the way out
// of the program.

#include "Forme.h"

#include <QMdiArea>

namespace miravel {

class MDIForm1 : public Forme {
    Q_OBJECT
public:
    explicit MDIForm1(Plateforme& plateforme);
    void Form_Load() override;
    // Unloads every screen and says goodbye. While a screen is busy nothing is unloaded and
    // false is returned: the screen ends the program itself once done, or its reason is shown.
    bool MDIForm_QueryUnload();
    QMdiArea* zone() const { return zone_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QMdiArea* zone_;
};

// The order in which the working screens are unloaded when the program ends.
const QStringList& ecransDeTravail();

} // namespace miravel
