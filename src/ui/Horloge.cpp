/*
 * Builds a wait and today's date text only from the Horloge passed in.
 */
#include "Horloge.h"

#include <QString>

namespace miravel {

void attendre(Horloge& horloge, std::chrono::milliseconds duree) {
    // A zero or negative duree ends at once, without processing any events.
    const auto fin = horloge.maintenantStable() + duree;
    while (horloge.maintenantStable() < fin)
        horloge.traiterEvenements();
}

QString dateDuJour(const Horloge& horloge) {
    return horloge.aujourdhui().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace miravel
