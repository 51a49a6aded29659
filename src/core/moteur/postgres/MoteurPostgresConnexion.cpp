// The connection to a shared survey's server: connecting (a password asked for when the
// server wants one), statements with bound values, the server's refusals in French, and the
// transactions.

#include "MoteurPostgresInterne.h"
#include "Textes.h"

#include <QHash>
#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>

namespace miravel::moteur {

namespace {

// The survey as messages name it, from what the connection reached: a service file or the
// environment may have given what the address does not.
QString nomAffiche(pg_conn* connexion, const QString& adresse) {
    AdresseServeur lue = lireAdresse(adresse).value_or(AdresseServeur{});
    if (connexion && PQdb(connexion))
        lue.base = QString::fromUtf8(PQdb(connexion));
    if (connexion && PQhost(connexion))
        lue.hote = QString::fromUtf8(PQhost(connexion));
    return lue.nomDansLesMessages();
}

constexpr auto kAttendreLeServeur = "réessayez quand le serveur répondra";

// How far a connection went before it failed, which tells a server out of reach from one that
// refused, whatever language libpq and the server speak.
struct Tentative {
    pg_conn* connexion = nullptr;
    bool serveurAtteint = false; // a server took the connection
    bool delaiEcoule = false;    // and, reached or not, it did not answer in time
};

// Why a connection failed, and what to do: waiting helps only a server out of reach, not one
// that refuses.
struct CauseDeConnexion {
    QString cause;
    QString conseil = QString::fromUtf8(kAttendreLeServeur);
};

// The connection is asked to give a server's refusal as its SQLSTATE alone (below): each line
// of such a refusal ends with the severity, two blanks and the five-character code. Nothing
// else of the message is read, so no translation changes what is understood.
QString etatDuRefus(pg_conn* connexion) {
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5})$"));
    QString etat;
    for (const QString& ligne : QString::fromUtf8(PQerrorMessage(connexion)).split(u'\n'))
        if (const auto trouve = code.match(ligne); trouve.hasMatch())
            etat = trouve.captured(1);
    return etat;
}

// Whether every server the connection named is a host name the network does not know: asked
// of the resolver itself, since libpq only says so in words. A name the resolver could not
// look up for now (EAI_AGAIN) is no proof; numeric addresses and sockets are never unknown.
bool nomDeServeurInconnu(pg_conn* connexion) {
    QString hotes, adresseNumerique;
    PQconninfoOption* options = PQconninfo(connexion);
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, "host") == 0 && o->val)
            hotes = QString::fromUtf8(o->val);
        else if (qstrcmp(o->keyword, "hostaddr") == 0 && o->val)
            adresseNumerique = QString::fromUtf8(o->val);
    }
    if (options)
        PQconninfoFree(options);
    if (!adresseNumerique.isEmpty() || hotes.isEmpty())
        return false;
    for (const QString& hote : hotes.split(u',')) {
        if (hote.isEmpty() || hote.startsWith(u'/') || hote.startsWith(u'@'))
            return false;
        addrinfo indices{};
        indices.ai_socktype = SOCK_STREAM;
        addrinfo* trouvees = nullptr;
        const int reponse = ::getaddrinfo(hote.toUtf8().constData(), nullptr, &indices, &trouvees);
        if (trouvees)
            ::freeaddrinfo(trouvees);
        if (reponse != EAI_NONAME)
            return false;
    }
    return true;
}

CauseDeConnexion causeDuRefus(const QString& etat) {
    const QString voirLeResponsable = QStringLiteral("voyez-le avec le responsable du serveur");
    if (etat == QLatin1String("3D000"))
        return {QStringLiteral("cette base n'existe pas sur le serveur"),
                QStringLiteral("vérifiez le nom de la base dans l'adresse de l'enquête")};
    // The server answers a wrong password and an unknown account alike, on purpose.
    if (etat == QLatin1String("28P01"))
        return {QStringLiteral("le serveur a refusé l'identification"),
                QStringLiteral("vérifiez le compte et le mot de passe")};
    if (etat == QLatin1String("28000"))
        return {QStringLiteral("le serveur n'accepte pas ce compte depuis ce poste (compte "
                               "inconnu, ou poste non admis)"),
                QStringLiteral("vérifiez le compte dans l'adresse de l'enquête ; s'il est juste, "
                               "voyez-le avec le responsable du serveur")};
    if (etat == QLatin1String("42501"))
        return {QStringLiteral("ce compte n'a pas le droit d'ouvrir cette base"),
                voirLeResponsable};
    if (etat == QLatin1String("55000"))
        return {QStringLiteral("cette base n'accepte aucune connexion pour l'instant"),
                voirLeResponsable};
    if (etat.startsWith(QLatin1String("53")))
        return {QStringLiteral("le serveur a atteint le nombre de connexions qu'il accepte"),
                QStringLiteral("réessayez dans un instant, ou voyez-le avec le responsable du "
                               "serveur")};
    if (etat == QLatin1String("57P03"))
        return {QStringLiteral("le serveur est en train de démarrer ou de s'arrêter")};
    return {QStringLiteral("le serveur a refusé la connexion"),
            QStringLiteral("vérifiez l'adresse de l'enquête ; si elle est juste, voyez-le avec "
                           "le responsable du serveur")};
}

