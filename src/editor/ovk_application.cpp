#include "editor/ovk_application.h"

#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "store/format.h"

namespace ovk {

OvkApplication::OvkApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString OvkApplication::errorText(const std::exception& e) {
    QString text = fromGbk(e.what());
    if (const auto* store = dynamic_cast<const StoreError*>(&e); store && !store->detail().empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(store->detail()));
    return text;
}

bool OvkApplication::notify(QObject* receiver, QEvent* event) {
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
