// Reading mode and full screen in the windows (offscreen): opening from the main window,
// pause, speed and the mouse, keys and the wheel, the settings kept between openings, the
// scrolled picture, and the main window's full-screen switch.
#include "capture/slider_form.h"
#include "editor/control_look.h"
#include "frame/ini_file.h"
#include "tests/capture/capture_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

namespace ovk {
namespace {

// A Chinese article of `paragraphs` long paragraphs.
QString article(int paragraphs) {
    // Builds each paragraph from a numbered label and six copies of one long sentence, so every
    // paragraph wraps over several lines of the reading column and no two paragraphs are the same.
    QString text;
    for (int p = 0; p < paragraphs; ++p) {
        text += QStringLiteral("第%1段：").arg(p + 1);
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral("读书模式把文章一行一行地向上滚动，速度由滑块或鼠标的高度决定。");
        // CRLF ends each paragraph; ArticleBreaksIntoTheColumnByParagraphs removes exactly these
        // pairs when it rebuilds the text from the broken lines.
        text += QStringLiteral("\r\n");
    }
    return text;
}

template <typename T>
T* part(QWidget* form, const char* name) {
    T* w = form->findChild<T*>(QLatin1String(name));
    // EXPECT rather than ASSERT, since gtest's fatal assertions work only in functions returning
    // void; a missing child is reported by its name and the lookup's null is returned.
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A reading window made on `settings` and shown, ready to draw.
struct ShownForm {
    // Showing and waiting for exposure gives the form its real full-screen size, which moveMouse
    // and wheel positions and the picture tests depend on.
    ShownForm(TAppIni& settings, const QString& text) : form(settings, text) {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    QToolButton* play() { return part<QToolButton>(&form, "PlayToolButton"); }
    QSlider* speed() { return part<QSlider>(&form, "TrackBar1"); }
    QCheckBox* mouseControl() { return part<QCheckBox>(&form, "MouseControl"); }
    QScrollBar* scrollBar() { return part<QScrollBar>(&form, "SliderScrollbar"); }
    void moveMouse(int x, int y) {
        // Sent straight to the form with no button held, so it is a pure hover at window
        // coordinates and the real cursor does not move.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), form.mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &move);
    }
    void wheel(int notches) {
        // 120 units of angle delta make one notch; a positive y turns the wheel away from the
        // user, so wheel(-1) is one notch toward the reader.
        const QPointF at(form.width() / 2, form.height() / 2);
        QWheelEvent turn(at, form.mapToGlobal(at), {}, QPoint(0, notches * 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&form, &turn);
    }
    // Built in the constructor's initialiser list from the settings and text, then shown in its
    // body.
    TSliderForm form;
};

class ReadingTest : public CaptureTest {
protected:
    QAction* sliderAction() { return form_->action(QStringLiteral("SliderAction")); }
    // Each call makes a fresh settings object for the program over the fixture's locations, so a
    // test sees only what it and its windows stored.
    TAppIni settingsOf(TAppIni::Program program) { return TAppIni(program, locations_); }
    // Runs `look` on the reading window when it shows, then closes it with its close
    // button.
    void whenShown(std::function<void(TSliderForm&)> look) {
        whenModal<TSliderForm>([look](TSliderForm& reading) {
            look(reading);
            // Closing ends the modal window, which lets the trigger that opened it return to the
            // test.
            part<QPushButton>(&reading, "CloseButton")->click();
        });
    }
};

TEST_F(ReadingTest, SliderActionOpensPausedOnAnArticleAndNeverOnAnEmptyOne) {
    ASSERT_TRUE(sliderAction()->isEnabled());
    EXPECT_EQ(sliderAction()->shortcut(), QKeySequence(Qt::Key_F9));
    edit()->setText(QString());
    // Polls every 20 ms for any modal dialog; if an empty text opened one, the poll records it and
    // rejects it, so the test cannot hang in a modal loop.
    auto* nothing = new QTimer(form_.get());
    bool opened = false;
    QObject::connect(nothing, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            w->reject();
        }
    });
    nothing->start(20);
    sliderAction()->trigger();
    // 60 ms gives the 20 ms poll about three chances to see a window.
    QTest::qWait(60);
    // The poll is removed before the real opening below, where it would reject the reading window.
    delete nothing;
    EXPECT_FALSE(opened);
    EXPECT_FALSE(sliderAction()->isChecked());

    edit()->setText(article(3));
    // In the editor this still opens paused, as the editor case of
    // ClosingStoresTheStateTheNextOpeningStartsFrom also shows.
    form_->settings().ReadBookIsPlay = true;
    QWidget* dropBox = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("littlebox")) dropBox = w;
    ASSERT_TRUE(dropBox);
    dropBox->show();
    whenShown([this, dropBox](TSliderForm& reading) {
        EXPECT_FALSE(dropBox->isVisible()) << "the drop box would cover the text";
        EXPECT_TRUE(sliderAction()->isChecked());
        EXPECT_EQ(reading.windowTitle(), QStringLiteral("读书模式"));
        EXPECT_TRUE(reading.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(reading.windowState() & Qt::WindowFullScreen);
        // Full screen means the window covers its screen's whole geometry.
        EXPECT_EQ(reading.geometry(), reading.screen()->geometry());
        // Paused: the button is down and the timer stands still.
        EXPECT_TRUE(part<QToolButton>(&reading, "PlayToolButton")->isChecked());
        EXPECT_EQ(reading.tickInterval(), std::nullopt);
        EXPECT_FALSE(part<QTimer>(&reading, "slidertimer")->isActive());
        EXPECT_GT(reading.lines().size(), 3);
        EXPECT_EQ(part<QScrollBar>(&reading, "SliderScrollbar")->maximum(), reading.lines().size());
        // The page step is two thirds of the visible lines, so 18 visible lines give a step of 12.
        EXPECT_EQ(part<QScrollBar>(&reading, "SliderScrollbar")->pageStep(),
                  reading.scrollState().VisibleLines * 2 / 3);
    });
    // whenShown's check runs while the window is up and closes it; only then does the trigger
    // return, with the action unchecked and the drop box back.
    sliderAction()->trigger();
    EXPECT_TRUE(answered_);
    EXPECT_FALSE(sliderAction()->isChecked());
    EXPECT_TRUE(dropBox->isVisible());
}

TEST_F(ReadingTest, ClosingStoresTheStateTheNextOpeningStartsFrom) {
    const struct {
        TAppIni::Program program;
        bool playsAtOnce;
        bool readBookIsPlayAfter;  // the button was clicked once before closing
    } cases[] = {
        {TAppIni::Program::Editor, false, false},
        // The reader scrolls at once and keeps no pause setting.
        {TAppIni::Program::Reader, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.program));
        TAppIni settings = settingsOf(c.program);
        // Both programs start with ReadBookIsPlay set, so any difference below comes from the
        // program alone.
        ASSERT_TRUE(settings.ReadBookIsPlay);
        {
            // The block ends this window before the settings are read; the second window then
            // starts from what the first one left.
            ShownForm shown(settings, article(2));
            EXPECT_EQ(shown.play()->isChecked(), !c.playsAtOnce);
            EXPECT_EQ(shown.form.tickInterval().has_value(), c.playsAtOnce);
            shown.mouseControl()->setChecked(false);
            shown.speed()->setValue(40);
            // One click flips the play state: the editor goes from paused to playing, the reader
            // from playing to paused.
            shown.play()->click();
            EXPECT_EQ(shown.form.tickInterval().has_value(), !c.playsAtOnce);
            part<QPushButton>(&shown.form, "CloseButton")->click();
            EXPECT_FALSE(shown.form.isVisible());
        }
        EXPECT_FALSE(settings.SliderForm.MouseControl);
        EXPECT_EQ(settings.SliderForm.PlaySpeed, 40);
        // The reader closes paused yet stores true, because it keeps no pause setting.
        EXPECT_EQ(settings.ReadBookIsPlay, c.readBookIsPlayAfter);

        ShownForm again(settings, article(2));
        EXPECT_FALSE(again.mouseControl()->isChecked());
        EXPECT_EQ(again.speed()->value(), 40);
        // Only the editor is checked here; the reader plays at once whatever was stored.
        if (c.program == TAppIni::Program::Editor) {
            // Closed while playing: the next opening plays, at the stored speed.
            EXPECT_FALSE(again.play()->isChecked());
            // 40 is above kShortestTick, so the interval is the slider value unchanged, as
            // tickInterval(40) = 40 in the unit test.
            EXPECT_EQ(again.form.tickInterval(), 40);
            EXPECT_EQ(part<QTimer>(&again.form, "slidertimer")->interval(), 40);
        }
        // Storing happens on reject itself, since the speed is read back while the window still
        // exists.
        again.form.reject();  // Esc and the close box store the same way
        EXPECT_EQ(settings.SliderForm.PlaySpeed, 40);
    }
}

TEST_F(ReadingTest, MouseHeightSetsTheSpeedAndTheRightStripHoldsTheScrolling) {
    TAppIni settings = settingsOf(TAppIni::Program::Reader);
    ShownForm shown(settings, article(2));
    TSliderForm& f = shown.form;
    // The bottom row gives position 1, whose interval is raised to kShortestTick.
    shown.moveMouse(f.width() / 2, f.height() - 1);
    EXPECT_EQ(shown.speed()->value(), 1);
    EXPECT_EQ(f.tickInterval(), reading_speed::kShortestTick);
    shown.moveMouse(f.width() / 2, f.height() / 2);
    // Half the height gives 36, as fromMouseHeight(540, 1080) does in the unit test.
    EXPECT_EQ(shown.speed()->value(), 36);
    shown.moveMouse(f.width() / 2, 0);
    EXPECT_EQ(shown.speed()->value(), 70);
    EXPECT_EQ(part<QTimer>(&f, "slidertimer")->interval(), 70);
    // Over the strip at the right the scrolling holds, and goes on when the mouse leaves it.
    shown.moveMouse(f.width() - 3, 0);
    EXPECT_EQ(f.tickInterval(), std::nullopt);
    EXPECT_FALSE(part<QTimer>(&f, "slidertimer")->isActive());
    shown.moveMouse(f.width() / 2, 0);
    EXPECT_TRUE(part<QTimer>(&f, "slidertimer")->isActive());
    // Without mouse control the height changes nothing.
    shown.mouseControl()->setChecked(false);
    // Unchecked, a move to the bottom row that would give speed 1 leaves 70.
    shown.moveMouse(f.width() / 2, f.height() - 1);
    EXPECT_EQ(shown.speed()->value(), 70);
}

TEST_F(ReadingTest, KeysAndTheWheelMoveByLinesAndNoKeyReachesTheControls) {
    // The editor opens paused, so no tick changes the top line between the key presses.
    TAppIni settings = settingsOf(TAppIni::Program::Editor);
    ShownForm shown(settings, article(40));
    TSliderForm& f = shown.form;
    const int speed = shown.speed()->value();
    const int barBottom = part<QWidget>(&f, "ControlBar1")->height();
    QTest::keyClick(&f, Qt::Key_Down);
    EXPECT_EQ(f.scrollState().TopLine, 1);
    // A move puts the top line just below the control bar plus the line gap of 10, as the unit
    // test's 30 px bar gives 40.
    EXPECT_EQ(f.scrollState().ScrollY, barBottom + 10);
    EXPECT_EQ(shown.scrollBar()->value(), 1);
    QTest::keyClick(&f, Qt::Key_Up);
    EXPECT_EQ(f.scrollState().TopLine, 0);
    QTest::keyClick(&f, Qt::Key_PageUp);
    EXPECT_EQ(f.scrollState().TopLine, 0);
    QTest::keyClick(&f, Qt::Key_PageDown);
    // Page Down goes one whole page of visible lines on, and the scroll bar follows.
    EXPECT_EQ(f.scrollState().TopLine, f.scrollState().VisibleLines);
    EXPECT_EQ(shown.scrollBar()->value(), f.scrollState().VisibleLines);
    // Space and Right are swallowed: the speed, the pause and the window all stay as they were.
    QTest::keyClick(&f, Qt::Key_Space);
    QTest::keyClick(&f, Qt::Key_Right);
    EXPECT_EQ(shown.speed()->value(), speed);
    EXPECT_TRUE(shown.play()->isChecked());
    EXPECT_TRUE(f.isVisible());

    // Three notches toward the reader move one line on; the fine steps of a touch pad add
    // up to notches.
    const int top = f.scrollState().TopLine;
    shown.wheel(-1);
    // Two notches in one event count as two, making three notches with the one before.
    shown.wheel(-2);
    EXPECT_EQ(f.scrollState().TopLine, top + 1);
    // 24 steps of 15 units add up to 360, three notches of 120 away from the reader, so one line
    // back.
    for (int step = 0; step < 24; ++step) {
        QWheelEvent turn(QPointF(10, 100), f.mapToGlobal(QPointF(10, 100)), {}, QPoint(0, 15),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&f, &turn);
    }
    EXPECT_EQ(f.scrollState().TopLine, top);  // three notches back

    // The scroll bar moved by the user shows its line.
    shown.scrollBar()->setSliderPosition(5);
    // triggerAction(SliderMove) makes the position arrive as a user action, the way a drag would,
    // rather than as a value set by the program.
    shown.scrollBar()->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(f.scrollState().TopLine, 5);
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(ReadingTest, ArticleBreaksIntoTheColumnByParagraphs) {
    TAppIni settings = settingsOf(TAppIni::Program::Editor);
    // The text gets an empty paragraph, a last paragraph split by a line separator, and an object
    // replacement character at its end.
    const QString text = article(2) + QStringLiteral("\r\n最后一段\u2028同一段的第二行\uFFFC");
    ShownForm shown(settings, text);
    const QStringList& lines = shown.form.lines();
    const ReadingScroll& s = shown.form.scrollState();
    const QFontMetrics metrics(fontFromRecord(settings.SliderRichedit, shown.form.font()));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(u'\n'));
        // Every line lies inside the band that scrolls.
        EXPECT_LE(s.TextLeft + metrics.horizontalAdvance(line.trimmed()), s.ruleRight() - 8) << line.toStdString();
    }
    // Joining the lines back gives the text minus CRLF, line separators and replacement
    // characters, so breaking neither loses nor adds text.
    EXPECT_EQ(lines.join(QString()),
              QString(text).remove(QStringLiteral("\r\n")).remove(u'\u2028').remove(u'\uFFFC'));
    // The empty paragraph gives an empty line, the line separator starts a new line within the
    // paragraph, and the replacement character leaves nothing.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{QString(), QStringLiteral("最后一段"), QStringLiteral("同一段的第二行")}));
    // A slot is one line plus the gap below it, 45 + 10 = 55 in the unit test.
    EXPECT_EQ(s.LineHeight + s.LineGap, s.slotHeight());
    EXPECT_GT(s.TextLeft, 0);
}

// The picture scrolling leaves on the screen equals the one drawn afresh from the state:
// the copy and the row painted at the bottom fit together, across the change of top line.
TEST_F(ReadingTest, ScrolledPictureMatchesAFreshDrawing) {
    TAppIni settings = settingsOf(TAppIni::Program::Editor);
    ShownForm shown(settings, article(20));
    TSliderForm& f = shown.form;
    // Lets the first paint finish, so the ticks below scroll a picture that is already on screen.
    QApplication::processEvents();
    const int ticks = f.scrollState().ScrollY + f.scrollState().slotHeight() + 3;
    for (int i = 0; i < ticks; ++i) {
        // Calling the timer's slot directly ticks even though the window opened paused.
        f.slidertimerTimer();
        QApplication::processEvents();
    }
    EXPECT_EQ(f.scrollState().TopLine, 1);
    EXPECT_EQ(shown.scrollBar()->value(), 1);
    const ReadingScroll& s = f.scrollState();
    const int barBottom = part<QWidget>(&f, "ControlBar1")->height();
    const QRect band(s.ruleLeft(), barBottom, s.bandWidth(), f.height() - barBottom);
    // The screen grab is what the scrolled copies and painted rows left behind; grab() renders the
    // widget afresh from its state; only the band below the control bar is compared.
    const QImage onScreen = f.screen()->grabWindow(f.winId()).toImage().copy(band);
    const QImage fresh = f.grab().toImage().copy(band);
    ASSERT_FALSE(onScreen.isNull());
    // Both images are brought to one format so that only their pixels are compared.
    EXPECT_TRUE(onScreen.convertToFormat(QImage::Format_RGB32) ==
                fresh.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ReadingTest, ReadingWindowHasEveryComponentItsLanguageSectionNames) {
    TAppIni settings = settingsOf(TAppIni::Program::Editor);
    // The window is built but not shown; finding its children by name needs no painting.
    TSliderForm reading(settings, QStringLiteral("文"));
    for (const char* file : {"ovkchs.ini", "ovkcht.ini", "ovkeng.ini"}) {
        IniFile ini;
        ASSERT_TRUE(ini.load((std::filesystem::path(OVK_SOURCE_DIR) / "data/Language" / file).string()));
        ASSERT_FALSE(ini.keys("SliderForm").empty()) << file;
        for (const std::string& key : ini.keys("SliderForm")) {
            // The part of the key before its first dot names a component; the rest is ignored
            // here.
            const QString name = QString::fromStdString(key.substr(0, key.find('.')));
            EXPECT_TRUE(name == reading.objectName() || reading.findChild<QObject*>(name))
                << file << ": " << key;
        }
    }
}

TEST_F(ReadingTest, FullScreenHidesTheToolBarsAndComesBackToTheNormalState) {
    // The tool bars of the control bar (the tree pane has one of its own, which stays).
    auto controlBars = [this] {
        // Direct children only, so the tool bar inside the tree pane is left out.
        return form_->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    };
    QAction* full = form_->action(QStringLiteral("FullScreen"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->shortcut(), QKeySequence(Qt::Key_F11));
    QStringList shownBars;
    for (QToolBar* bar : controlBars())
        if (bar->isVisible())
            shownBars << bar->objectName();
    ASSERT_TRUE(shownBars.contains(QStringLiteral("MenuToolBar")));
    ASSERT_FALSE(shownBars.contains(QStringLiteral("ViewToolBar")));
    // Starting maximised checks that leaving full screen does not return to the maximised state.
    form_->showMaximized();  // maximised before: unchecking still gives the normal state

    full->trigger();
    EXPECT_TRUE(full->isChecked());
    EXPECT_TRUE(form_->isMaximized());
    for (QToolBar* bar : controlBars())
        EXPECT_FALSE(bar->isVisible()) << bar->objectName().toStdString();
    // The tool bars count as shown: their check marks stay.
    form_->ActionListUpdate();
    EXPECT_TRUE(form_->action(QStringLiteral("FileToolAction"))->isChecked());
    EXPECT_FALSE(form_->action(QStringLiteral("ViewToolAction"))->isChecked());

    full->trigger();
    EXPECT_FALSE(full->isChecked());
    // Neither maximised nor full screen: the normal state, though the window was maximised before.
    EXPECT_EQ(form_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen), 0);
    QStringList shownAfter;
    for (QToolBar* bar : controlBars())
        if (bar->isVisible())
            shownAfter << bar->objectName();
    // The same bars come back in the same order, and ViewToolBar stays hidden.
    EXPECT_EQ(shownAfter, shownBars);
}

}  // namespace
}  // namespace ovk
