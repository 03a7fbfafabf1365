// The reader's window: the editor's main window made on the reader's settings. Its
// commands and their availability, its captions, its start-up, and that reading a
// library never changes a byte of it, even one the editor holds.
#include "editor/attachment_list_view.h"
#include "editor/attachment_pane.h"
#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "editor/search_page.h"
#include "editor/title_tree_model.h"
#include "editor/tree_commands.h"
#include "frame/app_frame.h"
#include "frame/catalogue.h"
#include "frame/ini_file.h"
#include "platform/open_file.h"
#include "reader/reader_form.h"
#include "store/ovk_object.h"
#include "tests/editor/dialog_answers.h"
#include "tests/editor/main_window_fixture.h"
#include "tests/editor/window_texts.h"
#include "tests/publish/reader_image.h"

#include <QAction>
#include <QFileDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// The reader's commands and their availability tags.
const struct {
    const char* name;
    int tag;
} kReaderCommands[] = {
    {"OpenAction", 3},     {"CloseAction", 2},       {"ExportAction", 0},
    {"PrintAction", 0},    {"MyLoveAction", 3},      {"ExitAction", 3},
    {"CopyAction", 0},     {"SelAllAction", 2},      {"FindAction", 2},
    {"FindNextAction", 2}, {"OptionAction", 3},      {"AboutAction", 3},
    {"ReadMeAction", 3},   {"HomePageAction", 3},    {"EMailAction", 3},
    {"HtmlViewAction", 0}, {"BigIconAction", 2}, {"DetailAction", 2},
    // Offered once an attachment is selected.
    {"SaveAsAttachmentAction", 2}, {"OpenAttachmentAction", 2}, {"PropertyAttachmentAction", 2},
};
bool attachmentCommand(const char* name) {
    return std::string_view(name).find("Attachment") != std::string_view::npos;
}

// Commands of the editor that change a library, capture or publish: not in the reader.
const char* const kEditorOnly[] = {
    "NewAction",    "SaveAction",     "CompressAction", "ReadOnlyAction", "CutAction",
    "PasteAction",  "UndoAction",     "ReplaceAction",  "AddNodeAction",  "DelNodeAction",
    "FImportAction", "ExporttoOvkAction", "clipboardAction", "SetTitleAction",
};

// Builds libraries as the editor stores them.
class LibraryWriter {
public:
    LibraryWriter(const fs::path& path, const std::string& password,
                  const std::string& author = {})
        : lib_(TOvkObject::CreateLibrary(path.string(), password, author)) {}
    // A title with `article` of `kind`; `attachment` (name, content) when given.
    TitleNode* add(const std::string& title, int kind, const std::string& article,
                   const std::string& password = {},
                   std::pair<std::string, std::string> attachment = {}) {
        if (!attachment.first.empty())
            lib_->AddAttachment(attachment.second, attachment.first, 2);
        lib_->Current = TitleRecord{};
        if (lib_->Attachments.size() > 0) {
            lib_->Current.AttachmentTableOffset = lib_->WriteAttachmentTable();
            lib_->Attachments.clear();
        }
        lib_->Current.RecordKind = kind;
        lib_->Current.HasText = 1;
        setFieldText(lib_->Current.Password, password);
        const int32_t at = lib_->AppendRecord(-1);
        std::string text = article;
        lib_->AppendArticleText(text, 2);
        return lib_->Tree.insert(nullptr, -1, title, uint32_t(at), IconText);
    }
    void finish() {
        lib_->WriteTitleTree();
        lib_->WriteHeader();
        lib_.reset();
    }

private:
    std::unique_ptr<TOvkObject> lib_;
};

class ReaderWindowTest : public MainWindowTest {
protected:
    ReaderWindowTest() : MainWindowTest("reader_", TAppIni::Program::Reader) {}

    void makeForm(std::unique_ptr<TAppIni> settings) override {
        form_.reset();
        // The reader's frame: its catalogue and version; Simplified Chinese needs no file.
        if (!frame_)
            frame_ = std::make_unique<AppFrame>(TAppIni::Program::Reader, locations_, "zh_CN");
        form_ = std::make_unique<TReaderForm>(std::move(settings));
    }
    TReaderForm& reader() { return static_cast<TReaderForm&>(*form_); }

