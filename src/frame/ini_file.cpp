/*
 * Parses profile text into sections of raw lines, each section with an index from folded key name
 * to the first line holding that key. Reads re-parse the stored raw line on every lookup, and
 * writes rewrite or insert single lines, so toBytes gives back every untouched line byte for byte.
 * It joins them with the line ending found at the first break. sections_[0] holds the lines before
 * any header and is written without a header line. For a repeated section or key, lookups and
 * writes go to the first occurrence; later ones are only carried along.
 */
#include "frame/ini_file.h"

#include "base/codec.h"
#include "base/file_replace.h"

#include <cstdint>
#include <fstream>
#include <system_error>

namespace ovk {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Position of `c` in `s`, skipping the trail bytes of double-byte characters.
std::size_t findByte(std::string_view s, char c) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == c) return i;
        if (isLeadByte(static_cast<unsigned char>(s[i]))) ++i;
    }
    return std::string_view::npos;
}

struct Parsed {
    enum Kind { Other, Header, Key } kind = Other;
    std::string_view name;   // section or key name
    std::string_view value;  // key value, quotes removed
};

Parsed parseLine(std::string_view raw) {
    std::string_view s = trim(raw);
    // Comment lines, blank lines and lines that are neither header nor key come back as Other and
    // are only kept as text.
    if (s.empty() || s.front() == ';') return {};
    if (s.front() == '[') {
        s.remove_prefix(1);
        // A header without ']' takes the rest of the line as its name, because substr with npos
        // runs to the end.
        return {Parsed::Header, trim(s.substr(0, findByte(s, ']'))), {}};
    }
    std::size_t eq = findByte(s, '=');
    if (eq == std::string_view::npos) return {};
    std::string_view key = trim(s.substr(0, eq));
    // A line such as "=x" has an empty key and is treated as no key.
    if (key.empty()) return {};
    std::string_view value = trim(s.substr(eq + 1));
    // Quotes are stripped only when both ends carry the same quote: "'a'" reads as a, while "\"a'"
    // and a lone quote stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return {Parsed::Key, key, value};
}

std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// A value as written: quoted when reading would otherwise lose its end blanks or quotes.
std::string storedValue(std::string_view value) {
    std::string out = oneLine(value);
    const bool quoted = out.size() >= 2 && (out.front() == '"' || out.front() == '\'') &&
                        out.back() == out.front();
    // Example: " a" would lose its blank when read, so it is written as "\" a\"". The value
    // "\"x\"" is written as "\"\"x\"\"", which reads back as "\"x\"".
    if (quoted || trim(out) != std::string_view(out)) out = '"' + out + '"';
    return out;
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // The trail byte is skipped, so trail bytes in the 'A'..'Z' range are left unfolded.
        if (isLeadByte(c))
            ++i;
        else if (c >= 'A' && c <= 'Z')
            out[i] = char(c - 'A' + 'a');
    }
    return out;
}

// A sign may come before a "$" or "0x" prefix. Blanks are not accepted, and "+", "$" or "0x" alone
// give nothing. Example: "-$1" gives bits 0xFFFFFFFF, which is -1.
std::optional<int> parseIniInt(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * std::uint64_t(base) + std::uint64_t(d);
        // Stopping as soon as 32 bits are exceeded keeps the 64-bit accumulator from ever
        // overflowing.
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    if (base == 16) {  // hexadecimal covers all 32 bits, as colour values need
        auto bits = static_cast<std::uint32_t>(v);
        if (negative) bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    std::int64_t signedValue = negative ? -std::int64_t(v) : std::int64_t(v);
    // Decimal keeps the int range: "-2147483648" is accepted, "2147483648" gives nothing.
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return std::nullopt;
    return int(signedValue);
}

// sections_ starts with the pre-header section; a new file writes CR LF.
IniFile::IniFile() : sections_(1), eol_("\r\n") {}

IniFile IniFile::fromBytes(std::string_view bytes) {
    IniFile ini;
    // Only the first break decides the ending. LF without a CR before it selects "\n". CR LF, a
    // lone CR or no break at all keep CR LF, and a mixed file is written back with one ending
    // throughout.
    std::size_t firstBreak = bytes.find('\n');
    if (firstBreak != std::string_view::npos && (firstBreak == 0 || bytes[firstBreak - 1] != '\r'))
        ini.eol_ = "\n";
    Section* current = &ini.sections_.front();
    while (!bytes.empty()) {
        // Lines end in CR LF, LF or a lone CR.
        std::size_t end = bytes.find_first_of("\r\n");
        std::string_view raw = bytes.substr(0, end);
        // A break ends the line before it, so a final break adds no empty line, but toBytes then
        // ends the last line with a break even if the file did not.
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end != std::string_view::npos && bytes[end] == '\r' && next < bytes.size() &&
            bytes[next] == '\n')
            ++next;
        bytes.remove_prefix(next);
        Parsed p = parseLine(raw);
        if (p.kind == Parsed::Header) {
            // try_emplace keeps a repeated header pointing at its first section; the later
            // section's lines are still stored and written back.
            ini.sectionIndex_.try_emplace(foldCase(p.name), ini.sections_.size());
            ini.sections_.push_back(Section{std::string(raw), {}, {}});
            current = &ini.sections_.back();
        } else {
            ini.addLine(*current, std::string(raw));
        }
    }
    return ini;
}

