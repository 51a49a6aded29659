/*
 * Turns an Access survey file into a Miravel survey file. planifier() decides, from the tables'
 * columns and the designations of QUESTION alone, the four tables to write (their fields, the
 * column each field takes its values from, the rows to add and where), with French remarks for the
 * user. Lecture opens the file, reads QUESTION, EMPLOI and LOISIRS whole and plans; QUESTIONNAIRE
 * is streamed later through a cursor. essayerReprise() runs every value through the engine's check
 * without writing anything. reprendre() writes the survey under a temporary name in one
 * transaction, closes the Access reader, reads the survey back and, when it takes the original's
 * name, first puts the original aside.
 */
#include "Reprise.h"

#include "Disque.h"
#include "Enquete.h"
#include "ErreursSysteme.h"
#include "FormatAccess.h"
#include "Schema.h"
#include "Textes.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace miravel::reprise {

namespace {

using Tables = std::vector<std::pair<QString, std::vector<ColonneAccess>>>;

// Matches as trouverParNom does, and gives the table's spelling in the file in `nomExact`, so that
// later reads use the name the file holds.
const std::vector<ColonneAccess>* colonnesDe(const Tables& tables, const QString& nom,
                                             QString* nomExact = nullptr) {
    const auto* trouvee =
        trouverParNom(tables, nom, [](const auto& t) -> const QString& { return t.first; });
    if (trouvee && nomExact)
        *nomExact = trouvee->first;
    return trouvee ? &trouvee->second : nullptr;
}

QString selonNombre(qsizetype n, const QString& un, const QString& plusieurs) {
    // Callers only call it with a non-empty list: 1 takes the singular.
    return n > 1 ? plusieurs : un;
}

QString citees(const QStringList& noms) {
    // E.g. {"A", "B"} gives « A », « B ».
    return QStringLiteral("« ") + noms.join(QStringLiteral(" », « ")) + QStringLiteral(" »");
}

// A column's field in the new survey: the built-in field of that name when there is one, as
// wide as the column when it is wider; a text field of a question's room otherwise. A value
// that is no text or date goes into a text field.
DefinitionChamp champPour(const ColonneAccess& c, const DefinitionChamp* integre,
                          QStringList& elargis, QStringList& convertis) {
    // A date column becomes a date field unless the built-in field of its name is no date; a date
    // column under a text built-in falls through to a text field, its kind not counted as
    // converted.
    if (c.genre == GenreColonne::Date && (!integre || integre->type == TypeChamp::Date))
        return {c.nom, TypeChamp::Date, 0};
    // E.g. a text column of 80 characters under a built-in text of 50 keeps 80 and is listed as
    // widened; a number column gets the built-in's room or the question room.
    const int base = integre && integre->type == TypeChamp::Texte ? integre->taille
                                                                  : schema::kTailleQuestionAjoutee;
    if (c.genre != GenreColonne::Texte && c.genre != GenreColonne::Date)
        convertis << c.nom;
    if (c.memo || c.genre == GenreColonne::Autre)
        return {c.nom, TypeChamp::Texte, 0}; // a memo has no room to keep to
    if (c.caracteres > base) {
        elargis << QStringLiteral("« %1 » (%2 caractères au lieu de %3)")
                       .arg(c.nom)
                       .arg(c.caracteres)
                       .arg(base);
        return {c.nom, TypeChamp::Texte, c.caracteres};
    }
    return {c.nom, TypeChamp::Texte, base};
}

void planifierTable(TableReprise& table, const std::vector<ColonneAccess>& colonnes,
                    const std::vector<DefinitionChamp>& integres, PlanReprise& plan) {
    QStringList elargis, convertis;
    for (std::size_t i = 0; i < colonnes.size(); ++i) {
        table.champs.push_back(
            champPour(colonnes[i], trouverChamp(integres, colonnes[i].nom), elargis, convertis));
        // Each field records the index of the column it reads, in the file's column order.
        table.colonnes.push_back(int(i));
    }
    QStringList manquants;
    for (const DefinitionChamp& integre : integres)
        if (!trouverChamp(table.champs, integre.nom)) {
            // A built-in field the table lacks comes after the file's columns, with -1: no column,
            // so its values are NULL in versValeurs.
            table.champs.push_back(integre);
            table.colonnes.push_back(-1);
            manquants << integre.nom;
        }
    if (!elargis.isEmpty())
        plan.remarques << QStringLiteral("Table %1 : les champs plus larges que dans Miravel "
                                         "gardent leur largeur, rien n'est coupé : %2.")
                              .arg(table.nom, elargis.join(QStringLiteral(", ")));
    if (!convertis.isEmpty())
        plan.remarques << selonNombre(convertis.size(),
                                      QStringLiteral("Table %1 : le champ %2 (nombre, oui/non ou "
                                                     "autre) devient un champ de texte, ses "
                                                     "valeurs écrites telles quelles."),
                                      QStringLiteral("Table %1 : les champs %2 (nombres, oui/non "
                                                     "ou autres) deviennent des champs de texte, "
                                                     "leurs valeurs écrites telles quelles."))
                              .arg(table.nom, citees(convertis));
    if (!manquants.isEmpty())
        plan.remarques << selonNombre(manquants.size(),
                                      QStringLiteral("Table %1 : le champ %2 manquait ; il est "
                                                     "ajouté, vide."),
                                      QStringLiteral("Table %1 : les champs %2 manquaient ; ils "
                                                     "sont ajoutés, vides."))
                              .arg(table.nom, citees(manquants));
}

const std::vector<DefinitionChamp>& designationSeule() {
    // The single field of QUESTION, EMPLOI and LOISIRS as Miravel defines them.
    static const std::vector<DefinitionChamp> champs{
        {schema::kDesignation, TypeChamp::Texte, schema::kTailleQuestionAjoutee}};
    return champs;
}

void planifierListe(TableReprise& table, const Tables& tables, const QStringList& parDefaut,
                    PlanReprise& plan) {
    QString exact;
    if (const auto* colonnes = colonnesDe(tables, table.nom, &exact)) {
        table.source = exact;
        // A list found in the file is read as any table, its designation field added when it lacks
        // one.
        planifierTable(table, *colonnes, designationSeule(), plan);
        return;
    }
    table.champs = designationSeule();
    // A missing list has no source, so Lecture reads nothing for it; each default row is added
    // after rank 0, and ecrireListe writes them all, in order, since no row is read.
    table.colonnes = {-1};
    for (const QString& d : parDefaut)
        table.lignesAjoutees.push_back({0, {d}});
    plan.remarques << QStringLiteral("La table %1 manquait : elle est faite avec la liste de "
                                     "Miravel (%2 lignes).")
                          .arg(table.nom)
                          .arg(parDefaut.size());
}

} // namespace

