/*
 * Converts Chinese byte text between GB2312, Big5 and HZ and repairs pasted text, always stepping
 * through it with characterLength so that no change starts or ends inside a character. gbToBig5
 * and big5ToGb overwrite two-byte characters in place through convertPairs and the generated
 * tables. The other tools build TextEdit lists in ascending, non-overlapping order, which
 * applyEdits turns into a new string. traditionalEdits and simplifiedEdits work on characters as
 * library text, through caches built on first use (traditionalForms, big5Characters,
 * simplifiedForms) by decoding Big5 cells with code page 950.
 */
#include "transfer/chinese_text.h"

#include "base/codec.h"
#include "transfer/chinese_tables.h"
#include "transfer/title_text.h"

#include <algorithm>
#include <unordered_map>

namespace ovk {
namespace {

using Lookup = int (*)(unsigned char lead, unsigned char trail);

// Lead 0xA2 with trail 0xA1 gives column 63 and index 1 * 157 + 63 = 220; trails 0x7F..0xA0 and
// leads below 0xA1 give -1, and the bound check rejects lead 0xFF.
int big5Index(unsigned char lead, unsigned char trail) {
    int column;
    if (trail >= 0x40 && trail <= 0x7E) {
        column = trail - 0x40;
    } else if (trail >= 0xA1 && trail <= 0xFE) {
        column = 63 + (trail - 0xA1);
    } else {
        return -1;
    }
    if (lead < 0xA1) return -1;
    const int index = (lead - 0xA1) * kBig5Columns + column;
    return index < kBig5ToGbEntries ? index : -1;
}

// Calls `visit(p, length)` for each character of library text.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit visit) {
    for (size_t p = 0; p < text.size();) {
        const size_t length = characterLength(text, p);
        visit(p, length);
        p += length;
    }
}

// Replaces each pair that `lookup` knows by its table entry, walking the text character by
// character: a pair is never read from the second byte of one character and the first of
// the next, and a four-byte character stays as it is.
std::string convertPairs(std::string_view in, Lookup lookup, const unsigned char (*table)[2]) {
    // lookup reads from out, which at p still holds the input bytes, because only earlier
    // characters have been overwritten.
    std::string out(in);
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    forEachCharacter(in, [&](size_t p, size_t length) {
        // One-byte and four-byte characters are skipped.
        if (length != 2) return;
        if (const int index = lookup(b[p], b[p + 1]); index >= 0) {
            b[p] = table[index][0];
            b[p + 1] = table[index][1];
        }
    });
    return out;
}

bool isHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

std::string_view pairAt(std::string_view text, size_t p) { return text.substr(p, 2); }

// A view of the two table bytes without copying, to compare with kNoCounterpart.
std::string_view entryOf(const unsigned char (*table)[2], int index) {
    return {reinterpret_cast<const char*>(table[index]), 2};
}

constexpr std::string_view kNoCounterpart = "  ";

// A Big5 character in library text; empty when code page 950 gives it none (or only a
// private-use code).
std::string big5AsLibraryText(std::string_view pair) {
    const std::string utf8 = toUtf8(pair, 950);
    // U+FFFD and the private-use area U+E000..U+F8FF.
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const auto second = utf8.size() > 1 ? static_cast<unsigned char>(utf8[1]) : 0;
    const bool privateUse = lead == 0xEE || (lead == 0xEF && second < 0xA4);
    if (utf8 == "\xEF\xBF\xBD" || privateUse) return {};
    return fromUtf8(utf8, kLibraryCodePage);
}

// Each GB2312 cell's traditional form in library text; empty where Big5 has none.
const std::vector<std::string>& traditionalForms() {
    // Built once, on the first call, as a function-local static; each of the 87 * 94 cells costs
    // one decode.
    static const std::vector<std::string> forms = [] {
        std::vector<std::string> v(kGbToBig5Entries);
        for (int i = 0; i < kGbToBig5Entries; ++i)
            if (entryOf(GbToBig5Table, i) != kNoCounterpart)
                v[size_t(i)] = big5AsLibraryText(entryOf(GbToBig5Table, i));
        return v;
    }();
    return forms;
}

// The inverse of big5Index: index 220 gives lead 0xA2 and column 63, trail 0xA1; column 62 gives
// trail 0x7E.
std::string big5Pair(int index) {
    const int lead = 0xA1 + index / kBig5Columns, column = index % kBig5Columns;
    return {char(lead), char(column < 63 ? 0x40 + column : 0xA1 + column - 63)};
}

// Each Big5 cell's character in library text; empty where code page 950 defines none.
const std::vector<std::string>& big5Characters() {
    // Every cell is decoded, including those for which Big5ToGbTable has no counterpart, as
    // simplifiedEdits falls back on them.
    static const std::vector<std::string> characters = [] {
        std::vector<std::string> v(kBig5ToGbEntries);
        for (int i = 0; i < kBig5ToGbEntries; ++i) v[size_t(i)] = big5AsLibraryText(big5Pair(i));
        return v;
    }();
    return characters;
}

// Traditional characters in library text to their simplified GB2312 forms.
const std::unordered_map<std::string, std::string>& simplifiedForms() {
    static const std::unordered_map<std::string, std::string> forms = [] {
        std::unordered_map<std::string, std::string> m;
        const std::vector<std::string>& characters = big5Characters();
        for (int i = 0; i < kBig5ToGbEntries; ++i) {
            const std::string_view gb = entryOf(Big5ToGbTable, i);
            // Only changing entries are kept: a cell without a GB2312 counterpart, one that 950
            // leaves undefined, or one already equal to its GB2312 bytes is left out; emplace
            // keeps the first cell for a character met twice.
            if (gb != kNoCounterpart && !characters[size_t(i)].empty() && characters[size_t(i)] != gb)
                m.emplace(characters[size_t(i)], gb);
        }
        return m;
    }();
    return forms;
}

// Adds the removal of `length` bytes at `start`, joined to the removal just before it.
void addRemoval(std::vector<TextEdit>& edits, size_t start, size_t length) {
    // Joins only to a removal (empty text) ending right at start: removals at 4 and 5 become the
    // single edit {4, 2}.
    if (!edits.empty() && edits.back().text.empty() &&
        edits.back().start + edits.back().length == start) {
        edits.back().length += length;
    } else {
        edits.push_back({start, length, {}});
    }
}

}  // namespace

