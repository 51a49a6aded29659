#include "Sauvegarde.h"

#include "Disque.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "FichiersTexte.h"
#include "Moteur.h"
#include "Textes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace miravel {

namespace {

QString separateursDuSysteme() {
#ifdef Q_OS_WIN
    return QStringLiteral("\\/");
#else
    return QStringLiteral("/");
#endif
}

// The path as the disk knows it: links resolved in the part that exists, the rest as written.
// A relative path is taken from the current directory, as the copies would take it.
QString cheminReel(const QString& chemin) {
    QString existant = QDir::cleanPath(QDir::current().absoluteFilePath(chemin));
    QStringList reste;
    while (!QFileInfo::exists(existant)) {
        const QFileInfo info(existant);
        if (info.absolutePath() == existant)
            break;
        reste.prepend(info.fileName());
        existant = info.absolutePath();
    }
    QString reel = QFileInfo(existant).canonicalFilePath();
    if (reel.isEmpty())
        reel = existant;
    for (const QString& nom : reste)
        reel = QDir(reel).filePath(nom);
    return QDir::cleanPath(reel);
}

bool dedans(const QString& interieur, const QString& exterieur) {
    const QString prefixe = exterieur.endsWith(u'/') ? exterieur : exterieur + u'/';
    return interieur.startsWith(prefixe);
}

bool estRacine(const QString& reel) {
    if (QDir(reel).isRoot())
        return true;
    if (!QFileInfo(reel).isDir())
        return false;
    const QStorageInfo volume(reel);
    return volume.isValid() && QDir::cleanPath(volume.rootPath()) == reel;
}

// A backup's files, and the temporary files its writes leave when killed: "~NAME.PID-N.tmp",
// and "NAME.XXXXXX" from the versions that wrote the log with QSaveFile.
bool ecritParUneSauvegarde(const QString& nom) {
    static const QRegularExpression motif(QStringLiteral(R"(\.(ser|chm|mdb)(\.[A-Za-z0-9]{6})?$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return motif.match(nom).hasMatch() || estFichierTemporaire(nom);
}

// Folder texts are shown with the system's separators; a message names a folder as typed.
QString natif(const QString& chemin) {
    return QDir::toNativeSeparators(chemin);
}

QString echecEcriture(const QString& nomAffiche, int code, const QString& chemin) {
    return QStringLiteral("Impossible d'écrire %1 : %2.")
        .arg(guillemets(nomAffiche), raisonSysteme(code, chemin));
}

QString copieInfidele(const QString& nomAffiche) {
    return QStringLiteral("La copie de %1 ne relit pas ce qui a été écrit : le disque est "
                          "peut-être abîmé.")
        .arg(guillemets(nomAffiche));
}

constexpr std::size_t kBloc = 1 << 16;

bool estEnquete(const QString& nom) {
    return nom.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive);
}

// What the entry `chemin` is when it is no regular file, as a clause ("c'est un lien
// symbolique"); nothing for a regular file or no entry at all. The entry itself is looked at,
// never what a link points to.
std::optional<QString> pasUnFichier(const QString& chemin) {
    switch (disque::genre(chemin)) {
    case disque::Genre::Absent:
    case disque::Genre::Fichier:
        return std::nullopt;
    case disque::Genre::Lien:
        return QStringLiteral("c'est un lien symbolique");
    case disque::Genre::Dossier:
        return QStringLiteral("c'est un dossier");
    case disque::Genre::Tube:
        return QStringLiteral("c'est un tube (FIFO)");
    case disque::Genre::Peripherique:
        return QStringLiteral("c'est un périphérique");
    case disque::Genre::Autre:
        break;
    }
    return QStringLiteral("ce n'est pas un fichier ordinaire");
}

using disque::existe;

bool estDossier(const QString& chemin) {
    return disque::genre(chemin) == disque::Genre::Dossier;
}

// Every entry of the folder, whatever it is, sorted as a file list shows them.
QStringList entreesDe(const QString& dossier) {
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase);
}

// The entry of `dossier` that a file named `nom` would replace: the same name, or else the
// same name in another letter case, as Windows would see it. Nothing when there is none.
std::optional<QString> homonyme(const QString& dossier, const QString& nom) {
    const QString exact = QDir(dossier).filePath(nom);
    if (existe(exact))
        return exact;
    for (const QString& entree : entreesDe(dossier))
        if (entree.compare(nom, Qt::CaseInsensitive) == 0)
            return QDir(dossier).filePath(entree);
    return std::nullopt;
}

// Only a regular file is read, never through a link.
disque::Ouverture ouvrirEnLecture(const QString& chemin) {
    return disque::ouvrirFichierOrdinaire(chemin, disque::Liens::NePasSuivre);
}

// True when both files hold the same bytes.
bool memesOctets(const QString& a, const QString& b) {
    disque::Ouverture fa = ouvrirEnLecture(a);
    disque::Ouverture fb = ouvrirEnLecture(b);
    bool egaux = fa.code == 0 && fb.code == 0;
    std::vector<char> ta(kBloc), tb(kBloc);
    while (egaux) {
        std::size_t na = 0, nb = 0;
        egaux = fa.fichier.lire(ta.data(), kBloc, na) == 0 &&
                fb.fichier.lire(tb.data(), kBloc, nb) == 0 && na == nb &&
                std::equal(ta.begin(), ta.begin() + qsizetype(na), tb.begin());
        if (na == 0)
            break;
    }
    return egaux;
}

// Copies a file that is no survey byte for byte into the new file `cible`, on the disk before
// this returns, and compares the two. The French reason of a failure; nothing is left then.
std::optional<QString> copierOctets(const QString& source, const QString& cible,
                                    const QString& nomAffiche) {
    disque::Ouverture entree = ouvrirEnLecture(source);
    if (const int code = entree.code) {
        if (code == EINVAL || code == ELOOP || code == EISDIR)
            return QStringLiteral("%1 n'est pas un fichier ordinaire : il n'est pas copié.")
                .arg(guillemets(natif(source)));
        return QStringLiteral("Impossible de lire %1 : %2.")
            .arg(guillemets(natif(source)), raisonSysteme(code, source));
    }
    disque::Ouverture sortie = disque::creerExclusif(cible);
    if (sortie.code != 0)
        return echecEcriture(nomAffiche, sortie.code, QFileInfo(cible).absolutePath());
    const auto echecSortie = [&](int code) {
        return echecEcriture(nomAffiche, code, QFileInfo(cible).absolutePath());
    };
    std::optional<QString> echec;
    std::vector<char> tampon(kBloc);
    for (std::size_t lus = kBloc; !echec && lus > 0;) {
        if (const int code = entree.fichier.lire(tampon.data(), kBloc, lus))
            echec = QStringLiteral("Impossible de lire %1 : %2.")
                        .arg(guillemets(natif(source)), raisonSysteme(code, source));
        else if (const int ecriture = sortie.fichier.ecrire(tampon.data(), lus))
            echec = echecSortie(ecriture);
    }
    entree.fichier.fermer();
    // A full disk may only show when the data reaches it.
    if (const int code = echec ? 0 : sortie.fichier.synchroniser())
        echec = echecSortie(code);
    if (const int code = sortie.fichier.fermer(); code != 0 && !echec)
        echec = echecSortie(code);
    if (!echec &&
        (QFileInfo(source).size() != QFileInfo(cible).size() || !memesOctets(source, cible)))
        echec = copieInfidele(nomAffiche);
    if (echec)
        disque::supprimer(cible);
    return echec;
}

// A survey goes through the engine (its pages copied by SQLite, a write under way never split
// from its journal); any other file, a .mdb that is no survey of ours included, as its bytes.
std::optional<QString> copierFichier(const QString& source, const QString& cible,
                                     const QString& nomAffiche) {
    if (const auto genre = pasUnFichier(source))
        return QStringLiteral("%1 n'est pas copié : %2.").arg(guillemets(natif(source)), *genre);
    if (estEnquete(source)) {
        try {
            auto base = Database::OpenDatabase(source);
            base->copierVers(cible, nomAffiche);
            base->Close();
            return std::nullopt;
        } catch (const ErreurMoteur& e) {
            if (e.nature() != ErreurMoteur::Nature::PasUneBase)
                return e.message();
        }
    }
    return copierOctets(source, cible, nomAffiche);
}

// Writes the working folder's log, unless something other than a regular file bears its name:
// that stays as it is. The French reason when the log is not written.
std::optional<QString> ecrireJournalTravail(const QString& fichier,
                                            const JournalSauvegarde& journal) {
    if (const auto genre = pasUnFichier(fichier))
        return QStringLiteral("%1 : %2, il est laissé tel quel.")
            .arg(guillemets(QFileInfo(fichier).fileName()), *genre);
    return ecrireJournalSauvegarde(fichier, journal);
}

// The new log, as the backup's own copy of it.
std::optional<QString> copierJournal(const JournalSauvegarde& journal, const QString& cible,
                                     const QString& nomAffiche) {
    if (const auto refus = ecrireJournalSauvegarde(cible, journal)) {
        QFile::remove(cible);
        return refus;
    }
    if (lireJournalSauvegarde(cible) != journal) {
        QFile::remove(cible);
        return copieInfidele(nomAffiche);
    }
    return std::nullopt;
}

// What became of a file put in place, in French: nothing when it is in place and on the disk.
// A rename the disk has not confirmed may be undone by a power cut: the file is in place, but
// it is not said to be safe.
std::optional<QString> bilanMiseEnPlace(const disque::MiseEnPlace& faite, const QString& finale,
                                        const QString& nomAffiche) {
    if (faite.code == 0)
        return std::nullopt;
    const QString raison = raisonSysteme(faite.code, QFileInfo(finale).absolutePath());
    if (faite.enPlace)
        return QStringLiteral("%1 est en place, mais le disque n'a pas confirmé son "
                              "enregistrement : %2.")
            .arg(guillemets(nomAffiche), raison);
    return QStringLiteral("Impossible de mettre %1 en place : %2.")
        .arg(guillemets(nomAffiche), raison);
}

QString nonConfirme(const QString& quoi, const QString& dossier, int code) {
    return QStringLiteral("%1 dans %2, mais le disque n'a pas confirmé son enregistrement : %3.")
        .arg(quoi, guillemets(natif(dossier)), raisonSysteme(code, dossier));
}

QString listeDe(const QStringList& noms, int combien) {
    QStringList cites;
    for (const QString& nom : noms.mid(0, combien))
        cites << guillemets(nom);
    return cites.join(QStringLiteral(", ")) +
           (noms.size() > combien ? QStringLiteral("…") : QString());
}

QString puces(const QStringList& lignes) {
    return QStringLiteral("- ") + lignes.join(QStringLiteral("\n- "));
}

} // namespace