PlanReprise planifier(const QString& fichier, const Tables& tables,
                      const std::vector<std::optional<QString>>& designations) {
    PlanReprise plan;
    plan.questionnaire.nom = schema::kQuestionnaire;
    plan.question.nom = schema::kQuestion;
    plan.emploi.nom = schema::kEmploi;
    plan.loisirs.nom = schema::kLoisirs;
    // Both must exist before the dereferences below; EMPLOI and LOISIRS may be missing.
    for (TableReprise* t : {&plan.questionnaire, &plan.question})
        if (!colonnesDe(tables, t->nom))
            throw ErreurLecture(QStringLiteral("« %1 » n'est pas une enquête : la table %2 "
                                               "manque.")
                                    .arg(fichier, t->nom));
    QString exact;
    planifierTable(plan.questionnaire, *colonnesDe(tables, schema::kQuestionnaire, &exact),
                   schema::champsQuestionnaire(), plan);
    plan.questionnaire.source = exact;
    planifierTable(plan.question, *colonnesDe(tables, schema::kQuestion, &exact),
                   designationSeule(), plan);
    plan.question.source = exact;
    planifierListe(plan.emploi, tables, schema::emploisParDefaut(), plan);
    planifierListe(plan.loisirs, tables, schema::loisirsParDefaut(), plan);

    // Every field is a question of the grid: a built-in one QUESTION does not list goes
    // among the built-in questions, after the one before it, where the screens look for them
    // (the statistics leave out the first ones); any other at the end, so that its answers are
    // seen.
    const auto rangDe = [&](const QString& nom) -> std::optional<std::size_t> {
        // The first QUESTION row whose designation matches without regard to case; NULL
        // designations never match.
        for (std::size_t i = 0; i < designations.size(); ++i)
            if (designations[i] && designations[i]->compare(nom, Qt::CaseInsensitive) == 0)
                return i;
        return std::nullopt;
    };
    // QUESTION always holds a designation field here, planifierTable having added it when the file
    // lacked it.
    const std::size_t designation = std::size_t(
        trouverChamp(plan.question.champs, schema::kDesignation) - plan.question.champs.data());
    const auto ajouter = [&](std::size_t apres, const QString& nom) {
        // An added question row has only its designation; every other field stays NULL.
        LigneAccess ligne(plan.question.champs.size());
        ligne[designation] = nom;
        plan.question.lignesAjoutees.push_back({apres, ligne});
    };
    QStringList integresAjoutes, nonCites;
    // E.g. designations [A, X, C] and built-ins A, B, C, D: A sets 1, B is added after row 0, C
    // sets 3, D goes at the end, giving A, B, X, C, D.
    std::size_t apresIntegre = 0;
    for (const DefinitionChamp& integre : schema::champsQuestionnaire()) {
        if (const auto rang = rangDe(integre.nom)) {
            apresIntegre = *rang + 1;
            continue;
        }
        integresAjoutes << integre.nom;
        ajouter(apresIntegre, integre.nom);
    }
    for (const DefinitionChamp& champ : plan.questionnaire.champs)
        if (!rangDe(champ.nom) && !integresAjoutes.contains(champ.nom)) {
            nonCites << champ.nom;
            ajouter(designations.size(), champ.nom);
        }
    if (!integresAjoutes.isEmpty())
        plan.remarques << selonNombre(integresAjoutes.size(),
                                      QStringLiteral("La question intégrée %1 manquait à la liste "
                                                     "des questions : elle y est ajoutée, à sa "
                                                     "place parmi les questions intégrées."),
                                      QStringLiteral("Les questions intégrées %1 manquaient à la "
                                                     "liste des questions : elles y sont "
                                                     "ajoutées, à leur place parmi les questions "
                                                     "intégrées."))
                              .arg(citees(integresAjoutes));
    if (!nonCites.isEmpty())
        plan.remarques << selonNombre(nonCites.size(),
                                      QStringLiteral("Le champ %1 de QUESTIONNAIRE n'était pas "
                                                     "dans la liste des questions : il y est "
                                                     "ajouté, à la fin."),
                                      QStringLiteral("Les champs %1 de QUESTIONNAIRE n'étaient "
                                                     "pas dans la liste des questions : ils y "
                                                     "sont ajoutés, à la fin."))
                              .arg(citees(nonCites));
    QStringList sansChamp;
    // A QUESTION row naming no QUESTIONNAIRE field stays as it is; it is only reported.
    for (const auto& d : designations)
        if (d && !trouverChamp(plan.questionnaire.champs, *d))
            sansChamp << *d;
    if (!sansChamp.isEmpty())
        plan.remarques << selonNombre(sansChamp.size(),
                                      QStringLiteral("La question %1 n'a pas de champ dans "
                                                     "QUESTIONNAIRE : elle est gardée, sans "
                                                     "réponse."),
                                      QStringLiteral("Les questions %1 n'ont pas de champ dans "
                                                     "QUESTIONNAIRE : elles sont gardées, sans "
                                                     "réponse."))
                              .arg(citees(sansChamp));
    QStringList autres;
    // The other tables are only named in a remark: none of them is ever read.
    for (const auto& [nom, colonnes] : tables)
        if (!QStringList{schema::kQuestionnaire, schema::kQuestion, schema::kEmploi,
                         schema::kLoisirs}
                 .contains(nom, Qt::CaseInsensitive))
            autres << nom;
    if (!autres.isEmpty())
        plan.remarques << selonNombre(autres.size(),
                                      QStringLiteral("La table %1 n'est pas reprise : une "
                                                     "enquête Miravel n'a que ses quatre tables. "
                                                     "Elle reste dans l'original."),
                                      QStringLiteral("Les tables %1 ne sont pas reprises : une "
                                                     "enquête Miravel n'a que ses quatre tables. "
                                                     "Elles restent dans l'original."))
                              .arg(citees(autres));
    return plan;
}