// The unchanged text between edits is copied from the input: "abcdef" with {1, 2, "X"} gives "a" +
// "X" + "def". The min lets an edit reaching the end leave no tail.
std::string applyEdits(std::string_view text, const std::vector<TextEdit>& edits) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (const TextEdit& e : edits) {
        out.append(text.substr(copied, e.start - copied));
        out += e.text;
        copied = e.start + e.length;
    }
    out.append(text.substr(std::min(copied, text.size())));
    return out;
}

std::string gbToBig5(std::string_view gb) { return convertPairs(gb, gbIndex, GbToBig5Table); }

std::string big5ToGb(std::string_view big5) {
    return convertPairs(big5, big5Index, Big5ToGbTable);
}

std::vector<TextEdit> traditionalEdits(std::string_view text) {
    std::vector<TextEdit> edits;
    const std::vector<std::string>& forms = traditionalForms();
    forEachCharacter(text, [&](size_t p, size_t length) {
        if (length != 2) return;
        const int index = gbIndex(static_cast<unsigned char>(text[p]),
                                  static_cast<unsigned char>(text[p + 1]));
        if (index < 0) return;
        const std::string& form = forms[size_t(index)];
        // An edit only where the cache has a form and it differs from the two bytes already there.
        if (!form.empty() && form != pairAt(text, p)) edits.push_back({p, 2, form});
    });
    return edits;
}

// The first character outside ASCII that is no defined Big5 cell makes big5 false and stops the
// counting; text without such characters gives 0 > 0, false.
bool readsAsBig5(std::string_view text) {
    int big5Common = 0, gbCommon = 0;
    bool big5 = true;
    forEachCharacter(text, [&](size_t p, size_t length) {
        if (!big5 || (length == 1 && !isHighByte(text[p]))) return;
        const int index = length == 2 ? big5Index(static_cast<unsigned char>(text[p]),
                                                  static_cast<unsigned char>(text[p + 1]))
                                      : -1;
        if (index < 0 || big5Characters()[size_t(index)].empty()) {
            big5 = false;
            return;
        }
        const std::string_view pair = pairAt(text, p);
        // string_view comparison orders bytes as unsigned values, so these are ranges of byte
        // pairs; a pair may count toward both sides.
        if (pair >= "\xA4\x40" && pair <= "\xC6\x7E") ++big5Common;
        if (pair >= "\xB0\xA1" && pair <= "\xD7\xF9" &&
            static_cast<unsigned char>(pair[1]) >= 0xA1)
            ++gbCommon;
    });
    return big5 && big5Common > gbCommon;
}

