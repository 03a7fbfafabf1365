// The Chinese menu of the main window: its commands, keys and enabled rules, the
// compress-spaces dialog, and each tool on plain and RTF articles, on the whole article or
// the selection, as one undo step.
#include "editor/chinese_commands.h"

#include "base/codec.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/title_tree_model.h"
#include "frame/app_ini.h"
#include "tests/editor/dialog_answers.h"
#include "tests/editor/main_window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

// Failures show the texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace ovk {
namespace {

namespace fs = std::filesystem;

// `utf8` as RTF text: library text with the bytes above ASCII escaped.
std::string rtfText(const std::string& utf8) {
    std::string out;
    for (const char c : utf8ToGbk(utf8)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// "我们 " plain, "发展" bold, " 很快" plain; a blank paragraph; "国家" centred.
std::string sampleRtf() {
    return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0\\fs24 " +
           rtfText("我们 ") + "\\b " + rtfText("发展") + "\\b0 " + rtfText(" 很快") +
           "\\par \\par\\pard\\qc " + rtfText("国家") + "\\par}";
}

class ChineseCommandsTest : public MainWindowTest {
protected:
    ChineseCommandsTest() : MainWindowTest("chinese_") {}

    void makeForm(std::unique_ptr<TAppIni> settings) override {
        MainWindowTest::makeForm(std::move(settings));
        form_->resize(900, 600);
        edit_ = form_->richEdit();
    }
    // A saved library with the title "T" holding `bytes` (RTF or plain), opened and "T"
    // selected.
    void openArticle(const std::string& bytes, bool rtf = false, bool writable = true) {
        const std::string path = (dir_ / "c.ovk").string();
        form_->library().create(path, "", "");
        form_->selectTitle(form_->treeModel()->insertTitle(nullptr, -1, "T", kNeverStored, IconText));
        button(rtf ? "RtfSpeedBtn" : "PlainTxtSpeedBtn")->click();
        edit_->load(bytes);
        edit_->setModified(true);
        form_->SaveLibrary();
        form_->CloseLibrary();
        ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), writable));
        form_->selectTitle(form_->library().tree()->nodeAt(0));
        form_->ActionListUpdate();
    }
    void openText(const QString& text) { openArticle(utf8ToGbk(text.toStdString())); }
    QToolButton* button(const char* name) { return form_->findChild<QToolButton*>(name); }
    QAction* action(const char* name) { return form_->action(QLatin1String(name)); }
    // Runs a command and checks that one undo brings the article back.
    void runUndoable(const char* command) {
        const std::string before = edit_->save();
        action(command)->trigger();
        ASSERT_NE(edit_->save(), before) << command << " changed nothing";
        edit_->undo();
        EXPECT_EQ(edit_->save(), before) << command;
        edit_->redo();
    }
    // Answers the compress-spaces dialog: the two boxes, then OK, or Cancel.
    void answerCompress(DialogAnswers& answers, bool words, bool lines, bool ok = true) {
        answers.push([=](QWidget* w) {
            ASSERT_EQ(w->objectName(), QStringLiteral("CompressForm"));
            w->findChild<QCheckBox*>(QStringLiteral("CompressWord"))->setChecked(words);
            w->findChild<QCheckBox*>(QStringLiteral("CompressLine"))->setChecked(lines);
            w->findChild<QPushButton*>(ok ? QStringLiteral("OkSpeedButton")
                                          : QStringLiteral("CancelSpeedButton"))
                ->click();
        });
    }
    // The article's characters as "B" where bold, "." elsewhere.
    std::string boldMarks() {
        std::string marks;
        for (int i = 0; i < edit_->length(); ++i) {
            edit_->select(i, 1);
            marks += edit_->isBold() ? 'B' : '.';
        }
        return marks;
    }
    bool centredAt(int position) {
        edit_->select(position, 0);
        return (edit_->paragraphAlignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
    }

    TRichEdit* edit_ = nullptr;
};

TEST_F(ChineseCommandsTest, MenuKeysAndEnabledRules) {
    auto* menu = form_->findChild<QMenu*>(QStringLiteral("ChineseMenuItem"));
    ASSERT_NE(menu, nullptr);
    QStringList order;
    for (QAction* a : menu->actions())
        order << (a->isSeparator() ? QStringLiteral("-")
                                   : a->objectName() + u' ' + a->shortcut().toString());
    EXPECT_EQ(order, (QStringList{"DelSpaceAction F4", "CParaAction F6", "DParaAction ", "-",
                                  "BigToGbAction F7", "GbToBigAction F8", "HztoGbAction "}));
    EXPECT_FALSE(action("DParaAction")->isVisible());
    EXPECT_EQ(action("GbToBigAction")->text(), QStringLiteral("Gb --> Big5(&G)"));
    EXPECT_EQ(action("DelSpaceAction")->statusTip(), QStringLiteral("压缩当前文本中汉字间的空格"));
    auto* chineseButton = form_->findChild<QToolBar*>(QStringLiteral("MenuToolBar"))
                              ->findChild<QToolButton*>(QStringLiteral("ChineseToolbutton"));
    ASSERT_NE(chineseButton, nullptr);
    EXPECT_EQ(chineseButton->defaultAction(), menu->menuAction());

    const char* const article[] = {"DelSpaceAction", "BigToGbAction", "GbToBigAction",
                                   "HztoGbAction"};
    auto expectEnabled = [&](bool whole, bool join) {
        form_->ActionListUpdate();
        for (const char* name : article)
            EXPECT_EQ(action(name)->isEnabled(), whole) << name;
        EXPECT_EQ(action("CParaAction")->isEnabled(), join);
    };
    expectEnabled(false, false);  // no library
    openText(QStringLiteral("一二三"));
    expectEnabled(true, false);
    edit_->select(0, 2);
    expectEnabled(true, true);
    action("ReadOnlyAction")->setChecked(true);
    expectEnabled(false, false);
    action("ReadOnlyAction")->setChecked(false);
    form_->CloseLibrary();
    openArticle("text", false, /*writable=*/false);
    edit_->select(0, 2);
    expectEnabled(false, false);
}

TEST_F(ChineseCommandsTest, CompressSpacesAndBlankLinesAsOneStep) {
    const QString text = QStringLiteral("中 文 abc def\n \t \nx\n");
    openText(text);
    form_->settings().DelSpaceBetweenWord = false;
    {
        DialogAnswers answers;
        answerCompress(answers, true, true);
        runUndoable("DelSpaceAction");
    }
    EXPECT_EQ(edit_->text(), QStringLiteral("中文abc def\nx"));
    EXPECT_EQ(edit_->caretLine(), 0);
    // The dialog keeps its choices; Cancel changes nothing.
    EXPECT_TRUE(form_->settings().DelSpaceBetweenWord);
    EXPECT_TRUE(form_->settings().DelSpaceBetweenLine);
    edit_->undo();
    {
        DialogAnswers answers;
        answerCompress(answers, false, false, /*ok=*/false);
        action("DelSpaceAction")->trigger();
    }
    EXPECT_EQ(edit_->text(), text);
    EXPECT_TRUE(form_->settings().DelSpaceBetweenWord);
    // Only the lines.
    {
        DialogAnswers answers;
        answerCompress(answers, false, true);
        runUndoable("DelSpaceAction");
    }
    EXPECT_EQ(edit_->text(), QStringLiteral("中 文 abc def\nx"));
}

TEST_F(ChineseCommandsTest, JoinsTheSelectionOnly) {
    openText(QStringLiteral("前言\n第一行\n第二行\n后记"));
    edit_->select(3, 7);  // "第一行", the line break, "第二行"
    form_->ActionListUpdate();
    action("CParaAction")->trigger();
    EXPECT_EQ(edit_->text(), QStringLiteral("前言\n第一行第二行\n后记"));
    EXPECT_EQ(edit_->selectionLength(), 0);
    EXPECT_EQ(edit_->selectionStart(), 9);  // behind the joined text
    edit_->undo();
    EXPECT_EQ(edit_->text(), QStringLiteral("前言\n第一行\n第二行\n后记"));
}

TEST_F(ChineseCommandsTest, ConvertsGbBig5AndHzAsCharacters) {
    openText(QStringLiteral("中文为众，ā abc"));
    runUndoable("GbToBigAction");
    // The characters of Big5 "中文" A4 A4 A4 E5; a character Big5 lacks stays.
    EXPECT_EQ(edit_->text(), QStringLiteral("中文為眾，ā abc"));
    EXPECT_EQ(fromUtf8(edit_->text().left(2).toStdString(), 950), "\xA4\xA4\xA4\xE5");
    runUndoable("BigToGbAction");
    EXPECT_EQ(edit_->text(), QStringLiteral("中文为众，ā abc"));

    // A Big5 text stored as it was: it shows as other characters until converted.
    form_->CloseLibrary();
    openArticle(fromUtf8("中華民國的電腦軟體\r\n妳好", 950));
    EXPECT_NE(edit_->text(), QStringLiteral("中華民國的電腦軟體\n妳好"));
    runUndoable("BigToGbAction");
    EXPECT_EQ(edit_->text(), QStringLiteral("中华民国的电脑软体\n妳好"));
    EXPECT_EQ(edit_->save(), utf8ToGbk("中华民国的电脑软体\r\n妳好"));

    form_->CloseLibrary();
    openText(QStringLiteral("A~{<:Ky~}B ~{x"));
    runUndoable("HztoGbAction");
    EXPECT_EQ(edit_->text(), QStringLiteral("A己所B ~{x"));
}

TEST_F(ChineseCommandsTest, RtfArticleKeepsItsFormatting) {
    openArticle(sampleRtf(), /*rtf=*/true);
    ASSERT_EQ(edit_->text(), QStringLiteral("我们 发展 很快\n\n国家"));
    ASSERT_EQ(boldMarks(), "...BB.......");
    runUndoable("GbToBigAction");
    EXPECT_EQ(edit_->text(), QStringLiteral("我們 發展 很快\n\n國家"));
    EXPECT_EQ(boldMarks(), "...BB.......");
    EXPECT_TRUE(centredAt(10));

    {
        DialogAnswers answers;
        answerCompress(answers, true, true);
        runUndoable("DelSpaceAction");
    }
    EXPECT_EQ(edit_->text(), QStringLiteral("我們發展很快\n國家"));
    EXPECT_EQ(boldMarks(), "..BB.....");
    // The blank paragraph went, not the formats of the paragraphs around it.
    EXPECT_FALSE(centredAt(0));
    EXPECT_TRUE(centredAt(8));
}

}  // namespace
}  // namespace ovk
