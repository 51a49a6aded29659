// The system's failures told in French, each with its own cause.
#include "ErreursSysteme.h"

#include <QSet>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

TEST(ErreursSysteme, chaqueCauseEnFrancais) {
    const struct {
        int code;
        const char* fragment;
    } cas[] = {
        {EACCES, "vous n'avez pas les droits"},
        {EPERM, "vous n'avez pas les droits"},
        {EROFS, "le disque est en lecture seule"},
        {ENOSPC, "le disque est plein"},
        {EDQUOT, "quota"},
        {EIO, "erreur de lecture ou d'écriture sur le disque"},
        {ENOENT, "n'existe pas"},
        {EISDIR, "c'est un dossier"},
        {ENOTDIR, "n'est pas un dossier"},
        {EMFILE, "trop de fichiers"},
        {ENAMETOOLONG, "trop long"},
        {EFBIG, "taille permise"},
        {4242, "erreur système n° 4242"},
    };
    QSet<QString> textes;
    for (const auto& c : cas) {
        SCOPED_TRACE(std::strerror(c.code));
        const QString texte = raisonSysteme(c.code);
        EXPECT_TRUE(texte.contains(QString::fromUtf8(c.fragment))) << texte.toStdString();
        EXPECT_FALSE(
            texte.contains(QString::fromLocal8Bit(std::strerror(c.code)), Qt::CaseInsensitive))
            << texte.toStdString();
        textes.insert(texte);
    }
    EXPECT_EQ(textes.size(), std::size(cas) - 1); // EACCES and EPERM say the same
    // A disk with room and files to spare is simply full when it says ENOSPC.
    EXPECT_EQ(raisonSysteme(ENOSPC, QStringLiteral(".")), QStringLiteral("le disque est plein"));
}

} // namespace
