// The rules of storing captured content that need no window: where a capture goes
// (StorePlacement), in which form, and the title made from captured text.
#pragma once

#include <string>
#include <string_view>

namespace ovk {

// Where captured content goes; the values are the tags of the choice dialog's buttons.
enum StorePlacement {
    PlaceFirstSibling = 0,  // new title, first among the selected title's siblings
    PlaceFirstChild = 1,    // new title, first child of the selected title
    PlaceArticleStart = 2,  // into the current article, at its start
    PlaceArticleCaret = 3,  // ... at the caret
    PlaceArticleEnd = 4,    // ... at its end
    PlaceLastSibling = 5,   // new title, last among the selected title's siblings
};

inline bool makesNewTitle(int placement) {
    return placement == PlaceFirstSibling || placement == PlaceFirstChild ||
           placement == PlaceLastSibling;
}

enum CaptureFormat { CaptureText = 0, CaptureHtml = 1 };

struct CaptureChoice {
    int format = CaptureText;
    int placement = PlaceFirstSibling;
};

// The choice made without asking: HTML when SelectDropStyle is 1 and HTML is offered,
// else text; placement GuardCreateStyle.
inline CaptureChoice storedCaptureChoice(int selectDropStyle, bool htmlOffered,
                                         int guardCreateStyle) {
    return {selectDropStyle == 1 && htmlOffered ? CaptureHtml : CaptureText, guardCreateStyle};
}

// The title of a new title made from captured text (library code page): the text without
// its leading blanks and control characters, up to its first CR LF; cut to `limit` bytes
// when there is no line break, or when `limitChecked` and the first line is longer; then
// cleaned (a double-byte character cut in half is dropped).
std::string clipTitle(std::string_view text, bool limitChecked, int limit);

}  // namespace ovk
