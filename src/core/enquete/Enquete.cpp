#include "Enquete.h"

#include "Adresse.h"
#include "Configuration.h"
#include "Disque.h"
#include "ErreursSysteme.h"
#include "FichierBase.h"
#include "FichiersTemporaires.h"
#include "FichiersTexte.h"
#include "FormatAccess.h"
#include "Schema.h"
#include "Verrous.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <memory>

namespace miravel {

QStringList listerEnquetes(const QString& dossier) {
    QDir d(dossier);
    return d.entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden,
                       QDir::Name | QDir::IgnoreCase);
}

QString nomEnqueteAffiche(const QString& nom) {
    return estEnquetePartagee(nom) ? moteur::nomAfficheAdresse(nom) : nom;
}

std::optional<QString> fichierExistant(const QString& nom) {
    const auto trouve = resoudreFichier(nom);
    if (!trouve || !QFileInfo(*trouve).isFile())
        return std::nullopt;
    return trouve;
}

std::optional<QString> refusNomEnquete(const QString& nom) {
    const QString interdits = QStringLiteral("/\\:*?\"<>|");
    for (QChar c : nom) {
        if (interdits.contains(c))
            return QStringLiteral("Le nom « %1 » contient le caractère « %2 », qu'un nom de "
                                  "fichier ne peut pas contenir.")
                .arg(nom, c);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("Le nom « %1 » contient un caractère de contrôle.").arg(nom);
    }
    if (nom.isEmpty() || nom == QStringLiteral(".") || nom == QStringLiteral(".."))
        return QStringLiteral("Ce nom ne peut pas servir de nom de fichier.");
    if (QFile::encodeName(nom).size() > 240)
        return QStringLiteral("Le nom « %1 » est trop long pour un nom de fichier.").arg(nom);
    return std::nullopt;
}

namespace {
const QString kExtensionEnquete = QStringLiteral(".mdb");
bool aLExtensionEnquete(const QString& nom) {
    return nom.endsWith(kExtensionEnquete, Qt::CaseInsensitive);
}
} // namespace

std::optional<RefusNomEnquete> verifierNomEnquete(const QString& nom) {
    if (nom.trimmed().isEmpty())
        return RefusNomEnquete{DefautNomEnquete::Vide,
                               QStringLiteral("Le nom de l'enquête est vide.")};
    // Checked first: a name with a control character is not shown as it is in the next message.
    if (const auto refus = refusNomEnquete(nom))
        return RefusNomEnquete{DefautNomEnquete::Interdit, *refus};
    if (!aLExtensionEnquete(nom))
        return RefusNomEnquete{DefautNomEnquete::SansExtension,
                               QStringLiteral("Le nom « %1 » ne se termine pas par .mdb : ce ne "
                                              "serait pas un fichier d'enquête.")
                                   .arg(nom)};
    if (nom.chopped(kExtensionEnquete.size()).trimmed().isEmpty())
        return RefusNomEnquete{
            DefautNomEnquete::Vide,
            QStringLiteral("Le nom « %1 » n'a rien avant l'extension .mdb.").arg(nom)};
    return std::nullopt;
}

QString completerNomEnquete(const QString& saisie) {
    return aLExtensionEnquete(saisie) ? saisie : saisie + kExtensionEnquete.toUpper();
}

std::optional<QString> refusEnquete(const QString& nom) {
    const auto fichier = estEnquetePartagee(nom) ? std::optional(nom) : fichierExistant(nom);
    if (!fichier)
        return QStringLiteral("Le fichier « %1 » n'existe pas dans le dossier de travail.")
            .arg(nom);
    if (const FormatAccess format =
            estEnquetePartagee(nom) ? FormatAccess::Aucun : formatAccess(*fichier);
        format != FormatAccess::Aucun)
        return QStringLiteral("« %1 » est une enquête %2 de l'ancien programme : Miravel ne "
                              "l'ouvre pas telle quelle. Reprenez-la d'abord avec « miravel-outil "
                              "reprendre %1 », qui en fait une enquête Miravel et garde "
                              "l'original de côté.")
            .arg(nom, nomFormatAccess(format));
    try {
        return refusEnquete(nom, *Database::OpenDatabase(*fichier, ModeOuverture::Verification));
    } catch (const ErreurMoteur& e) {
        return e.message();
    }
}

