// Which encoding a text file or web page is read in, and what export writes.
#include "transfer/text_files.h"

#include "base/codec.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";  // 中文 in code page 936

TEST(TextFiles, EncodingOfATextFile) {
    const struct {
        const char* name;
        std::string bytes;
        std::string library;
    } rows[] = {
        {"UTF-8 with non-ASCII", "中文 a\r\n", kGbkChinese + " a\r\n"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBFplain", "plain"},
        {"UTF-8 beyond code page 936", "😀", utf8ToGbk("😀")},
        {"code page 936", kGbkChinese + " a", kGbkChinese + " a"},
        {"ASCII", "just ascii", "just ascii"},
        {"UTF-16 LE", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), kGbkChinese},
        {"UTF-16 BE", std::string("\xFE\xFF\x4E\x2D\x65\x87", 6), kGbkChinese},
        {"lone LF and CR", "a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"malformed UTF-8 is code page 936", "\xE4\xB8 x", "\xE4\xB8 x"},
        {"empty", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(textFileToLibrary(r.bytes), r.library);
    }
}

TEST(TextFiles, Utf8Validity) {
    EXPECT_TRUE(isValidUtf8("ascii only, longer than eight bytes"));
    EXPECT_TRUE(isValidUtf8("中文 😀"));
    EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD"));  // U+FFFD written as such
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(isValidUtf8("abcdefgh\xE4\xB8"));  // cut short after an ASCII run
    EXPECT_FALSE(isValidUtf8(kGbkChinese));
}

TEST(TextFiles, WebPageCharset) {
    const struct {
        const char* name;
        std::string page;
        int codePage;
    } rows[] = {
        {"meta charset", "<html><head><meta charset=\"utf-8\"></head>", 65001},
        {"http-equiv", "<HEAD><META http-equiv=Content-Type content=\"text/html; charset=GB2312\">",
         936},
        {"single quotes, blanks", "<meta charset = 'Big5'>", 950},
        {"byte order mark", "\xEF\xBB\xBF<html>", 65001},
        {"after body: not a declaration", "<body><meta charset=utf-8>", 0},
        {"unknown charset", "<meta charset=\"x-unknown\">", 0},
        {"none", "<html><p>x</p></html>", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(htmlDeclaredCodePage(r.page), r.codePage);
    }
}

TEST(TextFiles, WebPageReadInItsDeclaredCharset) {
    // The bytes of 中文 in code page 936 happen to be no valid UTF-8; a page declaring
    // UTF-8 but holding them loses them, one declaring GB2312 keeps them.
    const std::string gbPage = "<meta charset=gb2312><p>" + kGbkChinese + "</p>";
    EXPECT_EQ(htmlFileToLibrary(gbPage), gbPage);
    const std::string utf8Page = "<meta charset=gbk><p>中文</p>";  // declared wrongly
    EXPECT_NE(htmlFileToLibrary(utf8Page), "<meta charset=gbk><p>" + kGbkChinese + "</p>");
    EXPECT_EQ(htmlFileToLibrary("<p>中文</p>"), "<p>" + kGbkChinese + "</p>");
    const std::string big5 = "<meta charset=big5><p>\xA4\xA4\xA4\xE5</p>";  // 中文 in Big5
    EXPECT_EQ(htmlFileToLibrary(big5), "<meta charset=big5><p>" + kGbkChinese + "</p>");
}

TEST(TextFiles, ExportWritesUtf8) {
    EXPECT_EQ(libraryToTextFile(kGbkChinese + " a\r\n"), "中文 a\r\n");
    EXPECT_EQ(textFileToLibrary(libraryToTextFile(kGbkChinese)), kGbkChinese);
    // Characters outside code page 936 survive the way out and back.
    EXPECT_EQ(libraryToTextFile(textFileToLibrary("😀 中文")), "😀 中文");
}

}  // namespace
}  // namespace ovk
