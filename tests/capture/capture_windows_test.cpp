// Capture in the main window (offscreen): storing text and pages, the choice dialog's
// rules, drops on the box and on the tree, the box's own behaviour.
#include "capture/html_format.h"
#include "tests/capture/capture_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Each placement starts from a freshly reopened writable library with the outline A, A1 under A,
// and B; the title comes from the first non-blank line, while the article keeps the text exactly
// as given.
TEST_F(CaptureTest, TextBecomesANewTitleWhereThePlacementSays) {
    const std::string text = "\r\n  First line\r\nsecond line";
    const struct {
        const char* selected;
        int placement;
        Lines outline;
    } cases[] = {
        {"A", PlaceFirstSibling, {"First line", "A", "  A1", "B"}},
        {"B", PlaceFirstChild, {"A", "  A1", "B", "  First line"}},
        {"A1", PlaceLastSibling, {"A", "  A1", "  First line", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        reopen(true);
        select(c.selected);
        // With a text format and a placement given directly, no dialog is shown; the new title
        // becomes selected and its article is loaded in the editor, unsaved.
        capture().StoreCapture(CaptureText, text, c.placement);
        EXPECT_EQ(outline(), c.outline);
        ASSERT_NE(selected(), nullptr);
        EXPECT_EQ(selected()->text.str(), "First line");
        EXPECT_EQ(selected()->icon, IconText);
        // The article is the whole text, the leading line break included.
        EXPECT_EQ(edit()->save(), text);
        EXPECT_TRUE(edit()->isModified());
        // Storing as the first child turns the parent B into a folder.
        if (c.placement == PlaceFirstChild) {
            EXPECT_EQ(find("B")->icon, IconFolder);
        }
        form_->CloseLibrary();  // unsaved: the next case starts from the saved tree
    }
}

// With a selection set from offset 3, the caret placement inserts at offset 3 and replaces
// nothing; start and end use the ends of the article.
TEST_F(CaptureTest, TextGoesIntoTheArticleAtStartCaretOrEnd) {
    const struct {
        int placement;
        const char* article;
    } cases[] = {{PlaceArticleStart, "+one two"}, {PlaceArticleCaret, "one+ two"},
                 {PlaceArticleEnd, "one two+"}};
    for (const auto& c : cases) {
        edit()->setText(QStringLiteral("one two"));
        edit()->select(3, 2);
        capture().StoreCapture(CaptureText, "+", c.placement);
        EXPECT_EQ(edit()->text(), c.article);
        // Article placements never add a title.
        EXPECT_EQ(outline(), (Lines{"A", "  A1", "B"}));
    }
}

// The title and article made by a capture survive a save, a close and a reopen of the library
// file.
TEST_F(CaptureTest, CapturedTitleSavedReachesTheFile) {
    capture().StoreCapture(CaptureText, "Kept title\r\nbody", PlaceFirstSibling);
    form_->library().save();
    form_->CloseLibrary();
    ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path_), true));
    EXPECT_EQ(outline(), (Lines{"Kept title", "A", "  A1", "B"}));
    form_->selectTitle(find("Kept title"));
    EXPECT_EQ(edit()->save(), "Kept title\r\nbody");
}

// A local page folder: the page, a picture, and a file beside the folder.
class CapturePageTest : public CaptureTest {
protected:
    // Builds site/pics/a.png inside the page folder and secret.txt one level above it, beside that
    // folder, so that a ".." reference leads out of it.
    void SetUp() override {
        CaptureTest::SetUp();
        fs::create_directories(dir_ / "site" / "pics");
        std::ofstream(dir_ / "site" / "pics" / "a.png", std::ios::binary) << "PNG";
        std::ofstream(dir_ / "secret.txt", std::ios::binary) << "SECRET";
    }
    // The address names index.html in site, which is not created; references resolve against that
    // folder.
    std::string pageUrl() { return "file://" + (dir_ / "site" / "index.html").string(); }
};

