/*
 * Counts a survey's fiches against criteria given row by row, then turns the counts into figures
 * and French texts. Statistique sorts the rows into the birth-year row, the sex row and the
 * counted rows, and gives each row with a field a column in champs_. It is fed in one of two ways:
 * compter() takes a fiche's values in champsALire() order, and compterGroupe() takes a server's
 * groups, with keys in champsPopulation() order and a counted field's index in champsCriteres()
 * order. Both ways pass through dansLaPopulation() and evaluer(), so they give the same figures.
 * calculerStatistique() picks the way and returns resultat().
 */
#include "Statistiques.h"

#include "Configuration.h"
#include "Questions.h"
#include "ReglesReponses.h"
#include "Schema.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace miravel {

namespace {

// A birth date shows as dd/mm/yyyy: its last four characters are the year.
constexpr int kCaracteresDeLAnnee = 4;

// kOui and kNon are compared with the first three characters of a stored answer. kOUI and kNON are
// criteria, upper-cased by critereSaisi().
const QString kOui = QStringLiteral("Oui");
const QString kNon = QStringLiteral("Non");
const QString kOUI = QStringLiteral("OUI");
const QString kNON = QStringLiteral("NON");

// The leading decimal number of a text (0 when it does not begin with one), as answers store
// counts and heights: "2", "170", "1.5".
double nombreEnTete(QStringView texte) {
    // Only ASCII digits count. A dot is taken only when at least one digit follows it: "1.5 m"
    // gives 1.5, "12." gives 12, ".5" gives 0.5 and "abc" gives 0.
    qsizetype fin = 0;
    while (fin < texte.size() && texte[fin].isDigit() && texte[fin].unicode() < 128)
        ++fin;
    if (fin < texte.size() && texte[fin] == u'.') {
        qsizetype decimales = fin + 1;
        while (decimales < texte.size() && texte[decimales].isDigit() &&
               texte[decimales].unicode() < 128)
            ++decimales;
        if (decimales > fin + 1)
            fin = decimales;
    }
    return fin == 0 ? 0.0 : texte.first(fin).toDouble();
}

// "Oui   2" gives "Oui". An answer shorter than three characters is compared whole.
QString premiersTrois(const QString& reponse) {
    return reponse.left(3).trimmed();
}

// A stored height's centimetres: "182 cm", and " 182  cm" as older versions stored it.
double tailleLue(const QString& reponse) {
    // Only the first three characters after trimming are read: "182 cm" gives 182, "95 cm" gives
    // 95, and an empty answer gives 0.
    return nombreEnTete(QStringView(reponse).trimmed().first(
        std::min<qsizetype>(3, QStringView(reponse).trimmed().size())));
}

// The count or quantity an answer writes after its "Oui": "Oui   2" -> 2.
double nombreApres(const QString& reponse, int caracteres) {
    // Skips `caracteres` characters, clamped to the answer's length, then trims. With 3, "Oui   2"
    // gives 2; a bare "Oui" leaves nothing and gives 0.
    return nombreEnTete(
        QStringView(reponse).mid(std::min<qsizetype>(caracteres, reponse.size())).trimmed());
}

// The stored answer is in mixed case and the criterion is upper-case, so each pair is matched
// explicitly; any other criterion never matches.
bool ouiNonConcorde(const QString& reponse, const QString& critere) {
    const QString debut = premiersTrois(reponse);
    return (debut == kOui && critere == kOUI) || (debut == kNon && critere == kNON);
}

// One rule for the sex, both for counting the population and for choosing the fiches counted:
// otherwise a criterion such as "HOM" would count fiches against a population of none.
bool estDuSexe(const QString& sexe, const QString& critere) {
    return (critere == QStringLiteral("HOMME") && sexe == QStringLiteral("Homme")) ||
           (critere == QStringLiteral("FEMME") && sexe == QStringLiteral("Femme"));
}

QString nombre(std::int64_t n) {
    return QString::number(n);
}

// Whole totals without decimals; others with a decimal comma, as French readers expect.
QString total(double valeur) {
    // Up to 15 significant digits: 3 gives "3" and 2.5 gives "2,5".
    return QString::number(valeur, 'g', 15).replace(u'.', u',');
}

// Used when a row's count is 0. Only the height row keeps its "Plus de" wording here.
QString texteZero(GenreLigneStat genre, const QString& critere, std::int64_t effectif) {
    if (genre == GenreLigneStat::Taille)
        return QStringLiteral(" Plus de %1 = 0  sur %2").arg(critere, nombre(effectif));
    return QStringLiteral(" %1 = 0  sur %2").arg(critere, nombre(effectif));
}

// The spacing around "=" differs by kind of row. A yes Voiture row puts the number of cars first:
// 5 cars over 3 fiches out of 10 gives " 5 Voiture OUI = 3 sur 10". A NON criterion of Enfants,
// Habitation or Voiture takes the other wording.
QString texteCompte(GenreLigneStat genre, const QString& critere, std::int64_t compte,
                    std::int64_t effectif, double totalVoitures) {
    const QString c = nombre(compte), e = nombre(effectif);
    switch (genre) {
    case GenreLigneStat::Taille:
        return QStringLiteral(" Plus de %1 = %2 sur %3").arg(critere, c, e);
    case GenreLigneStat::Marie:
    case GenreLigneStat::Divorce:
    case GenreLigneStat::Emploi:
    case GenreLigneStat::Ajoutee:
        return QStringLiteral("  %1 = %2 sur %3").arg(critere, c, e);
    case GenreLigneStat::VieMaritale:
    case GenreLigneStat::Veuf:
        return QStringLiteral(" %1 = %2  sur %3").arg(critere, c, e);
    case GenreLigneStat::Enfants:
        if (critere == kOUI)
            return QStringLiteral(" %1 = %2 Enfants sur %3 Dossiers").arg(critere, c, e);
        return QStringLiteral(" Pas d'Enfant = %1 Dossier(s) sur %2 Dossiers").arg(c, e);
    case GenreLigneStat::Habitation:
        if (critere == QStringLiteral("LOCATAIRE"))
            return QStringLiteral(" Locataire = %1 sur %2").arg(c, e);
        return QStringLiteral(" Propriétaire = %1 sur %2").arg(c, e);
    case GenreLigneStat::Voiture:
        if (critere == kOUI)
            return QStringLiteral(" %1 Voiture %2 = %3 sur %4")
                .arg(total(totalVoitures), critere, c, e);
        return QStringLiteral(" Pas de voiture = %1 sur %2").arg(c, e);
    case GenreLigneStat::Loisirs:
        return QStringLiteral(" %1 = %2 sur %3").arg(critere, c, e);
    case GenreLigneStat::Naissance:
    case GenreLigneStat::Sexe:
    case GenreLigneStat::Aucun:
        break;
    }
    return {};
}

// Shown for any row whose label has no field among the survey's fields, whatever its count.
const QString kSansChamp =
    QStringLiteral(" Aucune réponse enregistrée : cette question n'a pas de champ dans les fiches");

} // namespace