CauseDeConnexion causeDeConnexion(const Tentative& tentative) {
    pg_conn* connexion = tentative.connexion;
    if (PQconnectionNeedsPassword(connexion))
        return {QStringLiteral("le serveur demande un mot de passe, que ni ~/.pgpass ni "
                               "PGPASSFILE ne donnent"),
                QStringLiteral("mettez-le dans le fichier ~/.pgpass")};
    if (tentative.delaiEcoule)
        return {QStringLiteral("le serveur n'a pas répondu à temps")};
    if (tentative.serveurAtteint) {
        if (const QString etat = etatDuRefus(connexion); !etat.isEmpty())
            return causeDuRefus(etat);
        // Reached, then left without a refusal: the encrypted link, or the server ending.
        return {QStringLiteral("le serveur a interrompu la connexion avant de l'accepter"),
                QStringLiteral("réessayez dans un instant ; si cela dure, voyez-le avec le "
                               "responsable du serveur (connexion chiffrée TLS)")};
    }
    if (nomDeServeurInconnu(connexion))
        return {QStringLiteral("le nom du serveur est inconnu du réseau"),
                QStringLiteral("vérifiez le nom du serveur dans l'adresse de l'enquête")};
    return {QStringLiteral("le serveur ne répond pas (il est arrêté, ou le réseau est coupé)")};
}

DemandeMotDePasse& demandeMotDePasse() {
    static DemandeMotDePasse demande;
    return demande;
}

// The passwords the user typed, by address: in memory only, never written anywhere.
QHash<QString, QByteArray>& motsDePasseDonnes() {
    static QHash<QString, QByteArray> donnes;
    return donnes;
}

std::optional<QByteArray> motDePasseDonne(const QString& adresse) {
    const auto& donnes = motsDePasseDonnes();
    const auto donne = donnes.constFind(adresse);
    return donne == donnes.constEnd() ? std::nullopt : std::optional(*donne);
}

// What the server says outside any statement comes here. A FATAL message is the server ending
// the connection (restarted, or by its administrator): counted, on the thread that read it, so
// that the reader knows the connection is over even before its socket is closed.
thread_local int finsAnnoncees = 0;

void recevoirAvis(void*, const pg_result* avis) {
    const char* gravite = PQresultErrorField(avis, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (gravite && (qstrcmp(gravite, "FATAL") == 0 || qstrcmp(gravite, "PANIC") == 0))
        ++finsAnnoncees;
}

// Whether the connection has got past the network to a server: from CONNECTION_MADE on.
bool serveurAtteint(ConnStatusType etat) {
    return etat != CONNECTION_OK && etat != CONNECTION_BAD && etat != CONNECTION_STARTED &&
           etat != CONNECTION_NEEDED;
}

// Waits until the connection's socket is ready as libpq asked; false once `echeance` passed.
// (On Windows: WSAPoll.)
bool attendreLaSocket(int socket, bool lecture, std::chrono::steady_clock::time_point echeance) {
    for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            echeance - std::chrono::steady_clock::now());
        if (reste.count() <= 0)
            return false;
        pollfd attente{socket, short(lecture ? POLLIN : POLLOUT), 0};
        const int pretes = ::poll(&attente, 1, int(reste.count()));
        if (pretes > 0)
            return true;
        if (pretes < 0 && errno != EINTR)
            return true; // libpq meets the same fault on the socket and says it
    }
}

// Each server, or each of its addresses, gets this long to answer.
constexpr std::chrono::seconds kDelaiDeConnexion{10};

