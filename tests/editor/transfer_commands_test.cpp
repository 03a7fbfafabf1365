// The import and export commands of the main window with their dialogs answered: the drop
// import's choice and what it stores, the file and folder import in the tree view, the
// one-title export from the editor's text, the branch exports.
#include "editor/transfer_commands.h"

#include "base/codec.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "editor/tree_commands.h"
#include "frame/app_ini.h"
#include "frame/catalogue.h"
#include "tests/editor/main_window_fixture.h"
#include "transfer/import.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// Answers every dialog from fields set by the test and counts what was shown.
class ScriptedTransferPrompts : public TransferPrompts {
public:
    // Each answer is handed back unchanged. An empty files list or folderAnswer is what a command
    // receives when nothing was chosen.
    QStringList files;
    QString folderAnswer;
    // std::nullopt plays the cancelled choice dialog. DropImportAsksAndKeepsTheAnswer relies on it
    // to check that a cancelled drop adds no title.
    std::optional<ImportChoice> choice;
    QString articlePath;
    bool articleRtf = false;
    QString libraryPath;
    // lastMessage starts at -1 so a test can tell that no message has arrived yet. choicesShown
    // counts every importChoice call across the whole test, not per command.
    int choicesShown = 0, messages = 0, lastMessage = -1;
    QString lastArgument;
    // Only the flag of the latest importChoice call is kept.
    bool childAllowedShown = false;
    // Both vectors are overwritten on each failures call, so they describe the last report only.
    std::vector<TransferFailure> failed;
    std::vector<std::string> skipped;

    QStringList filesToImport() override { return files; }
    // Each folder call appends its start folder, so back() is the folder the most recent dialog
    // opened on.
    QStringList folderStarts;  // the folder each folder dialog opened on
    QString folder(const QString& start) override {
        folderStarts << start;
        return folderAnswer;
    }
    std::optional<ImportChoice> importChoice(bool childAllowed) override {
        ++choicesShown;
        childAllowedShown = childAllowed;
        return choice;
    }
    // The suggested name is ignored. rtf is an out parameter, set from articleRtf, that decides
    // whether the export writes RTF or plain text.
    QString articleFile(const QString&, bool& rtf) override {
        rtf = articleRtf;
        return articlePath;
    }
    QString libraryFile(const QString&) override { return libraryPath; }
    std::optional<std::string> password() override { return std::nullopt; }
    void message(int message, const QString& argument) override {
        ++messages;
        lastMessage = message;
        lastArgument = argument;
    }
    // The leading bool is ignored. Only the two lists are recorded.
    void failures(bool, const std::vector<TransferFailure>& f,
                  const std::vector<std::string>& s) override {
        failed = f;
        skipped = s;
    }
};

