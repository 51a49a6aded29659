/*
 * Provides the shared-survey engine on a PostgreSQL server through libpq. ConnexionPg opens the
 * connection from the address and keeps a typed password in memory for that address. It sends
 * statements, reconnects once when the connection was lost outside a transaction, and turns libpq
 * and SQLSTATE failures into French ErreurMoteur errors. EcriturePg nests transactions as
 * savepoints, counted in profondeur. BasePostgres checks the marker table on opening, creates
 * tables with a hidden identity key and adds or drops columns as questions. It gives the common
 * RecordsetMoteur an AccesTablePg, whose each move runs one query in key order. estEnquetePartagee
 * chooses this engine by the address's prefix.
 */
#include "MoteurPostgres.h"

#include "Disque.h"
#include "Textes.h"

#include <QHash>
#include <QUrl>
#include <libpq-fe.h>

namespace miravel::moteur {

namespace {

// Written into every shared survey: what tells one of ours from any other database, and the
// version of its tables.
const QString kTableMarque = QStringLiteral("__miravel");
// Creation writes this version into the marker; opening refuses a marker version above it. A
// version of 2 is refused, and 1 or 0 is accepted; a text that is no number reads as 0.
constexpr int kVersionSchema = 1;

// PostgreSQL keeps 63 bytes of a name and silently drops the rest: two long labels would
// become one column.
constexpr int kOctetsIdentifiantMax = 63;

// The survey as messages name it: its database, and its server unless it is on this machine.
QString nomAffiche(pg_conn* connexion, const QString& adresse) {
    const QString base = connexion && PQdb(connexion) ? QString::fromUtf8(PQdb(connexion))
                                                      : QUrl(adresse).path().mid(1);
    const QString hote = connexion && PQhost(connexion) ? QString::fromUtf8(PQhost(connexion))
                                                        : QUrl(adresse).host();
    if (hote.isEmpty() || hote.startsWith(u'/') || hote == QStringLiteral("localhost"))
        return QStringLiteral("%1 (serveur local)").arg(base);
    return QStringLiteral("%1 (serveur %2)").arg(base, hote);
}

// Why a connection failed, from libpq's English text, which is never shown as it is.
QString causeDeConnexion(pg_conn* connexion) {
    // The password case is checked first, from libpq's own flag; the rest match libpq's English
    // text without regard to case, in this order, and the first match wins. Anything unmatched is
    // reported as a server not answering.
    if (PQconnectionNeedsPassword(connexion))
        return QStringLiteral("le serveur demande un mot de passe, que ni ~/.pgpass ni "
                              "PGPASSFILE ne donnent");
    const QString texte = QString::fromUtf8(PQerrorMessage(connexion));
    const auto dit = [&](const char* mot) {
        return texte.contains(QLatin1String(mot), Qt::CaseInsensitive);
    };
    if (dit("does not exist") && dit("database"))
        return QStringLiteral("cette base n'existe pas sur le serveur");
    if (dit("does not exist") && dit("role"))
        return QStringLiteral("ce compte n'existe pas sur le serveur");
    if (dit("password authentication failed") || dit("authentication failed"))
        return QStringLiteral("le serveur a refusé l'identification");
    if (dit("no pg_hba.conf entry") || dit("permission denied"))
        return QStringLiteral("le serveur n'accepte pas ce compte depuis ce poste");
    if (dit("timeout") || dit("timed out"))
        return QStringLiteral("le serveur n'a pas répondu à temps");
    if (dit("could not translate host name"))
        return QStringLiteral("le nom du serveur est inconnu du réseau");
    if (dit("ssl"))
        return QStringLiteral("la connexion chiffrée (TLS) n'a pas pu s'établir");
    return QStringLiteral("le serveur ne répond pas (il est arrêté, ou le réseau est coupé)");
}

// One callback for the whole program, built on first use and empty until definirDemandeMotDePasse
// sets it.
DemandeMotDePasse& demandeMotDePasse() {
    static DemandeMotDePasse demande;
    return demande;
}

// The passwords the user typed, by address: in memory only, never written anywhere.
QHash<QString, QByteArray>& motsDePasseDonnes() {
    // Shared by every connection; an entry is added only after a typed password let a connection
    // through.
    static QHash<QString, QByteArray> donnes;
    return donnes;
}

// The address is expanded first; the settings after it hold whatever it says, but for a
// password typed by the user, which comes last.
pg_conn* connecter(const QByteArray& dsn, const std::optional<QByteArray>& motDePasse) {
    // The last two slots are the password's and the list's end: without a password, slot 5 stays
    // null and ends the list there. connect_timeout is in seconds; lock_timeout 5000 ms makes a
    // wait on another station's lock fail as SQLSTATE 55P03.
    const char* cles[] = {
        "dbname", "client_encoding", "application_name", "connect_timeout", "options", nullptr,
        nullptr};
    const char* valeurs[] = {
        dsn.constData(), "UTF8", "Miravel", "10", "-c datestyle=ISO,DMY -c lock_timeout=5000",
        nullptr,         nullptr};
    if (motDePasse) {
        cles[5] = "password";
        valeurs[5] = motDePasse->constData();
    }
    // The last argument 1 lets libpq expand the address given as dbname into its own settings. A
    // null connection comes back only when libpq could not allocate one, which the constructor
    // reports as memory lacking.
    pg_conn* connexion = PQconnectdbParams(cles, valeurs, 1);
    // The server's own words (in English: "terminating connection...") never reach the
    // terminal; what they mean comes back as a French error.
    if (connexion)
        PQsetNoticeProcessor(
            connexion, [](void*, const char*) {}, nullptr);
    return connexion;
}

// Builds the error without throwing it; callers throw or return it.
ErreurMoteur serveurInjoignable(const QString& nom, const QString& cause) {
    return ErreurMoteur(ErreurMoteur::Nature::ServeurInjoignable,
                        QStringLiteral("Impossible de joindre l'enquête partagée %1 : %2. Rien "
                                       "n'a été enregistré ; réessayez quand le serveur répondra.")
                            .arg(guillemets(nom), cause));
}

// Empty when there is no result or the result carries no SQLSTATE; erreurServeur then reports the
// code as unknown.
QString etatSql(pg_result* resultat) {
    const char* etat = resultat ? PQresultErrorField(resultat, PG_DIAG_SQLSTATE) : nullptr;
    return etat ? QString::fromLatin1(etat) : QString();
}

// The French words for a statement the server refused, by its SQLSTATE.
ErreurMoteur erreurServeur(const QString& etat, const QString& nom) {
    using N = ErreurMoteur::Nature;
    const QString cite = guillemets(nom);
    // Class 08 is a connection failure and 57P an operator intervention such as a server shutdown:
    // both read as the server being out of reach.
    if (etat.startsWith(QLatin1String("08")) || etat.startsWith(QLatin1String("57P")))
        return serveurInjoignable(nom, QStringLiteral("le serveur a coupé la connexion"));
    if (etat == QLatin1String("42501"))
        return ErreurMoteur(N::LectureSeule,
                            QStringLiteral("Le serveur refuse cette opération sur %1 : votre "
                                           "compte n'en a pas le droit. Demandez-le au "
                                           "responsable de l'enquête.")
                                .arg(cite));
    // 40001 is a serialization failure, 40P01 a deadlock and 55P03 a lock not obtained, the code
    // lock_timeout gives.
    if (etat == QLatin1String("40001") || etat == QLatin1String("40P01") ||
        etat == QLatin1String("55P03"))
        return ErreurMoteur(N::BaseOccupee, QStringLiteral("L'enquête %1 est occupée par un autre "
                                                           "poste ; réessayez dans un instant.")
                                                .arg(cite));
    if (etat == QLatin1String("53100"))
        return ErreurMoteur(
            N::EcritureImpossible,
            QStringLiteral("Le disque du serveur est plein : impossible d'enregistrer dans %1.")
                .arg(cite));
    // 22021 is a byte sequence invalid in the encoding, and 22P05 a character the server's
    // encoding cannot hold.
    if (etat == QLatin1String("22021") || etat == QLatin1String("22P05"))
        return ErreurMoteur(N::Autre, QStringLiteral("Une valeur contient un caractère que le "
                                                     "serveur de %1 ne peut pas enregistrer.")
                                          .arg(cite));
    if (etat == QLatin1String("22001"))
        return ErreurMoteur(
            N::ValeurTropLongue,
            QStringLiteral("Une valeur est trop longue pour son champ dans %1.").arg(cite));
    // 42P01 is an unknown table, 42703 an unknown column and 42701 a column already there.
    if (etat == QLatin1String("42P01"))
        return ErreurMoteur(
            N::TableInconnue,
            QStringLiteral("Une table de %1 a été supprimée sur le serveur.").arg(cite));
    if (etat == QLatin1String("42703"))
        return ErreurMoteur(N::ChampInconnu,
                            QStringLiteral("Une question de %1 a été supprimée sur un autre "
                                           "poste ; rouvrez l'écran pour voir les questions "
                                           "d'aujourd'hui.")
                                .arg(cite));
    if (etat == QLatin1String("42701"))
        return ErreurMoteur(N::ChampExiste,
                            QStringLiteral("Cette question vient d'être ajoutée à %1 sur un autre "
                                           "poste.")
                                .arg(cite));
    // Any other code is named in the message, or "inconnu" when there is none.
    return ErreurMoteur(N::Autre,
                        QStringLiteral("Erreur inattendue du serveur de %1 (code "
                                       "SQLSTATE %2).")
                            .arg(cite, etat.isEmpty() ? QStringLiteral("inconnu") : etat));
}

// The length is passed explicitly and the bytes read as UTF-8, the client encoding connecter asks
// for.
QString texte(pg_result* resultat, int ligne, int colonne) {
    return QString::fromUtf8(PQgetvalue(resultat, ligne, colonne),
                             PQgetlength(resultat, ligne, colonne));
}

// Uses the text of format_type. "character varying(50)" gives 50: the part after "(" is "50)", and
// chopping one character leaves "50". Any type other than date, "integer" included, becomes text.
DefinitionChamp definitionPg(const QString& nom, const QString& type) {
    if (type == QLatin1String("date"))
        return {nom, TypeChamp::Date, 0};
    // character varying(50); text or varchar without a size has no limit: 0.
    const qsizetype ouvrante = type.indexOf(u'(');
    const int taille = ouvrante < 0 ? 0 : type.mid(ouvrante + 1).chopped(1).toInt();
    return {nom, TypeChamp::Texte, taille};
}

} // namespace

// The address is parsed as libpq would, whether it is a key-value string or a URI. Only a
// non-empty password value is refused; an address libpq cannot parse gets its own message.
std::optional<QString> refusAdresseAvecMotDePasse(const QString& adresse) {
    char* erreur = nullptr;
    PQconninfoOption* options = PQconninfoParse(adresse.toUtf8().constData(), &erreur);
    if (erreur)
        PQfreemem(erreur);
    if (!options)
        return QStringLiteral("L'adresse de l'enquête partagée n'est pas une adresse de serveur "
                              "PostgreSQL valable.");
    bool motDePasse = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            motDePasse = true;
    PQconninfoFree(options);
    if (!motDePasse)
        return std::nullopt;
    return QStringLiteral("L'adresse de l'enquête partagée contient un mot de passe, que tout "
                          "utilisateur de cet ordinateur pourrait lire. Retirez-le de l'adresse et "
                          "mettez-le dans le fichier ~/.pgpass.");
}

void definirDemandeMotDePasse(DemandeMotDePasse demande) {
    demandeMotDePasse() = std::move(demande);
}

QString nomAfficheAdresse(const QString& adresse) {
    char* erreur = nullptr;
    PQconninfoOption* options = PQconninfoParse(adresse.toUtf8().constData(), &erreur);
    if (erreur)
        PQfreemem(erreur);
    QString base, hote;
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, "dbname") == 0 && o->val)
            base = QString::fromUtf8(o->val);
        else if (qstrcmp(o->keyword, "host") == 0 && o->val)
            hote = QString::fromUtf8(o->val);
    }
    if (options)
        PQconninfoFree(options);
    if (base.isEmpty())
        base = QStringLiteral("(base sans nom)");
    if (hote.isEmpty() || hote.startsWith(u'/') || hote == QStringLiteral("localhost"))
        hote = QStringLiteral("serveur local");
    return QStringLiteral("%1 (%2)").arg(base, hote);
}

