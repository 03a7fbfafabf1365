#include "transfer/chinese_tables.h"
#include "transfer/chinese_text.h"

#include "base/codec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace ovk;

const std::string kBlank = "  ";

std::string entry(const unsigned char (*table)[2], int index) {
    return std::string(reinterpret_cast<const char*>(table[index]), 2);
}

std::string big5Entry(const std::string& pair) {
    const auto lead = static_cast<unsigned char>(pair[0]);
    const auto trail = static_cast<unsigned char>(pair[1]);
    const int column = trail <= 0x7E ? trail - 0x40 : 63 + trail - 0xA1;
    return entry(Big5ToGbTable, (lead - 0xA1) * kBig5Columns + column);
}

// One conversion between two code pages through iconv; empty when `bytes` is not
// exactly one character that both sides hold. The handle is kept: the tables hold
// tens of thousands of cells.
class Recoder {
public:
    Recoder(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Recoder() { iconv_close(cd_); }
    std::string operator()(const std::string& bytes) const {
        char in[8], out[16];
        bytes.copy(in, sizeof in);
        char *src = in, *dst = out;
        size_t srcLeft = bytes.size(), dstLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0) return {};
        return std::string(out, size_t(dst - out));
    }

private:
    iconv_t cd_;
};

// The character of a GB2312 cell in UTF-8 (as code page 936 reads it), or empty.
std::string gb2312Char(const std::string& pair) {
    static const Recoder gb2312("UTF-8", "GB2312"), cp936("UTF-8", "CP936");
    return gb2312(pair).empty() ? std::string() : cp936(pair);
}

const Recoder& big5ToUtf8() {
    static const Recoder r("UTF-8", "CP950");
    return r;
}

const Recoder& utf8ToBig5() {
    static const Recoder r("CP950", "UTF-8");
    return r;
}

bool isBig5Char(const std::string& pair) {
    const std::string u = big5ToUtf8()(pair);
    return !u.empty() && utf8ToBig5()(u) == pair;
}

std::string gbPair(int index) {
    return {char(0xA1 + index / 94), char(0xA1 + index % 94)};
}

struct Conversion {
    const char* name;
    std::string (*convert)(std::string_view);
    std::string in, out;
};

template <size_t N>
void expectConversions(const Conversion (&rows)[N]) {
    for (const Conversion& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.convert(r.in), r.out);
    }
}

TEST(ChineseTables, TellingRows) {
    const Conversion rows[] = {
        {"中", gbToBig5, "\xD6\xD0", "\xA4\xA4"},
        {"啊", gbToBig5, "\xB0\xA1", "\xB0\xDA"},
        {"剥", gbToBig5, "\xB0\xFE", "\xAD\xE9"},
        {"。", gbToBig5, "\xA1\xA3", "\xA1\x43"},
        {"，", gbToBig5, "\xA3\xAC", "\xA1\x41"},
        {"龜", big5ToGb, "\xC0\x74", "\xB9\xEA"},
        {"齊", big5ToGb, "\xBB\xF4", "\xC6\xEB"},
        {"啊 back", big5ToGb, "\xB0\xDA", "\xB0\xA1"},
        // Taiwan forms that Big5 holds, not the other traditional variants.
        {"为", gbToBig5, utf8ToGbk("为"), fromUtf8("為", 950)},
        {"众", gbToBig5, utf8ToGbk("众"), fromUtf8("眾", 950)},
        {"启", gbToBig5, utf8ToGbk("启"), fromUtf8("啟", 950)},
        {"中文", gbToBig5, utf8ToGbk("中文"), "\xA4\xA4\xA4\xE5"},
    };
    expectConversions(rows);
}

