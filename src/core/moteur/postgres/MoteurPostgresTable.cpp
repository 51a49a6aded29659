// The record set's access to one table of a shared survey: rows found by their hidden key,
// and answers written only where they still hold what this station showed.

#include "MoteurPostgresInterne.h"
#include "Textes.h"

#include <QSet>
#include <libpq-fe.h>
#include <optional>

namespace miravel::moteur {

namespace {

// The rows of a table, by their hidden key, on the server.
class AccesTablePg final : public AccesTable {
public:
    AccesTablePg(std::shared_ptr<ConnexionPg> cx, QString table)
        : cx_(std::move(cx)), table_(std::move(table)), t_(cx_->citer(table_)),
          k_(cx_->citer(kCleCachee)) {}

    void verifierOuverte() const override { cx_->verifierOuverte(); }
    std::optional<long long> premiere() override {
        return cle(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 LIMIT 1"), {});
    }
    std::optional<long long> derniere() override {
        return cle(QStringLiteral("SELECT %2 FROM %1 ORDER BY %2 DESC LIMIT 1"), {});
    }
    std::optional<long long> suivante(long long c) override {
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
    // The count the survey keeps, when it can be used now; else every row is counted.
    long long compter() override {
        if (const auto garde = compteGardePg(*cx_, table_))
            return *garde;
        const ResultatPg r = cx_->executer(QStringLiteral("SELECT count(*) FROM %1").arg(t_));
        return textePg(r.get(), 0, 0).toLongLong();
    }
    // Kept between writes: asking the server at every value would cost a catalogue query each.
    // Another station's question appears at the next opening; one deleted there is said by the
    // server at the next write, which makes them read again.
    std::vector<DefinitionChamp> champs() override {
        if (!definitions_ || versionVue_ != cx_->versionDesChamps) {
            definitions_ = champsDeTablePg(*cx_, table_);
            versionVue_ = cx_->versionDesChamps;
        }
        return *definitions_;
    }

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
            QString valeur = PQgetisnull(r.get(), 0, i) ? QString() : textePg(r.get(), 0, i);
            if (PQftype(r.get(), i) == kOidDate)
                valeur = isoVersDate(valeur);
            ligne.emplace_back(nom, valeur);
        }
        return ligne;
    }

    void inserer(const ValeursStockees& valeurs) override {
        QStringList colonnes;
        std::vector<std::optional<QString>> parametres;
        for (const auto& [nom, valeur] : valeurs) {
            colonnes << cx_->citer(nom);
            parametres.push_back(valeur);
        }
        cx_->executer(sqlInsertion(t_, colonnes, u'$'), parametres, seule());
    }

    bool supprimer(long long c) override {
        const ResultatPg r =
            cx_->executer(QStringLiteral("DELETE FROM %1 WHERE %2 = $1").arg(t_, k_),
                          {QString::number(c)}, seule());
        return QByteArray(PQcmdTuples(r.get())) != "0";
    }

    // Each answer written must still hold what this station showed: an answer changed on
    // another station meanwhile is never overwritten. Answers not written are not compared,
    // so two stations completing different answers of one fiche do not collide.
    bool mettreAJour(long long c, const ValeursStockees& valeurs, const Ligne* lue) override {
        QStringList colonnes, comparees;
        std::vector<std::optional<QString>> parametres;
        for (const auto& [nom, valeur] : valeurs) {
            colonnes << cx_->citer(nom);
            parametres.push_back(valeur);
        }
        parametres.push_back(QString::number(c));
        if (lue)
            for (const auto& [nom, valeur] : valeurs) {
                const auto* montree =
                    trouverParNom(*lue, nom, [](const auto& v) { return v.first; });
                if (!montree)
                    continue;
                parametres.push_back(stockeeDepuisMontree(nom, montree->second));
                comparees << QStringLiteral("coalesce(") + cx_->citer(nom) +
                                 QStringLiteral("::text, '')");
            }
        const QString sql = sqlMiseAJour(t_, colonnes, k_, comparees, u'$');
        const ResultatPg r = cx_->executer(sql, parametres, seule());
        if (QByteArray(PQcmdTuples(r.get())) != "0")
            return true;
        if (!lue || !existe(c))
            return false; // the row has gone meanwhile
        throw modifieeAilleurs(c, valeurs, *lue);
    }