QString dossierSauvegardeParDefaut() {
#ifdef Q_OS_WIN
    return QStringLiteral("\\Orvane\\Ledrac");
#else
    return natif(QDir(QDir::homePath()).filePath(QStringLiteral("Orvane/Ledrac")));
#endif
}

QString avecSeparateurFinal(const QString& dossier) {
    if (!dossier.isEmpty() && separateursDuSysteme().contains(dossier.back()))
        return dossier;
    return dossier + QDir::separator();
}

std::optional<JournalSauvegarde> lireJournalSauvegarde(const QString& fichier) {
    const auto lignes = lireLignes(fichier);
    if (!lignes || lignes->size() < 3)
        return std::nullopt;
    return JournalSauvegarde{lignes->at(0), lignes->at(1), lignes->at(2)};
}

std::optional<QString> ecrireJournalSauvegarde(const QString& fichier,
                                               const JournalSauvegarde& journal) {
    return ecrireLignes(fichier, {journal.dossierSauvegarde, journal.dossierTravail, journal.date});
}

QString fichierJournal(const QString& dossier) {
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

std::optional<QString> refusCheminEtranger(const QString& chemin) {
#ifdef Q_OS_WIN
    Q_UNUSED(chemin);
    return std::nullopt;
#else
    static const QRegularExpression windows(QStringLiteral(R"(^([A-Za-z]:|\\))"));
    if (!windows.match(chemin).hasMatch())
        return std::nullopt;
    return QStringLiteral("%1 est un chemin écrit sous Windows : il ne désigne aucun dossier de "
                          "cet ordinateur.")
        .arg(guillemets(chemin));
#endif
}

QStringList dossiersDuChemin(const QString& chemin, const QString& separateurs) {
    static const QRegularExpression lecteur(QStringLiteral(R"(^[A-Za-z]:)"));
    const bool avecLecteur = separateurs.contains(u'\\') && lecteur.match(chemin).hasMatch();
    QStringList dossiers;
    for (qsizetype i = avecLecteur ? 3 : 1; i < chemin.size(); ++i) {
        if (!separateurs.contains(chemin[i]) || separateurs.contains(chemin[i - 1]))
            continue;
        dossiers << chemin.left(i);
    }
    return dossiers;
}

QStringList dossiersDuChemin(const QString& chemin) {
    return dossiersDuChemin(chemin, separateursDuSysteme());
}

std::optional<QString> creerDossiers(const QString& chemin) {
    int code = 0;
    QStringList dossiers = dossiersDuChemin(chemin);
    dossiers << chemin;
    for (const QString& dossier : dossiers)
        if (const int echec = disque::creerDossier(dossier); echec != 0 && echec != EEXIST)
            code = echec;
    if (QFileInfo(chemin).isDir())
        return std::nullopt;
    return QStringLiteral("Impossible de créer le dossier %1 : %2.")
        .arg(guillemets(chemin), raisonSysteme(code ? code : ENOTDIR, chemin));
}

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

// A backup is built whole in a folder beside its own, then swapped in by two renames of
// folders, so that the backup folder holds at every moment either the whole old backup or
// the whole new one:
//   1. "<dossier>~nouvelle" is made and filled; its SAUVE.SER is written last and the folder
//      synced: only then is it complete;
//   2. the backup folder becomes "<dossier>~ancienne" (skipped for a first backup);
//   3. "<dossier>~nouvelle" becomes the backup folder;
//   4. "<dossier>~ancienne" is emptied and removed.
// A run killed between 2 and 3 leaves no backup folder but a complete new one beside it: the
// next backup or restore finishes the swap first. The old backup lives on only in "~ancienne"
// between 2 and 4, never mixed with the new one.
// Under Windows a folder cannot be renamed while a program holds a file in it open or works
// in it (an Explorer window on it is enough): step 2 then fails and the old backup stays.
struct DossiersSauvegarde {
    QString dossier;  // the backup folder, links resolved, without a final separator
    QString nouvelle; // where the new backup is built
    QString ancienne; // where the old one waits to be removed
};

DossiersSauvegarde dossiersSauvegarde(const QString& dossier) {
    QString reel = cheminReel(dossier);
    while (reel.size() > 1 && reel.endsWith(u'/'))
        reel.chop(1);
    return {reel, reel + QStringLiteral("~nouvelle"), reel + QStringLiteral("~ancienne")};
}

bool sauvegardeComplete(const QString& dossier) {
    const QString journal = QDir(dossier).filePath(QStringLiteral("SAUVE.SER"));
    return estDossier(dossier) && existe(journal) && !pasUnFichier(journal);
}

int synchroniserParent(const QString& chemin) {
    return disque::synchroniserDossier(QFileInfo(chemin).absolutePath());
}

// Each step that changes a folder is announced first (the tests stop a run there).
void annoncer(const SuiviCopie& suivi, const QString& etape) {
    if (suivi.etape)
        suivi.etape(etape);
}

// The errno value of a failure, 0 when done.
int renommer(const QString& de, const QString& vers, const SuiviCopie& suivi) {
    annoncer(suivi, QStringLiteral("renommer %1 %2").arg(de, vers));
    return disque::renommer(de, vers);
}

// Finishes a swap that a killed backup left halfway: with no backup folder, a complete new
// backup beside it takes its place, or else the old one goes back. Only renames. A rename that
// fails leaves things as a killed run left them, for the next run to finish; one done but not
// confirmed by the disk is said.
std::optional<QString> reprendreEchange(const DossiersSauvegarde& d, const SuiviCopie& suivi) {
    if (existe(d.dossier))
        return std::nullopt;
    int renomme = -1;
    if (sauvegardeComplete(d.nouvelle))
        renomme = renommer(d.nouvelle, d.dossier, suivi);
    else if (estDossier(d.ancienne))
        renomme = renommer(d.ancienne, d.dossier, suivi);
    if (renomme != 0)
        return std::nullopt;
    if (const int code = synchroniserParent(d.dossier))
        return nonConfirme(QStringLiteral("Une sauvegarde interrompue a été remise en place"),
                           d.dossier, code);
    return std::nullopt;
}

// The folder a restore reads: the backup folder, or the one reprendreEchange() would put in
// its place.
QString dossierALire(const QString& dossier) {
    if (dossier.trimmed().isEmpty() || refusCheminEtranger(dossier))
        return dossier;
    const DossiersSauvegarde d = dossiersSauvegarde(dossier);
    if (existe(d.dossier))
        return dossier;
    if (sauvegardeComplete(d.nouvelle))
        return d.nouvelle;
    if (estDossier(d.ancienne))
        return d.ancienne;
    return dossier;
}

// Empties a folder that a backup made for itself of what a backup writes, then removes it.
// Anything else found there stays, and so does the folder: false then.
bool supprimerDossierDeSauvegarde(const QString& dossier, const SuiviCopie& suivi) {
    if (!existe(dossier))
        return true;
    if (!estDossier(dossier))
        return false;
    for (const QString& nom : entreesDe(dossier)) {
        const QString chemin = QDir(dossier).filePath(nom);
        if (pasUnFichier(chemin) ||
            !(ecritParUneSauvegarde(nom) ||
              nom.endsWith(QStringLiteral("-journal"), Qt::CaseInsensitive)))
            continue;
        annoncer(suivi, QStringLiteral("effacer %1").arg(chemin));
        disque::supprimer(chemin);
    }
    annoncer(suivi, QStringLiteral("effacer %1").arg(dossier));
    return disque::supprimerDossier(dossier) == 0;
}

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

// A safety copy of the working file `chemin`: a survey through the engine, as a backup
// copies it; when the engine cannot read it (a damaged survey is what a restore is for), its
// bytes as they are, unless another program is writing to it.
std::optional<QString> copierPourSecours(const QString& chemin, const QString& cible) {
    const QString nom = QFileInfo(chemin).fileName();
    if (estEnquete(chemin)) {
        try {
            auto base = Database::OpenDatabase(chemin);
            base->copierVers(cible, nom);
            base->Close();
            return std::nullopt;
        } catch (const ErreurMoteur& e) {
            if (e.nature() == ErreurMoteur::Nature::BaseOccupee)
                return e.message();
        }
    }
    return copierOctets(chemin, cible, nom);
}

} // namespace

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