// Missing parent folders are made first, so one call can write a nested path such as
// in/sub/note.txt. The stream is a temporary that closes when the statement ends, so the bytes are
// on disk before the next line runs.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class TransferCommandsTest : public MainWindowTest {
protected:
    TransferCommandsTest() : MainWindowTest("transfer_commands_") {}
    // The tester is dropped before the base builds a new form, then attached to that form's tree
    // model. Fatal mode stops the run at the first inconsistency the model reports to the view.
    void makeForm(std::unique_ptr<TAppIni> settings) override {
        tester_.reset();
        MainWindowTest::makeForm(std::move(settings));
        tester_ = std::make_unique<QAbstractItemModelTester>(
            form_->treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Order matters here: the base makes the form, a library is created in the scratch folder,
    // then the scripted prompts replace the command's prompts. prompts_ stays usable because
    // commands_ owns the object.
    void SetUp() override {
        MainWindowTest::SetUp();
        form_->library().create((dir_ / "lib.ovk").string(), "", "");
        commands_ = form_->findChild<TransferCommands*>();
        ASSERT_NE(commands_, nullptr);
        auto prompts = std::make_unique<ScriptedTransferPrompts>();
        prompts_ = prompts.get();
        commands_->prompts = std::move(prompts);
    }
    // The tester goes first because it watches the form's model.
    void TearDown() override {
        tester_.reset();
        MainWindowTest::TearDown();
    }
    TitleTree& tree() { return *form_->library().tree(); }
    // Titles are kept as GBK bytes. They are converted to UTF-8 so tests can compare them with
    // ordinary literals.
    std::string text(const TitleNode* n) { return gbkToUtf8(n->text); }
    // A top-level title typed by the user (the fixture's addTitle makes one in the model).
    TitleNode* typeTitle(const char* title, const QString& article) {
        // false means the new title is not made a child of the selected one. The name is stored
        // GBK-encoded. setModified(true) makes the editor's text count as an unsaved change to
        // this title, as typing would.
        TitleNode* n = form_->treeCommands()->operations().addTitle(form_->library().selected(), false);
        form_->treeCommands()->operations().renameTitle(n, utf8ToGbk(title));
        form_->richEdit()->setPlainText(article);
        form_->richEdit()->setModified(true);
        return n;
    }
    // ActionListUpdate runs first so the enabled state matches the current selection. An ASSERT
    // failure returns only from this helper, not from the test.
    void trigger(const char* name) {
        form_->ActionListUpdate();
        auto* a = form_->findChild<QAction*>(QLatin1String(name));
        ASSERT_TRUE(a && a->isEnabled()) << name;
        a->trigger();
    }

    std::unique_ptr<QAbstractItemModelTester> tester_;
    TransferCommands* commands_ = nullptr;
    ScriptedTransferPrompts* prompts_ = nullptr;
};

TEST_F(TransferCommandsTest, DropImportAsksAndKeepsTheAnswer) {
    writeFile(dir_ / "in/page.html", "<p>page</p>");
    writeFile(dir_ / "in/sub/note.txt", "note");
    TitleNode* anchor = typeTitle("anchor", QStringLiteral("x"));
    form_->selectTitle(anchor);
    TAppIni& ini = form_->settings();
    // With FileImportAsk set, DropImport shows the choice dialog through importChoice.
    ini.FileImportAsk = true;

    prompts_->choice = std::nullopt;  // cancelled: nothing
    // Cancelled: the tree still holds only the anchor, so its size stays 1.
    DropImport(*form_, {QString::fromStdString((dir_ / "in").string())});
    EXPECT_EQ(prompts_->choicesShown, 1);
    EXPECT_EQ(tree().size(), 1);

    // After this drop, the answer's values show up in FileImportAddChildNode and HtmlImportAction,
    // and FileImportAsk is cleared, so later drops skip the dialog.
    prompts_->choice = TransferPrompts::ImportChoice{true, 1, true};
    DropImport(*form_, {QString::fromStdString((dir_ / "in/page.html").string()),
                        QString::fromStdString((dir_ / "in/sub").string())});
    EXPECT_TRUE(prompts_->childAllowedShown);
    EXPECT_EQ(ini.FileImportAddChildNode, 1);
    EXPECT_EQ(ini.HtmlImportAction, 1);
    EXPECT_FALSE(ini.FileImportAsk);
    // Both dropped paths become children of the anchor, which turns into a folder. The folder
    // "sub" ends up before "page" and brings its file "note" below it.
    ASSERT_EQ(anchor->childCount(), 2);
    EXPECT_EQ(anchor->icon, IconFolder);
    EXPECT_EQ(text(anchor->child(0)), "sub");
    EXPECT_EQ(text(anchor->child(1)), "page");
    EXPECT_EQ(text(anchor->child(0)->child(0)), "note");
    EXPECT_TRUE(prompts_->failed.empty());

    // Not asked again; the stored answer places the titles.
    form_->selectTitle(anchor);
    DropImport(*form_, {QString::fromStdString((dir_ / "in/sub/note.txt").string())});
    // Still 2 from the first two drops: the third drop was placed from the stored answer without
    // asking.
    EXPECT_EQ(prompts_->choicesShown, 2);
    EXPECT_EQ(anchor->childCount(), 3);
    form_->SaveLibrary();
}

TEST_F(TransferCommandsTest, FileAndFolderImportCommands) {
    // The text file holds UTF-8 Chinese, which must come back unchanged in the editor.
    writeFile(dir_ / "f/a.txt", "中文");
    writeFile(dir_ / "f/b.rtf", "{\\rtf1 b}");
    prompts_->files = {QString::fromStdString((dir_ / "f/a.txt").string()),
                       QString::fromStdString((dir_ / "f/b.rtf").string())};
    // Both files land at top level. b, imported second, sits at index 0 and is selected, and its
    // RTF article sets the editor's output format to Rtf.
    trigger("FImportAction");
    ASSERT_EQ(tree().topLevelCount(), 2);
    EXPECT_EQ(text(tree().topLevelNode(0)), "b");
    EXPECT_EQ(form_->library().selected(), tree().topLevelNode(0));
    EXPECT_EQ(form_->richEdit()->outputFormat(), TRichEdit::OutputFormat::Rtf);

    form_->selectTitle(tree().topLevelNode(1));
    EXPECT_EQ(form_->richEdit()->toPlainText(), QStringLiteral("中文"));

    prompts_->folderAnswer = QString::fromStdString((dir_ / "f").string());
    // With nothing selected, the folder's title goes to the top level.
    form_->selectTitle(nullptr);
    trigger("DImportAction");
    ASSERT_EQ(tree().topLevelCount(), 3);
    EXPECT_EQ(text(tree().topLevelNode(0)), "f");
    EXPECT_EQ(tree().topLevelNode(0)->childCount(), 2);
    EXPECT_EQ(commands_->ChooseFolder(), prompts_->folderAnswer);
    EXPECT_TRUE(prompts_->skipped.empty());

    // A file of a type no rule takes is named in the report.
    writeFile(dir_ / "f/tool.exe", "MZ");
    form_->selectTitle(nullptr);
    trigger("DImportAction");
    EXPECT_EQ(tree().topLevelCount(), 4);
    EXPECT_EQ(prompts_->skipped, (std::vector<std::string>{(dir_ / "f/tool.exe").string()}));
    EXPECT_TRUE(prompts_->failed.empty());
}

TEST_F(TransferCommandsTest, MarkdownFolderOutAndIn) {
    TitleNode* top = typeTitle("笔记", QStringLiteral("top text"));
    form_->selectTitle(top);
    // true makes the new title a child of top. The text set next belongs to that child, and
    // selecting top again stores it.
    form_->treeCommands()->operations().addTitle(top, true);
    form_->richEdit()->setPlainText(QStringLiteral("child text"));
    form_->richEdit()->setModified(true);
    form_->selectTitle(top);

    // An empty folder takes the notes; a folder that is not empty gets a new one for them.
    fs::create_directories(dir_ / "md");
    prompts_->folderAnswer = QString::fromStdString((dir_ / "md").string());
    trigger("MarkdownExportAction");
    EXPECT_TRUE(prompts_->failed.empty());
    // The top title's note is 笔记.md, and its child goes into a folder of the same name beside it.
    EXPECT_TRUE(fs::exists(dir_ / "md/笔记.md"));
    EXPECT_TRUE(fs::is_directory(dir_ / "md/笔记"));
    trigger("MarkdownExportAction");  // md/笔记 is there already
    EXPECT_EQ(prompts_->lastMessage, MsgExportFolderExists);
    writeFile(dir_ / "other/x.txt", "x");
    prompts_->folderAnswer = QString::fromStdString((dir_ / "other").string());
    trigger("MarkdownExportAction");
    // other already held x.txt, so the notes go into a new folder other/笔记.
    EXPECT_TRUE(fs::exists(dir_ / "other/笔记/笔记.md"));
    EXPECT_TRUE(fs::exists(dir_ / "other/笔记/笔记"));

    prompts_->folderAnswer = QString::fromStdString((dir_ / "md").string());
    form_->selectTitle(nullptr);
    // The import adds a second top-level title at index 0, beside the exported original.
    trigger("MarkdownImportAction");
    ASSERT_EQ(tree().topLevelCount(), 2);
    TitleNode* imported = tree().topLevelNode(0);
    EXPECT_EQ(text(imported), "笔记");
    ASSERT_EQ(imported->childCount(), 1);
    form_->selectTitle(imported->child(0));
    EXPECT_EQ(form_->richEdit()->toPlainText(), QStringLiteral("child text"));
    EXPECT_TRUE(prompts_->failed.empty());
}

// The folder dialog never opens on a folder that does not exist: one chosen before and
// removed since gives way to the home folder.
TEST_F(TransferCommandsTest, TheFolderDialogOpensOnAFolderThatExists) {
    // HOME is saved and later restored. Pointing it at the scratch folder makes the fallback start
    // folder known.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", dir_.string().c_str());
    fs::create_directories(dir_ / "gone");
    prompts_->folderAnswer = QString::fromStdString((dir_ / "gone").string());
    // The first call remembers "gone" as the last folder chosen.
    EXPECT_EQ(commands_->ChooseFolder(), prompts_->folderAnswer);
    fs::remove(dir_ / "gone");
    // The remembered folder no longer exists, so this dialog opens on HOME.
    commands_->ChooseFolder();
    EXPECT_EQ(prompts_->folderStarts.back(), QString::fromStdString(dir_.string()));
    qputenv("HOME", home);
}

// While an import runs: every step of the progress bar, from the moment it is shown, and
// the paints of the window.
struct ImportWatch : QObject {
    struct Step {
        int maximum, value;
        bool operator==(const Step&) const = default;
    };
    // The filter is installed on the whole application because the progress bar is created only
    // while the import runs. Events of widgets outside the form's window are ignored.
    explicit ImportWatch(TOvkForm& form) : form(form) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &form)
            return false;
        if (event->type() == QEvent::Paint)
            ++paints;
        // The connection is made when the bar is shown, so only values set while it is visible are
        // recorded. Each Show event adds another connection.
        if (auto* bar = qobject_cast<QProgressBar*>(watched); bar && event->type() == QEvent::Show)
            connect(bar, &QProgressBar::valueChanged, this,
                    [this, bar](int value) { steps.push_back({bar->maximum(), value}); });
        // Returning false lets every event reach its widget as usual.
        return false;
    }
    TOvkForm& form;
    std::vector<Step> steps;
    int paints = 0;
};