std::optional<QString> refusEnquete(const QString& nom, const Database& base) {
    for (const QString& table :
         {schema::kQuestionnaire, schema::kQuestion, schema::kEmploi, schema::kLoisirs})
        if (!base.tableExiste(table))
            return QStringLiteral("« %1 » n'est pas une enquête Miravel : la table %2 manque.")
                .arg(nom, table);
    return std::nullopt;
}

std::optional<QString> choisirEnquete(const QString& nom) {
    if (auto refus = refusEnquete(nom))
        return refus;
    return ecrireBase(nom);
}

QString refusEnLectureSeule(const QString& action, const QString& nomEnquete) {
    return QStringLiteral("Impossible %1 : l'enquête « %2 » est en lecture seule (le fichier ou "
                          "son dossier est protégé en écriture).")
        .arg(action, nomEnquete);
}

QStringList champsIntegresManquants(const Database& base) {
    const auto champs = base.tableExiste(schema::kQuestionnaire)
                            ? base.Fields(schema::kQuestionnaire)
                            : std::vector<DefinitionChamp>{};
    QStringList manquants;
    for (const DefinitionChamp& integre : schema::champsQuestionnaire())
        if (!trouverChamp(champs, integre.nom))
            manquants << integre.nom;
    return manquants;
}

namespace {

QString incomplete(const QString& nom, const QStringList& manquants) {
    return QStringLiteral("« %1 » n'est pas une enquête Miravel complète : la table %2 n'a pas "
                          "%3 « %4 ».")
        .arg(nom, schema::kQuestionnaire,
             manquants.size() > 1 ? QStringLiteral("les champs") : QStringLiteral("le champ"),
             manquants.join(QStringLiteral(" », « ")));
}

QString endommagee(const QString& nom) {
    return QStringLiteral("« %1 » est endommagée : certaines de ses pages sont illisibles. "
                          "Reprenez-la depuis une sauvegarde.")
        .arg(nom);
}

// Reads every page. SQLite lists what it finds (technical, in English: the user is only told
// the survey is damaged), or stops at a page too broken to go on; the file was opened and its
// schema read just before, so either way its pages are damaged.
bool pagesSaines(Database& base) {
    try {
        return base.verifierIntegrite().isEmpty();
    } catch (const ErreurMoteur& e) {
        if (e.nature() == ErreurMoteur::Nature::PasUneBase ||
            e.nature() == ErreurMoteur::Nature::BaseEndommagee)
            return false;
        throw;
    }
}

// Another program's trigger may change or delete fiches at any write, and a view or table may
// be its way in: nothing is written to such a survey until its owner has looked.
QString objetsEtrangers(const QString& nom, const QStringList& objets) {
    return QStringLiteral("« %1 » contient ce que Miravel ne fait pas : %2. Un autre programme "
                          "l'a ajouté ; rien n'y est écrit tant qu'il y est. Retirez-le avec ce "
                          "programme, ou reprenez l'enquête depuis une sauvegarde.")
        .arg(nom, objets.join(QStringLiteral(", ")));
}

// Kept counts out of step with the fiches: made again from them, the fiches untouched.
std::optional<QString> refaireLesComptes(Database& base, const QString& nom) {
    const bool faux = !base.comptesFaux().empty() || !base.groupesFaux().isEmpty();
    if (!faux)
        return std::nullopt;
    if (!base.lectureSeule()) {
        try {
            base.refaireLesComptes();
            moteur::tenirLesGroupesDemandes(base);
            return QStringLiteral("Avis : les comptes que « %1 » garde pour aller plus vite ne "
                                  "suivaient plus ses fiches (modifiées hors de Miravel) ; ils "
                                  "ont été refaits. Les fiches n'ont pas changé.")
                .arg(nom);
        } catch (const ErreurMoteur&) {
        }
    }
    return QStringLiteral("Avis : les comptes que « %1 » garde pour aller plus vite ne suivent "
                          "plus ses fiches (modifiées hors de Miravel) ; ils seront refaits à la "
                          "prochaine ouverture pour la saisie. Les fiches n'ont pas changé.")
        .arg(nom);
}

long long nombreDeLignes(Database& base, const QString& table) {
    return base.OpenRecordset(table)->RecordCount();
}

// Pages that cannot be read, all of them in the kept counts or in no table: the fiches and
// lists read back whole. `suite` says what becomes of it; by default, where it is made again.
QString comptesAbimes(const QString& nom, const QString& suite = {}) {
    return QStringLiteral(
               "« %1 » est endommagée : des pages des comptes qu'elle garde pour aller "
               "plus vite sont illisibles, mais ses fiches et ses listes sont intactes. ")
               .arg(nom) +
           (suite.isEmpty()
                ? QStringLiteral("« miravel-outil verifier %1 » la refait à partir d'elles.")
                      .arg(nom)
                : suite);
}

// What a check found, and whether the pages it could not read spare every table of fiches and
// lists.
struct Examen {
    BilanEnquete bilan;
    bool tablesIntactes = false;
};

Examen examiner(Database& base, const QString& nom, ComptesFauxTrouves siFaux) {
    if (const QStringList manquants = champsIntegresManquants(base); !manquants.isEmpty())
        return {{incomplete(nom, manquants)}};
    if (!pagesSaines(base)) {
        if (base.dommagesHorsDesTables())
            return {{comptesAbimes(nom), 0, 0, true}, true};
        return {{endommagee(nom), 0, 0, true}};
    }
    if (const QStringList objets = base.objetsEtrangers(); !objets.isEmpty())
        return {objetsEtrangers(nom, objets), 0, 0, true};
    auto avis = siFaux == ComptesFauxTrouves::Refaire ? refaireLesComptes(base, nom) : std::nullopt;
    return {{std::nullopt, nombreDeLignes(base, schema::kQuestionnaire),
             nombreDeLignes(base, schema::kQuestion), false, std::move(avis)}};
}

BilanEnquete refaireDepuisLesTables(const QString& nom);

} // namespace

