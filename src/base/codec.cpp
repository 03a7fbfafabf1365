#include "base/codec.h"

#include "base/gb18030_tables.h"
#include "base/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ovk {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct CodePageName {
    int codePage;
    const char* iconv;
};

constexpr CodePageName kCodePages[] = {
    {936, "CP936"},   {950, "CP950"},   {932, "CP932"},   {949, "CP949"},   {874, "CP874"},
    {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"}, {437, "CP437"},
    {850, "CP850"},   {65001, "UTF-8"},   {kGb18030CodePage, "GB18030"},
};
constexpr size_t kCodePageCount = std::size(kCodePages);

// The position of `codePage` in kCodePages, or kCodePageCount.
size_t codePageSlot(int codePage) {
    for (size_t i = 0; i < kCodePageCount; ++i)
        if (kCodePages[i].codePage == codePage) return i;
    return kCodePageCount;
}

const char* iconvName(int codePage) {
    const size_t slot = codePageSlot(codePage);
    return slot < kCodePageCount ? kCodePages[slot].iconv : nullptr;
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible into `out`. Returns false at an input sequence
    // that cannot be converted (EILSEQ) or is cut short (EINVAL); `in` then points
    // at it.
    bool run(std::string_view& in, std::string& out) {
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        bool ok = true;
        while (srcLeft > 0) {
            char buf[4096];
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, size_t(dst - buf));
            if (r == size_t(-1) && errno != E2BIG) {
                ok = false;
                break;
            }
        }
        in = std::string_view(src, srcLeft);
        return ok;
    }

    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Appends what the converter still holds: a letter kept back for a mark that might
    // follow (CP1255, CP1258).
    void finish(std::string& out) {
        char buf[64];
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, size_t(dst - buf));
    }

private:
    iconv_t cd_;
};

// Opening a converter costs more than converting a short text: each thread keeps one per
// direction, reset before each use.
Converter& converter(const char* to, const char* from) {
    thread_local std::map<std::pair<std::string_view, std::string_view>, std::unique_ptr<Converter>>
        cache;
    std::unique_ptr<Converter>& cv = cache[{to, from}];
    if (!cv) cv = std::make_unique<Converter>(to, from);
    cv->reset();
    return *cv;
}

