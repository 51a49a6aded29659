/*
 * Reads the clock for the engine. The date and time come from the system's local clock. A
 * monotonic count in milliseconds from steady_clock measures waits that a change of system time
 * cannot disturb. traiterEvenements keeps the windows answering during a long wait.
 */
#include "HorlogeQt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

namespace miravel {

QDate HorlogeQt::aujourdhui() const {
    return QDate::currentDate();
}

double HorlogeQt::secondesDepuisMinuit() const {
    // Example: 13:30:00.500 gives 48600.5.
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

QDateTime HorlogeQt::maintenant() const {
    return QDateTime::currentDateTime();
}

std::chrono::milliseconds HorlogeQt::maintenantStable() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void HorlogeQt::traiterEvenements() {
    // Pending events are handled for at most 20 ms per call.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10); // a wait keeps the windows alive without spinning a core
}

} // namespace miravel
