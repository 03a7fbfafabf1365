// The arithmetic of reading mode, without text or drawing: where each slot of the window
// is, which article line it shows, how the picture moves one pixel per timer tick, what the
// keys, the wheel and the scroll bar do, and how fast the scrolling runs.
//
// The window is split into slots of LineHeight + LineGap pixels from ScrollY down; slot i
// shows article line TopLine + i (nothing past the last line) with a rule under it. The
// picture is a function of TopLine and ScrollY alone, so any part of it can be drawn again
// at any time and matches what scrolling left on the screen.
#pragma once

#include <optional>
#include <utility>

namespace ovk {

class ReadingScroll {
public:
    // What the window measured when it was shown.
    struct Geometry {
        int width = 0;       // of the window
        int height = 0;
        int barHeight = 0;   // of the control bar at the top
        int lineHeight = 0;  // of the text "哈，" in the reading font
        int probeWidth = 0;  // drawn width of the widest line the column holds
    };

    static constexpr int kLineGap = 10;

    // The column the article is broken into: 0.9 times the window width, rounded.
    static int columnWidth(int windowWidth);

    // Sets the geometry and the number of article lines and starts at line 0, a quarter of
    // the window down.
    void start(const Geometry& geometry, int lineCount);

    int TopLine = 0;       // article line of slot 0 (past the last line once read through)
    int ScrollY = 0;       // y of slot 0
    int LineGap = kLineGap;
    int LineHeight = 0;
    int TextLeft = 0;      // x where lines start
    int VisibleLines = 0;  // slots below the control bar
    int WheelCount = 1;

    int lineCount() const { return lineCount_; }
    int slotHeight() const { return LineHeight + LineGap; }
    int slotY(int slot) const { return slotHeight() * slot + ScrollY; }
    int ruleY(int slot) const { return slotY(slot) + LineHeight + 4; }
    // The rule's ends, also the left edge and width of the band that scrolls.
    int ruleLeft() const { return TextLeft - 8; }
    int ruleRight() const { return width_ - TextLeft + 8; }
    int bandWidth() const { return ruleRight() - ruleLeft(); }
    // The slots [first, last) that meet rows [top, bottom) of the window; a slot starting at
    // or below the window's bottom edge is none of them.
    std::pair<int, int> slotsMeeting(int top, int bottom) const;

    // One timer tick: the picture moves up one pixel. True when slot 0 left the window and
    // the next line became the top line.
    bool tick();

    // Manual moves. Each keeps TopLine between the first and the last line, so that a key
    // never leaves an empty page; when TopLine changed, the picture starts again just below
    // the control bar and the move returns true (the window is drawn again), else nothing
    // changes.
    bool pageUp();
    bool pageDown();
    bool lineUp();
    bool lineDown();
    // One notch of the wheel (`towardUser`: turned toward the user, reading on). Only every
    // third notch moves a line.
    bool wheelNotch(bool towardUser);
    // The scroll bar moved to `line`.
    bool scrollTo(int line);

private:
    bool moveTo(int line);

    int width_ = 0;
    int height_ = 0;
    int barHeight_ = 0;
    int lineCount_ = 0;
};

// The scrolling speed: the position of the speed slider, the pause button, the mouse.
namespace reading_speed {

inline constexpr int kSlowest = 70;  // slider positions 1 (fast) to 70 (slow)
// The shortest tick: one pixel per frame of a 60 Hz screen. Timers here keep shorter
// intervals exactly, which would scroll faster than anyone reads; ticks of the platform
// this mode was made for never came faster than this.
inline constexpr int kShortestTick = 16;

// The slider position for the mouse at height `y` of a window `height` high: 1 at the
// bottom edge, rising toward the top, the slider's range kept.
int fromMouseHeight(int y, int height);
// True over the strip at the right (beyond 0.96 of the width) that holds the scrolling.
bool inHoldStrip(int x, int width);
// Milliseconds between ticks; nothing while paused or held.
std::optional<int> tickInterval(int position, bool paused, bool held);

}  // namespace reading_speed

}  // namespace ovk
