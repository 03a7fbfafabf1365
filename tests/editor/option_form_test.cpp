// The options dialog from the main window: every control shows its setting and stores it
// back on OK, Enter and Escape wherever the focus is, the page shown last, defaults, and
// what OK changes in the window (timer, favourite, looks, the article's unsaved state).
// The association it sets goes to a scratch data folder.
#include "editor/control_look.h"
#include "editor/option_form.h"
#include "editor/ovk_form.h"
#include "editor/rich_edit.h"
#include "tests/editor/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace ovk {
namespace {

// Fixture: a main window whose XDG data and config folders are redirected into the scratch folder,
// so the file association that the dialog writes lands there; TearDown restores the previous
// environment.
class OptionFormTest : public MainWindowTest {
protected:
    OptionFormTest() : MainWindowTest("options_") {}

    void SetUp() override {
        // qgetenv returns a null array when the variable is unset; TearDown relies on this to
        // unset the variable instead of setting it to empty.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            saved_.emplace_back(name, qgetenv(name));
        MainWindowTest::SetUp();
        // Both folders point inside the scratch folder, so association lookups and writes stay
        // inside the test.
        qputenv("XDG_DATA_HOME", (dir_.string() + "/data").c_str());
        qputenv("XDG_CONFIG_HOME", (dir_.string() + "/config").c_str());
    }
    void TearDown() override {
        // The base TearDown runs first and tears the window down before the environment is
        // restored.
        MainWindowTest::TearDown();
        for (const auto& [name, value] : saved_) {
            // A null saved value means the variable did not exist before, so it is removed again.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    // Opens the dialog from the window's command; `act` works on it and closes it.
    void runDialog(const std::function<void(TOptionForm&)>& act) {
        // ran shows that the dialog actually appeared; if it never did, the timer's lambda runs
        // too late or not at all, and the check below fails.
        bool ran = false;
        // OptionsMenuItemClick blocks in the dialog's modal loop, so this zero timer fires inside
        // that loop, finds the dialog as the active modal widget, and `act` must close it for the
        // call to return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TOptionForm*>(QApplication::activeModalWidget());
            // An ASSERT only returns from the lambda; ran stays false, so the EXPECT below reports
            // the failure as well.
            ASSERT_NE(dialog, nullptr);
            ran = true;
            act(*dialog);
        });
        form_->OptionsMenuItemClick();
        EXPECT_TRUE(ran);
    }
    template <typename T>
    static T* child(TOptionForm& d, const char* name) {
        // Children are found by object name; a missing one is reported with that name, so a
        // failure points at the control.
        T* w = d.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(TOptionForm& d, const char* button) {
        child<QPushButton>(d, button)->click();
    }
    static void checkRadio(TOptionForm& d, const char* group, int index) {
        // The radio is picked by its position among the group's radio buttons, in findChildren
        // order.
        child<QGroupBox>(d, group)->findChildren<QRadioButton*>().at(index)->setChecked(true);
    }
    // These are the window's live settings, which the dialog reads on opening and writes on OK.
    TAppIni& settings() { return form_->settings(); }

    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// The check boxes and the setting each shows; Dontask shows its setting negated.
struct CheckBoxCase {
    const char* name;
    // A member pointer, so one table drives both the check of what each box shows and the check of
    // what it stores back.
    bool TAppIni::*setting;
    // True only for Dontask: its box is checked when the setting is false.
    bool negated;
};
const CheckBoxCase kCheckBoxes[] = {
    {"StartUpPromptCheckBox", &TAppIni::StartupPrompt, false},
    {"LoadOvkCheckBox", &TAppIni::LoadNearFile, false},
    {"AutoSortCheckBox", &TAppIni::AutoSort, false},
    {"FileListCheckBox", &TAppIni::FileListVisible, false},
    {"MyLoveCheckBox", &TAppIni::MyLoveVisible, false},
    {"FormatChangeCheckBox", &TAppIni::FormatChangeCheck, false},
    {"SaveCheckBox", &TAppIni::SaveDbQuery, false},
    {"CompressCheckbox", &TAppIni::AutoCompress, false},
    {"AutoSaveCheckBox", &TAppIni::AutoSaveChecked, false},
    {"DelCheckBox", &TAppIni::DelRecordQuery, false},
    {"DelAttachCheckbox", &TAppIni::DelAttachQuery, false},
    {"Dontask", &TAppIni::DontaskSelectDrop, true},
    {"SaveclipAlt", &TAppIni::SaveClipAlert, false},
    {"dontlocal", &TAppIni::DontGuardLocal, false},
    {"Clipminlength", &TAppIni::ClipTitleChecked, false},
    {"ImportAskCheckbox", &TAppIni::FileImportAsk, false},
};

TEST_F(OptionFormTest, EveryControlShowsItsSettingAndStoresItBack) {
    TAppIni& s = settings();
    // Every boolean is flipped first, so each box must show the stored value and not a default.
    for (const CheckBoxCase& c : kCheckBoxes)
        s.*c.setting = !(s.*c.setting);
    // Each value below differs from what the defaults set, and each is read back from its control.
    s.AutoSaveSpan = 17;
    s.ClipTitleLength = 35;
    s.ContentCompressLevel = 3;
    s.CompressLevel = 0;
    s.LineOffset = 2;
    s.GuardCreateStyle = 1;
    s.SelectDropStyle = 1;
    s.FileImportAddChildNode = 1;
    s.HtmlImportAction = 2;
    s.MyLoveFile = dir_.string() + "/favourite.ovk";
    s.DragSuccessSound = "/sounds/ding.wav";
    s.setImportAsText(".txt;.log");
    s.SliderForm.LineColor = 0x00FF00;
    s.SliderForm.FontColor = 0x102030;
    // The fields are font name, size, colour, charset and style; the charset has no control of its
    // own and must survive OK untouched.
    s.SliderRichedit = {"Sans", 22, 0x0000FF, 134, kFontItalic};
    // A copy taken before the dialog, because the dialog writes into s itself.
    const TAppIni before = s;

    runDialog([&](TOptionForm& d) {
        for (const CheckBoxCase& c : kCheckBoxes)
            EXPECT_EQ(child<QCheckBox>(d, c.name)->isChecked(), (before.*c.setting) != c.negated)
                << c.name;
        EXPECT_EQ(child<QSpinBox>(d, "AutoSaveSpinEdit")->value(), 17);
        EXPECT_EQ(child<QSpinBox>(d, "SpinEdit1")->value(), 35);
        EXPECT_EQ(child<QComboBox>(d, "ContentCompressLevelCb")->currentIndex(), 3);
        EXPECT_EQ(child<QComboBox>(d, "CompressLevelCombobox")->currentIndex(), 0);
        EXPECT_EQ(child<QComboBox>(d, "LineBetween")->currentIndex(), 2);
        EXPECT_EQ(child<QLineEdit>(d, "MyLoveEdit")->text().toStdString(), before.MyLoveFile);
        EXPECT_EQ(child<QLineEdit>(d, "DragSound")->text(), QStringLiteral("/sounds/ding.wav"));
        EXPECT_EQ(child<QLineEdit>(d, "ImportAsTextEdit")->text(), QStringLiteral(".txt;.log"));
        EXPECT_EQ(child<TColorShape>(d, "Shape")->value(), 0x00FF00);
        EXPECT_EQ(child<TColorShape>(d, "SliderColor")->value(), 0x102030);
        const TFontRecord reading = child<TFontLabel>(d, "SliderFontLabel")->record();
        EXPECT_EQ(reading.Size, 22);
        EXPECT_EQ(reading.Color, 0x0000FF);
        EXPECT_EQ(reading.Style, kFontItalic);
        // Every check box flipped, the radio groups to their first items.
        for (const CheckBoxCase& c : kCheckBoxes)
            child<QCheckBox>(d, c.name)->click();
        for (const char* group : {"GuardCreateNodeStyle", "SaveStyleGroup", "FileImportGroup",
                                  "HtmlImportGroup"})
            checkRadio(d, group, 0);
        child<QComboBox>(d, "ContentCompressLevelCb")->setCurrentIndex(1);
        // One step up from 35 gives 40, so the step is 5.
        child<QSpinBox>(d, "SpinEdit1")->stepUp();
        // SpeedButton3 is OK; the dialog stores its controls and closes.
        click(d, "SpeedButton3");
    });

    for (const CheckBoxCase& c : kCheckBoxes)
        EXPECT_EQ(s.*c.setting, !(before.*c.setting)) << c.name;
    EXPECT_EQ(s.GuardCreateStyle, 0);
    EXPECT_EQ(s.SelectDropStyle, 0);
    EXPECT_EQ(s.FileImportAddChildNode, 0);
    EXPECT_EQ(s.HtmlImportAction, 0);
    EXPECT_EQ(s.ContentCompressLevel, 1);
    EXPECT_EQ(s.ClipTitleLength, 40);
    // What was not touched stays.
    EXPECT_EQ(s.AutoSaveSpan, 17);
    EXPECT_EQ(s.LineOffset, 2);
    EXPECT_EQ(s.MyLoveFile, before.MyLoveFile);
    EXPECT_EQ(s.DragSuccessSound, before.DragSuccessSound);
    EXPECT_EQ(s.SliderForm.LineColor, 0x00FF00);
    EXPECT_EQ(s.SliderRichedit.Size, 22);
    // The charset has no control in the dialog, yet it is kept through OK.
    EXPECT_EQ(s.SliderRichedit.Charset, 134);
}

// The current page is remembered only on OK (SpeedButton3); Cancel (SpeedButton2) does not record
// the page that was showing.
TEST_F(OptionFormTest, SecondOpeningShowsThePageLeftWithOk) {
    runDialog([&](TOptionForm& d) {
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(4);
        click(d, "SpeedButton3");
    });
    runDialog([&](TOptionForm& d) {
        EXPECT_EQ(child<QTabWidget>(d, "PageControl1")->currentIndex(), 4);
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
        click(d, "SpeedButton2");
    });
    runDialog([&](TOptionForm& d) {
        // Still page 4: cancelling the second opening did not store page 1.
        EXPECT_EQ(child<QTabWidget>(d, "PageControl1")->currentIndex(), 4);
        click(d, "SpeedButton2");
    });
}

TEST_F(OptionFormTest, EnterAcceptsAndEscapeCancelsWhereverTheFocusIs) {
    // Enter while typing extensions: the whole dialog is accepted, in lower case.
    runDialog([&](TOptionForm& d) {
        // Page 4 holds the extension edit, which must be visible to take the focus and the keys.
        QLineEdit* edit = child<QLineEdit>(d, "ImportAsTextEdit");
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(4);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral(".TXT;.Md"));
        // Return in the line edit accepts the whole dialog instead of being consumed by the edit.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // What was typed as ".TXT;.Md" is stored in lower case as ".txt;.md".
    EXPECT_EQ(settings().ImportAsText, ".txt;.md");

    // Escape in a spin edit after a change: nothing is stored.
    runDialog([&](TOptionForm& d) {
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(0);
        // Two changes are made before Escape, a check box and a spin value, and neither may be
        // stored.
        child<QCheckBox>(d, "AutoSaveCheckBox")->click();
        QSpinBox* spin = child<QSpinBox>(d, "AutoSaveSpinEdit");
        spin->setFocus();
        spin->stepUp();
        // Escape inside a focused spin edit still cancels the dialog.
        QTest::keyClick(spin, Qt::Key_Escape);
    });
    EXPECT_FALSE(settings().AutoSaveChecked);
    // 5 is the value AutoSaveSpan had in this fixture before the dialog, so the step up was
    // discarded.
    EXPECT_EQ(settings().AutoSaveSpan, 5);
}

// Ctrl+Tab turns the pages forward and Ctrl+Shift+Tab back from every control that takes
// the focus; the colour and font choices take it and open with Space and Enter.
TEST_F(OptionFormTest, KeyboardReachesEveryPageAndEveryChoice) {
    runDialog([&](TOptionForm& d) {
        auto* pages = child<QTabWidget>(d, "PageControl1");
        const int count = pages->count();
        QStringList stuck;
        // For each page, every visible control that takes Tab focus is tried with both key
        // combinations.
        for (int page = 0; page < count; ++page) {
            pages->setCurrentIndex(page);
            for (QWidget* w : d.findChildren<QWidget*>()) {
                // isVisibleTo(&d) drops controls on other pages as well as hidden ones.
                if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&d))
                    continue;
                const QString what = QStringLiteral("%1 %2 on page %3")
                                         .arg(QLatin1String(w->metaObject()->className()),
                                              w->objectName())
                                         .arg(page);
                QTest::keyClick(w, Qt::Key_Tab, Qt::ControlModifier);
                // With five pages, Ctrl+Tab from page 4 must reach (4 + 1) % 5 = 0; from page 0,
                // Ctrl+Shift+Tab must reach (0 + 5 - 1) % 5 = 4.
                if (pages->currentIndex() != (page + 1) % count)
                    stuck << what + QStringLiteral(" (forward)");
                // The page is reset after each key, so every check starts from the page being
                // tested.
                pages->setCurrentIndex(page);
                QTest::keyClick(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                if (pages->currentIndex() != (page + count - 1) % count)
                    stuck << what + QStringLiteral(" (back)");
                pages->setCurrentIndex(page);
            }
        }
        // Failures are collected and compared as one joined string, so a single failure message
        // lists every stuck control and direction.
        EXPECT_EQ(stuck.join(u'\n'), QString());

        // The colour swatches and font labels, with the page each is on; each must take focus and
        // open a picker.
        const struct {
            int page;
            const char* name;
        } choices[] = {{1, "TvShape"},     {1, "TvLabel"},         {1, "ReShape"},
                       {1, "ReLabel"},     {2, "SliderColor"},     {2, "SliderFontLabel"},
                       {2, "Shape"}};
        for (const auto& c : choices) {
            pages->setCurrentIndex(c.page);
            QWidget* w = child<QWidget>(d, c.name);
            EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << c.name;
            for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
                QString opened;
                // The key opens a modal picker that blocks keyClick; this timer runs inside its
                // loop, records the picker's class and rejects it so the key press returns.
                QTimer::singleShot(0, [&] {
                    QWidget* m = QApplication::activeModalWidget();
                    // The options dialog is itself modal, so only a different dialog counts as the
                    // opened picker.
                    if (auto* dialog = qobject_cast<QDialog*>(m); dialog && dialog != &d) {
                        opened = QLatin1String(dialog->metaObject()->className());
                        dialog->reject();
                    }
                });
                QTest::keyClick(w, key);
                EXPECT_FALSE(opened.isEmpty()) << c.name << " key " << key;
            }
        }
        // Enter on a choice must open its picker and not trigger the options' default button.
        EXPECT_TRUE(d.isVisible()) << "Enter on a choice closed the options";
        click(d, "SpeedButton2");
    });
}

TEST_F(OptionFormTest, SpinEditsFollowTheirCheckBoxesAndTakeNoTyping) {
    runDialog([&](TOptionForm& d) {
        for (auto [box, spin] : {std::pair{"AutoSaveCheckBox", "AutoSaveSpinEdit"},
                                 std::pair{"Clipminlength", "SpinEdit1"}}) {
            QSpinBox* s = child<QSpinBox>(d, spin);
            // Each spin edit is disabled while its box is unchecked, which is how both start in
            // this fixture.
            EXPECT_FALSE(s->isEnabled()) << spin;
            child<QCheckBox>(d, box)->click();
            EXPECT_TRUE(s->isEnabled()) << spin;
            const int value = s->value();
            s->setFocus();
            // Typing a digit leaves the value unchanged; the spin edits take arrow steps and
            // buttons only.
            QTest::keyClicks(s, QStringLiteral("9"));
            EXPECT_EQ(s->value(), value) << spin;
        }
        QSpinBox* length = child<QSpinBox>(d, "SpinEdit1");
        // 150 is the top of SpinEdit1's range, so a step up stays at 150.
        length->setValue(150);
        length->stepUp();
        EXPECT_EQ(length->value(), 150);
        click(d, "SpeedButton2");
    });
}

TEST_F(OptionFormTest, DefaultsThenOkAssociateAndSaveEveryThreeMinutes) {
    // Values that differ from the defaults, so the Defaults button's effect shows in each of them.
    settings().AutoSaveChecked = true;
    settings().AutoSaveSpan = 10;
    settings().DontGuardLocal = false;
    settings().ContentCompressLevel = 0;
    const DesktopProgram program = form_->desktopProgram();
    // The scratch XDG folders start empty, so the program is not associated yet.
    ASSERT_FALSE(IsAssociated(program));
    runDialog([&](TOptionForm& d) {
        EXPECT_FALSE(child<QCheckBox>(d, "OvkCheckBox")->isChecked());
        // SpeedButton4 loads the defaults into the controls; the OK after it stores them,
        // including turning the association on.
        click(d, "SpeedButton4");
        click(d, "SpeedButton3");
    });
    EXPECT_EQ(settings().AutoSaveSpan, 3);
    EXPECT_FALSE(settings().AutoSaveChecked);
    EXPECT_TRUE(settings().DontGuardLocal);
    EXPECT_EQ(settings().ContentCompressLevel, 2);
    EXPECT_EQ(settings().SliderRichedit.Size, 30);
    EXPECT_EQ(settings().SliderRichedit.Style, kFontBold);
    EXPECT_EQ(settings().TreeView.Color, kTreeDesignedColor);
    EXPECT_TRUE(IsAssociated(program));
    // Defaults turn autosave off, so the window's SaveTimer is stopped after OK.
    EXPECT_FALSE(form_->findChild<QTimer*>(QStringLiteral("SaveTimer"))->isActive());

    // Off again: the dialog shows the real state and OK removes it.
    runDialog([&](TOptionForm& d) {
        // On the second opening the box reflects the association actually present, not a stored
        // flag.
        EXPECT_TRUE(child<QCheckBox>(d, "OvkCheckBox")->isChecked());
        child<QCheckBox>(d, "OvkCheckBox")->click();
        click(d, "SpeedButton3");
    });
    EXPECT_FALSE(IsAssociated(program));
}

TEST_F(OptionFormTest, OkRestartsTheSaveTimerAndRefreshesTheFavourite) {
    settings().MyLoveFile = "/somewhere/favourite.ovk";
    runDialog([&](TOptionForm& d) {
        // Autosave turned on with 7 minutes; the favourite file is cleared and its visibility box
        // is flipped.
        child<QCheckBox>(d, "AutoSaveCheckBox")->click();
        child<QSpinBox>(d, "AutoSaveSpinEdit")->setValue(7);
        child<QLineEdit>(d, "MyLoveEdit")->clear();
        child<QCheckBox>(d, "MyLoveCheckBox")->click();
        click(d, "SpeedButton3");
    });
    const QTimer* timer = form_->findChild<QTimer*>(QStringLiteral("SaveTimer"));
    EXPECT_TRUE(timer->isActive());
    // The interval is in milliseconds: 7 * 60000 = 420000.
    EXPECT_EQ(timer->interval(), 7 * 60000);
    QAction* love = form_->action(QStringLiteral("MyLoveAction"));
    // With the favourite cleared and hidden, its action is both disabled and invisible.
    EXPECT_FALSE(love->isEnabled());
    EXPECT_FALSE(love->isVisible());
}

TEST_F(OptionFormTest, FontChangeKeepsTheArticlesUnsavedStateAsItWas) {
    // Run once with the article unmodified and once modified; applying the looks must leave either
    // state as it was.
    for (const bool modified : {false, true}) {
        form_->richEdit()->setModified(modified);
        // 14 on the first pass and 16 on the second, so each pass makes a visible change.
        const int size = 9 + (modified ? 7 : 5);
        runDialog([&](TOptionForm& d) {
            TFontLabel* label = child<TFontLabel>(d, "ReLabel");
            TFontRecord r = label->record();
            r.Size = size;
            r.Style = kFontBold;
            label->setRecord(r);
            // Colours are 0x00BBGGRR: 0x00FFFF is yellow for the editor and 0x0000FF is red for
            // the tree, as the palette checks below expect.
            child<TColorShape>(d, "ReShape")->setValue(0x00FFFF);
            child<TColorShape>(d, "TvShape")->setValue(0x0000FF);
            click(d, "SpeedButton3");
        });
        // Applying the new font and colours neither marks the article modified nor clears an
        // existing mark.
        EXPECT_EQ(form_->richEdit()->isModified(), modified);
        EXPECT_EQ(form_->richEdit()->font().pointSize(), size);
        EXPECT_TRUE(form_->richEdit()->font().bold());
        // The size typed into the label is also stored in the window's settings.
        EXPECT_EQ(settings().RichEdit.FontSize, size);
        EXPECT_EQ(form_->richEdit()->palette().color(QPalette::Base), QColor(255, 255, 0));
        EXPECT_EQ(form_->treeView()->palette().color(QPalette::Base), QColor(255, 0, 0));
    }
}

TEST_F(OptionFormTest, ReaderVariantHasThreePagesAndStoresOnlyItsSettings) {
    // Reader settings separate from the window's, built on the fixture's locations.
    TAppIni reader(TAppIni::Program::Reader, locations_);
    reader.AutoSaveSpan = 9;
    reader.StartupPrompt = false;
    // Built directly and never shown, so its buttons and storeSettings are driven by hand.
    TOptionForm d(reader, TOptionForm::Mode::Reader, {}, form_->desktopProgram());
    const QTabWidget* pages = child<QTabWidget>(d, "PageControl1");
    // The reader variant has three pages, the first holding the association box, and no
    // editor-only controls.
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->widget(0)->findChild<QCheckBox*>(QStringLiteral("OvkCheckBox")) != nullptr,
              true);
    EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("ImportAsTextEdit")), nullptr);
    EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("AutoSaveCheckBox")), nullptr);
    // Defaults followed by storeSettings: only the reader's own settings change, so AutoSaveSpan 9
    // and StartupPrompt false are kept while the slider font and LoadNearFile take default values.
    click(d, "SpeedButton4");
    d.storeSettings();
    EXPECT_EQ(reader.AutoSaveSpan, 9);
    EXPECT_FALSE(reader.StartupPrompt);
    EXPECT_EQ(reader.SliderRichedit.Size, 30);
    EXPECT_TRUE(reader.LoadNearFile);
}

}  // namespace
}  // namespace ovk
