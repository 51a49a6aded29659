#pragma once
// The chooser of the survey at start: the survey files of the working folder, then the shared
// surveys its "SERVEUR" file lists; a click makes one current and opens the main screen. It
// opens on the first survey, the focus in the list, so that Enter alone opens it.

#include "Forme.h"

#include <QLabel>
#include <QListWidget>

namespace miravel {

class ChoixBase : public Forme {
    Q_OBJECT
public:
    explicit ChoixBase(Plateforme& plateforme);
    bool estEnfantDuCadre() const override { return true; }
    void Form_Load() override;
    void File1_Click();

    QListWidget* File1;
    QLabel* Label1;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* objet, QEvent* e) override;

private:
    void centrer(int largeurPixels);
};

} // namespace miravel