// The fragment names a.png twice in two quote styles and a file outside the folder. The picture is
// stored once, the outside file not at all, the base tag is dropped and each reference becomes a
// bare attachment name.
TEST_F(CapturePageTest, LocalPageIsStoredWithItsPictureOnceAndWithoutBase) {
    const std::string fragment =
        "<title>Pics</title><base href=\"http://elsewhere/\"><img src=\"pics/a.png\">"
        "<img src='pics/a.png'><img src=\"../secret.txt\">";
    capture().StoreCapture(CaptureHtml, makeHtmlFormat(fragment, pageUrl()), PlaceFirstChild);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->text.str(), "Pics");
    EXPECT_EQ(selected()->icon, IconHtml);
    EXPECT_EQ(outline(), (Lines{"A", "  Pics", "  A1", "B"}));
    // noname.htm holds the page itself and comes first.
    EXPECT_EQ(attachmentNames(), (Lines{"noname.htm", "a.png"}));
    EXPECT_EQ(attachmentContent("a.png"), "PNG");
    const std::string page = attachmentContent("noname.htm");
    EXPECT_EQ(page.find("<base"), std::string::npos);
    // secret.txt is renamed in the page even though its content was not stored.
    EXPECT_NE(page.find("<img src=\"a.png\"><img src='a.png'><img src=\"secret.txt\">"),
              std::string::npos);
    auto* pages = form_->findChild<QTabWidget*>(QStringLiteral("RightPageControl"));
    // The last tab of the right page control shows the number of attachments in parentheses.
    EXPECT_EQ(pages->tabText(pages->count() - 1), msgText(MsgAttachTab) + "(2)");
}

TEST_F(CapturePageTest, PageFromTheWebReadsNoLocalFileAndAlwaysMakesATitle) {
    const std::string fragment = "<img src=\"file:///etc/passwd\"><img src=\"file://" +
                                 (dir_ / "site" / "pics" / "a.png").string() + "\">";
    // Even an article placement makes a page a title of its own.
    capture().StoreCapture(CaptureHtml, makeHtmlFormat(fragment, "http://example.org/p.html"),
                           PlaceArticleCaret);
    // With no title tag the title is the default new-title message, converted from the library
    // code page to UTF-8 for the comparison.
    EXPECT_EQ(outline(), (Lines{gbkToUtf8(msg(MsgNewTitleText)), "A", "  A1", "B"}));
    EXPECT_EQ(attachmentNames(), (Lines{"noname.htm"}));
}

// The dialog is built from a Situation: SaveChecked1 picks text and SaveChecked2 the page, and
// each SelectButton placement is enabled from what is offered and what is selected.
TEST(SelectDropForm, ButtonsFollowWhatIsOfferedAndSelected) {
    TSelectDropForm::Situation s;
    s.textOffered = true;
    s.htmlOffered = false;
    s.singleSelected = true;
    s.selectedIsTopLevel = true;
    s.articleWritable = true;
    {
        TSelectDropForm form(s);
        EXPECT_TRUE(form.SaveChecked1->isChecked());
        EXPECT_FALSE(form.SaveChecked2->isEnabled());
        EXPECT_TRUE(form.SelectButton[PlaceFirstSibling]->isChecked());
        EXPECT_TRUE(form.SelectButton[PlaceFirstChild]->isEnabled());
        EXPECT_FALSE(form.SelectButton[PlaceLastSibling]->isEnabled());  // top level
        EXPECT_TRUE(form.SelectButton[PlaceArticleCaret]->isEnabled());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("选择"));
    }
    // With several titles selected, child and article placements are disabled.
    s.singleSelected = false;
    {
        TSelectDropForm form(s);
        EXPECT_FALSE(form.SelectButton[PlaceFirstChild]->isEnabled());
        EXPECT_FALSE(form.SelectButton[PlaceArticleStart]->isEnabled());
    }
    // With HTML preferred, the article places cannot be picked; one picked before moves
    // back to the first place.
    s.singleSelected = true;
    s.selectedIsTopLevel = false;
    s.htmlOffered = true;
    s.preferHtml = true;
    TSelectDropForm form(s);
    EXPECT_TRUE(form.SaveChecked2->isChecked());
    EXPECT_EQ(form.format(), CaptureHtml);
    EXPECT_FALSE(form.SelectButton[PlaceArticleEnd]->isEnabled());
    EXPECT_TRUE(form.SelectButton[PlaceLastSibling]->isEnabled());
    // Switching to text enables the article placements again.
    form.SaveChecked1->click();
    EXPECT_TRUE(form.SelectButton[PlaceArticleEnd]->isEnabled());
    form.SelectButton[PlaceArticleEnd]->click();
    EXPECT_EQ(form.placement(), PlaceArticleEnd);
    // Switching back to the page while an article placement is picked moves the choice to
    // PlaceFirstSibling.
    form.SaveChecked2->click();
    EXPECT_EQ(form.placement(), PlaceFirstSibling);
    EXPECT_TRUE(form.SelectButton[PlaceFirstSibling]->isChecked());
    EXPECT_FALSE(form.SelectButton[PlaceArticleEnd]->isEnabled());
}

