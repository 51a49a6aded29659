#pragma once
// Fiches that stand for the same person: the same name, first name and date of birth, whatever
// the letter case, the accents and the blanks around them. A clerk who types "Héléne" for a
// "HELENE" entered last week has typed the same person twice; the entry screen asks before
// keeping such a fiche, and miravel-outil lists those already in a survey.

#include "Moteur.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace miravel {

// The fields that tell a person, in the order the key is made of them: Nom, Prénom, Date de
// Naissance.
QStringList champsDIdentite();

// The key of a fiche from those three answers: each without its blanks around, its accents
// and its letter case. Nothing when all three are empty: an unnamed fiche is nobody's double.
std::optional<QString> cleDeDoublon(const QString& nom, const QString& prenom,
                                    const QString& naissance);

// The number (as the fiche counter gives it) of another fiche of `fiches`' table with the key
// of its current fiche; nothing when there is none or when the survey lacks one of the three
// fields. The database picks the fiches born the same day, in one query; only those are
// compared here. Throws ErreurMoteur as the record set does.
std::optional<long long> ficheEnDouble(Recordset& fiches);

// Readies `base` for ficheEnDouble(): the fiches born on a day are then found through an
// index. Done where the survey's owner publishes it on a server, since the clerks' accounts
// may not make one; a survey without the birth date field is left as it is.
void preparerLaRechercheDesDoublons(Database& base);

// A group of fiches with one key: their numbers, in order, and the three answers as the second
// of them holds them.
struct GroupeEnDouble {
    std::vector<long long> fiches;
    QStringList reponses;
};

// Every group of fiches of `base` sharing a key, in the order of their first fiche. The
// fiches are read once, one at a time; what is kept is a fingerprint of each key and the first
// fiche that bore it, so a survey of millions of fiches is read in a few tens of megabytes.
// Throws ErreurMoteur (a survey without one of the three fields among others).
std::vector<GroupeEnDouble> groupesEnDouble(Database& base);

} // namespace miravel
