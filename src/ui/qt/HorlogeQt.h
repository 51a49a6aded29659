/*
 * Binds the engine's clock interface to Qt's date and time classes and to the standard steady
 * clock.
 */
#pragma once
#include "Horloge.h"

namespace miravel {

class HorlogeQt : public Horloge {
public:
    QDate aujourdhui() const override;
    double secondesDepuisMinuit() const override;
    QDateTime maintenant() const override;
    std::chrono::milliseconds maintenantStable() const override;
    void traiterEvenements() override;
};

} // namespace miravel