BilanCopie sauvegarder(const QString& dossier, const QString& dossierTravail, const QString& date,
                       const SuiviCopie& suivi) {
    BilanCopie bilan;
    const bool utilisable = !dossier.trimmed().isEmpty() && !refusCheminEtranger(dossier);
    const DossiersSauvegarde d = dossiersSauvegarde(utilisable ? dossier : QStringLiteral("."));
    if (utilisable)
        if (const auto avertissement = reprendreEchange(d, suivi))
            bilan.avertissements << *avertissement;
    if ((bilan.refus = refusDossierSauvegarde(dossier, dossierTravail)))
        return bilan;
    const QString cible = avecSeparateurFinal(dossier);
    const QString source = avecSeparateurFinal(dossierTravail);
    if ((bilan.refus = creerDossiers(avecSeparateurFinal(QFileInfo(d.dossier).absolutePath()))))
        return bilan;
    // What a killed run left: a backup half built, an old one not yet removed, and the
    // temporary files that backups used to write inside the folder itself.
    if (existe(d.dossier))
        effacerRestesDeCreations(d.dossier);
    for (const QString& reste : {d.nouvelle, d.ancienne})
        if (!supprimerDossierDeSauvegarde(reste, suivi)) {
            bilan.refus = QStringLiteral("Le dossier %1, laissé par une sauvegarde interrompue, "
                                         "n'a pas pu être effacé : la sauvegarde n'est pas "
                                         "faite. Videz-le ou supprimez-le, puis recommencez.")
                              .arg(guillemets(natif(reste)));
            return bilan;
        }
    annoncer(suivi, QStringLiteral("créer %1").arg(d.nouvelle));
    if (const int code = disque::creerDossier(d.nouvelle)) {
        bilan.refus = QStringLiteral("Impossible de créer le dossier %1, où la nouvelle "
                                     "sauvegarde se prépare : %2.")
                          .arg(guillemets(natif(d.nouvelle)), raisonSysteme(code, d.nouvelle));
        return bilan;
    }
    if (suivi.pret)
        suivi.pret();

    const QString journalTravail = fichierJournal(dossierTravail);
    const QString nomJournal = QFileInfo(journalTravail).fileName();
    QStringList noms;
    for (const QString& nom :
         QDir(dossierTravail)
             .entryList({QStringLiteral("*.ser"), QStringLiteral("*.chm"), QStringLiteral("*.mdb")},
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDir::Name | QDir::IgnoreCase)) {
        if (const auto genre = pasUnFichier(source + nom)) {
            if (nom != nomJournal)
                bilan.ignores
                    << QStringLiteral("%1 : %2, il n'est pas sauvegardé").arg(nom, *genre);
            continue;
        }
        noms << nom;
    }
    if (!noms.contains(nomJournal)) {
        noms << nomJournal;
        std::sort(noms.begin(), noms.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    }
    if (suivi.debut)
        suivi.debut(noms);
    const JournalSauvegarde journal{cible, source, date};
    const QString nouvelle = d.nouvelle + u'/';

    QSet<QString> finales;
    for (int p = 0; p < noms.size(); ++p) {
        const QString& nom = noms[p];
        const QString copie = nom.toUpper();
        if (suivi.avantCopie)
            suivi.avantCopie(p, source + nom);
        std::optional<QString> echec;
        if (finales.contains(copie)) {
            echec = QStringLiteral("%1 n'est pas sauvegardé : un autre fichier du dossier de "
                                   "travail donne la même copie, %2.")
                        .arg(guillemets(nom), guillemets(copie));
        } else if (nom != nomJournal) { // the log is written last, once every file is whole
            echec = copierFichier(source + nom, nouvelle + copie, copie);
            // A backup that a restore would refuse is no backup: each survey is read back, and
            // a file that is no survey of ours stays out, named.
            if (!echec && estEnquete(copie))
                if (const auto refus = verifierEnquete(nouvelle + copie).refus) {
                    disque::supprimer(nouvelle + copie);
                    bilan.avertissements << QStringLiteral("%1 n'est pas sauvegardé : %2")
                                                .arg(guillemets(nom), *refus);
                    if (suivi.apresCopie)
                        suivi.apresCopie(p);
                    continue;
                }
        }
        if (!echec)
            finales.insert(copie);
        else
            bilan.echecs << *echec;
        if (suivi.apresCopie)
            suivi.apresCopie(p);
    }
    if (bilan.echecs.isEmpty())
        if (const auto echec = copierJournal(journal, nouvelle + QStringLiteral("SAUVE.SER"),
                                             QStringLiteral("SAUVE.SER")))
            bilan.echecs << *echec;
    // A new backup whose files the disk has not confirmed must not take the old one's place.
    if (bilan.echecs.isEmpty())
        if (const int code = disque::synchroniserDossier(d.nouvelle))
            bilan.echecs << QStringLiteral("Le disque n'a pas confirmé l'enregistrement de la "
                                           "nouvelle sauvegarde dans %1 : %2.")
                                .arg(guillemets(natif(d.nouvelle)),
                                     raisonSysteme(code, d.nouvelle));
    if (!bilan.echecs.isEmpty()) {
        supprimerDossierDeSauvegarde(d.nouvelle, {});
        return bilan;
    }

    // The new backup is complete: it takes the old one's place.
    const bool ancienne = existe(d.dossier);
    std::optional<QString> echange;
    int synchronisation = 0;
    if (const int code = ancienne ? renommer(d.dossier, d.ancienne, suivi) : 0) {
        echange = raisonSysteme(code, d.dossier);
    } else {
        synchronisation = synchroniserParent(d.dossier);
        if (const int refus = renommer(d.nouvelle, d.dossier, suivi)) {
            echange = raisonSysteme(refus, d.dossier);
            if (ancienne)
                renommer(d.ancienne, d.dossier, {});
        }
        if (const int code = synchroniserParent(d.dossier); synchronisation == 0)
            synchronisation = code;
    }
    if (!echange && synchronisation != 0)
        bilan.avertissements << nonConfirme(QStringLiteral("La sauvegarde est en place"), d.dossier,
                                            synchronisation);
    if (echange) {
        supprimerDossierDeSauvegarde(d.nouvelle, {});
        bilan.echecs << QStringLiteral("La nouvelle sauvegarde n'a pas pu prendre la place de "
                                       "l'ancienne dans %1 : %2.")
                            .arg(guillemets(dossier), *echange);
        return bilan;
    }
    bilan.copies = int(finales.size());
    if (ancienne && !supprimerDossierDeSauvegarde(d.ancienne, suivi))
        bilan.avertissements << QStringLiteral("L'ancienne sauvegarde, mise de côté dans %1, n'a "
                                               "pas pu être effacée.")
                                    .arg(guillemets(natif(d.ancienne)));
    if (const auto refus = ecrireJournalTravail(journalTravail, journal))
        bilan.avertissements << QStringLiteral("La sauvegarde est en place, mais le journal du "
                                               "dossier de travail n'a pas été mis à jour. ") +
                                    *refus;
    return bilan;
}

PlanRestauration planifierRestauration(const QString& dossier, const QString& dossierTravail) {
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
        const BilanEnquete sauvee = verifierEnquete(f.source);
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
            const BilanEnquete actuelle = verifierEnquete(f.finale);
            if (!actuelle.refus)
                e.fichesActuelles = actuelle.fiches;
        }
        plan.enquetes.push_back(e);
    }
    return plan;
}

