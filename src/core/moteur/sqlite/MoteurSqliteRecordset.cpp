// The SQLite engine's access to one table, for the record set: every move is one indexed
// look-up on the hidden key, nothing is loaded in advance.

#include "MoteurSqlite.h"
#include "MoteurSqliteInterne.h"

#include <map>
#include <sqlite3.h>

namespace miravel::moteur {

namespace {

QStringList colonnesCitees(const ValeursStockees& valeurs) {
    QStringList colonnes;
    for (const auto& [nom, valeur] : valeurs)
        colonnes << citerIdentifiant(nom);
    return colonnes;
}

class AccesTableSqlite final : public AccesTable {
public:
    AccesTableSqlite(std::shared_ptr<Connexion> cx, QString table)
        : cx_(std::move(cx)), table_(std::move(table)) {
        const QString t = citerIdentifiant(table_);
        const QString k = citerIdentifiant(kCleCachee);
        const auto preparer = [&](const QString& modele) {
            return std::make_unique<Requete>(*cx_, modele.arg(t, k));
        };
        premier_ = preparer(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 LIMIT 1"));
        dernier_ = preparer(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 DESC LIMIT 1"));
        suivant_ = preparer(QStringLiteral("SELECT %2 FROM %1 WHERE %2 > ?1 ORDER BY %2 LIMIT 1"));
        precedent_ =
            preparer(QStringLiteral("SELECT %2 FROM %1 WHERE %2 < ?1 ORDER BY %2 DESC LIMIT 1"));
        existe_ = preparer(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1"));
        compte_ = std::make_unique<Requete>(*cx_, QStringLiteral("SELECT count(*) FROM %1").arg(t));
        ligne_ = preparer(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?1"));
        champs_ = std::make_unique<Requete>(
            *cx_, QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
        versionSchema_ = std::make_unique<Requete>(*cx_, QStringLiteral("PRAGMA schema_version"));
    }

    void verifierOuverte() const override { cx_->handle(); }
    std::optional<long long> premiere() override { return premier_->premierEntier(); }
    std::optional<long long> derniere() override { return dernier_->premierEntier(); }
    std::optional<long long> suivante(long long cle) override {
        suivant_->lier(1, cle);
        return suivant_->premierEntier();
    }
    std::optional<long long> precedente(long long cle) override {
        precedent_->lier(1, cle);
        return precedent_->premierEntier();
    }
    bool existe(long long cle) override {
        existe_->lier(1, cle);
        return existe_->premierEntier().has_value();
    }
    // The count the survey keeps, when it keeps one for this table; else every row is counted.
    long long compter() override {
        const long long version = versionSchema_->premierEntier().value_or(-1);
        if (version != versionCompte_ || version < 0) {
            compteTenu_.reset();
            if (moteur::compteTenu(*cx_, table_))
                compteTenu_ = std::make_unique<Requete>(
                    *cx_, QStringLiteral("SELECT lignes FROM %1 WHERE nom_table = ?1")
                              .arg(citerIdentifiant(kTableComptes)));
            versionCompte_ = version;
        }
        if (compteTenu_) {
            compteTenu_->lier(1, table_);
            if (const auto lignes = compteTenu_->premierEntier())
                return *lignes;
        }
        return compte_->premierEntier().value_or(0);
    }

    // Read again only when the schema has changed (any connection's change moves the schema
    // version): every write checks its values against them.
    std::vector<DefinitionChamp> champs() override {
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

    std::optional<Ligne> lire(long long cle) override {
        ligne_->lier(1, cle);
        const auto colonnes = ligne_->premiereLigne();
        if (!colonnes)
            return std::nullopt;
        Ligne ligne;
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

    // The insert is prepared once per set of columns; the key costs less than its SQL.
    void inserer(const ValeursStockees& valeurs) override {
        QString cle;
        for (const auto& [nom, valeur] : valeurs)
            cle += nom + QChar(0x1f);
        Ecriture ecriture(*cx_);
        auto& insertion = insertions_[cle];
        if (!insertion)
            insertion = std::make_unique<Requete>(*cx_, insertionDe(valeurs));
        for (std::size_t i = 0; i < valeurs.size(); ++i)
            insertion->lier(static_cast<int>(i + 1), valeurs[i].second);
        insertion->executer();
        ecriture.valider();
    }

    bool supprimer(long long cle) override {
        Ecriture ecriture(*cx_);
        // Made at the first deletion, like the insertions: a reader never prepares a write,
        // which would fail on a trigger naming a table another program dropped.
        if (!supprime_)
            supprime_ = std::make_unique<Requete>(
                *cx_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                          .arg(citerIdentifiant(table_), citerIdentifiant(kCleCachee)));
        supprime_->lier(1, cle);
        supprime_->executer();
        const bool supprimee = sqlite3_changes(cx_->handle()) > 0;
        ecriture.valider();
        return supprimee;
    }

    // One file, one writer at a time: the last write wins, as it always has for a file.
    bool mettreAJour(long long cle, const ValeursStockees& valeurs, const Ligne*) override {
        Ecriture ecriture(*cx_);
        Requete r(*cx_, sqlMiseAJour(citerIdentifiant(table_), colonnesCitees(valeurs),
                                     citerIdentifiant(kCleCachee), {}, u'?'));
        for (std::size_t i = 0; i < valeurs.size(); ++i)
            r.lier(static_cast<int>(i + 1), valeurs[i].second);
        r.lier(static_cast<int>(valeurs.size() + 1), cle);
        r.executer();
        if (sqlite3_changes(cx_->handle()) == 0)
            return false; // the row has gone meanwhile; the transaction is dropped unchanged
        ecriture.valider();
        return true;
    }

    void semblables(long long cle, const QString& champ, const QStringList& noms,
                    const std::function<bool(long long, const QStringList&)>& ligne) override {
        const auto definitions = champs();
        QStringList colonnes{citerIdentifiant(kCleCachee)};
        std::vector<bool> dates;
        for (const QString& nom : noms) {
            colonnes << citerIdentifiant(nom);
            const DefinitionChamp* d = trouverChamp(definitions, nom);
            dates.push_back(d && d->type == TypeChamp::Date);
        }
        const QString t = citerIdentifiant(table_), k = citerIdentifiant(kCleCachee),
                      f = citerIdentifiant(champ);
        indexer(champ);
        // The current row's value first: compared as it is, the field's index finds the few
        // rows that share it without reading the table (an empty value means NULL or '').
        Requete valeur(
            *cx_, QStringLiteral("SELECT coalesce(%1, '') FROM %2 WHERE %3 = ?1").arg(f, t, k));
        valeur.lier(1, cle);
        const auto premiere = valeur.premiereLigne();
        if (!premiere)
            return;
        const QString cherchee = premiere->front().valeur.value_or(QString());
        Requete requete(*cx_, QStringLiteral("SELECT %1 FROM %2 WHERE %5 AND %3 <> ?1 ORDER BY %3")
                                  .arg(colonnes.join(u','), t, k,
                                       cherchee.isEmpty()
                                           ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(f)
                                           : QStringLiteral("%1 = ?2").arg(f)));
        if (!cherchee.isEmpty())
            requete.lier(2, cherchee);
        requete.lier(1, cle);
        struct Assez {};
        try {
            requete.parcourir([&](QStringList& valeurs) {
                const long long trouvee = valeurs.takeFirst().toLongLong();
                for (qsizetype i = 0; i < valeurs.size(); ++i)
                    if (dates[std::size_t(i)] && !valeurs[i].isEmpty())
                        valeurs[i] = isoVersDate(valeurs[i]);
                if (ligne(trouvee, valeurs))
                    throw Assez{}; // the statement is reset on the way out
            });
        } catch (const Assez&) {
        }
    }

    // An index on the field looked up, made the first time and kept in the file (its name marks
    // it as the program's own). Left for later when the survey cannot be written now.
    void indexer(const QString& champ) {
        const QString nom = QStringLiteral("__index_%1_%2").arg(table_, champ);
        Requete existe(*cx_, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = "
                                            "'index' AND name = ?1"));
        existe.lier(1, nom);
        if (existe.premierEntier().value_or(0) > 0 || cx_->lectureSeule())
            return;
        try {
            Ecriture ecriture(*cx_);
            Requete(*cx_, QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                              .arg(citerIdentifiant(nom), citerIdentifiant(table_),
                                   citerIdentifiant(champ)))
                .executer();
            ecriture.valider();
        } catch (const ErreurMoteur& e) {
            if (e.nature() == ErreurMoteur::Nature::BaseEndommagee)
                throw;
        }
    }

    long long rang(long long cle) override {
        Requete r(*cx_, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 <= ?1")
                            .arg(citerIdentifiant(table_), citerIdentifiant(kCleCachee)));
        r.lier(1, cle);
        return r.premierEntier().value_or(0);
    }

    void liberer() noexcept override {
        for (auto* r : {&premier_, &dernier_, &suivant_, &precedent_, &existe_, &compte_, &ligne_,
                        &champs_, &supprime_, &versionSchema_, &compteTenu_})
            r->reset();
        insertions_.clear();
    }

private:
    QString insertionDe(const ValeursStockees& valeurs) const {
        return sqlInsertion(citerIdentifiant(table_), colonnesCitees(valeurs), u'?');
    }

    std::shared_ptr<Connexion> cx_;
    QString table_;
    std::unique_ptr<Requete> premier_, dernier_, suivant_, precedent_, existe_, compte_, ligne_,
        champs_, supprime_, versionSchema_, compteTenu_;
    std::vector<DefinitionChamp> definitions_;
    long long versionDefinitions_ = -1;
    long long versionCompte_ = -1; // the schema version compteTenu_ was decided for
    // One prepared insert per set of columns: appending many rows prepares nothing again.
    std::map<QString, std::unique_ptr<Requete>> insertions_;
};

} // namespace

std::unique_ptr<Recordset> BaseSqlite::OpenRecordset(const QString& table) {
    const QString exacte = tableDeMiravel(table);
    return std::make_unique<RecordsetMoteur>(cx_, std::make_unique<AccesTableSqlite>(cx_, exacte),
                                             exacte);
}

} // namespace miravel::moteur
