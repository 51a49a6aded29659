#pragma once
// Bringing a survey of the older program over from its Access file into a Miravel survey: every
// fiche with every field, the questions, the jobs and the leisures, each value exactly, in the
// stored order. The Access file is only ever read.

#include "FormatAccess.h"
#include "LecteurAccess.h"
#include "Moteur.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace miravel::reprise {

// Where the originals go once brought over, in the working folder.
inline const QString& kDossierOriginaux = kDossierOriginauxAccess;

// A Miravel table as it is made from its Access table: its fields, and for each the Access
// column it takes its values from (-1: none, the field stays empty).
struct TableReprise {
    QString nom;
    std::optional<QString> source; // the Access table; nothing when the file has none
    std::vector<DefinitionChamp> champs;
    std::vector<int> colonnes;
    // Rows added to the ones read (lists only), each with how many rows read come before it.
    struct LigneAjoutee {
        std::size_t apres = 0;
        LigneAccess valeurs; // one a field, in field order
    };
    std::vector<LigneAjoutee> lignesAjoutees;
};

// What bringing a file over makes of it: the four tables, and what is said of what was done to
// keep every value (a field widened, a question added to the list...).
struct PlanReprise {
    TableReprise questionnaire, question, emploi, loisirs;
    QStringList remarques;
};

// The plan for a file's tables (name -> columns) and the designations its QUESTION table
// holds. Throws ErreurLecture when the file holds no survey (no QUESTIONNAIRE or QUESTION).
PlanReprise planifier(const QString& fichier,
                      const std::vector<std::pair<QString, std::vector<ColonneAccess>>>& tables,
                      const std::vector<std::optional<QString>>& designations);

struct BilanReprise {
    long long fiches = 0, questions = 0, emplois = 0, loisirs = 0;
    QStringList remarques;
    QString nouvelle;                      // the Miravel survey's file name
    std::optional<QString> originalDeCote; // where the original went, when it moved
};

using Avancement = std::function<void(long long fait, long long total)>;

// Reads the whole file as bringing it over would, every value checked, and says what would be
// brought over; writes nothing. Throws ErreurLecture or ErreurMoteur.
BilanReprise essayerReprise(const QString& original, const Avancement& avancement = {});

// Brings `original` over into the survey `nouvelle` of the working folder. With no `nouvelle`,
// the survey takes the original's name (the original must then lie in the working folder) and
// the original goes, unchanged, into kDossierOriginaux. The survey is written whole under a
// temporary name, checked, and only then put in place; at every moment the folder holds either
// the original under its name, or the survey under it and the original set aside. Throws
// ErreurLecture or ErreurMoteur; nothing is changed then.
// `etape`, when given, hears the name of each step just before it is taken (for the tests
// that stop the work there).
BilanReprise reprendre(const QString& original, const std::optional<QString>& nouvelle,
                       const Avancement& avancement = {},
                       const std::function<void(const QString& etape)>& etape = {});

// Why `original` cannot be brought over before anything is read (missing, not a regular file,
// not an Access file), in French; nothing when it can.
std::optional<QString> refusOriginal(const QString& original);

} // namespace miravel::reprise
