// Formatting the article from the main window: the size box's list and typing rules, the
// feedback of the selection into the boxes, buttons, ruler and status bar, the ruler's
// point/pixel formulas both ways, when formatting is allowed, the colour buttons, and the view
// commands word wrap, larger/smaller font and the baseline offset.
#include "editor/format_commands.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "editor/ruler.h"
#include "editor/status_bar.h"
#include "editor/title_tree_model.h"
#include "base/codec.h"
#include "frame/app_ini.h"
#include "frame/ini_file.h"
#include "frame/language_apply.h"
#include "tests/editor/main_window_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

namespace ovk {
namespace {

namespace fs = std::filesystem;

// A family this system has, with an ASCII name so that it can go into RTF as it is.
QString installedFamily() {
    for (const QString& f : QFontDatabase::families())
        if (!f.isEmpty() && f.at(0).isLetter() && f.toLatin1() == f.toUtf8())
            return f;
    return {};
}

// Two paragraphs: "bold" 14 pt in an installed font, then "ital" 10 pt in a font nobody has;
// then "centre", centred, left indent 36 pt, first line -18 pt, right indent 18 pt.
std::string sampleRtf() {
    return "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 " + installedFamily().toStdString() +
           ";}{\\f1 NoSuchFontXyz;}}"
           "\\f0\\fs28\\b bold\\b0 \\f1\\fs20\\i ital\\i0\\par"
           "\\pard\\qc\\li720\\fi-360\\ri360\\f0\\fs24 centre\\par}";
}

class FormatCommandsTest : public MainWindowTest {
protected:
    FormatCommandsTest() : MainWindowTest("format_") {}

    void makeForm(std::unique_ptr<TAppIni> settings) override {
        MainWindowTest::makeForm(std::move(settings));
        form_->resize(900, 600);
        form_->show();
        edit_ = form_->richEdit();
        format_ = form_->formatCommands();
    }

    // A saved library with the RTF title "R" (sampleRtf) and the plain title "P", opened.
    void openSample(bool writable = true) {
        const std::string path = (dir_ / "f.ovk").string();
        form_->library().create(path, "", "");
        addTitle("R", sampleRtf(), true);
        addTitle("P", "plain text", false);
        form_->SaveLibrary();
        form_->CloseLibrary();
        if (!writable)
            fs::permissions(path, fs::perms::owner_read);
        ASSERT_TRUE(form_->OpenLibraryFile(QString::fromStdString(path), true));
        select("R");
        ASSERT_TRUE(button("RtfSpeedBtn")->isChecked());
    }
    void addTitle(const std::string& name, const std::string& bytes, bool rtf) {
        TitleNode* n = form_->treeModel()->insertTitle(nullptr, -1, name, kNeverStored, IconText);
        form_->selectTitle(n);
        button(rtf ? "RtfSpeedBtn" : "PlainTxtSpeedBtn")->click();
        edit_->load(bytes);
        edit_->setModified(true);
    }
    void select(const std::string& name) {
        for (TitleNode* n : form_->library().tree()->preOrder())
            if (n->text == name)
                form_->selectTitle(n);
        form_->ActionListUpdate();
    }
    QToolButton* button(const char* name) { return form_->findChild<QToolButton*>(name); }
    QAction* action(const char* name) { return form_->action(QLatin1String(name)); }
    void caretAt(int position) {
        edit_->select(position, 0);
        QApplication::processEvents();
    }
    QString statusText() { return form_->statusBarPanels()->panelText(2); }

