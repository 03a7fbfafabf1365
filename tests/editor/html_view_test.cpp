// The HTML view: which attachment it shows, when it takes the editor's place, and that
// a page finds the pictures kept beside it.
#include "base/codec.h"
#include "editor/attachment_pane.h"
#include "editor/html_view.h"
#include "frame/app_ini.h"
#include "tests/library/buffer_editor.h"
#include "library/open_library.h"
#include "store/format.h"

#include <QAction>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// The web engine's helper processes cannot sandbox themselves when tests run as root;
// read when the first view is made, after main() made the application.
const bool kNoSandbox = [] {
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 0);
    return true;
}();

AttachmentList listOf(std::initializer_list<const char*> names) {
    AttachmentList list;
    for (const char* n : names) {
        AttachmentItem it;
        it.Name = n;
        list.append(it);
    }
    return list;
}

TEST(HtmlTarget, PagesComeFirstThenPicturesThenDocuments) {
    struct Row {
        std::initializer_list<const char*> names;
        int index;
        bool documentOnly;
    } rows[] = {
        {{"a.txt", "b.htm"}, 1, false},
        {{"x.gif", "y.HTML"}, 1, false},
        {{"a.html", "b.htm"}, 0, false},
        {{"r.rtf", "p.JPEG", "q.gif"}, 1, false},
        {{"m.mht", "e.eml", "s.swf"}, 0, false},
        {{"d.doc", "p.jpg"}, 1, false},
        {{"d.DOC"}, 0, true},
        {{"t.txt", "r.rtf", "noext", "x.docx"}, -1, false},
        {{}, -1, false},
    };
    for (const Row& r : rows) {
        const HtmlTargetChoice c = chooseHtmlTarget(listOf(r.names));
        EXPECT_EQ(c.index, r.index) << *r.names.begin();
        EXPECT_EQ(c.documentOnly, r.documentOnly) << *r.names.begin();
    }
}

class NoEditor : public ArticleEditor {
public:
    std::string text;
    std::string articleBytes() const override { return text; }
    bool articleEmpty() const override { return text.empty(); }
    bool modified() const override { return false; }
    void setModified(bool) override {}
    void loadArticle(const std::string& bytes) override { text = bytes; }
    void clearArticle() override { text.clear(); }
    bool rtfOutput() const override { return false; }
    void setRtfOutput(bool) override {}
};

// A 1 by 1 pixel GIF picture.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                       43);

class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(std::getenv("OVK_TEST_TMP") ? std::getenv("OVK_TEST_TMP") : "/tmp") +
               "/html_view/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               "/";
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "tmp");
        ini_ = std::make_unique<TAppIni>(TAppIni::Program::Editor,
                                         TAppIniLocations{dir_, dir_, dir_ + "tmp/"});
        library_.create(dir_ + "lib.ovk", "", "");
        library_.showTitle(library_.tree()->insert(nullptr, 0, "T"));
        pane_ = std::make_unique<AttachmentPane>(library_, *ini_, nullptr);
        view_ = std::make_unique<THtmlView>(*pane_);
        view_->setEditor(&editorWidget_);
        view_->showRuler = [this](bool on) { ruler_ = on; };
        action_.setCheckable(true);
    }

    void attach(const std::string& name, const std::string& bytes) {
        std::string content = bytes;
        library_.library()->AddAttachment(content, utf8ToGbk(name), 2);
    }
    void choose(bool articleEmpty, int kind = KindPlain) {
        bool pending = true;
        view_->chooseView(&action_, pending, articleEmpty, kind);
        EXPECT_FALSE(pending);
    }
    bool waitForLoad() {
        QSignalSpy loaded(view_.get(), &QWebEngineView::loadFinished);
        return loaded.wait(20000) && loaded.first().first().toBool();
    }
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        view_->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return result;
    }

    std::string dir_;
    NoEditor editor_;
    testing::NoPrompts prompts_;
    OpenLibrary library_{editor_, prompts_};
    std::unique_ptr<TAppIni> ini_;
    std::unique_ptr<AttachmentPane> pane_;
    QWidget editorWidget_;
    std::unique_ptr<THtmlView> view_;
    QAction action_;
    bool ruler_ = false;
};

TEST_F(HtmlViewTest, PageWithAnEmptyArticleIsShownWithItsPictureBesideIt) {
    attach("dot.gif", kGif);
    // A page in the library's code page that does not name its charset.
    attach("页面.htm", utf8ToGbk("<html><head><title>收藏的页面</title></head><body>"
                                 "<p>这是一个保存在书库中的网页，图片和它放在一起。</p>"
                                 "<img id=p src=\"dot.gif\"></body></html>"));
    choose(true, KindRtf);
    EXPECT_TRUE(action_.isEnabled());
    EXPECT_TRUE(action_.isChecked());
    EXPECT_EQ(view_->HtmlTarget, 1);
    EXPECT_TRUE(view_->viewOn());
    EXPECT_TRUE(editorWidget_.isHidden());
    EXPECT_FALSE(ruler_);
    EXPECT_TRUE(fs::exists(dir_ + "tmp/dot.gif"));
    EXPECT_EQ(view_->url().toLocalFile().toStdString(), dir_ + "tmp/页面.htm");
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(view_->title().toStdString(), "收藏的页面");
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').naturalWidth")).toInt(), 1);

    // Switched off by the user: the editor comes back, with its ruler for RTF.
    view_->HtmlViewActionExecute(false, KindRtf);
    EXPECT_FALSE(editorWidget_.isHidden());
    EXPECT_TRUE(ruler_);
    EXPECT_EQ(view_->url(), QUrl(QStringLiteral("about:blank")));
}

TEST_F(HtmlViewTest, AutomaticChoiceKeepsTheEditorWhereItShould) {
    struct Row {
        const char* name;
        std::vector<std::string> attachments;
        bool articleEmpty;
        bool enabled, on;
    } rows[] = {
        {"PageWithText", {"a.html"}, false, true, false},
        {"PictureWithoutText", {"a.txt", "p.jpg"}, true, true, true},
        {"DocumentAlone", {"d.doc"}, true, true, false},
        {"NothingViewable", {"a.txt", "b.rtf"}, true, false, false},
    };
    for (const Row& r : rows) {
        library_.showTitle(library_.selected());  // empties the list
        for (const std::string& n : r.attachments)
            attach(n, "x");
        choose(r.articleEmpty);
        EXPECT_EQ(action_.isEnabled(), r.enabled) << r.name;
        EXPECT_EQ(action_.isChecked(), r.on) << r.name;
        EXPECT_EQ(view_->viewOn(), r.on) << r.name;
        EXPECT_EQ(editorWidget_.isHidden(), r.on) << r.name;
    }

    // Once per shown title: without a pending change the user's choice stays.
    attach("p.jpg", "x");
    choose(false);
    ASSERT_FALSE(view_->viewOn());
    view_->HtmlViewActionExecute(true, KindPlain);
    bool pending = false;
    view_->chooseView(&action_, pending, true, KindPlain);
    EXPECT_TRUE(view_->viewOn());
}

}  // namespace
}  // namespace ovk
