#include "editor/ovk_application.h"

#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "store/format.h"

#include <QByteArray>
#include <QThread>

#include <unistd.h>

namespace ovk {

namespace {

// Events being delivered on this thread, one inside the handler of another.
thread_local int deliveryDepth = 0;

}  // namespace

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
    QString text = fromGbk(e.what());
    if (const auto* store = dynamic_cast<const StoreError*>(&e); store && !store->detail().empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(store->detail()));
    return text;
}

bool OvkApplication::atRest() {
    return deliveryDepth <= 1 && QThread::currentThread()->loopLevel() <= 1 &&
           !activeModalWidget() && !activePopupWidget();
}

bool OvkApplication::notify(QObject* receiver, QEvent* event) {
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
    return false;
}

}  // namespace ovk