// A built-in label's kind comes first. Otherwise any row beyond the built-in ones is an added
// yes/no question, and a row at or before kDerniereLigneIntegree takes no criterion.
GenreLigneStat genreLigne(int ligne, const QString& libelle) {
    const QuestionIntegree* question = integreeNommee(libelle.trimmed());
    if (question && question->genreStat != GenreLigneStat::Aucun)
        return question->genreStat;
    return ligne > kDerniereLigneIntegree ? GenreLigneStat::Ajoutee : GenreLigneStat::Aucun;
}

QStringList libellesStatistiques(const QStringList& questions) {
    // With no more questions than kQuestionsAvantStatistiques, the list is empty.
    return questions.mid(kQuestionsAvantStatistiques);
}

std::optional<InviteCritere> inviteCritere(GenreLigneStat genre, const QString& libelle,
                                           const QDate& aujourdhui) {
    // Every yes/no box upper-cases its answer and offers OUI. An empty answer or Cancel becomes
    // NON.
    const QString ouiNon = QStringLiteral("REPONSE OUI NON");
    const auto oui = [&](const QString& titre) {
        return InviteCritere{ouiNon, titre, kOUI, true, kNON};
    };
    // A yes/no box is titled by its question.
    const auto ouiIntegree = [&] {
        return oui(integreeDuGenre(genre)->texte());
    };
    switch (genre) {
    case GenreLigneStat::Naissance: {
        // The birth year is not upper-cased. Both the offered value and an empty answer become the
        // current year.
        const QString annee = aujourdhui.toString(QStringLiteral("yyyy"));
        return InviteCritere{QStringLiteral("Année en 4 Chiffre 0000 "), QStringLiteral("ANNEE"),
                             annee, false, annee};
    }
    case GenreLigneStat::Sexe:
        return InviteCritere{QStringLiteral("HOMME ou FEMME"), QStringLiteral("SEXE"),
                             QStringLiteral("HOMME"), true, QStringLiteral("FEMME")};
    case GenreLigneStat::Taille:
        // An empty height answer becomes 155, the same value as the default.
        return InviteCritere{QStringLiteral("Taille  Hauteur en CM "), QStringLiteral("TAILLE"),
                             QStringLiteral("155"), false, QStringLiteral("155")};
    case GenreLigneStat::Marie:
        return ouiIntegree();
    case GenreLigneStat::VieMaritale:
        return oui(QStringLiteral("Vie Maritalle"));
    case GenreLigneStat::Divorce:
        return ouiIntegree();
    case GenreLigneStat::Veuf:
        return ouiIntegree();
    case GenreLigneStat::Enfants:
        return ouiIntegree();
    case GenreLigneStat::Habitation:
        return InviteCritere{QStringLiteral("REPONSE LOCATAIRE PROPRIETAIRE"),
                             QStringLiteral("HABITATION"), QStringLiteral("PROPRIETAIRE"), true,
                             QStringLiteral("LOCATAIRE")};
    case GenreLigneStat::Voiture:
        return ouiIntegree();
    case GenreLigneStat::Ajoutee:
        return oui(libelle.trimmed());
    // Leisure and employment rows have no box here, and neither do rows without a criterion.
    case GenreLigneStat::Loisirs:
    case GenreLigneStat::Emploi:
    case GenreLigneStat::Aucun:
        break;
    }
    return std::nullopt;
}

