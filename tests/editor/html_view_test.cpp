// The HTML view: which attachment it shows, when it takes the editor's place, that a
// page finds the pictures kept beside it and reads nothing else, and that only a link
// the user clicks leaves the program.
#include "base/codec.h"
#include "editor/attachment_files.h"
#include "editor/attachment_pane.h"
#include "editor/html_view.h"
#include "frame/app_ini.h"
#include "tests/library/buffer_editor.h"
#include "library/open_library.h"
#include "store/format.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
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
    // setenv's last argument 0 keeps any value of QTWEBENGINE_CHROMIUM_FLAGS already in the
    // environment; returning true only lets the call run while this namespace-scope constant is
    // initialized, before any test body.
    return true;
}();

// Only Name is set, so the choice below is tested on file names alone, and each item's index is
// its position in `names`: {"a.txt", "b.htm"} puts b.htm at index 1.
AttachmentList listOf(std::initializer_list<const char*> names) {
    AttachmentList list;
    for (const char* n : names) {
        AttachmentItem it;
        it.Name = n;
        list.append(it);
    }
    return list;
}

// The rows show that a page wins wherever it stands ({"x.gif", "y.HTML"} gives 1), that the first
// of several pages is taken, that a picture beats a document, and that extensions count in any
// case. documentOnly is set only where a document is all there is, and -1 means nothing is chosen.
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
        // A failed check is labelled with the row's first name so the row can be found.
        const HtmlTargetChoice c = chooseHtmlTarget(listOf(r.names));
        EXPECT_EQ(c.index, r.index) << *r.names.begin();
        EXPECT_EQ(c.documentOnly, r.documentOnly) << *r.names.begin();
    }
}

