/*
 * Builds a backup of a working folder in a folder the user chooses, and turns the result into a
 * French message. sauvegarder first checks the chosen folder with refusDossierSauvegarde and takes
 * its lock. It then copies the working folder's .ser/.chm/.mdb files and the shared surveys that
 * SERVEUR lists into a fresh "nouvelle" folder, reading back every survey copy. It keeps earlier
 * copies of surveys it could not copy, writes SAUVE.SER and syncs the disk. Only then does it swap
 * the new folder into place by renames, keeping the old one until the swap succeeds. Every outcome
 * is gathered in a BilanCopie, which messageSauvegarde turns into text.
 */
#include "Sauvegarde.h"

#include "Dossiers.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "FichiersTemporaires.h"
#include "FichiersTexte.h"
#include "SauvegardeInterne.h"
#include "Serveurs.h"
#include "Textes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>

namespace miravel {

using namespace sauvegarde;

namespace {

// True only when interieur lies strictly below exterieur; the added '/' stops "/a/bc" counting as
// inside "/a/b", and equal paths give false. Both paths are compared as given, so callers pass
// cheminReel results.
bool dedans(const QString& interieur, const QString& exterieur) {
    const QString prefixe = exterieur.endsWith(u'/') ? exterieur : exterieur + u'/';
    return interieur.startsWith(prefixe);
}

// A folder counts as a root when QDir says so, or when it is a directory whose volume's cleaned
// root path equals it, as a mount point does. Anything that is not a directory is never a root.
bool estRacine(const QString& reel) {
    if (QDir(reel).isRoot())
        return true;
    if (!QFileInfo(reel).isDir())
        return false;
    const QStorageInfo volume(reel);
    return volume.isValid() && QDir::cleanPath(volume.rootPath()) == reel;
}

// The new log, as the backup's own copy of it.
std::optional<QString> copierJournal(const JournalSauvegarde& journal, const QStringList& notes,
                                     const QString& cible, const QString& nomAffiche) {
    // A log that failed to write is removed so the new folder never holds a partial one.
    if (const auto refus = ecrireJournalSauvegarde(cible, journal, notes)) {
        QFile::remove(cible);
        return refus;
    }
    // Only the three log lines are read back and compared; notes written after them are not
    // checked.
    if (lireJournalSauvegarde(cible) != journal) {
        QFile::remove(cible);
        return copieInfidele(nomAffiche);
    }
    return std::nullopt;
}

// Quotes at most `combien` names, joined by commas, and adds "…" when some were left out: five
// names with combien 3 give the first three, then "…".
QString listeDe(const QStringList& noms, int combien) {
    QStringList cites;
    for (const QString& nom : noms.mid(0, combien))
        cites << guillemets(nom);
    return cites.join(QStringLiteral(", ")) +
           (noms.size() > combien ? QStringLiteral("…") : QString());
}

// Saves the shared survey at `adresse` (database `base`) into the new backup folder `nouvelle`
// as the snapshot file "<BASE>.MDB", unless a file already saved there takes that name; adds
// it to `finales`. The French reason, naming the survey, when it is not saved.
std::optional<QString> copierEnquetePartagee(const QString& adresse, const QString& base,
                                             const QString& nouvelle, QSet<QString>& finales) {
    // An empty base means nomBasePartagee found no database name in that SERVEUR address.
    if (base.isEmpty())
        return QStringLiteral("Une adresse du fichier SERVEUR ne nomme aucune base : elle n'est "
                              "pas sauvegardée.");
    // The copy name is upper-cased, like every name in `finales`, so a collision is found whatever
    // the case.
    const QString copie = base.toUpper() + QStringLiteral(".MDB");
    const QString nom = QStringLiteral("L'enquête partagée %1").arg(guillemets(base));
    if (refusNomEnquete(copie))
        return QStringLiteral("%1 n'est pas sauvegardée : son nom ne peut pas servir de nom de "
                              "fichier.")
            .arg(nom);
    // Files of the working folder are copied before shared surveys, so a file already saved under
    // this name keeps it.
    if (finales.contains(copie))
        return QStringLiteral("%1 n'est pas sauvegardée : sa copie s'appellerait %2, comme celle "
                              "d'une enquête déjà sauvegardée.")
            .arg(nom, guillemets(copie));
    // ParLAppelant leaves reading back to this function, which does it with verifierEnquete just
    // below.
    try {
        Database::OpenDatabase(adresse, ModeOuverture::Verification)
            ->copierVers(nouvelle + copie, copie, RelectureCopie::ParLAppelant);
    } catch (const ErreurMoteur& e) {
        return QStringLiteral("%1 n'est pas sauvegardée : %2").arg(nom, e.message());
    }
    // A snapshot that fails verification is deleted, so the backup holds no survey a restore would
    // refuse.
    if (const auto refus = verifierEnquete(nouvelle + copie, ComptesFauxTrouves::Laisser).refus) {
        disque::supprimer(nouvelle + copie);
        return QStringLiteral("%1 n'est pas sauvegardée : %2").arg(nom, *refus);
    }
    finales.insert(copie);
    return std::nullopt;
}

} // namespace

// On Windows this is a path from the root of the current drive, with no drive letter; elsewhere it
// is under the home folder, in native form.
QString dossierSauvegardeParDefaut() {
#ifdef Q_OS_WIN
    return QStringLiteral("\\Orvane\\Ledrac");
#else
    return natif(QDir(QDir::homePath()).filePath(QStringLiteral("Orvane/Ledrac")));
#endif
}

// Adds the native separator unless the text already ends with one of the system's separators; an
// empty text gives the separator alone.
QString avecSeparateurFinal(const QString& dossier) {
    if (!dossier.isEmpty() && separateursDuSysteme().contains(dossier.back()))
        return dossier;
    return dossier + QDir::separator();
}

// An unreadable file or one with fewer than three lines gives no log; lines after the third, the
// notes, are ignored here.
std::optional<JournalSauvegarde> lireJournalSauvegarde(const QString& fichier) {
    const auto lignes = lireLignes(fichier);
    if (!lignes || lignes->size() < 3)
        return std::nullopt;
    return JournalSauvegarde{lignes->at(0), lignes->at(1), lignes->at(2)};
}

std::optional<QString> ecrireJournalSauvegarde(const QString& fichier,
                                               const JournalSauvegarde& journal,
                                               const QStringList& notes) {
    // Line order is backup folder, working folder, date, then notes; the reader above and
    // SauvegardePrecedente rely on it.
    return ecrireLignes(
        fichier,
        QStringList{journal.dossierSauvegarde, journal.dossierTravail, journal.date} + notes);
}

QString fichierJournal(const QString& dossier) {
    // Prefers the path of an existing file as fichierExistant reports it, else the plain path
    // built from kJournalSauvegarde.
    const QString chemin = QDir(dossier).filePath(QString::fromLatin1(kJournalSauvegarde));
    return fichierExistant(chemin).value_or(chemin);
}

QString resumeDerniereSauvegarde(const JournalSauvegarde& journal) {
    return QStringLiteral("DERNIERE SAUVEGARDE ") + journal.date +
           QStringLiteral("\r\n\r\n Chemin  ") + journal.dossierSauvegarde;
}

QString resumePremiereSauvegarde(const QString& date, const QString& dossierSauvegarde) {
    return QStringLiteral("PREMIERE SAUVEGARDE ") + date + QStringLiteral("\r\n\r\n Chemin ") +
           dossierSauvegarde;
}

// Outside Windows, a path starting with a drive letter and colon, or with a backslash, is refused
// because it cannot name a local folder; on Windows nothing is refused here.
std::optional<QString> refusCheminEtranger(const QString& chemin) {
#ifdef Q_OS_WIN
    Q_UNUSED(chemin);
    return std::nullopt;
#else
    // "C:\Sauve" and "\Sauve" match; "/home/x/Sauve" does not.
    static const QRegularExpression windows(QStringLiteral(R"(^([A-Za-z]:|\\))"));
    if (!windows.match(chemin).hasMatch())
        return std::nullopt;
    return QStringLiteral("%1 est un chemin écrit sous Windows : il ne désigne aucun dossier de "
                          "cet ordinateur.")
        .arg(guillemets(chemin));
#endif
}

// Uses the same listing as sauvegarder, with hidden and system entries included, sorted by name
// ignoring case, and drops entries that pasUnFichier reports.
QStringList fichiersASauvegarder(const QString& dossierTravail) {
    QStringList noms;
    for (const QString& nom :
         QDir(dossierTravail)
             .entryList({QStringLiteral("*.ser"), QStringLiteral("*.chm"), QStringLiteral("*.mdb")},
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDir::Name | QDir::IgnoreCase))
        if (!pasUnFichier(QDir(dossierTravail).filePath(nom)))
            noms << nom;
    return noms;
}

// Checks run from cheapest to broadest: empty, Windows path, plain file, disk root, home, the
// working folder, inside it, containing it, then foreign entries. All path comparisons use
// cheminReel results.
std::optional<QString> refusDossierSauvegarde(const QString& dossier,
                                              const QString& dossierTravail) {
    if (dossier.trimmed().isEmpty())
        return QStringLiteral("Aucun dossier n'est donné pour ranger la sauvegarde.");
    if (auto refus = refusCheminEtranger(dossier))
        return refus;
    const QString nom = guillemets(dossier);
    const QString reel = cheminReel(dossier);
    const QString travail = cheminReel(dossierTravail);
    const QFileInfo info(reel);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 est un fichier, pas un dossier : choisissez un dossier pour la "
                              "sauvegarde.")
            .arg(nom);
    // A backup takes the place of its whole folder: a folder that is not its own would lose
    // the user's files.
    const QString raison = QStringLiteral(" : une sauvegarde effacerait des fichiers qui ne sont "
                                          "pas les siens. Choisissez un dossier à elle (un "
                                          "dossier vide ou nouveau, ou celui d'une sauvegarde "
                                          "précédente).");
    if (estRacine(reel))
        return QStringLiteral("%1 est la racine d'un disque").arg(nom) + raison;
    if (reel == cheminReel(QDir::homePath()))
        return QStringLiteral("%1 est votre dossier personnel").arg(nom) + raison;
    if (reel == travail)
        return QStringLiteral("%1 est le dossier de travail lui-même : la sauvegarde doit aller "
                              "dans un autre dossier.")
            .arg(nom);
    if (dedans(reel, travail))
        return QStringLiteral("%1 est à l'intérieur du dossier de travail : la sauvegarde doit "
                              "aller hors de lui.")
            .arg(nom);
    if (dedans(travail, reel))
        return QStringLiteral("%1 contient le dossier de travail").arg(nom) + raison;
    // An entry counts as foreign when no backup writes such a name, or when it is not a regular
    // file; at most three are named in the message.
    QStringList etrangers;
    for (const QString& f : entreesDe(reel))
        if (!ecritParUneSauvegarde(f) || pasUnFichier(QDir(reel).filePath(f)))
            etrangers << f;
    if (!etrangers.isEmpty())
        return QStringLiteral("Le dossier %1 contient des fichiers qu'une sauvegarde n'y a pas "
                              "mis (%2)")
                   .arg(nom, listeDe(etrangers, 3)) +
               raison;
    return std::nullopt;
}