std::optional<QString> refusOriginal(const QString& original) {
    // Gives the French reason to refuse `original`, or nothing; a link is refused rather than
    // followed, and only a plain file goes on to the format check.
    const QString nom = QFileInfo(original).fileName();
    switch (disque::genre(original)) {
    case disque::Genre::Absent:
        return QStringLiteral("Le fichier « %1 » n'existe pas.").arg(original);
    case disque::Genre::Fichier:
        break;
    case disque::Genre::Lien:
        return QStringLiteral("« %1 » est un lien, pas un fichier : donnez le fichier Access "
                              "lui-même.")
            .arg(original);
    case disque::Genre::Dossier:
        return QStringLiteral("« %1 » est un dossier, pas un fichier Access.").arg(original);
    default:
        return QStringLiteral("« %1 » n'est pas un fichier ordinaire (un tube ou un "
                              "périphérique) : il n'est pas lu.")
            .arg(original);
    }
    if (formatAccess(original) == FormatAccess::Aucun)
        return QStringLiteral("« %1 » n'est pas un fichier Access 2000 (ni Access 97) : il n'y a "
                              "rien à reprendre%2.")
            .arg(nom, refusEnquete(original) ? QString()
                                             : QStringLiteral(", c'est déjà une enquête Miravel"));
    return std::nullopt;
}

