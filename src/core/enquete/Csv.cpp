#include "Csv.h"

#include "Moteur.h"
#include "Questions.h"
#include "Schema.h"
#include "Textes.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <vector>

namespace miravel::csv {

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
constexpr qint64 kTailleLecture = 1 << 16;

bool aProteger(const QString& valeur) {
    if (valeur.isEmpty())
        return false;
    switch (valeur.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
    case u'\'':
        return true;
    default:
        return false;
    }
}

bool aCiter(const QString& cellule) {
    for (const QChar c : cellule)
        if (c == u';' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

// "ligne 12, colonne « Taille »", or the column's number when it has no label.
QString endroit(int ligne, int colonne, const QStringList& entete) {
    const QString libelle = entete.value(colonne).trimmed();
    return libelle.isEmpty() ? QStringLiteral("ligne %1, colonne %2").arg(ligne).arg(colonne + 1)
                             : QStringLiteral("ligne %1, colonne « %2 »").arg(ligne).arg(libelle);
}

// Thrown inside the transaction to undo the lines already added when a later one is refused.
struct Annulation {};

static_assert(kLigneMax == 1 << 20, "the message tells 1 Mio");
QString tropLongue() {
    return QStringLiteral("la ligne dépasse 1 Mio : ce n'est pas une fiche, le fichier n'est pas "
                          "lu plus loin.");
}

QString octetNul() {
    return QStringLiteral("la valeur contient un octet nul, qui n'est pas du texte.");
}

// The engine takes "12/02/29" for a date of 2029; a file holds the whole year, as it is written.
bool anneeEnDeuxChiffres(const QString& valeur) {
    static const QRegularExpression courte(
        QStringLiteral(R"(^[0-9]{1,2}([/.\-])[0-9]{1,2}\1[0-9]{2}$)"));
    // "dd/mm/yy" at most: a longer date is never looked at by the pattern (a file of a million
    // fiches has a million dates).
    const QString t = valeur.trimmed();
    return t.size() <= 8 && courte.match(t).hasMatch();
}

// Finds a label's field as trouverChamp() does (the exact name, else the first of the same name
// in another letter case), through hashes built once.
class IndexChamps {
public:
    explicit IndexChamps(const std::vector<DefinitionChamp>& champs) {
        for (const DefinitionChamp& champ : champs) {
            if (!exacts_.contains(champ.nom))
                exacts_.insert(champ.nom, &champ);
            if (const QString replie = champ.nom.toCaseFolded(); !replies_.contains(replie))
                replies_.insert(replie, &champ);
        }
    }
    const DefinitionChamp* trouver(const QString& nom) const {
        if (const auto exact = exacts_.constFind(nom); exact != exacts_.cend())
            return exact.value();
        return replies_.value(nom.toCaseFolded(), nullptr);
    }

private:
    QHash<QString, const DefinitionChamp*> exacts_;
    QHash<QString, const DefinitionChamp*> replies_;
};

} // namespace

QString protegerFormule(const QString& valeur) {
    return aProteger(valeur) ? QStringLiteral("'") + valeur : valeur;
}

QString retirerProtection(const QString& cellule) {
    return cellule.startsWith(u'\'') ? cellule.mid(1) : cellule;
}

QByteArray ligne(const QStringList& valeurs) {
    // A lone empty value would be a blank line, which a reader skips: quoted, it stays a fiche.
    if (valeurs.size() == 1 && valeurs.front().isEmpty())
        return QByteArrayLiteral("\"\"\r\n");
    // Made as one text and encoded once: a million fiches are exported line by line.
    QString texte;
    texte.reserve(256);
    for (qsizetype i = 0; i < valeurs.size(); ++i) {
        if (i > 0)
            texte += u';';
        const QString& valeur = valeurs[i];
        const bool citer = aCiter(valeur); // the apostrophe added never needs quotes
        if (citer)
            texte += u'"';
        if (aProteger(valeur))
            texte += u'\'';
        if (citer)
            for (const QChar c : valeur) {
                if (c == u'"')
                    texte += u'"';
                texte += c;
            }
        else
            texte += valeur;
        if (citer)
            texte += u'"';
    }
    texte += QLatin1String("\r\n");
    return texte.toUtf8();
}

// ---------------------------------------------------------------------------------------------

Lecteur::Lecteur(QIODevice& entree) : entree_(entree) {}

int Lecteur::regarder() {
    if (position_ >= tampon_.size()) {
        tampon_ = entree_.read(kTailleLecture);
        position_ = 0;
        if (tampon_.isEmpty())
            return -1;
    }
    return static_cast<unsigned char>(tampon_[position_]);
}

qsizetype Lecteur::ordinaires(bool dansGuillemets) const {
    qsizetype fin = position_;
    for (; fin < tampon_.size(); ++fin) {
        const char c = tampon_[fin];
        if (c == '"' || c == '\n' || c == '\0' ||
            (!dansGuillemets && (c == separateur_ || c == '\r')))
            break;
    }
    return fin - position_;
}

void Lecteur::commencer() {
    debut_ = false;
    // The separator is decided on the first line as it stands in the file, or on as much of it
    // as a line may hold.
    while (tampon_.indexOf('\n', position_) < 0 && tampon_.size() - position_ <= kLigneMax + 3) {
        const QByteArray suite = entree_.read(kTailleLecture);
        if (suite.isEmpty())
            break;
        tampon_ += suite;
    }
    if (tampon_.startsWith(kBom))
        position_ = kBom.size();
    const qsizetype fin = tampon_.indexOf('\n', position_);
    const QByteArray premiere = tampon_.mid(position_, fin < 0 ? -1 : fin - position_);
    separateur_ = premiere.contains(';') || !premiere.contains(',') ? ';' : ',';
}

std::optional<Lecteur::Ligne> Lecteur::suivante() {
    if (arrete_)
        return std::nullopt;
    if (debut_)
        commencer();
    int c = regarder();
    while (c == '\r' || c == '\n') { // blank lines
        ++position_;
        if (c == '\r' && regarder() == '\n')
            ++position_;
        ++numero_;
        c = regarder();
    }
    if (c < 0)
        return std::nullopt;

    Ligne ligne;
    ligne.numero = numero_;
    QByteArray& octets = valeur_;
    octets.resize(0);
    ligne.valeurs.reserve(colonnesVues_);
    bool citee = false;
    bool dansGuillemets = false;
    qsizetype taille = 0; // the line's bytes so far, its end aside
    // A value's leading U+FEFF is text: only the file's first bytes are a byte-order mark.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const auto ajouter = [&](char octet) {
        if (octet == '\0' && !ligne.colonneNulle)
            ligne.colonneNulle = int(ligne.valeurs.size());
        octets += octet;
    };
    const auto finirValeur = [&] {
        utf8.resetState();
        const QString valeur = utf8.decode(octets);
        if (utf8.hasError() && !ligne.colonneIllisible)
            ligne.colonneIllisible = int(ligne.valeurs.size());
        ligne.valeurs.append(retirerProtection(valeur));
        octets.resize(0); // its room is kept for the next value
        citee = false;
    };
    for (;;) {
        // The bytes that mean nothing to the reader are taken a run at a time; the others, and
        // the byte that would make the line too long, one by one below.
        if (const qsizetype n = std::min(ordinaires(dansGuillemets), kLigneMax - taille); n > 0) {
            octets.append(tampon_.constData() + position_, n);
            position_ += n;
            taille += n;
            continue;
        }
        c = regarder();
        if (c < 0) {
            ligne.guillemetOuvert = dansGuillemets;
            finirValeur();
            return ligne;
        }
        ++position_;
        // Refused at once: reading on would only fill the memory with what is refused anyway.
        if ((dansGuillemets || (c != '\r' && c != '\n')) && ++taille > kLigneMax) {
            ligne.valeurs.clear();
            ligne.tropLongue = true;
            arrete_ = true;
            return ligne;
        }
        if (dansGuillemets) {
            if (c == '"') {
                if (regarder() == '"') {
                    ++position_;
                    ++taille;
                    octets += '"';
                } else {
                    dansGuillemets = false;
                }
                continue;
            }
            if (c == '\n')
                ++numero_;
            ajouter(char(c));
            continue;
        }
        if (c == separateur_) {
            finirValeur();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && regarder() == '\n')
                ++position_;
            ++numero_;
            finirValeur();
            colonnesVues_ = ligne.valeurs.size();
            return ligne;
        } else if (c == '"' && octets.isEmpty() && !citee) {
            citee = true;
            dansGuillemets = true;
        } else {
            ajouter(char(c));
        }
    }
}

