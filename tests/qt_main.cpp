// main() of the window tests: a QApplication on the platform named by
// QT_QPA_PLATFORM (offscreen when unset, so that listing the cases needs no
// display), then every GoogleTest case. Settings go to a scratch folder, never
// to the user's own.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web view's sandbox cannot start as root.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    const QByteArray scratch = qgetenv("OVK_TEST_TMP");
    if (!scratch.isEmpty()) qputenv("XDG_CONFIG_HOME", scratch + "/config");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
