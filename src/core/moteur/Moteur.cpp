#include "Moteur.h"

#include "Configuration.h"
#include "MoteurCommun.h"
#include "MoteurPostgres.h"
#include "MoteurSqlite.h"
#include "Textes.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <tuple>

namespace miravel {

using moteur::BaseSqlite;
using moteur::RecordsetMoteur;

namespace {

QString assembler(const ErreurMoteur::Parties& p) {
    if (p.detail.isEmpty() && p.conseil.isEmpty())
        return p.echec;
    QString texte = p.echec;
    if (!p.detail.isEmpty())
        texte += QStringLiteral(" : ") + p.detail;
    texte += u'.';
    if (!p.conseil.isEmpty())
        texte += u' ' + p.conseil;
    return texte;
}

} // namespace

ErreurMoteur::ErreurMoteur(Nature nature, const QString& message)
    : ErreurMoteur(nature, Parties{message, {}, {}}) {}

ErreurMoteur::ErreurMoteur(Nature nature, Parties parties)
    : std::runtime_error(assembler(parties).toStdString()), nature_(nature),
      parties_(std::move(parties)) {}

QString ErreurMoteur::message() const {
    return assembler(parties_);
}

QString citerIdentifiant(const QString& nom) {
    QString cite = nom;
    cite.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cite + QLatin1Char('"');
}

namespace {

// Reads a date's parts by hand rather than by a pattern: a file of a million fiches brings a
// million dates. Only [0-9]: other scripts' digits are not a date anyone typed on purpose.
class LectureDate {
public:
    explicit LectureDate(QStringView texte) : t_(texte) {}
    // From `min` to `max` digits; nothing when fewer than `min` are there.
    std::optional<int> nombre(int min, int max, int* lus = nullptr) {
        int n = 0, compte = 0;
        while (i_ < t_.size() && compte < max && t_[i_] >= u'0' && t_[i_] <= u'9') {
            n = n * 10 + (t_[i_].unicode() - u'0');
            ++i_, ++compte;
        }
        if (lus)
            *lus = compte;
        return compte >= min ? std::optional(n) : std::nullopt;
    }
    std::optional<QChar> separateur(QStringView admis) {
        if (i_ >= t_.size() || !admis.contains(t_[i_]))
            return std::nullopt;
        return t_[i_++];
    }
    bool finie() const { return i_ == t_.size(); }

private:
    QStringView t_;
    qsizetype i_ = 0;
};

struct Jour {
    int annee = 0, mois = 0, jour = 0;
};

// yyyy-m-d
std::optional<Jour> lireIso(QStringView t) {
    LectureDate l(t);
    const auto annee = l.nombre(4, 4);
    if (!annee || !l.separateur(u"-"))
        return std::nullopt;
    const auto mois = l.nombre(1, 2);
    if (!mois || !l.separateur(u"-"))
        return std::nullopt;
    const auto jour = l.nombre(1, 2);
    if (!jour || !l.finie())
        return std::nullopt;
    return Jour{*annee, *mois, *jour};
}

// d/m/yy or d/m/yyyy, the same separator twice among / . -
std::optional<Jour> lireFrancaise(QStringView t) {
    LectureDate l(t);
    const auto jour = l.nombre(1, 2);
    const auto separateur = jour ? l.separateur(u"/.-") : std::nullopt;
    const auto mois = separateur ? l.nombre(1, 2) : std::nullopt;
    if (!mois || l.separateur(QStringView(&*separateur, 1)) != separateur)
        return std::nullopt;
    int chiffres = 0;
    auto annee = l.nombre(2, 4, &chiffres);
    if (!annee || chiffres == 3 || !l.finie())
        return std::nullopt;
    // Two-digit years: the people surveyed were born last century, the interviews are this one.
    if (chiffres == 2)
        *annee += *annee < 30 ? 2000 : 1900;
    return Jour{*annee, *mois, *jour};
}

void ecrireChiffres(QString& vers, qsizetype position, int nombre, int chiffres) {
    for (int i = chiffres - 1; i >= 0; --i, nombre /= 10)
        vers[position + i] = QChar(u'0' + nombre % 10);
}

struct Heure {
    int heures = 0, minutes = 0, secondes = 0;
    std::optional<int> millisecondes; // written only when given
    bool minuit() const { return !heures && !minutes && !secondes && !millisecondes.value_or(0); }
};

// hh:mm:ss or hh:mm:ss.zzz
std::optional<Heure> lireHeure(QStringView t) {
    LectureDate l(t);
    Heure h;
    const auto heures = l.nombre(2, 2);
    const auto minutes = heures && l.separateur(u":") ? l.nombre(2, 2) : std::nullopt;
    const auto secondes = minutes && l.separateur(u":") ? l.nombre(2, 2) : std::nullopt;
    if (!secondes || *heures > 23 || *minutes > 59 || *secondes > 59)
        return std::nullopt;
    h = {*heures, *minutes, *secondes, std::nullopt};
    if (l.separateur(u".")) {
        h.millisecondes = l.nombre(3, 3);
        if (!h.millisecondes)
            return std::nullopt;
    }
    return l.finie() ? std::optional(h) : std::nullopt;
}

struct Moment {
    Jour jour;
    std::optional<Heure> heure;
};

// A date alone; "yyyy-mm-dd hh:mm:ss" as programs write it; "hh:mm:ss dd/mm/yyyy" as it is shown.
std::optional<Moment> lireMoment(QStringView t) {
    if (auto jour = lireIso(t))
        return Moment{*jour, std::nullopt};
    if (auto jour = lireFrancaise(t))
        return Moment{*jour, std::nullopt};
    const qsizetype blanc = t.indexOf(u' ');
    if (blanc < 0)
        return std::nullopt;
    const QStringView avant = t.left(blanc), apres = t.mid(blanc + 1);
    const auto jour = avant.contains(u':') ? lireFrancaise(apres) : lireIso(avant);
    const auto heure = lireHeure(avant.contains(u':') ? avant : apres);
    if (!jour || !heure)
        return std::nullopt;
    return Moment{*jour, *heure};
}

} // namespace

std::optional<QString> dateVersIso(const QString& texte) {
    const QString t = texte.trimmed();
    const auto lu = lireMoment(t);
    if (!lu || lu->jour.annee < 1 || !QDate(lu->jour.annee, lu->jour.mois, lu->jour.jour).isValid())
        return std::nullopt;
    QString iso(10, u'-');
    ecrireChiffres(iso, 0, lu->jour.annee, 4);
    ecrireChiffres(iso, 5, lu->jour.mois, 2);
    ecrireChiffres(iso, 8, lu->jour.jour, 2);
    if (!lu->heure || lu->heure->minuit())
        return iso;
    const Heure& h = *lu->heure;
    QString heure = QStringLiteral("00:00:00");
    ecrireChiffres(heure, 0, h.heures, 2);
    ecrireChiffres(heure, 3, h.minutes, 2);
    ecrireChiffres(heure, 6, h.secondes, 2);
    if (h.millisecondes && *h.millisecondes) {
        QString ms = QStringLiteral(".000");
        ecrireChiffres(ms, 1, *h.millisecondes, 3);
        heure += ms;
    }
    return heure + u' ' + isoVersDate(iso);
}

QString isoVersDate(const QString& iso) {
    // Looked at by hand rather than by a pattern: every date of a million fiches comes here.
    const auto chiffres = [&](qsizetype debut, qsizetype n) {
        for (qsizetype i = debut; i < debut + n; ++i)
            if (iso[i] < u'0' || iso[i] > u'9')
                return false;
        return true;
    };
    if (iso.size() != 10 || iso[4] != u'-' || iso[7] != u'-' || !chiffres(0, 4) ||
        !chiffres(5, 2) || !chiffres(8, 2))
        return iso; // written by something else: shown as it is rather than hidden
    QString date(10, u'/');
    for (const auto& [de, vers, n] : {std::tuple{8, 0, 2}, {5, 3, 2}, {0, 6, 4}})
        for (int i = 0; i < n; ++i)
            date[vers + i] = iso[de + i];
    return date;
}

std::optional<QString> valeurAStocker(const DefinitionChamp& champ, const QString& valeur,
                                      Vides vides) {
    if (valeur.isNull() || (valeur.isEmpty() && vides == Vides::CommeSaisis))
        return std::nullopt;
    if (valeur.isEmpty() && champ.type == TypeChamp::Texte)
        return valeur;
    if (champ.type == TypeChamp::Date) {
        auto iso = dateVersIso(valeur);
        if (!iso)
            throw ErreurMoteur(ErreurMoteur::Nature::DateInvalide,
                               QStringLiteral("%1 n'est pas une date valide pour le champ %2 : "
                                              "tapez-la sous la forme jj/mm/aaaa.")
                                   .arg(guillemets(valeur), guillemets(champ.nom)));
        return iso;
    }
    // Never cut a text to make it fit: the person typing would not know what was lost.
    // Fewer UTF-16 units than the room means fewer characters too: only a long value is counted.
    const qsizetype n =
        champ.taille > 0 && valeur.size() > champ.taille ? nombreCaracteres(valeur) : 0;
    if (champ.taille > 0 && n > champ.taille)
        throw ErreurMoteur(ErreurMoteur::Nature::ValeurTropLongue,
                           QStringLiteral("Le champ %1 ne peut contenir que %2 caractère%3 ; "
                                          "la valeur donnée en compte %4.")
                               .arg(guillemets(champ.nom), QString::number(champ.taille),
                                    champ.taille > 1 ? QStringLiteral("s") : QString(),
                                    QString::number(n)));
    return valeur;
}

QString texteMontre(const DefinitionChamp& champ, const std::optional<QString>& stockee) {
    if (!stockee)
        return QString();
    return champ.type == TypeChamp::Date ? isoVersDate(*stockee) : *stockee;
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

void Database::ajouterLignes(const QString& table, const QStringList& champs,
                             const std::function<bool(QStringList& valeurs)>& suivante,
                             Vides vides) {
    const std::vector<DefinitionChamp> definitions = Fields(table);
    for (const QString& champ : champs)
        moteur::champExistant(table, definitions, champ); // refused before any row is made
    enTransaction([&] {
        auto lignes = OpenRecordset(table);
        QStringList valeurs;
        while (suivante(valeurs)) {
            lignes->AddNew();
            for (qsizetype i = 0; i < champs.size() && i < valeurs.size(); ++i) {
                // A record set writes an empty text as NULL: an engine that keeps the two apart
                // does its own bulk path.
                if (vides == Vides::Exacts && valeurs[i].isEmpty() && !valeurs[i].isNull())
                    throw ErreurMoteur(ErreurMoteur::Nature::Autre,
                                       QStringLiteral("Ce moteur ne sait pas écrire un texte vide "
                                                      "distinct d'une absence de réponse."));
                if (!valeurs[i].isEmpty())
                    lignes->ecrireValeur(champs[i], valeurs[i]);
            }
            lignes->Update();
        }
    });
}

namespace {

moteur::GroupesDemandes& groupesDemandes() {
    static moteur::GroupesDemandes demandes;
    return demandes;
}

} // namespace

void moteur::definirGroupesDemandes(GroupesDemandes demandes) {
    groupesDemandes() = std::move(demandes);
}

void moteur::tenirLesGroupesDemandes(Database& base) {
    if (!groupesDemandes() || !base.gardeDesGroupes() || base.lectureSeule())
        return;
    try {
        if (const auto demande = groupesDemandes()(base))
            base.tenirLesGroupes(demande->first, demande->second);
    } catch (const ErreurMoteur&) {
        // A cache: what keeps it from being made now shows, if it matters, in the work itself.
    }
}

std::unique_ptr<Database> Database::OpenDatabase(const QString& fichier, ModeOuverture ouverture) {
    std::unique_ptr<Database> base;
    if (estEnquetePartagee(fichier))
        base = moteur::BasePostgres::ouvrir(fichier, ouverture);
    else
        base = BaseSqlite::ouvrir(fichier, ouverture);
    if (ouverture == ModeOuverture::Travail)
        moteur::tenirLesGroupesDemandes(*base);
    return base;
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
    std::shared_ptr<Database> base; // shared with the sources that read through it
    QString nomDeLaBase;            // as `base` was opened
    std::weak_ptr<const Etat> principale;
    std::shared_ptr<Database> donnee;    // opened by the screen, for the next Refresh() only
    std::unique_ptr<RecordsetMoteur> rs; // after base: goes first
    std::vector<ChampLie*> champs;

    bool rsOuvert() const { return rs && rs->estOuvert(); }
    std::shared_ptr<Database> baseDeLaPrincipale(const QString& nom) const;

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
        nomDeLaBase.clear();
    }

    void avantDeplacement() override { ecrire(); }
    void apresDeplacement() override { recharger(); }
};

Data::Data() : etat_(std::make_shared<Etat>()) {}

Data::~Data() {
    // Screens close their sources themselves and tell the user of a failure; a source left
    // open to the end still says what it could not write, on the error output.
    try {
        etat_->ecrire();
    } catch (const ErreurMoteur& e) {
        qWarning().noquote() << QStringLiteral("Miravel : une réponse n'a pas pu être écrite "
                                               "à la fermeture : %1")
                                    .arg(e.message());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Miravel : une réponse n'a pas pu être écrite "
                                               "à la fermeture.");
    }
    etat_->fermerTout();
    for (ChampLie* c : etat_->champs)
        c->source_ = nullptr;
}

void Data::partagerLaBaseDe(const Data& principale) {
    etat_->principale = principale.etat_;
}

// The database the main source has open on `nom`, when there is one to read through.
std::shared_ptr<Database> Data::Etat::baseDeLaPrincipale(const QString& nom) const {
    const auto p = principale.lock();
    return p && p->base && p->nomDeLaBase == nom ? p->base : nullptr;
}

void Data::ouvrirSur(std::shared_ptr<Database> base, const QString& nom) {
    DatabaseName = nom;
    etat_->donnee = std::move(base);
}

void Data::Refresh() {
    etat_->ecrire();
    etat_->fermerTout();
    try {
        etat_->base = etat_->baseDeLaPrincipale(DatabaseName);
        if (!etat_->base)
            etat_->base = std::exchange(etat_->donnee, nullptr);
        if (!etat_->base)
            etat_->base = Database::OpenDatabase(DatabaseName);
        etat_->nomDeLaBase = DatabaseName;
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