    // "A" plain, "B" RTF behind the password "pw", "C" plain with the attachment note.txt.
    QString makeLibrary(const char* name, const std::string& password = {}) {
        const fs::path path = dir_ / name;
        LibraryWriter w(path, password);
        w.add("A", KindPlain, "alpha text");
        w.add("B", KindRtf, "{\\rtf1\\ansi beta\\par}", "pw");
        w.add("C", KindPlain, "gamma", {}, {"note.txt", "attached words"});
        w.finish();
        return QString::fromStdString(path.string());
    }
    TitleNode* title(int index) { return form_->library().tree()->nodeAt(index); }
    QString titleLabel() {
        return form_->findChild<QLabel*>(QStringLiteral("TitleLabel"))->text();
    }
    QString readerText(int entry) { return fromGbk(readerCatalogue().text(entry)); }

    std::unique_ptr<AppFrame> frame_;
};

TEST_F(ReaderWindowTest, CommandsFollowTheirTagsWithAndWithoutALibrary) {
    // With a favourite, whose command is enabled only when there is one.
    auto settings = std::make_unique<TAppIni>(TAppIni::Program::Reader, locations_);
    settings->MyLoveFile = (dir_ / "love.ovk").string();
    makeForm(std::move(settings));
    auto command = [this](const char* name) { return form_->findChild<QAction*>(QLatin1String(name)); };
    for (const char* name : kEditorOnly)
        EXPECT_EQ(command(name), nullptr) << name;
    for (const auto& c : kReaderCommands) {
        QAction* a = command(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->property("tag").toInt(), c.tag) << c.name;
        EXPECT_EQ(a->isEnabled(), c.tag % 2 == 1) << c.name << " without a library";
    }
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Ovkbase 阅读器"));
    EXPECT_EQ(titleLabel(), QStringLiteral("Ovkbase 阅读器 Version 0.99"));

    ASSERT_TRUE(form_->OpenLibraryFile(makeLibrary("lib.ovk"), true));
    for (const auto& c : kReaderCommands) {
        if (!attachmentCommand(c.name)) {
            EXPECT_TRUE(command(c.name)->isEnabled()) << c.name << " with one";
        }
    }
    EXPECT_TRUE(titleLabel().isEmpty());
    form_->selectTitle(title(2));
    form_->attachmentPane()->listView()->selectRows({0});
    for (const auto& c : kReaderCommands) {
        if (attachmentCommand(c.name)) {
            EXPECT_TRUE(command(c.name)->isEnabled()) << c.name << " with one selected";
        }
    }
    EXPECT_EQ(titleLabel(), QStringLiteral("C"));
    EXPECT_TRUE(form_->library().readOnly());
    EXPECT_TRUE(form_->richEdit()->isReadOnly());

    form_->CloseMenuItemClick();
    EXPECT_FALSE(command("ExportAction")->isEnabled());
    EXPECT_EQ(titleLabel(), QStringLiteral("Ovkbase 阅读器 Version 0.99"));
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Ovkbase 阅读器"));
}

TEST_F(ReaderWindowTest, ReadingChangesNoByteOfTheLibrary) {
    const QString path = makeLibrary("lib.ovk", "secret");
    const std::string before = fileBytes(path.toStdString());
    {
        DialogAnswers answers;
        answers.password(QStringLiteral("secret"));
        ASSERT_TRUE(form_->OpenLibraryFile(path, true));
    }
    // The system refuses a write to the file the reader holds.
    const int fd = form_->library().library()->FileHandle;
    EXPECT_EQ(::write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);

    // Bookmarks, titles (one behind a password), the kind buttons, a search, and the
    // attachment opened and saved elsewhere.
    TreeCommands* tree = form_->treeCommands();
    form_->selectTitle(title(0));
    EXPECT_TRUE(form_->findChild<QToolButton*>(QStringLiteral("PlainTxtSpeedBtn"))->isChecked());
    tree->setbookmarkClick(0);
    {
        DialogAnswers answers;
        answers.password(QStringLiteral("pw"));
        form_->selectTitle(title(1));
    }
    EXPECT_EQ(form_->library().selected(), title(1));
    EXPECT_TRUE(form_->findChild<QToolButton*>(QStringLiteral("RtfSpeedBtn"))->isChecked());
    tree->setbookmarkClick(1);
    tree->gotobookmarkClick(0);
    EXPECT_EQ(form_->library().selected(), title(0));

    TSearchPage* search = form_->searchPage();
    search->searchBox()->setEditText(QStringLiteral("gamma"));
    search->trackBar()->setValue(int(SearchMethod::FullText));
    search->GoSpeedBtnClick();
    EXPECT_EQ(search->hitList()->count(), 1);

    form_->selectTitle(title(2));
    AttachmentPane* pane = form_->attachmentPane();
    ASSERT_EQ(pane->attachments()->size(), 1);
    pane->listView()->selectRows({0});
    QStringList opened;
    pane->opener = [&](const QString& file) -> LaunchedProgram* {
        opened << file;
        return LaunchedProgram::start({QStringLiteral("true")});
    };
    pane->OpenAttachmentActionExecute();  // opened at once, no watch
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(fileBytes(opened.first().toStdString()), "attached words");
    // The copy stays for the program showing it, also when the title is left.
    form_->selectTitle(title(0));

    form_->close();
    EXPECT_FALSE(form_->library().isOpen());
    EXPECT_EQ(fileBytes(path.toStdString()), before);
    EXPECT_EQ(fileBytes(opened.first().toStdString()), "attached words");
}

