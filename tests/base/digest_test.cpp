/*
 * Checks SHA-256 against known digests and base64 against its padded forms. The helper hex turns
 * each of the 32 digest bytes into two lowercase hex digits, so a digest can be compared with the
 * expected text.
 */
#include "base/digest.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ovk {
namespace {

std::string hex(const std::array<std::uint8_t, 32>& d) {
    std::string out;
    // Three chars hold the two digits plus the terminator that snprintf always writes.
    char buf[3];
    for (auto b : d) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

// The 55-byte message is the longest whose tail fits in its one block: 55 + one 0x80 byte + 8
// length bytes = 64. The 64-byte one fills a block, so its padding needs a second block.
TEST(Digest, Sha256OfKnownMessages) {
    // The FIPS 180-2 examples, and lengths either side of one block's room for the tail.
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.size();
}

// Every 3 bytes become 4 characters. One leftover byte gives two characters and "==", two leftover
// bytes give three and "=". The three-byte case is built with an explicit length so its NUL byte
// is kept.
TEST(Digest, Base64PadsTheLastGroup) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& c : cases) EXPECT_EQ(base64(c.bytes), c.text);
}

}  // namespace
}  // namespace ovk