BilanEnquete verifierEnquete(const QString& nom, ComptesFauxTrouves siFaux) {
    if (auto refus = refusEnquete(nom))
        return {std::move(refus)};
    try {
        auto base = Database::OpenDatabase(nom, ModeOuverture::Verification);
        Examen examen = examiner(*base, nom, siFaux);
        if (!examen.tablesIntactes || siFaux != ComptesFauxTrouves::Refaire || base->lectureSeule())
            return examen.bilan;
        base.reset();
        return refaireDepuisLesTables(nom);
    } catch (const ErreurMoteur& e) {
        return {e.message(), 0, 0, e.nature() == ErreurMoteur::Nature::BaseEndommagee};
    }
}

namespace {

// The creation under way, for effacerCreationEnCours(): a signal handler is given no
// argument, so what it removes must be found in static storage. One creation at a time per
// process.
struct CreationEnCours {
    disque::CheminPret temporaire;
    disque::CheminPret journal;
    std::atomic<bool> notee{false};
};
CreationEnCours enCours;
static_assert(std::atomic<bool>::is_always_lock_free);

// Notes a creation's paths before its files exist, and forgets them when it is over.
class CreationNotee {
public:
    explicit CreationNotee(const QString& temporaire) {
        const QString absolu = QFileInfo(temporaire).absoluteFilePath();
        enCours.notee = false; // a handler running meanwhile must not read half a path
        enCours.notee = disque::preparer(enCours.temporaire, absolu) &&
                        disque::preparer(enCours.journal, absolu + QStringLiteral("-journal"));
    }
    ~CreationNotee() { enCours.notee = false; }
    CreationNotee(const CreationNotee&) = delete;
    CreationNotee& operator=(const CreationNotee&) = delete;
};

void ajouterLignes(Database& base, const QString& table, const QStringList& designations) {
    auto lignes = base.OpenRecordset(table);
    for (const QString& d : designations) {
        lignes->AddNew();
        lignes->ecrireValeur(schema::kDesignation, d);
        lignes->Update();
    }
    lignes->Close();
}

} // namespace

