// Qt's own texts speak French, and a font the system lacks falls back to a readable one of
// the same kind.
#include "Polices.h"
#include "Traductions.h"

#include <QAction>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

using namespace miravel;

namespace {

TEST(Francais, leMenuContextuelDUneZoneDeTexteParleFrancais) {
    // The scripts install the package: a machine without it is one they did not set up.
    ASSERT_TRUE(QFileInfo::exists(fichierTraductionsQt()))
        << "Les traductions françaises de Qt manquent : " << fichierTraductionsQt().toStdString()
        << " (paquet Debian qt6-translations-l10n, que scripts/test et scripts/run installent).";
    ASSERT_TRUE(installerTraductionsQt());
    ASSERT_TRUE(installerTraductionsQt()) << "une seconde fois, sans rien changer";

    QLineEdit zone(QStringLiteral("texte"));
    const std::unique_ptr<QMenu> menu(zone.createStandardContextMenu());
    QStringList entrees;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            entrees << action->text().remove(u'&').section(u'\t', 0, 0);
    EXPECT_TRUE(entrees.contains(QStringLiteral("Copier"))) << entrees.join(", ").toStdString();
    EXPECT_TRUE(entrees.contains(QStringLiteral("Coller"))) << entrees.join(", ").toStdString();
    EXPECT_FALSE(entrees.contains(QStringLiteral("Copy"))) << entrees.join(", ").toStdString();
}

TEST(Polices, comicSansMsManquantDevientComicNeue) {
    installerPolices();
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("Comic Sans MS"))
                    .contains(QStringLiteral("Comic Neue"), Qt::CaseInsensitive));
    // What a control asking for it really gets, where the scripts installed fonts-comic-neue.
    const QFontInfo obtenue(QFont(QStringLiteral("Comic Sans MS"), 10));
    EXPECT_EQ(obtenue.family(), QStringLiteral("Comic Neue"))
        << "police obtenue : " << obtenue.family().toStdString()
        << " (paquet Debian fonts-comic-neue, que scripts/test et scripts/run installent)";
    EXPECT_FALSE(obtenue.italic());
}

} // namespace
