// The attachments of a title in the main window: the list, its commands and the
// monitor dialog, over a real library file.
#include "base/codec.h"
#include "editor/attachment_files.h"
#include "editor/attachment_list_view.h"
#include "editor/attachment_pane.h"
#include "editor/attachment_property_form.h"
#include "editor/file_monitor_form.h"
#include "editor/gbk_text.h"
#include "frame/catalogue.h"
#include "frame/app_ini.h"
#include "tests/library/buffer_editor.h"
#include "library/open_library.h"
#include "platform/file_types.h"
#include "platform/open_file.h"
#include "store/format.h"
#include "tests/scratch.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using testing::BufferEditor;

// Answers the attachment commands' questions from the test and records them.
class FakePrompts : public AttachmentPrompts {
public:
    // Returned as the files the user chose to add.
    QStringList files;
    QString saveTo, folderTo;
    // By default the user answers yes to deleting and to storing back.
    bool deleteAnswer = true, storeBackAnswer = true;
    // By default the monitor dialog is cancelled, so nothing is stored back.
    MonitorResult monitorAnswer = MonitorResult::Cancel;
    std::function<void()> whileMonitoring;  // what the user does in the program
    // Count how often each question or report came, for the tests to compare.
    int deleteQuestions = 0, storeBackQuestions = 0, monitors = 0, updateFailures = 0;
    // createFailures holds the messages of files that could not be written; failures holds the
    // other reports.
    QStringList createFailures, failures;