// Sends a drag over `target` and then the drop; the drop's acceptance and effect.
struct DropOutcome {
    // A refused drag-enter means the target would not take the drop at all.
    bool enterAccepted;
    bool dropAccepted;
    Qt::DropAction action;
};
// The events are sent directly, so no real drag runs; the drop is sent even when the enter was
// refused, which lets a test check that the drop itself is refused too. Both copy and move are
// offered.
DropOutcome dropOn(QWidget* target, const QMimeData& data, QPoint at = {5, 5}) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // dropAction shows which of the offered actions the target chose.
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

// The lone LF in the dropped text becomes CRLF in the article, and the first line becomes a title
// at the top of the outline.
TEST_F(CaptureTest, TextDroppedOnTheBoxIsStoredAsCopy) {
    QMimeData data;
    data.setText(QStringLiteral("Dropped\nline two"));
    const DropOutcome out = dropOn(capture().littlebox(), data);
    EXPECT_TRUE(out.enterAccepted);
    EXPECT_TRUE(out.dropAccepted);
    EXPECT_EQ(out.action, Qt::CopyAction);
    EXPECT_EQ(outline(), (Lines{"Dropped", "A", "  A1", "B"}));
    EXPECT_EQ(edit()->save(), "Dropped\r\nline two");
}

// With asking enabled, a drop that offers both text and HTML opens the choice dialog; answerChoice
// supplies the test's answer, and returning false cancels.
TEST_F(CaptureTest, DropChoiceAskedAndCancelledStoresNothing) {
    form_->settings().DontaskSelectDrop = false;
    QMimeData data;
    data.setText(QStringLiteral("text"));
    data.setHtml(QStringLiteral("<b>text</b>"));
    answerChoice([](TSelectDropForm& d) {
        EXPECT_TRUE(d.SaveChecked2->isEnabled());
        return false;
    });
    const DropOutcome out = dropOn(capture().littlebox(), data);
    EXPECT_TRUE(answered_);
    // A cancelled dialog refuses the drop and stores nothing.
    EXPECT_FALSE(out.dropAccepted);
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "B"}));

    // OK with the web page and "don't ask": stored as a page, the choice remembered.
    answerChoice([](TSelectDropForm& d) {
        d.SaveChecked2->click();
        d.Dontask->setChecked(true);
        return true;
    });
    EXPECT_TRUE(dropOn(capture().littlebox(), data).dropAccepted);
    EXPECT_EQ(selected()->icon, IconHtml);
    // Picking the page with don't-ask stores SelectDropStyle 1, which later drops use without
    // asking.
    EXPECT_EQ(form_->settings().SelectDropStyle, 1);
    EXPECT_TRUE(form_->settings().DontaskSelectDrop);
}

