#include "transfer/title_text.h"

#include <gtest/gtest.h>

namespace {

using ovk::CleanTitleText;
using ovk::SafeFileName;

TEST(CleanTitleText, MakesOneCleanLine) {
    const std::pair<std::string, std::string> rows[] = {
        {"  title\r\n", "title"},
        {"a\tb\nc", "a b c"},
        {"\x01\x1F x \x7F", "x \x7F"},
        {"\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
        {"\xD6\xD0\xCE", "\xD6\xD0"},                    // half a character at the end
        {"\xD6 a", "a"},                                 // a lead byte without its trail
        {"\xD6" "a", "\xD6" "a"},                         // a GBK character
        {"\xD6\nx", "x"},                                // the break is no trail byte
        {"\x81\x40", "\x81\x40"},                        // GBK with a low trail byte
        {"\xD6\xD0\xD6\xD0\xD6", "\xD6\xD0\xD6\xD0"},
        // Four-byte characters ("naïve 😀") are one character;
        // one cut short at the end goes whole.
        {"na\x81\x30\x8A\x37ve \x94\x39\xFC\x36", "na\x81\x30\x8A\x37ve \x94\x39\xFC\x36"},
        {"x\x94\x39\xFC", "x"},
        {"x\x94\x39", "x"},
        {"\x94\x39\xFC\x36\x81", "\x94\x39\xFC\x36"},
        {"", ""},
        {" \t\r\n ", ""},
    };
    for (const auto& [in, out] : rows) {
        SCOPED_TRACE(in);
        EXPECT_EQ(CleanTitleText(in), out);
    }
}

TEST(SafeFileName, NamesStayInsideTheirFolder) {
    const std::pair<std::string, std::string> rows[] = {
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"\xD6\xD0\xCE\xC4 x.txt", "\xD6\xD0\xCE\xC4 x.txt"},
        {"\x81\x5C", "\x81_"},  // a trail byte that reads as a backslash
        {"..", "_.."},
        {".", "_."},
        {".hidden", "_.hidden"},
        {"../../etc/passwd", "_.._.._etc_passwd"},
        {"", "_"},
        {std::string("a\0b", 3), "a_b"},
        {"line\nbreak\ttab\x1b[31m\x7f", "line_break_tab_[31m_"},
        {"a.b.", "a.b."},
    };
    for (const auto& [in, out] : rows) {
        SCOPED_TRACE(in);
        EXPECT_EQ(SafeFileName(in), out);
    }
}

}  // namespace
