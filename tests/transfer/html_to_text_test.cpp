/*
 * Tests HtmlToText, which turns HTML in library text (GB18030) into plain text with CRLF breaks,
 * tabs between table cells, list markers and, when asked, links written as "[text target ]". It
 * also tests ReplaceAllText's search and replace, which ignores ASCII case. Most tests are tables
 * of Case rows run through expectCases, where SCOPED_TRACE names the failing row. Expectations
 * built with lib() keep non-ASCII text readable as UTF-8 in the source. Multi-megabyte repetitive
 * inputs check that scanning finishes, and a counting MessagePump checks how often the message
 * loop is run.
 */
#include "transfer/html_to_text.h"

#include "base/codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ovk::HtmlToText;

struct Case {
    const char* name;
    std::string html;
    // This is the second argument of HtmlToText. When set, links with a usable target are written
    // with that target after their text.
    bool keepLinks;
    std::string text;
};

// These are the bytes written as the bullet of each unordered list item, and for the capitalized
// &MIDDOT;.
const std::string kDot = "\xA1\xA4";

// Library text (GB18030) of UTF-8 text.
std::string lib(const char* utf8) { return ovk::utf8ToGbk(utf8); }

template <size_t N>
void expectCases(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlToText(c.html, c.keepLinks), c.text);
    }
}

