/*
 * Checks the HTML clipboard format: makeHtmlFormat writes a header of byte offsets in front of a
 * page that wraps the fragment, and readHtmlFormat reads back the source address and the page
 * converted to the library code page. The tests parse the header's offsets back out and compare
 * the byte ranges they name.
 */
#include "capture/html_format.h"

#include "base/codec.h"

#include <gtest/gtest.h>

#include <string>

namespace ovk {
namespace {

// The value of header key `key`, as a number.
std::size_t headerOffset(const std::string& data, const std::string& key) {
    // Reads up to ten characters after "key:"; stoul stops at the first non-digit, so the line
    // break after the number ends it.
    const std::size_t at = data.find(key + ":");
    return std::stoul(data.substr(at + key.size() + 1, 10));
}

// The offsets count bytes, so the multi-byte UTF-8 character must not shift them; EndHTML equals
// the whole length and StartSelection matches StartFragment.
TEST(HtmlFormat, OffsetsPointAtThePageAndTheFragment) {
    const std::string fragment = "<b>\xE4\xB8\xAD</b> text";  // a UTF-8 character inside
    const std::string data = makeHtmlFormat(fragment, "http://example.org/a/page.html");
    const std::size_t startHtml = headerOffset(data, "StartHTML");
    const std::size_t endHtml = headerOffset(data, "EndHTML");
    const std::size_t start = headerOffset(data, "StartFragment");
    const std::size_t end = headerOffset(data, "EndFragment");
    EXPECT_EQ(data.substr(start, end - start), fragment);
    EXPECT_EQ(data.substr(startHtml, 6), "<html>");
    EXPECT_EQ(endHtml, data.size());
    EXPECT_EQ(headerOffset(data, "StartSelection"), start);
}

// Reading back converts UTF-8 to the library code page, turns the no-break space into &nbsp; and
// the LF into CRLF, and keeps the page wrapper with its fragment markers.
TEST(HtmlFormat, ReadBackGivesSourceAndPageInTheLibraryCodePage) {
    const std::string data =
        makeHtmlFormat("<p>\xE4\xB8\xAD\xC2\xA0x</p>\nline two", "file:///home/u/a b/p.html");
    const CapturedPage page = readHtmlFormat(data);
    EXPECT_EQ(page.sourceAddress, "file:///home/u/a b/p.html");
    EXPECT_EQ(page.page, "<html><body>\r\n<!--StartFragment--><p>" + utf8ToGbk("\xE4\xB8\xAD") +
                             "&nbsp;x</p>\r\nline two<!--EndFragment-->\r\n</body>\r\n</html>");
}

// A source address holding a line break and backslashes stays one line: the break is removed and
// the backslashes become slashes, so no header line can be added.
TEST(HtmlFormat, SourceAddressLineIsOneLineWithSlashes) {
    const CapturedPage page =
        readHtmlFormat(makeHtmlFormat("x", "file://C:\\dir\\p.html\r\nStartHTML:0"));
    EXPECT_EQ(page.sourceAddress, "file://C:/dir/p.htmlStartHTML:0");
}

TEST(HtmlFormat, CharsetDeclarationsAreDropped) {
    const CapturedPage page = readHtmlFormat(makeHtmlFormat(
        "<meta charset=\"utf-8\"><META http-equiv=content-type content=\"text/html; "
        "charset=utf-8\"><meta name=author content=me><i>x</i>",
        ""));
    EXPECT_EQ(page.page.find("charset"), std::string::npos);
    EXPECT_NE(page.page.find("<meta name=author content=me><i>x</i>"), std::string::npos);
}

// A header shorter than expected gives neither an address nor a page.
TEST(HtmlFormat, ShortDescriptionGivesNoSourceAndNoPage) {
    const CapturedPage page = readHtmlFormat("Version:0.9\r\nStartHTML:1\r\n<html>");
    EXPECT_EQ(page.sourceAddress, "");
    EXPECT_EQ(page.page, "");
    // Eight lines whose last is not the source line: no address, the rest is the page.
    const CapturedPage other = readHtmlFormat("1\n2\n3\n4\n5\n6\n7\n8\n<p>page</p>");
    EXPECT_EQ(other.sourceAddress, "");
    EXPECT_EQ(other.page, "<p>page</p>");
}

}  // namespace
}  // namespace ovk
