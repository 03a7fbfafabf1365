// Profile ("ini") files: ovk.ini and the language files.
//
// Sections in square brackets, one "key=value" per line, ";" starts a comment line.
// Section and key names compare without regard to case; blanks around keys and values
// are dropped when reading, and a value enclosed in matching quotes loses them.
// Writing replaces an existing key where it stands, appends a new key at the end of
// its section and a new section at the end of the file; every other line (comments,
// blank lines, lines that are no key) is kept as it was.
//
// Text is byte text in the file's code page (936); names are compared byte-wise with
// ASCII letters folded, skipping the trail bytes of double-byte characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ovk {

class IniFile {
public:
    // Files larger than this are treated as unreadable.
    static constexpr std::size_t kMaxFileSize = 8u << 20;

    IniFile();
    static IniFile fromBytes(std::string_view bytes);

    // Replaces the content with the file at `path`. A missing, unreadable or oversized
    // file leaves the object empty and gives false.
    bool load(const std::string& path);
    // Writes the content to `path` through a temporary file and a rename, so a failed
    // write leaves the old file as it was. False on any error.
    bool save(const std::string& path) const;
    std::string toBytes() const;

    bool hasSection(std::string_view section) const;
    // The value of `key`, or nothing when the key (or its section) is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The keys of `section` in file order, as spelt in the file (first occurrence only).
    std::vector<std::string> keys(std::string_view section) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // A missing key, or a value that is not a whole number, gives `def`. Decimal with an
    // optional sign, or hexadecimal written "$1F" or "0x1F" (up to 32 bits).
    int readInt(std::string_view section, std::string_view key, int def) const;
    // Read as a number; anything but 0 is true.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // Line breaks in `value` become blanks: a value never spills onto a line of its own.
    // A value with blanks or quotes at its ends is written in quotes, so it reads back.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

private:
    struct Line {
        std::string raw;
        std::string key;  // folded key name; empty for a line that holds no key
    };
    struct Section {
        std::string header;  // the "[name]" line as it stands; empty for the lines before it
        std::vector<Line> lines;
        std::unordered_map<std::string, std::size_t> index;  // folded key -> first line
    };

    const Line* find(std::string_view section, std::string_view key) const;
    Section& sectionForWrite(std::string_view section);
    void addLine(Section& s, std::string raw);

    std::vector<Section> sections_;  // sections_[0]: lines before the first header
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> first
    std::string eol_;
};

// ASCII letters folded to lower case; the trail bytes of double-byte characters of
// code page 936 are left alone.
std::string foldCase(std::string_view text);

// Parses a whole number as the profile readers do; nothing for anything else.
std::optional<int> parseIniInt(std::string_view text);

}  // namespace ovk
