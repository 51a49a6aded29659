/*
 * Changes the survey's three lists while keeping each question's row in QUESTION and its text
 * field in QUESTIONNAIRE together. refusNouvelleQuestion checks a label. ajouterQuestion and
 * supprimerQuestion change row and field inside one transaction, and designationA and
 * supprimerLigne reach a row by its 0-based place through allerA. ajouterALaListe and
 * supprimerDeLaListe sit on top: they reserve the table, compare the occurrences of the
 * designation in the table with those in the list the station showed, and throw ModifieeAilleurs
 * when another station got there first.
 */
#include "Questions.h"

#include "Configuration.h"
#include "Schema.h"
#include "Textes.h"

#include <algorithm>

namespace miravel {

namespace {

// What Access refused in a field name, and what a survey taken back there must not hold.
const QString kCaracteresInterdits = QStringLiteral(".!`[]");

// Nature Autre keeps a refused question apart from a missing row (PasDEnregistrementCourant),
// which supprimerDeLaListe treats as a deletion made elsewhere.
ErreurMoteur refus(const QString& message) {
    return ErreurMoteur(ErreurMoteur::Nature::Autre, message);
}

// The label as a message can show it: a control character would garble the box.
QString lisible(QString libelle) {
    // The copy is rewritten in place, one '?' per control code unit, so the length of the label is
    // kept.
    for (QChar& c : libelle)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return libelle;
}

// Leaves the record set on the row at that 0-based position, or says there is none.
void allerA(Recordset& lignes, const QString& table, int position) {
    // A negative position or an empty set goes straight to the throw, and MoveFirst is never
    // called on an empty set. For position 2 the loop moves twice, reaching the third row; if the
    // rows run out first, the check below fails and the throw follows.
    if (position >= 0 && !lignes.estVide()) {
        lignes.MoveFirst();
        for (int i = 0; i < position && lignes.aEnregistrementCourant(); ++i)
            lignes.MoveNext();
        if (lignes.aEnregistrementCourant())
            return;
    }
    throw ErreurMoteur(ErreurMoteur::Nature::PasDEnregistrementCourant,
                       QStringLiteral("La liste « %1 » n'a pas de ligne %2.")
                           .arg(table, QString::number(position + 1)));
}

// True when a row of QUESTION still names the field `champ`, as the main screen finds it.
bool unAutreLibelleNomme(Database& base, const std::vector<DefinitionChamp>& champs,
                         const QString& champ) {
    auto lignes = base.OpenRecordset(schema::kQuestion);
    // An empty table names nothing, and MoveFirst is not called on it.
    if (lignes->estVide())
        return false;
    for (lignes->MoveFirst(); lignes->aEnregistrementCourant(); lignes->MoveNext()) {
        // Each row's trimmed designation is resolved to a field with trouverChamp, and the
        // comparison is on the field's name, not on the label text.
        const DefinitionChamp* nomme =
            trouverChamp(champs, lignes->valeur(schema::kDesignation).trimmed());
        if (nomme && nomme->nom == champ)
            return true;
    }
    return false;
}

} // namespace

QString normaliserDesignation(ListeEditee liste, const QString& texte) {
    const QString t = texte.trimmed();
    // A question keeps its case because its label is also its field name; an empty text has no
    // first character to raise.
    if (liste == ListeEditee::Questions || t.isEmpty())
        return t;
    // The first character may be a surrogate pair; it must not be cut in two.
    const qsizetype premier =
        t.size() >= 2 && t.at(0).isHighSurrogate() && t.at(1).isLowSurrogate() ? 2 : 1;
    return t.left(premier).toUpper() + t.mid(premier).toLower();
}

bool estQuestionIntegree(const QString& designation) {
    // QStringList::contains is case-sensitive here, while supprimerQuestion matches field names
    // without case.
    return schema::questionsParDefaut().contains(designation.trimmed());
}

// The checks go from those on the text alone to those that read the base: empty, characters,
// length, reserved name, existing field, column count, then the engine's own check of the value in
// QUESTION. Only the first failure is returned.
std::optional<QString> refusNouvelleQuestion(Database& base, const QString& libelle) {
    if (libelle.trimmed().isEmpty())
        return QStringLiteral("La question est vide : tapez son libellé.");
    // Only the first offending character is reported. A control character is shown by its code in
    // at least four upper-case hex digits: a tab gives U+0009.
    for (const QChar c : libelle) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("La question « %1 » contient un caractère de contrôle (U+%2), "
                                  "qu'un nom de champ ne peut pas contenir.")
                .arg(lisible(libelle),
                     QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        if (kCaracteresInterdits.contains(c))
            return QStringLiteral("La question « %1 » contient « %2 » : un nom de champ ne peut "
                                  "contenir ni point, ni point d'exclamation, ni accent grave, "
                                  "ni crochet.")
                .arg(libelle, c);
    }
    if (nombreCaracteres(libelle) > kLongueurQuestionMax)
        return QStringLiteral("La question « %1 » a %2 caractères : un nom de champ en a %3 au "
                              "plus.")
            .arg(libelle, QString::number(nombreCaracteres(libelle)),
                 QString::number(kLongueurQuestionMax));
    // The comparison ignores case, so no label can match the hidden key's name in another case.
    if (libelle.compare(kCleCachee, Qt::CaseInsensitive) == 0)
        return QStringLiteral("« %1 » est un nom réservé à Miravel : choisissez-en un autre.")
            .arg(libelle);
    const auto champs = base.Fields(schema::kQuestionnaire);
    if (const DefinitionChamp* existant = trouverChamp(champs, libelle))
        return QStringLiteral("La question « %1 » existe déjà : les fiches ont un champ « %2 ».")
            .arg(libelle, existant->nom);
    // The fields, the hidden key and the new one: SQLite would refuse one column more.
    if (qsizetype(champs.size()) + 2 > kColonnesMax)
        return QStringLiteral("Les fiches comptent déjà %1 champs : une enquête ne peut pas en "
                              "avoir davantage (%2 colonnes au plus, dont une réservée à "
                              "Miravel).")
            .arg(champs.size())
            .arg(kColonnesMax);
    // The label itself must fit the list of questions.
    return base.refusValeur(schema::kQuestion, schema::kDesignation, libelle);
}

void ajouterQuestion(Database& base, const QString& libelle) {
    // Checked inside the transaction: nothing can take the name between the check and the write.
    base.enTransaction([&] {
        if (const auto raison = refusNouvelleQuestion(base, libelle))
            throw refus(*raison);
        {
            auto lignes = base.OpenRecordset(schema::kQuestion);
            lignes->AddNew();
            lignes->ecrireValeur(schema::kDesignation, libelle);
            lignes->Update();
        }
        base.appendField(schema::kQuestionnaire,
                         {libelle, TypeChamp::Texte, schema::kTailleQuestionAjoutee});
        // In the same transaction: the new question's answers are counted from the start.
        moteur::tenirLesGroupesDemandes(base);
    });
}

void supprimerQuestion(Database& base, int position) {
    base.enTransaction([&] {
        // The label is read before the row is deleted, because that row is the only place it comes
        // from.
        const QString libelle = designationA(base, schema::kQuestion, position).trimmed();
        if (estQuestionIntegree(libelle))
            throw refus(QStringLiteral("La question « %1 » est posée dans toute enquête : elle ne "
                                       "peut pas être supprimée.")
                            .arg(libelle));
        // The row goes first, so unAutreLibelleNomme sees only the remaining rows: a second row
        // with the same label keeps the field.
        supprimerLigne(base, schema::kQuestion, position);
        const auto champs = base.Fields(schema::kQuestionnaire);
        const DefinitionChamp* champ = trouverChamp(champs, libelle);
        // A built-in field answers a built-in question, whatever a file edited by hand says.
        if (!champ || schema::questionsParDefaut().contains(champ->nom, Qt::CaseInsensitive) ||
            unAutreLibelleNomme(base, champs, champ->nom))
            return;
        // Reached only when the label resolves to a field that is neither a built-in name nor
        // named by a remaining row.
        base.deleteField(schema::kQuestionnaire, champ->nom);
    });
}

long long fichesAyantRepondu(Database& base, const QString& libelle) {
    const auto champs = base.Fields(schema::kQuestionnaire);
    const DefinitionChamp* champ = trouverChamp(champs, libelle.trimmed());
    // A label with no field counts as 0 instead of throwing.
    return champ ? base.compterRenseignes(schema::kQuestionnaire, champ->nom) : 0;
}

QString designationA(Database& base, const QString& table, int position) {
    // Each call opens a fresh record set and walks from the first row.
    auto lignes = base.OpenRecordset(table);
    allerA(*lignes, table, position);
    return lignes->valeur(schema::kDesignation);
}

void supprimerLigne(Database& base, const QString& table, int position) {
    auto lignes = base.OpenRecordset(table);
    allerA(*lignes, table, position);
    lignes->Delete();
}

QStringList libellesQuestions(Database& base) {
    QStringList resultat;
    base.parcourir(schema::kQuestion, {schema::kDesignation},
                   [&](const QStringList& valeurs) { resultat.append(valeurs[0].trimmed()); });
    return resultat;
}

namespace {

// Loisirs, and any value outside the three named ones, falls through to the leisure table.
const QString& tableDe(ListeEditee liste) {
    switch (liste) {
    case ListeEditee::Questions:
        return schema::kQuestion;
    case ListeEditee::Emplois:
        return schema::kEmploi;
    case ListeEditee::Loisirs:
        break;
    }
    return schema::kLoisirs;
}

QString nomDeLaListe(ListeEditee liste) {
    switch (liste) {
    case ListeEditee::Questions:
        return QStringLiteral("la liste des questions");
    case ListeEditee::Emplois:
        return QStringLiteral("la liste des emplois");
    case ListeEditee::Loisirs:
        break;
    }
    return QStringLiteral("la liste des loisirs");
}

ErreurMoteur changeeAilleurs(const QString& message) {
    return ErreurMoteur(ErreurMoteur::Nature::ModifieeAilleurs,
                        message + QStringLiteral(" La liste montre maintenant ce que l'enquête "
                                                 "contient."));
}

// The 0-based positions of the rows of `table` whose designation is `designation`.
std::vector<int> occurrences(Database& base, const QString& table, const QString& designation) {
    std::vector<int> positions;
    int position = 0;
    // Every row read advances the position, whether it matches or not: designations A, B, A give
    // {0, 2} for A.
    base.parcourir(table, {schema::kDesignation}, [&](const QStringList& valeurs) {
        if (valeurs[0].trimmed() == designation)
            positions.push_back(position);
        ++position;
    });
    return positions;
}

} // namespace

void ajouterALaListe(Database& base, ListeEditee liste, const QStringList& montree,
                     const QString& designation) {
    const QString& table = tableDe(liste);
    base.enTransaction([&] {
        // The table is reserved before counting, so no other station can write between the count
        // and the insert.
        base.reserverPourEcrire(table);
        const QString cherchee = designation.trimmed();
        // Shown [Golf] with the table now [Golf, Golf]: 2 > 1, refused. Shown [Golf] with the
        // table [Golf]: 1 > 1 is false, so a second Golf the user asked for is added.
        const auto montrees = std::count_if(montree.begin(), montree.end(), [&](const QString& d) {
            return d.trimmed() == cherchee;
        });
        if (qsizetype(occurrences(base, table, cherchee).size()) > montrees)
            throw changeeAilleurs(
                QStringLiteral("Un autre poste vient d'ajouter « %1 » à %2 : votre ajout n'est pas "
                               "enregistré, pour qu'il n'y soit pas deux fois.")
                    .arg(lisible(cherchee), nomDeLaListe(liste)));
        // ajouterQuestion is called inside this transaction, so its checks and the new field
        // belong to the same change as the count above.
        if (liste == ListeEditee::Questions)
            return ajouterQuestion(base, designation);
        auto lignes = base.OpenRecordset(table);
        lignes->AddNew();
        lignes->ecrireValeur(schema::kDesignation, designation);
        lignes->Update();
    });
}

void supprimerDeLaListe(Database& base, ListeEditee liste, const QStringList& montree,
                        int position) {
    // Checked before any transaction, because the position indexes the shown list, not the table.
    if (position < 0 || position >= montree.size())
        throw ErreurMoteur(
            ErreurMoteur::Nature::PasDEnregistrementCourant,
            QStringLiteral("Aucune ligne de %1 n'est choisie.").arg(nomDeLaListe(liste)));
    const QString& table = tableDe(liste);
    const QString designation = montree.at(position).trimmed();
    // rang counts, from 0, which occurrence of the designation the user picked: shown [A, B, A]
    // with position 2 gives rang 1, the second A.
    const auto rang = std::count_if(montree.begin(), montree.begin() + position,
                                    [&](const QString& d) { return d.trimmed() == designation; });
    // Built once, before the transaction, so the same refusal can be thrown from two places inside
    // it.
    const ErreurMoteur partie =
        changeeAilleurs(QStringLiteral("« %1 » n'est plus dans %2 : un autre poste l'a supprimé.")
                            .arg(lisible(designation), nomDeLaListe(liste)));
    base.enTransaction([&] {
        // The row is found by its position: no other station may move the rows meanwhile.
        base.reserverPourEcrire(table);
        const std::vector<int> positions = occurrences(base, table, designation);
        // If the table now holds [B, A] and rang is 1, positions is {1} and the chosen row counts
        // as gone.
        if (rang >= qsizetype(positions.size()))
            throw partie;
        try {
            if (liste == ListeEditee::Questions)
                supprimerQuestion(base, positions[std::size_t(rang)]);
            else
                supprimerLigne(base, table, positions[std::size_t(rang)]);
        } catch (const ErreurMoteur& e) {
            // Deleted by another station between the reading and the deletion.
            if (e.nature() == ErreurMoteur::Nature::PasDEnregistrementCourant)
                throw partie;
            // Any other error, including the refusal to delete a built-in question, passes through
            // unchanged.
            throw;
        }
    });
}

} // namespace miravel
