// The system's failures told in French: what the user reads when a file or folder cannot be
// read or written, and whose cause he must act on.
#include "ErreursSysteme.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

// Every failure that reading, writing, copying or replacing a file in a working folder can meet
// (rights, disk, names, the system's limits) is a French clause: never the system's English
// text, never a bare number the user cannot act on.
TEST(ErreursSysteme, chaqueEchecDUnFichierEstDitEnFrancais) {
    for (const int code :
         {EACCES,  EPERM,  EROFS,        ENOSPC,  EDQUOT,    EIO,    ENOENT, EISDIR,
          ENOTDIR, EEXIST, ENAMETOOLONG, ELOOP,   ENXIO,     ENODEV, EMFILE, ENFILE,
          ENOMEM,  EFBIG,  EBUSY,        ETXTBSY, ENOTEMPTY, EXDEV}) {
        SCOPED_TRACE(std::strerror(code));
        const QString texte = raisonSysteme(code);
        EXPECT_FALSE(texte.trimmed().isEmpty());
        EXPECT_FALSE(texte.contains(QStringLiteral("erreur système"))) << texte.toStdString();
        EXPECT_FALSE(
            texte.contains(QString::fromLocal8Bit(std::strerror(code)), Qt::CaseInsensitive))
            << texte.toStdString();
    }
}

// The causes a user answers differently (free some room, ask for the rights, change the disk,
// ask for a larger quota, look for the file) never read the same; and a disk that still has
// files to spare is simply full when it says so.
TEST(ErreursSysteme, lesCausesQueLUtilisateurTraiteAutrementSeDistinguent) {
    const QString plein = raisonSysteme(ENOSPC, QStringLiteral("."));
    EXPECT_EQ(plein, QStringLiteral("le disque est plein"));
    const QString textes[] = {plein, raisonSysteme(EACCES), raisonSysteme(EROFS),
                              raisonSysteme(EDQUOT), raisonSysteme(ENOENT)};
    for (std::size_t i = 0; i < std::size(textes); ++i)
        for (std::size_t j = i + 1; j < std::size(textes); ++j)
            EXPECT_NE(textes[i], textes[j]);
    // A code nobody foresaw still gives the user something to report.
    EXPECT_TRUE(raisonSysteme(4242).contains(QStringLiteral("4242")));
}

} // namespace
