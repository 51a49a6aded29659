/*
 * Builds the printed lines of the statistics sheet and of the blank questionnaire form, and reads
 * the answer giving a number of copies. Both sheets open with a heading that carries the base
 * path, followed by an empty line, and close with an empty line and the print date.
 */
#include "Feuilles.h"

#include <algorithm>

namespace miravel {

namespace {

QString ligneDeDate(const QDate& aujourdhui) {
    return QStringLiteral("Imprimer Le ") + aujourdhui.toString(QStringLiteral("dd/MM/yyyy"));
}

// The label and its dashes reach the same column whatever the label's length.
constexpr int kLargeurLigneFormulaire = 90;

} // namespace

QStringList feuilleStatistique(const QString& cheminBase, const QStringList& libelles,
                               const QStringList& resultats, const CriteresStatistiques& criteres,
                               const QDate& aujourdhui) {
    QStringList lignes{QStringLiteral("Statistique sur de Base  ") + cheminBase, QString()};
    // Stops at the shorter of the two lists, so a label without a result is never printed. A row
    // with no criterion is skipped.
    for (int i = 1; i <= libelles.size() && i <= resultats.size(); ++i) {
        if (!criteres.parLigne.contains(i))
            continue;
        const QString ligne =
            libelles[i - 1].trimmed() + QStringLiteral("  ") + resultats[i - 1].trimmed();
        if (!ligne.isEmpty())
            lignes.append(ligne);
    }
    lignes << QString() << ligneDeDate(aujourdhui);
    return lignes;
}

QStringList feuilleFormulaire(const QString& cheminBase, const QStringList& libelles,
                              const QDate& aujourdhui) {
    QStringList lignes{QStringLiteral("Base ") + cheminBase, QString()};
    for (const QString& libelle : libelles) {
        const QString l = libelle.trimmed();
        if (l.isEmpty())
            continue;
        // The dashes fill up to 90 columns. "Nom" (3 characters) gets 87 dashes, and a label of 90
        // characters or more gets none. Each label is followed by an empty line to write on.
        lignes << l + u' ' +
                      QString(std::max<qsizetype>(kLargeurLigneFormulaire - l.size(), 0), u'-')
               << QString();
    }
    lignes << QString() << ligneDeDate(aujourdhui);
    return lignes;
}

Exemplaires nombreDExemplaires(const QString& reponse) {
    const QString texte = reponse.trimmed();
    if (texte.isEmpty())
        return {};
    bool entier = false;
    // Any sign is accepted here, so "-3" reaches the negative refusal below. "3.5" and "trois" are
    // not whole numbers and are refused.
    const qlonglong n = texte.toLongLong(&entier);
    if (!entier)
        return {0, QStringLiteral("« %1 » n'est pas un nombre d'exemplaires : rien n'est "
                                  "imprimé.")
                       .arg(reponse)};
    if (n < 0)
        return {0, QStringLiteral("Un nombre d'exemplaires ne peut pas être négatif : rien "
                                  "n'est imprimé.")};
    if (n > kExemplairesMax)
        return {0, QStringLiteral("Pas plus de %1 exemplaires à la fois : rien n'est imprimé.")
                       .arg(kExemplairesMax)};
    // The answer is now between 0 and kExemplairesMax, so the cast to int keeps it whole; "0"
    // prints one copy.
    return {n == 0 ? 1 : int(n), QString()};
}

} // namespace miravel
