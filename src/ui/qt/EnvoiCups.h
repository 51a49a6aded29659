#pragma once
// What the print system did with the document Qt has just handed it. Qt's CUPS plugin sends a
// document when its QPainter ends, but keeps CUPS's answer to itself: QPainter::end() returns
// true for a queue that refused the job, and the document is lost without a word. libcups keeps
// the last answer for the thread that asked, and the queue's own state tells whether a job it
// took can print now.

#include <QString>

namespace miravel {

enum class SortDuDocument {
    Accepte,     // the queue took it and is printing
    EnAttente,   // the queue took it but is stopped: it prints once the queue is started again
    Refuse,      // the queue takes no job at the moment
    Absente,     // the queue no longer exists
    SansReponse, // the print service did not answer
    AutreRefus,  // refused for another reason, in the print system's words
};

struct EnvoiDocument {
    SortDuDocument sort = SortDuDocument::Accepte;
    QString raison; // for AutreRefus
};

// What the user is told of `exemplaires` of the `documents` copies of `titre` (1 and 1 for a
// single document) that the queue `imprimante` did not print at once, all for the same reason.
QString messageEnvoiManque(const EnvoiDocument& envoi, const QString& imprimante,
                           const QString& titre, int exemplaires, int documents);

// To be asked right after QPainter::end() on a QPrinter printing to the queue `imprimante`, in
// the same thread. Where Qt prints through something other than CUPS, says Accepte.
EnvoiDocument sortDuDocumentEnvoye(const QString& imprimante);

} // namespace miravel