namespace {

// The file read: its tables' columns, the plan, and the lists read whole (they are short).
struct Lecture {
    std::unique_ptr<LecteurAccess> lecteur; // closed once read, before anything is put in place
    PlanReprise plan;
    std::vector<LigneAccess> questions, emplois, loisirs;
    long long fiches = 0;

    // The order matters: every table's columns first, then QUESTION read whole for its
    // designations, then the plan, then the lists by their names in the file, then the fiche
    // count.
    explicit Lecture(const QString& original) : lecteur(std::make_unique<LecteurAccess>(original)) {
        Tables tables;
        for (const QString& t : lecteur->tables())
            tables.emplace_back(t, lecteur->colonnes(t));
        const QString nom = QFileInfo(original).fileName();
        QString exact;
        std::vector<std::optional<QString>> designations;
        // Without QUESTION no designation is read and planifier() throws; without a designation
        // column every designation is NULL.
        if (const auto* colonnes = colonnesDe(tables, schema::kQuestion, &exact)) {
            questions = lireTout(exact);
            const auto* d = trouverParNom(*colonnes, schema::kDesignation,
                                          [](const ColonneAccess& c) { return c.nom; });
            for (const LigneAccess& l : questions)
                designations.push_back(d ? l[std::size_t(d - colonnes->data())] : std::nullopt);
        }
        plan = planifier(nom, tables, designations);
        if (plan.emploi.source)
            emplois = lireTout(*plan.emploi.source);
        if (plan.loisirs.source)
            loisirs = lireTout(*plan.loisirs.source);
        // The count the table states, used only as the total of the progress; planifier() has set
        // this source.
        fiches = lecteur->nombreDeLignes(*plan.questionnaire.source);
    }

