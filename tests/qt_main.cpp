// main() of the window tests: a QApplication on the platform named by
// QT_QPA_PLATFORM (offscreen when unset, so that listing the cases needs no
// display), then every GoogleTest case. Settings go to a scratch folder, never
// to the user's own.
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// A modal window that nobody answers would hold a test until its time limit. A window
// still open after this long fails the running test and is closed.
constexpr int kModalLimitSeconds = 60;

class ModalWatch : public QObject {
public:
    explicit ModalWatch(QObject* parent) : QObject(parent) { startTimer(1000); }

protected:
    void timerEvent(QTimerEvent*) override {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != seen_) {
            seen_ = modal;
            seconds_ = 0;
            return;
        }
        if (!modal || ++seconds_ < kModalLimitSeconds)
            return;
        const auto* box = qobject_cast<QMessageBox*>(modal);
        ADD_FAILURE() << "a modal window was left open: "
                      << (box ? box->text() : modal->windowTitle()).toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

private:
    QPointer<QWidget> seen_;
    int seconds_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web view's sandbox cannot start as root.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    const QByteArray scratch = qgetenv("OVK_TEST_TMP");
    if (!scratch.isEmpty()) {
        qputenv("XDG_CONFIG_HOME", scratch + "/config");
        // Windows that open a library build its full-text index there.
        qputenv("XDG_CACHE_HOME", scratch + "/cache");
    }
    QApplication app(argc, argv);
    new ModalWatch(&app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