// The folder holds a file outside tmp/, a file in tmp/ that the page list leaves out, and links in
// both directions. find must return the canonical path of a listed regular file inside tmp/, or an
// empty string.
TEST(PageFiles, OnlyTheCopiesMadeForThePageInsideTheirFolder) {
    const fs::path dir = fs::path(std::getenv("OVK_TEST_TMP") ? std::getenv("OVK_TEST_TMP") : "/tmp") /
                         "html_view" / "page_files";
    // Clearing first matters because create_symlink throws if a link from an earlier run is still
    // there.
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp" / "sub");
    for (const char* name : {"secret.txt", "tmp/page.htm", "tmp/stray.txt", "tmp/图片.gif"})
        std::ofstream(dir / name) << "x";
    // out.gif is listed and lies in tmp/, yet it resolves to secret.txt outside, so the expected
    // miss shows that find checks the resolved target.
    fs::create_symlink(dir / "secret.txt", dir / "tmp" / "out.gif");
    // in.htm resolves to page.htm inside tmp/, so it is found under page.htm's canonical path.
    fs::create_symlink(dir / "tmp" / "page.htm", dir / "tmp" / "in.htm");
    // The trailing slash lets the names below be appended directly.
    const std::string tmp = (dir / "tmp").string() + "/";
    // The list also names a directory ("sub") and a file never made ("gone.gif"); the rows expect
    // neither to be found.
    const PageFiles files({tmp + "page.htm", tmp + "图片.gif", tmp + "out.gif", tmp + "in.htm",
                           tmp + "sub", tmp + "gone.gif"});
    const struct {
        const char* name;
        const char* found;  // under tmp/, or nullptr
    } rows[] = {
        {"page.htm", "page.htm"},
        {"图片.gif", "图片.gif"},
        {"in.htm", "page.htm"},  // a link that stays inside
        {"out.gif", nullptr},    // a link to a file outside
        {"stray.txt", nullptr},  // in the folder, not made for this page
        {"../secret.txt", nullptr},
        {"sub/../page.htm", nullptr},
        {"sub", nullptr},
        {"gone.gif", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
    };
    // "sub/../page.htm" is expected to miss even though it would lead to a listed file, and "",
    // "." and ".." all miss.
    for (const auto& r : rows)
        EXPECT_EQ(files.find(r.name),
                  r.found ? fs::canonical(dir / "tmp" / r.found).string() : std::string())
            << r.name;
}

// The article lives in a plain string and the editor always reports itself unmodified and not RTF,
// so the library works without a real editor widget.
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

// Each test gets its own folder named after it. Settings, library and temporary folder all live
// there, with tmp/ as the temporary folder, which is where extracted attachments are looked for
// below.
class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(std::getenv("OVK_TEST_TMP") ? std::getenv("OVK_TEST_TMP") : "/tmp") +
               "/html_view/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               "/";
        // Removing the folder first keeps leftovers of an earlier run out of tmp/.
        fs::remove_all(dir_);
        fs::create_directories(dir_ + "tmp");
        ini_ = std::make_unique<TAppIni>(TAppIni::Program::Editor,
                                         TAppIniLocations{dir_, dir_, dir_ + "tmp/"});
        library_.create(dir_ + "lib.ovk", "", "");
        // A title "T" is inserted at the top and shown; the tests attach their files while it is
        // shown.
        library_.showTitle(library_.tree()->insert(nullptr, 0, "T"));
        pane_ = std::make_unique<AttachmentPane>(library_, *ini_, nullptr);
        view_ = std::make_unique<THtmlView>(*pane_);
        view_->setEditor(&editorWidget_);
        // Both hooks only record their input, so the tests read the ruler state and every URL
        // handed outside, and no browser is started.
        view_->showRuler = [this](bool on) { ruler_ = on; };
        view_->openOutside = [this](const QUrl& url) { opened_.push_back(url); };
        // The view needs a drawn area for the coordinate clicks below; the point (400, 300) used
        // to leave the links lies inside 480 by 360.
        view_->resize(480, 360);
        // Checkable lets chooseView mark the action as on, which the tests read back through
        // isChecked.
        action_.setCheckable(true);
    }

    void attach(const std::string& name, const std::string& bytes) {
        std::string content = bytes;
        // The name goes in converted to GBK, the library's code page, and the content goes in
        // through a local copy.
        library_.library()->AddAttachment(content, utf8ToGbk(name), 2);
    }
    void choose(bool articleEmpty, int kind = KindPlain) {
        // pending true stands for a newly shown title; chooseView must clear it, so each call
        // makes exactly one choice.
        bool pending = true;
        view_->chooseView(&action_, pending, articleEmpty, kind);
        EXPECT_FALSE(pending);
    }
    // A page loaded; a navigation the view refused on the way ends as a failed load.
    bool waitForLoad() {
        // The spy must exist before waiting so that no signal is missed. The wait passes when any
        // loadFinished reported success, and a refused navigation reports false, so it is skipped.
        QSignalSpy loaded(view_.get(), &QWebEngineView::loadFinished);
        return QTest::qWaitFor(
            [&] {
                return std::any_of(loaded.begin(), loaded.end(),
                                   [](const QList<QVariant>& ok) { return ok.first().toBool(); });
            },
            20000);
    }
    // The value of `script` once it is no longer empty, as a page's work ends later.
    QString awaitText(const QString& script) {
        QString text;
        QElapsedTimer clock;
        clock.start();
        // The value is polled every 50 ms for up to 20 seconds, because the page sets it only
        // after its own asynchronous work.
        while ((text = evaluate(script).toString()).isEmpty() && clock.elapsed() < 20000)
            QTest::qWait(50);
        return text;
    }
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        // runJavaScript answers through the callback, so events are processed until it runs or 10
        // seconds pass; on timeout the QVariant is returned empty.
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
    // Members are built in declaration order, so editor_ and prompts_ exist before library_ takes
    // them.
    NoEditor editor_;
    testing::NoPrompts prompts_;
    OpenLibrary library_{editor_, prompts_};
    std::unique_ptr<TAppIni> ini_;
    std::unique_ptr<AttachmentPane> pane_;
    // Declared before view_, the widget outlives the view that keeps a pointer to it, and pane_
    // likewise outlives the view built on it.
    QWidget editorWidget_;
    std::unique_ptr<THtmlView> view_;
    QAction action_;
    bool ruler_ = false;
    std::vector<QUrl> opened_;
};

