#include "Moteur.h"

#include "MoteurCommun.h"
#include "MoteurPostgres.h"
#include "MoteurSqlite.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace miravel {

using moteur::BaseSqlite;
using moteur::RecordsetMoteur;

ErreurMoteur::ErreurMoteur(Nature nature, const QString& message)
    : std::runtime_error(message.toStdString()), nature_(nature), message_(message) {}

QString citerIdentifiant(const QString& nom) {
    QString cite = nom;
    cite.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cite + QLatin1Char('"');
}

std::optional<QString> dateVersIso(const QString& texte) {
    // [0-9], not \d: other scripts' digits are not a date anyone typed on purpose.
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    static const QRegularExpression francaise(
        QStringLiteral(R"(^([0-9]{1,2})([/.\-])([0-9]{1,2})\2([0-9]{2}|[0-9]{4})$)"));
    const QString t = texte.trimmed();
    int annee = 0, mois = 0, jour = 0;
    if (const auto m = iso.match(t); m.hasMatch()) {
        annee = m.captured(1).toInt();
        mois = m.captured(2).toInt();
        jour = m.captured(3).toInt();
    } else if (const auto m = francaise.match(t); m.hasMatch()) {
        jour = m.captured(1).toInt();
        mois = m.captured(3).toInt();
        annee = m.captured(4).toInt();
        // Two-digit years: the people surveyed were born last century, the interviews are this one.
        if (m.captured(4).size() == 2)
            annee += annee < 30 ? 2000 : 1900;
    } else {
        return std::nullopt;
    }
    if (annee < 1 || !QDate(annee, mois, jour).isValid())
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02d", annee, mois, jour);
}