    TRichEdit* edit_ = nullptr;
    FormatCommands* format_ = nullptr;
};

TEST_F(FormatCommandsTest, SelectionFeedback) {
    openSample();
    EXPECT_EQ(statusText(), QStringLiteral("行:0  列:0"));  // the caret at the very start
    EXPECT_EQ(format_->fontList()->currentText(), installedFamily());
    EXPECT_EQ(format_->sizeList()->currentText(), QStringLiteral("14"));
    EXPECT_TRUE(action("BoldAction")->isChecked());
    EXPECT_FALSE(action("ItalicAction")->isChecked());
    EXPECT_TRUE(action("LeftAlignAction")->isChecked());

    // Inside "ital": a font that is not listed selects no item but shows its stored name.
    caretAt(7);
    EXPECT_EQ(format_->fontList()->currentIndex(), -1);
    EXPECT_EQ(format_->fontList()->placeholderText(), QStringLiteral("NoSuchFontXyz"));
    EXPECT_EQ(format_->sizeList()->currentText(), QStringLiteral("10"));
    EXPECT_FALSE(action("BoldAction")->isChecked());
    EXPECT_TRUE(action("ItalicAction")->isChecked());
    EXPECT_EQ(statusText(), QStringLiteral("行:0  列:7"));

    // "centre": centred, and the ruler from F = 18, L = 18, R = 18 points.
    caretAt(12);
    EXPECT_TRUE(action("CenterAlignAction")->isChecked());
    EXPECT_FALSE(action("LeftAlignAction")->isChecked());
    EXPECT_EQ(format_->ruler()->leftMargin(), 60);   // 4/3 (18 + 18 + 9)
    EXPECT_EQ(format_->ruler()->rightMargin(), 28);  // 4/3 (18 + 12 - 9)
    EXPECT_EQ(format_->ruler()->indent(), -24);      // 4/3 (18 + 9) - 60
    EXPECT_EQ(statusText(), QStringLiteral("行:1  列:3"));
    EXPECT_EQ(format_->fontList()->placeholderText(), QString());

    // Another title shows its own attributes although the caret stays at 0.
    caretAt(0);
    select("P");
    EXPECT_FALSE(action("BoldAction")->isChecked());
}

TEST_F(FormatCommandsTest, SizeBoxAppliesFromTheListAtOnceAndTypedTextOnEnter) {
    enum How { Choose, TypeAndEnter, TypeOnly };
    const struct {
        const char* name;
        How how;
        const char* text;
        int expected;  // 14 is the size the text had
    } cases[] = {
        {"choosing from the list", Choose, "12", 12},
        {"a typed size", TypeAndEnter, "100", 100},
        {"a typed word keeps the size", TypeAndEnter, "big", 14},
        {"a typed zero keeps the size", TypeAndEnter, "0", 14},
        {"typing without Enter", TypeOnly, "9", 14},
    };
    openSample();
    TSizeList* box = format_->sizeList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit_->load(sampleRtf());
        edit_->select(0, 4);  // "bold", 14 pt
        if (c.how == Choose) {
            box->showPopup();
            EXPECT_TRUE(format_->SizeListDropped);
            QAbstractItemView* list = box->view();
            const QModelIndex item = list->model()->index(box->findText(c.text), 0);
            list->setCurrentIndex(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(item).center());
            QApplication::processEvents();
        } else {
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), QLatin1String(c.text));
            if (c.how == TypeAndEnter)
                QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        }
        EXPECT_FALSE(format_->SizeListDropped);
        edit_->select(0, 4);
        EXPECT_EQ(edit_->fontSize(), c.expected);
        EXPECT_EQ(edit_->selectedText(), QStringLiteral("bold"));
    }
}

TEST_F(FormatCommandsTest, RulerSlidersSetIndentsThatShowAgainWhereTheSliderWasLetGo) {
    const struct {
        const char* slider;
        int position;
        double left, first, right;  // the editor's indents afterwards, points
        int indent;                 // the first-line slider afterwards
    } cases[] = {
        // The left margin moves the other lines; the first line stays at 18 points.
        {"LM", 40, 21, -3, 18, -4},
        {"RM", 20, 36, -18, 12, -24},
        {"FI", 16, 36, 12, 18, 16},
        {"FI", -40, 36, -30, 18, -40},
    };
    openSample();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + std::to_string(c.position));
        caretAt(12);
        format_->ruler()->moveSlider(QLatin1String(c.slider), c.position);
        EXPECT_DOUBLE_EQ(edit_->leftIndent(), c.left);
        EXPECT_DOUBLE_EQ(edit_->firstIndent(), c.first);
        EXPECT_DOUBLE_EQ(edit_->rightIndent(), c.right);
        const QString slider = QLatin1String(c.slider);
        if (slider == QLatin1String("LM")) {
            EXPECT_EQ(format_->ruler()->leftMargin(), c.position);
        } else if (slider == QLatin1String("RM")) {
            EXPECT_EQ(format_->ruler()->rightMargin(), c.position);
        }
        EXPECT_EQ(format_->ruler()->indent(), c.indent);
        // One step undoes the move, however many indents it changed.
        edit_->undo();
        EXPECT_DOUBLE_EQ(edit_->leftIndent(), 36);
        EXPECT_DOUBLE_EQ(edit_->firstIndent(), -18);
        EXPECT_DOUBLE_EQ(edit_->rightIndent(), 18);
    }
}