CritereSaisi critereSaisi(GenreLigneStat genre, const InviteCritere& invite,
                          const QString& reponse) {
    // Upper-casing comes before the empty check, so siVide is taken as written. An empty height
    // becomes "155", which then passes the whole-centimetre check like any typed height.
    QString valeur = invite.majuscules ? reponse.toUpper() : reponse;
    if (valeur.isEmpty())
        valeur = invite.siVide;
    if (genre == GenreLigneStat::Taille) {
        const auto centimetres = centimetresEntiers(valeur);
        if (!centimetres)
            return {QString(), QStringLiteral("La taille se donne en centimètres, par un nombre "
                                              "entier (par exemple 155) : « %1 » n'en est pas un.")
                                   .arg(valeur)};
        valeur = valeur.trimmed();
    }
    return {valeur, QString()};
}

// ---------------------------------------------------------------------------------------------

Statistique::Statistique(QStringList libelles, const CriteresStatistiques& criteres,
                         const std::vector<DefinitionChamp>& champsExistants)
    : libelles_(std::move(libelles)), compteur_(size_t(libelles_.size()) + 1, 0) {
    // This first pass ignores the criteria and walks every label, so groupesATenir() covers any
    // later run on these labels. Rows with no criterion kind or no field are left out.
    std::optional<ChampDePopulation> naissance, sexe;
    for (int i = 1; i <= libelles_.size(); ++i) {
        const GenreLigneStat genre = genreLigne(i, libelles_[i - 1]);
        const DefinitionChamp* champ = trouverChamp(champsExistants, libelles_[i - 1].trimmed());
        if (genre == GenreLigneStat::Aucun || !champ)
            continue;
        if (genre == GenreLigneStat::Naissance)
            naissance = ChampDePopulation{champ->nom, kCaracteresDeLAnnee, std::nullopt};
        else if (genre == GenreLigneStat::Sexe)
            sexe = ChampDePopulation{champ->nom, 0, std::nullopt};
        else
            groupesATenir_.comptes << champ->nom;
    }
    // The birth date is pushed before the sex, the same order champsPopulation() and
    // compterGroupe() use.
    for (const auto& champ : {naissance, sexe})
        if (champ)
            groupesATenir_.population.push_back(*champ);
    // In the grid's order: the map's.
    for (const auto& [i, critere] : criteres.parLigne) {
        // The criterion map may name rows outside the labels; such rows are dropped.
        if (i < 1 || i > libelles_.size())
            continue;
        Ligne ligne;
        ligne.numero = i;
        ligne.genre = genreLigne(i, libelles_[i - 1]);
        if (ligne.genre == GenreLigneStat::Aucun)
            continue;
        ligne.critere = critere;
        // Only a row with a field gets a column. The others keep -1 and read an empty answer on
        // every fiche.
        if (const DefinitionChamp* champ =
                trouverChamp(champsExistants, libelles_[i - 1].trimmed())) {
            ligne.colonne = int(champs_.size());
            champs_.append(champ->nom);
        }
        // The birth-year and sex rows choose the population rather than being counted within it,
        // so each is kept apart.
        if (ligne.genre == GenreLigneStat::Naissance)
            annee_ = ligne;
        else if (ligne.genre == GenreLigneStat::Sexe)
            sexe_ = ligne;
        else
            lignes_.push_back(ligne);
    }
}

