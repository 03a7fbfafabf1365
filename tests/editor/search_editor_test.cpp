// Full-text search without a widget finds exactly the titles that loading each article into
// the article editor and using its find would find.
#include "base/codec.h"
#include "editor/frame_forms.h"
#include "editor/gbk_text.h"
#include "editor/rich_edit.h"
#include "editor/search_page.h"
#include "frame/app_ini.h"
#include "frame/catalogue.h"
#include "library/search.h"

#include "../library/search_fixture.h"

#include <QApplication>
#include <QChar>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace ovk {
namespace {

TEST(SearchEditor, FullTextSearchEqualsTheEditorsFind) {
    std::vector<testing::TitleSpec> titles = {
        {0, "full-width", utf8ToGbk("Ｆｕｌｌ Ⅺ ⅹ ΣΑΣ Жук café")},
        {0, "trail byte", "\x81\x41" "abc"},
        {1, "bad bytes", "bad \x80 byte \xFF and a cut lead \x81"},
        {1, "line ends", "line1\r\nline2\rline3\nend\tHere"},
        {0, "rtf",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
         "{\\*\\generator hidden words}\\f0 caf\\'a8\\'a6 \\u8490? \\b Bold\\b0  line1\\line "
         "line2\\par \\'d6\\'d0\\'ce\\'c4 end}"},
        // Text code page 936 holds throughout: a pair cut by a format change, a trail byte
        // in the ASCII range, words across runs and groups.
        {0, "rtf in code page 936",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0 "
         "\\'d6\\b \\'d0\\b0 \\'ce\\'c4 Mi{\\b XED} \\'81B \\u20013?Sp\\b lit\\b0  run}"},
        {1, "rtf table",
         "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000 cell\\cell two\\cell\\row tail}"},
    };
    testing::SearchLibrary lib;
    lib.build("editor_equality", titles);

    TRichEdit editor;
    const std::vector<std::string> needles = {
        "full", "ＦＵＬＬ", "ⅹ", "Ⅹ", "σασ", "ЖУК", "CAFé", "a", "abc", "byte", "end",
        "line1\nline2", "line2\r\nline3", "line3\nend", "bold  line1", "k", "中文", "中文 end",
        "generator", "hidden", "ansicpg", "fonttbl", "\there", "cell", "celltwo", "cell\ttwo",
        "two\ntail", "宋体", "文 mixed", "中split run", "b", "丅",
    };
    for (const std::string& needle : needles) {
        const std::string bytes = utf8ToGbk(needle);
        ASSERT_EQ(gbkToUtf8(bytes), needle) << "the search box holds code page 936 text";
        std::vector<int> expected;
        for (size_t i = 0; i < titles.size(); ++i) {
            editor.load(titles[i].article);
            if (editor.find(QString::fromStdString(needle), 0, -1, false, false) >= 0)
                expected.push_back(int(i));
        }
        std::vector<int> found;
        for (const SearchHit& h : runSearch(lib.model, SearchMethod::FullText, bytes).hits)
            found.push_back(h.index);
        EXPECT_EQ(found, expected) << needle;
        if (needle == "k" || needle == "ЖУК" || needle == "line3\nend" || needle == "a" ||
            needle == "文 mixed" || needle == "中split run") {
            EXPECT_FALSE(found.empty()) << needle;
        }
    }
}

TEST(SearchEditor, FoldCaseIsTheEditorsFolding) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        ASSERT_EQ(foldCase(c), QChar::toCaseFolded(c)) << std::hex << uint32_t(c);
    }
}

// The page over a library of three titles matching "alpha" among others.
class SearchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib_.build("page", {{0, "Alpha", "one"}, {1, "beta", "two"}, {1, "ALPHABET", "x"},
                            {0, "gamma alpha", "three"}});
        TSearchPage::Host host;
        host.library = &lib_.model;
        host.settings = &ini_;
        host.selectTitle = [this](TitleNode* node) { lib_.select(node); };
        page_ = std::make_unique<TSearchPage>(host);
    }
    void search(const QString& text, int method) {
        page_->trackBar()->setValue(method);
        page_->searchBox()->setEditText(text);
        page_->GoSpeedBtnClick();
    }
    int selectedIndex() const { return lib_.model.tree()->absoluteIndex(lib_.model.selected()); }

    testing::SearchLibrary lib_;
    TAppIni ini_{TAppIni::Program::Editor, {"/nonexistent/", "/nonexistent/", "/tmp/"}};
    std::unique_ptr<TSearchPage> page_;
};