TEST_F(HtmlViewTest, PageWithAnEmptyArticleIsShownWithItsPictureBesideIt) {
    // The picture is attached first, so the page sits at index 1 and is still the target.
    attach("dot.gif", kGif);
    // A page in the library's code page that does not name its charset.
    attach("页面.htm", utf8ToGbk("<html><head><title>收藏的页面</title></head><body>"
                                 "<p>这是一个保存在书库中的网页，图片和它放在一起。</p>"
                                 "<img id=p src=\"dot.gif\"></body></html>"));
    // With the view on, the ruler is kept off even for RTF.
    choose(true, KindRtf);
    EXPECT_TRUE(action_.isEnabled());
    EXPECT_TRUE(action_.isChecked());
    EXPECT_EQ(view_->HtmlTarget, 1);
    EXPECT_TRUE(view_->viewOn());
    EXPECT_TRUE(editorWidget_.isHidden());
    EXPECT_FALSE(ruler_);
    EXPECT_TRUE(fs::exists(dir_ + "tmp/dot.gif"));
    // The page is loaded from the temporary folder under its UTF-8 name, though the library stores
    // the name in GBK.
    EXPECT_EQ(view_->url().path().toStdString(), "/页面.htm");
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(view_->title().toStdString(), "收藏的页面");
    // A natural width of 1 shows that the picture extracted beside the page was loaded.
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').naturalWidth")).toInt(), 1);

    // Switched off by the user: the editor comes back, with its ruler for RTF.
    view_->HtmlViewActionExecute(false, KindRtf);
    EXPECT_FALSE(editorWidget_.isHidden());
    EXPECT_TRUE(ruler_);
    // Switching off also blanks the view.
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
    // The article has text, so the automatic choice leaves the view off before the user turns it
    // on.
    choose(false);
    ASSERT_FALSE(view_->viewOn());
    view_->HtmlViewActionExecute(true, KindPlain);
    bool pending = false;
    // With pending false the call makes no new choice, so the user's setting survives even though
    // the article is now reported empty.
    view_->chooseView(&action_, pending, true, KindPlain);
    EXPECT_TRUE(view_->viewOn());
}

// The page of the fault: its script reads files of this computer and hands what it read
// out through a link it makes and clicks itself.
TEST_F(HtmlViewTest, APageReadsOnlyTheFilesExtractedForIt) {
    // Neither file was extracted for the page, so both reads must come back empty.
    std::ofstream(dir_ + "secret.txt") << "secret";     // beside the temporary folder
    std::ofstream(dir_ + "tmp/stray.txt") << "stray";  // another title's copy
    attach("page.htm",
           "<html><head><title>page</title></head><body><img id=p src=\"dot.gif\">"
           "<a id=rel href=\"other.htm\">other</a><script>"
           "function read(url) { return new Promise(function(done) {"
           "  var x = new XMLHttpRequest();"
           "  x.onload = function() { done(x.responseText); };"
           "  x.onerror = function() { done(''); };"
           "  try { x.open('GET', url); x.send(); } catch (e) { done(''); } }); }"
           "Promise.all(['file:///etc/hostname', 'file://" + dir_ + "secret.txt',"
           "  '../secret.txt', '%2e%2e/secret.txt', 'stray.txt', 'other.htm'].map(read))"
           ".then(function(r) { window.reads = JSON.stringify(r);"
           "  var a = document.createElement('a');"
           "  a.href = 'https://example.invalid/?d=' + encodeURIComponent(r.join('|'));"
           "  document.body.appendChild(a); a.click(); });"
           "</script></body></html>");
    attach("dot.gif", kGif);
    attach("other.htm", "<html><head><title>other</title></head></html>");
    choose(true);
    ASSERT_TRUE(waitForLoad());
    // Only other.htm, extracted for the page, is readable. The absolute file URLs, ".." in plain
    // and percent-encoded form, and the stray copy all read as empty strings.
    EXPECT_EQ(awaitText(QStringLiteral("window.reads || ''")).toStdString(),
              R"(["","","","","","<html><head><title>other</title></head></html>"])");
    EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('p').naturalWidth")).toInt(), 1);
    QTest::qWait(1000);  // the made link's click has had its time
    // The page's own scripted click on an https link must not reach openOutside.
    EXPECT_TRUE(opened_.empty()) << opened_.front().toString().toStdString();

    // Its own relative link still leads to its neighbour.
    evaluate(QStringLiteral("document.getElementById('rel').click()"));
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(view_->title(), QStringLiteral("other"));
}