std::string_view utf8Sequence(std::string_view s) {
    // Length of the (possibly malformed) UTF-8 sequence at the start of s, at least 1.
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    size_t i = 1;
    while (i < n && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return s.substr(0, i);
}

// Appends the conversion of `bytes` by the converter from `name`; each byte that does not
// convert becomes U+FFFD.
void iconvToUtf8(std::string_view bytes, const char* name, std::string& out) {
    Converter& cv = converter("UTF-8", name);
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    while (!cv.run(bytes, out)) {
        out += kReplacement;
        // Some converters pass over the sequence they reject.
        if (!bytes.empty()) bytes.remove_prefix(1);
        cv.reset();
    }
    cv.finish(out);
}

// ---- GB18030 beyond code page 936 ----

constexpr uint32_t kSupplementaryFourByteStart = 189000;  // the index of 0x90308130

// The index of the four-byte sequence at `p` (see gb18030::FourByteRun).
uint32_t fourByteIndex(const unsigned char* p) {
    return ((uint32_t(p[0] - 0x81) * 10 + uint32_t(p[1] - 0x30)) * 126 + uint32_t(p[2] - 0x81)) *
               10 + uint32_t(p[3] - 0x30);
}

// The character of the four-byte sequence at `p`, or 0 when it has none.
char32_t decodeFourBytes(const unsigned char* p) {
    const uint32_t index = fourByteIndex(p);
    if (index < gb18030::kBmpFourByteCodes) {
        const auto* run = std::upper_bound(std::begin(gb18030::kFourByteRuns),
                                           std::end(gb18030::kFourByteRuns), index,
                                           [](uint32_t i, const gb18030::FourByteRun& r) {
                                               return i < r.index;
                                           }) - 1;
        return run->first ? char32_t(run->first + (index - run->index)) : 0;
    }
    if (index >= kSupplementaryFourByteStart && index - kSupplementaryFourByteStart < 0x100000)
        return 0x10000 + (index - kSupplementaryFourByteStart);
    return 0;
}

// Appends the four-byte sequence of `c`; false when GB18030 gives it none.
bool encodeFourBytes(char32_t c, std::string& out) {
    struct ByCharacter {
        char32_t first;
        uint32_t count;
        uint32_t index;
    };
    // The runs that give characters, by character.
    static const std::vector<ByCharacter> runs = [] {
        std::vector<ByCharacter> v;
        const auto& all = gb18030::kFourByteRuns;
        for (size_t k = 0; k < std::size(all); ++k) {
            const uint32_t end = k + 1 < std::size(all) ? all[k + 1].index : gb18030::kBmpFourByteCodes;
            if (all[k].first) v.push_back({all[k].first, end - all[k].index, all[k].index});
        }
        std::sort(v.begin(), v.end(), [](const ByCharacter& a, const ByCharacter& b) {
            return a.first < b.first;
        });
        return v;
    }();
    uint32_t index;
    if (c >= 0x10000) {
        if (c > 0x10FFFF) return false;
        index = kSupplementaryFourByteStart + (c - 0x10000);
    } else {
        const auto it = std::upper_bound(runs.begin(), runs.end(), c,
                                         [](char32_t v, const ByCharacter& r) { return v < r.first; });
        if (it == runs.begin() || c - (it - 1)->first >= (it - 1)->count) return false;
        index = (it - 1)->index + (c - (it - 1)->first);
    }
    char bytes[4];
    bytes[3] = char(0x30 + index % 10);
    index /= 10;
    bytes[2] = char(0x81 + index % 126);
    index /= 126;
    bytes[1] = char(0x30 + index % 10);
    bytes[0] = char(0x81 + index / 10);
    out.append(bytes, 4);
    return true;
}

// What each byte of a code page, and each pair starting with a lead byte, turns into: taken
// once from the converter, so that it gives exactly what the converter gives, without its
// cost per call. Made for the code pages whose converter keeps no state between characters
// and maps each character to one character of the Basic Multilingual Plane; and for GB18030
// as code page 936 with the codes it leaves undefined and the four-byte sequences.
class DecodeTable {
public:
    // nullptr for a code page the table cannot stand in for.
    static const DecodeTable* of(int codePage) {
        static std::array<std::once_flag, kCodePageCount> once;
        static std::array<std::unique_ptr<DecodeTable>, kCodePageCount> tables;
        const size_t slot = codePageSlot(codePage);
        // UTF-8 is no table's business; CP1255 and CP1258 join a letter with the mark that
        // follows it.
        if (slot == kCodePageCount || codePage == 65001 || codePage == 1255 || codePage == 1258)
            return nullptr;
        std::call_once(once[slot], [&] {
            tables[slot] = codePage == kGb18030CodePage ? buildGb18030() : build(kCodePages[slot].iconv);
        });
        return tables[slot].get();
    }

    void append(std::string_view in, std::string& out) const {
        out.reserve(out.size() + in.size() + in.size() / 2);
        // Characters are written into a buffer on the stack and appended a buffer at a time.
        char buf[512];
        size_t used = 0;
        const size_t n = in.size();
        for (size_t i = 0; i < n;) {
            const auto b = static_cast<unsigned char>(in[i]);
            if (b < 0x80) {
                const size_t end = asciiEnd(in, i + 1);
                out.append(buf, used);
                used = 0;
                out.append(in.data() + i, end - i);
                i = end;
                continue;
            }
            if (used > sizeof buf - 4) {
                out.append(buf, used);
                used = 0;
            }
            const Entry* e = &single_[b];
            ++i;
            if (const uint8_t lead = leadIndex_[b]; lead != kNotLead && i < n) {
                const Entry& pair = pairs_[size_t(lead) << 8 | static_cast<unsigned char>(in[i])];
                if (pair.size) {
                    e = &pair;
                    ++i;
                } else if (fourByte_ && isFourByteSequence(in, i - 1)) {
                    const char32_t c = decodeFourBytes(reinterpret_cast<const unsigned char*>(in.data()) + i - 1);
                    i += 3;
                    if (c) {
                        std::string one;
                        appendUtf8(one, c);
                        std::memcpy(buf + used, one.data(), one.size());
                        used += one.size();
                        continue;
                    }
                }
            }
            const Entry& put = e->size ? *e : kReplacementEntry;
            std::memcpy(buf + used, put.utf8, 4);
            used += put.size;
        }
        out.append(buf, used);
    }

    // True when `in` is whole characters, read as append() reads them: every byte outside
    // ASCII is a character alone or starts a pair with the byte after it, and the last is
    // no byte that could start a pair with what follows.
    bool whole(std::string_view in) const {
        const size_t n = in.size();
        for (size_t i = 0; i < n;) {
            const auto b = static_cast<unsigned char>(in[i]);
            if (b < 0x80) {
                i = asciiEnd(in, i + 1);
                continue;
            }
            if (++i == n) return single_[b].size && leadIndex_[b] == kNotLead;
            const size_t pair = size_t(b) << 8 | static_cast<unsigned char>(in[i]);
            if (pairBits_[pair >> 6] >> (pair & 63) & 1) {
                ++i;
            } else if (fourByte_ && isFourByteSequence(in, i - 1)) {
                i += 3;
            } else if (!single_[b].size) {
                return false;
            }
        }
        return true;
    }

    // Appends the bytes that read as `c`; false when there are none.
    bool encode(char32_t c, std::string& out) const {
        std::call_once(encodeOnce_, [this] { buildEncoding(); });
        uint16_t e = c < encoding_.size() ? encoding_[c] : 0;
        if (e == 0 && fourByte_) {
            for (const auto& [character, code] : supplementaryPairs_)
                if (character == c) e = code;
            if (e == 0) return encodeFourBytes(c, out);
        }
        if (e == 0) return false;
        if (e >= kPairCode) out += char(e >> 8);
        out += char(e & 0xFF);
        return true;
    }

    bool fourByte() const { return fourByte_; }

private:
    struct Entry {
        char utf8[4];
        uint8_t size = 0;  // 0: no character
    };
    static constexpr uint8_t kNotLead = 0xFF;

    // The end of the run of ASCII bytes in `s` from `i` on, eight bytes at a time.
    static size_t asciiEnd(std::string_view s, size_t i) {
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t x;
            std::memcpy(&x, s.data() + i, 8);
            // The first byte in memory with its top bit set.
            if (const uint64_t high = x & 0x8080808080808080u)
                return i + size_t(std::endian::native == std::endian::little
                                      ? std::countr_zero(high)
                                      : std::countl_zero(high)) / 8;
        }
        while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
        return i;
    }
    static constexpr Entry kReplacementEntry = {{'\xEF', '\xBF', '\xBD', '\0'}, 3};

    // `e` for the converter's output `out`: one character of at most three UTF-8 bytes.
    // Anything else (nothing, several characters, a longer character) the table cannot
    // hold: `other` is set.
    static bool entry(std::string_view out, Entry& e, bool& other) {
        const auto first = static_cast<unsigned char>(out.empty() ? 0 : out[0]);
        const size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        if (out.empty() || length != out.size() || length > 3) {
            other = true;
            return false;
        }
        std::memcpy(e.utf8, out.data(), out.size());
        e.size = uint8_t(out.size());
        return true;
    }

    // What `bytes` converts to, when it converts: see entry().
    static bool convert(Converter& cv, std::string_view bytes, Entry& e, bool& other) {
        cv.reset();
        std::string out;
        return cv.run(bytes, out) && entry(out, e, other);
    }

    // The pairs starting with `lead`, by trail byte; true when one converts. Converting
    // each pair alone costs a call of the converter each: they go in together instead,
    // each pair followed by a ';', so that what a stretch of good pairs gives splits at
    // the ';'; a pair the converter rejects ends the stretch and is passed over.
    static bool convertPairs(Converter& cv, char lead, std::vector<Entry>& pairs, bool& other) {
        std::string batch;
        for (int trail = 0; trail < 256; ++trail) {
            batch += lead;
            batch += char(trail);
            batch += ';';
        }
        bool any = false;
        std::string out;
        for (size_t next = 0; next < 256 && !other;) {
            cv.reset();
            std::string_view in = std::string_view(batch).substr(3 * next);
            out.clear();
            const bool whole = cv.run(in, out);
            const size_t stop = whole ? 256 : (batch.size() - in.size()) / 3;
            size_t at = 0;
            for (size_t k = next; k < stop && !other; ++k) {
                const size_t end = out.find(';', at);
                if (end == std::string::npos) other = true;
                else any |= entry(std::string_view(out).substr(at, end - at), pairs[k], other);
                at = end + 1;
            }
            if (!other && at != out.size()) other = true;
            next = stop + 1;
        }
        return any;
    }

    static std::unique_ptr<DecodeTable> build(const char* name) {
        Converter cv("UTF-8", name);
        if (!cv.valid()) return nullptr;
        auto t = std::make_unique<DecodeTable>();
        t->leadIndex_.fill(kNotLead);
        bool other = false;
        for (int b = 0; b < 256 && !other; ++b) {
            const char byte = char(b);
            if (convert(cv, {&byte, 1}, t->single_[size_t(b)], other)) {
                // ASCII is copied as it stands.
                if (b < 0x80 && t->single_[size_t(b)].utf8[0] != byte) return nullptr;
                continue;
            }
            if (b < 0x80) return nullptr;
            // A byte that is no character alone may start pairs.
            std::vector<Entry> pairs(256);
            if (!convertPairs(cv, byte, pairs, other)) continue;
            if (t->pairs_.size() / 256 >= kNotLead) return nullptr;
            t->leadIndex_[size_t(b)] = uint8_t(t->pairs_.size() / 256);
            t->pairs_.insert(t->pairs_.end(), pairs.begin(), pairs.end());
            for (size_t trail = 0; trail < 256; ++trail)
                if (pairs[trail].size)
                    t->pairBits_[size_t(b) << 2 | trail >> 6] |= 1ull << (trail & 63);
        }
        if (other) return nullptr;
        return t;
    }

    // Code page 936, and where it defines no pair the character GB18030 gives it.
    static std::unique_ptr<DecodeTable> buildGb18030() {
        std::unique_ptr<DecodeTable> t = build("CP936");
        if (!t) return nullptr;
        t->fourByte_ = true;
        for (const gb18030::TwoByteCode& extra : gb18030::kTwoByteCodes) {
            const size_t lead = extra.code >> 8, trail = extra.code & 0xFF;
            if (t->leadIndex_[lead] == kNotLead) continue;
            Entry& e = t->pairs_[size_t(t->leadIndex_[lead]) << 8 | trail];
            if (e.size) continue;
            std::string utf8;
            appendUtf8(utf8, extra.character);
            std::memcpy(e.utf8, utf8.data(), utf8.size());
            e.size = uint8_t(utf8.size());
            t->pairBits_[lead << 2 | trail >> 6] |= 1ull << (trail & 63);
        }
        return t;
    }

    // The character of `e`.
    static char32_t codePoint(const Entry& e) {
        size_t at = 0;
        return nextCodePoint(std::string_view(e.utf8, e.size), at);
    }

    // By character, the bytes that read as it: a single byte as 0x100 + byte, a pair as lead
    // byte * 256 + trail byte; 0 for none. Where two read as the same character the first
    // is kept.
    void buildEncoding() const {
        encoding_.assign(0x10000, 0);
        const auto put = [&](const Entry& e, uint16_t code) {
            if (!e.size) return;
            const char32_t c = codePoint(e);
            if (c >= encoding_.size()) supplementaryPairs_.emplace_back(c, code);
            else if (!encoding_[c]) encoding_[c] = code;
        };
        for (int b = 0; b < 256; ++b) put(single_[size_t(b)], uint16_t(0x100 | b));
        for (int b = 0; b < 256; ++b) {
            const uint8_t lead = leadIndex_[size_t(b)];
            if (lead == kNotLead) continue;
            for (int t = 0; t < 256; ++t)
                put(pairs_[size_t(lead) << 8 | size_t(t)], uint16_t(b << 8 | t));
        }
    }
    static constexpr uint16_t kPairCode = 0x8000;  // lead bytes are 0x80 and above

    std::array<Entry, 256> single_{};
    std::array<uint8_t, 256> leadIndex_{};
    std::vector<Entry> pairs_;  // 256 a lead byte, by trail byte
    std::array<uint64_t, 1024> pairBits_{};  // by lead byte * 256 + trail byte: a character
    bool fourByte_ = false;  // GB18030: four-byte sequences read and written
    mutable std::once_flag encodeOnce_;
    mutable std::vector<uint16_t> encoding_;
    mutable std::vector<std::pair<char32_t, uint16_t>> supplementaryPairs_;  // few
};

