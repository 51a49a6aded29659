/*
 * Moves a cursor over one table's rows using the hidden key column, holding only the current key
 * and a position state: a row, before the first, after the last, an empty table, or a deleted row.
 * Each move runs a prepared one-row query, and any observer is told before and after it; a failing
 * after-call undoes the move. Writes go straight to the current row through one UPDATE, or, after
 * AddNew, build up in a buffer that Update inserts. The recordset registers itself with the shared
 * connection, and once closed every operation throws through cx().
 */
#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

#include <sqlite3.h>

namespace miravel::moteur {

namespace {

// "a", "b" for an INSERT, or "a" = ?1, "b" = ?2 for an UPDATE.
QString listeColonnes(const std::vector<std::pair<QString, std::optional<QString>>>& valeurs,
                      bool avecParametres) {
    // Parameters are numbered from 1 in the order of the values, so ecrireDansLigneCourante binds
    // the row's key as number size + 1.
    QStringList parties;
    for (std::size_t i = 0; i < valeurs.size(); ++i)
        parties << (avecParametres
                        ? QStringLiteral("%1 = ?%2")
                              .arg(citerIdentifiant(valeurs[i].first), QString::number(i + 1))
                        : citerIdentifiant(valeurs[i].first));
    return parties.join(QStringLiteral(", "));
}

} // namespace

// The recordset shares ownership of the connection with the base.
std::unique_ptr<Recordset> BaseSqlite::OpenRecordset(const QString& table) {
    return std::make_unique<RecordsetSqlite>(cx_, tableDeMiravel(table));
}

// In each query template %1 is the quoted table and %2 the quoted hidden key. When the table has a
// row, the cursor starts on the first one; otherwise it keeps the position given in its
// declaration.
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
    // Bound to the table name when read; ORDER BY cid keeps the columns in table order.
    champs_ = std::make_unique<Requete>(
        *cx_, QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
    // schema_version changes whenever the schema does, and champs() uses it to know when its
    // cached definitions are stale.
    versionSchema_ = std::make_unique<Requete>(*cx_, QStringLiteral("PRAGMA schema_version"));
    if (const auto premier = premier_->premierEntier()) {
        position_ = Position::Ligne;
        cle_ = *premier;
    }
    // Removed again in fermerSansObservateur, which both Close and the destructor reach.
    cx_->recordsets.insert(this);
}

// Unlike Close, does not notify the observer.
RecordsetSqlite::~RecordsetSqlite() {
    fermerSansObservateur();
}

// Called first by every operation, so a closed recordset fails before any of its released
// statements is used.
Connexion& RecordsetSqlite::cx() const {
    if (!ouvert_)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 a été fermée.").arg(guillemets(table_)));
    cx_->handle();
    return *cx_;
}

// Every prepared statement is released and the pending buffer is dropped. Closing twice is a
// no-op.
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

// The observer gets its before-move call, as for a move, and is then detached.
void RecordsetSqlite::Close() {
    if (!ouvert_)
        return;
    if (observateur_)
        observateur_->avantDeplacement();
    fermerSansObservateur();
}

// The lambdas assign position_ and cle_ only after finding a key, so a move that throws leaves the
// position untouched. Only a failure in apresDeplacement needs the saved values restored.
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

// With no row, throws and stays where it was.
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

// Example: on key 7 with the next row at 9, moves to 9. With no next row, it goes to Eof. From Bof
// on a table found empty, it goes to Vide. From Supprimee, it searches past the deleted key.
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
            // Only Bof can reach here with the table empty; every other start that finds nothing
            // is past the last row.
            position_ = position_ == Position::Bof ? Position::Vide : Position::Eof;
        }
    });
}

// Mirrors MoveNext: from Eof or Vide it goes to the last row, and otherwise it looks below the
// current key.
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

// Vide reports both Eof and Bof, as does a closed recordset.
bool RecordsetSqlite::Eof() const {
    return !ouvert_ || position_ == Position::Eof || position_ == Position::Vide;
}

bool RecordsetSqlite::Bof() const {
    return !ouvert_ || position_ == Position::Bof || position_ == Position::Vide;
}

// Being positioned on a row is not enough: the row must still exist.
bool RecordsetSqlite::aEnregistrementCourant() const {
    if (!ouvert_ || position_ != Position::Ligne)
        return false;
    // Another window or program may have deleted it meanwhile.
    existe_->lier(1, cle_);
    return existe_->premierEntier().has_value();
}

// The column definitions are frozen for the buffer. emplace replaces any earlier buffer, dropping
// its pending values.
void RecordsetSqlite::AddNew() {
    cx();
    definitionsTampon_ = champs();
    tampon_.emplace();
}

// Buffered texts are converted with the current definitions, so a column dropped since AddNew
// throws here. Example: a buffer of nom then ville gives the cache key "nom", separator, "ville",
// separator. The same columns in another order prepare a second insert. An empty buffer inserts
// DEFAULT VALUES. The cursor does not move to the new row.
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
    // Reached only on success, so a failed insert keeps the buffer for another try.
    tampon_.reset();
}

// The position becomes Supprimee even when no row was deleted because it had already gone; the
// call then throws.
void RecordsetSqlite::Delete() {
    cx();
    if (position_ != Position::Ligne)
        throw aucunEnregistrement();
    Ecriture ecriture(cx());
    supprime_->lier(1, cle_);
    supprime_->executer();
    // sqlite3_changes counts the last statement on this connection, so it is read before anything
    // else runs.
    const bool supprimee = sqlite3_changes(cx().handle()) > 0;
    ecriture.valider();
    position_ = Position::Supprimee;
    if (!supprimee)
        throw aucunEnregistrement();
}

// Counts every row of the table; a missing result gives 0.
long long RecordsetSqlite::RecordCount() {
    cx();
    return compte_->premierEntier().value_or(0);
}

bool RecordsetSqlite::estVide() {
    cx();
    return !premier_->premierEntier().has_value();
}

// Cached per schema version; a version that cannot be read (-1) forces a re-read every time. The
// hidden key is never listed.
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

// The returned reference points into the caller's vector, which must outlive it.
const DefinitionChamp& RecordsetSqlite::champExistant(const std::vector<DefinitionChamp>& champs,
                                                      const QString& nom) const {
    const DefinitionChamp* trouve = trouverChamp(champs, nom);
    if (!trouve)
        throw champInconnu(table_, nom);
    return *trouve;
}

// Empty when not on a row or when the row has gone. NULL reads as empty text, and date columns are
// shown through isoVersDate.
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

// The field name is resolved first, so an unknown field throws champInconnu even when there is no
// current row.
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

// The conversion is done only so that a bad value throws now, while the write target is still
// known. Inside the buffer, a second write to a column replaces its text, and the order of first
// writes sets the insert's column order and cache key. Outside AddNew, the value goes straight to
// the current row.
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

// Example: two values give UPDATE t SET "a" = ?1, "b" = ?2 WHERE key = ?3. Returns false when not
// on a row or when the row has gone.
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
    // Nothing to write counts as success, without checking that the row still exists.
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
