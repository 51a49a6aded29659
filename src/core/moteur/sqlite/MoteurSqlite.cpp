#include "MoteurSqlite.h"

#include "Disque.h"
#include "ErreursSysteme.h"
#include "MoteurSqliteInterne.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <cerrno>
#include <limits>
#include <mutex>
#include <set>
#include <sqlite3.h>

namespace miravel::moteur {

namespace {

// Written into every new survey file, so that one of ours can be told from any other SQLite file.
constexpr int kMarqueMiravel = 0x4D495256;

// As the user running the program sees it (root writes anywhere but on a read-only disk). A
// write needs the folder too: the rollback journal is made beside the file.
bool ecrivable(const QString& chemin) {
    return disque::droitDEcrire(chemin) == 0 &&
           disque::droitDEcrire(QFileInfo(chemin).absolutePath()) == 0;
}

// The files found damaged during this run: writing more into a damaged file can only spread
// the damage, whichever connection would do it, on whichever thread (a survey's pages are read
// on a thread of their own while the user works).
struct BasesEndommagees {
    std::mutex verrou;
    std::set<QString> fichiers;

    void ajouter(const QString& identite) {
        const std::lock_guard garde(verrou);
        fichiers.insert(identite);
    }
    bool contient(const QString& identite) {
        const std::lock_guard garde(verrou);
        return fichiers.count(identite) > 0;
    }
};
BasesEndommagees& basesEndommagees() {
    static BasesEndommagees bases;
    return bases;
}

// A file as the damage list knows it: its path and its place on the disk, so that a new survey
// renamed into the place of a damaged one (which is how surveys are re-created) is not refused.
QString identiteFichier(const QString& chemin) {
    const auto place = disque::identite(chemin, disque::Liens::Suivre);
    if (!place)
        return chemin;
    return QStringLiteral("%1|%2:%3")
        .arg(chemin, QString::number(place->disque), QString::number(place->fichier));
}

quint32 grandBoutiste(const QByteArray& octets, int position, int longueur) {
    quint32 valeur = 0;
    for (int i = 0; i < longueur; ++i)
        valeur = (valeur << 8) | static_cast<quint8>(octets.at(position + i));
    return valeur;
}

// Why a file could not be opened for reading, in French.
ErreurMoteur illisible(int erreur, const QString& fichier) {
    if (erreur == EACCES || erreur == EPERM)
        return ErreurMoteur(ErreurMoteur::Nature::Autre,
                            QStringLiteral("Impossible d'ouvrir l'enquête : vous n'avez pas le "
                                           "droit de lire %1.")
                                .arg(guillemets(fichier)));
    return ErreurMoteur(ErreurMoteur::Nature::Autre,
                        QStringLiteral("Impossible d'ouvrir %1 : %2.")
                            .arg(guillemets(fichier), raisonSysteme(erreur, fichier)));
}

struct EnTete {
    qint64 tailleFichier = 0;
    QByteArray octets; // the first 100 bytes, or fewer in a shorter file
};

// Read with the system's own calls, so that a failure gives its true cause.
EnTete lireEnTete(const QString& chemin, const QString& fichier) {
    disque::FichierOuvert ouverture = disque::ouvrirFichierOrdinaire(chemin, disque::Liens::Suivre);
    if (ouverture.code != 0)
        throw illisible(ouverture.code, fichier);
    EnTete e;
    e.octets.resize(100);
    std::size_t lus = 0;
    if (const int erreur = ouverture.fichier.lireA(0, e.octets.data(), 100, lus))
        throw illisible(erreur, fichier);
    e.tailleFichier = ouverture.fichier.taille().value_or(0);
    e.octets.resize(qsizetype(lus));
    return e;
}

const QByteArray kDebutSqlite("SQLite format 3\0", 16);

bool marqueMiravel(const QByteArray& entete) {
    return entete.size() >= 72 &&
           grandBoutiste(entete, 68, 4) == static_cast<quint32>(kMarqueMiravel);
}

// Looks at the file header before SQLite opens anything read-write: a text file, an old
// Access file, an empty file (which SQLite would take for a new database and fill in), a file
// cut short by a failed copy and another program's SQLite file are all refused without a byte
// written. The last must be told here: merely opening a file in WAL mode leaves files beside
// it, and setting our journal mode would rewrite its header.
void verifierEnTete(const QString& chemin, const QString& fichier) {
    const EnTete e = lireEnTete(chemin, fichier);
    const QByteArray& entete = e.octets;
    if (entete.size() < 100 || !entete.startsWith(kDebutSqlite))
        throw pasUneBase(fichier);
    qint64 page = grandBoutiste(entete, 16, 2);
    if (page == 1)
        page = 65536;
    if (page < 512 || page > 65536 || (page & (page - 1)) != 0 || e.tailleFichier < page)
        throw pasUneBase(fichier);
    const quint32 compteur = grandBoutiste(entete, 24, 4);
    const quint32 pages = grandBoutiste(entete, 28, 4);
    const quint32 valideSelon = grandBoutiste(entete, 92, 4);
    if (compteur == valideSelon && e.tailleFichier < page * static_cast<qint64>(pages))
        throw pasUneBase(fichier);
    if (!marqueMiravel(entete))
        throw pasUneBase(fichier);
}

// A commit cut by a crash leaves a journal beside the file, and a file whose header may already
// be the new one while the pages that lengthen the file are not there yet. SQLite puts it right
// from the journal at the first read; verifierEnTete() comes after that. Before it, only what
// SQLite could have been writing for us is let through, so that no journal is ever replayed into
// another file: an empty file, or an SQLite file bearing our mark (the first page is always
// written whole, and the mark never changes).
void verifierAvantReprise(const QString& chemin, const QString& fichier) {
    const EnTete e = lireEnTete(chemin, fichier);
    if (e.tailleFichier == 0)
        return;
    if (!e.octets.startsWith(kDebutSqlite) || !marqueMiravel(e.octets))
        throw pasUneBase(fichier);
}

// Reading the schema is what tells a damaged or foreign file from a database, and what makes
// SQLite replay a journal left by a crash. Nothing else is written.
void lireSchema(Connexion& cx) {
    Requete(cx, QStringLiteral("SELECT count(*) FROM sqlite_schema")).premierEntier();
}

void configurer(Connexion& cx) {
    sqlite3* h = cx.handle();
    // A plain rollback journal and full syncs: survey files are copied around on removable disks.
    // A survey opened for reading is left as it is.
    if (sqlite3_db_readonly(h, "main") != 1)
        cx.executer("PRAGMA journal_mode=DELETE");
    cx.executer("PRAGMA synchronous=FULL");
}

std::unique_ptr<SQLite::Database> ouvrirSqlite(const QString& chemin, const QString& fichier,
                                               int drapeaux) {
    try {
        return ouvrirAvecReglages(chemin, drapeaux);
    } catch (const SQLite::Exception& e) {
        throw erreurAvantOuverture(e.getExtendedErrorCode(), fichier, 0);
    }
}

} // namespace

std::unique_ptr<SQLite::Database> ouvrirAvecReglages(const QString& chemin, int drapeaux) {
    // A connection is only ever used by the thread that opened it: SQLite's own locking of
    // each call is not needed (it cost a lock per value read).
    auto base = std::make_unique<SQLite::Database>(
        QFile::encodeName(chemin).toStdString(), drapeaux | SQLITE_OPEN_NOMUTEX, kAttenteOccupeeMs);
    sqlite3* h = base->getHandle();
    // The exact cause (a journal that cannot be replayed, a failed read...) picks the message.
    sqlite3_extended_result_codes(h, 1);
    // "nmo" with a typo must be an error, not the string 'nmo'.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return base;
}

VerrouExclusif::VerrouExclusif(std::unique_ptr<SQLite::Database> connexion) noexcept
    : connexion_(std::move(connexion)) {}
// The transaction wrote nothing: closing the connection ends it and releases the lock.
VerrouExclusif::~VerrouExclusif() = default;

namespace {

PriseDeVerrou::Issue issueDeLaPrise(int code) {
    using I = PriseDeVerrou::Issue;
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return I::Occupee;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return I::PasUneBase;
    case SQLITE_READONLY:
        return I::SansDroitDEcriture;
    default:
        return I::Echec;
    }
}

// Takes the exclusive lock through `base`, whatever it already holds.
PriseDeVerrou verrouillerPar(std::unique_ptr<SQLite::Database> base) {
    PriseDeVerrou prise;
    try {
        base->exec("BEGIN EXCLUSIVE");
        prise.verrou = std::make_unique<VerrouExclusif>(std::move(base));
        return prise;
    } catch (const SQLite::Exception& e) {
        prise.code = e.getErrorCode() & 0xff;
    }
    prise.issue = issueDeLaPrise(prise.code);
    return prise;
}

} // namespace

