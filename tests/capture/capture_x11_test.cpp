// The clipboard monitor on a real X server (run by capture_xvfb.sh): what other programs
// copy (xclip, or a peer that copies like a browser) lands in the library as chosen.
#include "tests/capture/capture_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>

namespace ovk {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs only on the xcb platform; the clipboard monitor is switched on through clipboardAction
// before each test.
class ClipboardX11Test : public CaptureTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (capture_xvfb.sh)";
        CaptureTest::SetUp();
        form_->action(QStringLiteral("clipboardAction"))->setChecked(true);
    }
    // Each peer is killed and waited for here so that none goes on holding the clipboard into the
    // next test.
    void TearDown() override {
        for (QProcess* p : peers_) {
            p->kill();
            p->waitForFinished();
        }
        CaptureTest::TearDown();
    }

    // Copies `bytes` with xclip as `type` and waits until the editor sees the change.
    void xclip(const std::string& bytes, const char* type = nullptr) {
        QProcess p;
        // The spy is armed before xclip starts so that the change cannot be missed.
        expectChange();
        QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard")};
        if (type)
            args << QStringLiteral("-t") << QLatin1String(type);
        p.start(QStringLiteral("xclip"), args);
        ASSERT_TRUE(p.waitForStarted());
        p.write(bytes.data(), qint64(bytes.size()));
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(10000));  // xclip stays behind, holding the data
        settle();
    }
    // Copies like a browser, from a process of its own.
    void peer(const std::string& text, const std::string& html, const std::string& source) {
        const fs::path file = dir_ / "fragment.html";
        std::ofstream(file, std::ios::binary) << html;
        // The peer keeps running so that it goes on owning the clipboard; it is parented to the
        // form and killed in TearDown.
        auto* p = new QProcess(form_.get());
        peers_.push_back(p);
        expectChange();
        p->start(QString::fromUtf8(OVK_BINARY_DIR "/bin/capture_clipboard_peer"),
                 {QStringLiteral("--text"), QString::fromStdString(text), QStringLiteral("--html"),
                  QString::fromStdString(file.string()), QStringLiteral("--source"),
                  QString::fromStdString(source)});
        // The peer prints "ready" only after setting the clipboard, so any output means the data
        // is there.
        ASSERT_TRUE(p->waitForReadyRead(10000));
        settle();
    }
    // Lets the change notice arrive and a capture run.
    // Watches for the change of the clipboard that the next copy makes.
    void expectChange() {
        // The spy records every changed signal with its clipboard mode as the first argument.
        changes_ = std::make_unique<QSignalSpy>(QGuiApplication::clipboard(), &QClipboard::changed);
    }
    // Waits until the editor has seen that change: a capture runs as it arrives.
    void settle() {
        ASSERT_TRUE(changes_);
        const auto arrived = [this] {
            // Only a change of QClipboard::Clipboard counts; changes of the selection are ignored.
            return std::any_of(changes_->begin(), changes_->end(), [](const QList<QVariant>& mode) {
                return mode.first().value<QClipboard::Mode>() == QClipboard::Clipboard;
            });
        };
        EXPECT_TRUE(QTest::qWaitFor(arrived, 10000)) << "the clipboard did not change";
        changes_.reset();
        // Processing events lets work queued after the notice run before the test looks at the
        // outline.
        QCoreApplication::processEvents();
    }
    // Creates only the picture; the index.html named by the returned address is not written.
    std::string localPage() {
        fs::create_directories(dir_ / "site" / "pics");
        std::ofstream(dir_ / "site" / "pics" / "a.png", std::ios::binary) << "PNG";
        return "file://" + (dir_ / "site" / "index.html").string();
    }

    std::vector<QProcess*> peers_;
    std::unique_ptr<QSignalSpy> changes_;
};

// 200 bytes with no line break give a 50-byte title and the whole text as the article. With
// GuardCreateStyle 1 and B selected, the next copy goes under B, its LFs stored as CRLF and its
// leading break kept.
TEST_F(ClipboardX11Test, CopiedTextBecomesATitleByTheTitleRules) {
    xclip(std::string(200, 'x'));
    EXPECT_EQ(outline(), (Lines{std::string(50, 'x'), "A", "  A1", "B"}));
    EXPECT_EQ(edit()->save(), std::string(200, 'x'));

    form_->settings().GuardCreateStyle = 1;
    select("B");
    xclip("\n  Child title\nsecond line");
    EXPECT_EQ(outline(), (Lines{std::string(50, 'x'), "A", "  A1", "B", "  Child title"}));
    EXPECT_EQ(edit()->save(), "\r\n  Child title\r\nsecond line");
}

