// Test entry point: a QApplication (offscreen under CTest) so that screens can be built for real.
#include "Polices.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Miravel");
    miravel::installerPolices();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