void LibererResultat::operator()(pg_result* r) const noexcept {
    PQclear(r);
}

// Up to three attempts are made: with the password kept for this address, then without it once the
// server refused it, then with a password typed by the user. A typed password is kept only when
// its connection succeeded.
ConnexionPg::ConnexionPg(const QString& adresse) : adresse_(adresse) {
    const QByteArray dsn = adresse.toUtf8();
    auto& donnes = motsDePasseDonnes();
    const auto donne = donnes.constFind(adresse);
    const bool avecDonne = donne != donnes.constEnd();
    connexion_ = connecter(dsn, avecDonne ? std::optional(*donne) : std::nullopt);
    nom_ = nomAffiche(connexion_, adresse_);
    const auto echouee = [this] {
        return !connexion_ || PQstatus(connexion_) != CONNECTION_OK;
    };
    // The password kept was refused (changed on the server meanwhile): forgotten, and asked
    // again below. A server out of reach never got to read it: it is kept for the next try.
    if (echouee() && avecDonne && connexion_ && PQconnectionUsedPassword(connexion_)) {
        // Dropping the refused password and reconnecting without it lets the server say again that
        // a password is needed, which the next step asks for.
        donnes.remove(adresse);
        fermer();
        connexion_ = connecter(dsn, std::nullopt);
    }
    // The user is asked only when a callback is set and the server said it needs a password; a
    // cancelled or empty answer makes no new attempt.
    if (echouee() && connexion_ && PQconnectionNeedsPassword(connexion_) && demandeMotDePasse()) {
        if (const auto tape = demandeMotDePasse()(nom_); tape && !tape->isEmpty()) {
            const QByteArray motDePasse = tape->toUtf8();
            fermer();
            connexion_ = connecter(dsn, motDePasse);
            if (!echouee())
                donnes.insert(adresse, motDePasse);
        }
    }
    // A null connexion_ here means libpq could not allocate one; every failure closes the
    // connection before throwing.
    if (echouee()) {
        const QString cause =
            connexion_ ? causeDeConnexion(connexion_) : QStringLiteral("la mémoire manque");
        fermer();
        throw serveurInjoignable(nom_, cause);
    }
}

