// main() of the window tests: a QApplication on the platform named by
// QT_QPA_PLATFORM (offscreen under ctest), then every GoogleTest case.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
