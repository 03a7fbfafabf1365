// TReaderForm: the reader's main window. The editor's window (TOvkForm) made on the
// reader's settings, which shows libraries read-only, plus what only the reader has: the
// maker's link under the left side, the command that makes an e-book of any library, and
// the start-up that opens the library its own file carries (an e-book).
//
//     TReaderForm form(frame.loadSettings());   // settings of Program::Reader
//     form.show();
//     form.startUp(argument);                    // steps 1 to 4 of the reader's start
#pragma once

#include "editor/ovk_form.h"

#include <functional>

namespace ovk {

// Where the reader's command puts the e-book of `library`: beside it, under its name
// without ".ovk"; a name without that ending gets "-ebook" after it.
QString ebookPathFor(const QString& library);

class TReaderForm : public TOvkForm {
    Q_OBJECT
public:
    explicit TReaderForm(std::unique_ptr<TAppIni> settings, QWidget* parent = nullptr);

    // The first library: `argument` (exactly one was given) beats the library of the
    // reader's own file, which beats NearFile when LoadNearFile is on.
    void startUp(const QString& argument);

    // MakeExeAction: an e-book of a library file chosen in the open dialog, beside it,
    // after asking before a file there is replaced; offers to start it.
    void MakeExeActionExecute();

    // The reader's program file: its own running file unless a test names another.
    QString programFile;
    // Starts a made e-book (the desktop's way to run a program, unless replaced).
    std::function<void(const QString& program)> runProgram;
};

}  // namespace ovk
