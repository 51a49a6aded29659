#include "FichiersTexte.h"

#include "ErreursSysteme.h"
#include "FichiersTemporaires.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>

namespace miravel {

namespace {

QString raisonEchec(const QString& fichier, int code) {
    QString detail;
    switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        detail = QStringLiteral("le disque est plein");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        detail = QStringLiteral("le dossier n'accepte pas l'écriture");
        break;
    default:
        detail = raisonSysteme(code, QFileInfo(fichier).absolutePath());
    }
    return QStringLiteral("Impossible d'écrire le fichier « %1 » : %2.").arg(fichier, detail);
}

} // namespace

FichierRemplacant::FichierRemplacant(const QString& cible)
    : cible_(cible), temporaire_(nomTemporaire(cible)) {
    disque::FichierOuvert ouverture = disque::creerExclusif(temporaire_);
    echecCreation_ = ouverture.code;
    fichier_ = std::move(ouverture.fichier);
    // A protected file stays protected: a copy that could not take its permissions is no
    // replacement for it.
    if (fichier_.ouvert())
        if (const int code = fichier_.prendreLesDroitsDe(cible_)) {
            fichier_.fermer();
            disque::supprimer(temporaire_);
            echecCreation_ = code;
        }
}

FichierRemplacant::~FichierRemplacant() {
    fichier_.fermer();
    if (!echecCreation_ && !enPlace_)
        disque::supprimer(temporaire_);
}

int FichierRemplacant::ecrire(const QByteArray& octets) {
    // One system call a line would cost more than making the line.
    constexpr qsizetype kBloc = 1 << 18;
    ecrits_ += octets.size();
    tampon_ += octets;
    return tampon_.size() >= kBloc ? vider() : 0;
}

int FichierRemplacant::vider() {
    const int code = fichier_.ecrire(tampon_.constData(), std::size_t(tampon_.size()));
    tampon_.resize(0); // keeps its capacity for the next block
    return code;
}

disque::MiseEnPlace FichierRemplacant::mettreEnPlace() {
    int code = vider();
    if (code == 0)
        code = fichier_.synchroniser();
    if (code == 0 && fichier_.taille().value_or(-1) != ecrits_)
        code = ENOSPC;
    if (const int fermeture = fichier_.fermer(); code == 0)
        code = fermeture;
    if (code != 0)
        return {code, false};
    const disque::MiseEnPlace faite = disque::mettreEnPlace(temporaire_, cible_);
    enPlace_ = faite.enPlace;
    return faite;
}

std::optional<QString> ecrireLignes(const QString& fichier, const QStringList& lignes) {
    QStringEncoder encodeur(QStringConverter::System);
    QByteArray octets;
    for (const QString& ligne : lignes) {
        octets += encodeur.encode(ligne);
        octets += "\r\n";
    }
    return ecrireFichier(fichier, octets);
}

std::optional<QString> ecrireFichier(const QString& fichier, const QByteArray& octets) {
    // Under Windows the rename fails while another program holds the old file open; the old
    // file then stays.
    FichierRemplacant nouveau(fichier);
    if (const int code = nouveau.echecCreation())
        return raisonEchec(fichier, code);
    if (const int code = nouveau.ecrire(octets))
        return raisonEchec(fichier, code);
    const disque::MiseEnPlace faite = nouveau.mettreEnPlace();
    if (!faite.enPlace)
        return raisonEchec(fichier, faite.code);
    if (faite.code != 0)
        return QStringLiteral("Le fichier « %1 » est écrit, mais le disque n'a pas confirmé son "
                              "enregistrement : %2.")
            .arg(fichier, raisonSysteme(faite.code, QFileInfo(fichier).absolutePath()));
    return std::nullopt;
}

std::optional<QStringList> lireLignes(const QString& fichier) {
    // A FIFO or a device of that name would block the read or never end it: only a regular
    // file is read.
    disque::FichierOuvert ouverture =
        disque::ouvrirFichierOrdinaire(fichier, disque::Liens::Suivre);
    if (ouverture.code != 0)
        return std::nullopt;
    QByteArray octets;
    constexpr std::size_t kBloc = 1 << 14;
    for (std::size_t lus = kBloc; lus == kBloc;) {
        const qsizetype avant = octets.size();
        octets.resize(avant + qsizetype(kBloc));
        if (ouverture.fichier.lire(octets.data() + avant, kBloc, lus) != 0)
            return std::nullopt;
        octets.resize(avant + qsizetype(lus));
    }
    QStringDecoder decodeur(QStringConverter::System);
    QString texte = decodeur.decode(octets);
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
