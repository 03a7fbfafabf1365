/*
 * Wires the transfer core to the main window. Each command checks the library state, asks through
 * `prompts` for files, folders or save names, and then runs Importer or an export function. The
 * work runs under a wait cursor, with a Repainter keeping the window painted, and whatever was
 * left out is reported through prompts->failures. Every import goes through runImport, which
 * builds a Host so the Importer can pump events, ask for passwords and move the status-bar
 * progress; it also freezes the editor (and, for drops, the tree) inside a title batch.
 * lastChosenFolder is shared by the open dialog, ChooseFolder and the file import, and DropImport
 * finds the commands object by the object name the constructor sets.
 */
#include "editor/transfer_commands.h"

#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/select_import_form.h"
#include "editor/tree_commands.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "transfer/export.h"
#include "transfer/import.h"
#include "transfer/markdown_folder.h"
#include "transfer/title_text.h"

#include <cerrno>
#include <cstring>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

namespace ovk {

namespace {

// Converts a Qt path to the 8-bit form the file system and the transfer core take; fromLocalPath
// below reverses it, so paths reported back in local form can be shown again.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString fromLocalPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Lets the window repaint during a long operation, at the first call and then every
// 50 ms, without taking the user's input.
class Repainter {
public:
    // An invalid clock means no call yet, so the first call always processes events; later calls
    // within 50 ms of the last pump return at once. The clock restarts after processEvents, so the
    // gap is measured from the end of the last pump.
    void operator()() {
        if (clock_.isValid() && clock_.elapsed() < 50)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        clock_.start();
    }

private:
    // Invalid until the first pump, and restarted only by operator().
    QElapsedTimer clock_;
};

// The folder chosen last in this run.
QString& lastChosenFolder() {
    // A function-local static, so there is one value for the whole process, shared by every
    // DialogPrompts and TransferCommands. It is empty until a folder or file is first chosen.
    static QString folder;
    return folder;
}

// What could not be imported or written, one line each with the reason, then the files
// an import skipped because no rule takes their type.
class TTransferReportForm : public QDialog {
public:
    TTransferReportForm(bool importing, const std::vector<TransferFailure>& failed,
                        const std::vector<std::string>& skipped, QWidget* parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("TransferReportForm"));
        setWindowTitle(msgText(MsgWarning));
        auto* importLabel = new QLabel(QStringLiteral("以下文件或目录未能导入："), this);
        importLabel->setObjectName(QStringLiteral("ImportFailedLabel"));
        auto* exportLabel = new QLabel(QStringLiteral("以下文件或目录未能写入："), this);
        exportLabel->setObjectName(QStringLiteral("ExportFailedLabel"));
        // At most one of the two headings shows, chosen by direction, and neither shows when
        // nothing failed; both still get the count appended below.
        importLabel->setVisible(importing && !failed.empty());
        exportLabel->setVisible(!importing && !failed.empty());
        auto* list = new QPlainTextEdit(this);
        list->setObjectName(QStringLiteral("FailedMemo"));
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        list->setVisible(!failed.empty());
        QString text;
        // One line per failure: the path decoded back from local form, four spaces, then the
        // reason as the core gave it.
        for (const TransferFailure& f : failed)
            text += fromLocalPath(f.path) + QStringLiteral("    ") +
                    QString::fromStdString(f.reason) + u'\n';
        list->setPlainText(text);
        auto* skippedLabel = new QLabel(QStringLiteral("以下文件的类型不能导入，已跳过："), this);
        skippedLabel->setObjectName(QStringLiteral("SkippedLabel"));
        skippedLabel->setVisible(!skipped.empty());
        auto* skippedList = new QPlainTextEdit(this);
        skippedList->setObjectName(QStringLiteral("SkippedMemo"));
        skippedList->setReadOnly(true);
        skippedList->setLineWrapMode(QPlainTextEdit::NoWrap);
        skippedList->setVisible(!skipped.empty());
        text.clear();
        for (const std::string& path : skipped)
            text += fromLocalPath(path) + u'\n';
        skippedList->setPlainText(text);
        auto* ok = new QPushButton(QStringLiteral("确认(&O)"), this);
        ok->setObjectName(QStringLiteral("OkSpeedButton"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(importLabel);
        layout->addWidget(exportLabel);
        layout->addWidget(list);
        layout->addWidget(skippedLabel);
        layout->addWidget(skippedList);
        layout->addWidget(ok, 0, Qt::AlignRight);
        // Taller only when both lists show; when either list is empty, 300 pixels are used.
        resize(560, failed.empty() || skipped.empty() ? 300 : 460);
        // The counts are appended after applyLanguage, so they are added to whatever caption it
        // leaves in the labels.
        if (AppFrame* frame = AppFrame::instance())
            frame->applyLanguage(this);
        for (QLabel* l : {importLabel, exportLabel})
            l->setText(l->text() + QStringLiteral(" %1").arg(failed.size()));
        skippedLabel->setText(skippedLabel->text() + QStringLiteral(" %1").arg(skipped.size()));
    }
};

// TransferPrompts answered with real Qt dialogs parented to the main window. TransferCommands
// makes one at construction and keeps it in the public `prompts`, where another implementation can
// replace it.
class DialogPrompts : public TransferPrompts {
public:
    explicit DialogPrompts(QWidget* window) : window_(window) {}