ConnexionPg::~ConnexionPg() {
    fermer();
}

// Can be called any number of times; after it, connexion() throws that the survey is closed.
void ConnexionPg::fermer() noexcept {
    if (connexion_)
        PQfinish(connexion_);
    connexion_ = nullptr;
}

void ConnexionPg::verifierOuverte() const {
    connexion();
}

pg_conn* ConnexionPg::connexion() const {
    if (!connexion_)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("L'enquête %1 est fermée.").arg(guillemets(nom_)));
    return connexion_;
}

// Always throws. A connection no longer OK is reported as lost rather than by its SQLSTATE; a null
// result gives an unknown code.
void ConnexionPg::echouer(pg_result* resultat) const {
    if (PQstatus(connexion_) != CONNECTION_OK)
        throw serveurInjoignable(nom_, QStringLiteral("la connexion au serveur est perdue"));
    throw erreurServeur(etatSql(resultat), nom_);
}

// A connection lost (server restarted, network back) is tried once more before anything is
// sent: nothing was under way on it, outside a transaction. A server that ended the connection
// while it was idle has said so on the socket: reading what is waiting there, without blocking,
// finds it out before a statement is lost on it.
void ConnexionPg::retablirSiPerdue(pg_conn* c) {
    // Inside a transaction a reconnect would silently drop the work begun on the server, so
    // nothing is tried; the statement then fails and is reported.
    if (profondeur != 0)
        return;
    // The first read takes the server's farewell, the second meets the end of the connection.
    for (int lecture = 0; lecture < 2 && PQstatus(c) == CONNECTION_OK; ++lecture)
        PQconsumeInput(c);
    // PQreset reconnects with the same settings, the password given included. When it fails, the
    // status stays bad, and the next statement is reported as a lost connection.
    if (PQstatus(c) != CONNECTION_OK)
        PQreset(c);
}

