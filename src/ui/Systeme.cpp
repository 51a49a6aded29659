/*
 * Parses "avancement <done> <total>" progress lines and scales them to per mille.
 */
#include "Systeme.h"

namespace miravel {

std::optional<Avancement> lireAvancement(const QString& ligne) {
    const QStringList mots = ligne.split(u' ');
    if (mots.size() != 3 || mots[0] != QStringLiteral("avancement"))
        return std::nullopt;
    bool faitLu = false, totalLu = false;
    const Avancement a{mots[1].toLongLong(&faitLu), mots[2].toLongLong(&totalLu)};
    // An unreadable or negative count rejects the whole line.
    if (!faitLu || !totalLu || a.fait < 0 || a.total < 0)
        return std::nullopt;
    return a;
}

int pourMille(const Avancement& a) {
    if (a.total <= 0)
        return 0;
    // fait is capped at total, so 150 of 100 gives 1000 and 1 of 3 gives 333.
    return int(std::min(a.fait, a.total) * 1000 / a.total);
}

} // namespace miravel