// The year is the trimmed last four characters, so "12/05/1980" gives "1980". nbSexe_ grows only
// for fiches that already passed the year test, and `compter` keeps a fiche from being counted
// again for each of its groups.
bool Statistique::dansLaPopulation(const QString& naissance, const QString& sexe,
                                   std::int32_t nombre, bool compter) {
    if (annee_) {
        if (naissance.right(kCaracteresDeLAnnee).trimmed() != annee_->critere)
            return false;
        if (compter)
            nbAnnee_ += nombre;
    }
    if (sexe_) {
        if (!estDuSexe(sexe, sexe_->critere))
            return false;
        if (compter)
            nbSexe_ += nombre;
    }
    return true;
}

bool Statistique::estDeLaPopulation(const QStringList& valeurs) {
    const auto reponse = [&](const std::optional<Ligne>& l) {
        // A missing row or a row without a field gives an empty answer.
        return !l || l->colonne < 0 ? QString() : valeurs[l->colonne];
    };
    return dansLaPopulation(reponse(annee_), reponse(sexe_), 1, true);
}

void Statistique::compter(const QStringList& valeurs) {
    // Every fiche read counts towards NbFiches, whether or not it is in the population.
    ++nbFiches_;
    if (!estDeLaPopulation(valeurs))
        return;
    for (const Ligne& ligne : lignes_)
        evaluer(ligne, ligne.colonne < 0 ? QString() : valeurs[ligne.colonne]);
}

std::vector<ChampDePopulation> Statistique::champsPopulation() const {
    std::vector<ChampDePopulation> champs;
    // A fiche of the population shows the year asked for in the last characters of its birth
    // date, and its sex as written ("Homme", "Femme"): the others need not be grouped further.
    if (annee_ && annee_->colonne >= 0)
        champs.push_back({champs_[annee_->colonne], kCaracteresDeLAnnee, annee_->critere});
    // The sex criterion is turned into its stored spelling so a server can filter on it. Any other
    // value is passed unchanged, and dansLaPopulation() refuses it anyway.
    if (sexe_ && sexe_->colonne >= 0)
        champs.push_back({champs_[sexe_->colonne], 0,
                          sexe_->critere == QStringLiteral("HOMME")   ? QStringLiteral("Homme")
                          : sexe_->critere == QStringLiteral("FEMME") ? QStringLiteral("Femme")
                                                                      : sexe_->critere});
    return champs;
}

// Only rows with a field appear here. A row's place in this list is the `critere` index that
// compterGroupe() receives.
QStringList Statistique::champsCriteres() const {
    QStringList champs;
    for (const Ligne& ligne : lignes_)
        if (ligne.colonne >= 0)
            champs << champs_[ligne.colonne];
    return champs;
}