PriseDeVerrou prendreVerrouExclusif(const QString& chemin) {
    try {
        return verrouillerPar(ouvrirAvecReglages(chemin, SQLite::OPEN_READWRITE));
    } catch (const SQLite::Exception& e) {
        PriseDeVerrou prise;
        prise.code = e.getErrorCode() & 0xff;
        prise.issue = issueDeLaPrise(prise.code);
        return prise;
    }
}

ErreurMoteur PriseDeVerrou::erreur(const QString& nomAffiche) const {
    return erreurSqlite(code, nomAffiche);
}

LectureTenue::LectureTenue(std::unique_ptr<SQLite::Database> connexion) noexcept
    : connexion_(std::move(connexion)) {}
LectureTenue::~LectureTenue() = default;

PriseDeVerrou LectureTenue::verrouiller() && {
    return verrouillerPar(std::move(connexion_));
}

PriseDeLecture tenirEnLecture(const QString& chemin) {
    PriseDeLecture prise;
    try {
        auto base = ouvrirAvecReglages(chemin, SQLite::OPEN_READWRITE);
        // In this mode the first read's lock stays until the connection closes, and a later
        // exclusive lock is taken on top of it.
        base->exec("PRAGMA locking_mode=EXCLUSIVE");
        base->execAndGet("SELECT count(*) FROM sqlite_schema");
        prise.lecture = std::make_unique<LectureTenue>(std::move(base));
        return prise;
    } catch (const SQLite::Exception& e) {
        prise.code = e.getErrorCode() & 0xff;
    }
    prise.issue = issueDeLaPrise(prise.code);
    return prise;
}

