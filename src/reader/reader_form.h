// TReaderForm: the reader's main window. The editor's window (TOvkForm) made on the
// reader's settings, which shows libraries read-only, plus what only the reader has: the
// maker's link under the left side and the start-up that opens the library its own file
// carries (an e-book).
//
//     TReaderForm form(frame.loadSettings());   // settings of Program::Reader
//     form.show();
//     form.startUp(argument);                    // steps 1 to 4 of the reader's start
#pragma once

#include "editor/ovk_form.h"

namespace ovk {

class TReaderForm : public TOvkForm {
    Q_OBJECT
public:
    explicit TReaderForm(std::unique_ptr<TAppIni> settings, QWidget* parent = nullptr);

    // The first library: `argument` (exactly one was given) beats the library of the
    // reader's own file, which beats NearFile when LoadNearFile is on.
    void startUp(const QString& argument);

    // The reader's program file: its own running file unless a test names another.
    QString programFile;
};

}  // namespace ovk
