// The application object of the editor and the reader: an unexpected exception in any event handler opens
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

// The terminal options, answered before any window is made (and without a display):
// --help/-h prints `usage`, --version/-v "`program` (Ovkbase) `version`". 0 to go on,
// else the process's exit status + 1.
int answerTerminalOptions(int argc, char** argv, const char* usage, const char* program,
                          const char* version);

}  // namespace ovk
