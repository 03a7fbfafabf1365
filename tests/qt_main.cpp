// main() of the window tests: a QApplication on the platform named by
// QT_QPA_PLATFORM (offscreen when unset, so that listing the cases needs no
// display), then every GoogleTest case.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
