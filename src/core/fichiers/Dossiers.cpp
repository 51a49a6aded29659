/*
 * Breaks a path into the folders above it, outermost first, then creates each of them and the path
 * itself; the French reason is returned only when the path is still not a folder afterwards.
 */
#include "Dossiers.h"

#include "Disque.h"
#include "ErreursSysteme.h"
#include "Textes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>

namespace miravel {

QString separateursDuSysteme() {
#ifdef Q_OS_WIN
    return QStringLiteral("\\/");
#else
    return QStringLiteral("/");
#endif
}

QStringList dossiersDuChemin(const QString& chemin, const QString& separateurs) {
    static const QRegularExpression lecteur(QStringLiteral(R"(^[A-Za-z]:)"));
    // A drive letter counts only where backslash is a separator; the scan then starts after "D:\",
    // so "D:\a\b" gives just "D:\a", and no root is ever listed.
    const bool avecLecteur = separateurs.contains(u'\\') && lecteur.match(chemin).hasMatch();
    QStringList dossiers;
    for (qsizetype i = avecLecteur ? 3 : 1; i < chemin.size(); ++i) {
        // Only the first of a run of separators ends a folder: "a//b" gives "a" once.
        if (!separateurs.contains(chemin[i]) || separateurs.contains(chemin[i - 1]))
            continue;
        dossiers << chemin.left(i);
    }
    return dossiers;
}

QStringList dossiersDuChemin(const QString& chemin) {
    return dossiersDuChemin(chemin, separateursDuSysteme());
}

std::optional<QString> creerDossiers(const QString& chemin) {
    int code = 0;
    QStringList dossiers = dossiersDuChemin(chemin);
    dossiers << chemin;
    for (const QString& dossier : dossiers)
        if (const int echec = disque::creerDossier(dossier); echec != 0 && echec != EEXIST)
            code = echec;
    // Failures along the way do not matter when the folder exists at the end; otherwise the last
    // failure other than EEXIST is reported, or ENOTDIR when every step succeeded or found its
    // name taken.
    if (QFileInfo(chemin).isDir())
        return std::nullopt;
    return QStringLiteral("Impossible de créer le dossier %1 : %2.")
        .arg(guillemets(chemin), raisonSysteme(code ? code : ENOTDIR, chemin));
}

} // namespace miravel
