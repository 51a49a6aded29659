// The files and folders a backup handles: copies read back, the look of an entry, and the
// swap of backup folders.

#include "Enquete.h"
#include "ErreursSysteme.h"
#include "FichiersTemporaires.h"
#include "FichiersTexte.h"
#include "Moteur.h"
#include "SauvegardeInterne.h"
#include "Textes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace miravel::sauvegarde {

namespace {

QString echecEcriture(const QString& nomAffiche, int code, const QString& chemin) {
    return QStringLiteral("Impossible d'écrire %1 : %2.")
        .arg(guillemets(nomAffiche), raisonSysteme(code, chemin));
}

// Comparisons read both files in blocks of 65536 bytes.
constexpr std::size_t kBloc = 1 << 16;

// Only a regular file is read, never through a link.
disque::FichierOuvert ouvrirEnLecture(const QString& chemin) {
    return disque::ouvrirFichierOrdinaire(chemin, disque::Liens::NePasSuivre);
}

// True when both files hold the same bytes.
bool memesOctets(const QString& a, const QString& b) {
    // Reads both files block by block in step. Any read error, a block of unequal length or
    // unequal bytes ends the loop with false. Both files ending on the same block (na == 0 on
    // each) ends it with true. A file that cannot be opened as a regular file makes the result
    // false without reading.
    disque::FichierOuvert fa = ouvrirEnLecture(a);
    disque::FichierOuvert fb = ouvrirEnLecture(b);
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

// The copy's log is written last, so a folder counts as a finished backup only when it is a real
// folder holding SAUVE.SER as a regular file. A folder still being filled lacks it.
bool sauvegardeComplete(const QString& dossier) {
    const QString journal = QDir(dossier).filePath(QStringLiteral("SAUVE.SER"));
    return estDossier(dossier) && existe(journal) && !pasUnFichier(journal);
}

} // namespace

// Strips trailing names until an existing ancestor is found, resolves that ancestor's links, then
// puts the names back. For example, "/a/lien/neuf/x", where only "/a/lien" exists, becomes the
// canonical form of "/a/lien" followed by "neuf/x". The loop stops at the root, whose absolutePath
// is itself. If canonicalisation fails, the path is kept as cleaned.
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

bool ecritParUneSauvegarde(const QString& nom) {
    // Matches ".ser", ".chm" or ".mdb", optionally followed by a dot and six letters or digits, so
    // "SAUVE.SER.aB3dE9" is taken. "x.mdb-journal" is not matched here.
    static const QRegularExpression motif(QStringLiteral(R"(\.(ser|chm|mdb)(\.[A-Za-z0-9]{6})?$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return motif.match(nom).hasMatch() || estFichierTemporaire(nom);
}

QString natif(const QString& chemin) {
    return QDir::toNativeSeparators(chemin);
}

QString copieInfidele(const QString& nomAffiche) {
    return QStringLiteral("La copie de %1 ne relit pas ce qui a été écrit : le disque est "
                          "peut-être abîmé.")
        .arg(guillemets(nomAffiche));
}

bool estEnquete(const QString& nom) {
    return nom.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive);
}

// An absent entry also gives nothing, so callers needing the file to exist check that separately.
// A kind with no clause of its own falls through to the generic one.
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

bool estDossier(const QString& chemin) {
    return disque::genre(chemin) == disque::Genre::Dossier;
}

QStringList entreesDe(const QString& dossier) {
    // Hidden and system entries are included so that a folder judged empty truly is. The order
    // ignores case.
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase);
}

std::optional<QString> homonyme(const QString& dossier, const QString& nom) {
    // The exact name is tried first, which avoids listing the folder. Otherwise, when several
    // entries differ only in case, the first in case-insensitive order is returned.
    const QString exact = QDir(dossier).filePath(nom);
    if (existe(exact))
        return exact;
    for (const QString& entree : entreesDe(dossier))
        if (entree.compare(nom, Qt::CaseInsensitive) == 0)
            return QDir(dossier).filePath(entree);
    return std::nullopt;
}

std::optional<QString> copierOctets(const QString& source, const QString& cible,
                                    const QString& nomAffiche) {
    const disque::CopieOctets copie = disque::copierOctets(source, cible);
    const int code = copie.code;
    // The copy opens its source without following links. A read failing with EINVAL, ELOOP or
    // EISDIR therefore means the source was a link or no regular file, rather than a disk error.
    if (code && copie.enLecture && (code == EINVAL || code == ELOOP || code == EISDIR))
        return QStringLiteral("%1 n'est pas un fichier ordinaire : il n'est pas copié.")
            .arg(guillemets(natif(source)));
    if (code && copie.enLecture)
        return QStringLiteral("Impossible de lire %1 : %2.")
            .arg(guillemets(natif(source)), raisonSysteme(code, source));
    // A write failure is reported against the target's folder, which is where space or permission
    // is lacking.
    if (code)
        return echecEcriture(nomAffiche, code, QFileInfo(cible).absolutePath());
    // The cheap size check runs before the byte comparison. A copy that does not read back is
    // removed, so no partial file stays behind.
    if (QFileInfo(source).size() != QFileInfo(cible).size() || !memesOctets(source, cible)) {
        disque::supprimer(cible);
        return copieInfidele(nomAffiche);
    }
    return std::nullopt;
}

std::optional<QString> copierFichier(const QString& source, const QString& cible,
                                     const QString& nomAffiche, RelectureCopie relecture) {
    // Anything that is not a regular file is refused before being opened, so a FIFO is never read
    // and a link never followed.
    if (const auto genre = pasUnFichier(source))
        return QStringLiteral("%1 n'est pas copié : %2.").arg(guillemets(natif(source)), *genre);
    if (estEnquete(source)) {
        try {
            auto base = Database::OpenDatabase(source, ModeOuverture::Lecture);
            base->copierVers(cible, nomAffiche, relecture);
            base->Close();
            return std::nullopt;
        } catch (const ErreurMoteur& e) {
            // Only a .mdb that the engine does not recognise as a database falls back to a byte
            // copy. Any other engine error is returned as is, and no byte copy is attempted.
            if (e.nature() != ErreurMoteur::Nature::PasUneBase)
                return e.message();
        }
    }
    return copierOctets(source, cible, nomAffiche);
}

std::optional<QString> ecrireJournalTravail(const QString& fichier,
                                            const JournalSauvegarde& journal) {
    if (const auto genre = pasUnFichier(fichier))
        return QStringLiteral("%1 : %2, il est laissé tel quel.")
            .arg(guillemets(QFileInfo(fichier).fileName()), *genre);
    return ecrireJournalSauvegarde(fichier, journal);
}

std::optional<QString> bilanMiseEnPlace(const disque::MiseEnPlace& faite, const QString& finale,
                                        const QString& nomAffiche) {
    // A non-zero code with enPlace set means the rename succeeded but the sync did not. The file
    // is reported as in place yet unconfirmed, not as lost.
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

QString puces(const QStringList& lignes) {
    return QStringLiteral("- ") + lignes.join(QStringLiteral("\n- "));
}

DossiersSauvegarde dossiersSauvegarde(const QString& dossier) {
    QString reel = cheminReel(dossier);
    // Trailing slashes are removed so that the suffixes attach to the folder name. For example,
    // "/sauv/" gives "/sauv~nouvelle", "/sauv~ancienne" and "/sauv~verrou". A lone "/" is kept.
    while (reel.size() > 1 && reel.endsWith(u'/'))
        reel.chop(1);
    return {reel, reel + QStringLiteral("~nouvelle"), reel + QStringLiteral("~ancienne"),
            reel + QStringLiteral("~verrou")};
}

VerrouSauvegarde verrouillerSauvegarde(const DossiersSauvegarde& d, const QString& dossierAffiche,
                                       bool pourRestaurer) {
    disque::PriseDeVerrouFichier prise = disque::verrouiller(d.verrou);
    if (prise.code == 0)
        return {std::move(prise.verrou), std::nullopt};
    // EBUSY means another run holds the lock. Its process number is named only when the lock
    // reports a positive one.
    if (prise.code == EBUSY) {
        const QString qui = prise.detenteur > 0
                                ? QStringLiteral(" (processus n° %1)").arg(prise.detenteur)
                                : QString();
        return {{},
                QStringLiteral("Une autre sauvegarde ou restauration utilise déjà le dossier "
                               "%1%2 : rien n'est fait. Attendez qu'elle soit terminée, puis "
                               "recommencez.")
                    .arg(guillemets(dossierAffiche), qui)};
    }
    const bool rienAEcrire =
        prise.code == EACCES || prise.code == EPERM || prise.code == EROFS || prise.code == ENOENT;
    // These codes mean the lock's file cannot be created beside the backup. A restore then returns
    // an empty lock with no refusal and goes on. A backup must write there anyway, so it is
    // refused.
    if (pourRestaurer && rienAEcrire)
        return {};
    return {{},
            QStringLiteral("Impossible de réserver le dossier %1 pour la sauvegarde : %2.")
                .arg(guillemets(dossierAffiche),
                     raisonSysteme(prise.code, QFileInfo(d.verrou).absolutePath()))};
}

int synchroniserParent(const QString& chemin) {
    return disque::synchroniserDossier(QFileInfo(chemin).absolutePath());
}

void annoncer(const SuiviCopie& suivi, const QString& etape) {
    if (suivi.etape)
        suivi.etape(etape);
}

int renommer(const QString& de, const QString& vers, const SuiviCopie& suivi) {
    // The step is announced before the rename, so a run stopped at the announcement has not yet
    // changed the folder.
    annoncer(suivi, QStringLiteral("renommer %1 %2").arg(de, vers));
    return disque::renommer(de, vers);
}

std::optional<QString> reprendreEchange(const DossiersSauvegarde& d, const SuiviCopie& suivi) {
    // When the backup folder exists there is no swap to finish. This holds even if "~nouvelle" or
    // "~ancienne" lie beside it; those are left for the next backup to remove.
    if (existe(d.dossier))
        return std::nullopt;
    int renomme = -1;
    // A complete new backup is preferred over the old one. An incomplete "~nouvelle" is never
    // renamed. The value -1 marks that nothing was renamed, which returns nothing, as a failed
    // rename does.
    if (sauvegardeComplete(d.nouvelle))
        renomme = renommer(d.nouvelle, d.dossier, suivi);
    else if (estDossier(d.ancienne))
        renomme = renommer(d.ancienne, d.dossier, suivi);
    if (renomme != 0)
        return std::nullopt;
    // The parent folder is synced so the rename survives a power cut. A failed sync is reported,
    // but the rename stands.
    if (const int code = synchroniserParent(d.dossier))
        return nonConfirme(QStringLiteral("Une sauvegarde interrompue a été remise en place"),
                           d.dossier, code);
    return std::nullopt;
}

QString dossierALire(const QString& dossier) {
    // An empty or foreign path is returned as typed, so the restore's own checks refuse it with
    // their message.
    if (dossier.trimmed().isEmpty() || refusCheminEtranger(dossier))
        return dossier;
    // This makes the same choice as reprendreEchange(), in the same order, without renaming
    // anything.
    const DossiersSauvegarde d = dossiersSauvegarde(dossier);
    if (existe(d.dossier))
        return dossier;
    if (sauvegardeComplete(d.nouvelle))
        return d.nouvelle;
    if (estDossier(d.ancienne))
        return d.ancienne;
    return dossier;
}

bool supprimerDossierDeSauvegarde(const QString& dossier, const SuiviCopie& suivi) {
    // A folder already gone counts as removed. A link or file at that name is not a folder, so it
    // is left alone and false is returned.
    if (!existe(dossier))
        return true;
    if (!estDossier(dossier))
        return false;
    for (const QString& nom : entreesDe(dossier)) {
        const QString chemin = QDir(dossier).filePath(nom);
        // Only regular files with a backup's names, or SQLite "-journal" files, are deleted.
        // Anything else stays, so the folder is not empty and its removal fails, giving false.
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

} // namespace miravel::sauvegarde
