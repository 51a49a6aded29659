#include "MoteurSqlite.h"

#include "ErreursSysteme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace miravel::moteur {

namespace {

// Written into every new survey file, so that one of ours can be told from any other SQLite file.
constexpr int kMarqueMiravel = 0x4D495256;
// Another program (a second copy of Miravel) may hold the file for a moment.
constexpr int kAttenteOccupeeMs = 2000;

QString guillemets(const QString& texte) {
    return QStringLiteral("« %1 »").arg(texte);
}

ErreurMoteur aucunEnregistrement() {
    return ErreurMoteur(ErreurMoteur::Nature::PasDEnregistrementCourant,
                        QStringLiteral("Aucun enregistrement courant."));
}

ErreurMoteur pasUneBase(const QString& fichier) {
    return ErreurMoteur(ErreurMoteur::Nature::PasUneBase,
                        QStringLiteral("%1 n'est pas une base d'enquête Miravel lisible.")
                            .arg(guillemets(fichier)));
}

// How the survey is named in a command line: in quotes when a space would split it.
QString argumentDeCommande(const QString& nom) {
    if (std::none_of(nom.begin(), nom.end(), [](QChar c) { return c.isSpace(); }))
        return nom;
    return QLatin1Char('"') + nom + QLatin1Char('"');
}

ErreurMoteur endommagee(const QString& fichier) {
    return ErreurMoteur(
        ErreurMoteur::Nature::BaseEndommagee,
        QStringLiteral("L'enquête %1 est endommagée : certaines de ses pages sont "
                       "illisibles. Rien n'y sera plus écrit pendant cette "
                       "séance. Vérifiez-la avec la commande %2 et travaillez "
                       "sur une sauvegarde.")
            .arg(guillemets(fichier), guillemets(QStringLiteral("miravel-outil verifier ") +
                                                 argumentDeCommande(fichier))));
}

ErreurMoteur enLectureSeule(const QString& fichier) {
    return ErreurMoteur(ErreurMoteur::Nature::LectureSeule,
                        QStringLiteral("L'enquête %1 est en lecture seule (fichier ou dossier "
                                       "protégé) : elle peut être consultée, pas modifiée.")
                            .arg(guillemets(fichier)));
}

// As the user running the program sees it (root writes anywhere but on a read-only disk). A
// write needs the folder too: the rollback journal is made beside the file.
bool ecrivable(const QString& chemin) {
    return ::access(QFile::encodeName(chemin).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(QFileInfo(chemin).absolutePath()).constData(), W_OK) == 0;
}

// The files found damaged during this run: writing more into a damaged file can only spread
// the damage, whichever connection would do it. One thread only, as the engine.
std::set<QString>& basesEndommagees() {
    static std::set<QString> fichiers;
    return fichiers;
}

// A file as the damage list knows it: its path and its place on the disk, so that a new survey
// renamed into the place of a damaged one (which is how surveys are re-created) is not refused.
QString identiteFichier(const QString& chemin) {
    struct stat etat {};
    if (::stat(QFile::encodeName(chemin).constData(), &etat) != 0)
        return chemin;
    return QStringLiteral("%1|%2:%3").arg(chemin).arg(etat.st_dev).arg(etat.st_ino);
}

// Until a file is known to be one of our surveys, unreadable pages mean it is none.
ErreurMoteur erreurAvantOuverture(int code, const QString& fichier, int erreurSysteme) {
    if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB)
        return pasUneBase(fichier);
    return erreurSqlite(code, fichier, erreurSysteme);
}

ErreurMoteur tableInconnue(const QString& table) {
    return ErreurMoteur(ErreurMoteur::Nature::TableInconnue,
                        QStringLiteral("La table %1 n'existe pas.").arg(guillemets(table)));
}

ErreurMoteur champInconnu(const QString& table, const QString& champ) {
    return ErreurMoteur(ErreurMoteur::Nature::ChampInconnu,
                        QStringLiteral("Le champ %1 n'existe pas dans la table %2.")
                            .arg(guillemets(champ), guillemets(table)));
}

bool estCleCachee(const QString& nom) {
    return nom.compare(kCleCachee, Qt::CaseInsensitive) == 0;
}