TEST_F(TransferCommandsTest, ImportEndsShowingTheTitleSelectedLastAndRepaintsMeanwhile) {
    // There are 120 text files plus two in sub, 122 files in all, so the progress maximum must be
    // 122.
    for (int i = 0; i < 120; ++i)
        writeFile(dir_ / "f" / ("n" + std::to_string(i) + ".txt"), std::string(20000, 'x'));
    writeFile(dir_ / "f/sub/last.rtf", "{\\rtf1 rich}");
    writeFile(dir_ / "f/sub/page.html", "<p>web <b>page</b></p>");
    // The window must be visible for paint events to happen during the import.
    form_->show();
    TitleNode* typed = typeTitle("typed", QStringLiteral("typed before the import"));
    form_->selectTitle(typed);
    form_->richEdit()->setPlainText(QStringLiteral("typed again, not yet stored"));
    form_->richEdit()->setModified(true);

    prompts_->folderAnswer = QString::fromStdString((dir_ / "f").string());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    {
        // One step for each file, the whole count known from the start.
        ImportWatch watch(*form_);
        trigger("DImportAction");
        std::vector<ImportWatch::Step> expected;
        // The expected steps run from {122, 1} to {122, 122}: the total is known before the first
        // step, and each file adds one.
        for (int i = 1; i <= 122; ++i)
            expected.push_back({122, i});
        EXPECT_EQ(watch.steps, expected);
        EXPECT_GT(watch.paints, 0);
    }
    // The progress bar is gone from the status bar once the import ends.
    EXPECT_EQ(form_->statusBarPanels()->progressBar(), nullptr);
    // The folder's title, made below the one selected, is selected in the view as in the
    // library and shown; the tree is collapsed.
    ASSERT_EQ(typed->childCount(), 1);
    TitleNode* folder = typed->child(0);
    ASSERT_EQ(text(folder), "f");
    EXPECT_EQ(form_->library().selected(), folder);
    EXPECT_EQ(form_->treeView()->currentIndex(), form_->treeModel()->indexOf(folder));
    EXPECT_FALSE(form_->treeView()->isExpanded(form_->treeModel()->indexOf(typed)));
    // The folder's title has no article, so the editor is empty.
    EXPECT_TRUE(form_->richEdit()->toPlainText().isEmpty());
    EXPECT_TRUE(form_->library().canSave());

    // A file import ends on the title made last, its text in the editor.
    form_->selectTitle(folder->child(0));  // "sub"
    prompts_->files = {QString::fromStdString((dir_ / "f/n1.txt").string()),
                       QString::fromStdString((dir_ / "f/sub/last.rtf").string())};
    trigger("FImportAction");
    // The file import selects the title it made last, here the one from last.rtf.
    TitleNode* last = form_->library().selected();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(text(last), "last");
    EXPECT_EQ(form_->treeView()->currentIndex(), form_->treeModel()->indexOf(last));
    EXPECT_EQ(form_->richEdit()->toPlainText(), QStringLiteral("rich"));
    EXPECT_EQ(form_->richEdit()->outputFormat(), TRichEdit::OutputFormat::Rtf);

    // Everything reaches the file: the typed text too.
    form_->SaveLibrary();
    form_->CloseLibrary();
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString((dir_ / "lib.ovk").string()), true));
    // That is 127 titles: typed, the titles of f and sub, 122 imported files, and 2 more from the
    // file import.
    EXPECT_EQ(tree().size(), 1 + 2 + 122 + 2);
    // The first title with that name in nodeAt order wins. "last" and "n1" each exist twice, with
    // the same article.
    auto find = [this](const char* name) {
        for (int i = 0; i < tree().size(); ++i)
            if (text(tree().nodeAt(i)) == name)
                return tree().nodeAt(i);
        return static_cast<TitleNode*>(nullptr);
    };
    // An empty expectation stands for n7's 20000-character article of 'x'. The HTML page must come
    // back as its text, "web page".
    for (const auto& [name, shown] :
         {std::pair{"typed", "typed again, not yet stored"}, std::pair{"n7", ""},
          std::pair{"page", "web page"}, std::pair{"last", "rich"}}) {
        SCOPED_TRACE(name);
        TitleNode* n = find(name);
        ASSERT_NE(n, nullptr);
        form_->selectTitle(n);
        const QString article = form_->richEdit()->toPlainText();
        // Short articles are compared after trimming. The long one must match exactly.
        if (*shown)
            EXPECT_EQ(article.trimmed(), QString::fromUtf8(shown));
        else
            EXPECT_EQ(article, QString(20000, u'x'));
    }
}

