#pragma once
// The PostgreSQL side of the engine: a shared survey is a database on a server, named by a
// connection URI (postgresql://user@host/database). Same tables, fields and meanings as a
// survey file; the server adds a marker table that tells a Miravel survey and its schema
// version, and the hidden key is an identity column that gives the rows' order. Values always
// travel as parameters, identifiers are quoted by libpq itself. Private to the engine.

#ifndef MIRAVEL_MOTEUR_INTERNE
#error "Private to the engine: outside it, include Moteur.h and the engine's public headers."
#endif

#include "Adresse.h"
#include "Configuration.h"
#include "MoteurCommun.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace miravel::moteur {

// A result of libpq, cleared when it goes.
struct LibererResultat {
    void operator()(pg_result* r) const noexcept;
};
using ResultatPg = std::unique_ptr<pg_result, LibererResultat>;

class ConnexionPg : public RecordsetsOuverts {
public:
    // Connects, or throws the French reason (the server named, its own words never shown).
    explicit ConnexionPg(const QString& adresse);
    ~ConnexionPg();
    ConnexionPg(const ConnexionPg&) = delete;
    ConnexionPg& operator=(const ConnexionPg&) = delete;

    // How messages name the survey: its database and its server.
    const QString& nom() const { return nom_; }
    const QString& adresse() const { return adresse_; }
    bool ouverte() const { return connexion_ != nullptr; }
    void verifierOuverte() const;
    // Runs one statement with its values bound as parameters (nullopt: NULL); throws the
    // French reason of a failure. `enregistre`: once sent, the statement makes its writes
    // last (a COMMIT, or a write outside any transaction), so a connection lost while it runs
    // leaves unknown whether they were made, which the error then says.
    ResultatPg executer(const QString& sql, const std::vector<std::optional<QString>>& valeurs = {},
                        bool enregistre = false);
    // Streams the rows of one query one at a time: nothing is gathered.
    void parcourir(const QString& sql, const std::function<void(pg_result* ligne)>& chaqueLigne,
                   const std::vector<std::optional<QString>>& valeurs = {});
    // Runs a COPY … FROM STDIN: `remplir` appends the next lines to its block and says whether
    // lines remain; each block is sent as it comes. An exception from `remplir` ends the COPY
    // with nothing of it kept, and goes on to the caller.
    void copierVersServeur(const QString& sql,
                           const std::function<bool(QByteArray& bloc)>& remplir);
    // The identifier quoted as the server wants it.
    QString citer(const QString& identifiant) const;
    // The text as a literal of the server's SQL, quoted as it wants it: for the bodies of the
    // functions the survey keeps, which take no parameter.
    QString litteral(const QString& texte) const;
    void fermer() noexcept;

    int profondeur = 0; // transactions and savepoints open
    // Moves whenever this connection may have seen the tables' fields change: a field added or
    // deleted here, a write undone, a field the server says is missing. What a table access
    // keeps of the fields is read again then.
    mutable long long versionDesChamps = 0;

private:
    [[noreturn]] void echouer(pg_result* resultat, bool enregistre = false) const;
    // Reads what the server sent meanwhile, without waiting: true when it ended the connection.
    static bool perdue(pg_conn* c);
    void retablirSiPerdue(pg_conn* c);
    pg_conn* connexion() const;

    QString adresse_;
    QString nom_;
    pg_conn* connexion_ = nullptr;
};

// The one unit of work on the server, whoever writes or reads: the outermost opens a
// transaction, nested ones a savepoint. Rolled back unless valider() is reached; an inner unit
// rolled back leaves the outer one whole, to go on and commit. A reading unit, outermost, sees
// the survey as it stood at its start whatever other stations write meanwhile, and writes
// nothing. valider() throws unless the server really committed.
class EcriturePg {
public:
    enum class Genre { Ecriture, Lecture };
    explicit EcriturePg(ConnexionPg& cx, Genre genre = Genre::Ecriture);
    ~EcriturePg();
    EcriturePg(const EcriturePg&) = delete;
    EcriturePg& operator=(const EcriturePg&) = delete;
    void valider();
    // The transaction itself, not a savepoint within another.
    bool externe() const { return niveau_ == 0; }

private:
    ConnexionPg& cx_;
    int niveau_;
    Genre genre_;
    bool fini_ = false;
};

