/*
 * RecordsetMoteur is a cursor over one table: it reaches the table through an AccesTable and keeps
 * a position state plus the key of the row it stands on. RecordsetsOuverts is shared by the record
 * sets of one connection and holds every open one, so that all can be closed at once. Each move
 * runs through avecObservateur, which notifies the observer before and after and puts the position
 * back if the after-step throws. Writes either collect in a pending buffer, opened by AddNew and
 * inserted by Update, or go straight to the current row after aStocker has converted them.
 * derniereLue_ keeps the last row read, and mettreAJour is given it to compare against.
 */
#include "MoteurCommun.h"
#include "Textes.h"

namespace miravel::moteur {

// Close notifies observers, and one of them may throw; the record sets after it in the loop then
// stay open.
void RecordsetsOuverts::fermerTousApresEcriture() {
    // The set is copied because each close erases its record set from ouverts_, which would
    // invalidate a loop over the live set.
    const auto ouverts = ouverts_;
    for (RecordsetMoteur* rs : ouverts)
        rs->Close();
}

void RecordsetsOuverts::fermerTous() noexcept {
    const auto ouverts = ouverts_;
    for (RecordsetMoteur* rs : ouverts)
        rs->fermerSansObservateur();
}

RecordsetMoteur::RecordsetMoteur(std::shared_ptr<RecordsetsOuverts> suivi,
                                 std::unique_ptr<AccesTable> acces, QString table)
    : suivi_(std::move(suivi)), acces_(std::move(acces)), table_(std::move(table)) {
    // When the table has no rows, position_ keeps its initial value.
    if (const auto premiere = acces_->premiere()) {
        position_ = Position::Ligne;
        cle_ = *premiere;
    }
    // The tracker holds a raw pointer, so every record set removes itself in
    // fermerSansObservateur, which the destructor also runs.
    suivi_->ouverts_.insert(this);
}

RecordsetMoteur::~RecordsetMoteur() {
    fermerSansObservateur();
}

// Every engine call passes through here: it throws if this record set was closed, and then lets
// the table access check itself.
AccesTable& RecordsetMoteur::acces() const {
    if (!ouvert_)
        throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                           QStringLiteral("La table %1 a été fermée.").arg(guillemets(table_)));
    acces_->verifierOuverte();
    return *acces_;
}

void RecordsetMoteur::fermerSansObservateur() noexcept {
    if (!ouvert_)
        return;
    // The flag is cleared first, so a repeated close returns at once, and the record set is
    // unregistered last.
    ouvert_ = false;
    position_ = Position::Vide;
    tampon_.reset();
    derniereLue_.reset();
    observateur_ = nullptr;
    acces_->liberer();
    suivi_->ouverts_.erase(this);
}

void RecordsetMoteur::Close() {
    if (!ouvert_)
        return;
    // The observer gets the same notice as before a move; if it throws, the record set stays open.
    if (observateur_)
        observateur_->avantDeplacement();
    fermerSansObservateur();
}

