/*
 * Fills a list widget with the folder's survey files and then the SERVEUR entries, and maps a
 * chosen entry back to the name the program opens.
 */
#include "ListeEnquetes.h"

#include "Enquete.h"
#include "Serveurs.h"

namespace miravel {

std::optional<QString> remplirListeEnquetes(QListWidget& liste) {
    liste.clear();
    liste.addItems(listerEnquetes());
    const ServeursProposes serveurs = lireServeurs(QStringLiteral("."));
    for (const QString& adresse : serveurs.adresses) {
        auto* entree = new QListWidgetItem(nomEnqueteAffiche(adresse), &liste);
        // Only server entries carry an address in UserRole. enqueteDeLEntree relies on this to
        // tell them from file entries, whose shown text is the file name.
        entree->setData(Qt::UserRole, adresse);
    }
    return avertissementServeurs(QStringLiteral("."), serveurs.refus);
}

QString enqueteDeLEntree(const QListWidgetItem& entree) {
    const QVariant adresse = entree.data(Qt::UserRole);
    return adresse.isValid() ? adresse.toString() : entree.text();
}

bool aucuneEnqueteAChoisir() {
    return listerEnquetes().isEmpty() && lireServeurs(QStringLiteral(".")).adresses.empty();
}

} // namespace miravel
