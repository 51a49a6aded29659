#pragma once
// The progress line of a long command on a terminal: one line rewritten in place ("\r"), a few
// times a second at most, ended by a newline. The clock is handed in, so that the line and its
// pace depend on nothing but what is given.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace miravel {

class Progression {
public:
    enum class Unite { Fiches, Fichiers, Octets };
    // Milliseconds from any fixed moment.
    using Horloge = std::function<std::int64_t()>;
    using Ecriture = std::function<void(const QString&)>;

    // The shortest time between two lines; below it, a call writes nothing.
    static constexpr std::int64_t kIntervalleMs = 250;

    Progression(QString quoi, Unite unite, Horloge horloge, Ecriture ecrire);

    // `fait` of `total` done: the line is rewritten if the last one is old enough. Nothing is
    // written for work that ends within the first interval.
    void avancer(std::int64_t fait, std::int64_t total);
    // The last line, at its true count, and the newline; nothing if no line was written.
    void terminer();

    // One line: what is done, the percentage, the count, and the time left once it can be
    // estimated (`resteMs`).
    static QString ligne(const QString& quoi, Unite unite, std::int64_t fait, std::int64_t total,
                         std::optional<std::int64_t> resteMs);

private:
    QString quoi_;
    Unite unite_;
    Horloge horloge_;
    Ecriture ecrire_;
    std::int64_t debut_;
    std::int64_t derniere_;
    std::int64_t fait_ = 0, total_ = 0;
    qsizetype longueur_ = 0; // of the line on screen, to blank what a shorter one leaves
    bool ecrite_ = false;
    void ecrire(std::optional<std::int64_t> resteMs);
};

} // namespace miravel