ResultatPg ConnexionPg::executer(const QString& sql,
                                 const std::vector<std::optional<QString>>& valeurs) {
    pg_conn* c = connexion();
    retablirSiPerdue(c);
    // The reserve keeps the vector from reallocating while pointers into its elements are taken
    // below.
    std::vector<QByteArray> octets;
    octets.reserve(valeurs.size());
    std::vector<const char*> pointeurs;
    for (const auto& v : valeurs) {
        // nullopt becomes a null pointer, which the server takes as SQL NULL; an empty QString
        // becomes ''.
        octets.push_back(v ? v->toUtf8() : QByteArray());
        pointeurs.push_back(v ? octets.back().constData() : nullptr);
    }
    // Parameters are sent as text with types left to the server to infer, and the result comes
    // back as text.
    ResultatPg resultat(PQexecParams(c, sql.toUtf8().constData(), int(pointeurs.size()), nullptr,
                                     pointeurs.data(), nullptr, nullptr, 0));
    const auto etat = PQresultStatus(resultat.get());
    // libpq reads a null result as a fatal error, so an allocation failure also ends in echouer.
    if (etat != PGRES_COMMAND_OK && etat != PGRES_TUPLES_OK)
        echouer(resultat.get());
    return resultat;
}

void ConnexionPg::parcourir(const QString& sql,
                            const std::function<void(pg_result* ligne)>& chaqueLigne) {
    pg_conn* c = connexion();
    retablirSiPerdue(c);
    // Single-row mode hands over each row as its own result, so a large table is never held whole
    // in memory; a failure to send reports with no result.
    if (!PQsendQueryParams(c, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(c))
        echouer(nullptr);
    // Every result must be read before the connection takes another statement, even after a
    // failure or an exception from the caller.
    std::exception_ptr interrompu;
    ResultatPg echec;
    // PQgetResult returns null once the query is over; each result is freed by ResultatPg at the
    // end of its turn.
    while (ResultatPg r{PQgetResult(c)}) {
        const auto etat = PQresultStatus(r.get());
        // After a caller's exception or a failure, later rows are still read so the connection
        // stays usable, but they are not passed on.
        if (etat == PGRES_SINGLE_TUPLE && !interrompu && !echec) {
            try {
                chaqueLigne(r.get());
            } catch (...) {
                interrompu = std::current_exception();
                // Cancelling asks the server to stop sending rows; the loop still reads what is
                // left until the end.
                PQrequestCancel(c);
            }
        } else if (etat != PGRES_SINGLE_TUPLE && etat != PGRES_TUPLES_OK && !echec) {
            // Only the first failure is kept. A cancel that follows a caller's exception also ends
            // in a failure, but the caller's exception is rethrown first.
            echec = std::move(r);
        }
    }
    if (interrompu)
        std::rethrow_exception(interrompu);
    if (echec)
        echouer(echec.get());
}

// PQescapeIdentifier doubles inner quotes and wraps the name: ab"c becomes "ab""c". It needs the
// open connection for its encoding, and returns null for a name it cannot quote.
QString ConnexionPg::citer(const QString& identifiant) const {
    const QByteArray octets = identifiant.toUtf8();
    char* cite = PQescapeIdentifier(connexion(), octets.constData(), std::size_t(octets.size()));
    if (!cite)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le nom %1 ne peut pas servir sur le serveur.")
                               .arg(guillemets(identifiant)));
    const QString resultat = QString::fromUtf8(cite);
    PQfreemem(cite);
    return resultat;
}

// ---------------------------------------------------------------------------------------------

EcriturePg::EcriturePg(ConnexionPg& cx) : cx_(cx), niveau_(cx.profondeur) {
    cx_.executer(niveau_ == 0 ? QStringLiteral("BEGIN")
                              : QStringLiteral("SAVEPOINT miravel_%1").arg(niveau_));
    ++cx_.profondeur;
}

// Runs its undo only when valider did not finish. The depth is given back first, then the undo for
// this level is sent; any error from it is dropped.
EcriturePg::~EcriturePg() {
    if (fini_)
        return;
    --cx_.profondeur;
    try {
        cx_.executer(niveau_ == 0 ? QStringLiteral("ROLLBACK")
                                  : QStringLiteral("ROLLBACK TO SAVEPOINT miravel_%1; RELEASE "
                                                   "SAVEPOINT miravel_%1")
                                        .arg(niveau_));
    } catch (...) {
        // A connection lost undoes the transaction on the server by itself.
    }
}

// When the COMMIT or RELEASE throws, neither the depth nor fini_ changes, so the destructor still
// gives the depth back and sends the undo.
void EcriturePg::valider() {
    cx_.executer(niveau_ == 0 ? QStringLiteral("COMMIT")
                              : QStringLiteral("RELEASE SAVEPOINT miravel_%1").arg(niveau_));
    --cx_.profondeur;
    fini_ = true;
}

// ---------------------------------------------------------------------------------------------

std::vector<DefinitionChamp> champsDeTablePg(ConnexionPg& cx, const QString& table) {
    // Reads columns of the table in the current schema only. System columns (attnum not above 0)
    // and dropped columns are left out, the order is the columns' own, and the hidden key is
    // removed.
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                       "JOIN pg_class c ON c.oid = a.attrelid WHERE c.relname = $1 AND "
                       "c.relnamespace = current_schema()::regnamespace AND a.attnum > 0 AND NOT "
                       "a.attisdropped ORDER BY a.attnum"),
        {table});
    std::vector<DefinitionChamp> champs;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        if (!estCleCachee(texte(r.get(), i, 0)))
            champs.push_back(definitionPg(texte(r.get(), i, 0), texte(r.get(), i, 1)));
    return champs;
}