TEST_F(SearchPageTest, HistoryIgnoresCaseAndIsKeptInTheSettings) {
    search("alpha", 0);
    search("ALPHA", 0);
    search("beta", 0);
    EXPECT_EQ(page_->searchBox()->count(), 2);
    EXPECT_EQ(ini_.SearchList, std::vector<std::string>({"beta", "alpha"}));
    EXPECT_EQ(ini_.OvkForm.SearchIndex, 0);
    page_->trackBar()->setValue(3);
    EXPECT_EQ(ini_.OvkForm.SearchIndex, 3);
}

TEST_F(SearchPageTest, HitsInTreeOrderNothingSelectedAndSteppingKeepsTheEnds) {
    lib_.select(lib_.at(1));
    search("alpha", 0);
    ASSERT_EQ(page_->hitList()->count(), 3);
    EXPECT_EQ(page_->hitList()->item(1)->text(), "ALPHABET");
    EXPECT_EQ(lib_.model.selected(), nullptr);
    EXPECT_EQ(page_->searchMode(), SearchMethod::Title);
    EXPECT_EQ(page_->lastSearchText(), "alpha");

    page_->stepHit(-1);  // no hit selected: previous does nothing
    EXPECT_EQ(lib_.model.selected(), nullptr);
    const std::vector<std::pair<int, int>> steps = {{+1, 0}, {-1, 0}, {+1, 2}, {+1, 3}, {+1, 3},
                                                    {-1, 2}};
    for (auto [direction, index] : steps) {
        page_->stepHit(direction);
        EXPECT_EQ(selectedIndex(), index) << direction;
    }
}

// Enter in the search box runs the search; a new search replaces the hits of the last one.
// Each position of the slider is labelled with its method, the chosen one in bold, and a
// hit's tooltip shows where its title sits.
TEST_F(SearchPageTest, EnterSearchesNewHitsReplaceOldOnesAndHitsShowTheirPlace) {
    page_->trackBar()->setValue(0);
    // Keys reach the combo box, the focus widget its text line stands for.
    QComboBox* box = page_->searchBox();
    ASSERT_EQ(box->lineEdit()->focusProxy(), box);
    box->setEditText("alpha");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(page_->hitList()->count(), 3);
    box->setEditText("beta");
    QTest::keyClick(box, Qt::Key_Enter);
    ASSERT_EQ(page_->hitList()->count(), 1);
    EXPECT_EQ(page_->hitList()->item(0)->text(), "beta");

    const int methods[] = {MsgSearchTitle, MsgSearchKeyword, MsgSearchPartial, MsgSearchFullText,
                           MsgSearchRanked};
    ASSERT_EQ(page_->positionLabels().size(), 5);
    for (int chosen = 0; chosen < 5; ++chosen) {
        page_->trackBar()->setValue(chosen);
        for (int i = 0; i < 5; ++i) {
            const QLabel* mark = page_->positionLabels()[i];
            EXPECT_TRUE(msgText(methods[i]).startsWith(mark->text())) << i;
            EXPECT_FALSE(mark->text().isEmpty()) << i;
            EXPECT_EQ(mark->font().bold(), i == chosen) << i;
        }
    }

    page_->trackBar()->setValue(0);
    box->setEditText("alphabet");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(page_->hitList()->count(), 1);
    page_->show();
    QListWidget* list = page_->hitList();
    const QRect row = list->visualItemRect(list->item(0));
    QHelpEvent ask(QEvent::ToolTip, row.center(), list->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list->viewport(), &ask);
    EXPECT_EQ(QToolTip::text(), "Alpha \\ ALPHABET");
}

