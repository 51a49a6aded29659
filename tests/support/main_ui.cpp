// Test entry point: a QApplication (offscreen under CTest) so that screens can be built for real,
// with the program's fonts and Qt's texts in French.
#include "Polices.h"
#include "Statistiques.h"
#include "Traductions.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Miravel");
    miravel::installerPolices();
    // As the program does; a test checks that the file is there.
    miravel::installerTraductionsQt();
    miravel::demanderLesGroupesDesStatistiques(); // as the program does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