namespace {

// True when a relation of the marker's name exists in the current schema, whatever its kind.
bool tableMarqueExiste(ConnexionPg& cx) {
    return PQntuples(cx.executer(QStringLiteral("SELECT 1 FROM pg_class WHERE relname = $1 AND "
                                                "relnamespace = current_schema()::regnamespace"),
                                 {kTableMarque})
                         .get()) > 0;
}

ErreurMoteur pasUneEnquetePartagee(const QString& nom, const QString& raison) {
    return ErreurMoteur(ErreurMoteur::Nature::PasUneBase,
                        QStringLiteral("La base %1 n'est pas une enquête Miravel : %2.")
                            .arg(guillemets(nom), raison));
}

// The marker: one row, the program and the version of the tables.
void verifierMarque(ConnexionPg& cx) {
    // Three checks in order: the marker table exists; it holds exactly one row whose application
    // is "Miravel"; and its version is not above kVersionSchema.
    if (!tableMarqueExiste(cx))
        throw pasUneEnquetePartagee(cx.nom(), QStringLiteral("elle ne porte pas la marque de "
                                                             "Miravel"));
    const ResultatPg r = cx.executer(
        QStringLiteral("SELECT application, version FROM %1").arg(cx.citer(kTableMarque)));
    if (PQntuples(r.get()) != 1 || texte(r.get(), 0, 0) != QLatin1String("Miravel"))
        throw pasUneEnquetePartagee(cx.nom(), QStringLiteral("sa marque est celle d'un autre "
                                                             "programme"));
    if (texte(r.get(), 0, 1).toInt() > kVersionSchema)
        throw pasUneEnquetePartagee(cx.nom(), QStringLiteral("elle a été faite par une version "
                                                             "plus récente de Miravel"));
}

// The rows of a table, by their hidden key, on the server.
class AccesTablePg final : public AccesTable {
public:
    // The table and key names are quoted once here; t_ and k_ serve every query of this object.
    AccesTablePg(std::shared_ptr<ConnexionPg> cx, QString table)
        : cx_(std::move(cx)), table_(std::move(table)), t_(cx_->citer(table_)),
          k_(cx_->citer(kCleCachee)) {}

