#include "FormZoomed.h"

#include "Donnees.h"
#include "Doubles.h"
#include "Forme.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace miravel;

namespace {

struct CasEcran {
    int largeurPixels, hauteurPixels;
    int facteurHauteur, facteurLargeur;
};

class Facteurs : public ::testing::TestWithParam<CasEcran> {};

TEST_P(Facteurs, suiventLEcranDansLesPlages) {
    const CasEcran c = GetParam();
    EXPECT_EQ(facteurHauteur(c.hauteurPixels * kTwipsParPixel), c.facteurHauteur);
    EXPECT_EQ(facteurLargeur(c.largeurPixels * kTwipsParPixel), c.facteurLargeur);
}

INSTANTIATE_TEST_SUITE_P(
    Ecrans, Facteurs,
    ::testing::Values(CasEcran{800, 600, 96, 100}, CasEcran{1024, 768, 123, 128},
                      CasEcran{1152, 864, 139, 144}, CasEcran{1280, 1024, 164, 160},
                      CasEcran{1400, 1050, 168, 175},
                      // Below the ranges the lower bound serves.
                      CasEcran{640, 480, 96, 100},
                      // Past them the factors keep the screen's proportion: a window designed
                      // 12000 twips wide fills the screen's width, as it does at 1280 x 1024.
                      CasEcran{1920, 1080, 173, 240}, CasEcran{2560, 1440, 231, 320},
                      CasEcran{3840, 2160, 347, 479}));

// At each bound of the ranges, and one twip past it: no step where the table ends.
struct CasBorne {
    int twips, facteurHauteur, facteurLargeur;
};

class Bornes : public ::testing::TestWithParam<CasBorne> {};

TEST_P(Bornes, lesFacteursNeSautentPasAuxBornes) {
    const CasBorne c = GetParam();
    EXPECT_EQ(facteurHauteur(c.twips), c.facteurHauteur) << c.twips;
    EXPECT_EQ(facteurLargeur(c.twips), c.facteurLargeur) << c.twips;
}

INSTANTIATE_TEST_SUITE_P(Twips, Bornes,
                         ::testing::Values(CasBorne{8999, 96, 100}, CasBorne{9000, 96, 100},
                                           CasBorne{11999, 128, 100}, CasBorne{12000, 128, 100},
                                           CasBorne{17000, 182, 141}, CasBorne{17001, 182, 141},
                                           CasBorne{21000, 225, 175}, CasBorne{21001, 225, 175},
                                           CasBorne{21100, 226, 176}));

TEST(ArrondiPair, lesMoitiesVontAuVoisinPair) {
    EXPECT_EQ(arrondiPair(8.25), 8);
    EXPECT_EQ(arrondiPair(8.5), 8);
    EXPECT_EQ(arrondiPair(9.5), 10);
    EXPECT_EQ(arrondiPair(-0.5), 0);
}

// A form with one control of each kind the scaling meets.
class FormeEssai : public Forme {
public:
    explicit FormeEssai(Plateforme& p) : Forme(p, QStringLiteral("Essai")) {
        bouton = placer(new QPushButton(this), 1000, 500, 2000, 300);
        setFontControle(bouton, QStringLiteral("Arial"), 8.25, false);
        image = placer(new Image(this), 200, 400, 3000, 1000);
        ligne = new Ligne(this);
        ajouterControle(ligne);
        ligne->setPoints(9816, 1913, 9816, 7009);
    }
    QPushButton* bouton;
    Image* image;
    Ligne* ligne;
};

class Echelle : public ::testing::Test {
protected:
    test::Banc banc;
};

TEST_F(Echelle, exemplesA1024Sur768) {
    banc.donnees.FacteurHauteur = 123;
    banc.donnees.FacteurLargeur = 128;
    FormeEssai f(banc.plateforme);
    const double policeImage = f.image->font().pointSizeF();
    MemoControles(f);
    EXPECT_EQ(memoZoom().MemoFontSize, (std::vector<std::int32_t>{8, 0, 0}));
    EXPECT_EQ(memoZoom().MemoTop, (std::vector<std::int32_t>{500, 400, 1913}));
    ZoomControles(f, banc.donnees);

    const Twips b = lireTwips(*f.bouton);
    EXPECT_DOUBLE_EQ(b.left, 1280);
    EXPECT_DOUBLE_EQ(b.top, 615);
    EXPECT_DOUBLE_EQ(b.width, 2560);
    EXPECT_DOUBLE_EQ(b.height, 369);
    EXPECT_NEAR(f.bouton->font().pointSizeF(), 9.84, 1e-9);

    // A picture has no font: only its place and size follow.
    EXPECT_DOUBLE_EQ(f.image->font().pointSizeF(), policeImage);
    EXPECT_DOUBLE_EQ(lireTwips(*f.image).left, 256);
    EXPECT_DOUBLE_EQ(lireTwips(*f.image).height, 1230);

    // A line's end points are scaled unrounded.
    EXPECT_DOUBLE_EQ(f.ligne->X1(), 9816 / 100.0 * 128);
    EXPECT_DOUBLE_EQ(f.ligne->X2(), 9816 / 100.0 * 128);
    EXPECT_DOUBLE_EQ(f.ligne->Y1(), 1913 / 100.0 * 123);
    EXPECT_DOUBLE_EQ(f.ligne->Y2(), 7009 / 100.0 * 123);
}

TEST_F(Echelle, leFondDe12000Sur9000Devient15360Sur11070) {
    QWidget fond;
    fond.resize(12000 / kTwipsParPixel, 9000 / kTwipsParPixel);
    ZoomFenetre(fond, banc.donnees, QSize(15360, 11520));
    EXPECT_EQ(banc.donnees.FacteurHauteur, 123);
    EXPECT_EQ(banc.donnees.FacteurLargeur, 128);
    EXPECT_EQ(fond.width() * kTwipsParPixel, 15360);
    EXPECT_EQ(fond.height() * kTwipsParPixel, 11070);
}

// On a large display the background takes the whole width and the same share of the height as
// at 1280 x 1024 (984 of 1024 pixels).
TEST_F(Echelle, leFondRempliLesGrandsEcransCommeA1280Sur1024) {
    struct Cas {
        QSize ecran, fond;
    };
    for (const Cas& c : {Cas{{1280, 1024}, {1280, 984}}, Cas{{1920, 1080}, {1920, 1038}},
                         Cas{{2560, 1440}, {2560, 1386}}, Cas{{3840, 2160}, {3832, 2082}}}) {
        QWidget fond;
        fond.resize(12000 / kTwipsParPixel, 9000 / kTwipsParPixel);
        ZoomFenetre(fond, banc.donnees, c.ecran * kTwipsParPixel);
        EXPECT_EQ(fond.size(), c.fond) << c.ecran.width() << "x" << c.ecran.height();
    }
}

// Boxes and menus keep Qt's size up to a 1280 x 1024 display, then grow with the screens, as the
// least of the two factors does.
TEST(EchelleDesFenetres, suitLesEcransAuDelaDeLeurPlage) {
    struct Cas {
        QSize ecran;
        double echelle;
    };
    for (const Cas& c :
         {Cas{{800, 600}, 1.0}, Cas{{1280, 1024}, 1.0}, Cas{{1920, 1080}, 173.0 / 164},
          Cas{{2560, 1440}, 231.0 / 164}, Cas{{3840, 2160}, 347.0 / 164},
          Cas{{3840, 1080}, 173.0 / 164}, Cas{{1280, 2160}, 1.0}}) {
        Donnees d;
        d.FacteurHauteur = facteurHauteur(c.ecran.height() * kTwipsParPixel);
        d.FacteurLargeur = facteurLargeur(c.ecran.width() * kTwipsParPixel);
        EXPECT_NEAR(echelleDesFenetres(d), c.echelle, 1e-9) << c.ecran.width();
    }
}

TEST(EchelleDesFenetres, lesBoitesEtLesMenusPrennentLaPoliceALEchelle) {
    const double base = QApplication::font().pointSizeF();
    mettreLesFenetresALEchelle(2);
    QMessageBox boite;
    boite.setText(QStringLiteral("Voulez-vous imprimer cette Stat"));
    QMenu menu;
    QInputDialog saisie;
    // As when they are shown.
    for (QWidget* fenetre : std::initializer_list<QWidget*>{&boite, &menu, &saisie})
        fenetre->ensurePolished();
    EXPECT_DOUBLE_EQ(boite.font().pointSizeF(), 2 * base);
    EXPECT_DOUBLE_EQ(menu.font().pointSizeF(), 2 * base);
    EXPECT_DOUBLE_EQ(saisie.font().pointSizeF(), 2 * base);
    EXPECT_DOUBLE_EQ(policeDesFenetres().pointSizeF(), 2 * base);
    // What the box holds takes its font.
    for (const QLabel* texte : boite.findChildren<QLabel*>())
        EXPECT_DOUBLE_EQ(texte->font().pointSizeF(), 2 * base);
    mettreLesFenetresALEchelle(1);
    QMessageBox petite;
    petite.ensurePolished();
    EXPECT_DOUBLE_EQ(petite.font().pointSizeF(), base);
}

} // namespace
