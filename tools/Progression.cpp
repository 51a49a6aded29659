/*
 * Builds and throttles a single progress line on a terminal. avancer always stores the latest
 * counts, but writes only once kIntervalleMs have passed since the last write. derniere_ starts at
 * debut_, so nothing appears during the first interval. ecrire formats through the static ligne,
 * rewrites the line after "\r" and blanks any leftover characters. terminer repeats the stored
 * counts without an estimate and adds the newline, but only if some line was written.
 */
#include "Progression.h"

#include <algorithm>
#include <utility>

namespace miravel {

namespace {

QString nombre(std::int64_t n) {
    // Thousands apart with a space, as French writes them, whatever the machine's locale.
    QString chiffres = QString::number(n);
    // Groups of three are cut from the right, e.g. "1234567": a space at 4, then at 1, giving "1
    // 234 567".
    for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3)
        chiffres.insert(i, u' ');
    return chiffres;
}

QString quantite(Progression::Unite unite, std::int64_t n) {
    if (unite == Progression::Unite::Octets)
        return QStringLiteral("%1 Mo").arg(
            QString::number(double(n) / (1024.0 * 1024.0), 'f', 1).replace(u'.', u','));
    return nombre(n);
}

QString duree(std::int64_t ms) {
    // Rounded up to whole seconds, so 1 ms left shows as "1 s" and never "0 s".
    const std::int64_t s = (ms + 999) / 1000;
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    // E.g. 3725 s gives "1 h 02 min": the seconds are dropped once hours show.
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QLatin1Char('0'));
}

} // namespace

Progression::Progression(QString quoi, Unite unite, Horloge horloge, Ecriture ecrire)
    : quoi_(std::move(quoi)), unite_(unite), horloge_(std::move(horloge)),
      ecrire_(std::move(ecrire)), debut_(horloge_()), derniere_(debut_) {}

QString Progression::ligne(const QString& quoi, Unite unite, std::int64_t fait, std::int64_t total,
                           std::optional<std::int64_t> resteMs) {
    // Keeps the count within 0..total, and a negative total counts as 0; a total of 0 then reads
    // as 100 %.
    fait = std::clamp<std::int64_t>(fait, 0, std::max<std::int64_t>(total, 0));
    const int pourcent = total > 0 ? int(fait * 100 / total) : 100;
    const QString mot = unite == Unite::Fiches     ? QStringLiteral(" fiches")
                        : unite == Unite::Fichiers ? QStringLiteral(" fichiers")
                                                   : QString();
    QString texte = QStringLiteral("%1 : %2 % (%3 sur %4%5)")
                        .arg(quoi)
                        .arg(pourcent, 3)
                        .arg(quantite(unite, fait), quantite(unite, total), mot);
    if (resteMs)
        texte += QStringLiteral(", encore %1").arg(duree(*resteMs));
    return texte;
}

void Progression::avancer(std::int64_t fait, std::int64_t total) {
    fait_ = fait;
    total_ = total;
    const std::int64_t maintenant = horloge_();
    if (maintenant - derniere_ < kIntervalleMs)
        return;
    derniere_ = maintenant;
    std::optional<std::int64_t> reste;
    if (fait > 0 && fait <= total)
        reste = (maintenant - debut_) * (total - fait) / fait;
    ecrire(reste);
}

void Progression::terminer() {
    if (!ecrite_)
        return;
    ecrire(std::nullopt);
    ecrire_(QStringLiteral("\n"));
    ecrite_ = false;
}

void Progression::ecrire(std::optional<std::int64_t> resteMs) {
    const QString texte = ligne(quoi_, unite_, fait_, total_, resteMs);
    // Spaces pad the text to the previous line's length, so a shorter line hides the tail of a
    // longer one.
    ecrire_(QStringLiteral("\r") + texte +
            QString(std::max<qsizetype>(0, longueur_ - texte.size()), u' '));
    longueur_ = texte.size();
    ecrite_ = true;
}

} // namespace miravel
