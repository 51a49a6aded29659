#pragma once
// A shared survey's address (postgresql://user@host:port/base, its query, or key=value
// settings), read by libpq's own parser in one place: what the chooser, the tool, the backup
// and the engine need of it. The password an address may hold is never kept here.

#include <QString>
#include <optional>

namespace miravel::moteur {

struct AdresseServeur {
    QString base;                // the database, a "dbname" setting winning over the path
    QString hote;                // empty, a socket folder or "localhost": this machine
    QString port;                // empty: the default
    QString utilisateur;         // empty: the system account's name
    bool avecMotDePasse = false; // a password is written in the address

    // How lists name the survey: « base (serveur local) », or « base (h) » for a server h.
    QString nomAffiche() const;
    // How messages about a connection name it: « base (serveur local) », « base (serveur h) ».
    QString nomDansLesMessages() const;
};

// The address as libpq reads it; nothing when libpq cannot read it.
std::optional<AdresseServeur> lireAdresse(const QString& adresse);

// The survey as lists and messages name it; an address libpq cannot read is named by what
// it gives, « (base sans nom) » and all.
QString nomAfficheAdresse(const QString& adresse);

// Why `adresse` may not be given where other users can read it (a password in it), or is no
// address at all, in French; nothing when it may. The password itself is never in the text.
std::optional<QString> refusAdresseAvecMotDePasse(const QString& adresse);

// True when `texte` shows the password written in `adresse`, as it is or %-encoded.
bool laisseVoirLeMotDePasse(const QString& adresse, const QString& texte);

} // namespace miravel::moteur
