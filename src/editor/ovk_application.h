// The editor's application object: an unexpected exception in any event handler opens
// the error report window and the program goes on.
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
};

}  // namespace ovk
