/*
 * Runs the application object of the editor and the reader. Every event passes through notify,
 * which catches an exception escaping a handler, reports it and returns false. notify also counts
 * how deeply deliveries nest on the thread, and atRest reads that count.
 */
#include "editor/ovk_application.h"

#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "frame/version.h"
#include "store/format.h"

#include <QByteArray>
#include <QThread>

#include <cstdio>
#include <string_view>

#include <unistd.h>

namespace ovk {

namespace {

// Events being delivered on this thread, one inside the handler of another.
thread_local int deliveryDepth = 0;

}  // namespace

// Before Qt starts the web view's renderer, this appends --no-sandbox to any flags already set,
// and does so only once. For example, "--foo" becomes "--foo --no-sandbox".
OvkApplication::OvkApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The web view's renderer refuses to start its sandbox for the super-user and would
    // end the program; it shows only local files from the private temp folder.
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                    flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox");
    }
}

QString OvkApplication::errorText(const std::exception& e) {
    // For a StoreError with a detail, the detail follows in parentheses, as in "message (detail)".
    QString text = fromGbk(e.what());
    if (const auto* store = dynamic_cast<const StoreError*>(&e); store && !store->detail().empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(store->detail()));
    return text;
}

bool OvkApplication::atRest() {
    // The asking handler's own delivery counts as depth 1, and the main event loop counts as loop
    // level 1.
    return deliveryDepth <= 1 && QThread::currentThread()->loopLevel() <= 1 &&
           !activeModalWidget() && !activePopupWidget();
}

bool OvkApplication::notify(QObject* receiver, QEvent* event) {
    // The guard undoes its count even when the handler throws.
    struct Delivery {
        Delivery() { ++deliveryDepth; }
        ~Delivery() { --deliveryDepth; }
    } delivery;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        TErrorShowForm::report(errorText(e));
    } catch (...) {
        TErrorShowForm::report(QStringLiteral("Unknown error"));
    }
    // Only reached after an exception has been reported.
    return false;
}

int answerTerminalOptions(int argc, char** argv, const char* usage, const char* program,
                          const char* version) {
    // The first help or version option found wins, and 1 stands for exit status 0.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 1;
        }
        if (arg == "--version" || arg == "-v") {
            std::fputs(versionLine(program, version).c_str(), stdout);
            return 1;
        }
    }
    return 0;
}

}  // namespace ovk