bool IniFile::load(const std::string& path) {
    *this = IniFile();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // The size is checked before the buffer is allocated.
    if (size < 0 || std::uint64_t(size) > kMaxFileSize) return false;
    in.seekg(0);
    std::string bytes(std::size_t(size), '\0');
    if (!in.read(bytes.data(), size)) return false;
    *this = fromBytes(bytes);
    return true;
}

bool IniFile::save(const std::string& path) const {
    try {
        // Only std::system_error is turned into false; any other exception passes to the caller.
        replaceFileContents(path, toBytes());
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::string IniFile::toBytes() const {
    std::string out;
    for (const Section& s : sections_) {
        if (&s != &sections_.front()) out.append(s.header).append(eol_);
        for (const Line& line : s.lines) out.append(line.raw).append(eol_);
    }
    return out;
}

bool IniFile::hasSection(std::string_view section) const {
    return sectionIndex_.count(foldCase(section)) != 0;
}

const IniFile::Line* IniFile::find(std::string_view section, std::string_view key) const {
    auto s = sectionIndex_.find(foldCase(section));
    if (s == sectionIndex_.end()) return nullptr;
    const Section& sec = sections_[s->second];
    auto k = sec.index.find(foldCase(key));
    return k == sec.index.end() ? nullptr : &sec.lines[k->second];
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Line* line = find(section, key);
    if (!line) return std::nullopt;
    return std::string(parseLine(line->raw).value);
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    auto s = sectionIndex_.find(foldCase(section));
    if (s == sectionIndex_.end()) return out;
    const Section& sec = sections_[s->second];
    for (std::size_t i = 0; i < sec.lines.size(); ++i) {
        const Line& line = sec.lines[i];
        // A repeated key's later lines map to an earlier index, so each key is listed once, at its
        // first position.
        if (!line.key.empty() && sec.index.at(line.key) == i)
            out.emplace_back(parseLine(line.raw).name);
    }
    return out;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    std::optional<std::string> v = value(section, key);
    return v ? *v : std::string(def);
}

int IniFile::readInt(std::string_view section, std::string_view key, int def) const {
    std::optional<std::string> v = value(section, key);
    if (!v) return def;
    return parseIniInt(*v).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    // The default goes through as 1 or 0, so a missing or non-numeric value gives `def`.
    return readInt(section, key, def ? 1 : 0) != 0;
}

void IniFile::addLine(Section& s, std::string raw) {
    Parsed p = parseLine(raw);
    std::string key = p.kind == Parsed::Key ? foldCase(p.name) : std::string();
    // A repeated key keeps its first line in the index.
    if (!key.empty()) s.index.try_emplace(key, s.lines.size());
    s.lines.push_back(Line{std::move(raw), std::move(key)});
}

IniFile::Section& IniFile::sectionForWrite(std::string_view section) {
    auto [it, added] = sectionIndex_.try_emplace(foldCase(section), sections_.size());
    // A new section goes at the end of the file, with its header spelt as passed in here.
    if (added) sections_.push_back(Section{"[" + oneLine(section) + "]", {}, {}});
    return sections_[it->second];
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    Section& sec = sectionForWrite(section);
    const std::string folded = foldCase(key);
    auto existing = sec.index.find(folded);
    if (existing != sec.index.end()) {
        Line& line = sec.lines[existing->second];
        // The key keeps its spelling from the file; blanks around '=' are not kept.
        line.raw = std::string(parseLine(line.raw).name) + "=" + storedValue(value);
        return;
    }
    // After the last line that is not blank, so blank lines that part sections stay last.
    std::size_t at = sec.lines.size();
    while (at > 0 && trim(sec.lines[at - 1].raw).empty()) --at;
    sec.lines.insert(sec.lines.begin() + std::ptrdiff_t(at),
                     Line{oneLine(key) + "=" + storedValue(value), folded});
    // Only blank lines follow `at`, and they have no index entries, so the insertion moves no
    // indexed line.
    sec.index.emplace(folded, at);
}

void IniFile::writeInt(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

}  // namespace ovk