// The address is expanded first; the settings after it hold whatever it says, but for a
// password typed by the user, which comes last. Step by step, to know how far it went.
Tentative tenter(const QByteArray& dsn, const std::optional<QByteArray>& motDePasse) {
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
    Tentative tentative;
    pg_conn* c = tentative.connexion = PQconnectStartParams(cles, valeurs, 1);
    if (!c)
        return tentative;
    // The server's own words (in English: "terminating connection...") never reach the
    // terminal; what they mean comes back as a French error.
    PQsetNoticeReceiver(c, recevoirAvis, nullptr);
    PQsetErrorVerbosity(c, PQERRORS_SQLSTATE);
    auto etape = PGRES_POLLING_WRITING;
    int socket = -1;
    auto echeance = std::chrono::steady_clock::now();
    while (PQstatus(c) != CONNECTION_BAD && etape != PGRES_POLLING_OK &&
           etape != PGRES_POLLING_FAILED) {
        tentative.serveurAtteint = tentative.serveurAtteint || serveurAtteint(PQstatus(c));
        if (PQsocket(c) != socket) { // another server or address: its own time
            socket = PQsocket(c);
            echeance = std::chrono::steady_clock::now() + kDelaiDeConnexion;
        }
        if (!attendreLaSocket(socket, etape == PGRES_POLLING_READING, echeance)) {
            tentative.delaiEcoule = true;
            break;
        }
        etape = PQconnectPoll(c);
    }
    if (PQstatus(c) == CONNECTION_OK)
        PQsetErrorVerbosity(c, PQERRORS_DEFAULT);
    return tentative;
}

pg_conn* connecter(const QByteArray& dsn, const std::optional<QByteArray>& motDePasse) {
    return tenter(dsn, motDePasse).connexion;
}

ErreurMoteur serveurInjoignable(const QString& nom, const QString& cause,
                                const QString& conseil = QString::fromUtf8(kAttendreLeServeur)) {
    return ErreurMoteur(
        ErreurMoteur::Nature::ServeurInjoignable,
        {QStringLiteral("Impossible de joindre l'enquête partagée %1").arg(guillemets(nom)), cause,
         QStringLiteral("Rien n'a été enregistré ; %1.").arg(conseil)});
}

ErreurMoteur enregistrementIncertain(const QString& nom) {
    return ErreurMoteur(ErreurMoteur::Nature::EnregistrementIncertain,
                        QStringLiteral("La connexion au serveur de l'enquête partagée %1 a été "
                                       "perdue pendant l'enregistrement : il est peut-être fait, "
                                       "peut-être pas. Vérifiez ce que contient l'enquête avant "
                                       "de recommencer, pour ne rien enregistrer deux fois.")
                            .arg(guillemets(nom)));
}

bool connexionCoupee(const QString& etat) {
    return etat.startsWith(QLatin1String("08")) || etat.startsWith(QLatin1String("57P"));
}

QString etatSql(pg_result* resultat) {
    const char* etat = resultat ? PQresultErrorField(resultat, PG_DIAG_SQLSTATE) : nullptr;
    return etat ? QString::fromLatin1(etat) : QString();
}

// The French words for a statement the server refused, by its SQLSTATE.
ErreurMoteur erreurServeur(const QString& etat, const QString& nom) {
    using N = ErreurMoteur::Nature;
    const QString cite = guillemets(nom);
    if (connexionCoupee(etat))
        return serveurInjoignable(nom, QStringLiteral("le serveur a coupé la connexion"));
    if (etat == QLatin1String("42501"))
        return ErreurMoteur(N::SansDroitDEcriture,
                            {QStringLiteral("Le serveur refuse cette opération sur %1").arg(cite),
                             QStringLiteral("votre compte n'en a pas le droit"),
                             QStringLiteral("Demandez-le au responsable de l'enquête.")});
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
    if (etat == QLatin1String("22021") || etat == QLatin1String("22P05"))
        return ErreurMoteur(N::Autre, QStringLiteral("Une valeur contient un caractère que le "
                                                     "serveur de %1 ne peut pas enregistrer.")
                                          .arg(cite));
    // A date field on a server is a date without a time of day; a file may hold dates with
    // their time (brought over from an Access survey).
    if (etat == QLatin1String("22007") || etat == QLatin1String("22008"))
        return ErreurMoteur(
            N::DateInvalide,
            {QStringLiteral("Le serveur de %1 refuse une date").arg(cite),
             QStringLiteral("il ne garde que des dates sans heure, et une fiche en a une avec son "
                            "heure (venue d'une enquête Access, par exemple)"),
             QStringLiteral("Gardez cette enquête en fichier, ou retapez ces dates sans heure.")});
    if (etat == QLatin1String("22001"))
        return ErreurMoteur(
            N::ValeurTropLongue,
            QStringLiteral("Une valeur est trop longue pour son champ dans %1.").arg(cite));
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
    // A rule the program does not know of (another program's constraint or trigger), or a
    // fault on this side that the server never saw: what to do is the same.
    if (etat.isEmpty())
        return ErreurMoteur(N::Autre,
                            QStringLiteral("L'opération sur l'enquête partagée %1 n'a pas pu "
                                           "aboutir, sans que le serveur en donne la raison. "
                                           "Réessayez ; si cela se répète, voyez-le avec le "
                                           "responsable du serveur.")
                                .arg(cite));
    return ErreurMoteur(N::Autre,
                        {QStringLiteral("Le serveur de l'enquête partagée %1 a refusé l'opération "
                                        "(code d'erreur %2)")
                             .arg(cite, etat),
                         {},
                         QStringLiteral("Si cela se répète, donnez ce code au responsable du "
                                        "serveur : une règle y a peut-être été ajoutée hors de "
                                        "Miravel.")});
}

} // namespace

