#include "Sauvegarde.h"

#include "Enquete.h"
#include "ErreursSysteme.h"
#include "FichiersTexte.h"
#include "Moteur.h"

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

QString guillemets(const QString& texte) {
    return QStringLiteral("« %1 »").arg(texte);
}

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

bool ecritParUneSauvegarde(const QString& nom) {
    static const QRegularExpression motif(QStringLiteral(R"(\.(ser|chm|mdb)$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return motif.match(nom).hasMatch() || estFichierTemporaire(nom);
}

QStringList fichiersDe(const QString& dossier) {
    return QDir(dossier).entryList(QDir::Files | QDir::Hidden | QDir::System,
                                   QDir::Name | QDir::IgnoreCase);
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

bool ecrireTout(int fd, const char* octets, std::size_t taille) {
    while (taille > 0) {
        const ssize_t n = ::write(fd, octets, taille);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        octets += n;
        taille -= std::size_t(n);
    }
    return true;
}

constexpr std::size_t kBloc = 1 << 16;

// True when both files hold the same bytes.
bool memesOctets(const QString& a, const QString& b) {
    const int fa = ::open(encode(a).constData(), O_RDONLY | O_CLOEXEC);
    const int fb = ::open(encode(b).constData(), O_RDONLY | O_CLOEXEC);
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
    const int entree = ::open(encode(source).constData(), O_RDONLY | O_CLOEXEC);
    if (entree < 0) {
        const int code = errno;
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
    if (source.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive)) {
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

void effacerTemporaires(const std::vector<std::pair<QString, QString>>& copies) {
    for (const auto& [temporaire, finale] : copies)
        ::unlink(encode(temporaire).constData());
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
                          "cet ordinateur. Choisissez le dossier dans la liste.")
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
    return QDir(dossierTravail)
        .entryList({QStringLiteral("*.ser"), QStringLiteral("*.chm"), QStringLiteral("*.mdb")},
                   QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
}

QStringList fichiersARestaurer(const QString& dossierSauvegarde) {
    QStringList noms;
    for (const QString& nom : fichiersDe(dossierSauvegarde))
        if (!nom.endsWith(QStringLiteral("-journal"), Qt::CaseInsensitive) &&
            !estFichierTemporaire(nom))
            noms << nom;
    return noms;
}

std::optional<QString> refusDossierSauvegarde(const QString& dossier,
                                              const QString& dossierTravail) {
    if (dossier.trimmed().isEmpty())
        return QStringLiteral("Tapez ou choisissez le dossier où ranger la sauvegarde.");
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
    // A backup empties its folder of what it did not write itself: a folder that is not its
    // own would lose the user's files.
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
    for (const QString& f : fichiersDe(reel))
        if (!ecritParUneSauvegarde(f))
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
        return QStringLiteral("Tapez ou choisissez le dossier de la sauvegarde à restaurer.");
    if (auto refus = refusCheminEtranger(dossier))
        return refus;
    if (auto refus = refusCheminEtranger(dossierTravail))
        return refus;
    const QString nom = guillemets(dossier);
    const QFileInfo info(cheminReel(dossier));
    if (!info.exists())
        return QStringLiteral("Le dossier de sauvegarde %1 n'existe pas.").arg(nom);
    if (!info.isDir())
        return QStringLiteral("%1 est un fichier, pas un dossier de sauvegarde.").arg(nom);
    if (cheminReel(dossier) == cheminReel(dossierTravail))
        return QStringLiteral("%1 est le dossier de travail lui-même : il n'y a rien à y "
                              "restaurer.")
            .arg(nom);
    if (fichiersARestaurer(dossier).isEmpty())
        return QStringLiteral("Le dossier %1 ne contient aucun fichier à restaurer.").arg(nom);
    return std::nullopt;
}

BilanCopie sauvegarder(const QString& dossier, const QString& dossierTravail, const QString& date,
                       const SuiviCopie& suivi) {
    BilanCopie bilan;
    if ((bilan.refus = refusDossierSauvegarde(dossier, dossierTravail)))
        return bilan;
    const QString cible = avecSeparateurFinal(dossier);
    const QString source = avecSeparateurFinal(dossierTravail);
    if ((bilan.refus = creerDossiers(cible)))
        return bilan;
    effacerRestesDeCreations(cible);
    if (suivi.pret)
        suivi.pret();

    const QString journalTravail = fichierJournal(dossierTravail);
    const QString nomJournal = QFileInfo(journalTravail).fileName();
    QStringList noms = fichiersASauvegarder(dossierTravail);
    if (!noms.contains(nomJournal)) {
        noms << nomJournal;
        std::sort(noms.begin(), noms.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    }
    if (suivi.debut)
        suivi.debut(noms);
    const JournalSauvegarde journal{cible, source, date};

    std::vector<std::pair<QString, QString>> copies; // temporary, final
    QSet<QString> finales;
    for (int p = 0; p < noms.size(); ++p) {
        const QString& nom = noms[p];
        const QString copie = nom.toUpper();
        if (suivi.avantCopie)
            suivi.avantCopie(p, source + nom);
        const QString finale = cible + copie;
        std::optional<QString> echec;
        if (finales.contains(finale)) {
            echec = QStringLiteral("%1 n'est pas sauvegardé : un autre fichier du dossier de "
                                   "travail donne la même copie, %2.")
                        .arg(guillemets(nom), guillemets(copie));
        } else {
            const QString temporaire = nomTemporaire(finale);
            echec = nom == nomJournal ? copierJournal(journal, temporaire, copie)
                                      : copierFichier(source + nom, temporaire, copie);
            if (!echec) {
                copies.emplace_back(temporaire, finale);
                finales.insert(finale);
            }
        }
        if (echec)
            bilan.echecs << *echec;
        if (suivi.apresCopie)
            suivi.apresCopie(p);
    }
    if (!bilan.echecs.isEmpty()) {
        effacerTemporaires(copies);
        return bilan;
    }

    // Every copy is whole: they replace the old backup, and what it held besides goes.
    for (const auto& [temporaire, finale] : copies) {
        if (const auto echec = mettreEnPlace(temporaire, finale, QFileInfo(finale).fileName()))
            bilan.echecs << *echec;
        else
            ++bilan.copies;
    }
    QSet<QString> temporaires;
    for (const auto& copie : copies)
        temporaires.insert(copie.first);
    for (const QString& ancien : fichiersDe(cible)) {
        const QString chemin = cible + ancien;
        if (finales.contains(chemin) || temporaires.contains(chemin))
            continue;
        if (::unlink(encode(chemin).constData()) != 0) {
            const int code = errno;
            bilan.avertissements << QStringLiteral("L'ancien fichier %1 de la sauvegarde n'a pas "
                                                   "pu être effacé : %2.")
                                        .arg(guillemets(ancien), raisonSysteme(code, cible));
        }
    }
    synchroniserDossier(cible);
    if (!bilan.echecs.isEmpty())
        return bilan;
    if (const auto refus = ecrireJournalSauvegarde(journalTravail, journal))
        bilan.avertissements << QStringLiteral("La sauvegarde est en place, mais le journal du "
                                               "dossier de travail n'a pas été mis à jour. ") +
                                    *refus;
    return bilan;
}

PlanRestauration planifierRestauration(const QString& dossier, const QString& dossierTravail) {
    PlanRestauration plan;
    if ((plan.refus = refusDossierRestauration(dossier, dossierTravail)))
        return plan;
    if (const auto journal = lireJournalSauvegarde(fichierJournal(dossier)))
        plan.dateSauvegarde = journal->date;
    const QString source = avecSeparateurFinal(dossier);
    const QString cible = avecSeparateurFinal(dossierTravail);
    for (const QString& nom : fichiersARestaurer(dossier)) {
        if (!nom.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
            continue;
        const BilanEnquete sauvee = verifierEnquete(source + nom);
        if (sauvee.refus) {
            plan.refus = QStringLiteral("La sauvegarde n'est pas restaurée, rien n'est "
                                        "remplacé : %1")
                             .arg(*sauvee.refus);
            return plan;
        }
        EnqueteRestauree e{nom, std::nullopt, sauvee.fiches};
        if (const auto actuelle = fichierExistant(cible + nom)) {
            const BilanEnquete b = verifierEnquete(*actuelle);
            if (!b.refus)
                e.fichesActuelles = b.fiches;
        }
        plan.enquetes.push_back(e);
    }
    return plan;
}

QString dossierAvantRestauration(const QDateTime& moment) {
    return QStringLiteral("Avant restauration ") +
           moment.toString(QStringLiteral("yyyy-MM-dd HH'h'mm"));
}

QString questionRestauration(const PlanRestauration& plan, const QString& dossierSecours) {
    QStringList lignes;
    for (const EnqueteRestauree& e : plan.enquetes)
        lignes << (e.fichesActuelles
                       ? QStringLiteral("%1 : %2 fiches aujourd'hui, %3 dans la sauvegarde")
                             .arg(guillemets(e.nom))
                             .arg(*e.fichesActuelles)
                             .arg(e.fichesSauvegarde)
                       : QStringLiteral("%1 : %2 fiches dans la sauvegarde")
                             .arg(guillemets(e.nom))
                             .arg(e.fichesSauvegarde));
    return QStringLiteral("Restaurer la sauvegarde du %1 ?\n%2\nCe qui est remplacé est gardé "
                          "dans %3.")
        .arg(plan.dateSauvegarde, puces(lignes), guillemets(dossierSecours));
}

BilanCopie restaurer(const QString& dossier, const QString& dossierTravail, const QString& date,
                     const QDateTime& moment, const SuiviCopie& suivi) {
    Q_UNUSED(moment);
    BilanCopie bilan;
    if ((bilan.refus = planifierRestauration(dossier, dossierTravail).refus))
        return bilan;
    const QString source = avecSeparateurFinal(dossier);
    const QString cible = avecSeparateurFinal(dossierTravail);
    if ((bilan.refus = creerDossiers(cible)))
        return bilan;
    effacerRestesDeCreations(cible);
    if (suivi.pret)
        suivi.pret();

    const QStringList noms = fichiersARestaurer(dossier);
    if (suivi.debut)
        suivi.debut(noms);
    for (int p = 0; p < noms.size(); ++p) {
        const QString& nom = noms[p];
        if (suivi.avantCopie)
            suivi.avantCopie(p, source + nom);
        // A file brought from Windows replaces its namesake in any letter case, as it would
        // there: two surveys differing only by case would be two versions of one.
        const QString finale = fichierExistant(cible + nom).value_or(cible + nom);
        std::optional<QString> echec;
        if (QFileInfo(finale).isDir()) {
            echec = QStringLiteral("%1 n'est pas restauré : un dossier porte ce nom dans le "
                                   "dossier de travail.")
                        .arg(guillemets(nom));
        } else {
            const QString temporaire = nomTemporaire(finale);
            echec = copierFichier(source + nom, temporaire, nom);
            if (!echec) {
                try {
                    // A journal beside the old file would be replayed into the restored one.
                    preparerRemplacement(finale, nom);
                    echec = mettreEnPlace(temporaire, finale, nom);
                } catch (const ErreurMoteur& e) {
                    ::unlink(encode(temporaire).constData());
                    echec = e.message();
                }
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
            ecrireJournalSauvegarde(fichierJournal(dossierTravail), {source, cible, date}))
        bilan.avertissements << QStringLiteral("Le journal %1 n'a pas été mis à jour. ")
                                        .arg(guillemets(QString::fromLatin1(kJournalSauvegarde))) +
                                    *refus;
    return bilan;
}

BilanCopie restaurer(const QString& dossier, const QString& dossierTravail, const QString& date,
                     const SuiviCopie& suivi) {
    const QDate jour = QDate::fromString(date, QStringLiteral("dd/MM/yyyy"));
    return restaurer(dossier, dossierTravail, date, QDateTime(jour, QTime(0, 0)), suivi);
}

QString messageSauvegarde(const BilanCopie& bilan, const QString& dossier) {
    if (bilan.refus)
        return *bilan.refus;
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
        return QStringLiteral("La restauration depuis %1 est faite.").arg(guillemets(dossier));
    return parties.join(QStringLiteral("\n\n"));
}

} // namespace miravel