    std::vector<LigneAccess> lireTout(const QString& table) {
        std::vector<LigneAccess> lignes;
        // Every row is held in memory: only the short lists are read this way.
        lecteur->parcourir(table, [&](const LigneAccess& l) { lignes.push_back(l); });
        return lignes;
    }
};

// The row as the engine takes it: NULL as a null text, an empty text as an empty one.
void versValeurs(const TableReprise& table, const LigneAccess& ligne, QStringList& valeurs) {
    valeurs.resize(qsizetype(table.champs.size()));
    for (std::size_t i = 0; i < table.champs.size(); ++i) {
        const int c = table.colonnes[i];
        // A field with no column (-1), or one beyond the row, gets NULL.
        const auto& v = c >= 0 && std::size_t(c) < ligne.size() ? ligne[std::size_t(c)]
                                                                : std::optional<QString>();
        valeurs[qsizetype(i)] = v ? *v : QString();
    }
}

QStringList nomsDesChamps(const TableReprise& table) {
    QStringList noms;
    for (const DefinitionChamp& c : table.champs)
        noms << c.nom;
    return noms;
}

// Hands the rows of a list (read before), with the ones added in their places, to `ecrire`.
long long ecrireListe(const TableReprise& table, const std::vector<LigneAccess>& lues,
                      const std::function<void(const QStringList&)>& ecrire) {
    QStringList valeurs;
    // Added rows hold their values in field order, so the copy maps each field to its own index.
    TableReprise ajoutees = table; // their rows hold one value a field, in field order
    for (std::size_t i = 0; i < ajoutees.colonnes.size(); ++i)
        ajoutees.colonnes[i] = int(i);
    // Rows added after `rang` are written before the read row of that rank; the last call also
    // takes any rank past the end. E.g. with 2 rows read, one added after 5 comes last.
    const auto ecrireAjoutees = [&](std::size_t rang, bool dernier) {
        for (const TableReprise::LigneAjoutee& l : table.lignesAjoutees)
            if (l.apres == rang || (dernier && l.apres > rang)) {
                LigneAccess complete = l.valeurs;
                complete.resize(table.champs.size());
                versValeurs(ajoutees, complete, valeurs);
                ecrire(valeurs);
            }
    };
    for (std::size_t i = 0; i < lues.size(); ++i) {
        ecrireAjoutees(i, false);
        versValeurs(table, lues[i], valeurs);
        ecrire(valeurs);
    }
    ecrireAjoutees(lues.size(), true);
    // Rows read plus rows added, every added row being written once.
    return static_cast<long long>(lues.size() + table.lignesAjoutees.size());
}

// Each value is checked as the engine would take it: what the write would refuse, the trial
// says, naming the table, the field and the row.
void verifierValeurs(const TableReprise& table, const QStringList& valeurs, long long rang) {
    // `valeurs` holds one value a field, in the table's field order, as versValeurs gives it.
    for (std::size_t i = 0; i < table.champs.size(); ++i) {
        try {
            // The same check, with exact empties, that the writes in reprendre ask of the engine.
            valeurAStocker(table.champs[i], valeurs[qsizetype(i)], Vides::Exacts);
        } catch (const ErreurMoteur& e) {
            throw ErreurLecture(QStringLiteral("Table %1, ligne %2 : %3")
                                    .arg(table.nom)
                                    .arg(rang)
                                    .arg(e.message()));
        }
    }
}

BilanReprise bilanDe(const Lecture& l) {
    BilanReprise b;
    // The fiche count is left at 0: each caller counts fiches as they pass.
    b.remarques = l.plan.remarques;
    b.questions =
        static_cast<long long>(l.questions.size() + l.plan.question.lignesAjoutees.size());
    b.emplois = static_cast<long long>(l.emplois.size() + l.plan.emploi.lignesAjoutees.size());
    b.loisirs = static_cast<long long>(l.loisirs.size() + l.plan.loisirs.lignesAjoutees.size());
    return b;
}

// Calls `fiche` with each fiche's values; heard every thousand fiches or so.
void parcourirFiches(Lecture& l, const Avancement& avancement,
                     const std::function<bool(const QStringList&)>& fiche) {
    // QUESTIONNAIRE is streamed through a cursor, never held whole.
    const auto curseur = l.lecteur->lire(*l.plan.questionnaire.source);
    LigneAccess ligne;
    QStringList valeurs;
    long long faites = 0;
    while (curseur->suivante(ligne)) {
        versValeurs(l.plan.questionnaire, ligne, valeurs);
        if (!fiche(valeurs))
            return;
        if (++faites % 1024 == 0 && avancement)
            avancement(faites, std::max(faites, l.fiches));
    }
    if (avancement)
        avancement(faites, std::max(faites, l.fiches));
}

} // namespace

