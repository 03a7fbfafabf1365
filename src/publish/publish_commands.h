// The main window's publishing commands: the CHM file of the library or of the
// selected branch, the PDF file of the article shown, and the e-book of the library.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace ovk {

class TOvkForm;

// Starts a program file made here, in its own folder.
void StartMadeProgram(const QString& program);

// Makes the e-book `target` of the `reader` program and the `library` file under the
// hourglass. A failure is reported; once it is made, the user is offered to start it
// through `start`.
void MakeEbookAndOfferStart(QWidget* parent, const QString& reader, const QString& library,
                            const QString& target,
                            const std::function<void(const QString& program)>& start);

class PublishCommands : public QObject {
    Q_OBJECT
public:
    // Creates the actions (children of `form`), puts them into the file menu and the
    // tree's export submenu, and looks for the CHM compiler once.
    explicit PublishCommands(TOvkForm& form);

    void MakeChmActionExecute();
    void MakeSelectCHMActionExecute();
    // The article in the editor as a PDF file; a bare file name goes into the user's
    // documents folder.
    void MakeSelectPDFActionExecute();
    // The library as an e-book: the reader program beside the editor with the library,
    // as last saved, appended; offers to start it.
    void MakeExeActionExecute();
    // The compiler found at start-up; empty when there is none (both commands stay off).
    const QString& chmCompiler() const { return compiler_; }
    // The reader program found beside the editor at start-up; empty when there is none
    // (the e-book command stays off).
    const QString& readerProgram() const { return reader_; }
    // Starts a program file made here (the e-book); tests replace it.
    std::function<void(const QString& program)> startProgram;

private:
    void makeChm(bool branch);

    TOvkForm& form_;
    QString compiler_;
    QString reader_;
};

}  // namespace ovk
