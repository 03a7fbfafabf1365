/*
 * Keeps the five most recent library paths and shortens them for menu captions. slots_ hold the
 * paths and order_ names the slot shown at each position, so add only moves indices and overwrites
 * one slot. While the list is visible, each change is pushed to the MruView through refresh.
 */
#include "frame/mru.h"

#include <vector>

namespace ovk {
namespace {

// Bytes in a UTF-8 sequence that starts with `c`; 1 for a byte that starts none.
std::size_t sequenceLength(unsigned char c) {
    // The top bits choose the length: 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4; any
    // other byte, a continuation byte included, counts as 1.
    if ((c >> 5) == 6) return 2;
    if ((c >> 4) == 14) return 3;
    if ((c >> 3) == 30) return 4;
    return 1;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The characters of UTF-8 text; a stray byte counts as a character of its own.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
        std::size_t len = 1;
        while (len < n && i + len < text.size() && isContinuation(text[i + len])) ++len;
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}

std::string join(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < chars.size(); ++i) out += chars[i];
    return out;
}

}  // namespace

std::string compactPath(std::string_view path, int maxChars) {
    const std::vector<std::string_view> chars = characters(path);
    const std::size_t n = chars.size();
    if (maxChars < 0) maxChars = 0;
    const std::size_t m = std::size_t(maxChars);
    if (n <= m) return std::string(path);
    // For m under 8 the result is m dots, e.g. "...." for 4; the cases below need m of at least 8
    // so that m - 7 cannot wrap around.
    if (m < 8) return std::string(m, '.');
    std::size_t slash = n;
    for (std::size_t i = n; i-- > 0;)
        if (chars[i] == "/") {
            slash = i;
            break;
        }
    if (slash == n) return join(chars, 0, m - 3) + "...";  // no folder part: cut the end
    const std::size_t tail = n - slash;                    // "/name"
    // With m = 10 and "/a/verylongname.txt", the tail is 17, so ".../" + "ver" + "..." makes
    // exactly 10.
    if (tail > m - 3) return ".../" + join(chars, slash + 1, slash + 1 + (m - 7)) + "...";
    // With m = 41 and a tail "/notes.ovk" of 10, the head keeps 28 characters, so 28 + 3 + 10 =
    // 41.
    return join(chars, 0, m - 3 - tail) + "..." + join(chars, slash, n);
}

TMru::TMru(MruView* view) : view_(view) {}

void TMru::add(const std::string& path) {
    if (slots_[size_t(order_[0])] == path) return;
    int found = kSize - 1;  // not found: the oldest slot is reused
    for (int p = 1; p < kSize; ++p)
        if (slots_[size_t(order_[size_t(p)])] == path) {
            found = p;
            break;
        }
    // Example: order {0,1,2,3,4} with the path found at position 2 becomes {2,0,1,3,4}; a path not
    // found takes slot 4 and gives {4,0,1,2,3}.
    const int slot = order_[size_t(found)];
    for (int p = found; p > 0; --p) order_[size_t(p)] = order_[size_t(p - 1)];
    order_[0] = slot;
    slots_[size_t(slot)] = path;
    if (visible_) refresh();
}

std::string TMru::get(int position) const {
    return position >= 0 && position < kSize ? slots_[size_t(order_[size_t(position)])]
                                             : std::string();
}

void TMru::setVisible(bool visible) {
    visible_ = visible;
    if (!view_) return;
    view_->setMenuVisible(visible);
    if (visible) {
        refresh();
    } else {
        for (int p = 0; p < kSize; ++p) view_->setEntryVisible(p, false);
    }
}

void TMru::addStored(const Entries& fileList) {
    for (int i = kSize - 1; i >= 0; --i) add(fileList[size_t(i)]);
}

TMru::Entries TMru::entries() const {
    Entries out;
    for (int p = 0; p < kSize; ++p) out[size_t(p)] = get(p);
    return out;
}

std::string TMru::caption(int position, std::string_view path) {
    std::string shown;
    // The path is shortened before '&' is doubled, and the leading "&N" makes the digit the menu
    // mnemonic.
    for (char c : compactPath(path, kCaptionPathChars)) {
        if (c == '&') shown += '&';
        shown += c;
    }
    return "&" + std::to_string(position + 1) + " " + shown;
}

void TMru::refresh() {
    if (!view_) return;
    for (int p = 0; p < kSize; ++p) {
        const std::string path = get(p);
        if (!path.empty()) view_->setEntryCaption(p, caption(p, path));
        view_->setEntryVisible(p, !path.empty());
    }
}

}  // namespace ovk