    // Starts in the folder chosen last, which is empty the first time; the caller then remembers
    // the folder of the first file picked.
    QStringList filesToImport() override {
        return QFileDialog::getOpenFileNames(
            window_, msgText(MsgDlgOpen), lastChosenFolder(),
            dialogFilter({MsgImportFilter, MsgTextFilter, MsgLibraryFilter, MsgRtfFilter,
                          MsgWebFilter, MsgWordFilter, MsgGifFilter, MsgJpgFilter}));
    }
    QString folder(const QString& start) override {
        return QFileDialog::getExistingDirectory(window_, msgText(MsgChooseFolder), start);
    }
    // Cancelling yields nullopt. Accepting yields SelectButton2's state as the placement, the
    // form's HTML import index and the Dontask box.
    std::optional<ImportChoice> importChoice(bool childAllowed) override {
        TSelectImportForm form(childAllowed, window_);
        if (form.exec() != QDialog::Accepted)
            return std::nullopt;
        return ImportChoice{form.SelectButton2->isChecked(), form.htmlImportIndex(),
                            form.Dontask->isChecked()};
    }
    // The default suffix follows the filter: the second entry of the list built from
    // {MsgTextFilter, MsgRtfFilter} gives rtf, any other gives txt. `rtf` is written only on
    // acceptance, so the caller's initial value stands on cancel.
    QString articleFile(const QString& name, bool& rtf) override {
        QFileDialog dialog(window_, msgText(MsgDlgSaveAs), QString(),
                           dialogFilter({MsgTextFilter, MsgRtfFilter}));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(name);
        const QStringList filters = dialog.nameFilters();
        // Capturing the dialog by reference holds, because the connection's context is the dialog
        // itself and ends with it.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& f) {
            dialog.setDefaultSuffix(f == filters.value(1) ? QStringLiteral("rtf") : QStringLiteral("txt"));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        rtf = dialog.selectedNameFilter() == filters.value(1);
        return dialog.selectedFiles().constFirst();
    }
    QString libraryFile(const QString& name) override {
        QFileDialog dialog(window_, msgText(MsgDlgSaveAs), QString(), dialogFilter({MsgLibraryFilter}));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ovk"));
        dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
    std::optional<std::string> password() override { return TInPwForm::ask(window_); }
    // Example: for an entry reading "cannot open %s" and argument C:/a, every %s becomes C:/a,
    // unconverted. An entry with no %s and argument C:/a gets the path first, with native
    // separators, and the entry on the next line. An empty argument with no %s leaves the text as
    // it is.
    void message(int message, const QString& argument) override {
        QString text = msgText(message);
        if (text.contains(QStringLiteral("%s")))
            text.replace(QStringLiteral("%s"), argument);
        else if (!argument.isEmpty())  // the file or folder it concerns, named first
            text.prepend(QDir::toNativeSeparators(argument) + u'\n');
        QMessageBox::critical(window_, msgText(MsgAppTitle), text);
    }
    void failures(bool importing, const std::vector<TransferFailure>& failed,
                  const std::vector<std::string>& skipped) override {
        TTransferReportForm(importing, failed, skipped, window_).exec();
    }

private:
    QWidget* window_;
};

}  // namespace

// The window as an import sees it.
class TransferCommands::Host : public ImportHost {
public:
    // Holds references only: it lives on runImport's stack, within the lifetime of the form and
    // the prompts. Its own Repainter throttles pumping for this import alone.
    Host(TOvkForm& form, TransferPrompts& prompts) : form_(form), prompts_(prompts) {}

