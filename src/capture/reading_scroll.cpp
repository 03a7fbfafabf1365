/*
 * Keeps reading mode's scroll state as plain integers and derives every position from them. start
 * must run first, because it stores the geometry and line count that slotsMeeting and moveTo read.
 * tick, the manual moves and wheelNotch then change only TopLine and ScrollY, and reading_speed
 * turns the slider, the pause button and the mouse into a tick interval.
 */
#include "capture/reading_scroll.h"

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

// Division rounding toward minus infinity (slots above the window have negative rows).
int floorDiv(int a, int b) {
    // Plain / truncates toward zero, so one is subtracted when there is a remainder and the signs
    // differ: floorDiv(-7, 3) gives -2 - 1 = -3.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

}  // namespace

int ReadingScroll::columnWidth(int windowWidth) {
    return int(std::lround(windowWidth * 0.9));
}

void ReadingScroll::start(const Geometry& g, int lineCount) {
    width_ = g.width;
    height_ = g.height;
    barHeight_ = g.barHeight;
    lineCount_ = lineCount;
    TopLine = 0;
    LineGap = kLineGap;
    LineHeight = std::max(1, g.lineHeight);
    TextLeft = int(std::lround((g.width - g.probeWidth) / 2.0));
    VisibleLines = std::max(0, (g.height - g.barHeight - 10) / slotHeight());
    ScrollY = int(std::lround(g.height / 4.0));
    WheelCount = 1;
}

std::pair<int, int> ReadingScroll::slotsMeeting(int top, int bottom) const {
    bottom = std::min(bottom, height_);
    if (bottom <= top)
        return {0, 0};
    const int first = std::max(0, floorDiv(top - ScrollY, slotHeight()));
    // last is one past the slot holding row bottom - 1. For example, ScrollY 5, slot 30 and rows
    // [0, 60) give first max(0, -1) = 0 and last 54 / 30 + 1 = 2.
    const int last = std::max(first, floorDiv(bottom - 1 - ScrollY, slotHeight()) + 1);
    return {first, last};
}

bool ReadingScroll::tick() {
    --ScrollY;
    if (ScrollY + LineGap + LineHeight > 0)
        return false;
    // Slot 0 and its gap are now wholly above the window, so slot 1 sits at y 0, and resetting
    // ScrollY to 0 with the next top line leaves the picture unchanged.
    ScrollY = 0;
    ++TopLine;
    return true;
}

bool ReadingScroll::moveTo(int line) {
    line = std::clamp(line, 0, std::max(0, lineCount_ - 1));
    if (line == TopLine)
        return false;
    TopLine = line;
    ScrollY = barHeight_ + 10;
    return true;
}

bool ReadingScroll::pageUp() {
    return moveTo(TopLine - VisibleLines);
}

bool ReadingScroll::pageDown() {
    return moveTo(TopLine + VisibleLines);
}

bool ReadingScroll::lineUp() {
    return moveTo(TopLine - 1);
}

bool ReadingScroll::lineDown() {
    return moveTo(TopLine + 1);
}

bool ReadingScroll::wheelNotch(bool towardUser) {
    if (++WheelCount % 3 != 0)
        return false;
    return moveTo(TopLine + (towardUser ? 1 : -1));
}

bool ReadingScroll::scrollTo(int line) {
    return moveTo(line);
}

namespace reading_speed {

int fromMouseHeight(int y, int height) {
    if (height <= 0)
        return 1;
    // For a height of 700, y 700 gives 1, y 350 gives 36, and y 0 gives 71, which is clamped to
    // 70.
    const int position = int(std::lround(double(height - y) / height * kSlowest)) + 1;
    return std::clamp(position, 1, kSlowest);
}

bool inHoldStrip(int x, int width) {
    return x > width * 0.96;
}

std::optional<int> tickInterval(int position, bool paused, bool held) {
    if (paused || held)
        return std::nullopt;
    return std::max(position, kShortestTick);
}

}  // namespace reading_speed

}  // namespace ovk
