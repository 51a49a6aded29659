#pragma once
// The survey database engine: databases, tables, fields, record sets, bound data sources and
// bound text fields, on SQLite. Screens only ever talk to the database through this layer.
// The engine never shows anything: it returns values or throws ErreurMoteur, whose French
// message the screens show as they see fit.

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace miravel {

enum class TypeChamp { Date = 8, Texte = 10 };

struct DefinitionChamp {
    QString nom;
    TypeChamp type = TypeChamp::Texte;
    int taille = 0; // characters, for text; 0 for a date
    bool operator==(const DefinitionChamp&) const = default;
};

class ErreurMoteur : public std::runtime_error {
public:
    enum class Nature {
        FichierIntrouvable, // no such database file
        // The survey to create exists already: a file of that name, or a database with tables.
        DejaExistante,
        PasUneBase, // not a SQLite database (old Access file, text, truncated)
        TableInconnue,
        ChampInconnu,
        ChampExiste,
        ValeurTropLongue,          // text longer than its field
        DateInvalide,              // text that is no date, for a date field
        PasDEnregistrementCourant, // a move on an empty table, a read at EOF...
        InstructionRefusee,        // Execute() given anything but "CREATE TABLE name "
        EcritureImpossible,        // disk full, read-only folder or file, I/O error
        // The survey can be read, but this user may not write it (its file or its folder).
        SansDroitDEcriture,
        BaseEndommagee, // damaged pages: nothing more is written to it
        BaseOccupee,
        ServeurInjoignable, // a shared survey's server is stopped or the network is cut
        ModifieeAilleurs,   // another station changed the answer since this one showed it
        // The connection to a shared survey's server was lost while a write was being
        // committed: it may have been made, or not. Repeating it blindly could make it twice.
        EnregistrementIncertain,
        Autre
    };
    // What the user is told, in the parts a database's own tools give: what failed, the cause
    // found, and what to do. message() puts them together, the same for the screens and the
    // terminal: « Échec : détail. Conseil. »
    struct Parties {
        QString echec;
        QString detail;  // lower case, no final full stop; may be empty
        QString conseil; // whole sentences; may be empty
    };
    // A message that is one whole sentence, kept as it is.
    ErreurMoteur(Nature nature, const QString& message);
    ErreurMoteur(Nature nature, Parties parties);
    Nature nature() const { return nature_; }
    const Parties& parties() const { return parties_; }
    QString message() const;

private:
    Nature nature_;
    Parties parties_;
};

// The name the engine keeps for the hidden key of every table: rows are kept and shown in its
// order, it is never a field, and no field may take it (in any letter case).
inline const QString kCleCachee = QStringLiteral("__ligne");

// Every identifier that reaches SQL goes through this: names come from users.
QString citerIdentifiant(const QString& nom);

// Dates: stored as ISO 8601 (yyyy-mm-dd), shown as dd/mm/yyyy.
// Accepts d/m/yyyy, dd/mm/yy (00-29 -> 20xx, 30-99 -> 19xx), with '/', '-' or '.', and yyyy-mm-dd.
// A date that carries a time of day (surveys brought over from Access keep theirs) is stored
// as it is shown, "hh:mm:ss dd/mm/yyyy" (".zzz" after the seconds when there are
// milliseconds): like a plain date's shown text it ends with the year, which is what the
// statistics group birth dates by, and the screens write it back unchanged. It is read from
// that form or from "yyyy-mm-dd hh:mm:ss[.zzz]"; a time of 00:00:00 leaves a plain date.
std::optional<QString> dateVersIso(const QString& texte);
QString isoVersDate(const QString& iso);

// The one way a name finds its field: the exact name first, else the same name in another
// letter case (a survey touched by hand may spell "NOM" for "Nom"). `nomDe` gives an element's
// name; nothing found gives null.
template <class T, class NomDe>
const T* trouverParNom(const std::vector<T>& elements, const QString& nom, NomDe nomDe) {
    for (const T& e : elements)
        if (nomDe(e) == nom)
            return &e;
    for (const T& e : elements)
        if (nomDe(e).compare(nom, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}
const DefinitionChamp* trouverChamp(const std::vector<DefinitionChamp>& champs, const QString& nom);

// How an empty value is taken: as typed, where an empty box is no answer (NULL); or exactly, where
// a null QString is NULL and an empty one an empty text, as a survey brought over from another
// program holds both apart.
enum class Vides { CommeSaisis, Exacts };
// What the store holds for `valeur` typed into `champ` (nullopt: NULL), or throws the refusal.
std::optional<QString> valeurAStocker(const DefinitionChamp& champ, const QString& valeur,
                                      Vides vides = Vides::CommeSaisis);
// How a stored value is shown: "" for NULL, a date as dd/mm/yyyy.
QString texteMontre(const DefinitionChamp& champ, const std::optional<QString>& stockee);

// The one way a file name finds its file: the name itself when it exists, else the file of the
// same folder whose name differs only by letter case (surveys travel from Windows, where
// ENQUETE.MDB and enquete.mdb are one file). The result keeps the folder part as given and
// the file name as on disk; nothing when there is no such file.
std::optional<QString> resoudreFichier(const QString& nom);

// True when `nom` names a shared survey held by a PostgreSQL server (a postgresql:// or
// postgres:// address) rather than a survey file: the engine is chosen by the name.
bool estEnquetePartagee(const QString& nom);

class Database;

// A field that groups rows for a count by groups: by its whole shown text, or by its last
// `derniersCaracteres` characters.
struct ChampDePopulation {
    QString nom;
    int derniersCaracteres = 0; // 0: the whole text
    // A text found in the (reduced) field of every row that counts: the engine may leave the
    // other rows out of the groups of the counted fields. Out of the population's groups too,
    // for the first population field only, and then given as one group of empty keys: their
    // number must still count in the total.
    std::optional<QString> contient;
};

// What a table's grouped counts are kept for: the fields that choose the population and the
// fields counted within it.
struct GroupesATenir {
    std::vector<ChampDePopulation> population; // `contient` is not used
    QStringList comptes;
};

// A record set on one table: rows in the order they were added (the hidden key's order).
// Moves are done on the database, not on a copy, so a million rows cost nothing to open.
class Recordset {
public:
    virtual ~Recordset() = default;
    virtual void MoveFirst() = 0;    // throws PasDEnregistrementCourant on an empty table
    virtual void MoveLast() = 0;     // idem
    virtual void MoveNext() = 0;     // past the last row: Eof() becomes true; at Eof: throws
    virtual void MovePrevious() = 0; // before the first row: Bof() becomes true; at Bof: throws
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;
    virtual bool aEnregistrementCourant() const = 0;
    virtual void AddNew() = 0; // starts a new row buffer; Update() appends it
    virtual void Update() = 0; // appends the buffer; the current row does not change
    virtual void Delete() = 0; // deletes the current row; there is no current row afterwards
    virtual long long RecordCount() = 0;
    // True when the table holds no row at all; one look-up, however large the table.
    virtual bool estVide() = 0;
    // Fields(name).Value: reads the current row ("" for NULL, dates as dd/mm/yyyy);
    // writes go to the AddNew buffer when one is open, else straight to the current row.
    virtual QString valeur(const QString& champ) const = 0;
    virtual void ecrireValeur(const QString& champ, const QString& valeur) = 0;
    // The whole current row as (field, shown text), in field order; throws without a current row.
    virtual std::vector<std::pair<QString, QString>> lireLigne() const = 0;
    // Writes these fields of the current row in one statement and one transaction: all or none.
    virtual void ecrireLigne(const std::vector<std::pair<QString, QString>>& valeurs) = 0;
    // The first other row, in the hidden key's order, whose field `champ` stores what the current
    // row's does (an empty one matching an empty one) and that `retenir` accepts, shown the texts
    // of `champs`. The database picks the rows sharing that stored value in one query, so
    // `retenir` sees those few, not the table. Gives that row's number in the hidden key's order
    // (1 for the first row), or nothing. Throws without a current row, or for a missing field.
    virtual std::optional<long long>
    autreLigneSemblable(const QString& champ, const QStringList& champs,
                        const std::function<bool(const QStringList& valeurs)>& retenir) = 0;
    virtual void Close() = 0;
};

// How a copy of a survey is read back once written: its pages at a glance, or not at all
// because the caller reads the whole copy next (verifierEnquete()).
enum class RelectureCopie { Rapide, ParLAppelant };

// Why a survey is opened. Work may keep the survey up to date as the program needs it (an older
// survey file gets its row counts kept, and the groups tenirLesGroupesDemandes() keeps); a check
// writes nothing but what SQLite itself does on opening (undoing a write left unfinished). A
// reading (statistics, an export, a copy) never writes at all, whatever it is asked: the survey is
// then lectureSeule(), and counts it keeps that cannot be used are made up by reading the fiches.
enum class ModeOuverture { Travail, Verification, Lecture };

// A table's row count as the survey keeps it, against its rows really counted.
struct CompteFaux {
    QString table;
    long long tenu = 0;
    long long reel = 0;
};

class Database {
public:
    virtual ~Database() = default;
    // An existing file only (never creates one); a file that is no SQLite database is refused.
    static std::unique_ptr<Database> OpenDatabase(const QString& fichier,
                                                  ModeOuverture ouverture = ModeOuverture::Travail);
    // A new empty database; refuses an existing file.
    // `nomAffiche` is how messages name the file (a survey built under a temporary name is
    // named as the survey the user asked for); the file's own name by default.
    static std::unique_ptr<Database> CreateDatabase(const QString& fichier,
                                                    const QString& nomAffiche = {});

    // Where the survey lies: the absolute path of the file actually opened, or the address of
    // a shared survey.
    virtual QString emplacement() const = 0;
    // Only "CREATE TABLE name " (one table, no column list) is accepted.
    virtual void Execute(const QString& sql) = 0;
    virtual QStringList tables() const = 0;
    virtual bool tableExiste(const QString& table) const = 0;
    virtual std::vector<DefinitionChamp> Fields(const QString& table) const = 0;
    virtual void appendField(const QString& table, const DefinitionChamp& champ) = 0;
    virtual void deleteField(const QString& table, const QString& champ) = 0;
    // The French reason why `valeur` cannot go into that field, or nothing when it can.
    virtual std::optional<QString> refusValeur(const QString& table, const QString& champ,
                                               const QString& valeur) const = 0;
    virtual std::unique_ptr<Recordset> OpenRecordset(const QString& table) = 0;
    // Reads these fields of every row, in the hidden key's order, one row at a time: `ligne`
    // gets the shown texts ("" for NULL, dates as dd/mm/yyyy) in the order of `champs`. Only
    // one row is held at a time, so a survey of any size is read in the same memory.
    // A field that does not exist is refused before anything is read.
    virtual void parcourir(const QString& table, const QStringList& champs,
                           const std::function<void(const QStringList& valeurs)>& ligne) = 0;
    // How many rows of `table` hold more than blanks in `champ`, counted by the database in one
    // statement however large the table. A field that does not exist is refused.
    virtual long long compterRenseignes(const QString& table, const QString& champ) = 0;
    // Counts the rows of `table` in groups, in one pass made by the database itself: the rows
    // sharing the shown texts of the `population` fields, then, for each field of `criteres` in
    // turn, the rows sharing those texts and that field's. `groupe` receives the population
    // fields' texts, the index in `criteres` (-1 for a group of the population fields alone),
    // that field's text, and how many rows the group holds ("" stands for NULL). False, with
    // nothing called, when the engine does not count so: the caller then reads the rows.
    virtual bool
    compterParGroupes(const QString& table, const std::vector<ChampDePopulation>& population,
                      const QStringList& criteres,
                      const std::function<void(const QStringList& cles, int critere,
                                               const QString& valeur, long long nombre)>& groupe) {
        (void)table, (void)population, (void)criteres, (void)groupe;
        return false;
    }
    // Asks the database to keep, from now on, the counts compterParGroupes() reads for these
    // fields, in step with every write (in the same transactions, whichever program writes).
    // Building them reads the whole table once; afterwards, true at once. False when it cannot
    // keep them (a read-only survey, a field missing, a field grouped by more than its last 9
    // characters, an engine that counts fast enough alone).
    virtual bool tenirLesGroupes(const QString& table, const GroupesATenir& groupes) {
        (void)table, (void)groupes;
        return false;
    }
    // Whether this engine keeps such counts at all: no need to say which, when it keeps none.
    virtual bool gardeDesGroupes() const { return false; }
    // Adds rows to `table`, all in one transaction (joining the caller's, if any): `champs` names
    // the fields, `suivante` fills `valeurs` with one row's texts in that order, as typed ("" for
    // none, dates as dd/mm/yyyy), and returns false when no row is left. A value is refused as
    // Recordset::ecrireValeur() refuses it, and then no row is added. Made for a file of a
    // million lines: each field is looked up once, not once a value. With Vides::Exacts a null
    // QString is written NULL and an empty one an empty text.
    virtual void ajouterLignes(const QString& table, const QStringList& champs,
                               const std::function<bool(QStringList& valeurs)>& suivante,
                               Vides vides = Vides::CommeSaisis);
    // Groups many writes in one transaction (nested calls join the outer one).
    virtual void enTransaction(const std::function<void()>& travail) = 0;
    // After a bulk load: brings the database's own knowledge of its tables' contents up to
    // date, so that its next queries are planned on the rows there are now. A server's
    // statistics would otherwise wait for its background worker (a minute or more) and a
    // statistics run would meanwhile be planned for an empty table. A file needs none.
    virtual void analyser() {}
    // Makes the look-ups of `table` by `champ` go through an index, made now unless there is
    // one; nothing, and no word, when this account may not make it (the look-ups then read the
    // table). A file makes its own at the first look-up.
    virtual void indexer(const QString& table, const QString& champ) { (void)table, (void)champ; }
    // Inside enTransaction(): until it ends, no other station may take `table` so. What the
    // caller then reads of the table stays true until its write is done: two stations adding
    // the same entry at once cannot both find it missing. A file's write transaction already
    // holds the whole file: nothing more to do there.
    virtual void reserverPourEcrire(const QString& table) { (void)table; }
    // True when the survey can be read but not written (read-only file or folder).
    virtual bool lectureSeule() const = 0;
    // SQLite's full integrity check: its own lines for each problem found (technical, in
    // English: for a diagnosis, never shown as they are), empty when the survey is sound.
    virtual QStringList verifierIntegrite() = 0;
    // After verifierIntegrite() found problems: true when they spare every table of fiches and
    // lists (each one reads back whole on its own), so that only pages of the kept counts, or
    // pages no table uses, are hit. A copy of those tables is then the whole survey.
    virtual bool dommagesHorsDesTables() { return false; }
    // Reads every row page of every table, a few thousand rows at a time, each slice in a read
    // of its own so that no write, of this program or another, waits for more than a slice.
    // Throws BaseEndommagee at a page that cannot be read (the survey is then refused writes,
    // as by any damage found), saying so when only the kept counts' pages are hit; returns early,
    // without a word, once `arret` is set. A server looks after its own pages: nothing to read
    // there.
    virtual void lireLesPages(const std::atomic<bool>& arret) { (void)arret; }
    // The tables whose kept row count differs from their rows counted one by one (each row
    // read: as long as the table). Only a file changed by hand can show one; a database that
    // keeps no count has none.
    virtual std::vector<CompteFaux> comptesFaux() { return {}; }
    // The tables whose counts kept by groups (tenirLesGroupes()) differ from their rows counted
    // again (each row read). Only a file changed by hand can show one.
    virtual QStringList groupesFaux() { return {}; }
    // Counts kept in the database are a cache of its rows: makes them again from the rows (the
    // groups at the next statistics run), in one transaction. Throws when it cannot write now.
    virtual void refaireLesComptes() {}
    // What the database holds that Miravel does not make (tables without the hidden key, views,
    // triggers other than its own counts' exactly as it makes them), each named in French
    // ("le déclencheur « x » de la table T"): another program's trigger may change or delete
    // fiches at any write.
    virtual QStringList objetsEtrangers() { return {}; }
    // Copies the survey as it stands into the new file `cible` with SQLite's online backup
    // (never a byte copy: a write under way or a journal cannot be split from it), then reads
    // the copy's pages back (PRAGMA quick_check), unless the caller checks the copy in full
    // right after, which proves more; the copy is on the disk when this returns. `cible` must
    // not exist yet. Throws ErreurMoteur, whose message names the copy `nomAffiche`; nothing is
    // left at `cible` then.
    virtual void copierVers(const QString& cible, const QString& nomAffiche,
                            RelectureCopie relecture = RelectureCopie::Rapide) = 0;
    virtual void Close() = 0;
};

// Copies every table of `source` (its fields, and its rows in their order) into `cible`, which
// holds none of those tables yet, in one transaction of `cible`: all of them or none. This is
// how a survey file goes to a server and comes back.
void copierTables(Database& source, Database& cible);

// Makes the empty database at the server address `adresse` a new survey, with what `remplir`
// writes into it in the same transaction: a failure leaves the database empty, as it was
// found. A database holding any table is refused untouched (ErreurMoteur::Nature::DejaExistante).
void creerSurServeur(const QString& adresse, const std::function<void(Database&)>& remplir);

// Puts every table of `source` in place of the shared survey's own at `adresse`, in one
// transaction: a failure leaves the old survey whole. A database that is no Miravel survey is
// refused untouched.
void remplacerSurServeur(const QString& adresse, Database& source);

class ChampLie;

// A bound data source: DatabaseName + RecordSource, Refresh opens them on the first row.
// Bound text fields show the current row and their changed text is written back to it
// before every move, on Refresh, on close, and whenever ecrireChampsLies() is called.
class Data {
public:
    Data();
    ~Data(); // writes back and closes
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    QString DatabaseName;
    QString RecordSource;

    void Refresh();
    bool estOuvert() const; // the record set is open: recordset() can be used
    Recordset& recordset(); // throws PasDEnregistrementCourant when not open
    Database& database();
    void fermerRecordset(); // Recordset.Close: writes back, closes the rows
    void fermerBase();      // Database.Close: writes back, closes everything
    void ecrireChampsLies();
    // Binds each box to its field and shows the current row in all of them, reading the row
    // once: a fiche of many questions costs one read, not one a question.
    void lierChamps(const std::vector<std::pair<ChampLie*, QString>>& liens);
    // From now on Refresh reads through `principale`'s database whenever that one is open on
    // the same DatabaseName, instead of opening the survey once more: a screen opens its survey
    // once for all its sources. `principale` may go first: this source then opens its own.
    void partagerLaBaseDe(const Data& principale);
    // Sets DatabaseName to `nom`, on which the screen has just opened `base` (to check it): the
    // next Refresh() reads through that opening instead of making another.
    void ouvrirSur(std::shared_ptr<Database> base, const QString& nom);

private:
    friend class ChampLie;
    struct Etat;
    std::shared_ptr<Etat> etat_;
};

// A bound text box: shows DataField of its source's current row.
class ChampLie {
public:
    explicit ChampLie(Data& source);
    ~ChampLie(); // writes its own pending change to the current row, then unbinds
    ChampLie(const ChampLie&) = delete;
    ChampLie& operator=(const ChampLie&) = delete;

    QString DataField() const { return champ_; }
    void setDataField(const QString& champ); // rereads the current row
    QString text() const { return texte_; }
    void setText(const QString& texte); // marks the field changed
    bool modifie() const { return modifie_; }

private:
    friend class Data;
    Data* source_; // cleared if the source goes first, as a form may destroy it before its boxes
    QString champ_;
    QString texte_;
    bool modifie_ = false;
};

} // namespace miravel