// Control characters would end up in the schema text and cut it (a NUL) or garble it.
bool nomAcceptable(const QString& nom) {
    if (nom.trimmed().isEmpty())
        return false;
    for (const QChar c : nom)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Characters as a person counts them: a letter outside the basic plane is one, not two.
qsizetype nombreCaracteres(const QString& texte) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte.at(i).isHighSurrogate() && i + 1 < texte.size() &&
            texte.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// Asked for every column of every row read: a comparison, no pattern.
bool estTypeDate(const QString& typeDeclare) {
    return typeDeclare.trimmed().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0;
}

DefinitionChamp definitionDepuisType(const QString& nom, const QString& typeDeclare) {
    if (estTypeDate(typeDeclare))
        return {nom, TypeChamp::Date, 0};
    const QString type = typeDeclare.trimmed().toUpper();
    // A text column declared without a size (a file touched by another tool) has no limit: 0.
    static const QRegularExpression taille(QStringLiteral(R"(\(\s*([0-9]{1,9})\s*\))"));
    const auto trouve = taille.match(type);
    return {nom, TypeChamp::Texte, trouve.hasMatch() ? trouve.captured(1).toInt() : 0};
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
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw illisible(errno, fichier);
    EnTete e;
    struct stat etat {};
    e.octets.resize(100);
    const ssize_t lus = fstat(fd, &etat) == 0 ? ::pread(fd, e.octets.data(), 100, 0) : -1;
    const int erreur = errno;
    ::close(fd);
    if (lus < 0)
        throw illisible(erreur, fichier);
    e.tailleFichier = etat.st_size;
    e.octets.resize(lus);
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
    // "nmo" with a typo must be an error, not the string 'nmo'.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // A plain rollback journal and full syncs: survey files are copied around on removable disks.
    // A survey opened for reading is left as it is.
    if (sqlite3_db_readonly(h, "main") != 1)
        cx.executer("PRAGMA journal_mode=DELETE");
    cx.executer("PRAGMA synchronous=FULL");
}

std::unique_ptr<SQLite::Database> ouvrirSqlite(const QString& chemin, const QString& fichier,
                                               int drapeaux) {
    try {
        auto base = std::make_unique<SQLite::Database>(QFile::encodeName(chemin).toStdString(),
                                                       drapeaux, kAttenteOccupeeMs);
        // The exact cause (a journal that cannot be replayed, a failed read...) picks the message.
        sqlite3_extended_result_codes(base->getHandle(), 1);
        return base;
    } catch (const SQLite::Exception& e) {
        throw erreurAvantOuverture(e.getExtendedErrorCode(), fichier, 0);
    }
}

// "a", "b" for an INSERT, or "a" = ?1, "b" = ?2 for an UPDATE.
QString listeColonnes(const std::vector<std::pair<QString, std::optional<QString>>>& valeurs,
                      bool avecParametres) {
    QStringList parties;
    for (std::size_t i = 0; i < valeurs.size(); ++i)
        parties << (avecParametres
                        ? QStringLiteral("%1 = ?%2")
                              .arg(citerIdentifiant(valeurs[i].first), QString::number(i + 1))
                        : citerIdentifiant(valeurs[i].first));
    return parties.join(QStringLiteral(", "));
}

// A file operation that failed: the system's cause when SQLite met one.
ErreurMoteur accesEchoue(int code, const QString& fichier, int erreurSysteme) {
    QString cause;
    if (erreurSysteme != 0)
        cause = raisonSysteme(erreurSysteme, fichier);
    else if ((code & 0xff) == SQLITE_CANTOPEN)
        cause = QStringLiteral("le fichier ou son journal ne peut pas être ouvert");
    else if ((code & 0xff) == SQLITE_PERM)
        cause = QStringLiteral("l'accès est refusé");
    else
        cause = QStringLiteral("erreur de lecture ou d'écriture sur le disque");
    return ErreurMoteur(
        ErreurMoteur::Nature::EcritureImpossible,
        QStringLiteral("L'accès à %1 a échoué : %2.").arg(guillemets(fichier), cause));
}

ErreurMoteur ecritureRefusee(int code, const QString& fichier) {
    if (code == SQLITE_READONLY_ROLLBACK)
        return ErreurMoteur(ErreurMoteur::Nature::LectureSeule,
                            QStringLiteral("L'enquête %1 doit être remise en état après un arrêt "
                                           "brutal, mais elle est en lecture seule : ouvrez-la "
                                           "depuis un compte qui peut la modifier.")
                                .arg(guillemets(fichier)));
    return ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                        QStringLiteral("Impossible d'écrire dans %1 : la base n'est ouverte "
                                       "qu'en lecture.")
                            .arg(guillemets(fichier)));
}

} // namespace

ErreurMoteur erreurSqlite(int code, const QString& fichier, int erreurSysteme) {
    using N = ErreurMoteur::Nature;
    const QString nom = guillemets(fichier);
    switch (code & 0xff) {
    case SQLITE_FULL:
        return ErreurMoteur(
            N::EcritureImpossible,
            QStringLiteral("Le disque est plein : impossible d'enregistrer dans %1.").arg(nom));
    case SQLITE_READONLY:
        return ecritureRefusee(code, fichier);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
        return accesEchoue(code, fichier, erreurSysteme);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErreurMoteur(N::BaseOccupee, QStringLiteral("La base %1 est occupée par un autre "
                                                           "programme ; réessayez dans un instant.")
                                                .arg(nom));
    case SQLITE_NOTADB:
        return pasUneBase(fichier);
    case SQLITE_CORRUPT:
        return endommagee(fichier);
    case SQLITE_NOMEM:
        return ErreurMoteur(N::Autre,
                            QStringLiteral("La mémoire manque pour travailler sur %1.").arg(nom));
    case SQLITE_TOOBIG:
        return ErreurMoteur(N::Autre,
                            QStringLiteral("Une valeur est trop grande pour %1.").arg(nom));
    default:
        // SQLite's own text is English: its number is enough to find the cause.
        return ErreurMoteur(N::Autre, QStringLiteral("Erreur inattendue dans la base %1 (code "
                                                     "SQLite %2).")
                                          .arg(nom, QString::number(code)));
    }
}

