#pragma once
// Small text helpers shared by the engine, the rules, CSV and the copies, written once so
// that every message quotes a name and counts characters the same way.

#include <QString>
#include <functional>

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

// The first of "racine extension", "racine (2)extension", "racine (3)extension"... that `pris`
// says is free: what the program sets aside never takes the name of what is already there.
inline QString nomLibre(const QString& racine, const QString& extension,
                        const std::function<bool(const QString& nom)>& pris) {
    QString nom = racine + extension;
    for (int n = 2; pris(nom); ++n)
        nom = QStringLiteral("%1 (%2)%3").arg(racine).arg(n).arg(extension);
    return nom;
}

// nomLibre() for a file name: the number goes before its extension ("ANCIEN (2).MDB").
inline QString nomDeCote(const QString& nomFichier,
                         const std::function<bool(const QString& nom)>& pris) {
    const qsizetype point = nomFichier.lastIndexOf(u'.');
    return point > 0 ? nomLibre(nomFichier.left(point), nomFichier.mid(point), pris)
                     : nomLibre(nomFichier, {}, pris);
}

} // namespace miravel