QString dossierAvantRestauration(const QString& dossierTravail, const QDateTime& moment) {
    const QString nom = QStringLiteral("Avant restauration ") +
                        moment.toString(QStringLiteral("yyyy-MM-dd HH'h'mm"));
    const QString dossier = avecSeparateurFinal(dossierTravail);
    QString libre = nom;
    for (int n = 2; existe(dossier + libre); ++n)
        libre = nom + QStringLiteral(" (%1)").arg(n);
    return libre;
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
    if (!dossier.trimmed().isEmpty() && !refusCheminEtranger(dossier))
        if (const auto avertissement = reprendreEchange(dossiersSauvegarde(dossier), suivi))
            bilan.avertissements << *avertissement;
    // Checked again here, whatever the screen was shown: the backup may have changed since.
    if ((bilan.refus = planifierRestauration(dossier, dossierTravail).refus))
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
    if (!aGarder.isEmpty()) {
        const QString secours = cible + dossierAvantRestauration(cible, moment);
        annoncer(suivi, QStringLiteral("créer %1").arg(secours));
        std::optional<QString> echec;
        if (const int code = disque::creerDossier(secours)) {
            echec = QStringLiteral("Impossible de créer le dossier %1 : %2.")
                        .arg(guillemets(natif(secours)), raisonSysteme(code, secours));
        }
        for (const QString& chemin : aGarder) {
            if (echec)
                break;
            // Under a temporary name until whole: a restore killed halfway must not leave a
            // truncated file under the survey's own name, which a user would copy back.
            const QString nom = QFileInfo(chemin).fileName();
            const QString copie = QDir(secours).filePath(nom);
            const QString temporaire = nomTemporaire(copie);
            auto raison = copierPourSecours(chemin, temporaire);
            if (!raison)
                raison = bilanMiseEnPlace(disque::mettreEnPlace(temporaire, copie), copie, nom);
            if (raison)
                echec = QStringLiteral("La copie de secours de %1 a échoué. %2")
                            .arg(guillemets(nom), *raison);
        }
        // The safety folder itself must be on the disk before anything is replaced.
        if (const int code = echec ? 0 : disque::synchroniserDossier(cible))
            echec = nonConfirme(QStringLiteral("La copie de secours est faite"), secours, code);
        if (echec) {
            for (const QString& nom : entreesDe(secours))
                disque::supprimer(QDir(secours).filePath(nom));
            disque::supprimerDossier(secours);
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
        std::optional<QString> echec = copierFichier(f.source, temporaire, f.nom);
        // The copy itself is checked: the backup may have changed since it was planned.
        if (!echec && estEnquete(f.nom))
            if ((echec = verifierEnquete(temporaire).refus))
                disque::supprimer(temporaire);
        if (!echec) {
            try {
                // A journal beside the old file would be replayed into the restored one.
                // Under Windows the rename fails while another program holds the old file
                // open (the sharing rules forbid replacing it): that file is then named in
                // `echecs` and stays, its safety copy made all the same.
                // The old survey's write lock is held until the rename is done: a write
                // another program begins meanwhile would otherwise go to a file renamed away.
                const VerrouEcriture verrou = preparerRemplacement(f.finale, f.nom);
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
        if (echec)
            bilan.echecs << *echec;
        else
            ++bilan.copies;
        if (suivi.apresCopie)
            suivi.apresCopie(p);
    }
    if (const auto refus =
            ecrireJournalTravail(journalTravail, {avecSeparateurFinal(dossier), cible, date}))
        bilan.avertissements << QStringLiteral("Le journal %1 n'a pas été mis à jour. ")
                                        .arg(guillemets(QString::fromLatin1(kJournalSauvegarde))) +
                                    *refus;
    return bilan;
}

namespace {

// What became of the files themselves.
QString bilanSauvegarde(const BilanCopie& bilan, const QString& dossier) {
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
    if (bilan.refus)
        return *bilan.refus;
    if (bilan.ignores.isEmpty())
        return bilanSauvegarde(bilan, dossier);
    return bilanSauvegarde(bilan, dossier) + QStringLiteral("\n\nLaissés de côté :\n") +
           puces(bilan.ignores);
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
