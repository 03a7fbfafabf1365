// The main window's publishing commands: the CHM file of the library or of the
// selected branch, and the PDF file of the article shown.
#pragma once

#include <QObject>
#include <QString>

class QAction;

namespace ovk {

class TOvkForm;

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
    // The compiler found at start-up; empty when there is none (both commands stay off).
    const QString& chmCompiler() const { return compiler_; }

private:
    void makeChm(bool branch);

    TOvkForm& form_;
    QString compiler_;
};

}  // namespace ovk