QString isoVersDate(const QString& iso) {
    static const QRegularExpression forme(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const auto m = forme.match(iso);
    if (!m.hasMatch())
        return iso; // written by something else: shown as it is rather than hidden
    return QStringLiteral("%1/%2/%3").arg(m.captured(3), m.captured(2), m.captured(1));
}

const DefinitionChamp* trouverChamp(const std::vector<DefinitionChamp>& champs,
                                    const QString& nom) {
    return trouverParNom(champs, nom, [](const DefinitionChamp& c) { return c.nom; });
}

std::optional<QString> resoudreFichier(const QString& nom) {
    if (nom.isEmpty())
        return std::nullopt;
    const QFileInfo info(nom);
    if (info.exists())
        return nom;
    const QDir dossier = info.dir();
    const auto voisins = dossier.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& voisin : voisins)
        if (voisin.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return nom.contains(u'/') ? dossier.filePath(voisin) : voisin;
    return std::nullopt;
}

std::unique_ptr<Database> Database::OpenDatabase(const QString& fichier, Ouverture ouverture) {
    if (estEnquetePartagee(fichier))
        return moteur::BasePostgres::ouvrir(fichier);
    return BaseSqlite::ouvrir(fichier, ouverture);
}

std::unique_ptr<Database> Database::CreateDatabase(const QString& fichier,
                                                   const QString& nomAffiche) {
    if (estEnquetePartagee(fichier))
        return moteur::BasePostgres::creer(fichier);
    return BaseSqlite::creer(fichier, nomAffiche.isEmpty() ? fichier : nomAffiche);
}

// ---------------------------------------------------------------------------------------------

namespace {

using Ligne = std::vector<std::pair<QString, QString>>;

// A box bound to a field that is not there just shows nothing.
QString texteDuChamp(const Ligne& ligne, const QString& champ) {
    const auto* trouve = trouverParNom(ligne, champ, [](const auto& c) { return c.first; });
    return trouve ? trouve->second : QString();
}

} // namespace

struct Data::Etat final : moteur::ObservateurDeplacements {
    std::unique_ptr<Database> base;
    std::unique_ptr<RecordsetMoteur> rs; // after base: goes first
    std::vector<ChampLie*> champs;

    bool rsOuvert() const { return rs && rs->estOuvert(); }

    // The changed boxes (or just `seul`) go into the current row in one write; on a refusal
    // nothing is stored and they stay changed. With no current row they are kept as they are.
    void ecrire(const ChampLie* seul = nullptr) {
        const auto aEcrire = [seul](const ChampLie* c) {
            return c->modifie_ && !c->champ_.isEmpty() && (!seul || c == seul);
        };
        if (!rsOuvert() || std::none_of(champs.begin(), champs.end(), aEcrire))
            return;
        if (!rs->aEnregistrementCourant())
            return;
        const auto definitions = rs->champs();
        std::vector<std::pair<QString, QString>> valeurs;
        std::vector<ChampLie*> ecrits;
        for (ChampLie* c : champs) {
            const DefinitionChamp* definition =
                aEcrire(c) ? trouverChamp(definitions, c->champ_) : nullptr;
            if (!definition)
                continue; // a box on a missing field is never written back
            auto meme = std::find_if(valeurs.begin(), valeurs.end(),
                                     [&](const auto& v) { return v.first == definition->nom; });
            if (meme != valeurs.end())
                meme->second = c->texte_;
            else
                valeurs.emplace_back(definition->nom, c->texte_);
            ecrits.push_back(c);
        }
        if (!valeurs.empty() && rs->ecrireDansLigneCourante(valeurs))
            for (ChampLie* c : ecrits)
                c->modifie_ = false;
    }

    void recharger() {
        const auto ligne = rsOuvert() ? rs->ligneCourante() : std::nullopt;
        for (ChampLie* c : champs) {
            c->texte_ = ligne ? texteDuChamp(*ligne, c->champ_) : QString();
            c->modifie_ = false;
        }
    }

    void fermerTout() noexcept {
        if (rs) {
            rs->fermerSansObservateur();
            rs.reset();
        }
        base.reset();
    }

    void avantDeplacement() override { ecrire(); }
    void apresDeplacement() override { recharger(); }
};

Data::Data() : etat_(std::make_unique<Etat>()) {}

Data::~Data() {
    try {
        etat_->ecrire();
    } catch (...) {
        // Nobody is left to tell; what could not be written is lost, as on a failed close.
    }
    etat_->fermerTout();
    for (ChampLie* c : etat_->champs)
        c->source_ = nullptr;
}

void Data::Refresh() {
    etat_->ecrire();
    etat_->fermerTout();
    try {
        etat_->base = Database::OpenDatabase(DatabaseName);
        if (!RecordSource.isEmpty()) {
            // Every engine's record sets are the common one, on the engine's access to a table.
            etat_->rs.reset(
                static_cast<RecordsetMoteur*>(etat_->base->OpenRecordset(RecordSource).release()));
            etat_->rs->definirObservateur(etat_.get());
        }
    } catch (...) {
        // The boxes must not go on showing a row of a source that is no longer open.
        etat_->recharger();
        throw;
    }
    etat_->recharger();
}

bool Data::estOuvert() const {
    return etat_->rsOuvert();
}

Recordset& Data::recordset() {
    if (!etat_->rsOuvert())
        throw ErreurMoteur(ErreurMoteur::Nature::PasDEnregistrementCourant,
                           QStringLiteral("La source de données n'est pas ouverte."));
    return *etat_->rs;
}

Database& Data::database() {
    if (!etat_->base)
        throw ErreurMoteur(ErreurMoteur::Nature::PasDEnregistrementCourant,
                           QStringLiteral("La base de la source de données n'est pas ouverte."));
    return *etat_->base;
}

void Data::fermerRecordset() {
    etat_->ecrire();
    if (etat_->rs) {
        etat_->rs->fermerSansObservateur();
        etat_->rs.reset();
    }
}

void Data::fermerBase() {
    etat_->ecrire();
    etat_->fermerTout();
}

void Data::ecrireChampsLies() {
    etat_->ecrire();
}

void Data::lierChamps(const std::vector<std::pair<ChampLie*, QString>>& liens) {
    for (const auto& [champ, nom] : liens)
        champ->champ_ = nom;
    etat_->recharger();
}

// ---------------------------------------------------------------------------------------------

ChampLie::ChampLie(Data& source) : source_(&source) {
    source.etat_->champs.push_back(this);
}

ChampLie::~ChampLie() {
    if (!source_)
        return;
    // A form declares its boxes after their source, so they go first: a change still pending
    // must reach the row now, or the source's own closing write-back would never see it.
    if (modifie_) {
        try {
            source_->etat_->ecrire(this);
        } catch (...) {
            // A destructor cannot report a refused value; the change is lost as on a failed close.
        }
    }
    auto& champs = source_->etat_->champs;
    champs.erase(std::remove(champs.begin(), champs.end(), this), champs.end());
}

void ChampLie::setDataField(const QString& champ) {
    champ_ = champ;
    texte_.clear();
    modifie_ = false;
    if (!source_ || !source_->etat_->rsOuvert())
        return;
    if (const auto ligne = source_->etat_->rs->ligneCourante())
        texte_ = texteDuChamp(*ligne, champ_);
}

void ChampLie::setText(const QString& texte) {
    texte_ = texte;
    modifie_ = true;
}

} // namespace miravel