// ---------------------------------------------------------------------------------------------

long long exporter(Database& base, const std::function<void(const QByteArray&)>& ecrire,
                   const Avancement& avancement) {
    const QStringList entete = libellesQuestions(base);
    const std::vector<DefinitionChamp> champs = base.Fields(schema::kQuestionnaire);
    QStringList lus;
    std::vector<int> source; // for each column, its place among the fields read, or -1
    for (const QString& libelle : entete) {
        const DefinitionChamp* champ = trouverChamp(champs, libelle);
        source.push_back(champ ? int(lus.size()) : -1);
        if (champ)
            lus.append(champ->nom);
    }
    ecrire(kBom + ligne(entete));
    long long fiches = 0;
    // Counted only for who listens.
    const long long total =
        avancement ? base.OpenRecordset(schema::kQuestionnaire)->RecordCount() : 0;
    bool dansLOrdre = true;
    for (std::size_t i = 0; i < source.size(); ++i)
        dansLOrdre = dansLOrdre && source[i] == int(i);
    QStringList colonnes;
    base.parcourir(schema::kQuestionnaire, lus, [&](const QStringList& valeurs) {
        if (dansLOrdre) {
            ecrire(ligne(valeurs));
        } else {
            colonnes.clear();
            for (const int i : source)
                colonnes.append(i < 0 ? QString() : valeurs[i]);
            ecrire(ligne(colonnes));
        }
        // Heard every thousand fiches or so: often enough for a line of progress.
        if (++fiches % 1024 == 0 && avancement)
            avancement(fiches, std::max(total, fiches));
    });
    if (avancement)
        avancement(fiches, std::max(total, fiches));
    return fiches;
}