    void verifierOuverte() const override { cx_->verifierOuverte(); }
    std::optional<long long> premiere() override {
        // In each template %1 is the quoted table and %2 the quoted key, filled in by cle.
        return cle(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 LIMIT 1"), {});
    }
    std::optional<long long> derniere() override {
        return cle(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 DESC LIMIT 1"), {});
    }
    std::optional<long long> suivante(long long c) override {
        // The key goes as a text parameter, never pasted into the statement.
        return cle(QStringLiteral("SELECT %2 FROM %1 WHERE %2 > $1 ORDER BY %2 LIMIT 1"),
                   {QString::number(c)});
    }
    std::optional<long long> precedente(long long c) override {
        return cle(QStringLiteral("SELECT %2 FROM %1 WHERE %2 < $1 ORDER BY %2 DESC LIMIT 1"),
                   {QString::number(c)});
    }
    bool existe(long long c) override {
        return cle(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = $1"), {QString::number(c)})
            .has_value();
    }
    // The count comes back as text and is converted here.
    long long compter() override {
        const ResultatPg r = cx_->executer(QStringLiteral("SELECT count(*) FROM %1").arg(t_));
        return texte(r.get(), 0, 0).toLongLong();
    }
    std::vector<DefinitionChamp> champs() override { return champsDeTablePg(*cx_, table_); }

    // Each column other than the hidden key becomes a (name, text) pair, and NULL becomes an empty
    // text. Date columns are recognized by their type OID and turned from yyyy-mm-dd into
    // dd/mm/yyyy.
    std::optional<Ligne> lire(long long c) override {
        const ResultatPg r = cx_->executer(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = $1").arg(t_, k_), {QString::number(c)});
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        Ligne ligne;
        for (int i = 0; i < PQnfields(r.get()); ++i) {
            const QString nom = QString::fromUtf8(PQfname(r.get(), i));
            if (estCleCachee(nom))
                continue;
            // Dates come as yyyy-mm-dd (datestyle ISO): shown as everywhere else.
            QString valeur = PQgetisnull(r.get(), 0, i) ? QString() : texte(r.get(), 0, i);
            if (PQftype(r.get(), i) == kOidDate)
                valeur = isoVersDate(valeur);
            ligne.emplace_back(nom, valeur);
        }
        return ligne;
    }

    // With no values the row gets defaults only, its key generated by the server. Otherwise each
    // value gets its own parameter in order: two values give ($1, $2).
    void inserer(const ValeursStockees& valeurs) override {
        if (valeurs.empty()) {
            cx_->executer(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t_));
            return;
        }
        QStringList colonnes, marques;
        std::vector<std::optional<QString>> parametres;
        for (const auto& [nom, valeur] : valeurs) {
            colonnes << cx_->citer(nom);
            marques << QStringLiteral("$%1").arg(parametres.size() + 1);
            parametres.push_back(valeur);
        }
        cx_->executer(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(t_, colonnes.join(QStringLiteral(", ")), marques.join(QStringLiteral(", "))),
            parametres);
    }

    // PQcmdTuples gives the count of rows touched as text; "0" means no row had that key.
    bool supprimer(long long c) override {
        const ResultatPg r = cx_->executer(
            QStringLiteral("DELETE FROM %1 WHERE %2 = $1").arg(t_, k_), {QString::number(c)});
        return QByteArray(PQcmdTuples(r.get())) != "0";
    }

    // Each answer written must still hold what this station showed: an answer changed on
    // another station meanwhile is never overwritten. Answers not written are not compared,
    // so two stations completing different answers of one fiche do not collide.
    bool mettreAJour(long long c, const ValeursStockees& valeurs, const Ligne* lue) override {
        // Parameters run in this order: the written values, then the key, then one per compared
        // answer. Two values a and b, both shown, give SET a = $1, b = $2 WHERE key = $3 AND
        // coalesce(a::text, '') = $4 AND coalesce(b::text, '') = $5.
        QStringList affectations, conditions;
        std::vector<std::optional<QString>> parametres;
        for (const auto& [nom, valeur] : valeurs) {
            parametres.push_back(valeur);
            affectations << QStringLiteral("%1 = $%2").arg(cx_->citer(nom)).arg(parametres.size());
        }
        parametres.push_back(QString::number(c));
        const auto indexCle = parametres.size();
        if (lue)
            for (const auto& [nom, valeur] : valeurs) {
                const auto* montree =
                    trouverParNom(*lue, nom, [](const auto& v) { return v.first; });
                if (!montree)
                    continue;
                // The shown text goes back into the form the server holds, since a date column
                // cast to text reads as yyyy-mm-dd under datestyle ISO.
                parametres.push_back(stockeeDepuisMontree(nom, montree->second));
                conditions << QStringLiteral("coalesce(%1::text, '') = $%2")
                                  .arg(cx_->citer(nom))
                                  .arg(parametres.size());
            }
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE %3 = $%4%5")
                .arg(t_, affectations.join(QStringLiteral(", ")), k_)
                .arg(indexCle)
                .arg(conditions.isEmpty()
                         ? QString()
                         : QStringLiteral(" AND ") + conditions.join(QStringLiteral(" AND ")));
        const ResultatPg r = cx_->executer(sql, parametres);
        if (QByteArray(PQcmdTuples(r.get())) != "0")
            return true;
        // No row updated means one of two things. Without a comparison, or when the key no longer
        // exists, the row is gone and false is returned. Otherwise the row is there but a compared
        // answer differs, and that is reported.
        if (!lue || !existe(c))
            return false; // the row has gone meanwhile
        throw modifieeAilleurs(c, valeurs, *lue);
    }

    void liberer() noexcept override {}

private:
    // The OID PostgreSQL gives its built-in date type.
    static constexpr unsigned kOidDate = 1082;

    // The first column of the first row is read as a key; no row gives nothing.
    std::optional<long long> cle(const QString& modele,
                                 const std::vector<std::optional<QString>>& p) {
        const ResultatPg r = cx_->executer(modele.arg(t_, k_), p);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return texte(r.get(), 0, 0).toLongLong();
    }

    // The shown text as the server holds it, for the comparison ("" for NULL).
    QString stockeeDepuisMontree(const QString& nom, const QString& montree) {
        const auto definitions = champs();
        const DefinitionChamp* champ = trouverChamp(definitions, nom);
        if (champ && champ->type == TypeChamp::Date && !montree.isEmpty())
            return dateVersIso(montree).value_or(montree);
        return montree;
    }

    // Names the first answer another station changed, with the value it holds now.
    ErreurMoteur modifieeAilleurs(long long c, const ValeursStockees& valeurs, const Ligne& lue) {
        // The row is read again as it stands now; when it has gone meanwhile, nothing matches
        // below and the general message is used.
        const auto maintenant = lire(c).value_or(Ligne{});
        for (const auto& [nom, valeur] : valeurs) {
            const auto* avant = trouverParNom(lue, nom, [](const auto& v) { return v.first; });
            const auto* apres =
                trouverParNom(maintenant, nom, [](const auto& v) { return v.first; });
            // Only written answers present in both readings are compared, in their shown form; the
            // first one that differs is named, and an empty value shows as « » (vide).
            if (avant && apres && avant->second != apres->second)
                return ErreurMoteur(
                    ErreurMoteur::Nature::ModifieeAilleurs,
                    QStringLiteral("La réponse à %1 a été changée sur un autre poste pendant "
                                   "votre saisie : elle vaut maintenant %2. Votre saisie n'est pas "
                                   "enregistrée ; la fiche montre ce que le serveur contient.")
                        .arg(guillemets(nom), apres->second.isEmpty() ? QStringLiteral("« » (vide)")
                                                                      : guillemets(apres->second)));
        }
        return ErreurMoteur(ErreurMoteur::Nature::ModifieeAilleurs,
                            QStringLiteral("Cette fiche a été changée sur un autre poste pendant "
                                           "votre saisie : votre saisie n'est pas enregistrée."));
    }

    std::shared_ptr<ConnexionPg> cx_;
    QString table_, t_, k_;
};

} // namespace

BasePostgres::BasePostgres(std::shared_ptr<ConnexionPg> cx) : cx_(std::move(cx)) {}

// Record sets are closed before the connection they share.
BasePostgres::~BasePostgres() {
    cx_->fermerTous();
    cx_->fermer();
}

// The marker is checked before the object exists. On a refusal the only owner of the connection
// goes away, and its destructor closes it.
std::unique_ptr<BasePostgres> BasePostgres::ouvrir(const QString& adresse) {
    auto cx = std::make_shared<ConnexionPg>(adresse);
    verifierMarque(*cx);
    return std::unique_ptr<BasePostgres>(new BasePostgres(std::move(cx)));
}

// The whole creation is one transaction: the emptiness check, the marker table and its row.
// Anything thrown undoes it through the EcriturePg destructor. Relkinds r, p, v, m and f are
// tables, partitioned tables, views, materialized views and foreign tables.
std::unique_ptr<BasePostgres> BasePostgres::creer(const QString& adresse) {
    auto cx = std::make_shared<ConnexionPg>(adresse);
    EcriturePg ecriture(*cx);
    const ResultatPg tables = cx->executer(
        QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = "
                       "current_schema()::regnamespace AND relkind IN ('r', 'p', 'v', 'm', 'f')"));
    if (texte(tables.get(), 0, 0).toLongLong() > 0)
        throw ErreurMoteur(ErreurMoteur::Nature::FichierExiste,
                           QStringLiteral("La base %1 contient déjà des tables : une enquête ne "
                                          "se crée que dans une base vide.")
                               .arg(guillemets(cx->nom())));
    cx->executer(QStringLiteral("CREATE TABLE %1 (application text NOT NULL, version integer NOT "
                                "NULL)")
                     .arg(cx->citer(kTableMarque)));
    cx->executer(
        QStringLiteral("INSERT INTO %1 VALUES ('Miravel', $1)").arg(cx->citer(kTableMarque)),
        {QString::number(kVersionSchema)});
    ecriture.valider();
    return std::unique_ptr<BasePostgres>(new BasePostgres(std::move(cx)));
}

// Each use goes through this check, so a closed survey throws instead of reaching a null
// connection.
ConnexionPg& BasePostgres::cx() const {
    cx_->verifierOuverte();
    return *cx_;
}

QString BasePostgres::nomFichier() const {
    return cx_->adresse();
}

// The marker table is never matched. "relname <> $1" is false for the exact name, and false sorts
// first. Asked "QUESTION" with "Question" and "QUESTION" present, it gives "QUESTION".
std::optional<QString> BasePostgres::nomExact(const QString& table) const {
    // The exact name first, then the same name in another letter case, as a file's tables.
    const ResultatPg r = cx().executer(
        QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = "
                       "current_schema()::regnamespace AND relkind IN ('r', 'p') AND relname <> $2 "
                       "AND lower(relname) = lower($1) ORDER BY relname <> $1 LIMIT 1"),
        {table, kTableMarque});
    if (PQntuples(r.get()) == 0)
        return std::nullopt;
    return texte(r.get(), 0, 0);
}

QString BasePostgres::tableExacte(const QString& table) const {
    auto nom = nomExact(table);
    if (!nom)
        throw tableInconnue(table);
    return *nom;
}

// A table of that name in any letter case is refused. The name's UTF-8 byte count must fit the
// server: 32 two-byte accented letters make 64 bytes and are refused. The table starts with only
// the hidden identity key; the columns come through appendField.
void BasePostgres::Execute(const QString& sql) {
    const QString nom = tableACreer(sql);
    if (nomExact(nom))
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 existe déjà.").arg(guillemets(nom)));
    if (nom.toUtf8().size() > kOctetsIdentifiantMax)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le nom de table %1 est trop long pour le serveur.")
                               .arg(guillemets(nom)));
    cx().executer(QStringLiteral("CREATE TABLE %1 (%2 bigint GENERATED ALWAYS AS IDENTITY PRIMARY "
                                 "KEY)")
                      .arg(cx().citer(nom), cx().citer(kCleCachee)));
}

