#include "transfer/html_to_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ovk::HtmlToText;

struct Case {
    const char* name;
    std::string html;
    bool keepLinks;
    std::string text;
};

const std::string kDot = "\xA1\xA4";

template <size_t N>
void expectCases(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlToText(c.html, c.keepLinks), c.text);
    }
}

TEST(HtmlToText, ConvertsTokensAsDescribed) {
    const Case cases[] = {
        {"empty", "", false, ""},
        {"entities", "a&amp;b&AMP;c", false, "a&b&c"},
        {"numeric reference dropped", "x &#169; y", false, "x  y"},
        {"entity without semicolon", "&lt b", false, " b"},
        {"amp without semicolon", "&amp x", false, "& x"},
        {"entity ends at a line break", "&lt\nb", false, "b"},
        {"uppercase entities", "&NBSP;&QUOT;&GT;&LT;&MIDDOT;&TRADE;&COPY;&Amp;", false,
         " \"><" + kDot + " TM (c)&"},
        {"unknown entity", "&bogus;x&", false, "x"},
        {"br", "<BR>", false, "\r\n"},
        {"br with more", "<br/><br clear=all>", false, ""},
        {"paragraph", "<p class=x>one</p>", false, "\r\n\r\none"},
        {"line breaks removed", "line one\r\nline two\nthree\rfour", false,
         "line oneline twothreefour"},
        {"pre keeps breaks", "<pre>line one\r\nline two\nx\ry</pre>z\r\nw", false,
         "\r\nline one\r\nline two\r\nx\r\nyzw"},
        {"title", "<title>T</title>", false, "\xA1\xB6T\xA1\xB7\r\n\r\n"},
        {"list", "<ul><li>x</li><li>y</li></ul>", false,
         "\r\n" + kDot + "x\r\n" + kDot + "y\r\n"},
        {"ordered list", "<OL><LI>x</OL>", false, "\r\n" + kDot + "x"},
        {"table", "<table><tr><td>a</td><td>b</td></tr></table>", false, "\r\na\tb\t\r\n"},
        {"rule", "<hr size=1>", false, "\r\n" + std::string(40, '-') + "\r\n"},
        {"unknown tags", "<div><span>x</span></div>", false, "x"},
        {"style dropped", "<style>p { color: red }</style>X", false, "X"},
        {"style uppercase", "<STYLE type=text/css>a<b></STYLE>X", false, "X"},
        {"style then script", "<style>s</style><script>x</script>Y", false, "Y"},
        {"script dropped", "<SCRIPT>if (a<b) x();</Script>after", false, "after"},
        {"script ends inside a string", "<script>var s=\"</script>\";</script>after", false,
         "\";after"},
        {"script comment jumped", "<script><!-- document.write(\"</script>\"); --></script>after",
         false, "after"},
        {"comment inside a string is text", "<script>\"<!--\"</script>Z", false, "Z"},
        // The byte after a jumped comment is not a quote: the second comment is jumped too.
        {"byte after comment", "<script><!--a-->\"<!--</script>-->\"</script>Z", false, "Z"},
        {"comment outside script", "<!-- a > b -->", false, " b -->"},
        {"unclosed tag", "a<b c", false, "a"},
        {"unclosed paragraph tag", "x<p", false, "x\r\n\r\n"},
        {"unclosed style", "a<style>x<p>y", false, "a"},
        {"unclosed script", "a<script>x", false, "a"},
        {"unclosed script tag", "a<script", false, "a"},
        {"unclosed comment in script", "a<script><!-- </script>b", false, "a"},
        {"comment closed at the end", "a<script><!-- -->", false, "a"},
    };
    expectCases(cases);
}

TEST(HtmlToText, KeepsLinkTargets) {
    const Case cases[] = {
        {"link", "<a href=\"doc/p.htm\">Go</a>", true, "[Go doc/p.htm ]"},
        {"link without keep", "<a href=\"doc/p.htm\">Go</a>", false, "Go"},
        {"uppercase", "<A HREF=\"X.htm\" target=_top>X</A>", true, "[X X.htm ]"},
        {"fragment", "<a href=\"#top\">Up</a>", true, "Up"},
        {"script target", "<a href=\"javascript:go()\">J</a>", true, "J"},
        {"single quotes", "<a href='s.htm'>S</a>", true, "S"},
        {"unquoted", "<a href=u.htm>U</a>", true, "U"},
        {"anchor", "<a name=x>N</a>", true, "N"},
        {"href after first quote", "<a title=\"t\" href=\"x\">T</a>", true, "T"},
        {"no closing quote", "<a href=\"x>T</a>", true, "T"},
        {"abbr resets target", "<a href=\"x\">A<abbr>B</a>", true, "[AB"},
        {"line break in target", "<a href=\"x\ny\">L</a>", true, "[L x\r\ny ]"},
        {"empty target", "<a href=\"\">E</a>", true, "E"},
    };
    expectCases(cases);
}