TEST_F(FormatCommandsTest, DraggingTheLeftMarginWithTheMouse) {
    openSample();
    caretAt(12);
    TRuler* ruler = format_->ruler();
    ASSERT_TRUE(ruler->isVisible());
    EXPECT_EQ(ruler->rulerWidth(), edit_->viewport()->width());
    const int y = ruler->height() - 3;
    const int x = ruler->sliderX(QStringLiteral("LM"));
    ASSERT_EQ(ruler->sliderAt(QPoint(x, y)), QStringLiteral("LM"));
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(ruler, QPoint(x - 20, y));
    EXPECT_DOUBLE_EQ(edit_->leftIndent(), 36);  // nothing changes before the slider is let go
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(x - 20, y));
    EXPECT_EQ(ruler->leftMargin(), 40);
    EXPECT_DOUBLE_EQ(edit_->leftIndent(), 21);
    EXPECT_DOUBLE_EQ(edit_->leftIndent() + edit_->firstIndent(), 18);
}

TEST_F(FormatCommandsTest, FormattingOnlyForRtfInAWritableEditor) {
    auto formattingOn = [this] {
        form_->ActionListUpdate();
        const bool on = action("BoldAction")->isEnabled();
        EXPECT_EQ(format_->fontList()->isEnabled(), on);
        EXPECT_EQ(format_->sizeList()->isEnabled(), on);
        EXPECT_EQ(format_->colorButton()->isEnabled(), on);
        EXPECT_EQ(action("superscriptAction")->isEnabled(), on);
        EXPECT_EQ(format_->ruler()->isEnabled(), on);
        return on;
    };
    EXPECT_FALSE(formattingOn());  // no library
    EXPECT_FALSE(format_->ruler()->isVisible());
    openSample();
    EXPECT_TRUE(formattingOn());
    EXPECT_TRUE(format_->ruler()->isVisible());
    select("P");
    EXPECT_FALSE(formattingOn());
    EXPECT_FALSE(format_->ruler()->isVisible());
    select("R");
    EXPECT_TRUE(formattingOn());
    action("ReadOnlyAction")->trigger();
    EXPECT_FALSE(formattingOn());
    action("ReadOnlyAction")->trigger();
    EXPECT_TRUE(formattingOn());
}