// dropImport is replaced so that the paths handed over for import are only recorded.
TEST_F(CaptureTest, DropsNeedAWritableLibrary) {
    QMimeData text;
    text.setText(QStringLiteral("text"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(path_))});
    QStringList imported;
    capture().dropImport = [&](const QStringList& paths) { imported = paths; };

    // A read-only library refuses text already at drag-enter and files at the drop, and nothing is
    // imported.
    reopen(false);
    EXPECT_FALSE(dropOn(capture().littlebox(), text).enterAccepted);
    EXPECT_FALSE(dropOn(capture().littlebox(), files).dropAccepted);
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "B"}));

    reopen(true);
    const DropOutcome out = dropOn(capture().littlebox(), files);
    EXPECT_TRUE(out.dropAccepted);
    EXPECT_EQ(out.action, Qt::CopyAction);
    EXPECT_EQ(imported, QStringList{QString::fromStdString(path_)});
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "B"}));  // files are not text

    // With no library open, text is refused at the enter as well.
    form_->CloseLibrary();
    EXPECT_FALSE(dropOn(capture().littlebox(), text).enterAccepted);
}

// With GuardCreateStyle 1, text dropped on B's row becomes a child of B.
TEST_F(CaptureTest, TextDroppedOnATitleGoesBesideIt) {
    form_->settings().GuardCreateStyle = 1;
    QMimeData data;
    data.setText(QStringLiteral("Under B"));
    QTreeView* tree = form_->treeView();
    // The drop point is the centre of B's row, and the events go to the viewport, which receives
    // the drag events of an item view.
    const QPoint at = tree->visualRect(form_->treeModel()->indexOf(find("B"))).center();
    const DropOutcome out = dropOn(tree->viewport(), data, at);
    EXPECT_TRUE(out.dropAccepted);
    EXPECT_EQ(out.action, Qt::CopyAction);
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "B", "  Under B"}));
}

// close() returning false means the box refused to close and stays shown.
TEST_F(CaptureTest, BoxClosesOnlyAtTheExitAndStaysUsableUnderAModalDialog) {
    Tlittlebox* box = capture().littlebox();
    EXPECT_TRUE(box->isVisible());  // csLittleBoxVisible's default
    // The box is 33 by 33 pixels.
    EXPECT_EQ(box->size(), QSize(33, 33));
    EXPECT_FALSE(box->close());
    EXPECT_TRUE(box->isVisible());

    // A modal dialog of the editor is open: a double click still hides the main window.
    QDialog modal(form_.get());
    modal.setModal(true);
    modal.show();
    // The double click goes to the box's own window handle while the modal dialog is shown.
    QTest::mouseDClick(box->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(form_->isVisible());
    modal.close();
    // OpenHideOvkAction brings the main window back.
    form_->action(QStringLiteral("OpenHideOvkAction"))->trigger();
    EXPECT_TRUE(form_->isVisible());

    form_->action(QStringLiteral("LittleBoxAction"))->trigger();
    EXPECT_FALSE(box->isVisible());
    // storeSettings writes the hidden state of the box into csLittleBoxVisible.
    capture().storeSettings();
    EXPECT_FALSE(form_->settings().csLittleBoxVisible);
    // closeBox is the exit path and sets ExitRequested on the box.
    capture().closeBox();
    EXPECT_TRUE(box->ExitRequested);
}

}  // namespace
}  // namespace ovk

namespace ovk {
namespace {

// With FileImportAsk off, a dropped file is imported without a question; the outline gains one
// title whose name contains "note", wherever it is placed.
TEST_F(CaptureTest, FileDroppedOnTheBoxIsImported) {
    form_->settings().FileImportAsk = false;
    const fs::path file = dir_ / "note.txt";
    std::ofstream(file, std::ios::binary) << "note body";
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const DropOutcome out = dropOn(capture().littlebox(), files);
    EXPECT_TRUE(out.dropAccepted);
    EXPECT_EQ(out.action, Qt::CopyAction);
    const Lines titles = outline();
    EXPECT_EQ(titles.size(), 4u);
    EXPECT_NE(std::find_if(titles.begin(), titles.end(),
                           [](const std::string& t) { return t.find("note") != std::string::npos; }),
              titles.end());
}

}  // namespace
}  // namespace ovk