// Sorted without regard to case; the marker table is left out.
QStringList BasePostgres::tables() const {
    const ResultatPg r =
        cx().executer(QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = "
                                     "current_schema()::regnamespace AND relkind IN ('r', 'p') "
                                     "AND relname <> $1 ORDER BY lower(relname)"),
                      {kTableMarque});
    QStringList noms;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        noms << texte(r.get(), i, 0);
    return noms;
}

bool BasePostgres::tableExiste(const QString& table) const {
    return nomExact(table).has_value();
}

std::vector<DefinitionChamp> BasePostgres::Fields(const QString& table) const {
    return champsDeTablePg(cx(), tableExacte(table));
}

// The common checks of verifierNouveauChamp run before the length check. A date field becomes a
// date column, and any other field a varchar of the field's size.
void BasePostgres::appendField(const QString& table, const DefinitionChamp& champ) {
    const QString exacte = tableExacte(table);
    verifierNouveauChamp(exacte, champ, Fields(exacte));
    if (champ.nom.toUtf8().size() > kOctetsIdentifiantMax)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le nom %1 est trop long pour une enquête partagée : le "
                                          "serveur n'en garde que %2 octets (environ %2 lettres "
                                          "sans accent). Raccourcissez-le.")
                               .arg(guillemets(champ.nom))
                               .arg(kOctetsIdentifiantMax));
    const QString type = champ.type == TypeChamp::Date
                             ? QStringLiteral("date")
                             : QStringLiteral("varchar(%1)").arg(champ.taille);
    changerStructure(QStringLiteral("d'ajouter la question %1").arg(guillemets(champ.nom)),
                     QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                         .arg(cx().citer(exacte), cx().citer(champ.nom), type));
}

// Questions are columns of the fiches: only the survey's owner account may change them, the
// clerks' accounts read and write rows. A refusal says so rather than a bare "no right".
void BasePostgres::changerStructure(const QString& action, const QString& sql) {
    // Only a privilege refusal is reworded; any other error goes on unchanged.
    try {
        cx().executer(sql);
    } catch (const ErreurMoteur& e) {
        if (e.nature() != ErreurMoteur::Nature::LectureSeule)
            throw;
        throw ErreurMoteur(ErreurMoteur::Nature::LectureSeule,
                           QStringLiteral("Le serveur refuse %1 dans %2 : ajouter ou supprimer "
                                          "une question change les fiches de l'enquête, ce que "
                                          "seul le compte de son responsable peut faire. Votre "
                                          "compte peut saisir les fiches et les listes ; "
                                          "demandez cette question au responsable de l'enquête.")
                               .arg(action, guillemets(cx().nom())));
    }
}

// The column dropped is named as the table holds it, from the matched definition, not as it was
// asked for.
void BasePostgres::deleteField(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = trouverChamp(champs, champ);
    if (!trouve)
        throw champInconnu(exacte, champ);
    changerStructure(QStringLiteral("de supprimer la question %1").arg(guillemets(trouve->nom)),
                     QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                         .arg(cx().citer(exacte), cx().citer(trouve->nom)));
}

std::optional<QString> BasePostgres::refusValeur(const QString& table, const QString& champ,
                                                 const QString& valeur) const {
    const QString exacte = tableExacte(table);
    return refusDeValeur(exacte, Fields(exacte), champ, valeur);
}