TEST(HtmlToText, DoubleByteTextPassesThrough) {
    const std::string gbk = "\xD6\xD0\xCE\xC4";  // two characters
    EXPECT_EQ(HtmlToText("<b>" + gbk + "</b>&nbsp;" + gbk, false), gbk + " " + gbk);
}

// Inputs that make a careless scanner quadratic or make it lose its place; each must
// finish and give a sane result.
TEST(HtmlToText, AdversarialInputsFinish) {
    const size_t mb = 1 << 20;
    auto repeat = [](std::string_view unit, size_t bytes) {
        std::string s;
        s.reserve(bytes + unit.size());
        while (s.size() < bytes) s.append(unit);
        return s;
    };
    EXPECT_EQ(HtmlToText(repeat("<", 4 * mb), true), "");
    EXPECT_EQ(HtmlToText(repeat("&", 4 * mb), false), "");
    EXPECT_EQ(HtmlToText(repeat("&amp", 4 * mb), false), std::string(mb, '&'));
    EXPECT_EQ(HtmlToText("<script>" + repeat("\"", 4 * mb) + "</script>x", false), "x");
    EXPECT_EQ(HtmlToText("<script>" + repeat("<!--", 4 * mb), false), "");
    EXPECT_EQ(HtmlToText("<script>" + repeat("<!---->", 4 * mb) + "</script>x", false), "x");
    EXPECT_EQ(HtmlToText("<style>" + repeat("<x>", 4 * mb), false), "");
    EXPECT_EQ(HtmlToText(repeat("<a href=\"", 4 * mb), true), "");
    EXPECT_EQ(HtmlToText(repeat("<a href=\"t\">", 4 * mb) + "</a>", true),
              std::string(4 * mb / 12 + 1, '[') + " t ]");
    EXPECT_EQ(HtmlToText(repeat("\r\n", 4 * mb), false), "");
}

TEST(HtmlToText, LetsTheMessageLoopRun) {
    int calls = 0;
    const ovk::MessagePump pump = [&calls] { ++calls; };
    EXPECT_EQ(HtmlToText("a<b>b", false, pump), "ab");
    EXPECT_EQ(calls, 1);
}

TEST(ReplaceAllText, ReplacesLeftToRightFoldingAsciiOnly) {
    struct Row {
        std::string text, search, replacement, result;
    };
    const Row rows[] = {
        {"Hello World", "WORLD", "There", "Hello There"},
        {"aaa", "aa", "b", "ba"},
        {"ABCabc", "b", "", "ACac"},
        {"x", "", "y", "x"},
        {"", "a", "b", ""},
        {"%TITLE% and %title%", "%Title%", "T", "T and T"},
        {"\xC4\xE3\r\n\xBA\xC3\r\n", "\r\n", "", "\xC4\xE3\xBA\xC3"},
        // Bytes above 0x7F are compared as they are, never folded.
        {"\xC1\xE1", "\xE1", "-", "\xC1-"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text + " / " + r.search);
        EXPECT_EQ(ovk::ReplaceAllText(r.text, r.search, r.replacement), r.result);
    }
}

TEST(ReplaceAllText, PumpsOnceEveryIntervalOfSteps) {
    int calls = 0;
    const ovk::MessagePump pump = [&calls] { ++calls; };
    const size_t matches = 2 * ovk::kMessagePumpInterval + 10;
    std::string text;
    for (size_t i = 0; i < matches; ++i) text += "ab";
    EXPECT_EQ(ovk::ReplaceAllText(text, "B", "", pump), std::string(matches, 'a'));
    // One step per match and the last, unsuccessful one.
    EXPECT_EQ(calls, 3);
}

}  // namespace
