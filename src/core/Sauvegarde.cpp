#include "Sauvegarde.h"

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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace miravel {

namespace {

QByteArray encode(const QString& chemin) {
    return QFile::encodeName(chemin);
}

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

// Makes the folder's renames durable: until the folder itself is on the disk, a power cut can
// bring the old files back after the run was reported done. Best effort: some file systems
// cannot sync a folder at all.
void synchroniserDossier(const QString& dossier) {
    const int fd = ::open(encode(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

// Reads up to `taille` bytes, going on after a short read; -1 on an error (errno set).
ssize_t lireTout(int fd, char* tampon, std::size_t taille) {
    std::size_t lus = 0;
    while (lus < taille) {
        const ssize_t n = ::read(fd, tampon + lus, taille - lus);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        lus += std::size_t(n);
    }
    return ssize_t(lus);
}

constexpr std::size_t kBloc = 1 << 16;

bool estEnquete(const QString& nom) {
    return nom.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive);
}

// What the entry `chemin` is when it is no regular file, as a clause ("c'est un lien
// symbolique"); nothing for a regular file or no entry at all. The entry itself is looked at,
// never what a link points to.
std::optional<QString> pasUnFichier(const QString& chemin) {
    struct stat etat = {};
    if (::lstat(encode(chemin).constData(), &etat) != 0 || S_ISREG(etat.st_mode))
        return std::nullopt;
    if (S_ISLNK(etat.st_mode))
        return QStringLiteral("c'est un lien symbolique");
    if (S_ISDIR(etat.st_mode))
        return QStringLiteral("c'est un dossier");
    if (S_ISFIFO(etat.st_mode))
        return QStringLiteral("c'est un tube (FIFO)");
    if (S_ISCHR(etat.st_mode) || S_ISBLK(etat.st_mode))
        return QStringLiteral("c'est un périphérique");
    return QStringLiteral("ce n'est pas un fichier ordinaire");
}

bool existe(const QString& chemin) {
    struct stat etat = {};
    return ::lstat(encode(chemin).constData(), &etat) == 0;
}

bool estDossier(const QString& chemin) {
    struct stat etat = {};
    return ::lstat(encode(chemin).constData(), &etat) == 0 && S_ISDIR(etat.st_mode);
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

// Opens `chemin` for reading only when it is a regular file: a link is not followed, a FIFO
// not waited on (O_NONBLOCK), and the check is made on what was opened, so a file swapped for
// a FIFO meanwhile is refused too. -1 with errno set otherwise (EINVAL: no regular file).
int ouvrirFichierOrdinaire(const QString& chemin) {
    const int fd =
        ::open(encode(chemin).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat etat = {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// True when both files hold the same bytes.
bool memesOctets(const QString& a, const QString& b) {
    const int fa = ouvrirFichierOrdinaire(a);
    const int fb = ouvrirFichierOrdinaire(b);
    bool egaux = fa >= 0 && fb >= 0;
    std::vector<char> ta(kBloc), tb(kBloc);
    while (egaux) {
        const ssize_t na = lireTout(fa, ta.data(), kBloc);
        const ssize_t nb = lireTout(fb, tb.data(), kBloc);
        egaux = na >= 0 && na == nb && std::equal(ta.begin(), ta.begin() + na, tb.begin());
        if (na == 0)
            break;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return egaux;
}

// Copies a file that is no survey byte for byte into the new file `cible`, on the disk before
// this returns, and compares the two. The French reason of a failure; nothing is left then.
std::optional<QString> copierOctets(const QString& source, const QString& cible,
                                    const QString& nomAffiche) {
    const int entree = ouvrirFichierOrdinaire(source);
    if (entree < 0) {
        const int code = errno;
        if (code == EINVAL || code == ELOOP)
            return QStringLiteral("%1 n'est pas un fichier ordinaire : il n'est pas copié.")
                .arg(guillemets(natif(source)));
        return QStringLiteral("Impossible de lire %1 : %2.")
            .arg(guillemets(natif(source)), raisonSysteme(code, source));
    }
    const int sortie =
        ::open(encode(cible).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (sortie < 0) {
        const int code = errno;
        ::close(entree);
        return echecEcriture(nomAffiche, code, QFileInfo(cible).absolutePath());
    }
    std::optional<QString> echec;
    std::vector<char> tampon(kBloc);
    for (;;) {
        const ssize_t lus = lireTout(entree, tampon.data(), kBloc);
        if (lus < 0) {
            const int code = errno;
            echec = QStringLiteral("Impossible de lire %1 : %2.")
                        .arg(guillemets(natif(source)), raisonSysteme(code, source));
            break;
        }
        if (lus == 0)
            break;
        if (!ecrireTout(sortie, tampon.data(), std::size_t(lus))) {
            echec = echecEcriture(nomAffiche, errno, QFileInfo(cible).absolutePath());
            break;
        }
    }
    ::close(entree);
    // A full disk may only show when the data reaches it.
    if (!echec && ::fsync(sortie) != 0)
        echec = echecEcriture(nomAffiche, errno, QFileInfo(cible).absolutePath());
    if (::close(sortie) != 0 && !echec)
        echec = echecEcriture(nomAffiche, errno, QFileInfo(cible).absolutePath());
    if (!echec &&
        (QFileInfo(source).size() != QFileInfo(cible).size() || !memesOctets(source, cible)))
        echec = copieInfidele(nomAffiche);
    if (echec)
        ::unlink(encode(cible).constData());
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

std::optional<QString> mettreEnPlace(const QString& temporaire, const QString& finale,
                                     const QString& nomAffiche) {
    if (::rename(encode(temporaire).constData(), encode(finale).constData()) == 0)
        return std::nullopt;
    const int code = errno;
    ::unlink(encode(temporaire).constData());
    return QStringLiteral("Impossible de mettre %1 en place : %2.")
        .arg(guillemets(nomAffiche), raisonSysteme(code, QFileInfo(finale).absolutePath()));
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
        if (::mkdir(encode(dossier).constData(), 0777) != 0 && errno != EEXIST)
            code = errno;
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

void synchroniserParent(const QString& chemin) {
    synchroniserDossier(QFileInfo(chemin).absolutePath());
}

// Each step that changes a folder is announced first (the tests stop a run there).
void annoncer(const SuiviCopie& suivi, const QString& etape) {
    if (suivi.etape)
        suivi.etape(etape);
}

bool renommer(const QString& de, const QString& vers, const SuiviCopie& suivi) {
    annoncer(suivi, QStringLiteral("renommer %1 %2").arg(de, vers));
    return ::rename(encode(de).constData(), encode(vers).constData()) == 0;
}

// Finishes a swap that a killed backup left halfway: with no backup folder, a complete new
// backup beside it takes its place, or else the old one goes back. Only renames.
void reprendreEchange(const DossiersSauvegarde& d, const SuiviCopie& suivi) {
    if (existe(d.dossier))
        return;
    if (sauvegardeComplete(d.nouvelle))
        renommer(d.nouvelle, d.dossier, suivi);
    else if (estDossier(d.ancienne))
        renommer(d.ancienne, d.dossier, suivi);
    synchroniserParent(d.dossier);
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
        ::unlink(encode(chemin).constData());
    }
    synchroniserDossier(dossier);
    annoncer(suivi, QStringLiteral("effacer %1").arg(dossier));
    return ::rmdir(encode(dossier).constData()) == 0;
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
        reprendreEchange(d, suivi);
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
    if (::mkdir(encode(d.nouvelle).constData(), 0777) != 0) {
        const int code = errno;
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
                    ::unlink(encode(nouvelle + copie).constData());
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
    if (!bilan.echecs.isEmpty()) {
        supprimerDossierDeSauvegarde(d.nouvelle, {});
        return bilan;
    }
    synchroniserDossier(d.nouvelle);

    // The new backup is complete: it takes the old one's place.
    const bool ancienne = existe(d.dossier);
    std::optional<QString> echange;
    if (ancienne && !renommer(d.dossier, d.ancienne, suivi)) {
        echange = raisonSysteme(errno, d.dossier);
    } else {
        synchroniserParent(d.dossier);
        if (!renommer(d.nouvelle, d.dossier, suivi)) {
            echange = raisonSysteme(errno, d.dossier);
            if (ancienne)
                renommer(d.ancienne, d.dossier, {});
        }
        synchroniserParent(d.dossier);
    }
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
        reprendreEchange(dossiersSauvegarde(dossier), suivi);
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
        if (::mkdir(encode(secours).constData(), 0777) != 0) {
            const int code = errno;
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
                raison = mettreEnPlace(temporaire, copie, nom);
            if (raison)
                echec = QStringLiteral("La copie de secours de %1 a échoué. %2")
                            .arg(guillemets(nom), *raison);
        }
        if (echec) {
            for (const QString& nom : entreesDe(secours))
                ::unlink(encode(QDir(secours).filePath(nom)).constData());
            ::rmdir(encode(secours).constData());
            bilan.refus = refusRestauration(*echec);
            return bilan;
        }
        synchroniserDossier(secours);
        synchroniserDossier(cible);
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
                ::unlink(encode(temporaire).constData());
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
                echec = mettreEnPlace(temporaire, f.finale, f.nom);
            } catch (const ErreurMoteur& e) {
                ::unlink(encode(temporaire).constData());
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
    synchroniserDossier(cible);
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