void construireEnquete(Database& base) {
    for (const QString& table :
         {schema::kLoisirs, schema::kQuestionnaire, schema::kEmploi, schema::kQuestion})
        base.Execute(QStringLiteral("CREATE TABLE %1 ").arg(table));
    for (const DefinitionChamp& champ : schema::champsQuestionnaire())
        base.appendField(schema::kQuestionnaire, champ);
    for (const QString& table : {schema::kLoisirs, schema::kQuestion, schema::kEmploi})
        base.appendField(table, {schema::kDesignation, TypeChamp::Texte, 50});
    ajouterLignes(base, schema::kQuestion, schema::questionsParDefaut());
    ajouterLignes(base, schema::kEmploi, schema::emploisParDefaut());
    ajouterLignes(base, schema::kLoisirs, schema::loisirsParDefaut());
}

namespace {

void effacerTemporaire(const QString& temporaire) {
    QFile::remove(temporaire);
    QFile::remove(temporaire + QStringLiteral("-journal"));
}

QString dossierDe(const QString& fichier) {
    return QFileInfo(fichier).absolutePath();
}

ErreurMoteur erreurSysteme(const QString& echec, int code, const QString& dossier) {
    return ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                        {echec, raisonSysteme(code, dossier), {}});
}

void supprimerJournal(const QString& journal, const QString& nomAffiche) {
    const int code = disque::supprimer(journal);
    if (code == 0 || code == ENOENT)
        return;
    throw erreurSysteme(
        QStringLiteral("Impossible d'effacer le journal de reprise de « %1 »").arg(nomAffiche),
        code, dossierDe(journal));
}

ErreurMoteur occupee(const QString& nomAffiche) {
    return ErreurMoteur(ErreurMoteur::Nature::BaseOccupee,
                        QStringLiteral("« %1 » est en cours d'écriture par un autre programme : "
                                       "elle n'est pas remplacée. Réessayez quand il l'aura "
                                       "fermée.")
                            .arg(nomAffiche));
}

QString impossibleDeCreer(const QString& nomAffiche) {
    return QStringLiteral("Impossible de créer « %1 »").arg(nomAffiche);
}

// Makes and removes the two files a creation needs before anything else, so that a folder
// that cannot take them says why (no permission, a read-only disk, no file entry left) where
// SQLite would only say that it cannot open a file.
void essayerDossier(const QString& temporaire, const QString& nomAffiche) {
    for (const QString& fichier : {temporaire, temporaire + QStringLiteral("-journal")}) {
        if (const int code = disque::creerExclusif(fichier).code) {
            const ErreurMoteur erreur =
                erreurSysteme(impossibleDeCreer(nomAffiche), code, dossierDe(temporaire));
            effacerTemporaire(temporaire);
            throw erreur;
        }
    }
    effacerTemporaire(temporaire);
}

void construireSous(const QString& temporaire, const QString& nomAffiche,
                    const std::function<void(Database&)>& remplir) {
    auto base = Database::CreateDatabase(temporaire, nomAffiche);
    base->enTransaction([&] { construireEnquete(*base); });
    // Kept from the first fiche on: fiches added in number are then counted in the same
    // write, in one pass, rather than read again afterwards.
    moteur::tenirLesGroupesDemandes(*base);
    if (remplir)
        remplir(*base);
    base->Close();
}

