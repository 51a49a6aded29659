// Entry point of the tests that need no window: a QCoreApplication only, so that nothing they
// test can lean on a widget.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Miravel");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
