/*
 * Creates a survey file after three checks: a name rejected by refusNomEnquete, a replacement
 * refused by refusRemplacement, or the user declining to destroy an existing file each stops it
 * with false. An engine error during creation is shown to the user and also gives false, rather
 * than escaping.
 */
#include "CreateDataNomX.h"

#include "Dialogues.h"
#include "Enquete.h"

namespace miravel {

bool CreateDataNomX(const QString& NomBase, Dialogues& dialogues) {
    if (const auto refus = refusNomEnquete(NomBase)) {
        dialogues.MsgBox(*refus);
        return false;
    }
    // A protected survey is said so before the user is asked whether to destroy it.
    if (const auto refus = refusRemplacement(NomBase)) {
        dialogues.MsgBox(*refus);
        return false;
    }
    // Only an explicit No keeps the existing file; any other answer goes on to creation.
    if (fichierExistant(NomBase) &&
        dialogues.MsgBox(QStringLiteral("NomBase ") + NomBase + QStringLiteral(" Existe"),
                         vbOuiNonInfoNon, QStringLiteral("Voulez-vous la détruire")) == vbNo)
        return false;
    try {
        creerEnquete(NomBase);
        return true;
    } catch (const ErreurMoteur& e) {
        dialogues.MsgBox(
            QStringLiteral("La base « %1 » n'a pas pu être créée.\n%2").arg(NomBase, e.message()));
        return false;
    }
}

} // namespace miravel
