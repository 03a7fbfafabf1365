/*
 * Tests IniFile, which parses INI text from raw bytes, answers lookups and edits the text while
 * keeping every other byte. Lookups are checked against awkward layouts, numbers and booleans
 * against their defaults, edits against exact output bytes, and load and save against a scratch
 * folder with missing, oversized and unwritable paths. A last test feeds malformed bytes and
 * requires that a key can still be written and read, also after toBytes and fromBytes again.
 */
#include "frame/ini_file.h"

#include "base/codec.h"

#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using ovk::IniFile;
namespace fs = std::filesystem;

// Binary stream so the given bytes, line ends included, are written unchanged.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(IniFile, LooksUpKeysAsTheProfileRoutinesDo) {
    // "\xB0\x5D" is a double-byte character whose trail byte is ']'.
    const IniFile ini = IniFile::fromBytes(
        "top=before any section\r\n"
        "[Main]\r\n"
        "  Width =  767  \r\n"
        "; Height=1\r\n"
        "Caption=\"  quoted  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "not a key line\r\n"
        "=no name\r\n"
        "Width=999\r\n"
        "Empty=\r\n"
        "Eq=a=b\r\n"
        "[ main ]\r\n"
        "Later=1\r\n"
        "[\xB0\x5D" "Sec]\r\n"
        "k=gbk\r\n"
        "[Unix]\n"
        "lf=yes\r"
        "cr=alone\r\r\n"
        "last=1");
    // A nullopt expectation means value reports the key as absent.
    struct Row {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } rows[] = {
        {"Main", "width", "767"},             // case and blanks
        {"MAIN", "WIDTH", "767"},             // first of two equal keys
        {"Main", "Height", std::nullopt},     // commented out
        {"Main", "Caption", "  quoted  "},    // quotes keep inner blanks
        {"Main", "Single", "x"},
        {"Main", "Half", "\"open"},           // unmatched quote stays
        {"Main", "not a key line", std::nullopt},
        {"Main", "Empty", ""},
        {"Main", "Eq", "a=b"},
        {"Main", "Later", std::nullopt},      // a repeated section is not merged
        {"", "top", std::nullopt},            // lines before the first section
        {"\xB0\x5D" "Sec", "k", "gbk"},
        {"Unix", "lf", "yes"},
        {"Unix", "cr", "alone"},
        {"Unix", "last", "1"},
        {"Missing", "k", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + "/" + r.key);
        EXPECT_EQ(ini.value(r.section, r.key), r.expected);
    }
    // Keys of the first Main section in file order, each name once; the commented line, the line
    // without '=', the nameless key and the second Width are not listed.
    EXPECT_EQ(ini.keys("main"), (std::vector<std::string>{"Width", "Caption", "Single", "Half",
                                                          "Empty", "Eq"}));
}

TEST(IniFile, NumbersAndBooleans) {
    struct Row {
        const char* text;
        int expected;  // with default 7
    } rows[] = {
        {"12", 12},         {"-16777211", -16777211}, {"+3", 3},
        {"$FF", 255},       {"0x1f", 31},             {"0xFFFFFFFF", -1},
        {"abc", 7},         {"12abc", 7},             {"", 7},
        {"-", 7},           {"1 2", 7},               {"2147483647", 2147483647},
        {"2147483648", 7},  {"-2147483648", INT32_MIN}, {"0x100000000", 7},
        {"99999999999999999999999", 7},
    };
    // Hex with $ or 0x is read as a 32-bit pattern, so 0xFFFFFFFF gives -1, while decimal beyond
    // the int range, hex beyond 32 bits or any stray character yields the default 7.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        IniFile ini = IniFile::fromBytes(std::string("[S]\nk=") + r.text + "\n");
        EXPECT_EQ(ini.readInt("S", "k", 7), r.expected);
    }
    IniFile ini = IniFile::fromBytes("[S]\nt=2\nf=0\nbad=yes\n");
    // 2 reads as true and 0 as false; text that is no number gives whichever default is passed.
    EXPECT_TRUE(ini.readBool("S", "t", false));
    EXPECT_FALSE(ini.readBool("S", "f", true));
    EXPECT_TRUE(ini.readBool("S", "bad", true));
    EXPECT_FALSE(ini.readBool("S", "bad", false));
    EXPECT_TRUE(ini.readBool("S", "missing", true));
    EXPECT_EQ(ini.readString("S", "missing", "dflt"), "dflt");
}

