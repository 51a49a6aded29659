#pragma once
// The page layout shared by the printed questionnaire form and the statistics sheet.

#include <QDateTime>
#include <QStringList>

namespace miravel {

class Imprimante;

// Prints the sheet as one document titled `titre`: Arial 12 bold, four empty lines, then every
// line but the heading (line 0), trimmed, from print column 10, a new page after every 50th,
// one empty line.
void imprimerFeuille(Imprimante& imprimante, const QStringList& lignes, const QString& titre);
// The same sheet `exemplaires` times, as copies of one another.
void imprimerExemplaires(Imprimante& imprimante, const QStringList& lignes, const QString& titre,
                         int exemplaires);

// What a printout is called: what it holds, the survey's name without its extension, and when
// it was printed ("Formulaire ENQUETE 2026-12-13", "Statistiques ENQUETE 2026-12-13 10h42").
QString titreImpression(const QString& contenu, const QString& enquete, const QDate& jour);
QString titreImpression(const QString& contenu, const QString& enquete, const QDateTime& moment);

} // namespace miravel