// ---------------------------------------------------------------------------------------------

Connexion::Connexion(QString nomAffiche, const QString& chemin,
                     std::unique_ptr<SQLite::Database> base)
    : nom_(std::move(nomAffiche)), chemin_(QFileInfo(chemin).canonicalFilePath()),
      base_(std::move(base)) {
    if (chemin_.isEmpty())
        chemin_ = QFileInfo(chemin).absoluteFilePath();
    identite_ = identiteFichier(chemin_);
}

Connexion::~Connexion() = default;

sqlite3* Connexion::handle() const {
    if (!base_)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La base %1 est fermée.").arg(guillemets(nom_)));
    return base_->getHandle();
}

SQLite::Database& Connexion::sqlite() {
    handle();
    return *base_;
}

ErreurMoteur Connexion::erreur(int code) const {
    // The system error behind a failed file operation: SQLite's own words are English.
    const int erreurSysteme = sqlite3_system_errno(handle());
    if (!etablie_)
        return erreurAvantOuverture(code, nom_, erreurSysteme);
    // Past the opening checks, a page that cannot be read is damage to a survey (SQLite says
    // "not a database" of some of them too).
    if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB) {
        basesEndommagees().ajouter(identite_);
        return endommagee(nom_);
    }
    return erreurSqlite(code, nom_, erreurSysteme);
}

void Connexion::reserverALaLecture() {
    // SQLite itself refuses any write then, should one be attempted by mistake.
    executer("PRAGMA query_only = 1");
    lecture_ = true;
}

bool Connexion::lectureSeule() const {
    return lecture_ || sqlite3_db_readonly(handle(), "main") == 1 || !ecrivable(chemin_);
}

void Connexion::refuserSiEndommagee() const {
    if (basesEndommagees().contient(identite_))
        throw endommagee(nom_);
}

void Connexion::echec(int code) const {
    throw erreur(code);
}

void Connexion::executer(const char* sql) {
    const int code = sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        echec(code);
}