QString textePg(pg_result* resultat, int ligne, int colonne) {
    return QString::fromUtf8(PQgetvalue(resultat, ligne, colonne),
                             PQgetlength(resultat, ligne, colonne));
}

DefinitionChamp definitionPg(const QString& nom, const QString& type) {
    if (type == QLatin1String("date"))
        return {nom, TypeChamp::Date, 0};
    // character varying(50); text or varchar without a size has no limit: 0.
    const qsizetype ouvrante = type.indexOf(u'(');
    const int taille = ouvrante < 0 ? 0 : type.mid(ouvrante + 1).chopped(1).toInt();
    return {nom, TypeChamp::Texte, taille};
}

void definirDemandeMotDePasse(DemandeMotDePasse demande) {
    demandeMotDePasse() = std::move(demande);
}

void LibererResultat::operator()(pg_result* r) const noexcept {
    PQclear(r);
}

ConnexionPg::ConnexionPg(const QString& adresse) : adresse_(adresse) {
    // A connection at rest may have been ended by the server meanwhile, its farewell not read
    // yet: an empty statement proves it alive before the caller's first one is lost on it.
    while ((connexion_ = prendreAuRepos(adresse))) {
        const ResultatPg reponse(PQexec(connexion_, ""));
        if (PQresultStatus(reponse.get()) == PGRES_EMPTY_QUERY &&
            PQstatus(connexion_) == CONNECTION_OK) {
            nom_ = nomAffiche(connexion_, adresse_);
            return;
        }
        PQfinish(connexion_);
    }
    const QByteArray dsn = adresse.toUtf8();
    auto& donnes = motsDePasseDonnes();
    const auto donne = motDePasseDonne(adresse);
    const bool avecDonne = donne.has_value();
    Tentative tentative = tenter(dsn, donne);
    connexion_ = tentative.connexion;
    nom_ = nomAffiche(connexion_, adresse_);
    const auto reessayer = [&](const std::optional<QByteArray>& motDePasse) {
        fermer();
        tentative = tenter(dsn, motDePasse);
        connexion_ = tentative.connexion;
    };
    const auto echouee = [this] {
        return !connexion_ || PQstatus(connexion_) != CONNECTION_OK;
    };
    // The password kept was refused (changed on the server meanwhile): forgotten, and asked
    // again below. A server out of reach never got to read it: it is kept for the next try.
    if (echouee() && avecDonne && connexion_ && PQconnectionUsedPassword(connexion_)) {
        donnes.remove(adresse);
        oublierAuRepos(adresse);
        reessayer(std::nullopt);
    }
    if (echouee() && connexion_ && PQconnectionNeedsPassword(connexion_) && demandeMotDePasse()) {
        if (const auto tape = demandeMotDePasse()(nom_); tape && !tape->isEmpty()) {
            const QByteArray motDePasse = tape->toUtf8();
            reessayer(motDePasse);
            if (!echouee())
                donnes.insert(adresse, motDePasse);
        }
    }
    if (echouee()) {
        const CauseDeConnexion cause = connexion_
                                           ? causeDeConnexion(tentative)
                                           : CauseDeConnexion{QStringLiteral("la mémoire manque")};
        fermer();
        throw serveurInjoignable(nom_, cause.cause, cause.conseil);
    }
    // With the password just typed, if any: the others are not asked for it again.
    preparerAuRepos(adresse, [dsn, motDePasse = motDePasseDonne(adresse)] {
        return connecter(dsn, motDePasse);
    });
}