// Puts the finished survey in place of `cible`, in one rename. An old survey's journal must
// not survive beside the new file (SQLite would replay it into the new one), and must not be
// parted from the old survey while that survey is still in place.
//
// The old survey's write lock is held from the last check until the rename is done: a program
// that had begun a write without a journal yet (SQLite makes it at the first changed page)
// could otherwise commit into a file renamed away, and its fiches would be lost. On POSIX the
// lock is an fcntl lock on the old file, which the rename leaves open and locked until the
// connection closes; nothing in this process may open and close that file meanwhile, since
// closing any descriptor of it drops every such lock of the process. On Windows the locks are
// mandatory and SQLite opens files without FILE_SHARE_DELETE, so no file open anywhere can be
// renamed over, this process's own connection included: there the lock is taken for the check,
// released, and the replacement (MoveFileEx, MOVEFILE_REPLACE_EXISTING) fails with a sharing
// violation if any program has opened the survey meanwhile; that failure means busy.
void mettreEnPlace(const QString& temporaire, const QString& cible, const QString& nomAffiche) {
    const VerrouEcriture verrou = preparerRemplacement(cible, nomAffiche);
    const disque::MiseEnPlace faite = disque::mettreEnPlace(temporaire, cible);
    if (!faite.enPlace)
        throw erreurSysteme(QStringLiteral("Impossible de mettre « %1 » en place").arg(nomAffiche),
                            faite.code, dossierDe(cible));
    // Until its folder is on the disk, a power cut can bring the old survey back.
    if (faite.code != 0)
        throw erreurSysteme(QStringLiteral("« %1 » est en place, mais le disque n'a pas confirmé "
                                           "son enregistrement")
                                .arg(nomAffiche),
                            faite.code, dossierDe(cible));
}

// True while another program holds the survey for a write: its exclusive lock cannot be had.
// Any other failure (no database at all, a read-only disk) leaves the caller's own step to
// say what stops it. The check's connection is closed on return.
bool enCoursDEcriture(const QString& fichier) {
    return moteur::prendreVerrouExclusif(fichier).issue == moteur::PriseDeVerrou::Issue::Occupee;
}

} // namespace

std::optional<QString> effacerEnquete(const QString& fichier) {
    const QString nom = QFileInfo(fichier).fileName();
    if (!QFileInfo(fichier).isFile())
        return QStringLiteral("Le fichier « %1 » n'existe plus dans le dossier de travail.")
            .arg(nom);
    // A protected survey is one someone meant to keep, though its folder would let it go.
    if (disque::droitDEcrire(fichier) == EACCES)
        return QStringLiteral("« %1 » ne peut pas être effacée : le fichier est protégé en "
                              "écriture.")
            .arg(nom);
    // The check's connection is closed before the file goes: a system that refuses to delete
    // an open file would refuse ours.
    if (enCoursDEcriture(fichier))
        return QStringLiteral("« %1 » est en cours d'écriture par un autre programme : elle n'est "
                              "pas effacée. Réessayez quand il l'aura fermée.")
            .arg(nom);
    if (const int code = disque::supprimer(fichier)) {
        return QStringLiteral("Impossible d'effacer « %1 » : %2.")
            .arg(nom, raisonSysteme(code, dossierDe(fichier)));
    }
    // After the survey, never before: a survey parted from the journal of an unfinished write
    // would be left damaged.
    const QString journal = fichier + QStringLiteral("-journal");
    if (const int code = disque::supprimer(journal); code != 0 && code != ENOENT) {
        return QStringLiteral("« %1 » est effacée, mais pas son journal « %2 » : %3. Effacez-le "
                              "avant de créer une base de ce nom.")
            .arg(nom, QFileInfo(journal).fileName(), raisonSysteme(code, dossierDe(fichier)));
    }
    return std::nullopt;
}

std::optional<QString> refusRemplacement(const QString& nom) {
    const auto fichier = fichierExistant(nom);
    if (!fichier)
        return std::nullopt;
    // A protected survey is one someone meant to keep, though a rename through a writable
    // folder would replace it all the same.
    const auto refus = [&](int code, const QString& protege) {
        const QString cause = code == EACCES || code == EPERM ? protege : raisonSysteme(code);
        return QStringLiteral("« %1 » ne peut pas être remplacée : %2.")
            .arg(QFileInfo(nom).fileName(), cause);
    };
    if (const int code = disque::droitDEcrire(*fichier))
        return refus(code, QStringLiteral("le fichier est protégé en écriture"));
    if (const int code = disque::droitDEcrire(dossierDe(*fichier)))
        return refus(code, QStringLiteral("son dossier est protégé en écriture"));
    return std::nullopt;
}