    QStringList filesToAdd() override { return files; }
    QString savePath(const QString&) override { return saveTo; }
    QString folder() override { return folderTo; }
    // The comma operator counts the question before returning the set answer.
    bool confirmDelete() override { return ++deleteQuestions, deleteAnswer; }
    bool confirmStoreBack() override { return ++storeBackQuestions, storeBackAnswer; }
    void createFailed(const QString& message) override { createFailures << message; }
    void updateFailed(const QString&) override { ++updateFailures; }
    void failed(const QString& text) override { failures << text; }
    // whileMonitoring runs between the launch and the answer, where the user would edit the opened
    // copy; the program passed in is not used.
    MonitorResult monitor(LaunchedProgram*) override {
        ++monitors;
        if (whileMonitoring)
            whileMonitoring();
        return monitorAnswer;
    }
};

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Moves a file's last-write time well past the two-second step it was in.
void touchLater(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Keeps the access time's seconds and adds 10 s to the modification time, dropping fractions;
    // that lands well past the two-second step even when the rewrite came in the same second.
    struct timeval times[2] = {{st.st_atim.tv_sec, 0}, {st.st_mtim.tv_sec + 10, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

class AttachmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets its own directory under OVK_TEST_TMP, or /tmp when it is unset, named
        // after the test.
        dir_ = std::string(std::getenv("OVK_TEST_TMP") ? std::getenv("OVK_TEST_TMP") : "/tmp") +
               "/attachments/" + info->name() + "/";
        // Clears anything an earlier run left there.
        fs::remove_all(dir_);
        // tmp/ is where the pane writes the copies it opens and drags out; the tests look for them
        // there.
        fs::create_directories(dir_ + "tmp");
        fs::create_directories(dir_ + "files");
        // Every settings location points into the test directory, with tmp/ for temporary files.
        ini_ = std::make_unique<TAppIni>(TAppIni::Program::Editor,
                                         TAppIniLocations{dir_, dir_, dir_ + "tmp/"});
        // The Details style, which the column checks read and DetailAction shows as checked.
        ini_->ListViewStyle = TAttachmentListView::Details;
        library_.create(dir_ + "lib.ovk", "", "");
        // One title at the root, shown, so added attachments belong to it.
        title_ = library_.tree()->insert(nullptr, 0, "T");
        library_.showTitle(title_);
        window_ = std::make_unique<QWidget>();
        pane_ = new AttachmentPane(library_, *ini_, window_.get());
        // The pane owns the prompts; the fixture keeps a plain pointer to set answers and read
        // counts.
        auto prompts = std::make_unique<FakePrompts>();
        prompts_ = prompts.get();
        pane_->prompts = std::move(prompts);
        // Records each opened path and starts true, a program that ends at once, in place of the
        // desktop's opener.
        pane_->opener = [this](const QString& path) -> LaunchedProgram* {
            opened_ << path;
            return LaunchedProgram::start({QStringLiteral("true")});
        };
        // Loads the pane from the library just opened.
        pane_->libraryChanged();
    }

    std::string file(const std::string& name, const std::string& bytes) {
        writeFile(dir_ + "files/" + name, bytes);
        return dir_ + "files/" + name;
    }
    void add(const std::vector<std::string>& paths) {
        QStringList list;
        for (const std::string& p : paths)
            list << QString::fromStdString(p);
        pane_->addFiles(list);
    }
    // Saves, closes and opens the library again with its first title shown.
    void reopen(bool writable) {
        library_.save();
        library_.close();
        ASSERT_EQ(library_.open(dir_ + "lib.ovk", writable), OpenResult::Opened);
        // The old title pointer belonged to the closed tree, so the first top-level title is taken
        // again.
        title_ = library_.tree()->topLevelNode(0);
        library_.showTitle(title_);
        pane_->libraryChanged();
    }
    // The model belongs to whichever view the list style shows.
    QAbstractItemModel* model() const { return pane_->ListView->currentView()->model(); }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    const AttachmentList& list() const { return library_.library()->Attachments; }
    std::string content(int row) const {
        const AttachmentItem& it = list().at(row);
        // Reads the stored bytes from the entry's blob offset with its key.
        return library_.library()->ReadAttachmentContent(it.BlobOffset, it.Key);
    }

    std::string dir_;
    BufferEditor editor_;
    testing::NoPrompts libraryPrompts_;
    // Declared after editor_ and libraryPrompts_, so both exist when the library is built from
    // them.
    OpenLibrary library_{editor_, libraryPrompts_};
    std::unique_ptr<TAppIni> ini_;
    TitleNode* title_ = nullptr;
    // Declared after library_, so the window and the pane it parents are destroyed before the
    // library they use.
    std::unique_ptr<QWidget> window_;
    AttachmentPane* pane_ = nullptr;
    FakePrompts* prompts_ = nullptr;
    QStringList opened_;
};

TEST_F(AttachmentsTest, SizeTextsTruncateWhenAddedAndRoundWhenReopened) {
    add({file("half.bin", std::string(1536, 'h')), file("small.txt", std::string(1023, 's'))});
    ASSERT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "half.bin");
    // Just added, 1536 bytes show as 1 KB: the size is truncated.
    EXPECT_EQ(cell(0, 1), "1 KB");
    EXPECT_EQ(cell(1, 1), "1023 Bytes");
    EXPECT_EQ(pane_->tabCaption(), "附件(2)");
    // The list stays dirty until the library is saved.
    EXPECT_TRUE(library_.library()->AttachmentsDirty);

    reopen(true);
    ASSERT_EQ(model()->rowCount(), 2);
    // After reopening, the same 1536 bytes show as 2 KB: the size is rounded.
    EXPECT_EQ(cell(0, 1), "2 KB");
    EXPECT_EQ(cell(1, 1), "1023 Bytes");
    EXPECT_EQ(content(0), std::string(1536, 'h'));
    EXPECT_EQ(cell(1, 2), FileTypeName(".txt"));
    EXPECT_FALSE(cell(1, 3).isEmpty());
}

