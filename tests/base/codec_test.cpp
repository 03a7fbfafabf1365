#include "base/codec.h"

#include <gtest/gtest.h>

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

TEST(Codec, LeadBytes) {
    EXPECT_TRUE(ovk::isLeadByte(0x81, 936));
    EXPECT_TRUE(ovk::isLeadByte(0xFE, 936));
    EXPECT_FALSE(ovk::isLeadByte(0x80, 936));
    EXPECT_FALSE(ovk::isLeadByte(0x41, 936));
    EXPECT_FALSE(ovk::isLeadByte(0xC1, 1252));
}

}  // namespace
