#pragma once
// Fiches out to a spreadsheet and back, as French spreadsheets expect their text files: values
// separated by ';', UTF-8 with a byte-order mark, lines ended by CR LF, a value holding ';', '"',
// CR or LF between double quotes with its own quotes doubled, dates as dd/mm/yyyy, a missing
// answer as an empty value. The first line holds the question labels, in the survey's order.
//
// A spreadsheet runs a cell that starts with '=', '+', '-' or '@' (and some a tab or CR) as a
// formula: such a value is written after an apostrophe, which the spreadsheet shows as text.
// A value that already starts with an apostrophe gets one more, and reading removes exactly one,
// so a value always comes back as it left.

#include "Moteur.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace miravel::csv {

// The value as written in a cell: the apostrophe added when a spreadsheet would run it.
QString protegerFormule(const QString& valeur);
// The reverse: one leading apostrophe removed, if there is one.
QString retirerProtection(const QString& cellule);
// One line of the file, CR LF included, from these values.
QByteArray ligne(const QStringList& valeurs);

// The longest line read, in bytes, its end and the file's byte-order mark aside: far beyond any
// fiche, short enough that a file that is no spreadsheet cannot fill the memory.
inline constexpr qsizetype kLigneMax = 1 << 20;

// Reads a file one line (one fiche) at a time: a line break inside quotes stays in its value.
// The byte-order mark that opens the file is skipped (one inside a value is kept); ',' separates
// the values when the first line holds no ';'.
class Lecteur {
public:
    explicit Lecteur(QIODevice& entree);

    struct Ligne {
        int numero = 0; // in the file, counted from 1, where the line starts
        QStringList valeurs;
        bool guillemetOuvert = false;        // the file ended inside quotes
        std::optional<int> colonneIllisible; // 0-based: a value that is not UTF-8
        std::optional<int> colonneNulle;     // 0-based: a value holding a NUL byte
        // Longer than kLigneMax: reading stopped there, its values are dropped and the lines
        // after it are not read.
        bool tropLongue = false;
    };
    // The next line with its apostrophes removed; nothing at the end of the file, or after a
    // line too long. A line with nothing at all on it is skipped (an empty fiche is written
    // as "").
    std::optional<Ligne> suivante();

private:
    int regarder(); // the next byte, not consumed; -1 at the end of the file
    // How many bytes from the current one, in what is already read, are plain text of a value.
    qsizetype ordinaires(bool dansGuillemets) const;
    void commencer();
    QIODevice& entree_;
    QByteArray tampon_;
    QByteArray valeur_;          // the value being read, its room kept from one value to the next
    qsizetype colonnesVues_ = 0; // the values of the last line, to make room for the next
    qsizetype position_ = 0;
    char separateur_ = ';';
    int numero_ = 1;
    bool debut_ = true;
    bool arrete_ = false;
};

// Called now and then during a long read or write: how much is done, of how much.
using Avancement = std::function<void(long long fait, long long total)>;

// Hands the byte-order mark and header, then every fiche of the survey in their order, to
// `ecrire`, one line at a time: the memory used does not grow with the survey. A label with no
// field gives an empty column. Returns the number of fiches; throws ErreurMoteur from the
// engine, and lets through whatever `ecrire` throws (a full disk stops everything). `avancement`,
// when given, hears after each fiche how many are written of how many.
long long exporter(Database& base, const std::function<void(const QByteArray&)>& ecrire,
                   const Avancement& avancement = {});

// What reading a file for import found.
struct BilanImport {
    long long fiches = 0;  // lines read as fiches
    QStringList problemes; // the first ones, each naming its line and column
    long long nombreProblemes = 0;
};
inline constexpr int kProblemesMontres = 10;

// Checks every line of the file against the survey; when nothing is wrong and `essai` is
// false, adds each line as a fiche in file order, all in one transaction. With a problem,
// nothing is written. Throws ErreurMoteur when the survey itself fails. `avancement`, when
// given, hears after each line how many bytes of the file are read (of its size, when the
// device has one).
BilanImport importer(Database& base, QIODevice& entree, bool essai,
                     const Avancement& avancement = {});

} // namespace miravel::csv