std::vector<TextEdit> simplifiedEdits(std::string_view text) {
    std::vector<TextEdit> edits;
    // readsAsBig5 has checked every two-byte character against big5Index here, so index is never
    // -1 below.
    if (readsAsBig5(text)) {
        forEachCharacter(text, [&](size_t p, size_t length) {
            if (length != 2) return;
            const int index = big5Index(static_cast<unsigned char>(text[p]),
                                        static_cast<unsigned char>(text[p + 1]));
            const std::string_view gb = entryOf(Big5ToGbTable, index);
            // Without a GB2312 counterpart the Big5 character is kept, in library text.
            std::string character(gb != kNoCounterpart ? gb : big5Characters()[size_t(index)]);
            if (character != pairAt(text, p)) edits.push_back({p, 2, std::move(character)});
        });
        return edits;
    }
    const auto& forms = simplifiedForms();
    forEachCharacter(text, [&](size_t p, size_t length) {
        // Characters of every length but one byte are looked up whole.
        if (length == 1) return;
        const auto it = forms.find(std::string(text.substr(p, length)));
        if (it != forms.end()) edits.push_back({p, length, it->second});
    });
    return edits;
}

std::vector<TextEdit> hzEdits(std::string_view hz) {
    std::vector<TextEdit> edits;
    // The start of the next character at or after `from` that begins `escape`.
    auto find = [hz](std::string_view escape, size_t from) {
        for (size_t p = from; p + 1 < hz.size(); p += characterLength(hz, p))
            if (hz.substr(p, 2) == escape) return p;
        return std::string_view::npos;
    };
    for (size_t pos = 0;;) {
        const size_t open = find("~{", pos);
        if (open == std::string_view::npos) break;
        const size_t close = find("~}", open + 2);
        if (close == std::string_view::npos) break;
        const std::string_view code = hz.substr(open + 2, close - open - 2);
        std::string decoded;
        decoded.reserve(code.size());
        // Every byte gets its high bit set; "abc" between the escapes gives 0xE1 0xE2 and then 'c'
        // as it was.
        for (const char c : code) decoded.push_back(char(c | 0x80));
        // An odd byte out is no half character: it keeps its value, without the high bit.
        if (code.size() % 2 != 0) decoded.back() = char(code.back() & 0x7F);
        // The edit covers both escapes, from "~{" through "~}".
        edits.push_back({open, close + 2 - open, std::move(decoded)});
        // The search goes on after the closing escape; with no closer the loop ends and the rest
        // stays as it is.
        pos = close + 2;
    }
    return edits;
}

std::string hzToGb(std::string_view hz) { return applyEdits(hz, hzEdits(hz)); }

std::vector<TextEdit> wordSpaceEdits(std::string_view text) {
    std::vector<TextEdit> edits;
    size_t previous = std::string_view::npos;  // where the character before starts
    forEachCharacter(text, [&](size_t p, size_t) {
        const bool besideDoubleByte =
            (previous != std::string_view::npos && isHighByte(text[previous])) ||
            (p + 1 < text.size() && isHighByte(text[p + 1]));
        // In "XY  ZW" with X..W high bytes, both spaces are beside a double-byte character and
        // become the single removal {2, 2}.
        if (text[p] == ' ' && besideDoubleByte) addRemoval(edits, p, 1);
        // Set for removed spaces too, so neighbours are always those of the input.
        previous = p;
    });
    return edits;
}

std::string compressWordSpaces(std::string_view text) {
    return applyEdits(text, wordSpaceEdits(text));
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            // CR LF ends one line; a lone CR or LF ends one too: "a\r\nb\rc" gives "a\r\n", "b\r"
            // and "c". Empty text gives no lines.
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
            ++end;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

bool isBlankLine(std::string_view line) { return CleanTitleText(line).empty(); }

std::vector<std::string_view> dropBlankLines(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [](std::string_view line) { return !isBlankLine(line); });
    return kept;
}

std::vector<TextEdit> lineBreakEdits(std::string_view text) {
    std::vector<TextEdit> edits;
    for (size_t p = 0; p < text.size(); ++p)
        if (text[p] == '\r' || text[p] == '\n') addRemoval(edits, p, 1);
    return edits;
}

std::string joinParagraph(std::string_view text) { return applyEdits(text, lineBreakEdits(text)); }

}  // namespace ovk