// The record set and its table access share this base's connection.
std::unique_ptr<Recordset> BasePostgres::OpenRecordset(const QString& table) {
    const QString exacte = tableExacte(table);
    return std::make_unique<RecordsetMoteur>(cx_, std::make_unique<AccesTablePg>(cx_, exacte),
                                             exacte);
}

// Each field asked for is resolved before anything is sent, so an unknown one throws with no query
// under way. Values come in the asked order and rows in key order; dates are shown as dd/mm/yyyy.
void BasePostgres::parcourir(const QString& table, const QStringList& champs,
                             const std::function<void(const QStringList& valeurs)>& ligne) {
    const QString exacte = tableExacte(table);
    const std::vector<DefinitionChamp> definitions = Fields(exacte);
    QStringList colonnes;
    std::vector<bool> dates;
    for (const QString& nom : champs) {
        const DefinitionChamp* trouve = trouverChamp(definitions, nom);
        if (!trouve)
            throw champInconnu(exacte, nom);
        colonnes.append(cx().citer(trouve->nom));
        dates.push_back(trouve->type == TypeChamp::Date);
    }
    // Without a field asked for, each row is still one (empty) line: the count of rows matters.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                            .arg(colonnes.isEmpty() ? QStringLiteral("NULL") : colonnes.join(u','),
                                 cx().citer(exacte), cx().citer(kCleCachee));
    QStringList valeurs;
    cx().parcourir(sql, [&](pg_result* r) {
        // One list serves every row, cleared each time, so the callback must copy what it keeps.
        valeurs.clear();
        for (int i = 0; i < colonnes.size(); ++i) {
            QString v = PQgetisnull(r, 0, i) ? QString() : texte(r, 0, i);
            if (dates[size_t(i)] && !v.isEmpty())
                v = isoVersDate(v);
            valeurs << v;
        }
        ligne(valeurs);
    });
}

// The set trimmed is space, tab, newline, vertical tab, form feed and carriage return. A NULL
// answer gives NULL from btrim, which the WHERE test does not count either.
long long BasePostgres::compterRenseignes(const QString& table, const QString& champ) {
    const QString exacte = tableExacte(table);
    const auto champs = Fields(exacte);
    const DefinitionChamp* trouve = trouverChamp(champs, champ);
    if (!trouve)
        throw champInconnu(exacte, champ);
    // The blanks QString::trimmed() takes away: an answer of blanks shows as none.
    const ResultatPg r = cx().executer(
        QStringLiteral("SELECT count(*) FROM %1 WHERE btrim(%2::text, E' \\t\\n\\x0B\\f\\r') <> ''")
            .arg(cx().citer(exacte), cx().citer(trouve->nom)));
    return texte(r.get(), 0, 0).toLongLong();
}

// When travail throws, ecriture is destroyed without valider and sends its undo. Inside another
// write this becomes a savepoint.
void BasePostgres::enTransaction(const std::function<void()>& travail) {
    EcriturePg ecriture(cx());
    travail();
    ecriture.valider();
}

// "t" when the session's transactions are read-only or the account may not insert into
// QUESTIONNAIRE. The exact upper-case name is quoted for to_regclass; a missing table gives NULL,
// which coalesce turns into false.
bool BasePostgres::lectureSeule() const {
    const ResultatPg r = cx().executer(
        QStringLiteral("SELECT current_setting('transaction_read_only') = 'on' OR "
                       "coalesce(NOT has_table_privilege(to_regclass($1), 'INSERT'), false)"),
        {cx().citer(QStringLiteral("QUESTIONNAIRE"))});
    return texte(r.get(), 0, 0) == QLatin1String("t");
}

// The server keeps its own pages sound; what is checked is that the survey is still one.
QStringList BasePostgres::verifierIntegrite() {
    // Returns an empty list: no problem is reported beyond what verifierMarque throws.
    verifierMarque(cx());
    return {};
}

// A snapshot: every table read in one transaction that sees the survey as it stood at its
// start, whatever other stations write meanwhile, into a new survey file.
void BasePostgres::copierVers(const QString& cible, const QString& nomAffiche) {
    // Refused inside a write, since the snapshot opens a transaction of its own.
    if (cx().profondeur != 0)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La copie %1 ne peut pas se faire au milieu d'une "
                                          "écriture.")
                               .arg(guillemets(nomAffiche)));
    // The target is created before the snapshot begins; any failure from here on removes it and
    // its journal.
    auto copie = Database::CreateDatabase(cible, nomAffiche);
    try {
        cx().executer(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        // The raised depth keeps retablirSiPerdue from reconnecting in the middle of the snapshot,
        // which would lose its view.
        ++cx().profondeur;
        copierTables(*this, *copie);
        --cx().profondeur;
        cx().executer(QStringLiteral("COMMIT"));
        copie->Close();
    } catch (...) {
        // The depth is set back to 0 whatever it was, and one ROLLBACK ends the whole transaction.
        if (cx_->profondeur > 0) {
            cx_->profondeur = 0;
            try {
                cx_->executer(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // A connection lost has ended the transaction on the server by itself.
            }
        }
        // The copy is closed before its files are removed.
        copie.reset();
        disque::supprimer(cible);
        disque::supprimer(cible + QStringLiteral("-journal"));
        throw;
    }
}

// A connection already closed is left alone. Record sets close through fermerTousApresEcriture
// before the connection itself.
void BasePostgres::Close() {
    if (!cx_->ouverte())
        return;
    cx_->fermerTousApresEcriture();
    cx_->fermer();
}

} // namespace miravel::moteur

namespace miravel {

// Only these two prefixes, in any letter case, mark a shared survey; any other name is opened as a
// SQLite file.
bool estEnquetePartagee(const QString& nom) {
    return nom.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           nom.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

} // namespace miravel