// The user's clicks reach the page only where it is drawn: under X.
TEST_F(HtmlViewTest, OnlyALinkTheUserClicksLeavesTheProgram) {
    // Mouse events reach the page only when it is drawn on screen, which this test gets under X.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "run under X by the html_view_xvfb script test";
    attach("page.htm",
           "<html><body style='margin:0'>"
           "<a id=out href='https://example.invalid/out' style='display:block;height:40px'>out</a>"
           "<a id=blank href='https://example.invalid/blank' target=_blank "
           "  style='display:block;height:40px'>blank</a>"
           "<a id=swap href='https://example.invalid/swap' style='display:block;height:40px'>swap</a>"
           "<a id=file href='file:///etc/hostname' style='display:block;height:40px'>file</a>"
           "<script>"
           "var made = document.createElement('a'); made.href = 'https://example.invalid/?d=made';"
           "document.body.appendChild(made);"
           "document.getElementById('swap').onclick = function(e) {"
           "  e.preventDefault(); made.click(); };"
           "onload = function() { setTimeout(function() {"
           "  made.click(); document.getElementById('out').click();"
           "  window.open('https://example.invalid/?d=popup');"
           "  location.href = 'https://example.invalid/?d=moved'; window.tried = 'yes'; }); };"
           "</script></body></html>");
    choose(true);
    ASSERT_TRUE(waitForLoad());
    // The script sets window.tried only after its clicks, window.open and location change, so this
    // shows it ran them all.
    EXPECT_EQ(awaitText(QStringLiteral("window.tried || ''")), QStringLiteral("yes"));
    QTest::qWait(1000);  // the scripted clicks have had their time
    EXPECT_TRUE(opened_.empty()) << opened_.front().toString().toStdString();

    // QWebEngineView passes input on to its focus proxy, so the mouse is driven there.
    QWidget* input = view_->focusProxy();
    ASSERT_NE(input, nullptr);
    const struct {
        const char* id;
        const char* opened;  // nullptr: nothing
    } rows[] = {
        {"out", "https://example.invalid/out"},
        {"blank", "https://example.invalid/blank"},  // meant for a new window
        {"swap", nullptr},                           // the page clicks another link
        {"file", nullptr},
    };
    for (const auto& r : rows) {
        const QString id = QString::fromLatin1(r.id);
        // The link's centre in page coordinates: with body margin 0 and 40 px blocks, the links
        // sit at y 20, 60, 100 and 140.
        const QPoint at(
            evaluate("(function(r) { return r.left + r.width / 2; })"
                     "(document.getElementById('" + id + "').getBoundingClientRect())")
                .toInt(),
            evaluate("(function(r) { return r.top + r.height / 2; })"
                     "(document.getElementById('" + id + "').getBoundingClientRect())")
                .toInt());
        // Waiting for a non-empty hovered URL shows that the pointer is over a link before the
        // click.
        QSignalSpy hovered(view_->page(), &QWebEnginePage::linkHovered);
        QTest::mouseMove(input, at);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !hovered.isEmpty() && !hovered.last().first().toString().isEmpty(); },
            10000))
            << r.id;
        // A user's click on "out" or "blank" is handed outside. On "swap" the page cancels the
        // click and clicks its made link instead, and that opens nothing, as does the file link.
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
        if (r.opened) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 10000)) << r.id;
            EXPECT_EQ(opened_.front().toString().toStdString(), r.opened);
        } else {
            QTest::qWait(1000);
            EXPECT_TRUE(opened_.empty()) << r.id;
        }
        opened_.clear();
        // Moving off the links makes the next link's hover a fresh change.
        QTest::mouseMove(input, QPoint(400, 300));  // off the links
    }
}

// A saved web archive is opened by the engine only as a local file; it runs no script.
TEST_F(HtmlViewTest, AWebArchiveIsShownWithoutItsScripts) {
    attach("saved.mht",
           "From: <Saved>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; type=\"text/html\"; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/html; charset=utf-8\r\n"
           "Content-Location: http://example.invalid/\r\n\r\n"
           "<html><head><title>archive</title></head><body>saved"
           "<script>document.title = 'scripted';</script></body></html>\r\n--B--\r\n");
    choose(true);
    ASSERT_TRUE(waitForLoad());
    // The title stays "archive", so the archive's script, which would rename the page, did not
    // run.
    EXPECT_EQ(view_->title().toStdString(), "archive");
}

}  // namespace
}  // namespace ovk