TEST_F(ReaderWindowTest, OpensALibraryTheEditorHolds) {
    const QString path = makeLibrary("held.ovk");
    // The editor has it open for writing, which locks it against other writers.
    const std::unique_ptr<TOvkObject> editor = TOvkObject::OpenLibrary(path.toStdString(), true);
    ASSERT_TRUE(editor->valid());
    ASSERT_TRUE(form_->OpenLibraryFile(path, true));
    EXPECT_EQ(form_->library().tree()->size(), 3);
    EXPECT_TRUE(form_->library().readOnly());
}

TEST_F(ReaderWindowTest, ACaptionSaysReadOnlyOnlyForALibraryTheUserChose) {
    const QString a = makeLibrary("a.ovk"), b = makeLibrary("b.ovk");
    const QString title = readerText(ReaderMsgAppTitle);
    reader().startUp(a);  // the argument: added to the recent files, no mark
    EXPECT_EQ(form_->windowTitle(), title + QStringLiteral(" - ") + a);
    EXPECT_EQ(form_->recentFiles().get(0), a.toStdString());
    form_->SwitchToLibrary(b);  // as the open command, the recent files and the favourite do
    EXPECT_EQ(form_->windowTitle(),
              title + QStringLiteral(" - ") + b + readerText(ReaderMsgReadOnlySuffix));
    EXPECT_EQ(form_->recentFiles().get(0), b.toStdString());
}

TEST_F(ReaderWindowTest, TheArgumentBeatsTheLastLibrary) {
    const QString a = makeLibrary("a.ovk"), last = makeLibrary("last.ovk");
    form_->settings().NearFile = last.toStdString();
    reader().startUp(a);
    EXPECT_EQ(form_->library().path(), a.toStdString());
    form_->CloseLibrary();
    reader().startUp({});
    EXPECT_EQ(form_->library().path(), last.toStdString());
    EXPECT_EQ(form_->windowTitle(), readerText(ReaderMsgAppTitle) + QStringLiteral(" - ") + last);
}

TEST_F(ReaderWindowTest, AWrongTitlePasswordKeepsThePreviousTitle) {
    ASSERT_TRUE(form_->OpenLibraryFile(makeLibrary("lib.ovk"), true));
    form_->selectTitle(title(0));
    DialogAnswers answers;
    answers.password(QStringLiteral("wrong"));
    answers.push([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        answers.texts << box->windowTitle() << box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        box->button(QMessageBox::Ok)->click();
    });
    form_->treeView()->setCurrentIndex(form_->treeModel()->indexOf(title(1)));
    QApplication::processEvents();
    EXPECT_EQ(answers.texts, (QStringList{QStringLiteral("password"),
                                          readerText(ReaderMsgAppTitle),
                                          readerText(ReaderMsgWrongPassword)}));
    EXPECT_EQ(form_->library().selected(), title(0));
    EXPECT_EQ(form_->treeModel()->node(form_->treeView()->currentIndex()), title(0));
}


// What a reader's user never meets: commands placed in no menu, bar or button (the ones
// made for the editor), Qt's own unnamed actions, and components hidden for good.
bool unseenInReader(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o))
        return a->objectName().isEmpty() || a->associatedObjects().isEmpty();
    auto* w = qobject_cast<QWidget*>(o);
    const bool page = w && qobject_cast<QStackedWidget*>(w->parent());
    return w && w->isHidden() && !page && !qobject_cast<QMenu*>(w);
}

