#pragma once
// The SQLite side of the engine: one connection per opened database, statements that are always
// reset after use (a statement left half-read keeps a lock that blocks every other connection's
// commit), transactions that nest, and the record set that moves on the hidden key.
// Private to the engine: the rest of the program only sees its public headers.

#ifndef MIRAVEL_MOTEUR_INTERNE
#error "Private to the engine: outside it, include Moteur.h and the engine's public headers."
#endif

#include "MoteurCommun.h"
#include "Verrous.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

struct sqlite3;
struct sqlite3_stmt;

namespace miravel::moteur {

// The user's view of an SQLite failure (result code, extended or not), in French, naming the
// file as the user gave it. `erreurSysteme` is the errno behind a failed file operation, if
// known: it gives the true cause. SQLite's own English text is never shown.
ErreurMoteur erreurSqlite(int code, const QString& fichier, int erreurSysteme = 0);

class Connexion : public RecordsetsOuverts {
public:
    Connexion(QString nomAffiche, const QString& chemin, std::unique_ptr<SQLite::Database> base);
    ~Connexion();
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    bool ouverte() const { return base_ != nullptr; }
    sqlite3* handle() const; // throws when the connection has been closed
    SQLite::Database& sqlite();
    const QString& nom() const { return nom_; }
    // The error for `code`, as returned by this connection's last call. Once established, a
    // damaged page marks the file damaged for the rest of the run.
    ErreurMoteur erreur(int code) const;
    [[noreturn]] void echec(int code) const;
    // The file has passed every opening check: from now on its failures are its own.
    void etablir() { etablie_ = true; }
    // Throws BaseEndommagee when the file was found damaged, through any connection.
    void refuserSiEndommagee() const;
    // From now on nothing is written through this connection, even where the user may write.
    void reserverALaLecture();
    // Opened for reading, or the file or its folder cannot be written by this user now.
    bool lectureSeule() const;
    void executer(const char* sql);
    // Finalises nothing: every statement on it must already be gone.
    void fermer();

private:
    QString nom_;
    QString chemin_;   // canonical: its folder is where the journal goes
    QString identite_; // the file in the list of damaged ones, whichever connection finds it
    std::unique_ptr<SQLite::Database> base_;
    bool etablie_ = false;
    bool lecture_ = false;
};

// A prepared statement. Every method that steps it resets it before returning, even on error.
// A column's UTF-8 text as parcourir() gives it (a leading U+FEFF kept as text).
QString texteUtf8(std::string_view octets);

class Requete {
public:
    Requete(Connexion& cx, const QString& sql);
    ~Requete();
    Requete(const Requete&) = delete;
    Requete& operator=(const Requete&) = delete;

    void lier(int index, const QString& texte);
    void lier(int index, const std::optional<QString>& texte); // nullopt binds NULL
    void lier(int index, long long entier);
    // UTF-8 text, or NULL for nullptr, bound without a copy: the bytes must stay as they are
    // until the statement has been stepped.
    void lierSansCopie(int index, const QByteArray* octets);

    void executer();                            // steps to the end
    std::optional<long long> premierEntier();   // first column of the first row
    std::vector<std::vector<QString>> lignes(); // every row, every column as text
    // Steps row by row, handing each one ("" for NULL) to `ligne`: nothing is gathered.
    void parcourir(const std::function<void(QStringList& colonnes)>& ligne);
    // The same, each column as its UTF-8 bytes ("" for NULL), valid until the next row: for the
    // passes over every fiche that only compare texts, and make few of them QStrings.
    void parcourirOctets(
        const std::function<void(const std::vector<std::string_view>& colonnes)>& ligne);
    // The first row as (column name, text or nullopt for NULL, declared type).
    struct Colonne {
        QString nom;
        std::optional<QString> valeur;
        QString typeDeclare;
    };
    std::optional<std::vector<Colonne>> premiereLigne();

private:
    bool pas();
    void reinitialiser();
    Connexion& cx_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The one unit of work on a file, as on a server. A writing unit: the outermost opens a
// transaction, nested ones a savepoint, so a failure inside enTransaction() undoes only what it
// must; rolled back unless valider() is reached; nothing begins, and nothing is committed, on a
// file found damaged. A reading unit, for the checks that compare kept counts with rows: what
// is read inside it was all there at once, whatever another program writes meanwhile (its
// commit waits for the end of the read); it writes nothing and joins the caller's transaction,
// if any.
class Ecriture {
public:
    enum class Genre { Ecriture, Lecture };
    explicit Ecriture(Connexion& cx, Genre genre = Genre::Ecriture);
    ~Ecriture();
    Ecriture(const Ecriture&) = delete;
    Ecriture& operator=(const Ecriture&) = delete;
    void valider();

private:
    Connexion& cx_;
    Genre genre_;
    bool externe_;
    bool fini_ = false;
};

class BaseSqlite : public Database {
public:
    // The file must exist and really be an SQLite database; nothing is written to a refused file.
    // Opened for work and writable, an older survey gets its row counts kept first (in one
    // transaction; left for a later opening when the file is busy or cannot take it).
    static std::unique_ptr<BaseSqlite> ouvrir(const QString& fichier,
                                              ModeOuverture ouverture = ModeOuverture::Travail);
    static std::unique_ptr<BaseSqlite> creer(const QString& fichier, const QString& nomAffiche);
    ~BaseSqlite() override;

    QString emplacement() const override { return chemin_; }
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
    void ajouterLignes(const QString& table, const QStringList& champs,
                       const std::function<bool(QStringList& valeurs)>& suivante,
                       Vides vides = Vides::CommeSaisis) override;
    // From the counts the survey keeps (tenirLesGroupes()); false when they are not kept for
    // these fields.
    bool compterParGroupes(
        const QString& table, const std::vector<ChampDePopulation>& population,
        const QStringList& criteres,
        const std::function<void(const QStringList& cles, int critere, const QString& valeur,
                                 long long nombre)>& groupe) override;
    bool tenirLesGroupes(const QString& table, const GroupesATenir& groupes) override;
    bool gardeDesGroupes() const override { return true; }
    QStringList groupesFaux() override;
    void enTransaction(const std::function<void()>& travail) override;
    bool lectureSeule() const override;
    QStringList verifierIntegrite() override;
    bool dommagesHorsDesTables() override;
    void lireLesPages(const std::atomic<bool>& arret) override;
    std::vector<CompteFaux> comptesFaux() override;
    void refaireLesComptes() override;
    QStringList objetsEtrangers() override;
    void copierVers(const QString& cible, const QString& nomAffiche,
                    RelectureCopie relecture) override;
    void Close() override;
    // The connection itself, for the engine's own tests.
    SQLite::Database& sqlite();

private:
    BaseSqlite(std::shared_ptr<Connexion> cx, QString chemin);
    Connexion& cx() const;
    void lireToutesLesPages(const std::atomic<bool>& arret);
    std::optional<QString> nomExact(const QString& table) const;
    QString tableExacte(const QString& table) const; // throws TableInconnue
    // The exact name of a table Miravel made (it has the hidden key to sort on), or throws.
    QString tableDeMiravel(const QString& table) const;

    std::shared_ptr<Connexion> cx_;
    QString chemin_;
};

} // namespace miravel::moteur
