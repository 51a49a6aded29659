// Entry point of the tests that need no window: a QCoreApplication only, so that nothing they
// test can lean on a widget.
#include "Statistiques.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Miravel");
    // Surveys keep the statistics' counts as in the program and the tool.
    miravel::demanderLesGroupesDesStatistiques();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