// An English reader: each key of its built-in file reaches a component of the main window
// the reader shares with the editor (or one only the editor makes), and nothing the reader
// shows stays Chinese.
TEST_F(ReaderWindowTest, EnglishReachesEveryTextOfTheWindow) {
    form_.reset();
    frame_ = std::make_unique<AppFrame>(TAppIni::Program::Reader, locations_, "en_US");
    makeForm(std::make_unique<TAppIni>(TAppIni::Program::Reader, locations_));
    const TOvkForm editor(std::make_unique<TAppIni>(TAppIni::Program::Editor, locations_));
    IniFile english;
    ASSERT_TRUE(english.load(locations_.configFolder + "ovkeng.ini"));
    for (const std::string& key : english.keys("OvkForm")) {
        QString text = QString::fromStdString(*english.value("OvkForm", key));
        if (QString::fromStdString(key).endsWith(QLatin1String(".hint"), Qt::CaseInsensitive) &&
            !text.contains(u'|'))
            text += u'|' + text;
        if (QObject* o = namedIn(form_.get(), QString::fromStdString(key).section(u'.', 0, 0));
            o && unseenInReader(o))
            continue;
        if (const std::optional<QString> shown = shownText(form_.get(), key))
            EXPECT_EQ(*shown, text) << key;
        else
            EXPECT_TRUE(shownText(const_cast<TOvkForm*>(&editor), key))
                << key << " names nothing in the main window";
    }
    EXPECT_EQ(chineseLeftIn(form_.get(), unseenInReader).join(u'\n'), QString());
    // The left side's page captions fit its designed width: no tab hides behind arrows.
    form_->show();
    QApplication::processEvents();
    const QTabBar* pages = form_->findChild<QTabWidget*>(QStringLiteral("LeftPageControl"))->tabBar();
    EXPECT_LE(pages->tabRect(pages->count() - 1).right(), pages->width())
        << pages->tabText(pages->count() - 1).toStdString();
    ASSERT_TRUE(form_->OpenLibraryFile(makeLibrary("lib.ovk"), true));
    form_->selectTitle(title(2));
    const QStringList left = chineseLeftIn(form_.get(), [](QObject* o) {
        return unseenInReader(o) || o->objectName() == QLatin1String("TreeView");  // titles
    });
    EXPECT_EQ(left.join(u'\n'), QString()) << "with a library";
}

// An English reader names a damaged library in English, and its error report is English
// too (the e-book is this reader with a library inside).
TEST_F(ReaderWindowTest, EnglishMessagesForADamagedLibraryAndAnError) {
    form_.reset();
    frame_ = std::make_unique<AppFrame>(TAppIni::Program::Reader, locations_, "en_US");
    makeForm(std::make_unique<TAppIni>(TAppIni::Program::Reader, locations_));
    const fs::path damaged = dir_ / "damaged.ovk";
    std::ofstream(damaged) << "only some words, not a library";
    {
        DialogAnswers answers;
        answers.button(QMessageBox::Ok);
        form_->OpenLibraryFile(QString::fromStdString(damaged.string()), false);
        EXPECT_EQ(answers.texts,
                  QStringList{QString::fromStdString(damaged.string()) +
                              QStringLiteral("\nThis file is not an Ovkbase document or the "
                                             "document is damaged")});
    }
    TErrorShowForm report(QStringLiteral("what went wrong"));
    EXPECT_EQ(chineseLeftIn(&report).join(u'\n'), QString());
}

// A library author longer than its narrow edit shows its beginning, as a name is read.
TEST_F(ReaderWindowTest, PropertyEditsShowTheBeginningOfTheirText) {
    const fs::path path = dir_ / "author.ovk";
    LibraryWriter w(path, {}, "Ovkbase Authors");
    w.add("A", KindPlain, "alpha");
    w.finish();
    form_->show();
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path.string()), true));
    auto* author = form_->findChild<QLineEdit*>(QStringLiteral("DbAuthorEdit"));
    EXPECT_EQ(author->text(), QStringLiteral("Ovkbase Authors"));
    EXPECT_EQ(author->cursorPosition(), 0);
}

// An e-book of the library at `library`, made of the reader as built.
QString makeEbook(const QString& library, const fs::path& ebook) {
    MakeEbook(test::readerImage(), library.toStdString(), ebook.string());
    return QString::fromStdString(ebook.string());
}

