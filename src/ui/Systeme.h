#pragma once
// What the program asks of the system outside its own windows: other programs, web addresses,
// files opened with their viewer, the screen's size.

#include <QSize>
#include <QString>
#include <QStringList>

namespace miravel {

class Systeme {
public:
    virtual ~Systeme() = default;
    // Starts a program without waiting for it; false when it could not be started.
    virtual bool lancerProgramme(const QString& programme, const QStringList& arguments) = 0;
    // Opens a web address or a file with the system's viewer; false when nothing could.
    virtual bool ouvrirAdresse(const QString& adresse) = 0;
    // True when `programme` can be found on this system.
    virtual bool programmeExiste(const QString& programme) const = 0;
    // The primary screen's size, in twips (15 a pixel).
    virtual QSize ecranEnTwips() const = 0;
};

} // namespace miravel