class BasePostgres : public Database {
public:
    // An existing survey database only; a database holding anything else is refused untouched.
    // Opened for work, a survey made by an older version gets its kept row counts if the
    // account may add them.
    static std::unique_ptr<BasePostgres> ouvrir(const QString& adresse,
                                                ModeOuverture ouverture = ModeOuverture::Travail);
    // Marks an empty database as a new survey; refuses a database that holds any table.
    static std::unique_ptr<BasePostgres> creer(const QString& adresse);
    // The same, with `remplir` making the survey's tables and rows in the same transaction:
    // a failure leaves the database empty, as it was found.
    static void creerAvec(const QString& adresse,
                          const std::function<void(Database& base)>& remplir);
    // Puts every table of `source` in place of the survey's own, in one transaction: its
    // tables are dropped and the copy written before anything is committed, so that a failure
    // leaves the old survey whole. A database that is no Miravel survey is refused untouched.
    static void remplacerPar(const QString& adresse, Database& source);
    ~BasePostgres() override;

    QString emplacement() const override;
    void Execute(const QString& sql) override;
    QStringList tables() const override;
    bool tableExiste(const QString& table) const override;
    std::vector<DefinitionChamp> Fields(const QString& table) const override;
    void appendField(const QString& table, const DefinitionChamp& champ) override;
    void deleteField(const QString& table, const QString& champ) override;
    std::optional<QString> refusValeur(const QString& table, const QString& champ,
                                       const QString& valeur) const override;
    std::unique_ptr<Recordset> OpenRecordset(const QString& table) override;
    void parcourir(const QString& table, const QStringList& champs,
                   const std::function<void(const QStringList& valeurs)>& ligne) override;
    long long compterRenseignes(const QString& table, const QString& champ) override;
    bool tenirLesGroupes(const QString& table, const GroupesATenir& groupes) override;
    bool gardeDesGroupes() const override { return true; }
    QStringList groupesFaux() override;
    bool compterParGroupes(
        const QString& table, const std::vector<ChampDePopulation>& population,
        const QStringList& criteres,
        const std::function<void(const QStringList& cles, int critere, const QString& valeur,
                                 long long nombre)>& groupe) override;
    void ajouterLignes(const QString& table, const QStringList& champs,
                       const std::function<bool(QStringList& valeurs)>& suivante,
                       Vides vides = Vides::CommeSaisis) override;
    void enTransaction(const std::function<void()>& travail) override;
    void reserverPourEcrire(const QString& table) override;
    void indexer(const QString& table, const QString& champ) override;
    void analyser() override;
    bool lectureSeule() const override;
    QStringList verifierIntegrite() override;
    std::vector<CompteFaux> comptesFaux() override;
    void refaireLesComptes() override;
    // A server's copy is written table by table by SQLite itself: nothing to read back.
    void copierVers(const QString& cible, const QString& nomAffiche, RelectureCopie) override;
    void Close() override;

private:
    explicit BasePostgres(std::shared_ptr<ConnexionPg> cx);
    ConnexionPg& cx() const;
    std::optional<QString> nomExact(const QString& table) const;
    QString tableExacte(const QString& table) const; // throws TableInconnue
    // The groups kept for `table` (exact name), read as compterParGroupes() gives them; false
    // when they cannot be used now.
    bool lireLesGroupesGardes(
        const QString& table, const std::vector<ChampDePopulation>& population,
        const QStringList& criteres,
        const std::function<void(const QStringList& cles, int critere, const QString& valeur,
                                 long long nombre)>& groupe);
    // Runs an ALTER TABLE; a refusal for want of rights says who may do it.
    void changerStructure(const QString& action, const QString& sql);

    std::shared_ptr<ConnexionPg> cx_;
};

// The fields of `table` (its exact name) on this connection, the hidden key left out.
std::vector<DefinitionChamp> champsDeTablePg(ConnexionPg& cx, const QString& table);

} // namespace miravel::moteur
