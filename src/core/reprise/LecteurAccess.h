#pragma once
// Reads the tables of an Access file (Jet 3 or Jet 4) as they are stored: each value exactly,
// a NULL apart from an empty text, a date from its stored number rather than a formatted text.
// libmdb does the reading; nothing else of the program sees it.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace miravel::reprise {

// Why the file cannot be read, in French.
class ErreurLecture : public std::runtime_error {
public:
    explicit ErreurLecture(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// What a column holds, as the reading turns it into text.
enum class GenreColonne {
    Texte,   // text and memo: as stored
    Date,    // date and time: "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss[.zzz]"
    Nombre,  // every kind of number, written as the shortest text that gives it back
    Booleen, // "Oui" or "Non"
    Autre,   // binary, OLE object, replication id: as libmdb writes them
};

struct ColonneAccess {
    QString nom;
    GenreColonne genre = GenreColonne::Texte;
    int caracteres = 0; // the room of a text in characters; 0 for a memo and the rest
    bool memo = false;
    int typeJet = 0; // the stored type, for messages
};

// A row: one value a column, nothing for NULL.
using LigneAccess = std::vector<std::optional<QString>>;

class LecteurAccess {
public:
    // Opens the file for reading; throws ErreurLecture when it is no Access file libmdb reads.
    explicit LecteurAccess(const QString& fichier);
    ~LecteurAccess();
    LecteurAccess(const LecteurAccess&) = delete;
    LecteurAccess& operator=(const LecteurAccess&) = delete;

    // The user tables, in the catalogue's order.
    QStringList tables() const;
    // The columns of `table`, in their order; throws when the table cannot be read.
    std::vector<ColonneAccess> colonnes(const QString& table);
    // How many rows the table says it holds (a damaged file may hold fewer).
    long long nombreDeLignes(const QString& table);

    // The rows of one table, in the stored order, read one at a time.
    class Curseur {
    public:
        ~Curseur();
        Curseur(const Curseur&) = delete;
        Curseur& operator=(const Curseur&) = delete;
        // The next row into `valeurs`; false after the last. Throws ErreurLecture, also at the
        // end when fewer rows could be read than the table holds.
        bool suivante(LigneAccess& valeurs);

    private:
        friend class LecteurAccess;
        struct Etat;
        explicit Curseur(std::unique_ptr<Etat> etat);
        std::unique_ptr<Etat> etat_;
    };
    // Throws ErreurLecture when the table cannot be read.
    std::unique_ptr<Curseur> lire(const QString& table);
    // Hands every row of `table` to `ligne`; throws ErreurLecture.
    void parcourir(const QString& table, const std::function<void(const LigneAccess&)>& ligne);

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
    QString nom_;
};

// The text of a stored date: the number of days since 30/12/1899, its fraction the time of day
// (before that day the whole part is negative and the fraction is still added forward).
// Nothing for a number no calendar date gives (out of years 1 to 9999, not a number).
std::optional<QString> texteDateAccess(double jours);

} // namespace miravel::reprise
