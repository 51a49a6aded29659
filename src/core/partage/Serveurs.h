#pragma once
// Shared surveys seen from a station: the ones the working folder lists in its file SERVEUR,
// the name a shared survey's database gives its file copies, and the moves of a whole survey
// between a file and a server (creating one, publishing a file, bringing a snapshot back).

#include "Moteur.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace miravel {

// The file of the working folder that lists its shared surveys, one address a line.
inline const char* const kFichierServeurs = "SERVEUR";

// What the file SERVEUR of a working folder offers: the shared-survey addresses it lists, in
// its order, and the French reason for each line left out (an address holding a password, a
// line that is no postgresql:// or postgres:// address, the file unreadable). Each reason
// names its line by number and shows it with any password hidden: no caller may show the line
// itself.
struct ServeursProposes {
    std::vector<QString> adresses;
    QStringList refus;
};

// Reads the file SERVEUR of `dossierTravail`: blank lines and lines starting with # are
// skipped silently, the others are offered or refused as said above. Nothing when the folder
// has no such file.
ServeursProposes lireServeurs(const QString& dossierTravail);

// A line of SERVEUR as it may be shown: a password it holds (in the address or as a setting)
// replaced by asterisks; a line whose password cannot be hidden with certainty is not shown.
QString ligneServeurMontrable(const QString& ligne);

// What a screen that lists the shared surveys of `dossierTravail` tells the user of the lines
// of its SERVEUR left out (`refus` as lireServeurs() gives them), in French; nothing when none
// is.
std::optional<QString> avertissementServeurs(const QString& dossierTravail,
                                             const QStringList& refus);

// The database that the address names, as libpq reads it (a "dbname" setting wins over the
// path); nothing when it names none.
std::optional<QString> nomBasePartagee(const QString& adresse);

// A plain file name, in the current folder, made from a database's name: what would lead
// elsewhere or is refused by some file system (separators, "..", a leading dot, control
// characters, the characters Windows forbids) becomes "_"; "enquete" when nothing is left.
QString nomDeFichierDepuisBase(const QString& base);

// Makes the empty database at `adresse` a new survey with the default tables and rows, and
// lets `remplir` add to it. A database that holds any table is refused untouched
// (ErreurMoteur::Nature::DejaExistante). Throws ErreurMoteur.
void creerEnquetePartagee(const QString& adresse,
                          const std::function<void(Database&)>& remplir = {});

// Copies the survey file `source` (every table, field and row) to the database at `adresse`.
// An empty database receives it in one transaction. A database holding a Miravel survey is
// replaced only with `remplacer`, or when that survey holds no table at all (a publication
// cut short): its tables go and the copy comes in one transaction, so that a failure leaves
// it whole. A database holding anything else is refused untouched. The source is checked as
// verifierEnquete() checks it first. Throws ErreurMoteur, in French.
void publierEnquete(const QString& source, const QString& adresse, bool remplacer);

// Writes a consistent snapshot of the shared survey at `adresse` into the survey file
// `cible`, built under a temporary name beside it and put in place as creerEnquete() puts a
// survey, an old file of that name replaced only then. Throws ErreurMoteur.
void rapatrierEnquete(const QString& adresse, const QString& cible);

} // namespace miravel
