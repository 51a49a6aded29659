#pragma once
// The three lists of a survey as the list editor changes them: questions, jobs and leisures.
// A question is both a row of QUESTION and a text field of QUESTIONNAIRE; every change to a
// question changes both in one transaction, so a survey never holds one without the other.
// Shared by the list editor and miravel-outil.

#include "Moteur.h"

#include <QString>
#include <optional>

namespace miravel {

// The list a designation belongs to; it decides how a typed designation is written.
enum class ListeEditee { Questions, Emplois, Loisirs };

// A question is kept as typed, only without blanks around it; a job or a leisure also starts
// with a capital and goes on in small letters ("  tennis DE table " -> "Tennis de table").
QString normaliserDesignation(ListeEditee liste, const QString& texte);

// The most characters a question label may hold (a field name cannot be longer).
inline constexpr int kLongueurQuestionMax = 64;
// SQLite's limit on the columns of one table, the hidden key included.
inline constexpr int kColonnesMax = 2000;

// Why this (already normalised) label cannot become a new question of the survey, in French;
// nothing when it can. Reads the survey, writes nothing.
std::optional<QString> refusNouvelleQuestion(Database& base, const QString& libelle);

// Adds the question at the end of QUESTION and its text field to QUESTIONNAIRE, in one
// transaction. Throws ErreurMoteur with the French reason of refusNouvelleQuestion(), or the
// engine's own, and then the survey is as it was.
void ajouterQuestion(Database& base, const QString& libelle);

// Deletes the question at that 0-based position of QUESTION (the order of the table) and
// drops the field it names, in one transaction. A built-in question is refused; a field that
// is already gone does not keep the row; a field that another row still names stays.
void supprimerQuestion(Database& base, int position);

// How many fiches hold an answer (more than blanks) to the question `libelle`, in the field
// the main screen finds for it: what deleting the question takes from them. 0 when the
// question has no field in the fiches.
long long fichesAyantRepondu(Database& base, const QString& libelle);

// True for the fourteen questions every survey is built with (blanks around ignored).
bool estQuestionIntegree(const QString& designation);

// The labels of the survey's questions (QUESTION, trimmed), in their order.
QStringList libellesQuestions(Database& base);

// The Designation of the row at that 0-based position of `table`; throws when there is none.
QString designationA(Database& base, const QString& table, int position);
// Deletes the row at that 0-based position of `table`, and only that one.
void supprimerLigne(Database& base, const QString& table, int position);

// The changes the list editor makes, checked against the list as the station showed it
// (`montree`: the designations it read, in order), so that a change made meanwhile elsewhere
// (another station on a shared survey, another program on a file) is never undone silently.
// Each is one transaction. A change that can no longer be made as the user saw it is refused
// with ErreurMoteur::Nature::ModifieeAilleurs, whose French message says what happened; the
// list is then to be read again.

// Adds `designation` at the end of the list (a question with its field, as ajouterQuestion()).
// Refused when the list holds it more often than `montree` did: it has just been added
// elsewhere, and is not added a second time.
void ajouterALaListe(Database& base, ListeEditee liste, const QStringList& montree,
                     const QString& designation);

// Deletes the row shown at `position` of `montree` (a question with its field, as
// supprimerQuestion()), found again as the same occurrence of its designation: rows added or
// deleted elsewhere in the list meanwhile do not change which row goes. Refused when that row
// is no longer in the list: it has been deleted elsewhere.
void supprimerDeLaListe(Database& base, ListeEditee liste, const QStringList& montree,
                        int position);

} // namespace miravel
