#pragma once
// The page layout shared by the printed questionnaire form and the statistics sheet.

#include <QStringList>

namespace miravel {

class Imprimante;

// Prints the sheet as one document: Arial 12 bold, four empty lines, then every line but the
// heading (line 0), trimmed, from print column 10, a new page after every 50th, one empty line.
void imprimerFeuille(Imprimante& imprimante, const QStringList& lignes);

} // namespace miravel
