#pragma once
// The wait cursor for as long as a screen works without handing events back: a statistics run
// over a million fiches, a backup or a restore of large surveys.

#include <QGuiApplication>

namespace miravel {

class CurseurOccupe {
public:
    CurseurOccupe() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CurseurOccupe() { QGuiApplication::restoreOverrideCursor(); }
    CurseurOccupe(const CurseurOccupe&) = delete;
    CurseurOccupe& operator=(const CurseurOccupe&) = delete;
};

} // namespace miravel