ConnexionPg::~ConnexionPg() {
    fermer();
}

void ConnexionPg::fermer() noexcept {
    if (connexion_ && !rendreAuRepos(adresse_, connexion_))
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

void ConnexionPg::echouer(pg_result* resultat, bool enregistre) const {
    const QString etat = etatSql(resultat);
    if (etat == QLatin1String("42703") || etat == QLatin1String("42P01"))
        ++versionDesChamps;
    const bool coupee = PQstatus(connexion_) != CONNECTION_OK;
    if (enregistre && (coupee || connexionCoupee(etat)))
        throw enregistrementIncertain(nom_);
    if (coupee)
        throw serveurInjoignable(nom_, QStringLiteral("la connexion au serveur est perdue"));
    throw erreurServeur(etat, nom_);
}

bool ConnexionPg::perdue(pg_conn* c) {
    // The first read takes the server's farewell, the second meets the end of the connection,
    // unless the server's process is still ending: the farewell alone then says it.
    const int avant = finsAnnoncees;
    for (int lecture = 0; lecture < 2 && PQstatus(c) == CONNECTION_OK; ++lecture)
        PQconsumeInput(c);
    return PQstatus(c) != CONNECTION_OK || finsAnnoncees != avant;
}

// A connection lost (server restarted, network back) is tried once more before anything is
// sent: nothing was under way on it, outside a transaction. A server that ended the connection
// while it was idle has said so on the socket: reading what is waiting there, without blocking,
// finds it out before a statement is lost on it.
void ConnexionPg::retablirSiPerdue(pg_conn* c) {
    if (profondeur == 0 && perdue(c))
        PQreset(c);
}

namespace {

// Bound values as libpq takes them: UTF-8 texts, a null pointer for NULL, alive as long as this.
struct ParametresPg {
    explicit ParametresPg(const std::vector<std::optional<QString>>& valeurs) {
        octets.reserve(valeurs.size());
        for (const auto& v : valeurs) {
            octets.push_back(v ? v->toUtf8() : QByteArray());
            pointeurs.push_back(v ? octets.back().constData() : nullptr);
        }
    }
    std::vector<QByteArray> octets;
    std::vector<const char*> pointeurs;
};

} // namespace

ResultatPg ConnexionPg::executer(const QString& sql,
                                 const std::vector<std::optional<QString>>& valeurs,
                                 bool enregistre) {
    pg_conn* c = connexion();
    retablirSiPerdue(c);
    // A transaction whose connection the server has already ended is gone: a COMMIT sent now
    // could only fail, and nothing of it was made.
    if (enregistre && profondeur != 0 && perdue(c))
        throw serveurInjoignable(nom_, QStringLiteral("la connexion au serveur est perdue"));
    const ParametresPg parametres(valeurs);
    ResultatPg resultat(PQexecParams(c, sql.toUtf8().constData(), int(parametres.pointeurs.size()),
                                     nullptr, parametres.pointeurs.data(), nullptr, nullptr, 0));
    const auto etat = PQresultStatus(resultat.get());
    if (etat != PGRES_COMMAND_OK && etat != PGRES_TUPLES_OK)
        echouer(resultat.get(), enregistre);
    return resultat;
}

void ConnexionPg::parcourir(const QString& sql,
                            const std::function<void(pg_result* ligne)>& chaqueLigne,
                            const std::vector<std::optional<QString>>& valeurs) {
    pg_conn* c = connexion();
    retablirSiPerdue(c);
    const ParametresPg parametres(valeurs);
    if (!PQsendQueryParams(c, sql.toUtf8().constData(), int(parametres.pointeurs.size()), nullptr,
                           parametres.pointeurs.data(), nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(c))
        echouer(nullptr);
    // Every result must be read before the connection takes another statement, even after a
    // failure or an exception from the caller.
    std::exception_ptr interrompu;
    ResultatPg echec;
    while (ResultatPg r{PQgetResult(c)}) {
        const auto etat = PQresultStatus(r.get());
        if (etat == PGRES_SINGLE_TUPLE && !interrompu && !echec) {
            try {
                chaqueLigne(r.get());
            } catch (...) {
                interrompu = std::current_exception();
                PQrequestCancel(c);
            }
        } else if (etat != PGRES_SINGLE_TUPLE && etat != PGRES_TUPLES_OK && !echec) {
            echec = std::move(r);
        }
    }
    if (interrompu)
        std::rethrow_exception(interrompu);
    if (echec)
        echouer(echec.get());
}

void ConnexionPg::copierVersServeur(const QString& sql,
                                    const std::function<bool(QByteArray& bloc)>& remplir) {
    pg_conn* c = connexion();
    retablirSiPerdue(c);
    {
        const ResultatPg ouverture(PQexec(c, sql.toUtf8().constData()));
        if (PQresultStatus(ouverture.get()) != PGRES_COPY_IN)
            echouer(ouverture.get());
    }
    std::exception_ptr interrompu;
    bool envoye = true;
    try {
        QByteArray bloc;
        bool encore = true;
        while (encore && envoye) {
            bloc.truncate(0); // its memory kept for the next block
            encore = remplir(bloc);
            if (!bloc.isEmpty())
                envoye = PQputCopyData(c, bloc.constData(), int(bloc.size())) == 1;
        }
    } catch (...) {
        interrompu = std::current_exception();
    }
    // Ended with a reason, the COPY fails on the server and keeps none of its lines.
    PQputCopyEnd(c, interrompu ? "interrompue" : nullptr);
    ResultatPg echec;
    while (ResultatPg r{PQgetResult(c)})
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && !echec)
            echec = std::move(r);
    if (interrompu)
        std::rethrow_exception(interrompu);
    if (echec || !envoye)
        echouer(echec.get());
}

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

QString ConnexionPg::litteral(const QString& texte) const {
    const QByteArray octets = texte.toUtf8();
    char* cite = PQescapeLiteral(connexion(), octets.constData(), std::size_t(octets.size()));
    if (!cite)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le texte %1 ne peut pas servir sur le serveur.")
                               .arg(guillemets(texte)));
    const QString resultat = QString::fromUtf8(cite);
    PQfreemem(cite);
    return resultat;
}

