/*
 * Adds the main window's publishing commands and runs them. The constructor looks once for a CHM
 * compiler and for the reader program beside the editor, creates the actions, switches off those
 * whose tool is missing, and places them in the file menu and the tree's export submenu. Both CHM
 * commands go through makeChm, and the PDF command opens its dialog on the editor and the
 * selection. The e-book command saves first if asked, picks a target and hands off to
 * MakeEbookAndOfferStart, which the reader window also uses with its own start callback.
 */
#include "publish/publish_commands.h"

#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/tree_commands.h"
#include "platform/locations.h"
#include "frame/catalogue.h"
#include "publish/chm_compiler.h"
#include "publish/ebook.h"
#include "publish/make_chm_form.h"
#include "publish/make_pdf_form.h"
#include "store/format.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>

namespace ovk {

PublishCommands::PublishCommands(TOvkForm& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("PublishCommands"));
    if (auto found = chm::FindCompiler(form.settings().ProgramFolder)) compiler_ = QString::fromStdString(*found);

    // Without a compiler the commands carry no availability class and stay off.
    auto stayOff = [](QAction* a) {
        a->setProperty("tag", QVariant());
        a->setEnabled(false);
    };
    // Both CHM actions share one tag, so they are always enabled or disabled together; -1 only
    // selects stayOff below, which then clears the property again.
    const int tag = compiler_.isEmpty() ? -1 : 2;
    QAction* whole = form.makeAction("MakeChmAction", QStringLiteral("生成CHM文件(&H)..."),
                                     QStringLiteral("生成CHM文件|把当前书库制作成CHM文件"), {}, tag, nullptr);
    QAction* branch = form.makeAction("MakeSelectCHMAction", QStringLiteral("当前节点导出为CHM文件"),
                                      QStringLiteral("导出为CHM文件|把当前节点及其子节点制作成CHM文件"), {},
                                      tag, nullptr);
    if (tag < 0) {
        stayOff(whole);
        stayOff(branch);
    }
    connect(whole, &QAction::triggered, this, &PublishCommands::MakeChmActionExecute);
    connect(branch, &QAction::triggered, this, &PublishCommands::MakeSelectCHMActionExecute);

    // Likewise the e-book command without a reader program beside the editor.
    const QString reader = QString::fromStdString(form.settings().ProgramFolder) + QLatin1String(kReaderProgram);
    // Only an existing regular file counts. When it is missing, reader_ stays empty, which
    // switches the action off here and also makes MakeExeActionExecute return at once.
    if (QFileInfo(reader).isFile()) reader_ = reader;
    QAction* exe = form.makeAction("MakeExeAction", QStringLiteral("生成EXE文件(&M)..."),
                                   QStringLiteral("生成EXE文件|生成一个可以直接执行的EXE文件"), {}, 0, nullptr);
    if (reader_.isEmpty()) stayOff(exe);
    connect(exe, &QAction::triggered, this, &PublishCommands::MakeExeActionExecute);
    // The default starts the made program detached; startProgram is only read when the command
    // runs, so a test may replace it after construction.
    startProgram = StartMadeProgram;

    if (auto* file = form.findChild<QMenu*>(QStringLiteral("FileMenuItem"))) {
        // Both actions go in front of the compress command; if that action is not found,
        // insertAction with a null action appends them at the end of the menu.
        QAction* before = form.action(QStringLiteral("CompressAction"));
        file->insertAction(before, whole);
        file->insertAction(before, exe);
    }
    if (QMenu* exports = form.treeCommands()->exportMenu()) exports->addAction(branch);

    // Unlike the CHM and e-book actions, the PDF action is always made with tag 2 and never
    // switched off here, since it needs no outside program.
    QAction* pdf = form.makeAction("MakeSelectPDFAction", QStringLiteral("当前节点导出为PDF文件"),
                                   QStringLiteral("导出为PDF文件|把当前文章、节点或书库保存为PDF文件"), {}, 2, nullptr);
    connect(pdf, &QAction::triggered, this, &PublishCommands::MakeSelectPDFActionExecute);
    if (QMenu* exports = form.treeCommands()->exportMenu()) exports->addAction(pdf);
}

void PublishCommands::MakeSelectPDFActionExecute() {
    OpenLibrary& library = form_.library();
    // A book reads the titles from the file: the title being edited is put there first.
    if (library.isOpen()) library.commitCurrentTitle();
    // With no library open, null is passed as the library; the current selection is passed either
    // way.
    TMakePDFForm dialog(*form_.richEdit(), QString::fromStdString(documentsFolder()), &form_,
                        library.isOpen() ? library.library() : nullptr, library.selected());
    dialog.exec();
}

void PublishCommands::MakeExeActionExecute() {
    // Ends silently when there is no reader program or the library cannot be written.
    if (reader_.isEmpty() || !form_.library().writable()) return;
    // The e-book is built from the library file on disk, so unsaved changes are saved first;
    // cancelling the warning ends the whole command without saving.
    if (form_.library().canSave()) {
        if (QMessageBox::warning(&form_, msgText(MsgWarning), msgText(MsgSaveBeforeMakeExe),
                                 QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        form_.SaveLibrary();
    }
    // A program file has no extension here: the name is taken as typed, and every file is
    // listed, e-books made before included.
    QFileDialog dialog(&form_, msgText(MsgDlgSaveAs),
                       QFileInfo(QString::fromStdString(form_.library().path())).absolutePath(),
                       dialogFilter({MsgAllFilesFilter, MsgExeFilter}));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancel or an empty selection ends here; only the first selected file is used as the target.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    MakeEbookAndOfferStart(&form_, reader_, QString::fromStdString(form_.library().path()),
                           dialog.selectedFiles().constFirst(), startProgram);
}

// The program gets no arguments, runs detached so it outlives the editor, and uses its own folder
// as the working directory.
void StartMadeProgram(const QString& program) {
    QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
}

void MakeEbookAndOfferStart(QWidget* parent, const QString& reader, const QString& library,
                            const QString& target,
                            const std::function<void(const QString& program)>& start) {
    // Only StoreError is caught and reported with its detail; on both paths the wait cursor is
    // restored before any message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        MakeEbook(reader.toStdString(), library.toStdString(), target.toStdString());
    } catch (const StoreError& e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(parent, msgText(MsgAppTitle),
                              msgText(MsgExeError) + u'\n' + QString::fromStdString(e.detail()));
        return;
    }
    QApplication::restoreOverrideCursor();
    // start is called only when the user answers Ok, and it receives the target, the e-book just
    // made, not the reader.
    if (QMessageBox::information(parent, msgText(MsgAppTitle), msgText(MsgExeDone),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok)
        start(target);
}

void PublishCommands::MakeChmActionExecute() { makeChm(false); }

void PublishCommands::MakeSelectCHMActionExecute() { makeChm(true); }

void PublishCommands::makeChm(bool branch) {
    // Both commands need a compiler and an open library; the branch command also needs a single
    // selected node.
    if (compiler_.isEmpty() || !form_.library().isOpen()) return;
    if (branch && !form_.treeCommands()->singleSelection()) return;
    // The title being edited is committed before the dialog reads the library, as in the PDF
    // command.
    form_.library().commitCurrentTitle();
    const TitleNode* node = branch ? form_.library().selected() : nullptr;
    // A branch export with no selected node stops here; the whole-library command passes null as
    // the node.
    if (branch && !node) return;
    TMakeChmForm dialog(form_, node, compiler_);
    dialog.exec();
}

}  // namespace ovk