namespace {

// A survey copy that a backup keeps from the one it replaces is noted in its SAUVE.SER after
// the log's three lines, so that the next backup still knows when that copy was made.
QString noteCopieGardee(const QString& copie, const QString& dateCopie, const QString& date) {
    // This wording must keep matching the expression in SauvegardePrecedente, or the next backup
    // loses the dates of kept copies.
    if (dateCopie.isEmpty())
        return QStringLiteral("%1 : copie de date inconnue, gardée le %2").arg(copie, date);
    return QStringLiteral("%1 : copie du %2, gardée le %3").arg(copie, dateCopie, date);
}

// The backup a new one replaces, as far as the new one needs it: its survey copies, and when
// each was made.
class SauvegardePrecedente {
public:
    // A folder that is missing leaves everything empty. Copies are keyed by upper-case name and
    // keep their real name. A log with fewer than three lines leaves date_ empty and dates_
    // unread.
    explicit SauvegardePrecedente(const QString& dossier) : dossier_(dossier) {
        if (!estDossier(dossier))
            return;
        for (const QString& nom : entreesDe(dossier))
            if (estEnquete(nom) && !pasUnFichier(QDir(dossier).filePath(nom)))
                copies_.insert(nom.toUpper(), nom);
        const QString journal = fichierJournal(dossier);
        const auto lignes = pasUnFichier(journal) ? std::nullopt : lireLignes(journal);
        if (!lignes || lignes->size() < 3)
            return;
        // The third log line is that backup's date, which dateDe returns for copies it made
        // itself.
        date_ = lignes->at(2);
        // Capture 2 stays empty for "de date inconnue", and that empty string is stored, so an
        // unknown date stays unknown. "ENQ.MDB : copie du X, gardée le Y" stores "X" under
        // "ENQ.MDB".
        static const QRegularExpression note(
            QStringLiteral("^(.+) : copie (?:du (.+)|de date inconnue), gardée le "));
        for (const QString& ligne : lignes->mid(3))
            if (const auto trouve = note.match(ligne); trouve.hasMatch())
                dates_.insert(trouve.captured(1).toUpper(), trouve.captured(2));
    }
    QStringList copies() const { return copies_.keys(); }
    // `nom` must be upper-case; the result is the full path of the file under its real name.
    std::optional<QString> copie(const QString& nom) const {
        if (!copies_.contains(nom))
            return std::nullopt;
        return QDir(dossier_).filePath(copies_.value(nom));
    }
    // Empty when unknown.
    QString dateDe(const QString& nom) const { return dates_.value(nom, date_); }

private:
    QString dossier_, date_;
    QMap<QString, QString> copies_; // by upper-case name
    QMap<QString, QString> dates_;  // of the copies it had itself kept from an earlier one
};

// A survey this run could not copy, and the message that says so, to which keeping its
// previous copy adds a sentence.
struct NonCopiee {
    // Upper-case name of the copy, as held in `finales`.
    QString copie;
    // The list holding the message: bilan.ignores, bilan.avertissements or the local
    // echecsPartages, all alive until sauvegarder returns.
    QStringList* messages;
    // Position of the message in that list; lists are only appended to afterwards, so it stays
    // valid.
    qsizetype index;
};

QString phraseCopieGardee(const QString& dateCopie) {
    if (dateCopie.isEmpty())
        return QStringLiteral(" Sa copie précédente, de date inconnue, reste dans la sauvegarde.");
    return QStringLiteral(" Sa copie précédente, du %1, reste dans la sauvegarde.").arg(dateCopie);
}

} // namespace