    void semblables(long long c, const QString& champ, const QStringList& noms,
                    const std::function<bool(long long, const QStringList&)>& ligne) override {
        QStringList colonnes{k_};
        for (const QString& nom : noms)
            colonnes << cx_->citer(nom);
        const QString f = cx_->citer(champ);
        indexer(champ);
        // The current row's value first: compared as it is, the field's index finds the few
        // rows that share it without reading the table (an empty value means NULL or '').
        const ResultatPg valeur =
            cx_->executer(QStringLiteral("SELECT %1::text FROM %2 WHERE %3 = $1").arg(f, t_, k_),
                          {QString::number(c)});
        if (PQntuples(valeur.get()) == 0)
            return;
        const QString cherchee =
            PQgetisnull(valeur.get(), 0, 0) ? QString() : textePg(valeur.get(), 0, 0);
        std::vector<std::optional<QString>> parametres{QString::number(c)};
        if (!cherchee.isEmpty())
            parametres.push_back(cherchee);
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %4 AND %3 <> $1 ORDER BY %3")
                .arg(colonnes.join(u','), t_, k_,
                     cherchee.isEmpty() ? QStringLiteral("(%1 IS NULL OR %1::text = '')").arg(f)
                                        : QStringLiteral("%1 = $2").arg(f));
        struct Assez {};
        QStringList valeurs;
        try {
            cx_->parcourir(
                sql,
                [&](pg_result* r) {
                    valeurs.clear();
                    for (int i = 1; i < PQnfields(r); ++i) {
                        QString v = PQgetisnull(r, 0, i) ? QString() : textePg(r, 0, i);
                        if (PQftype(r, i) == kOidDate && !v.isEmpty())
                            v = isoVersDate(v);
                        valeurs << v;
                    }
                    if (ligne(textePg(r, 0, 0).toLongLong(), valeurs))
                        throw Assez{}; // the rest of the result is read and dropped
                },
                parametres);
        } catch (const Assez&) {
        }
    }

    long long rang(long long c) override {
        const ResultatPg r =
            cx_->executer(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 <= $1").arg(t_, k_),
                          {QString::number(c)});
        return textePg(r.get(), 0, 0).toLongLong();
    }

    void liberer() noexcept override {}

private:
    static constexpr unsigned kOidDate = 1082;

    // A write outside any unit of work is committed by the server as it runs.
    bool seule() const { return cx_->profondeur == 0; }

    // Once per field: an account that may not make the index is not refused at every save.
    void indexer(const QString& champ) {
        if (!indexTente_.contains(champ))
            indexerPg(*cx_, table_, champ);
        indexTente_.insert(champ);
    }

    std::optional<long long> cle(const QString& modele,
                                 const std::vector<std::optional<QString>>& p) {
        const ResultatPg r = cx_->executer(modele.arg(t_, k_), p);
        if (PQntuples(r.get()) == 0)
            return std::nullopt;
        return textePg(r.get(), 0, 0).toLongLong();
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
        const auto maintenant = lire(c).value_or(Ligne{});
        for (const auto& [nom, valeur] : valeurs) {
            const auto* avant = trouverParNom(lue, nom, [](const auto& v) { return v.first; });
            const auto* apres =
                trouverParNom(maintenant, nom, [](const auto& v) { return v.first; });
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
    std::optional<std::vector<DefinitionChamp>> definitions_;
    QSet<QString> indexTente_; // the fields whose index was made or tried
    long long versionVue_ = -1;
};

} // namespace

// Any index that starts with the field will do; the server names a new one itself. Made in a
// write of its own, and kept; a column's indexes go with it.
void indexerPg(ConnexionPg& cx, const QString& table, const QString& champ) {
    const QString t = cx.citer(table);
    const ResultatPg existe =
        cx.executer(QStringLiteral("SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                                   "i.indrelid AND a.attnum = i.indkey[0] WHERE i.indrelid = "
                                   "$1::regclass AND a.attname = $2 LIMIT 1"),
                    {t, champ});
    if (PQntuples(existe.get()) > 0)
        return;
    try {
        EcriturePg ecriture(cx);
        cx.executer(QStringLiteral("CREATE INDEX ON %1 (%2)").arg(t, cx.citer(champ)));
        ecriture.valider();
    } catch (const ErreurMoteur& e) {
        // A clerk's account may not: the rows are read through, as before.
        if (e.nature() == ErreurMoteur::Nature::ServeurInjoignable)
            throw;
    }
}

std::unique_ptr<AccesTable> accesTablePg(std::shared_ptr<ConnexionPg> cx, const QString& table) {
    return std::make_unique<AccesTablePg>(std::move(cx), table);
}

} // namespace miravel::moteur
