#include "base/codec.h"
#include "base/utf8.h"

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

// ---- Library text: code page 936 written as GB18030 ----

constexpr int kGb = ovk::kGb18030CodePage;

// The bytes the C library's converter `name` gives for `utf8`, or "" when it has none.
std::string referenceBytes(const char* name, std::string_view utf8) {
    iconv_t cd = iconv_open(name, "UTF-8");
    char buf[16];
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* dst = buf;
    size_t room = sizeof buf;
    const bool ok = iconv(cd, &src, &left, &dst, &room) != size_t(-1) && left == 0;
    iconv_close(cd);
    return ok ? std::string(buf, size_t(dst - buf)) : std::string();
}

TEST(Gb18030, KeepsEveryCodePage936SequenceUnchanged) {
    int failures = 0;
    const auto check = [&](std::string_view bytes) {
        const std::string utf8 = ovk::toUtf8(bytes, 936);
        if (utf8.find("\xEF\xBF\xBD") != std::string::npos) return;  // not code page 936
        if (failures < 5 && (ovk::toUtf8(bytes, kGb) != utf8 || ovk::fromUtf8(utf8, kGb) != bytes)) {
            ++failures;
            ADD_FAILURE() << ::testing::PrintToString(std::string(bytes));
        }
    };
    int defined = 0;
    for (int b = 0; b < 256; ++b) {
        check(std::string(1, char(b)));
        for (int t = 0; t < 256; ++t) {
            const char pair[] = {char(b), char(t)};
            check({pair, 2});
            defined += ovk::toUtf8({pair, 2}, 936).find("\xEF\xBF\xBD") == std::string::npos;
        }
    }
    EXPECT_GT(defined, 21000);  // the check above really saw the double-byte characters
}

// Every character of the Basic Multilingual Plane (and the supplementary planes, sampled)
// is written and read back; where code page 936 has no bytes for it, the bytes are those
// of the C library's GB18030 converter.
TEST(Gb18030, WritesEveryCharacterAsTheStandardDoes) {
    int failures = 0, unwritable = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 97) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string utf8;
        ovk::appendUtf8(utf8, c);
        const std::string cp936 = referenceBytes("CP936", utf8);
        const std::string expected = !cp936.empty() ? cp936 : referenceBytes("GB18030", utf8);
        if (expected.empty()) {
            ++unwritable;
            EXPECT_FALSE(ovk::canEncode(utf8, kGb)) << std::hex << uint32_t(c);
            continue;
        }
        const std::string bytes = ovk::fromUtf8(utf8, kGb);
        if (failures < 5 && (bytes != expected || ovk::toUtf8(bytes, kGb) != utf8 ||
                             !ovk::canEncode(utf8, kGb))) {
            ++failures;
            ADD_FAILURE() << std::hex << uint32_t(c) << " " << ::testing::PrintToString(bytes);
        }
    }
    EXPECT_LT(unwritable, 100);  // a few private-use characters the standard gave up
}

TEST(Gb18030, ReadsFourByteSequencesAsOneCharacter) {
    struct Case {
        std::string bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {"na\x81\x30\x8A\x37ve \x94\x39\xFC\x36 \x81\x30\x89\x38", "naïve 😀 ß"},
        {"\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},      // U+10FFFF, the last code
        {"\xE3\x32\x9A\x36", "\xEF\xBF\xBD"},          // beyond it: one unknown character
        {"\x85\x30\x81\x30", "\xEF\xBF\xBD"},          // between the planes' codes
        {"\x81\x30\x81", "\xEF\xBF\xBD" "0\xEF\xBF\xBD"},  // cut short: no four-byte character
        {"\xA2\xE3\x80", "€€"},                        // a code code page 936 leaves undefined
        {"\xFE\x51", "\xF0\xA0\x82\x87"},              // one that reads beyond the BMP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(ovk::toUtf8(c.bytes, kGb), c.utf8);
    }
    EXPECT_EQ(ovk::fromUtf8("naïve 😀 ß", kGb), cases[0].bytes);
    EXPECT_EQ(ovk::fromUtf8("\xF0\xA0\x82\x87", kGb), "\xFE\x51");
    EXPECT_EQ(ovk::fromUtf8("a\xC3", kGb), "a?");  // malformed UTF-8
    EXPECT_EQ(ovk::fromUtf8("\xEF\xBF\xBD", kGb), "\x84\x31\xA4\x37");  // U+FFFD itself
    EXPECT_EQ(ovk::gbkToUtf8(ovk::utf8ToGbk("naïve 😀 ß")), "naïve 😀 ß");
}

TEST(Gb18030, WholeCharactersAndExactWriting) {
    const std::pair<std::string, bool> pieces[] = {
        {"a\x94\x39\xFC\x36", true},
        {"\xD6\xD0\x81\x30\x89\x38" "b", true},
        {"\x94\x39\xFC", false},  // a four-byte sequence cut short
        {"\x94\x39", false},
        {"\xA2\xE3", true},
    };
    for (const auto& [bytes, whole] : pieces) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        std::string out;
        EXPECT_EQ(ovk::appendWholeCharacters(bytes, kGb, out), whole);
    }
    std::string out;
    EXPECT_TRUE(ovk::appendExactly("ß😀中", kGb, out));
    EXPECT_EQ(out, "\x81\x30\x89\x38\x94\x39\xFC\x36\xD6\xD0");
    EXPECT_FALSE(ovk::appendExactly("a\xC3", kGb, out));
}

TEST(Gb18030, CharacterBoundaries) {
    const std::string text = "a\xD6\xD0\x94\x39\xFC\x36" "b";  // a 中 😀 b
    const std::pair<size_t, size_t> lengths[] = {{0, 1}, {1, 2}, {3, 4}, {7, 1}, {4, 1}};
    for (auto [at, length] : lengths) EXPECT_EQ(ovk::characterLength(text, at), length) << at;
    EXPECT_EQ(ovk::characterLength("\x94\x39\xFC", 0), 2u);  // cut short: a pair as in 936
    EXPECT_EQ(ovk::characterLength(text, 3, 936), 2u);
    const std::pair<size_t, std::string_view> cuts[] = {
        {0, ""}, {1, "a"}, {2, "a"}, {3, "a\xD6\xD0"}, {6, "a\xD6\xD0"},
        {7, "a\xD6\xD0\x94\x39\xFC\x36"}, {100, text},
    };
    for (auto [limit, cut] : cuts) EXPECT_EQ(ovk::cutOnCharacter(text, limit), cut) << limit;
}

}  // namespace