TEST_F(ReaderWindowTest, AnEbookOpensItsOwnLibraryUnlessAnArgumentIsGiven) {
    const QString a = makeLibrary("a.ovk"), last = makeLibrary("last.ovk");
    const QString book = makeEbook(makeLibrary("b.ovk"), dir_ / "book");
    const QString lockedBook = makeEbook(makeLibrary("c.ovk", "secret"), dir_ / "locked");
    const QString plain = QString::fromStdString(test::readerImage());
    // A reader with bytes behind it that are no library.
    const fs::path damaged = dir_ / "damaged";
    fs::copy_file(test::readerImage(), damaged);
    std::ofstream(damaged, std::ios::app | std::ios::binary) << "not a library at all";
    const QString damagedBook = QString::fromStdString(damaged.string());
    const struct {
        const char* what;
        QString program, argument;
        std::optional<QString> password;  // typed at the library's prompt, when it comes
        QString opened;
    } rows[] = {
        {"an e-book", book, {}, {}, book},
        {"an e-book given a library", book, a, {}, a},
        {"its password given", lockedBook, {}, QStringLiteral("secret"), lockedBook},
        {"its password cancelled", lockedBook, {}, std::nullopt, last},
        {"a reader with nothing behind it", plain, {}, {}, last},
        {"a reader with a damaged library", damagedBook, {}, {}, last},
    };
    for (const auto& row : rows) {
        form_->CloseLibrary();
        form_->settings().NearFile = last.toStdString();
        reader().programFile = row.program;
        DialogAnswers answers;
        if (row.program == lockedBook)
            answers.password(row.password);
        if (row.program == damagedBook)
            answers.button(QMessageBox::Ok);  // the damaged-library message
        reader().startUp(row.argument);
        if (row.program == damagedBook) {
            ASSERT_EQ(answers.texts.size(), 1);
            EXPECT_TRUE(answers.texts.first().endsWith(msgText(MsgNotALibrary)))
                << answers.texts.first().toStdString();
        }
        EXPECT_EQ(form_->library().path(), row.opened.toStdString()) << row.what;
        EXPECT_EQ(form_->windowTitle(),
                  readerText(ReaderMsgAppTitle) + QStringLiteral(" - ") + row.opened)
            << row.what;
    }
    // The library in the e-book, not the program in front of it.
    reader().programFile = book;
    form_->CloseLibrary();
    reader().startUp({});
    EXPECT_EQ(form_->library().tree()->size(), 3);
    EXPECT_GT(form_->library().library()->BaseOffset, 0);
}

TEST_F(ReaderWindowTest, MakeExeWritesTheEbookBesideTheLibraryAndAsksBeforeReplacing) {
    const QString library = makeLibrary("lib.ovk");
    const fs::path ebook = dir_ / "lib";
    reader().programFile = QString::fromStdString(test::readerImage());
    QStringList started;
    reader().runProgram = [&](const QString& program) { started << program; };
    auto chooseLibrary = [&](DialogAnswers& answers) {
        answers.push([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(library);
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    {
        DialogAnswers answers;
        chooseLibrary(answers);
        answers.button(QMessageBox::Ok);  // run it
        reader().MakeExeActionExecute();
        EXPECT_EQ(answers.texts, QStringList{msgText(MsgExeDone)});
    }
    EXPECT_EQ(started, QStringList{QString::fromStdString(ebook.string())});
    const std::string made = fileBytes(ebook);
    const std::string libraryBytes = fileBytes(library.toStdString());
    const auto s = size_t(ProgramImageEnd(test::readerImage()));
    ASSERT_EQ(made.size(), s + libraryBytes.size());
    EXPECT_EQ(made.substr(s), libraryBytes);
    EXPECT_NE(fs::status(ebook).permissions() & fs::perms::owner_exec, fs::perms::none);

    fs::resize_file(ebook, 10);  // so that a replacement shows
    {
        DialogAnswers answers;
        chooseLibrary(answers);
        answers.button(QMessageBox::Cancel);  // keep the file there
        reader().MakeExeActionExecute();
        EXPECT_EQ(answers.texts, QStringList{readerText(ReaderMsgExeExists)});
    }
    EXPECT_EQ(fs::file_size(ebook), 10u);
    {
        DialogAnswers answers;
        chooseLibrary(answers);
        answers.button(QMessageBox::Ok);      // replace it
        answers.button(QMessageBox::Cancel);  // do not run it
        reader().MakeExeActionExecute();
    }
    EXPECT_EQ(fileBytes(ebook), made);
    EXPECT_EQ(started.size(), 1);
}

TEST(EbookPath, IsTheLibraryNameWithoutOvk) {
    const struct {
        const char* library;
        const char* ebook;
    } rows[] = {
        {"/books/lib.ovk", "/books/lib"},
        {"/books/LIB.OVK", "/books/LIB"},
        {"/books/notes", "/books/notes-ebook"},
        {"/books/old.ovk.bak", "/books/old.ovk.bak-ebook"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ebookPathFor(QString::fromUtf8(row.library)), QString::fromUtf8(row.ebook))
            << row.library;
}

}  // namespace
}  // namespace ovk