TEST(ChineseTables, EveryCharacterWithACounterpartMapsToIt) {
    std::map<std::string, std::vector<std::string>> sources;  // Big5 -> GB characters
    int gbChars = 0;
    for (int i = 0; i < kGbToBig5Entries; ++i) {
        const std::string gb = gbPair(i), big5 = entry(GbToBig5Table, i);
        const std::string ch = gb2312Char(gb);
        SCOPED_TRACE(testing::Message() << "GB " << std::hex << i << " " << ch);
        if (ch.empty()) {
            EXPECT_EQ(big5, kBlank);
            continue;
        }
        ++gbChars;
        if (!utf8ToBig5()(ch).empty()) {
            EXPECT_NE(big5, kBlank);
        }
        if (big5 == kBlank) continue;
        EXPECT_TRUE(isBig5Char(big5));
        sources[big5].push_back(gb);
    }
    EXPECT_EQ(gbChars, 7445);
    EXPECT_GT(sources.size(), 6900u);

    for (int i = 0; i < kBig5ToGbEntries; ++i) {
        const std::string gb = entry(Big5ToGbTable, i);
        if (gb == kBlank) continue;
        SCOPED_TRACE(testing::Message() << "Big5 " << i);
        EXPECT_FALSE(gb2312Char(gb).empty());
    }
    // A GB text converted to Big5 and back is unchanged wherever the way back is
    // unambiguous; where several GB characters share one Big5 form, it comes back as one
    // of them.
    for (const auto& [big5, gbs] : sources) {
        const std::string back = big5Entry(big5);
        SCOPED_TRACE(gb2312Char(gbs.front()));
        if (gbs.size() == 1) {
            EXPECT_EQ(back, gbs.front());
        } else {
            EXPECT_NE(std::find(gbs.begin(), gbs.end(), back), gbs.end());
        }
    }
}

TEST(ChineseTables, Big5CharactersInGb2312AreMapped) {
    int big5Chars = 0;
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{char(lead), char(trail)};
            if (!isBig5Char(pair)) continue;
            ++big5Chars;
            const std::string ch = big5ToUtf8()(pair);
            static const Recoder utf8ToGb("CP936", "UTF-8");
            const std::string gb = utf8ToGb(ch);
            const bool inGb2312 = gb.size() == 2 && !gb2312Char(gb).empty() && gb2312Char(gb) == ch;
            SCOPED_TRACE(ch);
            if (inGb2312) {
                EXPECT_NE(big5Entry(pair), kBlank);
            }
        }
    }
    EXPECT_GT(big5Chars, 13000);
}

TEST(ChineseText, ConvertersKeepWhatIsNoPair) {
    const Conversion rows[] = {
        {"ascii", gbToBig5, "abc", "abc"},
        {"empty", gbToBig5, "", ""},
        {"half character at the end", gbToBig5, "a\xD6\xD0\xD6", "a\xA4\xA4\xD6"},
        {"half character at the start", gbToBig5, "\xD6" "a", "\xD6" "a"},
        {"GBK beyond GB2312", gbToBig5, "\x81\x40\xF8\xA1", "\x81\x40\xF8\xA1"},
        {"lead before ascii", gbToBig5, "\xD6" "a\xD6\xD0", "\xD6" "a\xA4\xA4"},
        // No pair is read across two characters: GBK with a lead below 0xA1, four bytes.
        {"GBK lead below GB2312", gbToBig5, "\x81\xA1\xD6\xD0", "\x81\xA1\xA4\xA4"},
        {"four-byte character", gbToBig5, "\x81\xA1\xE3\x32\xA1\x35\xD6\xD0",
         "\x81\xA1\xE3\x32\xA1\x35\xA4\xA4"},
        {"no counterpart", gbToBig5, "\xA8\xA2", kBlank},  // a Pinyin vowel
        {"Big5 low trail", big5ToGb, "x\xA4\x40", "x\xD2\xBB"},  // 一
        {"Big5 bad trail", big5ToGb, "\xA4\x80" "b", "\xA4\x80" "b"},
        {"Big5 lead 0xFF", big5ToGb, "\xFF\x40", "\xFF\x40"},
        {"Big5 half at the end", big5ToGb, "\xA4\xA4\xA4", "\xD6\xD0\xA4"},
    };
    expectConversions(rows);
}

TEST(ChineseText, DecodesHz) {
    const std::pair<std::string, std::string> rows[] = {
        {"~{<:Ky~}", "\xBC\xBA\xCB\xF9"},
        {"A~{<:~}B", "A\xBC\xBA" "B"},
        {"x~{<:Ky", "x~{<:Ky"},
        {"~{<:K~}", "\xBC\xBA\x4B"},  // an odd byte out keeps its value
        {"~{~}~{<:~}", "\xBC\xBA"},
        {"a~~b~\nc", "a~~b~\nc"},
        {"~}~{", "~}~{"},
        {"", ""},
        // "~" as the second byte of a double-byte character ("亊" 81 7E) opens nothing.
        {"\x81\x7E{<:~}", "\x81\x7E{<:~}"},
    };
    for (const auto& [hz, gb] : rows) {
        SCOPED_TRACE(hz);
        EXPECT_EQ(hzToGb(hz), gb);
    }
}

