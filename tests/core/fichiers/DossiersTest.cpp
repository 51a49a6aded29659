// Folders made along a path: never a root, a folder already there is no error, and a file in
// the way is said.
#include "Dossiers.h"

#include "DossierTemporaire.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using namespace miravel;
using miravel::test::ecrireFichier;

namespace {

using Dossiers = test::TestDansDossier;

TEST_F(Dossiers, lesDossiersDUnCheminSeCreentSansLaRacine) {
    const std::vector<std::tuple<QString, QString, QStringList>> cas = {
        {"D:\\Archives\\Enquete\\", "\\/", {"D:\\Archives", "D:\\Archives\\Enquete"}},
        {"D:\\Archives\\Enquete", "\\/", {"D:\\Archives"}},
        {"D:\\", "\\/", {}},
        {"\\Orvane\\Ledrac\\", "\\/", {"\\Orvane", "\\Orvane\\Ledrac"}},
        {"/a/b/", "/", {"/a", "/a/b"}},
        {"/a//b/", "/", {"/a", "/a//b"}},
        {"/", "/", {}},
    };
    for (const auto& [chemin, separateurs, attendus] : cas)
        EXPECT_EQ(dossiersDuChemin(chemin, separateurs), attendus) << chemin.toStdString();

    const QString profond = dossier.fichier(QStringLiteral("Archives/Enquete/"));
    EXPECT_FALSE(creerDossiers(profond));
    EXPECT_TRUE(QFileInfo(dossier.fichier(QStringLiteral("Archives/Enquete"))).isDir());
    EXPECT_FALSE(creerDossiers(profond)) << "un dossier qui existe n'est pas une erreur";
    ecrireFichier(dossier.fichier(QStringLiteral("fichier")), "x");
    const auto refus = creerDossiers(dossier.fichier(QStringLiteral("fichier/sous/")));
    ASSERT_TRUE(refus);
    EXPECT_TRUE(refus->contains(QStringLiteral("Impossible de créer le dossier")))
        << refus->toStdString();
}

} // namespace
