#pragma once
// What every engine shares: the rules on names and values, the refusals they give in the same
// words, and the record set itself, which moves on the hidden key the same way whatever holds
// the rows. An engine gives the record set its access to one table (AccesTable). Private to the
// engines and to the bound data sources.

#ifndef MIRAVEL_MOTEUR_INTERNE
#error "Private to the engine: outside it, include Moteur.h and the engine's public headers."
#endif

#include "Moteur.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace miravel::moteur {

// A row as it is shown: (field, text), "" for NULL, dates as dd/mm/yyyy.
using Ligne = std::vector<std::pair<QString, QString>>;
// Values as they are stored: (field, text or nullopt for NULL), dates as yyyy-mm-dd.
using ValeursStockees = std::vector<std::pair<QString, std::optional<QString>>>;

ErreurMoteur aucunEnregistrement();
ErreurMoteur tableInconnue(const QString& table);
ErreurMoteur champInconnu(const QString& table, const QString& champ);

// The field `nom` of `table` among `champs`, found as trouverChamp() finds it, or throws
// ChampInconnu.
const DefinitionChamp&
champExistant(const QString& table, const std::vector<DefinitionChamp>& champs, const QString& nom);

bool estCleCachee(const QString& nom);

// The groups asked for by the fields' exact names, each counted field once, or nothing when a
// field is not in the table or is grouped by more last characters than `reductionMax`.
std::optional<GroupesATenir> groupesExacts(const std::vector<ChampDePopulation>& population,
                                           const QStringList& comptes,
                                           const std::vector<DefinitionChamp>& champs,
                                           int reductionMax);
// What to keep when `demande` is asked and `tenues` are kept: nothing when they already answer
// it, else the groups asked for, with the fields already kept for the same population (kept
// for other statistics, they stay kept).
std::optional<GroupesATenir> groupesAFaire(const std::optional<GroupesATenir>& tenues,
                                           const GroupesATenir& demande);
// Each table's row count, kept by the survey itself: triggers on every table Miravel made move
// it in the very transaction that inserts or deletes, whichever program writes. Counting the
// fiches is then one look-up instead of a read of the whole table. Never a survey table:
// tables() and every look-up by name pass it over.
inline const QString kTableComptes = QStringLiteral("__comptes");
// Control characters would end up in the schema text and cut it (a NUL) or garble it.
bool nomAcceptable(const QString& nom);
// The name of the table that "CREATE TABLE name " asks for (everything after the keywords,
// whatever it holds), or throws InstructionRefusee: nothing else is ever run.
QString tableACreer(const QString& sql);
// Throws the refusal of a new field `champ` for `table`, whose fields are `existants`.
void verifierNouveauChamp(const QString& table, const DefinitionChamp& champ,
                          const std::vector<DefinitionChamp>& existants);
// The French reason why `valeur` cannot go into `champ` of `table`, nothing when it can.
std::optional<QString> refusDeValeur(const QString& table,
                                     const std::vector<DefinitionChamp>& champs,
                                     const QString& champ, const QString& valeur);

// The record set's writes, built by joining their pieces: a name is never substituted into
// a text again, so a label holding "%4" or "$1" stays that label and no other. Names come
// quoted by the engine; `marque` is how it marks its bound values ('?' for ?1, '$' for $1).
// The values are bound in this order: those written, the key, then those compared.
QString sqlInsertion(const QString& table, const QStringList& colonnes, QChar marque);
// Each expression of `comparees` must equal its bound value, or nothing is written.
QString sqlMiseAJour(const QString& table, const QStringList& colonnes, const QString& cle,
                     const QStringList& comparees, QChar marque);

