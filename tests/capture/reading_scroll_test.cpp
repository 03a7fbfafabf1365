// Reading mode's arithmetic: where slots are, how ticks move the picture, what keys, the
// wheel and the scroll bar do to the top line, and the speed from the mouse.
#include "capture/reading_scroll.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

// A 1080p screen, a 30 px control bar, lines 45 px high: slots of 55 px, 18 of them below
// the bar.
constexpr ReadingScroll::Geometry kScreen{1920, 1080, 30, 45, 1700};

ReadingScroll started(int lineCount) {
    ReadingScroll s;
    s.start(kScreen, lineCount);
    return s;
}

TEST(ReadingScroll, StartsAtLineZeroAQuarterDownWithTheColumnCentred) {
    const ReadingScroll s = started(100);
    EXPECT_EQ(ReadingScroll::columnWidth(1920), 1728);
    EXPECT_EQ(s.TopLine, 0);
    EXPECT_EQ(s.ScrollY, 270);
    EXPECT_EQ(s.LineGap, 10);
    EXPECT_EQ(s.TextLeft, 110);
    EXPECT_EQ(s.VisibleLines, (1080 - 30 - 10) / 55);
    EXPECT_EQ(s.WheelCount, 1);
    EXPECT_EQ(s.ruleY(0), 270 + 45 + 4);
    EXPECT_EQ(s.ruleLeft(), 102);
    EXPECT_EQ(s.ruleRight(), 1818);
    EXPECT_EQ(s.bandWidth(), 1920 - 2 * 110 + 16);
}

TEST(ReadingScroll, SlotsMeetingARowRangeStopAtTheBottomEdge) {
    ReadingScroll s = started(100);
    s.ScrollY = -20;  // slot 0 partly above the window
    const struct {
        int top, bottom;
        std::pair<int, int> slots;
    } cases[] = {
        {0, 1080, {0, 20}},      // slot 19 starts at 1025 and is cut by the edge
        {0, 1, {0, 1}},          // the top row belongs to slot 0
        {1079, 1080, {19, 20}},  // the bottom row, painted after a tick
        {35, 90, {1, 2}},        // exactly slot 1
        {1080, 1200, {0, 0}},    // below the window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        EXPECT_EQ(s.slotsMeeting(c.top, c.bottom), c.slots);
    }
    s.ScrollY = 0;
    EXPECT_EQ(s.slotsMeeting(1079, 1080), (std::pair{19, 20}));  // 19 * 55 = 1045
    s.ScrollY = 10;
    EXPECT_EQ(s.slotsMeeting(1079, 1080), (std::pair{19, 20}));  // slot 19 at 1055
}

TEST(ReadingScroll, TicksMoveThePictureUpAPixelAndHandOverToTheNextLine) {
    ReadingScroll s = started(100);
    s.ScrollY = 2;
    EXPECT_FALSE(s.tick());
    EXPECT_EQ(s.ScrollY, 1);
    // Slot 0 leaves the window when it has moved a whole slot above the top edge; slot 1
    // then becomes slot 0 at the same place, so the picture goes on without a jump.
    s.ScrollY = -53;
    const int slot1Before = s.slotY(1);
    EXPECT_FALSE(s.tick());
    EXPECT_EQ(s.ScrollY, -54);
    EXPECT_TRUE(s.tick());
    EXPECT_EQ(s.TopLine, 1);
    EXPECT_EQ(s.ScrollY, 0);
    EXPECT_EQ(s.slotY(0), slot1Before - 2);
    // Past the last line the picture keeps moving.
    s.TopLine = 100;
    s.ScrollY = -54;
    EXPECT_TRUE(s.tick());
    EXPECT_EQ(s.TopLine, 101);
}

TEST(ReadingScroll, KeysAndScrollBarMoveTheTopLineWithinTheArticle) {
    enum Move { PageUp, PageDown, Up, Down, Bar };
    const struct {
        const char* name;
        int from;
        Move move;
        int barPosition;
        int to;
        bool drawn;
    } cases[] = {
        {"Up at line 1 goes back to 0", 1, Up, 0, 0, true},
        {"Up at line 0 does nothing", 0, Up, 0, 0, false},
        {"Page Up at line 0 does nothing", 0, PageUp, 0, 0, false},
        {"Page Up goes a page back", 40, PageUp, 0, 22, true},
        {"Page Up near the start stops at 0", 5, PageUp, 0, 0, true},
        {"Page Down goes a page on", 0, PageDown, 0, 18, true},
        {"Page Down near the end stops at the last line", 90, PageDown, 0, 99, true},
        {"Down at the last line does nothing", 99, Down, 0, 99, false},
        {"Down reads on", 7, Down, 0, 8, true},
        {"Keys after reading through come back", 130, Up, 0, 99, true},
        {"The scroll bar at its end shows the last line", 3, Bar, 100, 99, true},
        {"The scroll bar sets the line", 3, Bar, 60, 60, true},
        {"The scroll bar at the top line does nothing", 60, Bar, 60, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingScroll s = started(100);
        s.TopLine = c.from;
        s.ScrollY = -7;
        bool drawn = false;
        switch (c.move) {
        case PageUp: drawn = s.pageUp(); break;
        case PageDown: drawn = s.pageDown(); break;
        case Up: drawn = s.lineUp(); break;
        case Down: drawn = s.lineDown(); break;
        case Bar: drawn = s.scrollTo(c.barPosition); break;
        }
        EXPECT_EQ(s.TopLine, c.to);
        EXPECT_EQ(drawn, c.drawn);
        // A move shows the top line just below the control bar; no move leaves the picture.
        EXPECT_EQ(s.ScrollY, c.drawn ? 40 : -7);
    }
}

TEST(ReadingScroll, EveryThirdWheelNotchMovesOneLine) {
    ReadingScroll s = started(100);
    s.TopLine = 10;
    std::vector<int> lines;
    for (int notch = 0; notch < 6; ++notch) {
        s.wheelNotch(true);
        lines.push_back(s.TopLine);
    }
    // The count starts at 1: the second notch is the first that acts.
    EXPECT_EQ(lines, (std::vector<int>{10, 11, 11, 11, 12, 12}));
    for (int notch = 0; notch < 3; ++notch)
        s.wheelNotch(false);
    EXPECT_EQ(s.TopLine, 11);
    s.TopLine = 0;
    s.WheelCount = 2;
    EXPECT_FALSE(s.wheelNotch(false));  // away from the user at the start: nothing
    EXPECT_EQ(s.TopLine, 0);
}

TEST(ReadingSpeed, MouseHeightSetsTheSpeedAndTheRightStripHoldsIt) {
    const struct {
        int y;
        int position;
    } heights[] = {{1080, 1}, {1079, 1}, {540, 36}, {0, 70}, {-5, 70}, {2000, 1}};
    for (const auto& h : heights)
        EXPECT_EQ(reading_speed::fromMouseHeight(h.y, 1080), h.position) << h.y;
    EXPECT_FALSE(reading_speed::inHoldStrip(1843, 1920));  // 0.96 * 1920 = 1843.2
    EXPECT_TRUE(reading_speed::inHoldStrip(1844, 1920));

    using reading_speed::tickInterval;
    EXPECT_EQ(tickInterval(40, false, false), 40);
    EXPECT_EQ(tickInterval(1, false, false), reading_speed::kShortestTick);
    EXPECT_EQ(tickInterval(40, true, false), std::nullopt);
    EXPECT_EQ(tickInterval(40, false, true), std::nullopt);
}

}  // namespace
}  // namespace ovk