void effacerCreationEnCours() noexcept {
    if (!enCours.notee)
        return;
    disque::supprimerDepuisUnSignal(enCours.temporaire);
    disque::supprimerDepuisUnSignal(enCours.journal);
}

VerrouEcriture::VerrouEcriture() noexcept = default;
VerrouEcriture::VerrouEcriture(std::unique_ptr<moteur::VerrouExclusif> verrou) noexcept
    : verrou_(std::move(verrou)) {}
VerrouEcriture::VerrouEcriture(VerrouEcriture&&) noexcept = default;
VerrouEcriture& VerrouEcriture::operator=(VerrouEcriture&&) noexcept = default;
VerrouEcriture::~VerrouEcriture() = default;

EnqueteTenue::EnqueteTenue() noexcept = default;
EnqueteTenue::EnqueteTenue(std::unique_ptr<moteur::LectureTenue> lecture) noexcept
    : lecture_(std::move(lecture)) {}
EnqueteTenue::EnqueteTenue(EnqueteTenue&&) noexcept = default;
EnqueteTenue& EnqueteTenue::operator=(EnqueteTenue&&) noexcept = default;
EnqueteTenue::~EnqueteTenue() = default;

void EnqueteTenue::copierVers(const QString& cible, const QString& nomAffiche) {
    lecture_->copierVers(cible, nomAffiche);
}

EnqueteTenue tenirEnLecture(const QString& fichier, const QString& nomAffiche) {
    moteur::PriseDeLecture prise = moteur::tenirEnLecture(fichier);
    if (prise.issue == moteur::PriseDeVerrou::Issue::Occupee)
        throw occupee(nomAffiche);
    return EnqueteTenue(std::move(prise.lecture));
}

VerrouEcriture preparerRemplacement(const QString& cible, const QString& nomAffiche) {
    return preparerRemplacement(cible, nomAffiche, EnqueteTenue());
}

VerrouEcriture preparerRemplacement(const QString& cible, const QString& nomAffiche,
                                    EnqueteTenue tenue) {
    const QString journal = cible + QStringLiteral("-journal");
    if (!QFileInfo(cible).isFile()) {
        if (disque::existe(journal))
            supprimerJournal(journal, nomAffiche); // no database beside it: no one's journal
        return {};
    }
    using Issue = moteur::PriseDeVerrou::Issue;
    moteur::PriseDeVerrou prise = tenue.tenue() ? std::move(*tenue.lecture_).verrouiller()
                                                : moteur::prendreVerrouExclusif(cible);
    switch (prise.issue) {
    case Issue::Tenu: {
        VerrouEcriture verrou(std::move(prise.verrou));
        // The lock proves that no program is writing: a journal still there belongs to no
        // write, and is removed before anyone can start one.
        supprimerJournal(journal, nomAffiche);
        return verrou;
    }
    case Issue::Occupee:
        throw occupee(nomAffiche);
    case Issue::PasUneBase:
        // No database that SQLite can lock, nor survey left to repair: the journal can only
        // harm the new one.
        if (disque::existe(journal))
            supprimerJournal(journal, nomAffiche);
        return {};
    case Issue::SansDroitDEcriture:
        // A file this user may not write, whose folder lets it be replaced all the same: no
        // write lock can be had on it, and no write of this user's can be lost.
        if (!disque::existe(journal))
            return {};
        [[fallthrough]];
    case Issue::Echec:
        break;
    }
    if (disque::existe(journal))
        throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                           QStringLiteral("« %1 » garde une écriture interrompue qui n'a pas pu "
                                          "être annulée : elle n'est pas remplacée.")
                               .arg(nomAffiche));
    throw prise.erreur(nomAffiche);
}

