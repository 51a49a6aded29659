#include "FichiersTexte.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace miravel {

namespace {
// Qt often words a full disk as an unknown error: the free space tells.
bool disquePlein(const QString& fichier, qint64 taille) {
    const QStorageInfo disque(QFileInfo(fichier).absolutePath());
    return disque.isValid() && disque.bytesAvailable() < taille + 4096;
}

QString raisonEchec(const QString& fichier, const QFileDevice& f, qint64 taille = 0) {
    // Qt's own words are English: only the kind of failure is kept.
    QString detail =
        QStringLiteral("le disque a refusé l'écriture (erreur n° %1)").arg(int(f.error()));
    if (f.error() == QFileDevice::ResourceError || disquePlein(fichier, taille))
        detail = QStringLiteral("le disque est plein");
    else if (f.error() == QFileDevice::OpenError || f.error() == QFileDevice::PermissionsError)
        detail = QStringLiteral("le dossier n'accepte pas l'écriture");
    return QStringLiteral("Impossible d'écrire le fichier « %1 » : %2.").arg(fichier, detail);
}
} // namespace

std::optional<QString> ecrireLignes(const QString& fichier, const QStringList& lignes) {
    QStringEncoder encodeur(QStringConverter::System);
    QByteArray octets;
    for (const QString& ligne : lignes) {
        octets += encodeur.encode(ligne);
        octets += "\r\n";
    }
    // QSaveFile can report success after a short write or a failed flush on a full disk:
    // every length and the flush are checked, and on any failure the old file stays.
    QSaveFile f(fichier);
    if (!f.open(QIODevice::WriteOnly))
        return raisonEchec(fichier, f);
    if (f.write(octets) != octets.size() || !f.flush()) {
        const QString raison = raisonEchec(fichier, f, octets.size());
        f.cancelWriting();
        return raison;
    }
    if (!f.commit())
        return raisonEchec(fichier, f, octets.size());
    if (QFileInfo(fichier).size() != octets.size())
        return QStringLiteral("Impossible d'écrire le fichier « %1 » : le disque est plein.")
            .arg(fichier);
    return std::nullopt;
}

std::optional<QStringList> lireLignes(const QString& fichier) {
    QFile f(fichier);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decodeur(QStringConverter::System);
    QString texte = decodeur.decode(f.readAll());
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lignes = texte.split(u'\n');
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast(); // the end of the last line is no line of its own
    return lignes;
}

bool supprimerFichier(const QString& fichier) {
    QFile::remove(fichier);
    return !QFileInfo::exists(fichier);
}

} // namespace miravel
