/*
 * Checks two capture rules without a window: how clipTitle picks a title from captured text under
 * a length limit, and how storedCaptureChoice turns a stored style and the HTML offer into a
 * format and a placement.
 */
#include "capture/capture_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace ovk {
namespace {

struct TitleCase {
    const char* name;
    std::string text;
    bool limitChecked;
    int limit;
    std::string title;
};

// Each case gives the text, whether the limit is checked, the limit and the expected title. A text
// with no line break is cut to the limit even unchecked, but a first line ending in CRLF is cut
// only when checked. In the five-byte case the limit falls between the two bytes of the second
// double-byte character, so that character is dropped whole.
TEST(ClipTitle, FirstLineOrLimit) {
    const std::string line80(80, 'a');
    const std::string text200(200, 'b');
    // "中文" in code page 936: D6 D0 CE C4.
    const std::string chinese = "ab\xD6\xD0\xCE\xC4";
    const TitleCase cases[] = {
        {"leading break and blanks skipped", "\r\n  first line\r\nsecond line", false, 50,
         "first line"},
        {"no break: cut to the limit, checked or not", text200, false, 50, std::string(50, 'b')},
        {"no break, checked", text200, true, 50, std::string(50, 'b')},
        {"long first line kept whole when unchecked", line80 + "\r\nnext", false, 50, line80},
        {"long first line cut when checked", line80 + "\r\nnext", true, 50, std::string(50, 'a')},
        {"short first line under a checked limit", "short\r\nnext", true, 50, "short"},
        {"a character cut in half is dropped", chinese, false, 5, "ab\xD6\xD0"},
        {"control bytes inside become blanks", "a\tb\r\n", false, 50, "a b"},
        {"only blanks", " \r\n \t", false, 50, ""},
        {"a lone LF is no line end", "one\ntwo", false, 50, "one two"},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(clipTitle(c.text, c.limitChecked, c.limit), c.title) << c.name;
}

// HTML comes back only when style 1 meets an HTML offer; either an unoffered page or style 0 gives
// text, and the third argument 1 comes back as PlaceFirstChild.
TEST(StoredCaptureChoice, HtmlOnlyWhenOfferedAndChosen) {
    EXPECT_EQ(storedCaptureChoice(1, true, 1).format, CaptureHtml);
    EXPECT_EQ(storedCaptureChoice(1, true, 1).placement, PlaceFirstChild);
    EXPECT_EQ(storedCaptureChoice(1, false, 0).format, CaptureText);
    EXPECT_EQ(storedCaptureChoice(0, true, 0).format, CaptureText);
}

}  // namespace
}  // namespace ovk