// With SaveClipAlert on, a copy opens the choice dialog; checking Dontask turns SaveClipAlert off.
TEST_F(ClipboardX11Test, ChoiceDialogPlacesBelowAndCanStopAsking) {
    form_->settings().SaveClipAlert = true;
    select("A1");
    answerChoice([](TSelectDropForm& d) {
        EXPECT_FALSE(d.SaveChecked2->isEnabled());  // text only
        d.SelectButton[PlaceLastSibling]->click();
        d.Dontask->setChecked(true);
        return true;
    });
    xclip("Below");
    EXPECT_TRUE(answered_);
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "  Below", "B"}));
    EXPECT_FALSE(form_->settings().SaveClipAlert);
}

// A copy made in the editor itself is ignored at first; once DontGuardLocal is false it is stored,
// here at the top of the outline even with B selected.
TEST_F(ClipboardX11Test, CopyInsideTheEditorIsCapturedOnlyWhenLocalCopiesAreWatched) {
    edit()->setText(QStringLiteral("Own words"));
    edit()->select(0, 9);
    expectChange();
    edit()->copy();
    settle();
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "B"}));

    form_->settings().DontGuardLocal = false;
    select("B");
    edit()->setText(QStringLiteral("Own words again"));
    edit()->select(0, 15);
    expectChange();
    edit()->copy();
    settle();
    EXPECT_EQ(outline(), (Lines{"Own words again", "A", "  A1", "B"}));
}

// With only text/html on offer, the text choice makes a title from the fragment's text without its
// tags; with SelectDropStyle 1 the page is stored and its title tag names the title.
TEST_F(ClipboardX11Test, FragmentCopiedAsHtmlOnly) {
    // Text choice: the fragment's text.
    xclip("<p>Only <b>html</b></p>", "text/html");
    EXPECT_EQ(outline(), (Lines{"Only html", "A", "  A1", "B"}));
    // Page choice: a web-page title with the page.
    form_->settings().SelectDropStyle = 1;
    xclip("<title>Web</title><p>Page</p>", "text/html");
    EXPECT_EQ(selected()->text.str(), "Web");
    EXPECT_EQ(selected()->icon, IconHtml);
    EXPECT_EQ(attachmentNames(), (Lines{"noname.htm"}));
}

// The peer gives the page's address as text/x-moz-url-priv, which makes the fragment a local page
// whose pictures may be read.
TEST_F(ClipboardX11Test, LocalPagePictureStoredOnceAndBaseRemoved) {
    form_->settings().SelectDropStyle = 1;
    peer("Pics", "<title>Pics</title><base href=\"http://x/\"><img src=\"pics/a.png\"><img src=pics/a.png>",
         localPage());
    ASSERT_EQ(selected()->text.str(), "Pics");
    EXPECT_EQ(attachmentNames(), (Lines{"noname.htm", "a.png"}));
    EXPECT_EQ(attachmentContent("a.png"), "PNG");
    const std::string page = attachmentContent("noname.htm");
    EXPECT_EQ(page.find("<base"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"a.png\"><img src=a.png>"), std::string::npos);
}

// With a web source, neither an absolute file address nor a relative path climbing out is read.
TEST_F(ClipboardX11Test, FragmentFromTheWebStoresNoLocalFile) {
    form_->settings().SelectDropStyle = 1;
    peer("x", "<img src=\"file:///etc/passwd\"><img src=\"../../etc/passwd\">",
         "http://example.org/a/page.html");
    EXPECT_EQ(selected()->icon, IconHtml);
    EXPECT_EQ(attachmentNames(), (Lines{"noname.htm"}));
}

// With the monitor off the clipboard still changes but nothing is stored; in a read-only library
// the structure is not even marked dirty.
TEST_F(ClipboardX11Test, NothingIsStoredWithTheMonitorOffOrARead_onlyLibrary) {
    form_->action(QStringLiteral("clipboardAction"))->setChecked(false);
    xclip("Not wanted");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Not wanted");  // the change was seen
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "B"}));

    form_->action(QStringLiteral("clipboardAction"))->setChecked(true);
    reopen(false);
    xclip("Still not wanted");
    EXPECT_EQ(outline(), (Lines{"A", "  A1", "B"}));
    EXPECT_FALSE(form_->library().library()->StructureDirty);
}

}  // namespace
}  // namespace ovk