TEST(ChineseText, CompressesWordSpaces) {
    const std::pair<std::string, std::string> rows[] = {
        {"中 文 abc def", "中文abc def"},
        {"中  文", "中文"},
        {"a 中", "a中"},
        {" 中 ", "中"},
        {"a  b", "a  b"},
        {"", ""},
        // A double-byte character whose second byte is below 0xA0 ("丂" 81 40).
        {"丂 a", "丂a"},
    };
    for (const auto& [in, out] : rows) {
        SCOPED_TRACE(in);
        EXPECT_EQ(compressWordSpaces(utf8ToGbk(in)), utf8ToGbk(out));
    }
}

TEST(ChineseText, DropsBlankLines) {
    const std::string text = "x\r\n \t \r\n\r\n\xD6\r\ny\n\n  z \r  ";
    std::string kept;
    for (std::string_view line : dropBlankLines(splitLines(text))) kept += line;
    EXPECT_EQ(kept, "x\r\ny\n  z \r");
    EXPECT_TRUE(splitLines("").empty());
    EXPECT_EQ(splitLines("a\r\nb\rc\n").size(), 3u);
}

TEST(ChineseText, JoinsIntoOneParagraph) {
    EXPECT_EQ(joinParagraph(utf8ToGbk("第一行\r\n第二行\n\r第三行")),
              utf8ToGbk("第一行第二行第三行"));
    EXPECT_EQ(joinParagraph(" a \tb "), " a \tb ");
}

// The editor changes the article in place: an edit covers exactly what changes, so the
// text around it, and its formatting, stays.
TEST(ChineseText, EditsCoverOnlyWhatChanges) {
    const std::string chinese = utf8ToGbk("中  文");  // D6 D0 20 20 CE C4
    const struct {
        const char* name;
        std::vector<TextEdit> edits, expected;
    } rows[] = {
        {"HZ run", hzEdits("A~{<:~}B~{x"), {{1, 6, "\xBC\xBA"}}},
        {"spaces", wordSpaceEdits(chinese), {{2, 2, ""}}},
        {"line breaks", lineBreakEdits("a\r\nb\nc"), {{1, 2, ""}, {4, 1, ""}}},
        {"same traditional form", traditionalEdits(utf8ToGbk("中为")), {{2, 2, utf8ToGbk("為")}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.edits, r.expected);
    }
    EXPECT_EQ(applyEdits("abcdef", {{1, 2, "X"}, {4, 0, "YZ"}}), "aXdYZef");
}

// Library text shown as characters: GB to Big5 shows the traditional characters, and
// Big5 to GB takes them back, or reads Big5 bytes that were taken for library text.
TEST(ChineseText, ConvertsCharactersBetweenSimplifiedAndTraditional) {
    auto traditional = [](const std::string& s) { return applyEdits(s, traditionalEdits(s)); };
    auto simplified = [](const std::string& s) { return applyEdits(s, simplifiedEdits(s)); };
    const std::string gb = utf8ToGbk("我们的国家发展很快，计算机软件为人民服务。abc");
    EXPECT_EQ(gbkToUtf8(traditional(gb)), "我們的國家發展很快，計算機軟件為人民服務。abc");
    EXPECT_EQ(simplified(traditional(gb)), gb);
    // What Big5 has no counterpart for stays: a Pinyin letter, a character beyond GB2312.
    EXPECT_EQ(traditional(utf8ToGbk("ā丂")), utf8ToGbk("ā丂"));

    // Big5 bytes read as library text: "中華民國的電腦軟體" shows as other characters.
    const std::string big5 = fromUtf8("中華民國的電腦軟體 妳 abc", 950);
    EXPECT_NE(gbkToUtf8(big5), "中華民國的電腦軟體 妳 abc");
    // "妳" has no GB2312 counterpart: it becomes itself rather than a blank.
    EXPECT_EQ(gbkToUtf8(simplified(big5)), "中华民国的电脑软体 妳 abc");

    const struct {
        const char* name;
        std::string text;
        bool big5;
    } readings[] = {
        {"GB text", utf8ToGbk("中文"), false},
        {"Big5 text", "\xA4\xA4\xA4\xE5", true},  // 中文
        {"traditional characters", utf8ToGbk("為什麼"), false},
        {"ascii", "abc", false},
        {"four-byte character", "\xA4\xA4\x81\x30\x81\x30", false},
        {"half a character", "\xA4\xA4\xA4", false},
    };
    for (const auto& r : readings) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(readsAsBig5(r.text), r.big5);
    }
}

}  // namespace