void Connexion::fermer() {
    base_.reset();
}

// ---------------------------------------------------------------------------------------------

BaseSqlite::BaseSqlite(std::shared_ptr<Connexion> cx, QString chemin)
    : cx_(std::move(cx)), chemin_(std::move(chemin)) {}

BaseSqlite::~BaseSqlite() {
    cx_->fermerTous();
    cx_->fermer();
}

namespace {
// The absolute path of the file `fichier` designates, which must be a file.
QString cheminDeLEnquete(const QString& fichier) {
    const auto trouve = resoudreFichier(fichier);
    if (!trouve)
        throw ErreurMoteur(
            ErreurMoteur::Nature::FichierIntrouvable,
            QStringLiteral("Le fichier %1 est introuvable.").arg(guillemets(fichier)));
    const QFileInfo info(*trouve);
    if (info.isDir())
        throw ErreurMoteur(
            ErreurMoteur::Nature::PasUneBase,
            QStringLiteral("%1 est un dossier, pas une enquête.").arg(guillemets(fichier)));
    if (!info.isFile())
        throw pasUneBase(fichier);
    return info.absoluteFilePath();
}
} // namespace

std::unique_ptr<BaseSqlite> BaseSqlite::ouvrir(const QString& fichier, ModeOuverture ouverture) {
    const QString chemin = cheminDeLEnquete(fichier);
    // A journal left by a crash, which SQLite replays at the first read.
    const bool journal = QFileInfo(chemin + QStringLiteral("-journal")).size() > 0;
    if (journal)
        verifierAvantReprise(chemin, fichier);
    else
        verifierEnTete(chemin, fichier);
    // A survey the user may not write is opened for reading, and may be consulted.
    const int acces = ecrivable(chemin) ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY;
    auto cx = std::make_shared<Connexion>(fichier, chemin, ouvrirSqlite(chemin, fichier, acces));
    lireSchema(*cx);
    if (journal)
        verifierEnTete(chemin, fichier);
    configurer(*cx);
    cx->etablir();
    // Opened for writing all the same, so that SQLite can undo a write left unfinished, which
    // a connection opened for reading cannot.
    if (ouverture == ModeOuverture::Lecture)
        cx->reserverALaLecture();
    if (ouverture == ModeOuverture::Travail && !cx->lectureSeule()) {
        // Only a survey made by an older version lacks them. Without them the fiches are
        // counted one by one, as before: better than refusing the survey for a busy file or a
        // full disk.
        try {
            tenirLesComptes(*cx);
            reparerLesGroupes(*cx);
        } catch (const ErreurMoteur&) {
        }
    }
    return std::unique_ptr<BaseSqlite>(new BaseSqlite(std::move(cx), chemin));
}

std::unique_ptr<BaseSqlite> BaseSqlite::creer(const QString& fichier, const QString& nomAffiche) {
    const auto existe = [&] {
        return ErreurMoteur(
            ErreurMoteur::Nature::DejaExistante,
            QStringLiteral("Le fichier %1 existe déjà.").arg(guillemets(nomAffiche)));
    };
    if (fichier.isEmpty() || resoudreFichier(fichier))
        throw existe();
    const QString chemin = QDir::current().absoluteFilePath(fichier);
    // Created here, exclusively, so that a file appearing meanwhile is never taken over.
    if (const int erreur = disque::creerExclusif(chemin).code) {
        if (erreur == EEXIST)
            throw existe();
        throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                           QStringLiteral("Impossible de créer %1 : %2.")
                               .arg(guillemets(nomAffiche), raisonSysteme(erreur, chemin)));
    }
    try {
        auto cx = std::make_shared<Connexion>(
            nomAffiche, chemin, ouvrirSqlite(chemin, nomAffiche, SQLite::OPEN_READWRITE));
        configurer(*cx);
        cx->etablir();
        Ecriture ecriture(*cx);
        cx->executer(
            QStringLiteral("PRAGMA application_id = %1").arg(kMarqueMiravel).toUtf8().constData());
        ecriture.valider();
        return std::unique_ptr<BaseSqlite>(new BaseSqlite(std::move(cx), chemin));
    } catch (...) {
        // Half a new file is worse than none: the next attempt would find it "existing".
        QFile::remove(chemin);
        QFile::remove(chemin + QStringLiteral("-journal"));
        throw;
    }
}