TEST(IniFile, WritingKeepsEverythingElse) {
    IniFile ini = IniFile::fromBytes(
        "; settings\n"
        "[A]\n"
        "Keep=1 ; not a comment\n"
        "KEY=old\n"
        "odd line\n"
        "\n"
        "[B]\n"
        "x=1\n");
    // Section and key match without case, and the stored spelling KEY is kept.
    ini.writeString("a", "key", "new");            // replaced where it stands
    // Goes after odd line, the last non-blank line of A.
    ini.writeInt("A", "Added", -5);                // after the last line of A, before the blank
    ini.writeBool("C", "flag", true);              // a new section at the end
    // CR and LF each become a space, hence the two spaces.
    ini.writeString("B", "multi", "one\r\ntwo");   // cannot add a line of its own
    // New lines take the LF ending of the loaded text; an IniFile started empty uses CR LF, as the
    // end of this test shows.
    EXPECT_EQ(ini.toBytes(),
              "; settings\n"
              "[A]\n"
              "Keep=1 ; not a comment\n"
              "KEY=new\n"
              "odd line\n"
              "Added=-5\n"
              "\n"
              "[B]\n"
              "x=1\n"
              "multi=one  two\n"
              "[C]\n"
              "flag=1\n");
    EXPECT_EQ(ini.readInt("A", "added", 0), -5);
    EXPECT_EQ(ini.value("B", "multi"), "one  two");

    // Values read back as they were written, blanks and quotes at their ends included.
    for (const char* v : {" padded ", "\"quoted\"", "'single'", "\"", "a \"b\"", "\t"}) {
        ini.writeString("B", "v", v);
        EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).value("B", "v"), v) << v;
    }

    IniFile fresh;
    fresh.writeString("S", "k", "v");
    EXPECT_EQ(fresh.toBytes(), "[S]\r\nk=v\r\n");
}

TEST(IniFile, LoadAndSave) {
    const fs::path dir = frameScratch("ini_load_save");
    IniFile ini;
    // Loading a missing file fails and leaves no sections.
    EXPECT_FALSE(ini.load((dir / "missing.ini").string()));
    EXPECT_FALSE(ini.hasSection("S"));

    const std::string text = "[S]\r\n;c\r\nk=\xBB\xD8\r\n";
    writeBytes(dir / "a.ini", text);
    ASSERT_TRUE(ini.load((dir / "a.ini").string()));
    EXPECT_EQ(ini.value("S", "k"), "\xBB\xD8");
    ini.writeString("S", "k2", "v");
    ASSERT_TRUE(ini.save((dir / "a.ini").string()));
    // Only the new key is appended, after the last line of S and with CR LF; the comment and the
    // non-ASCII value stay byte for byte.
    EXPECT_EQ(fileBytes(dir / "a.ini"), text + "k2=v\r\n");
    // No a.ini.new is left beside the saved file.
    EXPECT_FALSE(fs::exists(dir / "a.ini.new"));

    // A file too large to be settings is not read at all.
    writeBytes(dir / "big.ini", "[S]\nk=1\n" + std::string(IniFile::kMaxFileSize, ';'));
    EXPECT_FALSE(ini.load((dir / "big.ini").string()));
    // The failed load also drops what the object held before: S/k from a.ini is gone.
    EXPECT_FALSE(ini.value("S", "k"));

    // A folder cannot be written over; nothing is left behind.
    EXPECT_FALSE(ini.save(dir.string()));
    EXPECT_FALSE(ini.save((dir / "no" / "such" / "x.ini").string()));
}

TEST(IniFile, HostileInputNeverBreaksIt) {
    // Embedded NULs, lone or empty brackets, 0xFF bytes, a key without '=', bare line ends, a high
    // byte in a section name and 100000 open brackets.
    const std::string cases[] = {
        std::string("\0\0\0[\0]=\0", 9), "[", "[]", "[]\n=\n", "\xFF\xFF\xFF=\xFF",
        "[S]\nk", "\r\r\r\n\n", "[S\x81]\nk=v", std::string(100000, '['),
    };
    for (const std::string& c : cases) {
        IniFile ini = IniFile::fromBytes(c);
        ini.writeString("S", "k", "v");
        EXPECT_EQ(ini.readString("S", "k", ""), "v");
        IniFile again = IniFile::fromBytes(ini.toBytes());
        EXPECT_EQ(again.readString("S", "k", ""), "v");
    }
}

}  // namespace