BilanReprise essayerReprise(const QString& original, const Avancement& avancement) {
    // The same refusals as reprendre(), so that the trial finds what the real run would refuse
    // first.
    if (const auto refus = refusOriginal(original))
        throw ErreurLecture(*refus);
    Lecture l(original);
    BilanReprise b = bilanDe(l);
    for (const auto* t : {&l.plan.question, &l.plan.emploi, &l.plan.loisirs}) {
        const auto& lues = t == &l.plan.question ? l.questions
                           : t == &l.plan.emploi ? l.emplois
                                                 : l.loisirs;
        long long rang = 0;
        // Each list goes through ecrireListe as it will be written, its rows numbered from 1.
        ecrireListe(*t, lues, [&](const QStringList& v) { verifierValeurs(*t, v, ++rang); });
    }
    parcourirFiches(l, avancement, [&](const QStringList& valeurs) {
        // b.fiches counts the fiches and gives each its row number in the message.
        verifierValeurs(l.plan.questionnaire, valeurs, ++b.fiches);
        return true;
    });
    return b;
}

namespace {

void creerTable(Database& base, const TableReprise& table) {
    // The table name from the plan goes into the statement as it stands; appendField then adds
    // each field in plan order.
    base.Execute(QStringLiteral("CREATE TABLE %1 ").arg(table.nom));
    for (const DefinitionChamp& c : table.champs)
        base.appendField(table.nom, c);
}

void ajouterListe(Database& base, const TableReprise& table, const std::vector<LigneAccess>& lues) {
    // The rows, read ones and added ones in their places, are gathered first, then handed to
    // ajouterLignes one by one until none is left.
    std::vector<QStringList> lignes;
    ecrireListe(table, lues, [&](const QStringList& v) { lignes.push_back(v); });
    std::size_t suivante = 0;
    base.ajouterLignes(
        table.nom, nomsDesChamps(table),
        [&](QStringList& valeurs) {
            if (suivante == lignes.size())
                return false;
            valeurs = lignes[suivante++];
            return true;
        },
        Vides::Exacts);
}

// The survey just written, read back: its four tables with as many rows as were brought over.
void verifierEcrite(const QString& temporaire, const QString& affiche, const BilanReprise& b) {
    // Opened for verification only: every table's row count must equal the bilan's, and no
    // built-in field may be missing.
    const auto base = Database::OpenDatabase(temporaire, ModeOuverture::Verification);
    const std::pair<QString, long long> attendus[] = {{schema::kQuestionnaire, b.fiches},
                                                      {schema::kQuestion, b.questions},
                                                      {schema::kEmploi, b.emplois},
                                                      {schema::kLoisirs, b.loisirs}};
    for (const auto& [table, nombre] : attendus)
        if (base->OpenRecordset(table)->RecordCount() != nombre)
            throw ErreurMoteur(ErreurMoteur::Nature::BaseEndommagee,
                               QStringLiteral("« %1 » relue n'a pas toutes les lignes de sa "
                                              "table %2 : elle n'est pas mise en place.")
                                   .arg(affiche, table));
    if (!champsIntegresManquants(*base).isEmpty())
        throw ErreurMoteur(ErreurMoteur::Nature::BaseEndommagee,
                           QStringLiteral("« %1 » relue n'a pas tous ses champs : elle n'est pas "
                                          "mise en place.")
                               .arg(affiche));
}

ErreurMoteur echecDeCote(const QString& original, int code) {
    // Says the original has not moved and nothing was replaced.
    return ErreurMoteur(ErreurMoteur::Nature::EcritureImpossible,
                        {QStringLiteral("Impossible de mettre « %1 » de côté dans « %2 »")
                             .arg(QFileInfo(original).fileName(), kDossierOriginaux),
                         raisonSysteme(code, kDossierOriginaux),
                         QStringLiteral("L'original n'a pas bougé et rien n'a été remplacé.")});
}

// Gives the original a name in the aside folder while it keeps its own. The survey then takes
// the original's name in one rename, and the original lives on under the aside name only; a
// stop before that rename leaves the original in place (and a second name of it aside, the
// same bytes).
QString garderDeCote(const QString& original) {
    const disque::MiseDeCote mise = disque::garderDeCote(original, kDossierOriginaux);
    // A non-zero code is the system error that stopped it, turned into a French reason.
    if (mise.code)
        throw echecDeCote(original, mise.code);
    return mise.chemin;
}

} // namespace