TEST(HtmlToText, ConvertsTokensAsDescribed) {
    // The title is wrapped in two-byte brackets and followed by a blank line, and a rule is 40
    // dashes between CRLFs. In a script, "</script>" ends it even inside a string, but not inside
    // a "<!--" comment. An unclosed tag, style or script drops everything after it.
    const Case cases[] = {
        {"empty", "", false, ""},
        {"title", "<title>T</title>", false, "\xA1\xB6T\xA1\xB7\r\n\r\n"},
        {"rule", "<hr size=1>", false, "\r\n" + std::string(40, '-') + "\r\n"},
        {"inline tags", "<span>x</span><b>y</b>", false, "xy"},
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

TEST(HtmlToText, WritesCharacterReferencesAsTheirCharacters) {
    // Numeric references 128 to 159 are read as windows-1252. Invalid or overflowing code points
    // become U+FFFD. A no-break space becomes a plain space. Legacy names may lack the semicolon
    // and match by longest prefix, as in "&notit;", but other names and unknown ones stay as text.
    const Case cases[] = {
        {"amp", "a&amp;b&AMP;c", false, "a&b&c"},
        {"numeric, decimal and hex", "&#x4E2D;&#25991;", false, lib("中文")},
        {"numeric between spaces", "x &#169; y", false, lib("x © y")},
        {"beyond the basic plane", "&#x1F600;&#131072;", false, lib("😀𠀀")},
        {"without semicolon", "&#65&#x42 c", false, "AB c"},
        {"windows-1252 range", "&#150;&#x80;", false, lib("–€")},
        {"invalid code points", "&#0;&#xD800;&#x110000;&#99999999999;", false,
         lib("\uFFFD\uFFFD\uFFFD\uFFFD")},
        {"no digits", "&#;&#x;&#xZ", false, "&#;&#x;&#xZ"},
        {"named", "&mdash;&hellip;&euro;&middot;&trade;&copy;", false, lib("—…€·™©")},
        {"two code points", "&NotEqualTilde;", false, lib("\u2242\u0338")},
        {"case matters", "&Auml;&auml;", false, lib("Ää")},
        {"capitals of old pages", "&NBSP;&QUOT;&GT;&LT;&MIDDOT;&Amp;", false,
         " \"><" + kDot + "&"},
        {"no-break space is a space", "a&nbsp;b&#160;c", false, "a b c"},
        {"bare legacy names", "&amp x&lt b&copy2026", false, lib("& x< b©2026")},
        {"longest bare prefix", "&notit;", false, lib("¬it;")},
        {"name needing its semicolon", "&hellip x", false, "&hellip x"},
        {"ampersand in a word", "AT&T R&D", false, "AT&T R&D"},
        {"unknown name", "&bogus;x&", false, "&bogus;x&"},
        {"references in preformatted text", "<pre>&lt;a&gt;&#10;b</pre>", false,
         "\r\n<a>\r\nb\r\n"},
    };
    expectCases(cases);
}

TEST(HtmlToText, ReadsMarkupAsBrowsersDo) {
    // A quoted ">" inside an attribute does not end the tag, but an unclosed quote ends at the
    // next ">". "<" not followed by a tag name is text. Tags match by whole name, so "<link>" is
    // not "<li>" and "<picture>" is not "<p>".
    const Case cases[] = {
        {"br", "<BR>", false, "\r\n"},
        {"br forms", "a<br/>b<br clear=all>c<BR />d</br>e", false, "a\r\nb\r\nc\r\nd\r\ne"},
        {"comment ends at its close", "a<!-- x > y -->b", false, "ab"},
        {"empty comments", "a<!-->b<!--->c", false, "abc"},
        {"unclosed comment ends at >", "a<!-- x > y", false, "a y"},
        {"declarations", "<!DOCTYPE html><?xml version=\"1.0\"?>x", false, "x"},
        {"quoted > in attributes", "<img alt=\"a>b\"><img alt='c>d' src = \"e>\">x", false,
         "x"},
        {"quote not opening a value", "<p a\"b>x", false, "x"},
        {"unclosed quote ends at >", "<img alt=\"x>one", false, "one"},
        {"less-than as text", "a < b, c<3 and d > e", false, "a < b, c<3 and d > e"},
        {"less-than at the end", "x<", false, "x<"},
        {"tags by their whole name", "<link rel=x><param><picture>y<listing>", false, "y"},
    };
    expectCases(cases);
}

TEST(HtmlToText, PutsBlocksOnLinesOfTheirOwn) {
    // Headings and paragraphs end in a blank line, and divisions and list items in one break.
    // Cells end in a tab and rows in a break. "start" sets an ordered list's first number and
    // "value" resets the count, so 7 is followed by 8. An inner list leaves the outer count alone.
    const Case cases[] = {
        {"heading and paragraph", "<h1>Debian System</h1><p>Joey Hess</p>", false,
         "Debian System\r\n\r\nJoey Hess\r\n"},
        {"paragraphs", "<p class=x>one</p><P>two", false, "one\r\n\r\ntwo"},
        {"divisions", "<div>a</div><div><div>b</div></div>c", false, "a\r\nb\r\nc"},
        {"blank lines of indentation", "<div>\n  <div>\n    a</div>\n</div>", false, "a\r\n"},
        {"indentation by references kept", "<br>  a<br>&nbsp;&nbsp;b", false, "\r\na\r\n  b"},
        {"definition list", "<dl><dt>term</dt><dd>definition</dd></dl>", false,
         "term\r\ndefinition\r\n"},
        {"table", "<table><tr><td>a</td><td>b</td></tr></table>", false, "\r\na\tb\t\r\n"},
        {"cells without end tags", "<tr><th>Name<th>Value<tr><td>x<td>y", false,
         "Name\tValue\r\nx\ty"},
        {"list", "<ul><li>x</li><li>y</li></ul>", false,
         "\r\n" + kDot + "x\r\n" + kDot + "y\r\n"},
        {"ordered list", "<OL><LI>one<li>two</OL>", false, "\r\n1. one\r\n2. two\r\n"},
        {"start and value", "<ol start=\"3\"><li>c<li value=7>g<li>h</ol>", false,
         "\r\n3. c\r\n7. g\r\n8. h\r\n"},
        {"nested lists", "<ol><li>a<ul><li>b</ul><li>c</ol>", false,
         "\r\n1. a\r\n" + kDot + "b\r\n2. c\r\n"},
        {"list item outside a list", "<li>x", false, kDot + "x"},
        {"contents", "<h2>Table of Contents</h2><ol><li>Introduction</li></ol>", false,
         "Table of Contents\r\n\r\n1. Introduction\r\n"},
        {"heading after text", "text<h3>Heading</h3>more", false,
         "text\r\n\r\nHeading\r\nmore"},
        {"pre keeps breaks", "<pre>line one\r\nline two\nx\ry</pre>z\r\nw", false,
         "\r\nline one\r\nline two\r\nx\r\ny\r\nz w"},
    };
    expectCases(cases);
}

TEST(HtmlToText, ReadsThePagesLineBreaksAsWordBreaks) {
    // A break in the source becomes a space. It is dropped next to blanks, between two Chinese
    // characters, at either end, or where a <br> or block end already breaks the line.
    const Case cases[] = {
        {"words", "line one\r\nline two\nthree\rfour", false, "line one line two three four"},
        {"blanks beside the break", "a \n b\t\nc", false, "a  b\tc"},
        {"across inline tags", "a\n<b>b</b>\n<i>c</i>", false, "a b c"},
        {"covered by a line break", "a\n<br>b\n</li>", false, "a\r\nb\r\n"},
        {"between Chinese characters", "中\n文，\n字", false, lib("中文，字")},
        {"Chinese and Latin", "中\nabc\n文", false, lib("中 abc 文")},
        {"other scripts", "при\nвет", false, lib("при вет")},
        {"before a reference", "a\n&amp;", false, "a &"},
        {"at the start and the end", "\nx\n", false, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inputs hold Chinese and Cyrillic, so they are converted to library bytes first, as
        // HtmlToText expects.
        EXPECT_EQ(HtmlToText(ovk::utf8ToGbk(c.html), c.keepLinks), c.text);
    }
}

TEST(HtmlToText, KeepsLinkTargets) {
    // Only a double-quoted, nonempty href that is not a "#" fragment or a "javascript:" target is
    // kept. The href may follow other attributes only if they are unquoted. A break inside the
    // target becomes CRLF.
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
        {"quoted > in the target", "<a href=\"x>y\">T</a>", true, "[T x>y ]"},
        {"other tags inside", "<a href=\"x\">A<abbr>B</abbr></a>", true, "[AB x ]"},
        {"line break in target", "<a href=\"x\ny\">L</a>", true, "[L x\r\ny ]"},
        {"empty target", "<a href=\"\">E</a>", true, "E"},
        {"after a line break", "see\n<a href=\"x\">L</a>", true, "see [L x ]"},
    };
    expectCases(cases);
}

TEST(HtmlToText, DoubleByteTextPassesThrough) {
    const std::string gbk = "\xD6\xD0\xCE\xC4";  // two characters
    // Both bytes of each GBK character pass unchanged around the tags and the &nbsp;.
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
    // Every "<" here is followed by another "<" or by the end, so none opens a tag. All 4194304
    // bytes come out as text, and the scan must not rescan ahead for each one.
    EXPECT_EQ(HtmlToText(repeat("<", 4 * mb), true), std::string(4 * mb, '<'));
    EXPECT_EQ(HtmlToText(repeat("&", 4 * mb), false), std::string(4 * mb, '&'));
    EXPECT_EQ(HtmlToText("&" + repeat("a", 4 * mb), false), "&" + std::string(4 * mb, 'a'));
    // A numeric reference with four million digits is out of range, so it is written as one
    // U+FFFD. Reading it must not overflow into a small valid code point.
    EXPECT_EQ(HtmlToText("&#" + repeat("9", 4 * mb), false), ovk::utf8ToGbk("\uFFFD"));
    EXPECT_EQ(HtmlToText(repeat("<!-- >", 4 * mb), false), "");
    EXPECT_EQ(HtmlToText(repeat("<b a='>", 4 * mb), false), "");
    // "<ol><li>" is 8 bytes, so there are 524288 units. Each new <ol> numbers its first item 1,
    // giving "\r\n1. " (5 bytes) per unit, which is 4mb / 8 * 5 bytes of exact units.
    EXPECT_EQ(HtmlToText(repeat("<ol><li>", 4 * mb) + "x", false),
              repeat("\r\n1. ", 4 * mb / 8 * 5) + "x");
    // Four megabytes of "&amp" is 4194304 / 4 = 1048576 units. Each unit is a legacy name taken
    // without its semicolon, so the output is exactly one ampersand per unit.
    EXPECT_EQ(HtmlToText(repeat("&amp", 4 * mb), false), std::string(mb, '&'));
    EXPECT_EQ(HtmlToText("<script>" + repeat("\"", 4 * mb) + "</script>x", false), "x");
    EXPECT_EQ(HtmlToText("<script>" + repeat("<!--", 4 * mb), false), "");
    EXPECT_EQ(HtmlToText("<script>" + repeat("<!---->", 4 * mb) + "</script>x", false), "x");
    EXPECT_EQ(HtmlToText("<style>" + repeat("<x>", 4 * mb), false), "");
    EXPECT_EQ(HtmlToText(repeat("<a href=\"", 4 * mb), true), "");
    // "<a href=\"t\">" is 12 bytes. repeat appends until it reaches at least 4194304 bytes, so it
    // makes 4194304 / 12 + 1 = 349526 links. Each writes "[" and the one "</a>" closes only the
    // innermost with " t ]".
    EXPECT_EQ(HtmlToText(repeat("<a href=\"t\">", 4 * mb) + "</a>", true),
              std::string(4 * mb / 12 + 1, '[') + " t ]");
    EXPECT_EQ(HtmlToText(repeat("\r\n", 4 * mb), false), "");
}

TEST(HtmlToText, LetsTheMessageLoopRun) {
    int calls = 0;
    // MessagePump is called back while HtmlToText works, so a long conversion can let the message
    // loop run. For this short input the test expects exactly one call.
    const ovk::MessagePump pump = [&calls] { ++calls; };
    EXPECT_EQ(HtmlToText("a<b>b", false, pump), "ab");
    EXPECT_EQ(calls, 1);
}

// Search runs left to right without overlap, so "aaa" with "aa" leaves one "a" after the "b". An
// empty search changes nothing. Only ASCII letters are folded, so "%Title%" matches both "%TITLE%"
// and "%title%".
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
    // Each "ab" holds one match of "B" (ASCII-folded). Together with the final search that finds
    // nothing, there are 2 × kMessagePumpInterval + 11 steps, and the test expects three pump
    // calls for them.
    const size_t matches = 2 * ovk::kMessagePumpInterval + 10;
    std::string text;
    for (size_t i = 0; i < matches; ++i) text += "ab";
    EXPECT_EQ(ovk::ReplaceAllText(text, "B", "", pump), std::string(matches, 'a'));
    // One step per match and the last, unsuccessful one.
    EXPECT_EQ(calls, 3);
}

}  // namespace