TEST_F(AttachmentsTest, PropertiesShowTheTypeNameAndAReadableSize) {
    add({file("photo.png", std::string(1536, 'p')), file("data.no-such-type", "x")});
    // The locale's grouping separator is removed so the expected texts hold in any locale.
    const QString grouping = QLocale().groupSeparator();
    TAttachmentpropertyForm png(*pane_, 0);
    EXPECT_EQ(png.TypeLabel->text(), FileTypeName(".png"));
    EXPECT_EQ(png.SizeLabel->text().remove(grouping), "1.5 KB (1536 Bytes)");
    TAttachmentpropertyForm unknown(*pane_, 1);
    EXPECT_FALSE(unknown.TypeLabel->text().isEmpty()) << "an unknown type still has a name";
    // Below 1024 bytes only the byte count is shown, with no bracket.
    EXPECT_EQ(unknown.SizeLabel->text(), "1 Bytes");

    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 Bytes"}, {1023, "1023 Bytes"}, {1024, "1.0 KB (1024 Bytes)"},
        {5 * 1024 * 1024 + 300 * 1024, "5.3 MB (5550080 Bytes)"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(TAttachmentpropertyForm::readableSize(bytes).remove(grouping), text) << bytes;
}

TEST_F(AttachmentsTest, DropAddsTheFilesAndSkipsTheFolder) {
    fs::create_directories(dir_ + "files/folder");
    const std::string a = file("a.txt", "aaa"), b = file("b.txt", "bbb");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir_ + "files/folder")),
                  QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(b))});
    QWidget* viewport = pane_->ListView->currentView()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // The drop is delivered only after the drag enter was accepted.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QCoreApplication::processEvents();  // the files are added after the drop returned

    // The folder adds no row; only the two files do, in the order dropped.
    ASSERT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "a.txt");
    EXPECT_EQ(cell(1, 0), "b.txt");
    EXPECT_EQ(content(1), "bbb");
    EXPECT_EQ(pane_->tabCaption(), "附件(2)");
}

TEST_F(AttachmentsTest, DeleteRemovesEverySelectedEntryAfterTheQuestion) {
    add({file("1", "1"), file("2", "2"), file("3", "3")});
    // Rows 0 and 2 are selected, so the file named 2 should remain.
    pane_->ListView->selectRows({0, 2});

    prompts_->deleteAnswer = false;
    pane_->DelAttachmentActionExecute();
    EXPECT_EQ(prompts_->deleteQuestions, 1);
    // A no to the question keeps every row.
    EXPECT_EQ(model()->rowCount(), 3);

    ini_->DelAttachQuery = false;
    pane_->DelAttachmentActionExecute();
    // With the query turned off the question is not asked again, and both selected rows go.
    EXPECT_EQ(prompts_->deleteQuestions, 1);
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "2");
    EXPECT_EQ(pane_->tabCaption(), "附件(1)");

    reopen(true);
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(content(0), "2");
}

struct MonitorCase {
    const char* name;
    AttachmentPrompts::MonitorResult result;
    bool userChangesFile;
    // The expected count of store-back questions and whether a new blob replaces the old one.
    bool answer;  // to the store-back question
    int questions;
    bool stored;
};

class MonitorOutcomeTest : public AttachmentsTest,
                           public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorOutcomeTest, StoresBackWhenTheRulesSay) {
    const MonitorCase& c = GetParam();
    add({file("doc.txt", "old text")});
    reopen(true);  // the entry now comes from the table
    // Storing back writes a new blob, so a changed offset shows that it happened.
    const int32_t oldBlob = list().at(0).BlobOffset;
    const uint32_t key = list().at(0).Key;
    pane_->ListView->selectRows({0});
    prompts_->monitorAnswer = c.result;
    prompts_->storeBackAnswer = c.answer;
    // The opened copy has the entry's name under tmp/.
    const std::string temp = dir_ + "tmp/doc.txt";
    prompts_->whileMonitoring = [&] {
        // The copy holds the stored bytes while the program runs.
        EXPECT_EQ(fileBytes(temp), "old text");
        if (c.userChangesFile) {
            writeFile(temp, "new text, longer");
            // Moves the time on so the change is seen even within the same second.
            touchLater(temp);
        }
    };

    pane_->OpenAttachmentActionExecute();
    ASSERT_EQ(opened_, QStringList{QString::fromStdString(temp)});
    EXPECT_EQ(prompts_->monitors, 1);
    EXPECT_EQ(prompts_->storeBackQuestions, c.questions);
    EXPECT_EQ(list().at(0).BlobOffset != oldBlob, c.stored);
    // The key stays the same whichever way the case goes.
    EXPECT_EQ(list().at(0).Key, key);
    EXPECT_EQ(library_.library()->AttachmentsDirty, c.stored);
    EXPECT_EQ(content(0), c.stored ? (c.userChangesFile ? "new text, longer" : "old text")
                                   : "old text");
    if (c.stored) {
        // The new text is 16 bytes, the old 8.
        EXPECT_EQ(cell(0, 1), c.userChangesFile ? "16 Bytes" : "8 Bytes");
        reopen(true);
        EXPECT_EQ(content(0), c.userChangesFile ? "new text, longer" : "old text");
    }
}