    void pump() override { repaint_(); }
    std::optional<std::string> askPassword() override { return prompts_.password(); }
    void wrongPassword() override { prompts_.message(MsgWrongPassword); }
    // The bar follows every file; it paints itself only when it moves by a pixel.
    void progress(int done, int total) override {
        (void)total;
        // Passes only the position, with 0 as second argument, as the library export does after
        // setting the range with 2; runImport has set the range already, so `total` is not used.
        form_.ProgressMessage(done, 0);
    }
    void libraryImported() override { form_.treeView()->collapseAll(); }

private:
    TOvkForm& form_;
    TransferPrompts& prompts_;
    Repainter repaint_;
};

// All actions are children of the form. The reader gets only export_, so every other action
// pointer stays null there, and ActionListUpdate returns before touching them.
TransferCommands::TransferCommands(TOvkForm& form)
    : QObject(&form), prompts(std::make_unique<DialogPrompts>(&form)), form_(form) {
    setObjectName(QStringLiteral("TransferCommands"));
    // The reader exports to disk files only: it neither imports nor makes libraries.
    const bool reader = form.reader();
    export_ = form.makeAction("ExportAction", QStringLiteral("导出(&E)..."),
                              QStringLiteral("导出|将当前节点导出成普通文件"), {}, reader ? 0 : 2,
                              nullptr);
    connect(export_, &QAction::triggered, this, &TransferCommands::ExportActionExecute);
    if (!reader) {
        fileImport_ = form.makeAction("FImportAction", QStringLiteral("文件导入(&I)..."),
                                      QStringLiteral("文件导入|将文件导入到当前书库"), {}, 0, nullptr);
        folderImport_ = form.makeAction("DImportAction", QStringLiteral("目录导入(&D)..."),
                                        QStringLiteral("目录导入|将一个目录下的所有文件导入到当前书库"),
                                        {}, 0, "folder");
        exportToLibrary_ = form.makeAction("ExporttoOvkAction", QStringLiteral("当前节点导出成书库文件"),
                                           QStringLiteral("导出成书库|将当前节点导出成书库文件"), {},
                                           2, nullptr);
        connect(fileImport_, &QAction::triggered, this, &TransferCommands::FImportActionExecute);
        connect(folderImport_, &QAction::triggered, this, &TransferCommands::DImportActionExecute);
        connect(exportToLibrary_, &QAction::triggered, this,
                &TransferCommands::ExporttoOvkActionExecute);
        markdownImport_ = form.makeAction("MarkdownImportAction", QStringLiteral("Markdown目录导入(&K)..."),
                                          QStringLiteral("Markdown目录导入|将一个Markdown笔记目录导入到当前书库"),
                                          {}, 0, nullptr);
        markdownExport_ = form.makeAction("MarkdownExportAction", QStringLiteral("导出成Markdown目录(&M)..."),
                                          QStringLiteral("导出成Markdown|将当前节点（未选节点时为整个书库）导出成Markdown笔记目录"),
                                          {}, 0, nullptr);
        connect(markdownImport_, &QAction::triggered, this,
                &TransferCommands::MarkdownImportActionExecute);
        connect(markdownExport_, &QAction::triggered, this,
                &TransferCommands::MarkdownExportActionExecute);
    }

    // In the editor the actions go before PrintAction if it is on the File menu, else before
    // CompressAction, with a separator after them; in the reader only export goes before
    // PrintAction.
    if (auto* file = form.findChild<QMenu*>(QStringLiteral("FileMenuItem"))) {
        QAction* before = form.action(QStringLiteral("PrintAction"));
        if (reader) {
            file->insertAction(before, export_);
        } else {
            if (!before || !file->actions().contains(before))
                before = form.action(QStringLiteral("CompressAction"));
            file->insertActions(before, {fileImport_, folderImport_, markdownImport_, export_,
                                         markdownExport_});
            file->insertSeparator(before);
        }
    }
    // First in the tree menu's export submenu.
    if (QMenu* exportMenu = form.treeCommands()->exportMenu()) {
        exportPopupItem_ = new QAction(QStringLiteral("当前节点导出成普通文件"), exportMenu);
        exportPopupItem_->setObjectName(QStringLiteral("ExporttoNormalMenuitem"));
        // Forwards to export_, so the popup item and the File-menu command run the same slot.
        connect(exportPopupItem_, &QAction::triggered, export_, &QAction::trigger);
        QAction* first = exportMenu->actions().value(0);
        exportMenu->insertAction(first, exportPopupItem_);
        if (exportToLibrary_)
            exportMenu->insertAction(first, exportToLibrary_);
        if (markdownExport_)
            exportMenu->insertAction(first, markdownExport_);
    }
}

TransferCommands::~TransferCommands() = default;

// Branch exports need exactly one selected title in an open library, and imports need a writable
// library. Markdown export needs only an open library, because without a single selection it
// writes the whole library. The reader stops after the two export items, since its other actions
// are null.
void TransferCommands::ActionListUpdate() {
    const OpenLibrary& open = form_.library();
    const bool single = open.isOpen() && form_.treeCommands()->singleSelection();
    export_->setEnabled(single);
    if (exportPopupItem_)
        exportPopupItem_->setEnabled(single);
    if (form_.reader())
        return;
    exportToLibrary_->setEnabled(single);
    fileImport_->setEnabled(open.writable());
    folderImport_->setEnabled(open.writable());
    markdownImport_->setEnabled(open.writable());
    markdownExport_->setEnabled(open.isOpen());
}

QString TransferCommands::ChooseFolder() {
    // The folder chosen last, else the documents folder; one that does not exist (gone
    // since, or never made) is not offered, the home folder is.
    QString start = lastChosenFolder();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // isDir is false for an empty path too, so an empty documents location also falls back to the
    // home folder.
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString chosen = prompts->folder(start);
    // Only a confirmed folder replaces the remembered one; cancelling leaves it as it was.
    if (!chosen.isEmpty())
        lastChosenFolder() = chosen;
    return chosen;
}

// Returns at once for a read-only library or no paths. Host and Importer live on this frame, and
// the AutoSort setting is copied onto the shared TreeOperations before importing. Callers pass the
// same paths their body imports, so the progress range counted here matches the work.
template <class Body>
void TransferCommands::runImport(const std::vector<std::string>& paths, bool treeFrozen, Body body) {
    OpenLibrary& open = form_.library();
    if (!open.writable() || paths.empty())
        return;
    const TAppIni& ini = form_.settings();
    Host host(form_, *prompts);
    TreeOperations& tree = form_.treeCommands()->operations();
    tree.autoSort = ini.AutoSort;
    Importer importer(open, tree, host, {ini.HtmlImportAction, ini.ImportAsText, ini.CompressLevel});
    // Counted before the freeze, so the range is known when the bar is shown.
    const int total = Importer::countFiles(paths);
    importer.setProgressTotal(total);

    // Everything below is undone however the import ends. The titles are made in a title
    // batch: the window shows the one selected last when the import is done.
    struct Frozen {
        TOvkForm& form;
        bool tree;
        Frozen(TOvkForm& f, bool t) : form(f), tree(t) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            form.richEdit()->setUpdatesEnabled(false);
            form.richEdit()->beginUpdate();
            if (tree)
                form.treeView()->setUpdatesEnabled(false);
            form.ProgressMessage(1, 1);
            form.beginTitleBatch();
        }
        ~Frozen() {
            // Swallowing is required here: a second exception thrown from a destructor while the
            // first is propagating would terminate the program.
            if (form.inTitleBatch()) {
                // Only when the import failed: what fails here cannot be reported too.
                try {
                    form.endTitleBatch();
                } catch (const StoreError&) {
                }
            }
            form.ProgressMessage(-1, 1);
            if (tree)
                form.treeView()->setUpdatesEnabled(true);
            form.richEdit()->endUpdate();
            form.richEdit()->setUpdatesEnabled(true);
            form.refreshStatusBar();
            QApplication::restoreOverrideCursor();
        }
    };
    {
        Frozen frozen(form_, treeFrozen);
        // Example: 0 files counted still gives a range of 1, so the bar never has an empty range.
        form_.ProgressMessage(std::max(total, 1), 2);
        body(importer);
        // Closed inside the block, before Frozen's destructor runs. If it throws, the destructor
        // still restores the views, the exception reaches the caller, and the report below is
        // skipped.
        form_.endTitleBatch();
    }
    // The report is shown only after the views are thawed and the cursor restored.
    if (!importer.failures().empty() || !importer.skipped().empty())
        prompts->failures(true, importer.failures(), importer.skipped());
}

namespace {

std::vector<std::string> localPaths(const QStringList& paths) {
    std::vector<std::string> out;
    out.reserve(size_t(paths.size()));
    for (const QString& p : paths)
        out.push_back(localPath(p));
    return out;
}

}  // namespace

// The placement comes from the FileImportAddChildNode setting without asking, unlike a drop
// import, and the folder of the first file picked is remembered for the next dialog.
void TransferCommands::FImportActionExecute() {
    if (!form_.library().writable())
        return;
    const QStringList files = prompts->filesToImport();
    if (files.isEmpty())
        return;
    lastChosenFolder() = QFileInfo(files.constFirst()).absolutePath();
    const int asChild = form_.settings().FileImportAddChildNode;
    runImport(localPaths(files), false,
              [&](Importer& importer) { importer.importFiles(localPaths(files), asChild); });
}

// The folder is imported under the selected title with 1 as the placement argument, where the file
// and Markdown imports pass the setting; the tree is collapsed once the import ends.
void TransferCommands::DImportActionExecute() {
    if (!form_.library().writable())
        return;
    const QString folder = ChooseFolder();
    if (folder.isEmpty())
        return;
    const std::string path = localPath(folder);
    runImport({path}, false, [&](Importer& importer) {
        importer.importFolderTitle(path, form_.library().selected(), 1);
    });
    form_.treeView()->collapseAll();
}

// When FileImportAsk is set, the placement is asked for, and cancelling ends the drop. The answer
// is written back into the settings. The placement is saved only when a child was possible, so an
// answer given without that choice keeps the saved value. The HTML action is always saved, and
// "don't ask" turns the question off. Unlike the menu imports, this one also freezes the tree
// view.
void TransferCommands::dropImport(const QStringList& paths) {
    if (!form_.library().writable() || paths.isEmpty())
        return;
    TAppIni& ini = form_.settings();
    int asChild = ini.FileImportAddChildNode;
    if (ini.FileImportAsk) {
        const bool childAllowed = form_.treeCommands()->singleSelection();
        const std::optional<TransferPrompts::ImportChoice> choice = prompts->importChoice(childAllowed);
        if (!choice)
            return;
        asChild = choice->asChild ? 1 : 0;
        if (childAllowed)
            ini.FileImportAddChildNode = asChild;
        ini.HtmlImportAction = choice->htmlImportAction;
        ini.FileImportAsk = !choice->dontAsk;
    }
    // Taken once before the import, so every dropped item uses the same anchor.
    TitleNode* anchor = form_.library().selected();
    const std::vector<std::string> items = localPaths(paths);
    runImport(items, true,
              [&](Importer& importer) { importer.importDropped(items, anchor, asChild); });
}

// A title with children is written out as a folder tree, and a leaf as one text or RTF file.
void TransferCommands::ExportActionExecute() {
    OpenLibrary& open = form_.library();
    TitleNode* node = open.selected();
    if (!open.isOpen() || !node || !form_.treeCommands()->singleSelection())
        return;
    TOvkObject& lib = *open.library();
    if (node->hasChildren()) {
        const QString folder = ChooseFolder();
        if (folder.isEmpty())
            return;
        // What was typed into the title shown goes out with the rest.
        if (open.writable())
            open.commitCurrentTitle();
        ExportReport report;
        ExportFolderResult result;
        std::string made;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            Repainter repaint;
            result = exportBranchFolder(lib, *node, localPath(folder), report, &made,
                                        [&repaint] { repaint(); });
            QApplication::restoreOverrideCursor();
        }
        // A clash with an existing folder gives one message naming the path in `made`, and no
        // failure list is shown; otherwise only write failures are listed.
        if (result == ExportFolderResult::FolderExists)
            prompts->message(MsgExportFolderExists, QFile::decodeName(made.c_str()));
        else if (!report.failures.empty())
            prompts->failures(false, report.failures, {});
        return;
    }
    bool rtf = false;
    // The suggested name is the title made fit for a file name and decoded from GBK.
    const QString path = prompts->articleFile(fromGbk(SafeFileName(node->text)), rtf);
    if (path.isEmpty())
        return;
    // The editor's text as it stands, also when it was not yet stored.
    TRichEdit* edit = form_.richEdit();
    // The format is switched only for this save and then restored, so the editor's own output
    // format is the same afterwards.
    const TRichEdit::OutputFormat shown = edit->outputFormat();
    edit->setOutputFormat(rtf ? TRichEdit::OutputFormat::Rtf : TRichEdit::OutputFormat::PlainText);
    const std::string article = edit->save();
    edit->setOutputFormat(shown);
    std::string reason;
    if (!writeArticleFile(localPath(path), article, rtf, reason))
        prompts->failures(false, {{localPath(path), reason}}, {});
}

void TransferCommands::ExporttoOvkActionExecute() {
    OpenLibrary& open = form_.library();
    TitleNode* node = open.selected();
    if (!open.isOpen() || !node || !form_.treeCommands()->singleSelection())
        return;
    QString path = prompts->libraryFile(fromGbk(SafeFileName(node->text)));
    if (path.isEmpty())
        return;
    // Example: "notes" becomes "notes.ovk", while "notes.txt" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ovk");
    if (open.writable())
        open.commitCurrentTitle();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Repainter repaint;
    form_.ProgressMessage(1, 1);
    std::vector<TransferFailure> leftOut;
    try {
        leftOut = exportToLibrary(*open.library(), {node}, localPath(path), open.settings.contentCompressLevel,
                                  [&](int k, int n) {
                                      // k == 0 marks the start and sets the range to n + 1; every
                                      // call then sets the position to k and pumps. For n = 4 the
                                      // range is 5.
                                      if (k == 0)
                                          form_.ProgressMessage(n + 1, 2);
                                      form_.ProgressMessage(k, 0);
                                      repaint();
                                  });
    } catch (const StoreError& e) {
        // A StoreError becomes a single failure on the target path, replacing any list of titles
        // left out.
        leftOut = {{localPath(path), e.detail()}};
    }
    form_.ProgressMessage(-1, 1);
    QApplication::restoreOverrideCursor();
    if (!leftOut.empty())
        prompts->failures(false, leftOut, {});
}

// Example: choosing an empty folder D writes into D. Choosing a non-empty D with the title Notes
// selected makes D/Notes and writes into it, stopping if D/Notes already exists. Without a single
// selection, node is null, the new folder is named after the library file's base name, and the
// whole library is written.
void TransferCommands::MarkdownExportActionExecute() {
    OpenLibrary& open = form_.library();
    if (!open.isOpen())
        return;
    TitleNode* node = form_.treeCommands()->singleSelection() ? open.selected() : nullptr;
    const QString chosen = ChooseFolder();
    if (chosen.isEmpty())
        return;
    QString target = chosen;
    if (!QDir(chosen).isEmpty()) {
        const QString name = node ? fromGbk(SafeFileName(node->text))
                                  : QFileInfo(fromLocalPath(open.library()->FilePath)).completeBaseName();
        QDir dir(chosen);
        target = dir.filePath(name);
        if (dir.exists(name)) {
            prompts->message(MsgExportFolderExists, target);
            return;
        }
        if (!dir.mkdir(name)) {
            // A failed mkdir is reported as a write failure on the target, with the system error
            // text for errno.
            prompts->failures(false, {{localPath(target), std::strerror(errno)}}, {});
            return;
        }
    }
    // What was typed into the title shown goes out with the rest.
    if (open.writable())
        open.commitCurrentTitle();
    ExportReport report;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Repainter repaint;
        exportMarkdown(*open.library(), node, localPath(target), report, [&repaint] { repaint(); });
        QApplication::restoreOverrideCursor();
    }
    if (!report.failures.empty())
        prompts->failures(false, report.failures, {});
}

// Placement follows the same setting as the file import; nothing is asked.
void TransferCommands::MarkdownImportActionExecute() {
    if (!form_.library().writable())
        return;
    const QString folder = ChooseFolder();
    if (folder.isEmpty())
        return;
    const std::string path = localPath(folder);
    const int asChild = form_.settings().FileImportAddChildNode;
    runImport({path}, false, [&](Importer& importer) {
        importer.importMarkdownFolder(path, form_.library().selected(), asChild);
    });
}

// Searches only the form's direct children for the object named TransferCommands, as the
// constructor names it; without one, the drop does nothing.
void DropImport(TOvkForm& form, const QStringList& paths) {
    if (auto* commands = form.findChild<TransferCommands*>(QStringLiteral("TransferCommands"),
                                                           Qt::FindDirectChildrenOnly))
        commands->dropImport(paths);
}

}  // namespace ovk