BilanReprise reprendre(const QString& original, const std::optional<QString>& nouvelle,
                       const Avancement& avancement,
                       const std::function<void(const QString& etape)>& etape) {
    const auto annoncer = [&](const QString& nom) {
        if (etape)
            etape(nom);
    };
    if (const auto refus = refusOriginal(original))
        throw ErreurLecture(*refus);
    // Without a new name the survey takes the original's name, in the working folder only.
    const bool memeNom = !nouvelle;
    const QString cible = memeNom ? QFileInfo(original).fileName() : *nouvelle;
    if (memeNom && QFileInfo(original).absolutePath() != QDir::current().absolutePath())
        throw ErreurLecture(QStringLiteral("« %1 » n'est pas dans le dossier de travail : donnez "
                                           "le nom de la nouvelle enquête après le sien.")
                                .arg(original));
    // A reason from verifierNomEnquete() means the original's name cannot be that of a survey.
    if (memeNom && verifierNomEnquete(cible))
        throw ErreurLecture(QStringLiteral("« %1 » ne peut pas être le nom d'une enquête Miravel, "
                                           "qui finit par « .mdb » : donnez le nom de la "
                                           "nouvelle enquête après le sien.")
                                .arg(cible));
    // A new name already in use is refused before the file is read.
    if (!memeNom && fichierExistant(cible))
        throw ErreurMoteur(ErreurMoteur::Nature::DejaExistante,
                           QStringLiteral("« %1 » existe déjà : elle n'est pas remplacée. "
                                          "Choisissez un autre nom, ou effacez-la d'abord.")
                               .arg(cible));
    Lecture l(original);
    BilanReprise b = bilanDe(l);
    b.nouvelle = QFileInfo(cible).fileName();
    std::optional<QString> deCote;
    try {
        // Everything in this callback works on the temporary file; the survey takes `cible`'s name
        // only after it returns, so a throw before then leaves `cible` untouched.
        ecrireEnqueteSous(cible, [&](const QString& temporaire, const QString& affiche) {
            auto base = Database::CreateDatabase(temporaire, affiche);
            base->enTransaction([&] {
                for (const TableReprise* t :
                     {&l.plan.loisirs, &l.plan.questionnaire, &l.plan.emploi, &l.plan.question})
                    creerTable(*base, *t);
                ajouterListe(*base, l.plan.question, l.questions);
                ajouterListe(*base, l.plan.emploi, l.emplois);
                ajouterListe(*base, l.plan.loisirs, l.loisirs);
                annoncer(QStringLiteral("écriture des fiches"));
                // The fiches are streamed through a new cursor inside the transaction, never held
                // whole.
                const auto curseur = l.lecteur->lire(*l.plan.questionnaire.source);
                LigneAccess ligne;
                long long total = l.fiches;
                base->ajouterLignes(
                    schema::kQuestionnaire, nomsDesChamps(l.plan.questionnaire),
                    [&](QStringList& valeurs) {
                        if (!curseur->suivante(ligne))
                            return false;
                        versValeurs(l.plan.questionnaire, ligne, valeurs);
                        // b.fiches counts the fiches written, and verifierEcrite() then expects
                        // that many rows.
                        if (++b.fiches % 1024 == 0 && avancement)
                            avancement(b.fiches, std::max(total, b.fiches));
                        return true;
                    },
                    Vides::Exacts);
            });
            // The survey is closed before it is read back, and the Access file before anything is
            // moved.
            base->Close();
            l.lecteur.reset();
            if (avancement)
                avancement(b.fiches, std::max(l.fiches, b.fiches));
            verifierEcrite(temporaire, affiche, b);
            if (memeNom) {
                annoncer(QStringLiteral("mise de côté de l'original"));
                // The original goes aside only after the written survey has been checked.
                deCote = garderDeCote(original);
            }
            annoncer(QStringLiteral("mise en place de la nouvelle enquête"));
        });
    } catch (...) {
        // The survey did not take the original's name: the original stays where it was, and
        // its second name aside goes.
        if (deCote && disque::genre(original) == disque::Genre::Fichier &&
            formatAccess(original) != FormatAccess::Aucun)
            disque::supprimer(*deCote);
        throw;
    }
    b.originalDeCote = deCote;
    annoncer(QStringLiteral("fin"));
    return b;
}

} // namespace miravel::reprise
