// TMru: the five libraries opened last, shown as menu entries "&1 path" ... "&5 path".
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ovk {

// What TMru drives: the recent-files menu item with five sub-items and a popup menu
// whose first five items mirror them. Positions are 0 to 4.
class MruView {
public:
    virtual ~MruView() = default;
    // Caption of sub-item `position` and of popup item `position`.
    virtual void setEntryCaption(int position, const std::string& caption) = 0;
    // Shows or hides sub-item `position` and popup item `position` together.
    virtual void setEntryVisible(int position, bool visible) = 0;
    // Shows or hides the recent-files menu item itself.
    virtual void setMenuVisible(bool visible) = 0;
};

class TMru {
public:
    static constexpr int kSize = 5;
    static constexpr int kCaptionPathChars = 41;  // longest path shown in a caption
    using Entries = std::array<std::string, kSize>;

    explicit TMru(MruView* view = nullptr);

    // Puts `path` on top: an entry already in the list moves up, a new one pushes the
    // oldest out. Equal paths are compared exactly.
    void add(const std::string& path);
    // The path at `position` (0 the most recent), or "" outside 0 to 4.
    std::string get(int position) const;
    void setVisible(bool visible);
    bool visible() const { return visible_; }

    // Start-up: adds the stored FileList4 ... FileList0, so FileList0 ends on top.
    void addStored(const Entries& fileList);
    // Exit: the entries by position, FileList0 first.
    Entries entries() const;

    // "&<position+1> <path>", the path shortened to kCaptionPathChars characters and
    // '&' doubled so that it shows as itself.
    static std::string caption(int position, std::string_view path);

private:
    void refresh();

    MruView* view_;
    Entries slots_;
    std::array<int, kSize> order_{0, 1, 2, 3, 4};  // slot shown at each position
    bool visible_ = true;
};

// Shortens a path (UTF-8, '/' between folders) to at most `maxChars` characters the way
// the desktop shell does: the file name is kept and the start of the path is cut with
// "..." in between; a file name too long for that is cut itself, with "..." before and
// after it.
std::string compactPath(std::string_view path, int maxChars);

}  // namespace ovk