using R = AttachmentPrompts::MonitorResult;
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MonitorOutcomeTest,
    ::testing::Values(MonitorCase{"ManualUpdateUnchanged", R::ManualUpdate, false, true, 0, true},
                      MonitorCase{"ManualUpdateChanged", R::ManualUpdate, true, true, 0, true},
                      MonitorCase{"EndedChangedYes", R::ProgramEnded, true, true, 1, true},
                      MonitorCase{"EndedChangedNo", R::ProgramEnded, true, false, 1, false},
                      MonitorCase{"EndedUnchanged", R::ProgramEnded, false, true, 0, false},
                      MonitorCase{"CancelChanged", R::Cancel, true, true, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AttachmentsTest, AnAttachmentOfAReadOnlyLibraryOpensWithoutAWatch) {
    add({file("doc.txt", "old")});
    reopen(false);
    const int32_t oldBlob = list().at(0).BlobOffset;
    pane_->ListView->selectRows({0});
    // Set so that a monitor call would store back; the count below shows it never came.
    prompts_->monitorAnswer = R::ManualUpdate;  // never asked: nothing can go back
    pane_->OpenAttachmentActionExecute();
    EXPECT_EQ(opened_.size(), 1);
    EXPECT_EQ(prompts_->monitors, 0);
    EXPECT_EQ(prompts_->updateFailures, 0);
    EXPECT_EQ(list().at(0).BlobOffset, oldBlob);
}

TEST_F(AttachmentsTest, NoProgramForTheTypeIsReportedWithTheFileName) {
    add({file("notes.txt", "text")});
    pane_->ListView->selectRows({0});
    // First the opener starts a program but the dialog reports NotOpened; then the opener itself
    // returns null.
    prompts_->monitorAnswer = R::NotOpened;  // the desktop's opener failed at once
    pane_->OpenAttachmentActionExecute();
    pane_->opener = [](const QString&) -> LaunchedProgram* { return nullptr; };  // no opener
    pane_->OpenAttachmentActionExecute();
    ASSERT_EQ(prompts_->failures.size(), 2);
    for (const QString& text : prompts_->failures) {
        // section takes the message up to its first %s, the part before the file name.
        EXPECT_TRUE(text.startsWith(msgText(MsgNoProgram).section(QStringLiteral("%s"), 0, 0)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("notes.txt"))) << text.toStdString();
    }
    EXPECT_EQ(prompts_->storeBackQuestions, 0);
}

TEST_F(AttachmentsTest, SeveralSelectedOpenEachWithoutWatching) {
    add({file("a.txt", "A"), file("b.txt", "B"), file("c.txt", "C")});
    pane_->ListView->selectRows({0, 1, 2});
    pane_->OpenAttachmentActionExecute();
    // Several rows are opened without the monitor dialog, so nothing can be stored back.
    EXPECT_EQ(prompts_->monitors, 0);
    ASSERT_EQ(opened_.size(), 3);
    EXPECT_EQ(fileBytes(opened_[0].toStdString()), "A");
    EXPECT_EQ(fileBytes(opened_[2].toStdString()), "C");

    // The copies go when another title is shown.
    library_.showTitle(nullptr);
    EXPECT_FALSE(fs::exists(opened_[0].toStdString()));
}

TEST_F(AttachmentsTest, SavingOneAsksForAFileAndSeveralForAFolder) {
    add({file("a.txt", "A"), file("b.txt", "B")});
    pane_->ListView->selectRows({1});
    prompts_->saveTo = QString::fromStdString(dir_ + "chosen.txt");
    pane_->SaveAsAttachmentActionExecute();
    // One selected row asks for a file path and writes its bytes there.
    EXPECT_EQ(fileBytes(dir_ + "chosen.txt"), "B");

    fs::create_directories(dir_ + "out");
    pane_->ListView->selectRows({0, 1});
    prompts_->folderTo = QString::fromStdString(dir_ + "out");
    // Several rows ask for a folder and are written there under their own names.
    pane_->SaveAsAttachmentActionExecute();
    EXPECT_EQ(fileBytes(dir_ + "out/a.txt"), "A");
    EXPECT_EQ(fileBytes(dir_ + "out/b.txt"), "B");

    prompts_->folderTo = QString::fromStdString(dir_ + "missing");
    pane_->SaveAsAttachmentActionExecute();
    // The folder does not exist, so both files fail and each is reported before the next is tried.
    ASSERT_EQ(prompts_->createFailures.size(), 2);  // each failure is reported, then the next
    // Each names the file and the system's reason, not a guess at a full disk.
    EXPECT_EQ(prompts_->createFailures.at(0), QString::fromStdString(dir_ + "missing/a.txt: ") +
                                                  QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST_F(AttachmentsTest, ReadOnlyLibraryAllowsOnlyWhatLeavesItUnchanged) {
    add({file("a.txt", "A")});
    reopen(false);
    // No selection; updateActions brings every command up to date for a read-only library.
    pane_->ListView->selectRows({});
    pane_->updateActions();
    EXPECT_FALSE(pane_->AddAttachmentAction->isEnabled());
    EXPECT_FALSE(pane_->AttachMenuitem->isEnabled());
    EXPECT_FALSE(pane_->ListView->acceptsFileDrops());
    pane_->ListView->selectRows({0});
    EXPECT_FALSE(pane_->DelAttachmentAction->isEnabled());
    EXPECT_TRUE(pane_->OpenAttachmentAction2->isEnabled());
    EXPECT_TRUE(pane_->SaveAsAttachmentAction2->isEnabled());
    EXPECT_TRUE(pane_->PropertyAttachmentAction->isEnabled());

    // Adding and deleting change nothing in a read-only library; the list keeps its one row.
    pane_->addFiles({QString::fromStdString(file("b.txt", "B"))});
    pane_->DelAttachmentActionExecute();
    EXPECT_EQ(model()->rowCount(), 1);

    pane_->OpenAttachmentActionExecute();
    EXPECT_EQ(opened_.size(), 1);
    // Dragging out still writes a copy, since that leaves the library unchanged.
    std::unique_ptr<QMimeData> drag(pane_->dragData({0}));
    ASSERT_EQ(drag->urls().size(), 1);
    EXPECT_EQ(fileBytes(drag->urls()[0].toLocalFile().toStdString()), "A");
}

TEST_F(AttachmentsTest, CommandsFollowTheSelection) {
    add({file("a.txt", "A"), file("b.txt", "B")});
    pane_->ListView->selectRows({});
    // With nothing selected the add and view commands show, and the open command is hidden and
    // disabled.
    EXPECT_TRUE(pane_->AddAttachmentAction->isVisible());
    EXPECT_TRUE(pane_->DetailAction->isVisible());
    EXPECT_FALSE(pane_->OpenAttachmentAction->isVisible());
    EXPECT_FALSE(pane_->OpenAttachmentAction2->isEnabled());
    EXPECT_TRUE(pane_->DetailAction->isChecked());

    pane_->ListView->selectRows({0, 1});
    EXPECT_FALSE(pane_->AddAttachmentAction->isVisible());
    EXPECT_TRUE(pane_->AttachMenuitem->isVisible());
    EXPECT_FALSE(pane_->DetailAction->isVisible());
    EXPECT_TRUE(pane_->DelAttachmentAction->isEnabled());
    // Properties need exactly one row, so two selected leave it disabled.
    EXPECT_FALSE(pane_->PropertyAttachmentAction->isEnabled());

    pane_->SmallIconAction->trigger();
    EXPECT_EQ(ini_->ListViewStyle, TAttachmentListView::SmallIcons);
    // Changing the view style keeps the same selection and stores the new style.
    EXPECT_EQ(pane_->ListView->selectedRows(), (QList<int>{0, 1}));  // one selection
}

TEST_F(AttachmentsTest, DraggingOutExtractsOnlyWhenTheFilesAreWanted) {
    add({file("a.txt", "A"), file("b.txt", "B")});
    std::unique_ptr<QMimeData> cancelled(pane_->dragData({0, 1}));
    // hasUrls answers without writing anything: tmp stays empty.
    EXPECT_TRUE(cancelled->hasUrls());
    EXPECT_TRUE(fs::is_empty(dir_ + "tmp"));

    std::unique_ptr<QMimeData> dropped(pane_->dragData({0, 1}));
    // Reading the urls, as a drop target does, writes the copies into tmp.
    const QList<QUrl> urls = dropped->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[1].toLocalFile().toStdString(), dir_ + "tmp/b.txt");
    EXPECT_EQ(fileBytes(dir_ + "tmp/b.txt"), "B");
}

TEST_F(AttachmentsTest, HostileNamesStayInTheirFolder) {
    add({file("x.txt", "payload")});
    TOvkObject& lib = *library_.library();
    std::vector<AttachmentEntry> entries;
    // Names with parent steps, a bare .., an absolute path and backslashes, all pointing at the
    // one blob.
    for (const char* name : {"../../escape.txt", "..", "/etc/x", "a\\..\\b"}) {
        AttachmentEntry e;
        e.Name = name;
        e.EntryKey = list().at(0).Key;
        e.ContentSize = list().at(0).ContentSize;
        e.BlobOffset = list().at(0).BlobOffset;
        entries.push_back(e);
    }
    // Writes the entries as the library's table and loads the list from it.
    lib.LoadAttachmentList(lib.WriteAttachmentEntries(entries));
    ASSERT_EQ(model()->rowCount(), 4);

    pane_->ListView->selectRows({0, 1, 2, 3});
    pane_->OpenAttachmentActionExecute();
    fs::create_directories(dir_ + "out/inner");
    prompts_->folderTo = QString::fromStdString(dir_ + "out/inner");
    pane_->SaveAsAttachmentActionExecute();

    ASSERT_EQ(opened_.size(), 4);
    for (const QString& p : opened_)
        EXPECT_EQ(fs::path(p.toStdString()).parent_path(), fs::path(dir_ + "tmp"));
    EXPECT_FALSE(fs::exists(dir_ + "escape.txt"));
    EXPECT_FALSE(fs::exists(dir_ + "out/escape.txt"));
    int written = 0;
    for (const auto& e : fs::directory_iterator(dir_ + "out/inner")) {
        EXPECT_EQ(fileBytes(e.path()), "payload");
        ++written;
    }
    // Four distinct files are written in the chosen folder, so the cleaned names do not collide.
    EXPECT_EQ(written, 4);
}

TEST(AttachmentFileName, IsAPlainNameOfTheSameText) {
    // attachmentFileName turns a GBK name into UTF-8 and a plain name: separators become
    // underscores, dot-only names get an underscore before them, and an empty name becomes one.
    struct Row {
        std::string gbk, expected;
    } rows[] = {
        {"a.txt", "a.txt"},
        {utf8ToGbk("图片.gif"), "图片.gif"},
        {"../x", "_.._x"},
        {"..", "_.."},
        {".", "_."},
        {"", "_"},
        {"dir\\x", "dir_x"},
        // A double-byte character whose second byte is a backslash stays whole.
        {"\x81\x5c.txt", gbkToUtf8("\x81\x5c") + ".txt"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(attachmentFileName(r.gbk), r.expected) << r.gbk;
}

TEST(FileTypes, NamesAndIconsComeFromTheDesktopDatabase) {
    EXPECT_FALSE(FileTypeName(".png").isEmpty());
    // Extensions are compared without case.
    EXPECT_EQ(FileTypeName(".PNG"), FileTypeName(".png"));
    EXPECT_TRUE(FileTypeName(".no-such-extension").isEmpty());
    EXPECT_TRUE(FileTypeName("").isEmpty());
    EXPECT_EQ(SystemIconIndex(".png"), SystemIconIndex(".PNG"));
    EXPECT_NE(SystemIconIndex(".png"), SystemIconIndex(".txt"));
    EXPECT_FALSE(systemIcon(SystemIconIndex(".png")).isNull());
    // A negative index still gives an icon.
    EXPECT_FALSE(systemIcon(-5).isNull());
    // A dot in a folder's name is no extension, and only the last suffix counts, with its case
    // kept.
    EXPECT_EQ(fileExtension("dir.x/name"), "");
    EXPECT_EQ(fileExtension("a.tar.GZ"), ".GZ");
}

// The monitor dialog over real processes.
struct EndCase {
    const char* name;
    const char* program;
    int handOverMs;
    int expected;  // dialog result, or -1: still open, waiting for the user
};

class MonitorEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(MonitorEndTest, EndsAsTheProgramEnded) {
    const EndCase& c = GetParam();
    TFileMonitorForm form(LaunchedProgram::start({QString::fromLatin1(c.program)}));
    // A program that ends before handOverMs passes counts as handed over: the dialog stays open
    // and stops watching; one ending later closes the dialog.
    form.setHandOverMs(c.handOverMs);
    form.open();
    QElapsedTimer clock;
    clock.start();
    // A program that ends is waited for as long as a busy machine may need; one that is
    // handed over or never starts is given a moment to show that nothing happens.
    const int limit = c.expected < 0 ? 1000 : 60000;
    while (form.isVisible() && clock.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (c.expected < 0) {
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.watching());
        form.CancelSpeedButton->click();
        // With nothing left to watch, Cancel rejects the dialog.
        EXPECT_EQ(form.result(), QDialog::Rejected);
    } else {
        EXPECT_FALSE(form.isVisible());
        // A program ending after the zero hand-over time gives Accepted; a failing program gives
        // NotOpened.
        EXPECT_EQ(form.result(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, MonitorEndTest,
    ::testing::Values(EndCase{"EndedAfterUse", "true", 0, QDialog::Accepted},
                      EndCase{"HandedOver", "true", 60000, -1},
                      EndCase{"CouldNotOpen", "false", 60000, TFileMonitorForm::NotOpened},
                      EndCase{"NothingStarted", "no-such-program-here", 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileMonitorForm, ButtonsStopTheWatcherForGood) {
    // The program runs 0.3 s, long enough to press the button while it is still running.
    QPointer<LaunchedProgram> program =
        LaunchedProgram::start({QStringLiteral("sleep"), QStringLiteral("0.3")});
    ASSERT_TRUE(program);
    TFileMonitorForm form(program);
    form.setHandOverMs(0);
    form.open();
    form.UpdateSpeedButton->click();
    EXPECT_EQ(form.result(), TFileMonitorForm::ManualUpdate);
    EXPECT_EQ(form.monitorResult(), AttachmentPrompts::MonitorResult::ManualUpdate);
    QElapsedTimer clock;
    clock.start();
    // The QPointer becomes null when the ended program's object is deleted.
    while (program && clock.elapsed() < 60000)  // the program ends and is collected
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(program);
    // The program's end after the button leaves the result as the button set it.
    EXPECT_EQ(form.result(), TFileMonitorForm::ManualUpdate);
}

}  // namespace
}  // namespace ovk
