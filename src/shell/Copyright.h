#pragma once
// The splash: shown over the background while the program starts, with a progress bar that
// runs for 99 ticks of 100 ms before the main frame comes up.

#include "Forme.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace miravel {

class Copyright : public Forme {
    Q_OBJECT
public:
    explicit Copyright(Plateforme& plateforme);
    void Form_Load() override;
    void Timer1_Timer();

    QProgressBar* ProgressBar1;
    QTimer Timer1;
    QFrame* Frame1;
    Image* imgLogo;
    QLabel* LabelNom;
    QLabel* LabelVersion;
    QLabel* LabelCopyright;
    QLabel* LabelCopyright1_0;
    QLabel* LabelContinu_0;
    QLabel* LabelMiseEnGarde;
};

// "Version " and the program's version as plain decimal numbers: 1.0.12 gives Version 1.0.12.
QString texteVersion(const QString& version);

} // namespace miravel