Connexion& BaseSqlite::cx() const {
    cx_->handle();
    return *cx_;
}

std::optional<QString> BaseSqlite::nomExact(const QString& table) const {
    // NOCASE folds ASCII letters only, exactly as SQLite matches table names.
    Requete r(cx(), QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                   "name = ?1 COLLATE NOCASE AND name NOT LIKE 'sqlite\\_%' "
                                   "ESCAPE '\\'"));
    r.lier(1, table);
    const auto lignes = r.lignes();
    if (lignes.empty() || estTableCachee(lignes.front().front()))
        return std::nullopt;
    return lignes.front().front();
}

QString BaseSqlite::tableExacte(const QString& table) const {
    auto nom = nomExact(table);
    if (!nom)
        throw tableInconnue(table);
    return *nom;
}

QString BaseSqlite::tableDeMiravel(const QString& table) const {
    const QString exacte = tableExacte(table);
    Requete r(cx(), QStringLiteral("SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2 "
                                   "COLLATE NOCASE AND pk = 1"));
    r.lier(1, exacte);
    r.lier(2, kCleCachee);
    if (r.premierEntier().value_or(0) == 0)
        throw ErreurMoteur(
            ErreurMoteur::Nature::TableInconnue,
            QStringLiteral("La table %1 n'a pas été créée par Miravel.").arg(guillemets(exacte)));
    return exacte;
}

void BaseSqlite::parcourir(const QString& table, const QStringList& champs,
                           const std::function<void(const QStringList& valeurs)>& ligne) {
    const QString exacte = tableDeMiravel(table);
    const std::vector<DefinitionChamp> definitions = Fields(exacte);
    QStringList colonnes;
    std::vector<bool> dates;
    for (const QString& nom : champs) {
        const DefinitionChamp* trouve = &champExistant(exacte, definitions, nom);
        colonnes.append(citerIdentifiant(trouve->nom));
        dates.push_back(trouve->type == TypeChamp::Date);
    }
    // Without a field asked for, each row is still one (empty) line: the count of rows matters.
    Requete requete(cx(),
                    QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                        .arg(colonnes.isEmpty() ? QStringLiteral("NULL") : colonnes.join(u','),
                             citerIdentifiant(exacte), citerIdentifiant(kCleCachee)));
    requete.parcourir([&](QStringList& valeurs) {
        if (colonnes.isEmpty())
            valeurs.clear();
        for (qsizetype i = 0; i < valeurs.size(); ++i)
            if (dates[size_t(i)] && !valeurs[i].isEmpty())
                valeurs[i] = isoVersDate(valeurs[i]);
        ligne(valeurs);
    });
}

long long BaseSqlite::compterRenseignes(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = &champExistant(exacte, champs, champ);
    // The blanks QString::trimmed() takes away: an answer of blanks shows as none.
    return Requete(cx(), QStringLiteral("SELECT count(*) FROM %1 WHERE trim(%2, char(32, 9, 10, "
                                        "11, 12, 13)) <> ''")
                             .arg(citerIdentifiant(exacte), citerIdentifiant(trouve->nom)))
        .premierEntier()
        .value_or(0);
}

namespace {

void encoderUtf8(const QString& texte, QByteArray& octets) {
    QStringEncoder utf8(QStringEncoder::Utf8);
    octets.resize(utf8.requiredSpace(texte.size()));
    octets.truncate(utf8.appendToBuffer(octets.data(), texte) - octets.constData());
}

} // namespace