std::optional<QString> valeurAStocker(const DefinitionChamp& champ, const QString& valeur) {
    if (valeur.isEmpty())
        return std::nullopt;
    if (champ.type == TypeChamp::Date) {
        auto iso = dateVersIso(valeur);
        if (!iso)
            throw ErreurMoteur(ErreurMoteur::Nature::DateInvalide,
                               QStringLiteral("%1 n'est pas une date valide pour le champ %2 : "
                                              "tapez-la sous la forme jj/mm/aaaa.")
                                   .arg(guillemets(valeur), guillemets(champ.nom)));
        return iso;
    }
    // Never cut a text to make it fit: the person typing would not know what was lost.
    const qsizetype n = nombreCaracteres(valeur);
    if (champ.taille > 0 && n > champ.taille)
        throw ErreurMoteur(ErreurMoteur::Nature::ValeurTropLongue,
                           QStringLiteral("Le champ %1 ne peut contenir que %2 caractère%3 ; "
                                          "la valeur donnée en compte %4.")
                               .arg(guillemets(champ.nom), QString::number(champ.taille),
                                    champ.taille > 1 ? QStringLiteral("s") : QString(),
                                    QString::number(n)));
    return valeur;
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
        basesEndommagees().insert(identite_);
        return endommagee(nom_);
    }
    return erreurSqlite(code, nom_, erreurSysteme);
}

bool Connexion::lectureSeule() const {
    return sqlite3_db_readonly(handle(), "main") == 1 || !ecrivable(chemin_);
}