TEST_F(FormatCommandsTest, NoFormattingInAReadOnlyLibrary) {
    openSample(false);
    form_->ActionListUpdate();
    EXPECT_FALSE(action("BoldAction")->isEnabled());
    EXPECT_FALSE(format_->fontList()->isEnabled());
    EXPECT_FALSE(format_->ruler()->isEnabled());
    EXPECT_TRUE(format_->ruler()->isVisible());  // it still shows the paragraph's indents
    fs::permissions(dir_ / "f.ovk", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(FormatCommandsTest, CharacterButtons) {
    openSample();
    edit_->select(7, 2);  // "it" of "ital"
    for (const char* name : {"BoldAction", "UnderlineAction"})
        action(name)->trigger();
    EXPECT_TRUE(edit_->isBold());
    EXPECT_TRUE(edit_->isUnderline());
    action("BoldAction")->trigger();
    EXPECT_FALSE(edit_->isBold());

    // Superscript and subscript: at most one is down, none means the normal position.
    using VP = TRichEdit::VerticalPosition;
    const struct {
        const char* click;
        VP expected;
        bool superDown, subDown;
    } script[] = {
        {"superscriptAction", VP::Superscript, true, false},
        {"subscriptAction", VP::Subscript, false, true},
        {"subscriptAction", VP::Normal, false, false},
    };
    for (const auto& s : script) {
        SCOPED_TRACE(s.click);
        action(s.click)->trigger();
        EXPECT_EQ(edit_->verticalPosition(), s.expected);
        EXPECT_EQ(action("superscriptAction")->isChecked(), s.superDown);
        EXPECT_EQ(action("subscriptAction")->isChecked(), s.subDown);
    }

    action("RightAlignAction")->trigger();
    EXPECT_EQ(edit_->paragraphAlignment(), Qt::AlignRight);
    action("BulletAction")->trigger();
    EXPECT_TRUE(edit_->hasBullets());
    action("BulletAction")->trigger();
    EXPECT_FALSE(edit_->hasBullets());
}

TEST_F(FormatCommandsTest, ColourButtons) {
    openSample();
    TColorButton* text = format_->colorButton();
    TColorButton* back = format_->backColorButton();
    EXPECT_EQ(text->color(), QColor(Qt::black));
    EXPECT_EQ(back->color(), QColor(Qt::white));

    edit_->select(0, 4);
    text->choose(Qt::red);
    EXPECT_EQ(edit_->textColor(), QColor(Qt::red));
    edit_->select(5, 4);
    text->click();  // the button's own part applies its colour again
    EXPECT_EQ(edit_->textColor(), QColor(Qt::red));
    back->click();
    EXPECT_EQ(edit_->backgroundColor(), QColor(Qt::white));

    // The drop-down's automatic colour.
    emit text->dropDown()->aboutToShow();
    QAction* automatic = text->dropDown()->findChild<QAction*>(QStringLiteral("AutoColor"));
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->text(), QStringLiteral("自动"));
    automatic->trigger();
    EXPECT_EQ(edit_->textColor(), QColor(Qt::black));
    // The background's automatic colour takes the background away.
    emit back->dropDown()->aboutToShow();
    back->dropDown()->findChild<QAction*>(QStringLiteral("AutoColor"))->trigger();
    EXPECT_FALSE(edit_->backgroundColor().isValid());
    EXPECT_NE(back->dropDown()->findChild<QAction*>(QStringLiteral("OtherColor")), nullptr);
}

TEST_F(FormatCommandsTest, LanguageFileTextsReachTheRulerSlidersAndTheAutomaticColour) {
    const IniFile file = IniFile::fromBytes(utf8ToGbk(
        "[OvkForm]\nFlmargin.hint=Left margin|Where the lines start\nFImargin.hint=First line\n"
        "ColorButton.Auto=Automatic\nRuler.hint=Ruler\n"));
    applyMainWindowExtras(form_.get(), file, languageFont("ovkeng.ini", Program::Editor),
                          Program::Editor);
    TRuler* ruler = format_->ruler();
    EXPECT_EQ(ruler->sliderHint(QStringLiteral("LM")), QStringLiteral("Left margin"));
    EXPECT_EQ(ruler->sliderHint(QStringLiteral("FI")), QStringLiteral("First line"));
    EXPECT_EQ(ruler->sliderHint(QStringLiteral("RM")), QStringLiteral("右边距"));  // no key
    EXPECT_EQ(ruler->toolTip(), QStringLiteral("Ruler"));
    TColorButton* text = format_->colorButton();
    emit text->dropDown()->aboutToShow();
    EXPECT_EQ(text->dropDown()->findChild<QAction*>(QStringLiteral("AutoColor"))->text(),
              QStringLiteral("Automatic"));
}

TEST_F(FormatCommandsTest, LargerAndSmallerFontKeepTheModifiedFlag) {
    openSample();
    select("P");
    const int size = edit_->fontSize();
    for (bool modified : {false, true}) {
        SCOPED_TRACE(modified);
        edit_->setModified(modified);
        action("BigFontAction")->trigger();
        EXPECT_EQ(edit_->fontSize(), size + 1);
        EXPECT_EQ(form_->settings().RichEdit.FontSize, size + 1);
        EXPECT_EQ(edit_->isModified(), modified);
        EXPECT_EQ(format_->sizeList()->currentText(), QString::number(size + 1));
        action("SmallFontAction")->trigger();
        EXPECT_EQ(edit_->fontSize(), size);
        EXPECT_EQ(edit_->isModified(), modified);
        EXPECT_FALSE(edit_->canUndo());
    }
}

TEST_F(FormatCommandsTest, TheBaseFontAndWordWrapComeFromTheSettings) {
    // Without a font in the settings the editor keeps the one it started with: the font a
    // language file gives the window's controls leaves it alone.
    const QString family = edit_->fontName();
    QFont windowFont = form_->font();
    windowFont.setFamily(QStringLiteral("MS Sans Serif"));
    form_->setFont(windowFont);
    EXPECT_EQ(edit_->fontName(), family);

    auto ini = std::make_unique<TAppIni>(TAppIni::Program::Editor, locations_);
    ini->RichEdit.FontName = installedFamily().toStdString();
    ini->RichEdit.FontSize = 20;
    ini->RichEdit.WordWrap = false;
    makeForm(std::move(ini));
    EXPECT_EQ(edit_->fontSize(), 20);
    EXPECT_EQ(edit_->fontName(), installedFamily());
    // Before any title is chosen the boxes show that font, not the first entries of their lists.
    EXPECT_EQ(format_->fontList()->currentText(), installedFamily());
    EXPECT_EQ(format_->sizeList()->currentText(), QStringLiteral("20"));
    EXPECT_EQ(statusText(), QString());  // and the status bar says nothing of a caret
    EXPECT_EQ(edit_->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_FALSE(action("WordWrapAction")->isChecked());
    openSample();  // word wrap is for a writable library
    action("WordWrapAction")->trigger();
    EXPECT_EQ(edit_->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(edit_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form_->settings().RichEdit.WordWrap, true);
}

TEST_F(FormatCommandsTest, LineOffsetRaisesTheText) {
    const struct {
        int lineOffset;
        double points;
    } cases[] = {{0, 1}, {1, 1.5}, {2, 2}, {3, 2}, {-1, 2}};  // others leave it as it was
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineOffset);
        format_->applyLineOffset(c.lineOffset);
        EXPECT_DOUBLE_EQ(edit_->defaultVerticalOffset(), c.points);
    }
}

}  // namespace
}  // namespace ovk
