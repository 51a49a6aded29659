#pragma once
// Time as the program sees it. The steady clock serves waits, so that a wait also ends when the
// wall clock passes midnight or is set back.

#include <QDate>
#include <QDateTime>
#include <chrono>

namespace miravel {

class Horloge {
public:
    virtual ~Horloge() = default;
    virtual QDate aujourdhui() const = 0;
    virtual double secondesDepuisMinuit() const = 0;
    // The local date and time, to the second: names what a run leaves behind.
    virtual QDateTime maintenant() const = 0;
    virtual std::chrono::milliseconds maintenantStable() const = 0;
    // Lets pending window messages run (repaints, clicks) during a wait.
    virtual void traiterEvenements() = 0;
};

// Keeps processing window messages until `duree` has passed on the steady clock.
void attendre(Horloge& horloge, std::chrono::milliseconds duree);

// Today's date as the screens show it: dd/mm/yyyy.
QString dateDuJour(const Horloge& horloge);

} // namespace miravel