void Statistique::compterGroupe(const QStringList& cles, int critere, const QString& reponse,
                                std::int64_t nombre) {
    // The population fields come in champsPopulation()'s order; one without a field reads empty.
    qsizetype suivante = 0;
    // Keys are used in turn, and only by rows that have a field. With a sex field but no birth
    // field, cles[0] is the sex.
    const auto cle = [&](const std::optional<Ligne>& l) {
        return l && l->colonne >= 0 ? cles.value(suivante++) : QString();
    };
    const QString naissance = cle(annee_);
    const QString sexe = cle(sexe_);
    // Only population groups (critere -1) add to the fiche, year and sex totals. A counted field's
    // group is filtered the same way but adds nothing to them, so each fiche is counted once.
    const bool population = critere < 0;
    if (population)
        nbFiches_ += std::int32_t(nombre);
    if (!dansLaPopulation(naissance, sexe, std::int32_t(nombre), population))
        return;
    // `index` skips rows without a field, as champsCriteres() does, so it matches the server's
    // index. Rows without a field are fed an empty answer once per population group.
    int index = 0;
    for (const Ligne& ligne : lignes_) {
        if (ligne.colonne < 0) {
            if (population) // no field: every fiche of the population answers nothing
                evaluer(ligne, QString(), nombre);
            continue;
        }
        if (index++ == critere)
            evaluer(ligne, reponse, nombre);
    }
}

void Statistique::evaluer(const Ligne& ligne, const QString& reponse, std::int64_t nombre) {
    // compteur_ is indexed by grid row, from 1 to libelles_.size(); index 0 is never used.
    std::int64_t& compte = compteur_[size_t(ligne.numero)];
    const QString& critere = ligne.critere;
    switch (ligne.genre) {
    case GenreLigneStat::Taille:
        // Counts heights at or above the criterion: with criterion "155", "160 cm" counts and "150
        // cm" does not.
        if (tailleLue(reponse) >= nombreEnTete(critere))
            compte += nombre;
        break;
    case GenreLigneStat::Marie:
    case GenreLigneStat::VieMaritale:
    case GenreLigneStat::Divorce:
    case GenreLigneStat::Veuf:
    case GenreLigneStat::Ajoutee:
        if (ouiNonConcorde(reponse, critere))
            compte += nombre;
        break;
    case GenreLigneStat::Enfants:
        // Children are counted, not fiches: "Oui   3" adds three.
        if (premiersTrois(reponse) == kOui && critere == kOUI)
            compte += nombre * std::llround(std::min(nombreApres(reponse, 3), 1e9));
        else if (premiersTrois(reponse) == kNon && critere == kNON)
            compte += nombre;
        break;
    case GenreLigneStat::Habitation:
        // Only the exact stored spellings count, accent included, after trimming.
        if ((reponse.trimmed() == QStringLiteral("Locataire") &&
             critere == QStringLiteral("LOCATAIRE")) ||
            (reponse.trimmed() == QStringLiteral("Propriétaire") &&
             critere == QStringLiteral("PROPRIETAIRE")))
            compte += nombre;
        break;
    case GenreLigneStat::Voiture:
        if (premiersTrois(reponse) == kOui && critere == kOUI) {
            compte += nombre;
            // The car count is read after the first four characters: "Oui 2" gives 2. It is
            // multiplied by the size of the group.
            totalVoitures_ += double(nombre) * nombreApres(reponse, 4);
        } else if (premiersTrois(reponse) == kNon && critere == kNON) {
            compte += nombre;
        }
        break;
    // The match is a case-sensitive substring: "Sport" also matches "Sports".
    case GenreLigneStat::Loisirs:
    case GenreLigneStat::Emploi:
        // Several leisures share one answer ("Sport/Lecture"): the one asked for may be any.
        if (!critere.isEmpty() && reponse.trimmed().contains(critere))
            compte += nombre;
        break;
    case GenreLigneStat::Naissance:
    case GenreLigneStat::Sexe:
    case GenreLigneStat::Aucun:
        break;
    }
}

