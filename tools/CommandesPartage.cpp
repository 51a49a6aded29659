// The commands that move a whole survey between a file and a server: publier and rapatrier.

#include "Adresse.h"
#include "Commandes.h"
#include "Enquete.h"
#include "Moteur.h"
#include "Serveurs.h"

#include <QFileInfo>
#include <QTextStream>

namespace miravel::outil {

namespace {

// Gives the base name from a shared survey's address, or "?" when nomBasePartagee finds none, so
// every message can still be built.
QString nomDeLaBase(const QString& adresse) {
    return nomBasePartagee(adresse).value_or(QStringLiteral("?"));
}

// Returns a French refusal when the text is not a shared survey's address, and nullopt when it is.
std::optional<QString> refusPasUneAdresse(const QString& adresse) {
    if (estEnquetePartagee(adresse))
        return std::nullopt;
    return QStringLiteral("« %1 » n'est pas l'adresse d'une enquête partagée : elle commence par "
                          "postgresql:// ou postgres://.")
        .arg(adresse);
}

// Refuses a shared survey's address where a file is wanted. Otherwise only the file's name,
// without its directory, goes to verifierNomEnquete. nullopt means the name is accepted.
std::optional<QString> refusFichierEnquete(const QString& fichier) {
    if (estEnquetePartagee(fichier))
        return QStringLiteral("« %1 » est une enquête partagée : il faut ici le nom d'un fichier "
                              "d'enquête (.mdb).")
            .arg(nomDeLaBase(fichier));
    if (const auto refus = verifierNomEnquete(QFileInfo(fichier).fileName()))
        return refus->message;
    return std::nullopt;
}

} // namespace

// Only a shared survey's address is checked further, by moteur::refusAdresseAvecMotDePasse. Any
// other name passes with nullopt.
std::optional<QString> refusAdresse(const QString& nom) {
    if (!estEnquetePartagee(nom))
        return std::nullopt;
    return moteur::refusAdresseAvecMotDePasse(nom);
}

// Takes two positionals, the survey file and then the address. Both are checked before anything is
// copied, and the first refusal returns through erreur.
int publier(const Arguments& args) {
    const QString& source = args.positionnels[0];
    const QString& adresse = args.positionnels[1];
    if (const auto refus = refusFichierEnquete(source))
        return erreur(*refus);
    if (const auto refus = refusPasUneAdresse(adresse))
        return erreur(*refus);
    // The step's line is erased before the result is told.
    {
        const LigneDEtape etape(
            QStringLiteral("%1 : copie vers la base %2…").arg(source, nomDeLaBase(adresse)));
        // --remplacer is handed on as given, so publierEnquete alone decides what it allows.
        publierEnquete(source, adresse, args.donnee(QStringLiteral("--remplacer")));
    }
    QTextStream(stdout)
        << QStringLiteral("%1 est publiée dans la base %2.\n").arg(source, nomDeLaBase(adresse));
    return 0;
}

// Takes the positionals in the opposite order to publier: the address first, the target file
// second.
int rapatrier(const Arguments& args) {
    const QString& adresse = args.positionnels[0];
    const QString& cible = args.positionnels[1];
    if (const auto refus = refusPasUneAdresse(adresse))
        return erreur(*refus);
    if (const auto refus = refusFichierEnquete(cible))
        return erreur(*refus);
    // An existing target is kept unless --remplacer is given, refusRemplacement accepts it and
    // verifierEnquete finds it undamaged. Each of these checks returns early.
    if (fichierExistant(cible)) {
        if (!args.donnee(QStringLiteral("--remplacer")))
            return erreur(
                QStringLiteral("« %1 » existe déjà ; --remplacer pour le remplacer.").arg(cible));
        if (const auto refus = refusRemplacement(cible))
            return erreur(*refus);
        // As creer: what can still be read of a damaged survey is not thrown away unseen.
        if (const BilanEnquete bilan = verifierEnquete(cible, ComptesFauxTrouves::Laisser);
            bilan.endommagee)
            return erreur(*bilan.refus + QStringLiteral(" Elle n'est pas remplacée : effacez-la "
                                                        "d'abord pour rapatrier l'enquête sous ce "
                                                        "nom."));
    }
    // The step's line is erased before the result is told.
    {
        const LigneDEtape etape(
            QStringLiteral("%1 : copie de la base %2…").arg(cible, nomDeLaBase(adresse)));
        rapatrierEnquete(adresse, cible);
    }
    // Printed only once rapatrierEnquete has returned normally.
    QTextStream(stdout)
        << QStringLiteral("La base %1 est copiée dans %2.\n").arg(nomDeLaBase(adresse), cible);
    return 0;
}

} // namespace miravel::outil
