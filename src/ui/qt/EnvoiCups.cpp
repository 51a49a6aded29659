/*
 * Turns the print system's answer to a job into the French sentence shown to the user. With CUPS,
 * sortDuDocumentEnvoye first reads libcups's last error for the thread, then looks up the queue
 * for its acceptance flag and state. It combines them into one of six outcomes. messageEnvoiManque
 * states that outcome's cause, then how many copies of the set it concerned. Without CUPS every
 * job counts as accepted.
 */
#include "EnvoiCups.h"

#ifdef MIRAVEL_CUPS
#include <QByteArray>
#include <cups/cups.h>
#endif

namespace miravel {

QString messageEnvoiManque(const EnvoiDocument& envoi, const QString& imprimante,
                           const QString& titre, int exemplaires, int documents) {
    const QString file = QStringLiteral("L'imprimante « %1 »").arg(imprimante);
    QString cause;
    switch (envoi.sort) {
    case SortDuDocument::Accepte:
        // An accepted job needs no message.
        return {};
    case SortDuDocument::EnAttente:
        cause = file + QStringLiteral(" est arrêtée");
        break;
    case SortDuDocument::Refuse:
        cause = file + QStringLiteral(" refuse les documents en ce moment");
        break;
    case SortDuDocument::Absente:
        cause = file + QStringLiteral(" n'existe plus");
        break;
    case SortDuDocument::SansReponse:
        cause = QStringLiteral("Le service d'impression ne répond pas");
        break;
    case SortDuDocument::AutreRefus:
        cause = file + QStringLiteral(" a refusé le document (%1)").arg(envoi.raison);
        break;
    }
    // Only a stopped queue still holds the job, so the sentence says it will print later instead
    // of that it was lost.
    const bool attente = envoi.sort == SortDuDocument::EnAttente;
    const QString nom = QStringLiteral("« %1 »").arg(titre);
    const QString total = QString::number(documents);
    const int n = exemplaires;
    QString suite;
    // One document: the title alone. When every copy of the set met the same fate, the total is
    // given. Otherwise the sentence gives "n exemplaires sur total". Example: 2 of 5 refused gives
    // "2 exemplaires sur 5 de « Titre » n'ont pas été imprimés."
    if (documents <= 1)
        suite = (attente ? QStringLiteral("%1 attend dans sa file et sera imprimé quand elle sera "
                                          "remise en marche.")
                         : QStringLiteral("%1 n'a pas été imprimé."))
                    .arg(nom);
    else if (n == documents)
        suite = (attente ? QStringLiteral("les %1 exemplaires de %2 attendent dans sa file et "
                                          "seront imprimés quand elle sera remise en marche.")
                         : QStringLiteral("aucun des %1 exemplaires de %2 n'a été imprimé."))
                    .arg(total, nom);
    else if (n == 1)
        suite = (attente ? QStringLiteral("1 exemplaire sur %1 de %2 attend dans sa file et sera "
                                          "imprimé quand elle sera remise en marche.")
                         : QStringLiteral("1 exemplaire sur %1 de %2 n'a pas été imprimé."))
                    .arg(total, nom);
    else
        suite = (attente ? QStringLiteral("%1 exemplaires sur %2 de %3 attendent dans sa file et "
                                          "seront imprimés quand elle sera remise en marche.")
                         : QStringLiteral("%1 exemplaires sur %2 de %3 n'ont pas été imprimés."))
                    .arg(QString::number(n), total, nom);
    // Example: "L'imprimante « Bureau » est arrêtée : « Titre » attend dans sa file…".
    return cause + QStringLiteral(" : ") + suite;
}

#ifdef MIRAVEL_CUPS

EnvoiDocument sortDuDocumentEnvoye(const QString& imprimante) {
    // Read before anything else asks CUPS: the next request replaces it.
    const ipp_status_t envoi = cupsLastError();
    const QString raison = QString::fromUtf8(cupsLastErrorString());

    const QByteArray nom = imprimante.toLocal8Bit(); // as Qt names the queue to CUPS
    cups_dest_t* file = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nom.constData(), nullptr);
    // Taken right after the lookup, so a queue that is gone can be told from a service that does
    // not answer.
    const ipp_status_t recherche = cupsLastError();
    const auto option = [file](const char* cle) {
        // An option the queue lacks gives an empty value, as does a missing queue, and then
        // neither comparison holds.
        return file ? QByteArray(cupsGetOption(cle, file->num_options, file->options))
                    : QByteArray();
    };
    const bool accepteLesTravaux = option("printer-is-accepting-jobs") == "true";
    // CUPS gives the state as its IPP number in text, so the stopped state's number is compared as
    // text.
    const bool arretee = option("printer-state") == QByteArray::number(IPP_PSTATE_STOPPED);
    // A failed lookup frees nothing.
    cupsFreeDests(file ? 1 : 0, file);

    // IPP statuses below bad-request are successes. The job was taken, and only a stopped queue
    // keeps it waiting.
    if (envoi < IPP_STATUS_ERROR_BAD_REQUEST)
        return {arretee ? SortDuDocument::EnAttente : SortDuDocument::Accepte, {}};
    // No queue found: either it no longer exists or the service failed to answer the lookup.
    if (!file)
        return {recherche == IPP_STATUS_ERROR_NOT_FOUND ? SortDuDocument::Absente
                                                        : SortDuDocument::SansReponse,
                {}};
    if (!accepteLesTravaux)
        return {SortDuDocument::Refuse, {}};
    // The queue exists and takes jobs, so the refusal is passed on in CUPS's own words.
    return {SortDuDocument::AutreRefus, raison};
}

#else

EnvoiDocument sortDuDocumentEnvoye(const QString&) {
    // The default outcome, Accepte, so no message is ever shown.
    return {};
}

#endif

} // namespace miravel