// Decodes the UTF-8 character at `utf8[i]` into `c` and moves `i` past it; false for
// malformed UTF-8 (which reads as U+FFFD, as the character itself does).
bool nextCharacter(std::string_view utf8, size_t& i, char32_t& c) {
    const size_t start = i;
    c = nextCodePoint(utf8, i);
    return c != 0xFFFD || utf8.substr(start, i - start) == kReplacement;
}

// Appends `utf8` written with `table`; each character without bytes there, and each
// malformed sequence, becomes `*substitute`; without a substitute the conversion stops
// there with false.
bool appendEncoded(const DecodeTable& table, std::string_view utf8, const char* substitute,
                   std::string& out) {
    out.reserve(out.size() + utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        char32_t c;
        if (!nextCharacter(utf8, i, c) || !table.encode(c, out)) {
            if (!substitute) return false;
            out += *substitute;
        }
    }
    return true;
}

}  // namespace

bool isKnownCodePage(int codePage) { return iconvName(codePage) != nullptr; }

void appendToUtf8(std::string_view bytes, int codePage, std::string& out) {
    if (codePageSlot(codePage) == kCodePageCount) codePage = kLibraryCodePage;
    if (const DecodeTable* table = DecodeTable::of(codePage)) {
        table->append(bytes, out);
        return;
    }
    iconvToUtf8(bytes, iconvName(codePage), out);
}