TEST_F(TransferCommandsTest, OneTitleExportWritesTheEditorsTextAsItStands) {
    // The title holds ':' and '/', yet the file path comes from articlePath.
    TitleNode* n = typeTitle("报告: 2/3", QStringLiteral("first"));
    // Selecting nothing and then n loads n's stored article into the editor before it is
    // overwritten below.
    form_->selectTitle(nullptr);
    form_->selectTitle(n);
    form_->richEdit()->setPlainText(QStringLiteral("typed 中文 😀, not yet stored"));
    form_->richEdit()->setModified(true);
    prompts_->articlePath = QString::fromStdString((dir_ / "out.txt").string());
    trigger("ExportAction");
    // The file must hold the editor's unsaved text as UTF-8 bytes, emoji included, not the stored
    // "first".
    EXPECT_EQ(fileBytes(dir_ / "out.txt"), "typed 中文 😀, not yet stored");
    EXPECT_EQ(form_->richEdit()->outputFormat(), TRichEdit::OutputFormat::PlainText);

    prompts_->articlePath = QString::fromStdString((dir_ / "out.rtf").string());
    prompts_->articleRtf = true;
    trigger("ExportAction");
    // rfind at position 0 checks that the file starts with {\rtf.
    EXPECT_EQ(fileBytes(dir_ / "out.rtf").rfind("{\\rtf", 0), 0u);
    // Exporting RTF leaves the editor's own output format at plain text.
    EXPECT_EQ(form_->richEdit()->outputFormat(), TRichEdit::OutputFormat::PlainText);
}

