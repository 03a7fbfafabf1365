// The editor's application object: an unexpected exception in any event handler opens
// the error report window and the program goes on. It also knows when the program is at
// rest, so that work arriving from outside can wait for the user's own to end.
#pragma once

#include <QApplication>

namespace ovk {

class OvkApplication : public QApplication {
    Q_OBJECT
public:
    OvkApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Text of an exception for the error report.
    static QString errorText(const std::exception& e);
    // True when nothing is under way below the caller: no event handler runs around the
    // one that asks (no command letting events through, no dialog's event loop), and no
    // modal window or popup menu is open.
    static bool atRest();
};

}  // namespace ovk
