#pragma once
// A survey file's locks, as the engine takes them on SQLite files: the exclusive lock that
// keeps every other program out while a file is replaced, and the read that keeps other
// programs from committing from a copy to its replacement.

#include "Moteur.h"

#include <QString>
#include <memory>

namespace SQLite {
class Database;
}

namespace miravel::moteur {

// A file's exclusive lock, held by a connection of the engine: while it lives, no other
// program can begin a write to the file (nor read it). Released when destroyed.
class VerrouExclusif {
public:
    explicit VerrouExclusif(std::unique_ptr<SQLite::Database> connexion) noexcept;
    ~VerrouExclusif();
    VerrouExclusif(const VerrouExclusif&) = delete;
    VerrouExclusif& operator=(const VerrouExclusif&) = delete;
    // The connection itself, for the engine's own tests.
    SQLite::Database& sqlite() { return *connexion_; }

private:
    std::unique_ptr<SQLite::Database> connexion_;
};

// What came of asking for a file's exclusive lock.
struct PriseDeVerrou {
    enum class Issue {
        Tenu,       // `verrou` holds it
        Occupee,    // another program writes to the file, or reads it for longer than the wait
        PasUneBase, // no database SQLite can lock: not one, or damaged
        SansDroitDEcriture, // this user may not write the file
        Echec,              // anything else: `code` says what
    };
    Issue issue = Issue::Tenu;
    std::unique_ptr<VerrouExclusif> verrou;
    int code = 0; // SQLite's primary result code when no lock is held

    // Why no lock is held, in French, naming the file `nomAffiche`.
    ErreurMoteur erreur(const QString& nomAffiche) const;
};

// Opens the file at `chemin` as every connection of the engine is opened (same settings, same
// wait for a busy file) and takes its exclusive lock. Taking it makes SQLite undo a write left
// unfinished, from the journal, which it then deletes. It cannot be had while another program
// holds more than a read (a write begun, with or without its journal on the disk yet: SQLite's
// RESERVED, PENDING or EXCLUSIVE lock), nor while one reads for longer than the wait: the issue
// is then Occupee. On POSIX the lock is an fcntl lock on the file, kept through a rename of the
// file until the lock is destroyed; nothing in this process may open and close that file
// meanwhile, since closing any descriptor of it drops every such lock of the process.
PriseDeVerrou prendreVerrouExclusif(const QString& chemin);

// A file held for reading by a connection of the engine, from its copy to its replacement:
// while it lives no other program can commit a write to the file (one begun elsewhere waits
// for it), so a copy made through it is still the file's last state when the file goes. The
// connection keeps its read lock between statements (SQLite's exclusive locking mode), and it
// becomes the file's exclusive lock without ever letting go of it. The same care as for
// VerrouExclusif: nothing in this process may open and close the file while it lives.
class LectureTenue {
public:
    explicit LectureTenue(std::unique_ptr<SQLite::Database> connexion) noexcept;
    ~LectureTenue();
    LectureTenue(const LectureTenue&) = delete;
    LectureTenue& operator=(const LectureTenue&) = delete;
    // Copies the file's pages, as they are, into a new file `cible`, made here and synced;
    // the copy is read back whole. Throws ErreurMoteur naming `nomAffiche`; on failure `cible`
    // is gone.
    void copierVers(const QString& cible, const QString& nomAffiche);
    // Makes the hold the file's exclusive lock, as prendreVerrouExclusif() would take it, with
    // no moment between in which another program could commit. The hold is spent either way.
    PriseDeVerrou verrouiller() &&;

private:
    std::unique_ptr<SQLite::Database> connexion_;
};

// What came of asking to hold a file for reading: Tenu when `lecture` holds it; otherwise the
// same issues as for an exclusive lock (Occupee: another program holds it for a write being
// committed, longer than the wait).
struct PriseDeLecture {
    PriseDeVerrou::Issue issue = PriseDeVerrou::Issue::Tenu;
    std::unique_ptr<LectureTenue> lecture;
    int code = 0;
};

// Opens `chemin` as every connection of the engine is opened and holds it for reading. A write
// left unfinished in its journal is undone first, by SQLite itself.
PriseDeLecture tenirEnLecture(const QString& chemin);

} // namespace miravel::moteur