ResultatStatistique Statistique::resultat() const {
    ResultatStatistique r;
    r.NbFiches = nbFiches_;
    r.NbAnnee = nbAnnee_;
    r.NbSexe = nbSexe_;
    // The sex row narrows the population most, then the year. For example, with 200 fiches, 50
    // born in 1980 and 20 men among them, the counted rows are out of 20, the year row is 50 out
    // of 200 and the sex row is 20 out of 50.
    r.Effectif = sexe_ ? nbSexe_ : annee_ ? nbAnnee_ : nbFiches_;
    r.TotalVoitures = totalVoitures_;
    r.Compteur = compteur_;
    const auto resultatDe = [&](const Ligne& l, std::int64_t compte, std::int64_t sur) {
        return LigneResultat{l.numero,     l.genre, libelles_[l.numero - 1].trimmed(),
                             l.critere,    compte,  sur,
                             l.colonne < 0};
    };
    if (annee_)
        r.lignes.push_back(resultatDe(*annee_, nbAnnee_, nbFiches_));
    if (sexe_)
        r.lignes.push_back(resultatDe(*sexe_, nbSexe_, annee_ ? nbAnnee_ : nbFiches_));
    for (const Ligne& ligne : lignes_)
        r.lignes.push_back(resultatDe(ligne, compteur_[size_t(ligne.numero)], r.Effectif));
    // The year and sex rows were pushed first, so sorting by row number puts every result back in
    // grid order.
    std::sort(r.lignes.begin(), r.lignes.end(),
              [](const LigneResultat& a, const LigneResultat& b) { return a.ligne < b.ligne; });

    // Rows without a criterion keep an empty optional, which leaves their text on screen
    // unchanged.
    r.textes.resize(size_t(libelles_.size()) + 1);
    for (const LigneResultat& l : r.lignes) {
        std::optional<QString>& texte = r.textes[size_t(l.ligne)];
        // A row without a field always shows kSansChamp, even for the year or the sex.
        if (l.sansChamp) {
            texte = kSansChamp;
        } else if (l.genre == GenreLigneStat::Naissance) {
            texte = QStringLiteral(" Pour %1 = %2 sur %3")
                        .arg(l.critere, nombre(l.compte), nombre(l.sur));
        } else if (l.genre == GenreLigneStat::Sexe) {
            if (l.critere == QStringLiteral("HOMME") || l.critere == QStringLiteral("FEMME"))
                texte = QStringLiteral("%1 = %2 sur %3")
                            .arg(l.critere, nombre(l.compte), nombre(l.sur));
            // A sex that is neither counts none; the row says so unless no fiche was born
            // in the year asked for.
            else if (!annee_ || l.sur > 0)
                texte = QStringLiteral("FEMME = 0 sur %1").arg(l.sur);
        } else {
            // A count of 0 takes the shorter zero wording.
            texte = l.compte > 0 ? texteCompte(l.genre, l.critere, l.compte, l.sur, totalVoitures_)
                                 : texteZero(l.genre, l.critere, l.sur);
        }
    }
    return r;
}

void demanderLesGroupesDesStatistiques() {
    // The registered function builds a Statistique with no criteria only to learn which groups to
    // keep. A base without both tables, or without any field to group, keeps nothing.
    moteur::definirGroupesDemandes(
        [](Database& base) -> std::optional<std::pair<QString, GroupesATenir>> {
            if (!base.tableExiste(schema::kQuestion) || !base.tableExiste(schema::kQuestionnaire))
                return std::nullopt;
            const Statistique statistique(libellesStatistiques(libellesQuestions(base)), {},
                                          base.Fields(schema::kQuestionnaire));
            GroupesATenir groupes = statistique.groupesATenir();
            if (groupes.population.empty() && groupes.comptes.isEmpty())
                return std::nullopt;
            return std::pair{schema::kQuestionnaire, std::move(groupes)};
        });
}

ResultatStatistique calculerStatistique(Database& base, const QStringList& libelles,
                                        const CriteresStatistiques& criteres) {
    Statistique statistique(libelles, criteres, base.Fields(schema::kQuestionnaire));
    // A server counts by groups and sends a few hundred lines instead of every fiche; the
    // answers of each group still go through the same rules as a fiche read here.
    const bool parGroupes = base.compterParGroupes(
        schema::kQuestionnaire, statistique.champsPopulation(), statistique.champsCriteres(),
        [&](const QStringList& cles, int critere, const QString& valeur, long long nombre) {
            statistique.compterGroupe(cles, critere, valeur, nombre);
        });
    if (!parGroupes)
        base.parcourir(schema::kQuestionnaire, statistique.champsALire(),
                       [&](const QStringList& valeurs) { statistique.compter(valeurs); });
    return statistique.resultat();
}

} // namespace miravel
