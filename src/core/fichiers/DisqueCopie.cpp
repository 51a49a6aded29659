/*
 * Copies files and sets them aside, using only the portable calls of the file-system door.
 * copierOctets streams a regular source into a target created exclusively, and removes that target
 * after any failure once it exists. garderDeCote first tries a hard link under a free name. Where
 * the file system refuses links, it falls back to copierOctets. When a name is taken meanwhile, it
 * retries with the next one. It reports the aside name only once the folder entry has been synced.
 */
#include "Disque.h"
#include "Textes.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <vector>

namespace miravel::disque {

CopieOctets copierOctets(const QString& source, const QString& cible) {
    // With NePasSuivre, a link at `source` is refused (ELOOP) rather than followed. A failure to
    // open counts as a reading failure.
    FichierOuvert entree = ouvrirFichierOrdinaire(source, Liens::NePasSuivre);
    if (entree.code)
        return {entree.code, true};
    // A failure here means nothing has been created (EEXIST when anything bears the name), so
    // there is nothing to remove.
    FichierOuvert sortie = creerExclusif(cible);
    if (sortie.code)
        return {sortie.code, false};
    // Used only once the target exists: it closes the target and then removes it, so no partial
    // copy is left behind.
    const auto echec = [&](int code, bool enLecture) {
        sortie.fichier.fermer();
        supprimer(cible);
        return CopieOctets{code, enLecture};
    };
    // One buffer of 1 << 20 = 1 048 576 bytes. lire fills it except at the end of the file, so a
    // 2.5 MiB file takes three reads, plus an empty fourth read that ends the loop.
    std::vector<char> tampon(std::size_t(1) << 20);
    for (;;) {
        std::size_t lus = 0;
        if (const int code = entree.fichier.lire(tampon.data(), tampon.size(), lus))
            return echec(code, true);
        if (lus == 0)
            break;
        if (const int code = sortie.fichier.ecrire(tampon.data(), lus))
            return echec(code, false);
    }
    // A full disk may only show when the data reaches it.
    if (const int code = sortie.fichier.synchroniser())
        return echec(code, false);
    // Not through echec, because fermer has already released the descriptor whatever it reported.
    // Only the removal is left to do.
    if (const int code = sortie.fichier.fermer()) {
        supprimer(cible);
        return {code, false};
    }
    return {};
}

MiseDeCote garderDeCote(const QString& original, const QString& dossier) {
    // EEXIST is accepted because the folder may already be there. The name may also be a file or a
    // link, and the genre check below refuses those, since it looks at the entry itself.
    if (const int code = creerDossier(dossier); code && code != EEXIST)
        return {code, {}};
    if (genre(dossier) != Genre::Dossier)
        return {ENOTDIR, {}};
    for (;;) {
        // nomDeCote picks the file's own name, or the first numbered name not present in the
        // folder. Checking the name and creating the link are two steps, hence the retry on
        // EEXIST.
        const QString cible = QDir(dossier).filePath(
            nomDeCote(QFileInfo(original).fileName(),
                      [&](const QString& nom) { return existe(QDir(dossier).filePath(nom)); }));
        int code = lier(original, cible);
        // When the file system makes no hard link here, or the file has too many links (EMLINK), a
        // whole copy is made instead. The copy also reports EEXIST when the name is taken.
        if (code == EPERM || code == ENOTSUP || code == EXDEV || code == EMLINK)
            code = copierOctets(original, cible).code;
        if (code == EEXIST) // taken meanwhile: the next number
            continue;
        if (code)
            return {code, {}};
        // The aside name is returned only once its folder entry is durable. Otherwise the new name
        // is removed and the sync error is returned.
        if (const int sync = synchroniserDossier(dossier)) {
            supprimer(cible);
            return {sync, {}};
        }
        return {0, cible};
    }
}

} // namespace miravel::disque
