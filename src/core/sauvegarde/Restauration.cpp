// Restoring a backup into the working folder: what it would replace, the question asked, the
// safety copy of what it replaces, and the restore itself.

#include "Dossiers.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "FichiersTemporaires.h"
#include "Moteur.h"
#include "Sauvegarde.h"
#include "SauvegardeInterne.h"
#include "Textes.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <cerrno>
#include <map>
#include <vector>

namespace miravel {

using namespace sauvegarde;

QStringList fichiersARestaurer(const QString& dossierSauvegarde) {
    QStringList noms;
    for (const QString& nom : entreesDe(dossierSauvegarde))
        if (!nom.endsWith(QStringLiteral("-journal"), Qt::CaseInsensitive) &&
            !estFichierTemporaire(nom) && existe(QDir(dossierSauvegarde).filePath(nom)) &&
            !pasUnFichier(QDir(dossierSauvegarde).filePath(nom)))
            noms << nom;
    return noms;
}

namespace {

// What a restore takes: each regular file of the backup and the working folder's entry it
// replaces; the entries left alone, on either side, with their reason.
struct ARestaurer {
    QString nom;     // as the backup holds it
    QString source;  // in the backup
    QString finale;  // in the working folder
    bool remplace{}; // the working folder holds a file of that name
};

std::vector<ARestaurer> inventaire(const QString& dossier, const QString& dossierTravail,
                                   QStringList& ignores) {
    const QString source = avecSeparateurFinal(dossier);
    std::vector<ARestaurer> fichiers;
    for (const QString& nom : entreesDe(dossier)) {
        if (nom.endsWith(QStringLiteral("-journal"), Qt::CaseInsensitive) ||
            estFichierTemporaire(nom))
            continue;
        if (const auto genre = pasUnFichier(source + nom)) {
            ignores << QStringLiteral("%1 : %2 dans la sauvegarde, il n'est pas restauré")
                           .arg(nom, *genre);
            continue;
        }
        const auto present = homonyme(dossierTravail, nom);
        if (present) {
            if (const auto genre = pasUnFichier(*present)) {
                ignores << QStringLiteral("%1 : %2 dans le dossier de travail, il n'est pas "
                                          "remplacé")
                               .arg(QFileInfo(*present).fileName(), *genre);
                continue;
            }
        }
        fichiers.push_back({nom, source + nom, present.value_or(QDir(dossierTravail).filePath(nom)),
                            present.has_value()});
    }
    return fichiers;
}

QString refusRestauration(const QString& raison) {
    return QStringLiteral("La sauvegarde n'est pas restaurée et rien n'est remplacé dans le "
                          "dossier de travail. ") +
           raison;
}

// A safety copy of the working file `chemin`: a survey page by page, through the hold that
// `tenue` then keeps until the survey is replaced, so that no write committed in between is
// missing from the copy; a file the engine cannot read as a database (a damaged survey is what
// a restore is for) its bytes as they are, unless another program is writing to it.
std::optional<QString> copierPourSecours(const QString& chemin, const QString& cible,
                                         EnqueteTenue& tenue) {
    const QString nom = QFileInfo(chemin).fileName();
    if (estEnquete(chemin)) {
        try {
            tenue = tenirEnLecture(chemin, nom);
            if (tenue.tenue()) {
                tenue.copierVers(cible, nom);
                return std::nullopt;
            }
        } catch (const ErreurMoteur& e) {
            if (e.nature() == ErreurMoteur::Nature::BaseOccupee)
                return e.message();
            // Let go before its bytes are read: closing the descriptor that reads them would
            // drop the hold's lock anyway.
            tenue = EnqueteTenue();
        }
    }
    return copierOctets(chemin, cible, nom);
}

} // namespace

std::optional<QString> refusDossierRestauration(const QString& dossier,
                                                const QString& dossierTravail) {
    if (dossier.trimmed().isEmpty())
        return QStringLiteral("Aucun dossier de sauvegarde à restaurer n'est donné.");
    if (auto refus = refusCheminEtranger(dossier))
        return refus;
    if (auto refus = refusCheminEtranger(dossierTravail))
        return refus;
    const QString nom = guillemets(dossier);
    const QString lu = dossierALire(dossier);
    const QFileInfo info(cheminReel(lu));
    if (!info.exists())
        return QStringLiteral("Le dossier de sauvegarde %1 n'existe pas.").arg(nom);
    if (!info.isDir())
        return QStringLiteral("%1 est un fichier, pas un dossier de sauvegarde.").arg(nom);
    if (cheminReel(lu) == cheminReel(dossierTravail))
        return QStringLiteral("%1 est le dossier de travail lui-même : il n'y a rien à y "
                              "restaurer.")
            .arg(nom);
    if (fichiersARestaurer(lu).isEmpty())
        return QStringLiteral("Le dossier %1 ne contient aucun fichier à restaurer.").arg(nom);
    return std::nullopt;
}

namespace {

// The plan, each survey of the backup read in full; with `actuelles`, each working survey it
// replaces too, for its fiches (the question shown before a restore names them; the restore
// itself only needs the backup sound).
PlanRestauration planifier(const QString& dossier, const QString& dossierTravail, bool actuelles) {
    PlanRestauration plan;
    if ((plan.refus = refusDossierRestauration(dossier, dossierTravail)))
        return plan;
    const QString lu = dossierALire(dossier);
    const QString journal = fichierJournal(lu);
    if (!pasUnFichier(journal))
        if (const auto j = lireJournalSauvegarde(journal))
            plan.dateSauvegarde = j->date;
    for (const ARestaurer& f : inventaire(lu, dossierTravail, plan.ignores)) {
        if (!estEnquete(f.nom))
            continue;
        const BilanEnquete sauvee = verifierEnquete(f.source, ComptesFauxTrouves::Laisser);
        if (sauvee.refus) {
            plan.refus = refusRestauration(
                QStringLiteral("Dans la sauvegarde, %1 n'est pas une enquête utilisable : %2")
                    .arg(guillemets(f.nom), *sauvee.refus));
            return plan;
        }
        EnqueteRestauree e;
        e.nom = f.nom;
        e.fichesSauvegarde = sauvee.fiches;
        if (f.remplace) {
            e.remplaceFichier = true;
            if (actuelles) {
                const BilanEnquete actuelle =
                    verifierEnquete(f.finale, ComptesFauxTrouves::Laisser);
                if (!actuelle.refus)
                    e.fichesActuelles = actuelle.fiches;
            }
        }
        plan.enquetes.push_back(e);
    }
    return plan;
}

} // namespace

PlanRestauration planifierRestauration(const QString& dossier, const QString& dossierTravail) {
    return planifier(dossier, dossierTravail, true);
}

QString dossierAvantRestauration(const QString& dossierTravail, const QDateTime& moment) {
    const QString nom = QStringLiteral("Avant restauration ") +
                        moment.toString(QStringLiteral("yyyy-MM-dd HH'h'mm"));
    const QString dossier = avecSeparateurFinal(dossierTravail);
    return nomLibre(nom, {}, [&](const QString& libre) { return existe(dossier + libre); });
}

QString questionRestauration(const PlanRestauration& plan, const QString& dossierSecours) {
    QStringList lignes;
    const auto fiches = [](long long n) {
        return n == 1 ? QStringLiteral("1 fiche") : QStringLiteral("%1 fiches").arg(n);
    };
    for (const EnqueteRestauree& e : plan.enquetes) {
        if (e.fichesActuelles)
            lignes << QStringLiteral("%1 : %2 maintenant, %3 dans la sauvegarde")
                          .arg(guillemets(e.nom), fiches(*e.fichesActuelles),
                               fiches(e.fichesSauvegarde));
        else if (e.remplaceFichier)
            lignes << QStringLiteral("%1 : illisible maintenant, %2 dans la sauvegarde")
                          .arg(guillemets(e.nom), fiches(e.fichesSauvegarde));
        else
            lignes << QStringLiteral("%1 : absente maintenant, %2 dans la sauvegarde")
                          .arg(guillemets(e.nom), fiches(e.fichesSauvegarde));
    }
    QString texte =
        plan.dateSauvegarde.isEmpty()
            ? QStringLiteral("Restaurer cette sauvegarde (sa date est inconnue) ?")
            : QStringLiteral("Restaurer la sauvegarde du %1 ?").arg(plan.dateSauvegarde);
    if (!lignes.isEmpty())
        texte += QStringLiteral("\n\nLes enquêtes du dossier de travail seront remplacées par "
                                "celles de la sauvegarde :\n") +
                 puces(lignes);
    if (!plan.ignores.isEmpty())
        texte += QStringLiteral("\n\nLaissés de côté :\n") + puces(plan.ignores);
    texte += QStringLiteral("\n\nLes fichiers remplacés seront d'abord copiés dans le dossier %1 "
                            "du dossier de travail : vous pourrez les remettre à la main.")
                 .arg(guillemets(dossierSecours));
    return texte;
}

BilanCopie restaurer(const QString& dossier, const QString& dossierTravail, const QString& date,
                     const QDateTime& moment, const SuiviCopie& suivi) {
    BilanCopie bilan;
    // The backup is read under its lock: a backup into it meanwhile would swap it under the copy.
    VerrouSauvegarde verrou;
    if (!dossier.trimmed().isEmpty() && !refusCheminEtranger(dossier)) {
        const DossiersSauvegarde d = dossiersSauvegarde(dossier);
        verrou = verrouillerSauvegarde(d, dossier, true);
        if ((bilan.refus = verrou.refus))
            return bilan;
        if (const auto avertissement = reprendreEchange(d, suivi))
            bilan.avertissements << *avertissement;
    }
    // Checked again here, whatever the screen was shown: the backup may have changed since.
    // Under the lock, it stays as checked until its copies are made.
    if ((bilan.refus = planifier(dossier, dossierTravail, false).refus))
        return bilan;
    const QString source = avecSeparateurFinal(dossierALire(dossier));
    const QString cible = avecSeparateurFinal(dossierTravail);
    if ((bilan.refus = creerDossiers(cible)))
        return bilan;
    effacerRestesDeCreations(cible);
    const std::vector<ARestaurer> fichiers = inventaire(source, cible, bilan.ignores);

    // What the restore replaces is kept first, the log included; without that copy nothing
    // is replaced.
    QStringList aGarder;
    for (const ARestaurer& f : fichiers)
        if (f.remplace)
            aGarder << f.finale;
    const QString journalTravail = fichierJournal(dossierTravail);
    if (existe(journalTravail) && !pasUnFichier(journalTravail) &&
        !aGarder.contains(journalTravail))
        aGarder << journalTravail;
    // What this restore wrote into the safety folder, by the working file it keeps: only that
    // is ever removed from it, and the folder only when this restore made it.
    QMap<QString, QString> gardes;
    // The surveys copied so, held until each is replaced.
    std::map<QString, EnqueteTenue> tenues;
    bool secoursCree = false;
    const QString secours = cible + dossierAvantRestauration(cible, moment);
    const auto retirerDuSecours = [&](const QStringList& fichiersGardes) {
        for (const QString& chemin : fichiersGardes)
            disque::supprimer(gardes.take(chemin));
        if (secoursCree && gardes.isEmpty())
            disque::supprimerDossier(secours);
    };
    if (!aGarder.isEmpty()) {
        annoncer(suivi, QStringLiteral("créer %1").arg(secours));
        std::optional<QString> echec;
        if (const int code = disque::creerDossier(secours)) {
            echec = QStringLiteral("Impossible de créer le dossier %1 : %2.")
                        .arg(guillemets(natif(secours)), raisonSysteme(code, secours));
        } else {
            secoursCree = true;
        }
        for (const QString& chemin : aGarder) {
            if (echec)
                break;
            // Under a temporary name until whole: a restore killed halfway must not leave a
            // truncated file under the survey's own name, which a user would copy back.
            const QString nom = QFileInfo(chemin).fileName();
            const QString copie = QDir(secours).filePath(nom);
            const QString temporaire = nomTemporaire(copie);
            auto raison = copierPourSecours(chemin, temporaire, tenues[chemin]);
            if (raison) {
                disque::supprimer(temporaire);
            } else {
                const disque::MiseEnPlace faite = disque::mettreEnPlace(temporaire, copie);
                if (faite.enPlace)
                    gardes.insert(chemin, copie);
                raison = bilanMiseEnPlace(faite, copie, nom);
            }
            if (raison)
                echec = QStringLiteral("La copie de secours de %1 a échoué. %2")
                            .arg(guillemets(nom), *raison);
        }
        // The safety folder itself must be on the disk before anything is replaced.
        if (const int code = echec ? 0 : disque::synchroniserDossier(cible))
            echec = nonConfirme(QStringLiteral("La copie de secours est faite"), secours, code);
        if (echec) {
            retirerDuSecours(gardes.keys());
            bilan.refus = refusRestauration(*echec);
            return bilan;
        }
        bilan.dossierSecours = secours;
    }
    if (suivi.pret)
        suivi.pret();

    QStringList noms;
    for (const ARestaurer& f : fichiers)
        noms << f.nom;
    if (suivi.debut)
        suivi.debut(noms);
    for (int p = 0; p < int(fichiers.size()); ++p) {
        const ARestaurer& f = fichiers[std::size_t(p)];
        if (suivi.avantCopie)
            suivi.avantCopie(p, f.source);
        const QString temporaire = nomTemporaire(f.finale);
        // The backup's survey was read in full just above, under the lock: its copy, made page
        // by page, is read back for what a copy can break, its pages.
        std::optional<QString> echec = copierFichier(f.source, temporaire, f.nom);
        if (!echec) {
            try {
                // A journal beside the old file would be replayed into the restored one.
                // Under Windows the rename fails while another program holds the old file
                // open (the sharing rules forbid replacing it): that file is then named in
                // `echecs` and stays, its safety copy made all the same.
                // The old survey's write lock, taken through the hold of its safety copy, is
                // held until the rename is done: a write another program begins meanwhile
                // would otherwise go to a file renamed away.
                auto tenue = tenues.extract(f.finale);
                const VerrouEcriture verrou = preparerRemplacement(
                    f.finale, f.nom, tenue ? std::move(tenue.mapped()) : EnqueteTenue());
                annoncer(suivi, QStringLiteral("renommer %1 %2").arg(temporaire, f.finale));
                const disque::MiseEnPlace faite = disque::mettreEnPlace(temporaire, f.finale);
                const auto bilanFichier = bilanMiseEnPlace(faite, f.finale, f.nom);
                if (faite.enPlace && bilanFichier)
                    bilan.avertissements << *bilanFichier;
                else
                    echec = bilanFichier;
            } catch (const ErreurMoteur& e) {
                disque::supprimer(temporaire);
                echec = e.message();
            }
        }
        if (echec) {
            tenues.erase(f.finale);
            bilan.echecs << *echec;
            // The file stays as it is, newer than its copy: a user who copied that back by
            // hand would lose what was written in between.
            retirerDuSecours({f.finale});
        } else {
            ++bilan.copies;
        }
        if (suivi.apresCopie)
            suivi.apresCopie(p);
    }
    // Nothing restored, nothing replaced: the safety folder keeps nothing, the log stays.
    if (bilan.copies == 0) {
        retirerDuSecours(gardes.keys());
        bilan.dossierSecours.clear();
        return bilan;
    }
    if (const auto refus =
            ecrireJournalTravail(journalTravail, {avecSeparateurFinal(dossier), cible, date}))
        bilan.avertissements << QStringLiteral("Le journal %1 n'a pas été mis à jour. ")
                                        .arg(guillemets(QString::fromLatin1(kJournalSauvegarde))) +
                                    *refus;
    return bilan;
}

QString messageRestauration(const BilanCopie& bilan, const QString& dossier) {
    if (bilan.refus)
        return *bilan.refus;
    QStringList parties;
    if (!bilan.echecs.isEmpty())
        parties << QStringLiteral("Ces fichiers de %1 ne sont pas restaurés ; ceux du dossier de "
                                  "travail qui portent leur nom restent tels qu'ils étaient :\n%2")
                       .arg(guillemets(dossier), puces(bilan.echecs));
    if (!bilan.avertissements.isEmpty())
        parties << puces(bilan.avertissements);
    if (parties.isEmpty())
        parties << QStringLiteral("La restauration depuis %1 est faite.").arg(guillemets(dossier));
    if (!bilan.ignores.isEmpty())
        parties << QStringLiteral("Laissés de côté :\n") + puces(bilan.ignores);
    if (!bilan.dossierSecours.isEmpty())
        parties << QStringLiteral("Les fichiers qu'elle a remplacés sont gardés dans %1.")
                       .arg(guillemets(natif(bilan.dossierSecours)));
    return parties.join(QStringLiteral("\n\n"));
}

} // namespace miravel