void creerEnquete(const QString& nom, const std::function<void(Database&)>& remplir) {
    ecrireEnqueteSous(nom, [&](const QString& temporaire, const QString& affiche) {
        construireSous(temporaire, affiche, remplir);
    });
}

void ecrireEnqueteSous(
    const QString& nom,
    const std::function<void(const QString& temporaire, const QString& nomAffiche)>& fabriquer) {
    // Messages name the survey as it was asked for, never the temporary file it is built in.
    const QString affiche = QFileInfo(nom).fileName();
    if (const auto refus = refusNomEnquete(affiche))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre, *refus);
    const QString cible = fichierExistant(nom).value_or(nom);
    // Refused now rather than after building the whole survey; the replacement checks again,
    // holding the lock.
    if (QFileInfo(cible).isDir())
        throw erreurSysteme(impossibleDeCreer(affiche), EISDIR, dossierDe(cible));
    if (QFileInfo(cible).isFile() && enCoursDEcriture(cible))
        throw occupee(affiche);
    effacerRestesDeCreations(dossierDe(cible));
    const QString temporaire = nomTemporaire(cible);
    const CreationNotee notee(temporaire);
    try {
        essayerDossier(temporaire, affiche);
        fabriquer(temporaire, affiche);
        // Opened for work once before it is put in place: it then keeps what the writes keep
        // (the statistics' counts), and its first use waits for nothing.
        Database::OpenDatabase(temporaire, ModeOuverture::Travail)->Close();
        mettreEnPlace(temporaire, cible, affiche);
    } catch (...) {
        effacerTemporaire(temporaire);
        throw;
    }
}

namespace {

// A survey whose unreadable pages spare its tables of fiches and lists, made again from them:
// a copy of those tables goes in its place as any new survey does, its counts then made again
// from the fiches, and the damaged file is kept as it is in the folder kDossierEnquetesAbimees
// beside it. Nothing is written into the damaged file: a damaged page may belong to two tables.
BilanEnquete refaireDepuisLesTables(const QString& nom) {
    const QString fichier = fichierExistant(nom).value_or(nom);
    const QString dossier = QDir(dossierDe(fichier)).filePath(kDossierEnquetesAbimees);
    const disque::MiseDeCote gardee = disque::garderDeCote(fichier, dossier);
    if (gardee.code)
        return {comptesAbimes(
                    nom, QStringLiteral("Elle n'est pas refaite à partir d'elles : "
                                        "impossible de garder le fichier abîmé dans « %1 "
                                        "» (%2). Rien n'a changé.")
                             .arg(kDossierEnquetesAbimees, raisonSysteme(gardee.code, dossier))),
                0, 0, true};
    try {
        ecrireEnqueteSous(nom, [&](const QString& temporaire, const QString& affiche) {
            auto source = Database::OpenDatabase(fichier, ModeOuverture::Lecture);
            auto copie = Database::CreateDatabase(temporaire, affiche);
            copierTables(*source, *copie);
            copie->Close();
            source->Close();
        });
    } catch (const ErreurMoteur& e) {
        disque::supprimer(gardee.chemin); // a second name of the file left as it was
        return {comptesAbimes(nom, QStringLiteral("Elle n'est pas refaite à partir d'elles : ") +
                                       e.message()),
                0, 0, true};
    }
    BilanEnquete refaite = verifierEnquete(nom, ComptesFauxTrouves::Laisser);
    if (!refaite.refus)
        refaite.avis =
            QStringLiteral("Avis : des pages des comptes que « %1 » garde pour aller plus vite "
                           "étaient illisibles ; ses fiches et ses listes étaient intactes. "
                           "L'enquête a été refaite à partir d'elles, et le fichier abîmé est "
                           "gardé tel quel sous « %2 ».")
                .arg(nom,
                     QDir(kDossierEnquetesAbimees).filePath(QFileInfo(gardee.chemin).fileName()));
    return refaite;
}

} // namespace

} // namespace miravel
