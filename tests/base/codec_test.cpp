#include "base/codec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>

namespace {

struct RoundTrip {
    int codePage;
    const char* utf8;
    const char* bytes;
};

TEST(Codec, ConvertsBothWaysInEachCodePage) {
    const RoundTrip cases[] = {
        {936, "回收站", "\xBB\xD8\xCA\xD5\xD5\xBE"},
        {936, "abc\r\n", "abc\r\n"},
        {950, "為", "\xAC\xB0"},
        {1252, "café", "caf\xE9"},
        {936, "", ""},
        {1258, "abc", "abc"},  // the converter keeps the last letter back for a mark
        {1255, "abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ovk::fromUtf8(c.utf8, c.codePage), c.bytes);
        EXPECT_EQ(ovk::toUtf8(c.bytes, c.codePage), c.utf8);
    }
}

TEST(Codec, DamagedInputNeverStopsTheConversion) {
    // A lead byte without its trail byte, in the middle and at the end.
    EXPECT_EQ(ovk::toUtf8("a\x81", 936), "a\xEF\xBF\xBD");
    EXPECT_EQ(ovk::toUtf8("\xFF" "b", 936), "\xEF\xBF\xBD" "b");
    // Malformed UTF-8 and a character GBK cannot hold become the substitute.
    EXPECT_EQ(ovk::fromUtf8("x\xC3", 936), "x?");
    EXPECT_EQ(ovk::fromUtf8("a\xF0\x9F\x98\x80z", 936), "a?z");
    EXPECT_FALSE(ovk::canEncode("\xF0\x9F\x98\x80", 936));
    EXPECT_TRUE(ovk::canEncode("汉字", 936));
}

// What a conversion to UTF-8 must give: from each position, the character that the C
// library's converter makes of one byte, else of two; U+FFFD for a byte that starts neither.
class Reference {
public:
    explicit Reference(const char* name) : cd_(iconv_open("UTF-8", name)) {}
    ~Reference() { iconv_close(cd_); }
    std::string operator()(std::string_view in) {
        std::string out;
        for (size_t at = 0; at < in.size();) {
            std::string one;
            size_t length = 1;
            while (length <= 2 && at + length <= in.size() && !convert(in.substr(at, length), one))
                ++length;
            if (length <= 2 && at + length <= in.size()) {
                out += one;
                at += length;
            } else {
                out += "\xEF\xBF\xBD";
                ++at;
            }
        }
        return out;
    }

private:
    bool convert(std::string_view bytes, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[16];
        char* src = const_cast<char*>(bytes.data());
        size_t left = bytes.size();
        char* dst = buf;
        size_t room = sizeof buf;
        if (iconv(cd_, &src, &left, &dst, &room) == size_t(-1) || left != 0) return false;
        out.assign(buf, size_t(dst - buf));
        return !out.empty();
    }
    iconv_t cd_;
};

// Code pages whose characters stand alone (not CP1255 and CP1258, which join letters and
// marks).
TEST(Codec, EveryByteAndPairConvertsAsTheCLibraryConverts) {
    const std::pair<int, const char*> pages[] = {
        {936, "CP936"},   {950, "CP950"},   {932, "CP932"},   {949, "CP949"},
        {874, "CP874"},   {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"},
        {1253, "CP1253"}, {1254, "CP1254"}, {1256, "CP1256"}, {1257, "CP1257"},
        {437, "CP437"},   {850, "CP850"},
    };
    std::mt19937 rng(5);
    for (auto [codePage, name] : pages) {
        SCOPED_TRACE(codePage);
        Reference reference(name);
        int failures = 0;
        auto check = [&](std::string_view bytes) {
            if (failures < 5 && ovk::toUtf8(bytes, codePage) != reference(bytes)) {
                ++failures;
                ADD_FAILURE() << ::testing::PrintToString(std::string(bytes));
            }
        };
        for (int b = 0; b < 256; ++b) {
            check(std::string(1, char(b)));
            if (b < 0x80) continue;
            for (int t = 0; t < 256; ++t) {
                const char pair[] = {char(b), char(t), 'x', char(b)};
                check({pair, 2});
                check({pair, 4});  // followed by ASCII and a lone byte
            }
        }
        // Runs of mostly high bytes: pairs across other pairs.
        for (int i = 0; i < 3000; ++i) {
            std::string s(rng() % 12, '\0');
            for (char& c : s) c = char(rng() % 4 ? 0x80 + rng() % 128 : rng() % 128);
            check(s);
        }
    }
}

TEST(Codec, WholeCharactersAndExactWritingForByteSearches) {
    struct Case {
        int codePage;
        std::string bytes;
        bool whole;
    };
    const Case cases[] = {
        {936, "ab\xD6\xD0", true},
        {936, "\x81\x41", true},  // a trail byte in the ASCII range
        {936, "a\x80", true},      // the euro sign stands alone
        {936, "", true},
        {936, "\xD6", false},  // a lead byte that could join what follows
        {936, "\xD6\xD0\xD6", false},
        {936, "\xFF" "a", false},
        {936, "\x81\x7F", false},  // no pair: 0x81 alone is no character
        {950, "\xAC\xB0", true},
        {1252, "caf\xE9", true},
        {1252, "\x81", false},
        {65001, "abc", false},  // no table: UTF-8, and the code pages that join marks
        {1255, "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " " + std::to_string(c.codePage));
        std::string out = "x";
        EXPECT_EQ(ovk::appendWholeCharacters(c.bytes, c.codePage, out), c.whole);
        if (c.whole) {
            EXPECT_EQ(out, "x" + c.bytes);
        }
    }
    struct Utf8Case {
        int codePage;
        std::string utf8;
        const char* bytes;  // nullptr: cannot be written exactly
    };
    const Utf8Case utf8Cases[] = {
        {936, "a中é€", "a\xD6\xD0\xA8\xA6\x80"},
        {936, "\xF0\x9F\x98\x80", nullptr},  // beyond the code page
        {936, "\xEF\xBF\xBD", nullptr},        // U+FFFD: bytes that were no character
        {936, "a\xC3", nullptr},                // malformed
        {936, "\xC2\xA0", nullptr},            // no no-break space in code page 936
        {1252, "café", "caf\xE9"},
        {1252, "中", nullptr},
        {65001, "a", nullptr},
    };
    for (const Utf8Case& c : utf8Cases) {
        SCOPED_TRACE(c.utf8);
        std::string out;
        EXPECT_EQ(ovk::appendExactly(c.utf8, c.codePage, out), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(out, c.bytes);
        }
    }
}

// Whole characters are exactly the bytes that convert without U+FFFD; gathered piece by
// piece they read as the pieces one by one, and their UTF-8 is written back as bytes that
// read the same (in code page 936, which has one form for each character, as they were).
TEST(Codec, WholePiecesReadAsTheyReadAlone) {
    std::mt19937 rng(9);
    for (int codePage : {936, 950, 932, 949, 1252}) {
        SCOPED_TRACE(codePage);
        int failures = 0;
        for (int i = 0; i < 20000 && failures < 5; ++i) {
            std::string piece(rng() % 6, '\0'), next(1 + rng() % 3, '\0');
            for (char& c : piece) c = char(rng() % 4 ? 0x80 + rng() % 128 : 0x20 + rng() % 96);
            for (char& c : next) c = char(0x40 + rng() % 192);
            std::string gathered;
            const bool whole = ovk::appendWholeCharacters(piece, codePage, gathered);
            const std::string utf8 = ovk::toUtf8(piece, codePage);
            bool ok = whole == (utf8.find("\xEF\xBF\xBD") == std::string::npos);
            if (whole) {
                const std::string after = ovk::toUtf8(next, codePage);
                ok = ok && ovk::toUtf8(piece + next, codePage) == utf8 + after;
                std::string written;
                ok = ok && ovk::appendExactly(utf8, codePage, written) &&
                     ovk::toUtf8(written, codePage) == utf8 &&
                     (codePage != 936 || written == piece);
            }
            if (!ok) {
                ++failures;
                ADD_FAILURE() << ::testing::PrintToString(piece) << " then "
                              << ::testing::PrintToString(next);
            }
        }
    }
}

TEST(Codec, LeadBytes) {
    EXPECT_TRUE(ovk::isLeadByte(0x81, 936));
    EXPECT_TRUE(ovk::isLeadByte(0xFE, 936));
    EXPECT_FALSE(ovk::isLeadByte(0x80, 936));
    EXPECT_FALSE(ovk::isLeadByte(0x41, 936));
    EXPECT_FALSE(ovk::isLeadByte(0xC1, 1252));
}

}  // namespace
