/*
 * Builds the reader's window on top of the editor's form: it adds the e-book command to the file
 * menu after the print command, puts a link label under the left pane, and applies the language
 * file again so the new parts take it too. startUp opens the library carried inside the program
 * file when there is one. The e-book command combines the program file with a chosen library
 * through MakeEbookAndOfferStart, which the editor also uses.
 */
#include "reader/reader_form.h"

#include "editor/gbk_text.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "publish/ebook.h"
#include "publish/publish_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>

namespace ovk {

namespace {

// The maker's name, drawn as a link; a click opens the maker's home page.
class MakerLink : public QLabel {
public:
    explicit MakerLink(QWidget* parent) : QLabel(kMakerName, parent) {
        setObjectName(QStringLiteral("MakerLinkLabel"));
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
        setToolTip(kHomePage);
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Link));
        setPalette(p);
    }

protected:
    // Only a left press opens the page; other buttons do nothing, and the press is not passed on
    // to QLabel.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            QDesktopServices::openUrl(QUrl(kHomePage));
    }
};

QString readerText(int entry) {
    return fromGbk(readerCatalogue().text(entry));
}

}  // namespace

// The ending is matched without regard to case, so "Book.OVK" gives "Book", while "notes.txt"
// gives "notes.txt-ebook".
QString ebookPathFor(const QString& library) {
    if (library.endsWith(QStringLiteral(".ovk"), Qt::CaseInsensitive))
        return library.chopped(4);
    return library + QStringLiteral("-ebook");
}

TReaderForm::TReaderForm(std::unique_ptr<TAppIni> settings, QWidget* parent)
    : TOvkForm(std::move(settings), parent),
      programFile(QCoreApplication::applicationFilePath()),
      runProgram(StartMadeProgram) {
    QAction* makeExe = makeAction("MakeExeAction", QStringLiteral("生成EXE文件(&M)..."),
                                  QStringLiteral("生成EXE文件|生成一个可以直接执行的EXE文件"), {},
                                  3, nullptr);
    connect(makeExe, &QAction::triggered, this, &TReaderForm::MakeExeActionExecute);
    if (auto* file = findChild<QMenu*>(QStringLiteral("FileMenuItem"))) {
        const QList<QAction*> items = file->actions();
        // If the print action is missing, indexOf gives -1 and value(0) puts the command first; if
        // print is the last entry, value returns null and the command is appended at the end.
        const qsizetype print = items.indexOf(action(QStringLiteral("PrintAction")));
        file->insertAction(items.value(print + 1), makeExe);
    }
    leftForm()->layout()->addWidget(new MakerLink(leftForm()));
    // The components added here take the language file too.
    if (AppFrame* frame = AppFrame::instance())
        frame->applyLanguage(this);
}

void TReaderForm::startUp(const QString& argument) {
    // When the program file carries a library, the file itself is passed as the library to open;
    // otherwise an empty string is passed.
    const bool ebook = CarriesLibrary(programFile.toStdString());
    openFirstLibrary(argument, {}, ebook ? programFile : QString());
}

void TReaderForm::MakeExeActionExecute() {
    QFileDialog dialog(this);
    prepareOpenDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString library = dialog.selectedFiles().first();
    const QString target = ebookPathFor(library);
    // The question is asked only when the target already exists; any answer other than Ok leaves
    // that file untouched.
    if (QFileInfo::exists(target) &&
        QMessageBox::warning(this, msgText(MsgAppTitle), readerText(ReaderMsgExeExists),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // programFile serves as the reader that carries the library, so a test can name another
    // program; runProgram receives the target if the user agrees to start it.
    MakeEbookAndOfferStart(this, programFile, library, target, runProgram);
}

}  // namespace ovk
