/*
 * Tells the two older Access database formats apart by a file's first bytes alone. formatAccess
 * opens the path without following links and reads up to 32 bytes. It hands them to
 * formatAccessDeLEntete, which checks the fixed signature and then the four-byte version word
 * after it. nomFormatAccess gives the name used in messages, and an empty string for none.
 */
#include "FormatAccess.h"

#include "Disque.h"

#include <array>

namespace miravel {

namespace {

// The first page opens with a page type of 0 and 1, then the engine's name, then the version.
constexpr QByteArrayView kSignature("\x00\x01\x00\x00Standard Jet DB\x00", 20);
constexpr qsizetype kPositionVersion = 0x14;

} // namespace

FormatAccess formatAccessDeLEntete(QByteArrayView entete) {
    // The version word sits at offsets 20 to 23, right after the 20-byte signature, so fewer than
    // 24 bytes cannot be judged; a short read of a tiny file ends here.
    if (entete.size() < kPositionVersion + 4 || !entete.startsWith(kSignature))
        return FormatAccess::Aucun;
    const auto octet = [&](qsizetype i) {
        return static_cast<unsigned char>(entete[i]);
    };
    // Four bytes, little-endian: 0 for Jet 3, 1 for Jet 4; higher for the .accdb formats.
    if (octet(kPositionVersion + 1) || octet(kPositionVersion + 2) || octet(kPositionVersion + 3))
        return FormatAccess::Aucun;
    switch (octet(kPositionVersion)) {
    case 0:
        return FormatAccess::Jet3;
    case 1:
        return FormatAccess::Jet4;
    default:
        return FormatAccess::Aucun;
    }
}

FormatAccess formatAccess(const QString& fichier) {
    disque::FichierOuvert ouvert =
        disque::ouvrirFichierOrdinaire(fichier, disque::Liens::NePasSuivre);
    if (ouvert.code != 0)
        return FormatAccess::Aucun;
    std::array<char, 32> entete{};
    std::size_t lus = 0;
    // A failed read gives none; a successful but short read still goes on, with `lus` as the real
    // length.
    if (ouvert.fichier.lire(entete.data(), entete.size(), lus) != 0)
        return FormatAccess::Aucun;
    return formatAccessDeLEntete(QByteArrayView(entete.data(), qsizetype(lus)));
}

QString nomFormatAccess(FormatAccess format) {
    switch (format) {
    case FormatAccess::Jet3:
        return QStringLiteral("Access 97 (Jet 3)");
    case FormatAccess::Jet4:
        return QStringLiteral("Access 2000 (Jet 4)");
    case FormatAccess::Aucun:
        break;
    }
    return QString();
}

} // namespace miravel
