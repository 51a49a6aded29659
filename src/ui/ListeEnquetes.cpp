#include "ListeEnquetes.h"

#include "Enquete.h"
#include "Serveurs.h"

namespace miravel {

void remplirListeEnquetes(QListWidget& liste) {
    liste.clear();
    liste.addItems(listerEnquetes());
    for (const QString& adresse : lireServeurs(QStringLiteral("."))) {
        auto* entree = new QListWidgetItem(nomEnqueteAffiche(adresse), &liste);
        entree->setData(Qt::UserRole, adresse);
    }
}

QString enqueteDeLEntree(const QListWidgetItem& entree) {
    const QVariant adresse = entree.data(Qt::UserRole);
    return adresse.isValid() ? adresse.toString() : entree.text();
}

bool aucuneEnqueteAChoisir() {
    return listerEnquetes().isEmpty() && lireServeurs(QStringLiteral(".")).empty();
}

} // namespace miravel
