#include "EnvoiCups.h"

#ifdef MIRAVEL_CUPS
#include <QByteArray>
#include <cups/cups.h>
#endif

namespace miravel {

#ifdef MIRAVEL_CUPS

EnvoiDocument sortDuDocumentEnvoye(const QString& imprimante) {
    // Read before anything else asks CUPS: the next request replaces it.
    const ipp_status_t envoi = cupsLastError();
    const QString raison = QString::fromUtf8(cupsLastErrorString());

    const QByteArray nom = imprimante.toLocal8Bit(); // as Qt names the queue to CUPS
    cups_dest_t* file = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nom.constData(), nullptr);
    const ipp_status_t recherche = cupsLastError();
    const auto option = [file](const char* cle) {
        return file ? QByteArray(cupsGetOption(cle, file->num_options, file->options))
                    : QByteArray();
    };
    const bool accepteLesTravaux = option("printer-is-accepting-jobs") == "true";
    const bool arretee = option("printer-state") == QByteArray::number(IPP_PSTATE_STOPPED);
    cupsFreeDests(file ? 1 : 0, file);

    if (envoi < IPP_STATUS_ERROR_BAD_REQUEST)
        return {arretee ? SortDuDocument::EnAttente : SortDuDocument::Accepte, {}};
    if (!file)
        return {recherche == IPP_STATUS_ERROR_NOT_FOUND ? SortDuDocument::Absente
                                                        : SortDuDocument::SansReponse,
                {}};
    if (!accepteLesTravaux)
        return {SortDuDocument::Refuse, {}};
    return {SortDuDocument::AutreRefus, raison};
}

#else

EnvoiDocument sortDuDocumentEnvoye(const QString&) {
    return {};
}

#endif

} // namespace miravel
