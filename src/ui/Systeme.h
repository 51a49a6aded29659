#pragma once
// What the program asks of the system outside its own windows: other programs, web addresses,
// files opened with their viewer, the screen's size.

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace miravel {

// A progress line of miravel-outil --suivi, "avancement FAIT TOTAL".
struct Avancement {
    long long fait = 0, total = 0;
};
std::optional<Avancement> lireAvancement(const QString& ligne);
// How far along, in thousandths (a bar's range): 0 while the total is unknown.
int pourMille(const Avancement& a);

// What a run of miravel-outil followed to its end gave back.
struct TacheSuivie {
    bool lancee = false;  // false: the tool could not be started
    bool arretee = false; // the user stopped it
    int code = -1;        // its exit status when it ended of itself; -1 when it crashed
    QStringList lignes;   // its output, line by line, the progress lines left out
    QString erreur;       // its error output
};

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
    // Runs miravel-outil with `arguments` to its end, in a window titled `titre` that shows
    // `texte` and a progress bar following the tool's "avancement FAIT TOTAL" lines, with a
    // button that stops it (as Ctrl+C would: the tool then undoes what it began).
    virtual TacheSuivie suivreOutil(const QString& titre, const QString& texte,
                                    const QStringList& arguments) = 0;
};

} // namespace miravel