template <class F> void RecordsetMoteur::avecObservateur(F&& deplacement) {
    // Called only for its check, so a closed record set throws before the observer hears anything.
    acces();
    if (observateur_)
        observateur_->avantDeplacement();
    const Position avant = position_;
    const long long cleAvant = cle_;
    // Each lambda throws before it assigns, so a refused move leaves position_ and cle_ as they
    // were, and the observer's after-step is skipped.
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

void RecordsetMoteur::MoveFirst() {
    avecObservateur([this] {
        const auto cle = acces_->premiere();
        if (!cle)
            throw aucunEnregistrement();
        position_ = Position::Ligne;
        cle_ = *cle;
    });
}

void RecordsetMoteur::MoveLast() {
    avecObservateur([this] {
        const auto cle = acces_->derniere();
        if (!cle)
            throw aucunEnregistrement();
        position_ = Position::Ligne;
        cle_ = *cle;
    });
}

// From a row whose key has no successor, the move lands on Eof; from Bof with the table now empty,
// it lands on Vide; from Vide with rows present, it lands on the first row.
void RecordsetMoteur::MoveNext() {
    avecObservateur([this] {
        std::optional<long long> cle;
        switch (position_) {
        case Position::Eof:
            throw aucunEnregistrement();
        case Position::Vide: // opened on an empty table: rows may have been added since
            cle = acces_->premiere();
            if (!cle)
                throw aucunEnregistrement();
            break;
        case Position::Bof:
            cle = acces_->premiere();
            break;
        case Position::Ligne:
        case Position::Supprimee: // from where the deleted row was, as if it were still there
            cle = acces_->suivante(cle_);
            break;
        }
        if (cle) {
            position_ = Position::Ligne;
            cle_ = *cle;
        } else {
            // A Bof that found no first row means the table is now empty.
            position_ = position_ == Position::Bof ? Position::Vide : Position::Eof;
        }
    });
}

void RecordsetMoteur::MovePrevious() {
    avecObservateur([this] {
        std::optional<long long> cle;
        switch (position_) {
        case Position::Bof:
            throw aucunEnregistrement();
        case Position::Vide:
            cle = acces_->derniere();
            if (!cle)
                throw aucunEnregistrement();
            break;
        case Position::Eof:
            cle = acces_->derniere();
            break;
        case Position::Ligne:
        case Position::Supprimee:
            cle = acces_->precedente(cle_);
            break;
        }
        if (cle) {
            position_ = Position::Ligne;
            cle_ = *cle;
        } else {
            // This mirrors MoveNext: Eof with no last row found means the table is empty.
            position_ = position_ == Position::Eof ? Position::Vide : Position::Bof;
        }
    });
}

// Vide counts as both Eof and Bof, and a closed record set reads as both.
bool RecordsetMoteur::Eof() const {
    return !ouvert_ || position_ == Position::Eof || position_ == Position::Vide;
}

bool RecordsetMoteur::Bof() const {
    return !ouvert_ || position_ == Position::Bof || position_ == Position::Vide;
}

bool RecordsetMoteur::aEnregistrementCourant() const {
    if (!ouvert_ || position_ != Position::Ligne)
        return false;
    // Another window or program may have deleted it meanwhile.
    return acces().existe(cle_);
}

// The definitions are taken now so that ecrireValeur checks pending values against them; emplace
// discards any values still pending from an earlier AddNew.
void RecordsetMoteur::AddNew() {
    definitionsTampon_ = acces().champs();
    tampon_.emplace();
}

void RecordsetMoteur::Update() {
    acces();
    if (!tampon_)
        return; // nothing pending: the writes already went to the current row
    // The values are converted against the current definitions, and the position does not move to
    // the inserted row.
    acces_->inserer(aStocker(acces_->champs(), *tampon_));
    tampon_.reset();
}

void RecordsetMoteur::Delete() {
    acces();
    if (position_ != Position::Ligne)
        throw aucunEnregistrement();
    // The state becomes Supprimee even when the row was already gone, so MoveNext and MovePrevious
    // still continue from its key.
    const bool supprimee = acces_->supprimer(cle_);
    position_ = Position::Supprimee;
    derniereLue_.reset();
    if (!supprimee)
        throw aucunEnregistrement();
}

long long RecordsetMoteur::RecordCount() {
    return acces().compter();
}

bool RecordsetMoteur::estVide() {
    return !acces().premiere().has_value();
}

std::vector<DefinitionChamp> RecordsetMoteur::champs() const {
    return acces().champs();
}

// Every value is checked before anything is written: all of them go in, or none.
ValeursStockees RecordsetMoteur::aStocker(const std::vector<DefinitionChamp>& definitions,
                                          const Ligne& valeurs) const {
    // Each name is resolved through champExistant and each text converted by valueAStocker, and
    // the first failure throws before anything is returned. Two entries with the same name give
    // two stored values.
    ValeursStockees stockees;
    for (const auto& [nom, texte] : valeurs) {
        const DefinitionChamp& definition = champExistant(table_, definitions, nom);
        stockees.emplace_back(definition.nom, valeurAStocker(definition, texte));
    }
    return stockees;
}

// The row is read again from the engine on every call. The read is cached with its key, and a row
// found missing clears the cache.
std::optional<Ligne> RecordsetMoteur::ligneCourante() const {
    if (!ouvert_ || position_ != Position::Ligne)
        return std::nullopt;
    auto ligne = acces().lire(cle_);
    if (ligne)
        derniereLue_.emplace(cle_, *ligne);
    else
        derniereLue_.reset();
    return ligne;
}

Ligne RecordsetMoteur::lireLigne() const {
    auto ligne = ligneCourante();
    if (!ligne)
        throw aucunEnregistrement();
    return std::move(*ligne);
}

void RecordsetMoteur::ecrireLigne(const Ligne& valeurs) {
    if (!ecrireDansLigneCourante(valeurs))
        throw aucunEnregistrement();
}

std::optional<long long> RecordsetMoteur::autreLigneSemblable(
    const QString& champ, const QStringList& champs,
    const std::function<bool(const QStringList& valeurs)>& retenir) {
    if (!ouvert_ || position_ != Position::Ligne)
        throw aucunEnregistrement();
    const auto definitions = this->champs();
    const QString filtre = champExistant(table_, definitions, champ).nom;
    QStringList exacts;
    for (const QString& nom : champs)
        exacts << champExistant(table_, definitions, nom).nom;
    std::optional<long long> trouvee;
    // The callback stores the key of a row that retenir accepts and returns true; rejected rows
    // return false.
    acces().semblables(cle_, filtre, exacts, [&](long long cle, const QStringList& valeurs) {
        if (!retenir(valeurs))
            return false;
        trouvee = cle;
        return true;
    });
    if (!trouvee)
        return std::nullopt;
    // The caller receives the row's rank, not its key.
    return acces().rang(*trouvee);
}

QString RecordsetMoteur::valeur(const QString& champ) const {
    const auto definitions = champs();
    // The name is resolved before the read, so an unknown field throws even when there is no
    // current row.
    const QString nom = champExistant(table_, definitions, champ).nom;
    const auto ligne = ligneCourante();
    if (!ligne)
        throw aucunEnregistrement();
    for (const auto& [colonne, texte] : *ligne)
        if (colonne == nom)
            return texte;
    throw champInconnu(table_, champ);
}

void RecordsetMoteur::ecrireValeur(const QString& champ, const QString& valeur) {
    // While an AddNew is pending, the definitions taken at AddNew are used.
    const auto definitions = tampon_ ? definitionsTampon_ : champs();
    const DefinitionChamp& definition = champExistant(table_, definitions, champ);
    valeurAStocker(definition, valeur); // refused now, not at Update
    if (tampon_) {
        // Writing the same field twice replaces its pending value, so the buffer keeps one entry
        // per field.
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

// Returns false when not on a row or when mettreAJour refuses the write. Empty input returns true
// and writes nothing.
bool RecordsetMoteur::ecrireDansLigneCourante(const Ligne& valeurs) {
    acces();
    if (position_ != Position::Ligne)
        return false;
    const auto definitions = acces_->champs();
    const ValeursStockees stockees = aStocker(definitions, valeurs);
    if (stockees.empty())
        return true;
    // The cached row is passed as the expected content only if it was read from this same key;
    // otherwise nullptr is passed.
    const bool lueIci = derniereLue_ && derniereLue_->first == cle_;
    if (!acces_->mettreAJour(cle_, stockees, lueIci ? &derniereLue_->second : nullptr))
        return false;
    // The row now holds what this record set wrote: its next write is compared with that.
    if (lueIci)
        for (const auto& [nom, stockee] : stockees)
            for (auto& [colonne, montree] : derniereLue_->second)
                if (colonne == nom)
                    montree = texteMontre(*trouverChamp(definitions, nom), stockee);
    return true;
}

} // namespace miravel::moteur
