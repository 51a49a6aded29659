/*
 * Registers font substitutions, then makes MS Sans Serif 8.25 pt the application default, which
 * those substitutions resolve wherever it is missing.
 */
#include "Polices.h"

#include <QApplication>
#include <QFont>

namespace miravel {

void installerPolices() {
    // These are tried in order: Arial first, then Liberation Sans.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    QFont parDefaut(QStringLiteral("MS Sans Serif"));
    parDefaut.setPointSizeF(8.25);
    QApplication::setFont(parDefaut);
}

} // namespace miravel