bool appendWholeCharacters(std::string_view bytes, int codePage, std::string& out) {
    const DecodeTable* table = DecodeTable::of(codePage);
    if (!table || !table->whole(bytes)) return false;
    out.append(bytes);
    return true;
}

bool appendExactly(std::string_view utf8, int codePage, std::string& out) {
    const DecodeTable* table = DecodeTable::of(codePage);
    return table && appendEncoded(*table, utf8, nullptr, out);
}

std::string toUtf8(std::string_view bytes, int codePage) {
    std::string out;
    appendToUtf8(bytes, codePage, out);
    return out;
}

std::string fromUtf8(std::string_view utf8, int codePage, char substitute) {
    const char* name = iconvName(codePage);
    if (!name) {
        codePage = kLibraryCodePage;
        name = iconvName(codePage);
    }
    // GB18030 is written through its table, beyond what the C library's converter holds.
    if (const DecodeTable* table = codePage == kGb18030CodePage ? DecodeTable::of(codePage) : nullptr) {
        std::string out;
        appendEncoded(*table, utf8, &substitute, out);
        return out;
    }
    Converter& cv = converter(name, "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!cv.run(utf8, out)) {
        out += substitute;
        if (!utf8.empty()) utf8.remove_prefix(utf8Sequence(utf8).size());
        cv.reset();
    }
    return out;
}

bool canEncode(std::string_view utf8, int codePage) {
    const char* name = iconvName(codePage);
    if (!name) return false;
    if (const DecodeTable* table = codePage == kGb18030CodePage ? DecodeTable::of(codePage) : nullptr) {
        std::string out;
        return appendEncoded(*table, utf8, nullptr, out);
    }
    Converter& cv = converter(name, "UTF-8");
    std::string out;
    return cv.run(utf8, out);
}

bool isLeadByte(unsigned char b, int codePage) {
    switch (codePage) {
        case 936:
        case kGb18030CodePage:
        case 950:
        case 949: return b >= 0x81 && b <= 0xFE;
        case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        default: return false;
    }
}

std::string_view cutOnCharacter(std::string_view bytes, size_t limit, int codePage) {
    size_t n = 0;
    while (n < bytes.size()) {
        const size_t next = n + characterLength(bytes, n, codePage);
        if (next > limit) break;
        n = next;
    }
    return bytes.substr(0, n);
}

}  // namespace ovk
