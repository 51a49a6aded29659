#pragma once
// Small text helpers shared by the engine, the rules, CSV and the copies, written once so
// that every message quotes a name and counts characters the same way.

#include <QString>

namespace miravel {

// A name as the messages quote it: « NOM ».
inline QString guillemets(const QString& texte) {
    return QStringLiteral("« %1 »").arg(texte);
}

// Characters as a person counts them: a letter outside the basic plane is one, not two.
inline qsizetype nombreCaracteres(const QString& texte) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte.at(i).isHighSurrogate() && i + 1 < texte.size() &&
            texte.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

} // namespace miravel