void BaseSqlite::ajouterLignes(const QString& table, const QStringList& champs,
                               const std::function<bool(QStringList& valeurs)>& suivante,
                               Vides vides) {
    const QString exacte = tableDeMiravel(table);
    const std::vector<DefinitionChamp> definitions = Fields(exacte);
    std::vector<const DefinitionChamp*> cibles;
    QStringList colonnes, parametres;
    for (const QString& nom : champs) {
        cibles.push_back(&champExistant(exacte, definitions, nom));
        colonnes << citerIdentifiant(cibles.back()->nom);
        parametres << QStringLiteral("?%1").arg(parametres.size() + 1);
    }
    const QString sql =
        colonnes.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(citerIdentifiant(exacte))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(citerIdentifiant(exacte), colonnes.join(u','), parametres.join(u','));
    Ecriture ecriture(cx());
    const long long avant =
        Requete(
            cx(),
            QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(citerIdentifiant(exacte)))
            .premierEntier()
            .value_or(0);
    sansDeclencheursDeGroupes(cx(), exacte, [&] {
        ajouterEnNombre(cx(), exacte, [&] {
            Requete insertion(cx(), sql);
            QStringList valeurs;
            std::vector<QByteArray> octets(cibles.size()); // what the statement reads, row by row
            long long ajoutees = 0;
            while (suivante(valeurs)) {
                for (std::size_t i = 0; i < cibles.size(); ++i) {
                    const auto stockee =
                        valeurAStocker(*cibles[i], valeurs.value(qsizetype(i)), vides);
                    if (stockee) // encoded into the room the last row left
                        encoderUtf8(*stockee, octets[i]);
                    insertion.lierSansCopie(int(i + 1), stockee ? &octets[i] : nullptr);
                }
                insertion.executer();
                ++ajoutees;
            }
            return ajoutees;
        });
    });
    ajouterAuxGroupes(cx(), exacte, avant);
    ecriture.valider();
}

void BaseSqlite::enTransaction(const std::function<void()>& travail) {
    Ecriture ecriture(cx());
    travail();
    ecriture.valider();
}

bool BaseSqlite::lectureSeule() const {
    return cx().lectureSeule();
}

QStringList BaseSqlite::verifierIntegrite() {
    QStringList problemes;
    for (const auto& ligne : Requete(cx(), QStringLiteral("PRAGMA integrity_check")).lignes())
        if (ligne.front() != QLatin1String("ok"))
            problemes << ligne.front();
    return problemes;
}

bool BaseSqlite::dommagesHorsDesTables() {
    try {
        for (const QString& table : tables()) {
            const auto lignes =
                Requete(cx(), QStringLiteral("PRAGMA integrity_check(%1)").arg(litteral(table)))
                    .lignes();
            if (lignes.size() != 1 || lignes.front().front() != QLatin1String("ok"))
                return false;
        }
        return true;
    } catch (const ErreurMoteur&) {
        return false; // the list of tables itself, or a table's first page, cannot be read
    }
}

void BaseSqlite::lireLesPages(const std::atomic<bool>& arret) {
    try {
        lireToutesLesPages(arret);
    } catch (const ErreurMoteur& e) {
        // Damage to the kept counts alone is told as such: the fiches are whole.
        if (e.nature() == ErreurMoteur::Nature::BaseEndommagee && dommagesHorsDesTables())
            throw comptesEndommages(cx().nom());
        throw;
    }
}

void BaseSqlite::lireToutesLesPages(const std::atomic<bool>& arret) {
    // A slice reads in about ten milliseconds: a save waits no longer for it.
    constexpr int kLignesParTranche = 20000;
    QStringList toutes;
    for (const auto& ligne :
         Requete(cx(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))
             .lignes())
        toutes << ligne.front();
    for (const QString& table : toutes) {
        const QString tranche =
            QStringLiteral("SELECT count(*), max(r) FROM (SELECT rowid AS r FROM %1 WHERE rowid > "
                           "?1 ORDER BY rowid LIMIT %2)")
                .arg(citerIdentifiant(table), QString::number(kLignesParTranche));
        long long apres = std::numeric_limits<long long>::min();
        while (!arret) {
            Requete r(cx(), tranche);
            r.lier(1, apres);
            const auto lignes = r.lignes();
            if (lignes.empty() || lignes.front().at(0).toLongLong() < kLignesParTranche)
                break;
            apres = lignes.front().at(1).toLongLong();
        }
    }
}

void BaseSqlite::Close() {
    if (!cx_->ouverte())
        return;
    cx_->fermerTousApresEcriture();
    cx_->fermer();
}

SQLite::Database& BaseSqlite::sqlite() {
    return cx_->sqlite();
}

} // namespace miravel::moteur