BilanCopie sauvegarder(const QString& dossier, const QString& dossierTravail, const QString& date,
                       const SuiviCopie& suivi) {
    BilanCopie bilan;
    // The folder is checked before anything on disk is created.
    if ((bilan.refus = refusDossierSauvegarde(dossier, dossierTravail)))
        return bilan;
    const DossiersSauvegarde d = dossiersSauvegarde(dossier);
    const QString cible = avecSeparateurFinal(dossier);
    const QString source = avecSeparateurFinal(dossierTravail);
    // Creates the folder that holds the backup folder, so the lock can be taken there.
    if ((bilan.refus = creerDossiers(avecSeparateurFinal(QFileInfo(d.dossier).absolutePath()))))
        return bilan;
    // Nothing beside the backup folder is touched before its lock is held: the folders there
    // may be those of another run, at work.
    const VerrouSauvegarde verrou = verrouillerSauvegarde(d, dossier, false);
    if ((bilan.refus = verrou.refus))
        return bilan;
    if (const auto avertissement = reprendreEchange(d, suivi))
        bilan.avertissements << *avertissement;
    // What a killed run left: a backup half built, an old one not yet removed, and the
    // temporary files that backups used to write inside the folder itself.
    if (existe(d.dossier))
        effacerRestesDeCreations(d.dossier);
    // Both leftovers must be gone before a new build starts; if either stays, the run is refused.
    for (const QString& reste : {d.nouvelle, d.ancienne})
        if (!supprimerDossierDeSauvegarde(reste, suivi)) {
            bilan.refus = QStringLiteral("Le dossier %1, laissé par une sauvegarde interrompue, "
                                         "n'a pas pu être effacé : la sauvegarde n'est pas "
                                         "faite. Videz-le ou supprimez-le, puis recommencez.")
                              .arg(guillemets(natif(reste)));
            return bilan;
        }
    annoncer(suivi, QStringLiteral("créer %1").arg(d.nouvelle));
    // A nonzero return is a system error code, turned into text by raisonSysteme.
    if (const int code = disque::creerDossier(d.nouvelle)) {
        bilan.refus = QStringLiteral("Impossible de créer le dossier %1, où la nouvelle "
                                     "sauvegarde se prépare : %2.")
                          .arg(guillemets(natif(d.nouvelle)), raisonSysteme(code, d.nouvelle));
        return bilan;
    }
    if (suivi.pret)
        suivi.pret();

    // The log file of the working folder is always in `noms`, even when missing, so the list
    // announced to `suivi` names it.
    const QString journalTravail = fichierJournal(dossierTravail);
    const QString nomJournal = QFileInfo(journalTravail).fileName();
    QStringList noms;
    QSet<QString> voulues; // the survey copies that the working folder and SERVEUR ask for
    std::vector<NonCopiee> nonCopiees;
    // A non-file entry goes to `ignores` instead of failing the backup. If it is a survey, its
    // previous copy may still be kept through nonCopiees.
    for (const QString& nom :
         QDir(dossierTravail)
             .entryList({QStringLiteral("*.ser"), QStringLiteral("*.chm"), QStringLiteral("*.mdb")},
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDir::Name | QDir::IgnoreCase)) {
        // Every survey name is recorded as wanted, even one that is not a file, so its previous
        // copy is never reported as removed.
        if (estEnquete(nom))
            voulues.insert(nom.toUpper());
        if (const auto genre = pasUnFichier(source + nom)) {
            if (nom != nomJournal) {
                bilan.ignores
                    << QStringLiteral("%1 : %2, il n'est pas sauvegardé").arg(nom, *genre);
                if (estEnquete(nom))
                    nonCopiees.push_back({nom.toUpper(), &bilan.ignores, bilan.ignores.size() - 1});
            }
            continue;
        }
        noms << nom;
    }
    // Re-sorting ignoring case keeps the added log in the same order as the listing, so the index
    // p matches the announced list.
    if (!noms.contains(nomJournal)) {
        noms << nomJournal;
        std::sort(noms.begin(), noms.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    }
    // The shared surveys SERVEUR lists come after the files, each as a snapshot file.
    const ServeursProposes serveurs = lireServeurs(dossierTravail);
    QStringList echecsPartages = serveurs.refus;
    const std::vector<QString>& adresses = serveurs.adresses;
    QStringList partagees;
    for (const QString& adresse : adresses) {
        // An empty entry is kept when no base is named, so `partagees` stays aligned index for
        // index with `adresses`.
        partagees << nomBasePartagee(adresse).value_or(QString());
        if (!partagees.back().isEmpty())
            voulues.insert(partagees.back().toUpper() + QStringLiteral(".MDB"));
    }
    // Files come first, then shared surveys, in the order of the copy loops, so the p given to
    // avantCopie and apresCopie points into this list.
    if (suivi.debut) {
        QStringList annonces = noms;
        for (const QString& base : partagees)
            annonces << QStringLiteral("%1 (enquête partagée)").arg(base);
        suivi.debut(annonces);
    }
    const JournalSauvegarde journal{cible, source, date};
    const QString nouvelle = d.nouvelle + u'/';

    QSet<QString> finales;
    // The log's own name gets no copy here yet still enters `finales`, so it counts in
    // bilan.copies; its content is written later as SAUVE.SER.
    for (int p = 0; p < noms.size(); ++p) {
        const QString& nom = noms[p];
        const QString copie = nom.toUpper();
        if (suivi.avantCopie)
            suivi.avantCopie(p, source + nom);
        std::optional<QString> echec;
        // Two names differing only in case give the same copy; the first in sorted order is saved
        // and the second fails.
        if (finales.contains(copie)) {
            echec = QStringLiteral("%1 n'est pas sauvegardé : un autre fichier du dossier de "
                                   "travail donne la même copie, %2.")
                        .arg(guillemets(nom), guillemets(copie));
        } else if (nom != nomJournal) { // the log is written last, once every file is whole
            // A backup that a restore would refuse is no backup: each survey is read back in
            // full, and a file that is no survey of ours stays out, named.
            echec = copierFichier(source + nom, nouvelle + copie, copie,
                                  estEnquete(copie) ? RelectureCopie::ParLAppelant
                                                    : RelectureCopie::Rapide);
            // A survey that fails verification is a warning, not a failure: the backup goes on and
            // its previous copy may be kept.
            if (!echec && estEnquete(copie))
                if (const auto refus =
                        verifierEnquete(nouvelle + copie, ComptesFauxTrouves::Laisser).refus) {
                    disque::supprimer(nouvelle + copie);
                    bilan.avertissements << QStringLiteral("%1 n'est pas sauvegardé : %2")
                                                .arg(guillemets(nom), *refus);
                    nonCopiees.push_back(
                        {copie, &bilan.avertissements, bilan.avertissements.size() - 1});
                    if (suivi.apresCopie)
                        suivi.apresCopie(p);
                    continue;
                }
        }
        // Any failure recorded here later discards the whole new backup.
        if (!echec)
            finales.insert(copie);
        else
            bilan.echecs << *echec;
        if (suivi.apresCopie)
            suivi.apresCopie(p);
    }
    for (qsizetype i = 0; i < qsizetype(adresses.size()); ++i) {
        // Shared surveys are numbered after the files, matching the announced list.
        const int p = int(noms.size() + i);
        if (suivi.avantCopie)
            suivi.avantCopie(p, QStringLiteral("%1 (enquête partagée)").arg(partagees[i]));
        if (const auto echec =
                copierEnquetePartagee(adresses[size_t(i)], partagees[i], nouvelle, finales)) {
            echecsPartages << *echec;
            if (!partagees[i].isEmpty())
                nonCopiees.push_back({partagees[i].toUpper() + QStringLiteral(".MDB"),
                                      &echecsPartages, echecsPartages.size() - 1});
        }
        if (suivi.apresCopie)
            suivi.apresCopie(p);
    }
    // A survey that cannot be copied tonight keeps its last copy: a backup never holds fewer
    // surveys than the one it replaces, but those deleted from the working folder, which are
    // named.
    QStringList notes;
    // Earlier copies are only carried over when no file failed, since the new folder is discarded
    // otherwise.
    if (bilan.echecs.isEmpty()) {
        const SauvegardePrecedente precedente(d.dossier);
        // Gives the sentence to add only when a previous copy exists, nothing newer took its name,
        // and it copied back. A failed copy becomes a failure, which discards the whole backup.
        const auto garder = [&](const QString& copie) -> std::optional<QString> {
            const auto ancienne = precedente.copie(copie);
            if (!ancienne || finales.contains(copie))
                return std::nullopt;
            if (const auto echec = copierFichier(*ancienne, nouvelle + copie, copie)) {
                bilan.echecs << QStringLiteral("La copie précédente de %1 n'a pas pu être "
                                               "reprise dans la nouvelle sauvegarde : %2")
                                    .arg(guillemets(copie), *echec);
                return std::nullopt;
            }
            finales.insert(copie);
            notes << noteCopieGardee(copie, precedente.dateDe(copie), date);
            return phraseCopieGardee(precedente.dateDe(copie));
        };
        // The sentence is appended to the message that already told of the failed copy.
        for (const NonCopiee& n : nonCopiees)
            if (const auto phrase = garder(n.copie))
                (*n.messages)[n.index] += *phrase;
        for (const QString& copie : precedente.copies()) {
            if (finales.contains(copie))
                continue;
            // A line of SERVEUR that cannot be read may name the survey: its copy stays.
            if (voulues.contains(copie) || !serveurs.refus.isEmpty()) {
                if (const auto phrase = garder(copie))
                    bilan.avertissements << QStringLiteral("%1 n'est pas sauvegardée cette fois.")
                                                    .arg(guillemets(copie)) +
                                                *phrase;
                continue;
            }
            const QString dateCopie = precedente.dateDe(copie);
            bilan.retirees
                << (dateCopie.isEmpty()
                        ? guillemets(copie)
                        : QStringLiteral("%1, copie du %2").arg(guillemets(copie), dateCopie));
        }
    }
    // The log goes in last, once every copy is whole, with the notes of kept copies after its
    // three lines.
    if (bilan.echecs.isEmpty())
        if (const auto echec = copierJournal(journal, notes, nouvelle + QStringLiteral("SAUVE.SER"),
                                             QStringLiteral("SAUVE.SER")))
            bilan.echecs << *echec;
    // A new backup whose files the disk has not confirmed must not take the old one's place.
    if (bilan.echecs.isEmpty())
        if (const int code = disque::synchroniserDossier(d.nouvelle))
            bilan.echecs << QStringLiteral("Le disque n'a pas confirmé l'enregistrement de la "
                                           "nouvelle sauvegarde dans %1 : %2.")
                                .arg(guillemets(natif(d.nouvelle)),
                                     raisonSysteme(code, d.nouvelle));
    // On any failure the new folder is deleted and the old backup is left as it was. Shared-survey
    // failures are added so they are still told, and nothing is reported as removed.
    if (!bilan.echecs.isEmpty()) {
        supprimerDossierDeSauvegarde(d.nouvelle, {});
        bilan.echecs << echecsPartages;
        bilan.retirees.clear();
        return bilan;
    }
    // A shared survey out of reach is told, but the files and the other surveys are saved.
    bilan.echecs << echecsPartages;

    // The new backup is complete: it takes the old one's place.
    const bool ancienne = existe(d.dossier);
    std::optional<QString> echange;
    int synchronisation = 0;
    int retour = 0; // the failure of the old backup's way back
    // The old backup is set aside first; if that fails, the new one is never moved.
    if (const int code = ancienne ? renommer(d.dossier, d.ancienne, suivi) : 0) {
        echange = raisonSysteme(code, d.dossier);
    } else {
        synchronisation = synchroniserParent(d.dossier);
        // If the new folder cannot take its place, the old backup is moved back, and a failure of
        // that return is kept in `retour`.
        if (const int refus = renommer(d.nouvelle, d.dossier, suivi)) {
            echange = raisonSysteme(refus, d.dossier);
            if (ancienne)
                retour = renommer(d.ancienne, d.dossier, {});
        }
        // The parent is synced after the swap too; only the first nonzero code is kept.
        if (const int code = synchroniserParent(d.dossier); synchronisation == 0)
            synchronisation = code;
    }
    // A sync failure is only a warning, and only when the swap worked.
    if (!echange && synchronisation != 0)
        bilan.avertissements << nonConfirme(QStringLiteral("La sauvegarde est en place"), d.dossier,
                                            synchronisation);
    if (echange) {
        // A failed swap deletes the new folder and reports nothing removed.
        supprimerDossierDeSauvegarde(d.nouvelle, {});
        bilan.retirees.clear();
        bilan.echecs << QStringLiteral("La nouvelle sauvegarde n'a pas pu prendre la place de "
                                       "l'ancienne dans %1 : %2.")
                            .arg(guillemets(dossier), *echange);
        if (retour != 0)
            bilan.echecs << QStringLiteral("L'ancienne sauvegarde n'a pas pu reprendre sa place "
                                           "(%1) : elle est entière dans %2, d'où vous pouvez la "
                                           "recopier.")
                                .arg(raisonSysteme(retour, d.dossier),
                                     guillemets(natif(d.ancienne)));
        return bilan;
    }
    // Counts every name in `finales`: copied files, the log's name, shared snapshots and
    // carried-over copies.
    bilan.copies = int(finales.size());
    // The new backup is already in place, so failing to delete the old one is only a warning.
    if (ancienne && !supprimerDossierDeSauvegarde(d.ancienne, suivi))
        bilan.avertissements << QStringLiteral("L'ancienne sauvegarde, mise de côté dans %1, n'a "
                                               "pas pu être effacée.")
                                    .arg(guillemets(natif(d.ancienne)));
    // The working folder's log is updated only after the swap succeeds.
    if (const auto refus = ecrireJournalTravail(journalTravail, journal))
        bilan.avertissements << QStringLiteral("La sauvegarde est en place, mais le journal du "
                                               "dossier de travail n'a pas été mis à jour. ") +
                                    *refus;
    return bilan;
}

namespace {

// What became of the files themselves.
QString bilanSauvegarde(const BilanCopie& bilan, const QString& dossier) {
    // bilan.copies is only set once the new backup is in place, so failures with zero copies mean
    // nothing changed on disk. Failures with copies can only be shared surveys, which gives
    // "incomplète".
    if (!bilan.echecs.isEmpty() && bilan.copies == 0)
        return QStringLiteral("La sauvegarde dans %1 n'est pas faite : la sauvegarde précédente "
                              "reste telle qu'elle était.\n\nFichiers non sauvegardés :\n%2")
            .arg(guillemets(dossier), puces(bilan.echecs));
    if (!bilan.echecs.isEmpty())
        return QStringLiteral("La sauvegarde dans %1 est incomplète.\n\n%2")
            .arg(guillemets(dossier), puces(bilan.echecs + bilan.avertissements));
    if (!bilan.avertissements.isEmpty())
        return QStringLiteral("La sauvegarde dans %1 est faite, mais :\n%2")
            .arg(guillemets(dossier), puces(bilan.avertissements));
    return QStringLiteral("La sauvegarde dans %1 est faite.").arg(guillemets(dossier));
}

} // namespace

QString messageSauvegarde(const BilanCopie& bilan, const QString& dossier) {
    // A refusal replaces every other part of the message.
    if (bilan.refus)
        return *bilan.refus;
    QString texte = bilanSauvegarde(bilan, dossier);
    if (!bilan.retirees.isEmpty())
        texte += QStringLiteral("\n\nCes enquêtes ne sont plus dans le dossier de travail : "
                                "leurs copies ne sont plus dans la sauvegarde.\n") +
                 puces(bilan.retirees);
    if (!bilan.ignores.isEmpty())
        texte += QStringLiteral("\n\nLaissés de côté :\n") + puces(bilan.ignores);
    return texte;
}

} // namespace miravel