void Connexion::refuserSiEndommagee() const {
    if (basesEndommagees().count(identite_))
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

Requete::Requete(Connexion& cx, const QString& sql) : cx_(cx) {
    const QByteArray texte = sql.toUtf8();
    const int code = sqlite3_prepare_v2(cx.handle(), texte.constData(),
                                        static_cast<int>(texte.size()), &stmt_, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        cx.echec(code);
    }
}

Requete::~Requete() {
    sqlite3_finalize(stmt_);
}

void Requete::lier(int index, const QString& texte) {
    const QByteArray octets = texte.toUtf8();
    const int code = sqlite3_bind_text(stmt_, index, octets.constData(),
                                       static_cast<int>(octets.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        cx_.echec(code);
}

void Requete::lier(int index, const std::optional<QString>& texte) {
    if (texte) {
        lier(index, *texte);
        return;
    }
    const int code = sqlite3_bind_null(stmt_, index);
    if (code != SQLITE_OK)
        cx_.echec(code);
}

void Requete::lier(int index, long long entier) {
    const int code = sqlite3_bind_int64(stmt_, index, entier);
    if (code != SQLITE_OK)
        cx_.echec(code);
}

void Requete::reinitialiser() {
    sqlite3_reset(stmt_);
}

bool Requete::pas() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    const ErreurMoteur erreur = cx_.erreur(code);
    reinitialiser();
    throw erreur;
}

namespace {
// Resets a statement on every way out, so that no read keeps the file locked.
struct Remise {
    sqlite3_stmt* stmt;
    ~Remise() { sqlite3_reset(stmt); }
};

QString texteColonne(sqlite3_stmt* stmt, int i) {
    const auto* octets = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    const int taille = sqlite3_column_bytes(stmt, i);
    // QString::fromUtf8() drops a leading U+FEFF as a byte-order mark; in a value it is text,
    // and a value must come back as it was written.
    if (taille >= 3 && QByteArrayView(octets, 3) == QByteArrayView("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(octets, taille));
    }
    return QString::fromUtf8(octets, taille);
}
} // namespace

void Requete::executer() {
    Remise remise{stmt_};
    while (pas()) {
    }
}

std::optional<long long> Requete::premierEntier() {
    Remise remise{stmt_};
    if (!pas() || sqlite3_column_type(stmt_, 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(stmt_, 0);
}

std::vector<std::vector<QString>> Requete::lignes() {
    Remise remise{stmt_};
    std::vector<std::vector<QString>> resultat;
    while (pas()) {
        auto& ligne = resultat.emplace_back();
        for (int i = 0; i < sqlite3_column_count(stmt_); ++i)
            ligne.push_back(texteColonne(stmt_, i));
    }
    return resultat;
}

void Requete::parcourir(const std::function<void(QStringList& colonnes)>& ligne) {
    Remise remise{stmt_};
    const int n = sqlite3_column_count(stmt_);
    QStringList colonnes;
    colonnes.reserve(n);
    while (pas()) {
        colonnes.clear();
        for (int i = 0; i < n; ++i)
            colonnes.append(texteColonne(stmt_, i));
        ligne(colonnes);
    }
}

std::optional<std::vector<Requete::Colonne>> Requete::premiereLigne() {
    Remise remise{stmt_};
    if (!pas())
        return std::nullopt;
    std::vector<Colonne> colonnes;
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
        Colonne c;
        c.nom = QString::fromUtf8(sqlite3_column_name(stmt_, i));
        if (sqlite3_column_type(stmt_, i) != SQLITE_NULL)
            c.valeur = texteColonne(stmt_, i);
        if (const char* type = sqlite3_column_decltype(stmt_, i))
            c.typeDeclare = QString::fromUtf8(type);
        colonnes.push_back(std::move(c));
    }
    return colonnes;
}

// ---------------------------------------------------------------------------------------------

Ecriture::Ecriture(Connexion& cx) : cx_(cx), externe_(sqlite3_get_autocommit(cx.handle()) != 0) {
    cx_.refuserSiEndommagee();
    // Said now, rather than as an I/O error halfway through. Checked at every transaction: the
    // file or its folder may have been protected since the survey was opened.
    if (externe_ && cx_.lectureSeule())
        throw enLectureSeule(cx_.nom());
    // IMMEDIATE: if another program holds the file, fail now rather than halfway through.
    cx_.executer(externe_ ? "BEGIN IMMEDIATE" : "SAVEPOINT miravel");
}

Ecriture::~Ecriture() {
    if (fini_ || !cx_.ouverte())
        return;
    sqlite3* h = cx_.handle();
    // SQLite may already have undone the whole transaction itself (disk full, I/O error).
    if (sqlite3_get_autocommit(h))
        return;
    sqlite3_exec(h, externe_ ? "ROLLBACK" : "ROLLBACK TO miravel; RELEASE miravel", nullptr,
                 nullptr, nullptr);
}

void Ecriture::valider() {
    // Damage met during this write (and caught by the work itself): nothing is committed, the
    // destructor undoes it all.
    cx_.refuserSiEndommagee();
    fini_ = true;
    sqlite3* h = cx_.handle();
    if (sqlite3_get_autocommit(h))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("L'enregistrement dans %1 a été annulé après une erreur.")
                               .arg(guillemets(cx_.nom())));
    try {
        cx_.executer(externe_ ? "COMMIT" : "RELEASE miravel");
    } catch (...) {
        // A failed COMMIT can leave the transaction open: undo it rather than leave it hanging.
        if (externe_ && !sqlite3_get_autocommit(h))
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---------------------------------------------------------------------------------------------

BaseSqlite::BaseSqlite(std::shared_ptr<Connexion> cx, QString chemin)
    : cx_(std::move(cx)), chemin_(std::move(chemin)) {}

BaseSqlite::~BaseSqlite() {
    const auto recordsets = cx_->recordsets;
    for (auto* rs : recordsets)
        rs->fermerSansObservateur();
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

std::unique_ptr<BaseSqlite> BaseSqlite::ouvrir(const QString& fichier) {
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
    return std::unique_ptr<BaseSqlite>(new BaseSqlite(std::move(cx), chemin));
}

std::unique_ptr<BaseSqlite> BaseSqlite::creer(const QString& fichier, const QString& nomAffiche) {
    const auto existe = [&] {
        return ErreurMoteur(
            ErreurMoteur::Nature::FichierExiste,
            QStringLiteral("Le fichier %1 existe déjà.").arg(guillemets(nomAffiche)));
    };
    if (fichier.isEmpty() || resoudreFichier(fichier))
        throw existe();
    const QString chemin = QDir::current().absoluteFilePath(fichier);
    // Created here, exclusively, so that a file appearing meanwhile is never taken over.
    const int fd = ::open(QFile::encodeName(chemin).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int erreur = errno;
        if (erreur == EEXIST)
            throw existe();
        throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                           QStringLiteral("Impossible de créer %1 : %2.")
                               .arg(guillemets(nomAffiche), raisonSysteme(erreur, chemin)));
    }
    ::close(fd);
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
    if (lignes.empty())
        return std::nullopt;
    return lignes.front().front();
}

QString BaseSqlite::tableExacte(const QString& table) const {
    auto nom = nomExact(table);
    if (!nom)
        throw tableInconnue(table);
    return *nom;
}

void BaseSqlite::Execute(const QString& sql) {
    // The one statement the screens send: "CREATE TABLE name ". Everything after the keywords
    // is the name, whatever it holds; anything else is refused rather than run.
    static const QRegularExpression forme(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(.*)$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto trouve = forme.match(sql);
    const QString nom = trouve.hasMatch() ? trouve.captured(1).trimmed() : QString();
    if (!nomAcceptable(nom))
        throw ErreurMoteur(
            ErreurMoteur::Nature::InstructionRefusee,
            QStringLiteral("Instruction refusée : %1. Seule la création d'une table est permise.")
                .arg(guillemets(sql)));
    if (nomExact(nom))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 existe déjà.").arg(guillemets(nom)));
    Ecriture ecriture(cx());
    Requete(cx(), QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY)")
                      .arg(citerIdentifiant(nom), citerIdentifiant(kCleCachee)))
        .executer();
    ecriture.valider();
}

QStringList BaseSqlite::tables() const {
    Requete r(cx(),
              QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name "
                             "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name COLLATE NOCASE"));
    QStringList noms;
    for (const auto& ligne : r.lignes())
        noms << ligne.front();
    return noms;
}

bool BaseSqlite::tableExiste(const QString& table) const {
    return nomExact(table).has_value();
}

std::vector<DefinitionChamp> BaseSqlite::Fields(const QString& table) const {
    Requete r(cx(), QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
    r.lier(1, tableExacte(table));
    std::vector<DefinitionChamp> champs;
    for (const auto& ligne : r.lignes())
        if (!estCleCachee(ligne[0]))
            champs.push_back(definitionDepuisType(ligne[0], ligne[1]));
    return champs;
}

void BaseSqlite::appendField(const QString& table, const DefinitionChamp& champ) {
    const QString exacte = tableExacte(table);
    if (!nomAcceptable(champ.nom))
        throw ErreurMoteur(
            ErreurMoteur::Nature::Autre,
            QStringLiteral("Le nom de champ %1 n'est pas permis.").arg(guillemets(champ.nom)));
    if (estCleCachee(champ.nom) || trouverChamp(Fields(exacte), champ.nom))
        throw ErreurMoteur(ErreurMoteur::Nature::ChampExiste,
                           QStringLiteral("Le champ %1 existe déjà dans la table %2.")
                               .arg(guillemets(champ.nom), guillemets(exacte)));
    QString type;
    if (champ.type == TypeChamp::Date)
        type = QStringLiteral("DATE");
    else if (champ.type == TypeChamp::Texte && champ.taille > 0)
        type = QStringLiteral("TEXT(%1)").arg(champ.taille);
    else
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le champ %1 doit être une date ou un texte d'au moins "
                                          "un caractère.")
                               .arg(guillemets(champ.nom)));
    Ecriture ecriture(cx());
    Requete(cx(), QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(citerIdentifiant(exacte), citerIdentifiant(champ.nom), type))
        .executer();
    ecriture.valider();
}

void BaseSqlite::deleteField(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = trouverChamp(champs, champ);
    if (!trouve)
        throw champInconnu(exacte, champ);
    Ecriture ecriture(cx());
    Requete(cx(), QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                      .arg(citerIdentifiant(exacte), citerIdentifiant(trouve->nom)))
        .executer();
    ecriture.valider();
}

std::optional<QString> BaseSqlite::refusValeur(const QString& table, const QString& champ,
                                               const QString& valeur) const {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = trouverChamp(champs, champ);
    if (!trouve)
        throw champInconnu(exacte, champ);
    try {
        valeurAStocker(*trouve, valeur);
    } catch (const ErreurMoteur& e) {
        if (e.nature() == ErreurMoteur::Nature::ValeurTropLongue ||
            e.nature() == ErreurMoteur::Nature::DateInvalide)
            return e.message();
        throw;
    }
    return std::nullopt;
}

std::unique_ptr<Recordset> BaseSqlite::OpenRecordset(const QString& table) {
    return ouvrirRecordset(table);
}

std::unique_ptr<RecordsetSqlite> BaseSqlite::ouvrirRecordset(const QString& table) {
    return std::make_unique<RecordsetSqlite>(cx_, tableDeMiravel(table));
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
        const DefinitionChamp* trouve = trouverChamp(definitions, nom);
        if (!trouve)
            throw champInconnu(exacte, nom);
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
    const DefinitionChamp* trouve = trouverChamp(champs, champ);
    if (!trouve)
        throw champInconnu(exacte, champ);
    // The blanks QString::trimmed() takes away: an answer of blanks shows as none.
    return Requete(cx(), QStringLiteral("SELECT count(*) FROM %1 WHERE trim(%2, char(32, 9, 10, "
                                        "11, 12, 13)) <> ''")
                             .arg(citerIdentifiant(exacte), citerIdentifiant(trouve->nom)))
        .premierEntier()
        .value_or(0);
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

void BaseSqlite::Close() {
    if (!cx_->ouverte())
        return;
    const auto recordsets = cx_->recordsets;
    for (auto* rs : recordsets)
        rs->Close();
    cx_->fermer();
}

SQLite::Database& BaseSqlite::sqlite() {
    return cx_->sqlite();
}

namespace {

// A copy's failure: a page of the survey that cannot be read is damage to the survey, anything
// else is the copy's own (its disk full, its folder protected).
ErreurMoteur echecDeCopie(int code, const Connexion& source, sqlite3* copie,
                          const QString& nomAffiche) {
    if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB)
        return source.erreur(code);
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return erreurSqlite(code, source.nom(), 0);
    return erreurSqlite(code, nomAffiche, copie ? sqlite3_system_errno(copie) : 0);
}

void copierPages(Connexion& source, SQLite::Database& copie) {
    copie.exec("PRAGMA journal_mode=DELETE");
    copie.exec("PRAGMA synchronous=FULL");
    SQLite::Backup sauvegarde(copie, source.sqlite());
    // Another program writing to the survey holds it for a moment: the copy waits as any
    // other access would, then gives up.
    for (int attente = 0;; attente += 50) {
        const int etat = sauvegarde.executeStep(-1);
        if (etat == SQLITE_DONE)
            return;
        if (attente >= kAttenteOccupeeMs)
            throw SQLite::Exception("busy", etat);
        sqlite3_sleep(50);
    }
}

} // namespace

void BaseSqlite::copierVers(const QString& cible, const QString& nomAffiche) {
    Connexion& source = cx();
    source.refuserSiEndommagee();
    const QByteArray chemin = QFile::encodeName(cible);
    // Made here, exclusively: the backup would write into whatever file already had that name.
    const int fd = ::open(chemin.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int erreur = errno;
        throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                           QStringLiteral("Impossible de créer %1 : %2.")
                               .arg(guillemets(nomAffiche),
                                    raisonSysteme(erreur, QFileInfo(cible).absolutePath())));
    }
    ::close(fd);
    try {
        std::unique_ptr<SQLite::Database> copie;
        try {
            copie = std::make_unique<SQLite::Database>(chemin.toStdString(), SQLite::OPEN_READWRITE,
                                                       kAttenteOccupeeMs);
            sqlite3_extended_result_codes(copie->getHandle(), 1);
            copierPages(source, *copie);
            if (copie->execAndGet("PRAGMA quick_check").getString() != "ok")
                throw ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                                   QStringLiteral("La copie %1 ne relit pas ce qui a été écrit : "
                                                  "le disque est peut-être abîmé.")
                                       .arg(guillemets(nomAffiche)));
        } catch (const SQLite::Exception& e) {
            throw echecDeCopie(e.getErrorCode(), source, copie ? copie->getHandle() : nullptr,
                               nomAffiche);
        }
    } catch (...) {
        ::unlink(chemin.constData());
        ::unlink((chemin + "-journal").constData());
        throw;
    }
}

// ---------------------------------------------------------------------------------------------

RecordsetSqlite::RecordsetSqlite(std::shared_ptr<Connexion> cx, QString table)
    : cx_(std::move(cx)), table_(std::move(table)) {
    const QString t = citerIdentifiant(table_);
    const QString k = citerIdentifiant(kCleCachee);
    const auto preparer = [&](const QString& modele) {
        return std::make_unique<Requete>(*cx_, modele.arg(t, k));
    };
    // Every move is one indexed look-up on the key: nothing is loaded in advance.
    premier_ = preparer(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 LIMIT 1"));
    dernier_ = preparer(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 DESC LIMIT 1"));
    suivant_ = preparer(QStringLiteral("SELECT %2 FROM %1 WHERE %2 > ?1 ORDER BY %2 LIMIT 1"));
    precedent_ =
        preparer(QStringLiteral("SELECT %2 FROM %1 WHERE %2 < ?1 ORDER BY %2 DESC LIMIT 1"));
    existe_ = preparer(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1"));
    compte_ = std::make_unique<Requete>(*cx_, QStringLiteral("SELECT count(*) FROM %1").arg(t));
    ligne_ = preparer(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?1"));
    supprime_ = preparer(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1"));
    champs_ = std::make_unique<Requete>(
        *cx_, QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
    versionSchema_ = std::make_unique<Requete>(*cx_, QStringLiteral("PRAGMA schema_version"));
    if (const auto premier = premier_->premierEntier()) {
        position_ = Position::Ligne;
        cle_ = *premier;
    }
    cx_->recordsets.insert(this);
}

RecordsetSqlite::~RecordsetSqlite() {
    fermerSansObservateur();
}

Connexion& RecordsetSqlite::cx() const {
    if (!ouvert_)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 a été fermée.").arg(guillemets(table_)));
    cx_->handle();
    return *cx_;
}

void RecordsetSqlite::fermerSansObservateur() {
    if (!ouvert_)
        return;
    ouvert_ = false;
    position_ = Position::Vide;
    tampon_.reset();
    observateur_ = nullptr;
    for (auto* r : {&premier_, &dernier_, &suivant_, &precedent_, &existe_, &compte_, &ligne_,
                    &champs_, &supprime_, &versionSchema_})
        r->reset();
    insertions_.clear();
    cx_->recordsets.erase(this);
}

void RecordsetSqlite::Close() {
    if (!ouvert_)
        return;
    if (observateur_)
        observateur_->avantDeplacement();
    fermerSansObservateur();
}

template <class F> void RecordsetSqlite::avecObservateur(F&& deplacement) {
    cx();
    if (observateur_)
        observateur_->avantDeplacement();
    const Position avant = position_;
    const long long cleAvant = cle_;
    deplacement();
    if (!observateur_)
        return;
    try {
        observateur_->apresDeplacement();
    } catch (...) {
        // The new row could not be read: the move is undone, so the position stays on the row
        // the bound boxes still show.
        position_ = avant;
        cle_ = cleAvant;
        throw;
    }
}

void RecordsetSqlite::MoveFirst() {
    avecObservateur([this] {
        const auto cle = premier_->premierEntier();
        if (!cle)
            throw aucunEnregistrement();
        position_ = Position::Ligne;
        cle_ = *cle;
    });
}

void RecordsetSqlite::MoveLast() {
    avecObservateur([this] {
        const auto cle = dernier_->premierEntier();
        if (!cle)
            throw aucunEnregistrement();
        position_ = Position::Ligne;
        cle_ = *cle;
    });
}

void RecordsetSqlite::MoveNext() {
    avecObservateur([this] {
        std::optional<long long> cle;
        switch (position_) {
        case Position::Eof:
            throw aucunEnregistrement();
        case Position::Vide: // opened on an empty table: rows may have been added since
            cle = premier_->premierEntier();
            if (!cle)
                throw aucunEnregistrement();
            break;
        case Position::Bof:
            cle = premier_->premierEntier();
            break;
        case Position::Ligne:
        case Position::Supprimee: // from where the deleted row was, as if it were still there
            suivant_->lier(1, cle_);
            cle = suivant_->premierEntier();
            break;
        }
        if (cle) {
            position_ = Position::Ligne;
            cle_ = *cle;
        } else {
            position_ = position_ == Position::Bof ? Position::Vide : Position::Eof;
        }
    });
}

void RecordsetSqlite::MovePrevious() {
    avecObservateur([this] {
        std::optional<long long> cle;
        switch (position_) {
        case Position::Bof:
            throw aucunEnregistrement();
        case Position::Vide:
            cle = dernier_->premierEntier();
            if (!cle)
                throw aucunEnregistrement();
            break;
        case Position::Eof:
            cle = dernier_->premierEntier();
            break;
        case Position::Ligne:
        case Position::Supprimee:
            precedent_->lier(1, cle_);
            cle = precedent_->premierEntier();
            break;
        }
        if (cle) {
            position_ = Position::Ligne;
            cle_ = *cle;
        } else {
            position_ = position_ == Position::Eof ? Position::Vide : Position::Bof;
        }
    });
}

bool RecordsetSqlite::Eof() const {
    return !ouvert_ || position_ == Position::Eof || position_ == Position::Vide;
}

bool RecordsetSqlite::Bof() const {
    return !ouvert_ || position_ == Position::Bof || position_ == Position::Vide;
}

bool RecordsetSqlite::aEnregistrementCourant() const {
    if (!ouvert_ || position_ != Position::Ligne)
        return false;
    // Another window or program may have deleted it meanwhile.
    existe_->lier(1, cle_);
    return existe_->premierEntier().has_value();
}

void RecordsetSqlite::AddNew() {
    cx();
    definitionsTampon_ = champs();
    tampon_.emplace();
}

void RecordsetSqlite::Update() {
    cx();
    if (!tampon_)
        return; // nothing pending: the writes already went to the current row
    const auto definitions = champs();
    std::vector<std::pair<QString, std::optional<QString>>> valeurs;
    for (const auto& [nom, texte] : *tampon_) {
        const DefinitionChamp& definition = champExistant(definitions, nom);
        valeurs.emplace_back(definition.nom, valeurAStocker(definition, texte));
    }
    // The insert is prepared once per set of columns; the key costs less than its SQL.
    QString cle;
    for (const auto& [nom, valeur] : valeurs)
        cle += nom + QChar(0x1f);
    Ecriture ecriture(cx());
    auto& insertion = insertions_[cle];
    if (!insertion) {
        QString sql;
        if (valeurs.empty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(citerIdentifiant(table_));
        } else {
            QStringList marques;
            for (std::size_t i = 1; i <= valeurs.size(); ++i)
                marques << QStringLiteral("?%1").arg(i);
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(citerIdentifiant(table_), listeColonnes(valeurs, false),
                           marques.join(QStringLiteral(", ")));
        }
        insertion = std::make_unique<Requete>(cx(), sql);
    }
    for (std::size_t i = 0; i < valeurs.size(); ++i)
        insertion->lier(static_cast<int>(i + 1), valeurs[i].second);
    insertion->executer();
    ecriture.valider();
    tampon_.reset();
}

void RecordsetSqlite::Delete() {
    cx();
    if (position_ != Position::Ligne)
        throw aucunEnregistrement();
    Ecriture ecriture(cx());
    supprime_->lier(1, cle_);
    supprime_->executer();
    const bool supprimee = sqlite3_changes(cx().handle()) > 0;
    ecriture.valider();
    position_ = Position::Supprimee;
    if (!supprimee)
        throw aucunEnregistrement();
}

long long RecordsetSqlite::RecordCount() {
    cx();
    return compte_->premierEntier().value_or(0);
}

bool RecordsetSqlite::estVide() {
    cx();
    return !premier_->premierEntier().has_value();
}

std::vector<DefinitionChamp> RecordsetSqlite::champs() const {
    cx();
    const long long version = versionSchema_->premierEntier().value_or(-1);
    if (version != versionDefinitions_ || version < 0) {
        champs_->lier(1, table_);
        definitions_.clear();
        for (const auto& ligne : champs_->lignes())
            if (!estCleCachee(ligne[0]))
                definitions_.push_back(definitionDepuisType(ligne[0], ligne[1]));
        versionDefinitions_ = version;
    }
    return definitions_;
}

const DefinitionChamp& RecordsetSqlite::champExistant(const std::vector<DefinitionChamp>& champs,
                                                      const QString& nom) const {
    const DefinitionChamp* trouve = trouverChamp(champs, nom);
    if (!trouve)
        throw champInconnu(table_, nom);
    return *trouve;
}

std::optional<std::vector<std::pair<QString, QString>>> RecordsetSqlite::ligneCourante() const {
    if (!ouvert_ || position_ != Position::Ligne)
        return std::nullopt;
    ligne_->lier(1, cle_);
    const auto colonnes = ligne_->premiereLigne();
    if (!colonnes)
        return std::nullopt;
    std::vector<std::pair<QString, QString>> ligne;
    for (const auto& c : *colonnes) {
        if (estCleCachee(c.nom))
            continue;
        QString texte = c.valeur.value_or(QString());
        if (estTypeDate(c.typeDeclare))
            texte = isoVersDate(texte);
        ligne.emplace_back(c.nom, texte);
    }
    return ligne;
}

std::vector<std::pair<QString, QString>> RecordsetSqlite::lireLigne() const {
    auto ligne = ligneCourante();
    if (!ligne)
        throw aucunEnregistrement();
    return std::move(*ligne);
}

void RecordsetSqlite::ecrireLigne(const std::vector<std::pair<QString, QString>>& valeurs) {
    if (!ecrireDansLigneCourante(valeurs))
        throw aucunEnregistrement();
}

QString RecordsetSqlite::valeur(const QString& champ) const {
    const auto definitions = champs();
    const QString nom = champExistant(definitions, champ).nom;
    const auto ligne = ligneCourante();
    if (!ligne)
        throw aucunEnregistrement();
    for (const auto& [colonne, texte] : *ligne)
        if (colonne == nom)
            return texte;
    throw champInconnu(table_, champ);
}

void RecordsetSqlite::ecrireValeur(const QString& champ, const QString& valeur) {
    const auto definitions = tampon_ ? definitionsTampon_ : champs();
    const DefinitionChamp& definition = champExistant(definitions, champ);
    valeurAStocker(definition, valeur); // refused now, not at Update
    if (tampon_) {
        for (auto& [nom, texte] : *tampon_)
            if (nom == definition.nom) {
                texte = valeur;
                return;
            }
        tampon_->emplace_back(definition.nom, valeur);
        return;
    }
    if (!ecrireDansLigneCourante({{definition.nom, valeur}}))
        throw aucunEnregistrement();
}

bool RecordsetSqlite::ecrireDansLigneCourante(
    const std::vector<std::pair<QString, QString>>& valeurs) {
    cx();
    if (position_ != Position::Ligne)
        return false;
    const auto definitions = champs();
    // Every value is checked before anything is written: all of them go in, or none.
    std::vector<std::pair<QString, std::optional<QString>>> stockees;
    for (const auto& [nom, texte] : valeurs) {
        const DefinitionChamp& definition = champExistant(definitions, nom);
        stockees.emplace_back(definition.nom, valeurAStocker(definition, texte));
    }
    if (stockees.empty())
        return true;
    Ecriture ecriture(cx());
    Requete r(cx(), QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                        .arg(citerIdentifiant(table_), listeColonnes(stockees, true),
                             citerIdentifiant(kCleCachee), QString::number(stockees.size() + 1)));
    for (std::size_t i = 0; i < stockees.size(); ++i)
        r.lier(static_cast<int>(i + 1), stockees[i].second);
    r.lier(static_cast<int>(stockees.size() + 1), cle_);
    r.executer();
    if (sqlite3_changes(cx().handle()) == 0)
        return false; // the row has gone meanwhile; the transaction is dropped unchanged
    ecriture.valider();
    return true;
}

} // namespace miravel::moteur