BilanImport importer(Database& base, QIODevice& entree, bool essai, const Avancement& avancement) {
    BilanImport bilan;
    const auto probleme = [&](const QString& ou, const QString& quoi) {
        ++bilan.nombreProblemes;
        if (bilan.problemes.size() < kProblemesMontres)
            bilan.problemes.append(ou + QStringLiteral(" : ") + quoi);
    };

    Lecteur lecteur(entree);
    const auto premiere = lecteur.suivante();
    if (!premiere) {
        probleme(QStringLiteral("ligne 1"),
                 QStringLiteral("le fichier est vide : il lui manque la ligne des libellés."));
        return bilan;
    }
    if (premiere->tropLongue) {
        probleme(QStringLiteral("ligne %1").arg(premiere->numero), tropLongue());
        return bilan;
    }
    QStringList entete;
    for (const QString& libelle : premiere->valeurs)
        entete.append(libelle.trimmed());
    const std::vector<DefinitionChamp> champs = base.Fields(schema::kQuestionnaire);
    const IndexChamps index(champs);
    // Each label's first column, found by its case-folded form: a header of many thousand
    // columns is checked in one pass, not one pass per column.
    QHash<QString, int> premieresColonnes;
    std::vector<std::optional<DefinitionChamp>> colonnes;
    for (int i = 0; i < entete.size(); ++i) {
        const QString ou = endroit(premiere->numero, i, entete);
        const DefinitionChamp* champ = index.trouver(entete[i]);
        colonnes.push_back(champ ? std::optional(*champ) : std::nullopt);
        if (entete[i].isEmpty()) {
            probleme(ou, QStringLiteral("la colonne n'a pas de libellé."));
            continue;
        }
        if (!champ)
            probleme(ou, QStringLiteral("aucune question de l'enquête ne porte ce libellé."));
        const QString replie = entete[i].toCaseFolded();
        if (const auto deja = premieresColonnes.constFind(replie);
            deja != premieresColonnes.cend()) {
            probleme(ou, QStringLiteral("ce libellé est déjà celui de la colonne %1.")
                             .arg(deja.value() + 1));
            colonnes.back().reset();
        } else {
            premieresColonnes.insert(replie, i);
        }
    }
    if (premiere->colonneNulle)
        probleme(endroit(premiere->numero, *premiere->colonneNulle, entete), octetNul());
    if (premiere->guillemetOuvert)
        probleme(QStringLiteral("ligne %1").arg(premiere->numero),
                 QStringLiteral("un guillemet ouvert n'est jamais fermé."));

    const auto verifier = [&](const Lecteur::Ligne& ligne) {
        const long long avant = bilan.nombreProblemes;
        if (ligne.tropLongue) {
            probleme(QStringLiteral("ligne %1").arg(ligne.numero), tropLongue());
            return false;
        }
        if (ligne.colonneNulle)
            probleme(endroit(ligne.numero, *ligne.colonneNulle, entete), octetNul());
        if (ligne.guillemetOuvert)
            probleme(QStringLiteral("ligne %1").arg(ligne.numero),
                     QStringLiteral("un guillemet ouvert n'est jamais fermé."));
        if (ligne.colonneIllisible)
            probleme(endroit(ligne.numero, *ligne.colonneIllisible, entete),
                     QStringLiteral("le texte n'est pas en UTF-8."));
        if (ligne.valeurs.size() > entete.size())
            probleme(endroit(ligne.numero, int(entete.size()), entete),
                     QStringLiteral("la ligne a %1 valeurs pour %2 colonnes.")
                         .arg(ligne.valeurs.size())
                         .arg(entete.size()));
        for (int i = 0; i < std::min(ligne.valeurs.size(), entete.size()); ++i) {
            if (!colonnes[i])
                continue;
            if (colonnes[i]->type == TypeChamp::Date && anneeEnDeuxChiffres(ligne.valeurs[i])) {
                probleme(endroit(ligne.numero, i, entete),
                         QStringLiteral("« %1 » : l'année s'écrit en quatre chiffres (jj/mm/aaaa "
                                        "attendu).")
                             .arg(ligne.valeurs[i]));
                continue;
            }
            try {
                valeurAStocker(*colonnes[i], ligne.valeurs[i]);
            } catch (const ErreurMoteur& e) {
                QString raison = e.message();
                if (e.nature() == ErreurMoteur::Nature::ValeurTropLongue)
                    raison = QStringLiteral("la valeur compte %1 caractères, le champ n'en "
                                            "prend que %2.")
                                 .arg(nombreCaracteres(ligne.valeurs[i]))
                                 .arg(colonnes[i]->taille);
                else if (e.nature() == ErreurMoteur::Nature::DateInvalide)
                    raison = QStringLiteral("« %1 » n'est pas une date qui existe "
                                            "(jj/mm/aaaa attendu).")
                                 .arg(ligne.valeurs[i]);
                probleme(endroit(ligne.numero, i, entete), raison);
            }
        }
        return bilan.nombreProblemes == avant;
    };

    const auto avancer = [&] {
        if (avancement && !entree.isSequential())
            avancement(entree.pos(), std::max(entree.size(), entree.pos()));
    };
    if (essai) {
        while (const auto ligne = lecteur.suivante()) {
            verifier(*ligne);
            ++bilan.fiches;
            avancer();
        }
        return bilan;
    }
    // The columns that go somewhere, each once, in the file's order.
    QStringList champsEcrits;
    std::vector<qsizetype> colonnesEcrites;
    for (std::size_t i = 0; i < colonnes.size(); ++i)
        if (colonnes[i]) {
            champsEcrits << colonnes[i]->nom;
            colonnesEcrites.push_back(qsizetype(i));
        }
    try {
        base.enTransaction([&] {
            base.ajouterLignes(schema::kQuestionnaire, champsEcrits, [&](QStringList& valeurs) {
                // Once a line is wrong nothing is added, but every line is still checked, so
                // that the user gets all the problems in one go.
                while (const auto ligne = lecteur.suivante()) {
                    ++bilan.fiches;
                    avancer();
                    if (!verifier(*ligne) || bilan.nombreProblemes > 0)
                        continue;
                    valeurs.clear();
                    for (const qsizetype i : colonnesEcrites)
                        valeurs << ligne->valeurs.value(i);
                    return true;
                }
                return false;
            });
            if (bilan.nombreProblemes > 0)
                throw Annulation{};
        });
        base.analyser();
    } catch (const Annulation&) {
    }
    return bilan;
}

} // namespace miravel::csv