// While a keyword, branch or full-text search lets the window run between titles, a command
// that closes the library or deletes titles stops it there: nothing freed is read, no
// message claims the library is damaged, no hit is left.
TEST_F(SearchPageTest, ChangingTheLibraryStopsTheSearchQuietly) {
    const std::string path = lib_.model.path();
    int messages = 0;
    QTimer dismiss;  // a message box would wait for a click that never comes
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                ++messages;
                box->reject();
            }
    });
    dismiss.start(50);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"close", [&] { lib_.model.close(); }},
        {"delete", [&] { lib_.model.tree()->remove(lib_.at(2)); }},
    };
    for (const auto& [name, change] : changes) {
        for (int method : {1, 2, 3}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(method));
            lib_.model.close();
            ASSERT_EQ(lib_.model.open(path, true), OpenResult::Opened);
            lib_.select(lib_.at(0));
            QTimer::singleShot(0, change);
            search("e", method);
            EXPECT_EQ(page_->hitList()->count(), 0);
            EXPECT_EQ(messages, 0);
        }
    }
}

// The ranked search lists the best matches first, each with its title's path and a snippet;
// choosing one selects its title and the match in the article. It takes over from the
// background build of the index, whichever point that reached.
TEST(SearchPageRanked, BestFirstWithPathAndSnippetAndTheMatchSelected) {
    const char* tmp = std::getenv("OVK_TEST_TMP");
    const std::string cache = std::string(tmp ? tmp : "/tmp") + "/page_cache_" + std::to_string(getpid());
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    testing::SearchLibrary lib;
    lib.build("ranked_page", {{0, "Folder", "nothing"},
                              {1, "once", utf8ToGbk("开头 全文索引 world")},
                              {1, "often", utf8ToGbk("world 索引 索引 索引")},
                              {0, "other", utf8ToGbk("索 引 world")}});
    TRichEdit editor;
    TSearchPage::Host host;
    host.library = &lib.model;
    host.editor = &editor;
    host.selectTitle = [&](TitleNode* node) {
        lib.select(node);
        if (node) editor.load(lib.editor.text);
    };
    TSearchPage page(host);
    page.libraryChanged();
    page.trackBar()->setValue(TSearchPage::kRankedPosition);
    page.searchBox()->setEditText(QStringLiteral("WORLD 索引"));
    page.GoSpeedBtnClick();
    EXPECT_FALSE(page.indexBuilder().running());
    ASSERT_EQ(page.hitList()->count(), 2);
    EXPECT_EQ(page.hitList()->item(0)->text(), QStringLiteral("Folder \\ often\nworld 索引 索引 索引"));
    EXPECT_EQ(page.hitList()->item(1)->text(), QStringLiteral("Folder \\ once\n开头 全文索引 world"));
    page.hitList()->setCurrentRow(1);
    page.SearchListBoxClick();
    EXPECT_EQ(lib.model.selected(), lib.at(1));
    EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral("索引"));
    EXPECT_EQ(page.searchMode(), SearchMethod::Title) << "find next has no text to follow";
    std::filesystem::remove_all(cache);
}

TEST(NowRuningForm, EscTheCloseBoxAndCancelAllCancel) {
    const std::function<void(TNowRuningForm&)> ways[] = {
        [](TNowRuningForm& f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TNowRuningForm& f) { f.close(); },
        [](TNowRuningForm& f) { f.findChild<QPushButton*>("CancelButton")->click(); },
    };
    for (const auto& way : ways) {
        TNowRuningForm form;
        form.show();
        EXPECT_FALSE(form.cancelled());
        way(form);
        EXPECT_TRUE(form.cancelled());
        EXPECT_FALSE(form.isVisible());
    }
}

// Esc in the progress window stops a running search as its button does.
TEST_F(SearchPageTest, EscInTheProgressWindowStopsTheSearch) {
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TNowRuningForm*>(w); form && form->isVisible())
                QTest::keyClick(form, Qt::Key_Escape);
    });
    search("e", 3);
    EXPECT_EQ(page_->hitList()->count(), 0);  // stopped before the first title
    search("e", 3);
    EXPECT_GT(page_->hitList()->count(), 0);
}

}  // namespace
}  // namespace ovk
