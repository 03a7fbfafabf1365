// The article editor's text operations: find, wrapped lines, undo limit, modified flag,
// protected text.
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "base/codec.h"
#include "editor/rich_edit.h"

namespace ovk {
namespace {

// Each test gets a fresh TRichEdit, sized 300 by 200 and shown so that it lays out its text; the
// 300-pixel width is what makes the long paragraphs in LinesAreTheWrappedLines wrap.
class RichEditText : public ::testing::Test {
protected:
    void SetUp() override {
        edit.resize(300, 200);
        edit.show();
    }
    TRichEdit edit;
};

TEST_F(RichEditText, HasItsComponentName) { EXPECT_EQ(edit.objectName(), "RichEdit"); }

// One case for TRichEdit::find: start and length bound the search in character positions, with
// length -1 meaning to the end of the text, and expected is the position of the first match or -1.
struct FindRow {
    const char* name;
    const char* text;  // UTF-8, "\n" between paragraphs
    const char* what;
    // A match counts only if it ends inside start..start+length: in "xxabc" the match at 2 ends at
    // 5, so length 4 gives -1 and length 5 gives 2.
    int start, length;
    bool matchCase, wholeWord;
    int expected;
};

// Positions count QString characters, a paragraph end counting as one: in "ab\ncd", "cd" is at 3,
// and the needle's CR LF in "b\r\nc" matches the single paragraph end that "ab\r\ncd" becomes,
// giving 1. With whole words on, "concat" is skipped and the next "cat" at 11 is found, while "_"
// joins "a_cat" into one word so the hit is at 6.
TEST_F(RichEditText, FindHonoursRangeCaseAndWholeWords) {
    const FindRow rows[] = {
        {"plain", "one two three", "two", 0, -1, false, false, 4},
        {"case ignored", "One TWO three", "two", 0, -1, false, false, 4},
        {"case kept", "One TWO two", "two", 0, -1, true, false, 8},
        {"case kept, none", "One TWO", "two", 0, -1, true, false, -1},
        {"starts at start", "ab ab ab", "ab", 1, -1, false, false, 3},
        {"match must end inside length", "xxabc", "abc", 0, 4, false, false, -1},
        {"match ending at length", "xxabc", "abc", 0, 5, false, false, 2},
        {"whole word skips inside words", "cat concat cat", "cat", 1, -1, false, true, 11},
        {"whole word, underscore joins", "a_cat cat", "cat", 0, -1, false, true, 6},
        {"whole word at ends", "cat", "cat", 0, -1, false, true, 0},
        {"whole word, none", "cats", "cat", 0, -1, false, true, -1},
        {"second paragraph counts the paragraph end", "ab\ncd", "cd", 0, -1, false, false, 3},
        {"across a paragraph end", "ab\r\ncd", "b\r\nc", 0, -1, false, false, 1},
        {"Chinese", "\xe6\x88\x91\xe4\xbb\xac\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87",
         0, -1, false, false, 2},
        {"Chinese whole word between ideographs",
         "\xe6\x88\x91\xe4\xb8\xad\xe6\x96\x87\xe8\xaf\xbe", "\xe4\xb8\xad\xe6\x96\x87", 0, -1,
         false, true, 1},
        {"no character from the bytes of two", "中文", "形", 0, -1, false, false, -1},
        {"no letter from a byte of a character", "镕", "f", 0, -1, false, false, -1},
        {"no letter from a byte of a character, case kept", "镕", "F", 0, -1, true, false, -1},
        {"empty needle", "abc", "", 0, -1, false, false, -1},
        {"start past the end", "abc", "a", 10, -1, false, false, -1},
    };
    // Each row replaces the whole text with setText, so no row sees an earlier row's text; a
    // failure is tagged with the row's name.
    for (const FindRow& r : rows) {
        edit.setText(QString::fromUtf8(r.text));
        EXPECT_EQ(edit.find(QString::fromUtf8(r.what), r.start, r.length, r.matchCase,
                            r.wholeWord),
                  r.expected)
            << r.name;
    }
}

TEST_F(RichEditText, PositionsIndexTheText) {
    // A trailing CR LF pair still adds an empty paragraph each time: "ab\r\n\r\n" keeps both ends
    // as "\n\n".
    edit.setText(QStringLiteral("ab\r\n\r\n"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab\n\n")) << "empty last paragraphs count";
    // CR LF and a lone CR each become one "\n", so "ab\ncd\nef" has 8 characters.
    edit.setText(QStringLiteral("ab\r\ncd\ref"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab\ncd\nef"));
    EXPECT_EQ(edit.length(), 8);
    // Start 3 with length 4 covers positions 3 to 6: "cd", the paragraph end and "e".
    edit.select(3, 4);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("cd\ne"));
    EXPECT_EQ(edit.selectionStart(), 3);
    EXPECT_EQ(edit.selectionLength(), 4);
    // Positions 3 to 6 give way to "X", leaving "ab\n" + "X" + "f"; the caret ends at 3 + 1 = 4.
    edit.replaceSelection(QStringLiteral("X"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab\nXf"));
    EXPECT_EQ(edit.selectionStart(), 4);  // behind the inserted text
    // Out-of-range arguments are clamped: start -5 with length 100 selects all 8 characters.
    edit.select(-5, 100);
    EXPECT_EQ(edit.selectionLength(), edit.length());
}

TEST_F(RichEditText, LinesAreTheWrappedLines) {
    QString para;
    // Sixty copies of "word " make a 300-character paragraph, far wider than 300 pixels.
    for (int i = 0; i < 60; ++i) para += QStringLiteral("word ");
    // "short" starts at para.size() + 1 = 301, one past the first paragraph's end.
    edit.setText(para + "\nshort\n" + para);
    const int lines = edit.lineCount();
    ASSERT_GT(lines, 5) << "the long paragraphs must wrap at this width";

    int previous = -1;
    int secondParagraphLine = -1;
    // Line starts must rise strictly, and placing the caret one character into each line must map
    // back to that line and to column 1.
    for (int line = 0; line < lines; ++line) {
        const int first = edit.lineFirstChar(line);
        ASSERT_GT(first, previous) << line;
        previous = first;
        // Only the line that starts at 301 begins the "short" paragraph, so it is remembered for
        // the checks below.
        if (first == para.size() + 1) secondParagraphLine = line;
        // A caret one character into the line is on that line, column 1.
        edit.select(first + 1, 0);
        EXPECT_EQ(edit.caretLine(), line);
        EXPECT_EQ(edit.caretColumn(), 1);
    }
    ASSERT_GT(secondParagraphLine, 1) << "the first paragraph spans several lines";
    EXPECT_EQ(edit.lineText(secondParagraphLine), QStringLiteral("short"));
    // Line numbers outside 0..lines-1, above or below, give -1 instead of a position.
    EXPECT_EQ(edit.lineFirstChar(lines), -1);
    EXPECT_EQ(edit.lineFirstChar(-1), -1);

    // Moving to a line puts the caret on that line's first character: 301 for "short", column 0.
    edit.moveCaretToLine(secondParagraphLine);
    EXPECT_EQ(edit.selectionStart(), para.size() + 1);
    EXPECT_EQ(edit.caretColumn(), 0);
    // A line number past the end is clamped to the last line.
    edit.moveCaretToLine(lines + 10);
    EXPECT_EQ(edit.caretLine(), lines - 1);

    // The line count is taken from the current layout, so widening the editor re-wraps the
    // paragraphs into fewer lines.
    edit.resize(900, 200);
    EXPECT_LT(edit.lineCount(), lines) << "a wider editor wraps less";
}

TEST_F(RichEditText, CaretAtStartIsLineZeroColumnZero) {
    edit.load("first\r\nsecond");
    EXPECT_EQ(edit.caretLine(), 0);
    EXPECT_EQ(edit.caretColumn(), 0);
}

// Each of the 35 one-character insertions is its own undo step. Only kUndoLimit steps are kept, so
// undoing everything stops with the first 35 - 30 = 5 digits, "01234", still in place.
TEST_F(RichEditText, UndoKeepsThirtySteps) {
    edit.load("");
    for (int i = 0; i < 35; ++i) {
        edit.select(edit.length(), 0);
        // The caret goes to the end before each insertion, so the text grows as "0123456789012…",
        // 35 characters.
        edit.replaceSelection(QString::number(i % 10));
    }
    const QString full = edit.text();
    int undone = 0;
    while (edit.canUndo()) {
        edit.undo();
        ++undone;
        // Stops the loop if canUndo never turns false.
        ASSERT_LE(undone, 35);
    }
    EXPECT_EQ(undone, TRichEdit::kUndoLimit);
    EXPECT_EQ(edit.text(), QStringLiteral("01234"));
    edit.undo();  // refused: beyond the limit
    EXPECT_EQ(edit.text(), QStringLiteral("01234"));

    int redone = 0;
    while (edit.canRedo()) {
        edit.redo();
        ++redone;
    }
    // Redo restores exactly the steps that were undone, bringing back all 35 characters.
    EXPECT_EQ(redone, TRichEdit::kUndoLimit);
    EXPECT_EQ(edit.text(), full);

    // A new change after undo drops the redo steps.
    edit.undo();
    // A new edit after an undo throws away the redo steps that were still waiting.
    edit.replaceSelection(QStringLiteral("x"));
    EXPECT_FALSE(edit.canRedo());
}

// Ctrl+Z goes through the same limit: after 32 insertions, 40 presses undo only 30, leaving "aa".
TEST_F(RichEditText, UndoKeyObeysTheLimitToo) {
    edit.load("");
    for (int i = 0; i < 32; ++i) edit.replaceSelection(QStringLiteral("a"));
    for (int i = 0; i < 40; ++i) QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("aa"));
}

// A replacement that spans a paragraph end is still undone in one step, and the load before it
// left nothing else to undo.
TEST_F(RichEditText, ReplaceSelectionIsOneUndoStep) {
    edit.load("hello world");
    edit.select(0, 5);
    edit.replaceSelection(QStringLiteral("one\ntwo"));
    EXPECT_EQ(edit.text(), QStringLiteral("one\ntwo world"));
    edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("hello world"));
    EXPECT_FALSE(edit.canUndo());
}

// Both plain bytes and an RTF document go through load, which must clear the modified flag and the
// undo history, and put the caret at 0.
TEST_F(RichEditText, LoadLeavesNothingModifiedOrUndoable) {
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg936 {\\b bold} text\\par}";
    for (const std::string& bytes : {std::string("plain\r\ntext"), rtf}) {
        // Typing first sets the modified flag, so the reset done by load can be seen.
        edit.replaceSelection(QStringLiteral("typed before"));
        ASSERT_TRUE(edit.isModified());
        edit.load(bytes);
        EXPECT_FALSE(edit.isModified()) << bytes;
        EXPECT_FALSE(edit.canUndo()) << bytes;
        EXPECT_EQ(edit.selectionStart(), 0);
        // A real keystroke sets the flag again; setModified(false) clears it by hand.
        QTest::keyClicks(&edit, "x");
        EXPECT_TRUE(edit.isModified()) << bytes;
        edit.setModified(false);
        EXPECT_FALSE(edit.isModified());
    }
}

TEST_F(RichEditText, PlainTextIsCodePage936WithCrLf) {
    // The UTF-8 text is turned into code page 936 bytes, then followed by CR LF lines, one of them
    // empty.
    const std::string gbk = utf8ToGbk("\xe4\xb8\xad\xe6\x96\x87") + "\r\nline\r\n\r\nend";
    edit.setOutputFormat(TRichEdit::OutputFormat::PlainText);
    edit.load(gbk);
    EXPECT_EQ(edit.text(), QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87\nline\n\nend"));
    // Saving as plain text gives back the loaded bytes unchanged, empty paragraph and CR LF
    // included.
    EXPECT_EQ(edit.save(), gbk);
    // A lone CR or LF ends a line too; saving writes CR LF.
    edit.load("a\rb\nc");
    EXPECT_EQ(edit.save(), "a\r\nb\r\nc");
    // Text that only looks like RTF in a .txt file stays text.
    const QString path = QString::fromUtf8(qgetenv("OVK_TEST_TMP")) + "/looks_like.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 x}");
    file.close();
    ASSERT_TRUE(edit.loadFromFile(path));
    EXPECT_EQ(edit.text(), QStringLiteral("{\\rtf1 x}"));
    QString error;
    // A missing file makes loadFromFile return false and fill the error string.
    EXPECT_FALSE(edit.loadFromFile(path + ".missing", &error));
    EXPECT_FALSE(error.isEmpty());
}

// "LOCKED" (positions 5 to 10) is protected. Any edit that touches it emits protectChange; the
// handler records the range and answers with permit.
class ProtectedText : public RichEditText {
protected:
    void SetUp() override {
        RichEditText::SetUp();
        edit.load("open LOCKED open");
        edit.select(5, 6);
        edit.setProtected(true);
        // Connected only after setProtected, so signals sent during setup are not recorded.
        watchRequests();
    }
    void watchRequests() {
        // The answer goes back through allow; false refuses the change.
        QObject::connect(&edit, &TRichEdit::protectChange, [this](int start, int end, bool* allow) {
            requests.push_back({start, end});
            *allow = permit;
        });
    }
    std::vector<std::pair<int, int>> requests;
    bool permit = false;
};

// Typing, Backspace, committed input-method text, replaceSelection and cut all try to change the
// protected run; every one is refused, so the text stays the same.
TEST_F(ProtectedText, RefusedChangesLeaveTheTextAlone) {
    const QString before = edit.text();
    edit.select(7, 0);
    QTest::keyClicks(&edit, "x");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QInputMethodEvent composed;  // text from an input method
    composed.setCommitString(QStringLiteral("zh"));
    QCoreApplication::sendEvent(&edit, &composed);
    edit.select(3, 4);
    edit.replaceSelection(QStringLiteral("zz"));
    edit.clearSelection();
    edit.cut();
    EXPECT_EQ(edit.text(), before);
    EXPECT_GE(requests.size(), 6u);
    // The last request is the replaced range 3 to 7, where the end is 3 + 4 and is exclusive; it
    // overlaps the run at 5.
    EXPECT_EQ(requests.back(), std::make_pair(3, 7));

    // Outside the protected run nothing is asked.
    requests.clear();
    // Positions 0 and 1 lie before the run, so no request is raised and "open" becomes "OPen".
    edit.select(0, 2);
    edit.replaceSelection(QStringLiteral("OP"));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(edit.text().startsWith(QStringLiteral("OPen LOCKED")));
}

// With permit set, the single request for the run is granted and "LOCKED" is fully replaced.
TEST_F(ProtectedText, AllowedChangesGoThrough) {
    permit = true;
    edit.select(5, 6);
    edit.replaceSelection(QStringLiteral("free"));
    EXPECT_EQ(edit.text(), QStringLiteral("open free open"));
    EXPECT_EQ(requests.size(), 1u);
}

// Setting handled to true swallows the key: Ctrl+Y inserts nothing, while a plain "y" reaches the
// editor at caret 0, giving "yabc".
TEST_F(RichEditText, KeyDownHandlerCanTakeTheKey) {
    edit.load("abc");
    QObject::connect(&edit, &TRichEdit::keyDown, [](QKeyEvent* e, bool* handled) {
        *handled = e->key() == Qt::Key_Y && (e->modifiers() & Qt::ControlModifier);
    });
    QTest::keyClick(&edit, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClicks(&edit, "y");
    EXPECT_EQ(edit.text(), QStringLiteral("yabc"));
}

// beginUpdate and endUpdate keep a count: painting stays off until the outermost end, and an end
// without a matching begin leaves painting on.
TEST_F(RichEditText, BeginEndUpdateNest) {
    edit.beginUpdate();
    edit.beginUpdate();
    edit.endUpdate();
    EXPECT_FALSE(edit.viewport()->updatesEnabled());
    edit.endUpdate();
    EXPECT_TRUE(edit.viewport()->updatesEnabled());
    edit.endUpdate();  // unbalanced end: harmless
    EXPECT_TRUE(edit.viewport()->updatesEnabled());
}

}  // namespace
}  // namespace ovk