TEST_F(TransferCommandsTest, BranchExportsToFolderAndLibrary) {
    TitleNode* top = typeTitle("top", QStringLiteral(""));
    form_->selectTitle(top);
    TreeOperations& ops = form_->treeCommands()->operations();
    TitleNode* c = ops.addTitle(top, true);
    // The name is ASCII, so the same bytes serve as GBK.
    ops.renameTitle(c, "child");
    form_->richEdit()->setPlainText(QStringLiteral("child text"));
    form_->richEdit()->setModified(true);
    form_->selectTitle(top);

    fs::create_directories(dir_ / "out");
    prompts_->folderAnswer = QString::fromStdString((dir_ / "out").string());
    // top has a child, so this export writes the branch into the folder as out/top/child.txt.
    trigger("ExportAction");
    EXPECT_EQ(fileBytes(dir_ / "out/top/child.txt"), "child text");
    trigger("ExportAction");  // the folder is there now
    EXPECT_EQ(prompts_->lastMessage, int(MsgExportFolderExists));
    EXPECT_EQ(prompts_->lastArgument, QString::fromStdString((dir_ / "out/top").string()));

    prompts_->libraryPath = QString::fromStdString((dir_ / "branch").string());
    // The path has no extension, and the library is found afterwards as branch.ovk.
    trigger("ExporttoOvkAction");
    auto copy = TOvkObject::OpenLibrary((dir_ / "branch.ovk").string(), false);
    ASSERT_TRUE(copy->valid());
    copy->LoadTitleTree();
    // The copy holds two titles, top and child.
    EXPECT_EQ(copy->Tree.size(), 2);
}

TEST_F(TransferCommandsTest, ExportNeedsOneSelectedTitleImportAWritableLibrary) {
    // Right after the library is created nothing is selected: export is off, file import is on.
    form_->ActionListUpdate();
    EXPECT_FALSE(form_->findChild<QAction*>(QStringLiteral("ExportAction"))->isEnabled());
    EXPECT_TRUE(form_->findChild<QAction*>(QStringLiteral("FImportAction"))->isEnabled());
    // Once the library is closed, folder import is off too.
    form_->CloseLibrary();
    form_->ActionListUpdate();
    EXPECT_FALSE(form_->findChild<QAction*>(QStringLiteral("DImportAction"))->isEnabled());
}

}  // namespace
}  // namespace ovk