// ---------------------------------------------------------------------------------------------

EcriturePg::EcriturePg(ConnexionPg& cx, Genre genre)
    : cx_(cx), niveau_(cx.profondeur), genre_(genre) {
    cx_.executer(niveau_ > 0               ? QStringLiteral("SAVEPOINT miravel_%1").arg(niveau_)
                 : genre == Genre::Lecture ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE "
                                                            "READ, READ ONLY")
                                           : QStringLiteral("BEGIN"));
    ++cx_.profondeur;
}

EcriturePg::~EcriturePg() {
    if (fini_)
        return;
    --cx_.profondeur;
    ++cx_.versionDesChamps; // a field added or deleted inside is undone too
    try {
        if (niveau_ == 0) {
            cx_.executer(QStringLiteral("ROLLBACK"));
        } else {
            // One statement at a time: the server takes a single one with parameters. Back to
            // the savepoint, the transaction is sound again for the outer unit to go on.
            cx_.executer(QStringLiteral("ROLLBACK TO SAVEPOINT miravel_%1").arg(niveau_));
            cx_.executer(QStringLiteral("RELEASE SAVEPOINT miravel_%1").arg(niveau_));
        }
    } catch (...) {
        // A connection lost undoes the transaction on the server by itself; a transaction left
        // spoilt is refused at its outer unit's COMMIT.
    }
}

void EcriturePg::valider() {
    if (niveau_ > 0) {
        cx_.executer(QStringLiteral("RELEASE SAVEPOINT miravel_%1").arg(niveau_));
        --cx_.profondeur;
        fini_ = true;
        return;
    }
    const ResultatPg r = cx_.executer(QStringLiteral("COMMIT"), {}, genre_ == Genre::Ecriture);
    --cx_.profondeur;
    fini_ = true;
    // A transaction spoilt by a refused statement ends in a ROLLBACK, whatever was asked.
    if (qstrcmp(PQcmdStatus(r.get()), "COMMIT") != 0) {
        ++cx_.versionDesChamps;
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("Le serveur de l'enquête partagée %1 a annulé "
                                          "l'enregistrement après une erreur : rien n'a été "
                                          "enregistré.")
                               .arg(guillemets(cx_.nom())));
    }
}

} // namespace miravel::moteur

namespace miravel {

bool estEnquetePartagee(const QString& nom) {
    return nom.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           nom.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

} // namespace miravel