// What a record set needs of its engine on one table: rows found by their hidden key, which
// gives their order. Every call throws ErreurMoteur in the engine's own terms.
class AccesTable {
public:
    virtual ~AccesTable() = default;
    // Throws when the database has been closed.
    virtual void verifierOuverte() const = 0;
    virtual std::optional<long long> premiere() = 0;
    virtual std::optional<long long> derniere() = 0;
    virtual std::optional<long long> suivante(long long cle) = 0;
    virtual std::optional<long long> precedente(long long cle) = 0;
    virtual bool existe(long long cle) = 0;
    virtual long long compter() = 0;
    // The fields now, in their order; an engine may keep them until the schema changes.
    virtual std::vector<DefinitionChamp> champs() = 0;
    // The row's shown texts, nothing when it does not exist.
    virtual std::optional<Ligne> lire(long long cle) = 0;
    virtual void inserer(const ValeursStockees& valeurs) = 0;
    // False when the row no longer exists.
    virtual bool supprimer(long long cle) = 0;
    // Writes these fields of the row in one statement and one transaction; false when the row
    // no longer exists (nothing written). `lue` is the row as this record set last read it,
    // when it did: an engine shared by several stations checks against it that nobody changed
    // those answers meanwhile, and refuses the write if somebody did.
    virtual bool mettreAJour(long long cle, const ValeursStockees& valeurs, const Ligne* lue) = 0;
    // The rows other than `cle` whose field `champ` (exact name) stores what row `cle`'s does,
    // NULL and "" alike, in key order, in one query: `ligne` gets each one's key and the shown
    // texts of `champs` (exact names) and returns true to stop there.
    virtual void semblables(long long cle, const QString& champ, const QStringList& champs,
                            const std::function<bool(long long, const QStringList&)>& ligne) = 0;
    // How many rows have a key up to `cle`: that row's number in the rows' order.
    virtual long long rang(long long cle) = 0;
    // Releases what the access holds (prepared statements); nothing is used afterwards.
    virtual void liberer() noexcept = 0;
};

// Lets a bound data source write its fields back before a move and reload them after.
class ObservateurDeplacements {
public:
    virtual void avantDeplacement() = 0;
    virtual void apresDeplacement() = 0;

protected:
    ~ObservateurDeplacements() = default;
};

class RecordsetMoteur;

// The record sets open on one connection: closing the database closes them all first.
class RecordsetsOuverts {
public:
    // Each one writes its bound boxes back first; a write-back that fails is thrown.
    void fermerTousApresEcriture();
    void fermerTous() noexcept;

private:
    friend class RecordsetMoteur;
    std::set<RecordsetMoteur*> ouverts_;
};

class RecordsetMoteur : public Recordset {
public:
    RecordsetMoteur(std::shared_ptr<RecordsetsOuverts> suivi, std::unique_ptr<AccesTable> acces,
                    QString table);
    ~RecordsetMoteur() override;

    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;
    bool Eof() const override;
    bool Bof() const override;
    bool aEnregistrementCourant() const override;
    void AddNew() override;
    void Update() override;
    void Delete() override;
    long long RecordCount() override;
    bool estVide() override;
    QString valeur(const QString& champ) const override;
    void ecrireValeur(const QString& champ, const QString& valeur) override;
    Ligne lireLigne() const override;
    void ecrireLigne(const Ligne& valeurs) override;
    std::optional<long long>
    autreLigneSemblable(const QString& champ, const QStringList& champs,
                        const std::function<bool(const QStringList& valeurs)>& retenir) override;
    void Close() override; // writes back through the observer first

    bool estOuvert() const { return ouvert_; }
    void definirObservateur(ObservateurDeplacements* observateur) { observateur_ = observateur; }
    // Closes without asking the observer anything (owner going away, database closing).
    void fermerSansObservateur() noexcept;
    std::vector<DefinitionChamp> champs() const;
    // The current row as (field, shown text), or nothing when there is no current row.
    std::optional<Ligne> ligneCourante() const;
    // Writes all these fields into the current row in one statement and one transaction.
    // False when there is no current row (nothing written); throws when a value is refused.
    bool ecrireDansLigneCourante(const Ligne& valeurs);

private:
    enum class Position { Ligne, Supprimee, Eof, Bof, Vide };
    AccesTable& acces() const;
    template <class F> void avecObservateur(F&& deplacement);
    ValeursStockees aStocker(const std::vector<DefinitionChamp>& definitions,
                             const Ligne& valeurs) const;

    std::shared_ptr<RecordsetsOuverts> suivi_;
    std::unique_ptr<AccesTable> acces_;
    QString table_;
    bool ouvert_ = true;
    Position position_ = Position::Vide;
    long long cle_ = 0;           // the current row, or where the deleted one was
    std::optional<Ligne> tampon_; // AddNew buffer
    // Taken at AddNew: the buffer's values are checked against the fields of that moment.
    std::vector<DefinitionChamp> definitionsTampon_;
    ObservateurDeplacements* observateur_ = nullptr;
    // The current row as it was last read, for an engine that checks concurrent changes.
    mutable std::optional<std::pair<long long, Ligne>> derniereLue_;
};

} // namespace miravel::moteur
