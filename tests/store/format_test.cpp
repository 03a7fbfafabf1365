/*
 * Checks the on-disk building blocks of a library: the word scramble and its mask, compressed
 * frames with their size prefix, header and title record images, attachment tables, size texts and
 * date conversion. Most tests encode a value, inspect chosen bytes of the image, and decode it
 * back to the same value. Damaged frames must fail with a StoreError carrying MsgNotALibrary.
 */
#include "store/attachment_list.h"
#include "store/format.h"

#include "frame/catalogue.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace ovk {
namespace {

TEST(WordScramble, MaskIsFixedForever) {
    // Files written by every release depend on these values.
    const std::pair<uint32_t, uint32_t> pinned[] = {
        {0u, 0x92ca2f0eu}, {1u, 0x96a0f96bu}, {0x12345678u, 0x047660eau}, {0xffffffffu, 0x36deb503u}};
    for (auto [key, mask] : pinned) EXPECT_EQ(scrambleMask(key), mask) << key;
}

TEST(WordScramble, ScramblesWholeWordsOnlyAndIsItsOwnInverse) {
    std::string text = "ABCDEFG";  // 7 bytes: one word scrambled, 3 bytes in clear
    std::string s = text;
    // The count is in whole 4-byte words, so 7 / 4 = 1 and only "ABCD" is scrambled.
    WordScramble(0xdeadbeef, s.data(), s.size() / 4);
    EXPECT_NE(s.substr(0, 4), text.substr(0, 4));
    EXPECT_EQ(s.substr(4), "EFG");
    // Each word is XORed with the key's mask, so XORing the scrambled and clear words gives the
    // mask back, and applying the scramble twice restores the text.
    EXPECT_EQ(getU32(s.data()) ^ getU32(text.data()), scrambleMask(0xdeadbeef));
    WordScramble(0xdeadbeef, s.data(), s.size() / 4);
    EXPECT_EQ(s, text);
}

TEST(CompressedFrame, EveryLevelRoundTripsAndLevelZeroIsStoredBlocks) {
    std::string raw;
    for (int i = 0; i < 5000; ++i) raw += "line " + std::to_string(i % 97) + "\r\n";
    for (int level = 0; level <= 3; ++level) {
        std::string frame = compressFrame(raw, level);
        // A frame begins with the raw size as a 32-bit word, followed by the zlib stream at byte
        // 4.
        EXPECT_EQ(getU32(frame.data()), raw.size());
        EXPECT_EQ(inflateFrame(frame), raw) << level;
        if (level == 0) {
            // Level 0 stores without compressing, so the frame exceeds the raw text by the size
            // word and the stream's overhead.
            EXPECT_GT(frame.size(), raw.size());
            EXPECT_EQ(uint8_t(frame[4]), 0x78);  // zlib header
            // Byte 6 begins the first deflate block; its two type bits, masked by 6, are 0 for a
            // stored block.
            EXPECT_EQ(uint8_t(frame[6]) & 6, 0);  // first block: stored
        }
    }
    EXPECT_EQ(inflateFrame(compressFrame("", 2)), "");
    // Level 3 must compress this repetitive text better than level 1.
    EXPECT_LT(compressFrame(raw, 3).size(), compressFrame(raw, 1).size());
}

TEST(CompressedFrame, LevelOutsideZeroToThreeFails) {
    for (int bad : {-1, 4, 9}) EXPECT_THROW(compressFrame("x", bad), StoreError) << bad;
}

TEST(CompressedFrame, DamagedFramesAreRefused) {
    const std::string good = compressFrame(std::string(3000, 'a') + "tail", 2);
    // Copies the good frame with a different claimed raw size, so the size checks are tested
    // without touching the stream.
    auto withRawSize = [&](uint32_t n) {
        std::string f = good;
        putU32(f.data(), n);
        return f;
    };
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    // Every case must be refused with the same not-a-library message; the frame really holds 3000
    // + 4 = 3004 bytes, so 3005 is one too many.
    const std::pair<const char*, std::string> cases[] = {
        {"shorter than its size field", good.substr(0, 3)},
        {"stream cut short", good.substr(0, good.size() - 6)},
        {"raw size too small", withRawSize(10)},
        {"raw size too large", withRawSize(3005)},
        {"raw size no stream could give", withRawSize(0xfffffff0u)},
        {"bit flip", flipped},
        {"not zlib", std::string("\x04\0\0\0garbage!", 12)},
    };
    for (const auto& [what, frame] : cases) {
        try {
            inflateFrame(frame);
            ADD_FAILURE() << what;
        } catch (const StoreError& e) {
            EXPECT_EQ(e.message(), MsgNotALibrary) << what;
            EXPECT_EQ(std::string(e.what()), msg(MsgNotALibrary));
        }
    }
}

// A RawSize of 2 GB on a stream that really holds 3 MB (within the expansion the format
// allows): under an address-space limit far below 2 GB, inflating names the damage
// instead of running out of memory, and streaming hands out only what is there.
TEST(CompressedFrame, MemoryFollowsTheStreamNotItsClaimedSize) {
    std::string raw(3 << 20, '\0');
    std::mt19937 rng(7);
    // Random bytes barely compress, so the level-0 stream really holds all 3 << 20 = 3145728
    // bytes.
    for (char& c : raw) c = char(rng());
    std::string frame = compressFrame(raw, 0);
    putU32(frame.data(), 0x7fffffffu);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child runs under a 768 MB address-space limit and reports by exit code: 0 if the damage
    // was named, 1 if inflating succeeded, 2 for the wrong error, 3 for running out of memory.
    if (pid == 0) {
        rlimit rl{};
        getrlimit(RLIMIT_AS, &rl);
        rl.rlim_cur = 768u << 20;
        setrlimit(RLIMIT_AS, &rl);
        try {
            inflateFrame(frame);
            _exit(1);
        } catch (const StoreError& e) {
            _exit(e.message() == MsgNotALibrary &&
                  e.detail().find("ends early: 3145728 of its 2147483647 bytes") != std::string::npos ? 0 : 2);
        } catch (const std::bad_alloc&) {
            _exit(3);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    size_t handedOut = 0;
    // Streaming also fails at the end, but it must first hand out the 3145728 real bytes and no
    // more.
    EXPECT_THROW(inflateFrameTo(frame, [&](std::string_view piece) { handedOut += piece.size(); }),
                 StoreError);
    EXPECT_EQ(handedOut, raw.size());
}

TEST(LibraryHeader, RoundTripsWithScrambledTextFields) {
    LibraryHeader h;
    h.HeaderKey = 0x80000001u;
    // Twelve characters fill the field, so decoding must stop at the field's end and not at a
    // zero.
    setFieldText(h.Password, "123456789012");  // fills the field: no terminating zero
    setFieldText(h.Author, "author");
    h.Bookmarks.fill(-1);
    h.Bookmarks[3] = 7;
    h.ModifiedAt = 45000.5;
    h.Reserved116 = 99;
    std::memcpy(h.Magic.data(), kLibraryMagic, 5);
    char image[kHeaderSize];
    h.encode(image);
    // The password sits at offset 24 and must not appear there in clear.
    EXPECT_EQ(std::string(image + 24, 12).find("1234"), std::string::npos);
    EXPECT_EQ(std::string(image + 64, 5), "Wexal");
    // Bookmarks start at offset 76, four bytes each, so slot 3 is at 76 + 12.
    EXPECT_EQ(getI32(image + 76 + 12), 7);
    LibraryHeader back = LibraryHeader::decode(image);
    EXPECT_EQ(fieldText(back.Password), "123456789012");
    EXPECT_EQ(fieldText(back.Author), "author");
    EXPECT_EQ(back.Bookmarks, h.Bookmarks);
    EXPECT_EQ(back.Reserved116, 99);
    EXPECT_EQ(back.ModifiedAt, 45000.5);
}

TEST(TitleRecord, RoundTripsAndScramblesOnlyItsTextFields) {
    TitleRecord r;
    r.RecordKind = KindRtf;
    r.RecordKey = 0xfedcba98u;
    r.HasText = 1;
    setFieldText(r.Author, "someone");
    setFieldText(r.Keywords, std::string(52, 'k'));
    setFieldText(r.Password, "pw");
    r.AttachmentTableOffset = 4242;
    r.StoredAt = 44000.25;
    char image[kRecordSize];
    r.encode(image);
    // The kind at offset 0 and the attachment table offset at 100 stay in clear, while the author
    // at offset 4 is scrambled.
    EXPECT_EQ(getI32(image), KindRtf);
    EXPECT_EQ(getI32(image + 100), 4242);
    EXPECT_NE(std::string(image + 4, 7), "someone");
    EXPECT_EQ(TitleRecord::decode(image), r);
}

TEST(AttachmentTable, NameLengthCountsTheZeroAndOnlyWholeWordsAreScrambled) {
    struct Case {
        std::string name;
        size_t scrambledBytes;
    };
    // The name length includes the zero: "abc" gives 4 bytes, one whole word scrambled; "ab" gives
    // 3, none; "abcdefg" gives 8, two words.
    for (const Case& c : {Case{"abc", 4}, Case{"ab", 0}, Case{"abcdefg", 8}}) {
        AttachmentEntry e{c.name, 45000.0, 0x9abcdef0u, 1234, 555, 0};
        std::string t = encodeAttachmentTable({e});
        ASSERT_EQ(t.size(), 4 + kAttachmentEntryFixed + c.name.size() + 1);
        EXPECT_EQ(uint8_t(t[4]), c.name.size() + 1);
        std::string stored = t.substr(5, c.name.size() + 1);
        std::string clear = c.name + '\0';
        EXPECT_EQ(stored.substr(c.scrambledBytes), clear.substr(c.scrambledBytes)) << c.name;
        if (c.scrambledBytes) {
            EXPECT_NE(stored.substr(0, 4), clear.substr(0, 4));
        }
        EXPECT_EQ(getU32(t.data() + 5 + clear.size() + 8), 0x9abcdef0u);
        EXPECT_EQ(getI32(t.data() + 5 + clear.size() + 16), 555);
    }
    // A 255-character name needs a length of 256 with its zero, which does not fit the single
    // length byte, so it is refused.
    EXPECT_THROW(encodeAttachmentTable({AttachmentEntry{std::string(255, 'n')}}), StoreError);
}

TEST(AttachmentSizeText, LoadRoundsHalvesToEvenAddTruncates) {
    struct Case {
        uint32_t size;
        const char* loaded;
        const char* added;
    };
    // Loading rounds halves to even: 1536 is 1.5 KB and becomes 2, 2560 is 2.5 and becomes 2, 3584
    // is 3.5 and becomes 4. Adding just drops the fraction.
    const Case cases[] = {
        {0, "0 Bytes", "0 Bytes"},          {1023, "1023 Bytes", "1023 Bytes"},
        {1024, "1 KB", "1 KB"},             {1536, "2 KB", "1 KB"},
        {2560, "2 KB", "2 KB"},             {3584, "4 KB", "3 KB"},
        {2047, "2 KB", "1 KB"},             {0xffffffffu, "4194304 KB", "4194303 KB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sizeTextRounded(c.size), c.loaded) << c.size;
        EXPECT_EQ(sizeTextTruncated(c.size), c.added) << c.size;
    }
}

TEST(OleDate, SecondsSurviveAndFractionsAreDropped) {
    const int64_t t = 1700000000;
    double d = toOleDate(t);
    EXPECT_EQ(fromOleDate(d), t);
    // A 0.4-second fraction is dropped, giving the whole-second date back.
    EXPECT_EQ(truncateToSecond(d + 0.4 / 86400.0), d);
    // OLE dates count days, so 1700000000 seconds lands between day 45000 and day 45300.
    EXPECT_GT(d, 45000.0);
    EXPECT_LT(d, 45300.0);
}

}  // namespace
}  // namespace ovk
