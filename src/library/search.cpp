#include "library/search.h"

#include "base/codec.h"
#include "base/utf8.h"
#include "library/search_fold_table.h"
#include "rtf/rtf_reader.h"
#include "store/format.h"
#include "transfer/byte_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ovk {
namespace {

bool contains(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    return memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

// Titles and keywords: `needle` in `hay` where the hit starts and ends on character
// boundaries of the library text, so that the bytes of two neighbouring characters never
// spell a third.
bool containsCharacters(std::string_view hay, std::string_view needle) {
    size_t boundary = 0;
    for (size_t from = 0; from + needle.size() <= hay.size();) {
        const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
        if (!p) return false;
        const size_t at = size_t(static_cast<const char*>(p) - hay.data());
        while (boundary < at) boundary += characterLength(hay, boundary);
        if (boundary == at) {
            size_t end = at;
            while (end < at + needle.size()) end += characterLength(hay, end);
            if (end == at + needle.size()) return true;
        }
        from = at + 1;
    }
    return false;
}

// Finds a needle in texts, sixteen places at a time: a place is looked at closely only where
// its first and its last byte match the needle's. With `lowerHay`, the bytes 'A' to 'Z' of
// the text are taken as lower case (the needle is then lower case itself).
class Finder {
public:
    Finder(std::string_view needle, bool lowerHay) : needle_(needle), lower_(lowerHay) {}

    // The first place at or after `from` where `hay` holds the needle, or npos.
    size_t find(std::string_view hay, size_t from) const {
        const size_t m = needle_.size();
        if (m == 0 || hay.size() < m) return std::string_view::npos;
        const size_t lastStart = hay.size() - m;
        const Bytes first = splat(needle_.front()), last = splat(needle_.back());
        size_t at = from;
        for (; at + 16 <= lastStart + 1; at += 16) {
            const Bytes hit = (load(hay, at) == first) & (load(hay, at + m - 1) == last);
            uint64_t halves[2];
            std::memcpy(halves, &hit, 16);
            if (!(halves[0] | halves[1])) continue;
            for (size_t k = 0; k < 16; ++k)
                if (hit[k] && holds(hay, at + k)) return at + k;
        }
        for (; at <= lastStart; ++at)
            if (holds(hay, at)) return at;
        return std::string_view::npos;
    }

private:
    typedef unsigned char Bytes __attribute__((vector_size(16)));

    static Bytes splat(char c) {
        Bytes v;
        for (size_t k = 0; k < 16; ++k) v[k] = static_cast<unsigned char>(c);
        return v;
    }
    Bytes load(std::string_view hay, size_t at) const {
        Bytes v;
        std::memcpy(&v, hay.data() + at, 16);
        if (lower_) v |= (Bytes)((v >= 'A') & (v <= 'Z')) & 0x20;
        return v;
    }
    bool holds(std::string_view hay, size_t at) const {
        for (size_t k = 0; k < needle_.size(); ++k)
            if ((lower_ ? asciiLower(hay[at + k]) : hay[at + k]) != needle_[k]) return false;
        return true;
    }

    std::string_view needle_;
    bool lower_;
};

// The characters of the Basic Multilingual Plane that fold to another: looked up for each
// character of an article, where the run table would be searched.
const std::vector<bool>& bmpFolds() {
    static const std::vector<bool> bits = [] {
        std::vector<bool> b(0x10000);
        for (const fold::FoldRun& r : fold::kFoldRuns)
            for (char32_t c = r.first; c <= r.last && c < 0x10000; c += r.step) b[c] = true;
        return b;
    }();
    return bits;
}

// Lower-cases the bytes 'A' to 'Z' of `s`, eight at a time: in each byte below 0x80, adding
// 0x80 - 'A' sets the top bit from 'A' on, adding 0x7F - 'Z' from 'Z' + 1 on; where exactly
// one of them is set the byte is a capital and gains 0x20.
void lowerAscii(std::string& s) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kTop = 0x80 * kOnes;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        const uint64_t low = x & ~kTop;
        const uint64_t capital =
            ((low + (0x80 - 'A') * kOnes) ^ (low + (0x7F - 'Z') * kOnes)) & ~x & kTop;
        x |= capital >> 2;
        std::memcpy(s.data() + i, &x, 8);
    }
    for (; i < s.size(); ++i) s[i] = asciiLower(s[i]);
}

// `s` with every character folded; malformed UTF-8 is kept as it is.
void foldUtf8(std::string_view s, std::string& out) {
    const std::vector<bool>& folds = bmpFolds();
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char b = s[i];
        if (static_cast<unsigned char>(b) < 0x80) {
            out += asciiLower(b);
            ++i;
            continue;
        }
        const size_t start = i;
        const char32_t c = nextCodePoint(s, i);
        const char32_t f = c >= 0x10000 || folds[c] ? foldCase(c) : c;
        if (f == c)
            out.append(s.substr(start, i - start));
        else
            appendUtf8(out, f);
    }
}

// The characters outside ASCII that fold to a character of the folded text `needle`, as
// UTF-8.
std::vector<std::string> foldSourcesOf(std::string_view needle) {
    std::vector<char32_t> chars;
    for (size_t i = 0; i < needle.size();) chars.push_back(nextCodePoint(needle, i));
    std::vector<std::string> sources;
    for (const fold::FoldRun& r : fold::kFoldRuns)
        for (char32_t c = r.first; c <= r.last; c += r.step)
            if (std::find(chars.begin(), chars.end(), char32_t(int64_t(c) + r.delta)) !=
                chars.end()) {
                sources.emplace_back();
                appendUtf8(sources.back(), c);
            }
    return sources;
}

// True when some other character folds to `c`.
bool isFoldTarget(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    for (const fold::FoldRun& r : fold::kFoldRuns) {
        const int64_t from = int64_t(c) - r.delta;
        if (from >= int64_t(r.first) && from <= int64_t(r.last) &&
            (from - int64_t(r.first)) % r.step == 0)
            return true;
    }
    return false;
}

// CR LF and lone CR become LF, as the editor reads line ends.
void normalizeBreaks(std::string& s) {
    if (s.find('\r') == std::string::npos) return;
    size_t out = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            s[out++] = '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            s[out++] = s[i];
        }
    }
    s.resize(out);
}

// `field` into `buffer`, which is returned, with each letter 'A' to 'Z' that is a character
// of its own lower-cased: a byte of a double-byte character stays as it is.
std::string_view lowerLetters(std::string_view field, std::string& buffer) {
    buffer.assign(field);
    for (size_t i = 0; i < buffer.size();) {
        const size_t length = characterLength(buffer, i);
        if (length == 1) buffer[i] = asciiLower(buffer[i]);
        i += length;
    }
    return buffer;
}

// Characters of library text as the editor reads plain text: a four-byte sequence or a lead
// byte with a valid trail byte is one character, every other byte one of its own. For each
// valid pair, the pair its character folds to (the pair itself when the folded character
// has no pair: ArticleMatcher looks for such characters before it trusts this folding).
class GbkFolding {
public:
    static const GbkFolding& get() {
        static const GbkFolding instance;
        return instance;
    }
    // 0 for a pair that is not one character.
    uint16_t foldedPair(unsigned char lead, unsigned char trail) const {
        return table_[size_t(lead) << 8 | trail];
    }
    size_t unitLength(std::string_view s, size_t i) const {
        if (isFourByteSequence(s, i)) return 4;
        return i + 1 < s.size() && foldedPair(static_cast<unsigned char>(s[i]),
                                              static_cast<unsigned char>(s[i + 1])) ? 2 : 1;
    }
    // Four-byte characters are left as they are.
    void fold(std::string_view s, std::string& out) const {
        out.assign(s);
        for (size_t i = 0; i < out.size();) {
            const auto b = static_cast<unsigned char>(out[i]);
            if (b < 0x80) {
                out[i] = asciiLower(out[i]);
                ++i;
            } else if (isFourByteSequence(out, i)) {
                i += 4;
            } else if (const uint16_t f = i + 1 < out.size() ? foldedPair(b, static_cast<unsigned char>(out[i + 1])) : 0) {
                out[i] = char(f >> 8);
                out[i + 1] = char(f & 0xFF);
                i += 2;
            } else {
                ++i;
            }
        }
    }

private:
    GbkFolding() : table_(0x10000) {
        // All candidate pairs in one conversion, each on a line of its own.
        std::string pairs;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                pairs += char(lead);
                pairs += char(trail);
                pairs += '\n';
            }
        const std::string utf8 = gbkToUtf8(pairs);
        size_t at = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const size_t end = utf8.find('\n', at);
                const std::string_view ch(utf8.data() + at, end - at);
                at = end + 1;
                size_t len = 0;
                const char32_t c = ch.empty() ? 0xFFFD : nextCodePoint(ch, len);
                if (c == 0xFFFD || len != ch.size()) continue;
                uint16_t folded = uint16_t(lead << 8 | trail);
                if (const char32_t f = foldCase(c); f != c) {
                    std::string fu;
                    appendUtf8(fu, f);
                    const std::string fg = utf8ToGbk(fu);
                    if (fg.size() == 2 && gbkToUtf8(fg) == fu)
                        folded = uint16_t(static_cast<unsigned char>(fg[0]) << 8 |
                                          static_cast<unsigned char>(fg[1]));
                }
                table_[size_t(lead) << 8 | size_t(trail)] = folded;
            }
    }
    std::vector<uint16_t> table_;
};

bool isProtected(const TitleRecord& record) { return record.Password[0] != '\0'; }

}  // namespace

char32_t foldCase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    const auto* end = std::end(fold::kFoldRuns);
    // The last run starting at or before c.
    const auto* it = std::upper_bound(std::begin(fold::kFoldRuns), end, c,
                                      [](char32_t v, const fold::FoldRun& r) { return v < r.first; });
    if (it == std::begin(fold::kFoldRuns)) return c;
    const fold::FoldRun& r = *(it - 1);
    if (c > r.last || (c - r.first) % r.step != 0) return c;
    return char32_t(int64_t(c) + r.delta);
}

ArticleMatcher::ArticleMatcher(std::string_view needle) {
    std::string n(needle);
    normalizeBreaks(n);
    foldUtf8(n, needle_);
    needsBreaks_ = needle_.find('\n') != std::string::npos;
    gbkNeedle_ = utf8ToGbk(needle_);
    byteSearch_ = !needsBreaks_ && gbkToUtf8(gbkNeedle_) == needle_;
    looseGbkNeedle_ = gbkNeedle_;
    lowerAscii(looseGbkNeedle_);
    foldHay_ = false;
    for (size_t i = 0; i < needle_.size() && !foldHay_;)
        foldHay_ = isFoldTarget(nextCodePoint(needle_, i));
    foldSources_ = foldSourcesOf(needle_);
    // A source that is a pair folding to a pair is folded by GbkFolding; any other, found in
    // an article, sends that article to the UTF-8 search.
    for (const std::string& source : foldSources_) {
        std::string bytes;
        if (!appendExactly(source, kLibraryCodePage, bytes)) continue;
        size_t at = 0;
        std::string folded;
        appendUtf8(folded, foldCase(nextCodePoint(source, at)));
        std::string foldedBytes;
        if (bytes.size() == 2 && appendExactly(folded, kLibraryCodePage, foldedBytes) &&
            foldedBytes.size() == 2)
            gbkFoldSource_ = true;
        else
            wideFoldSources_.push_back(bytes);
    }
}

bool ArticleMatcher::matches(std::string_view articleBytes) {
    if (needle_.empty()) return false;
    if (rtf::isRtf(articleBytes)) {
        // Shown text that library text holds exactly is searched as a plain article is;
        // other text comes as UTF-8.
        if (!byteSearch_) {
            rtf::rtfToPlainText(articleBytes, "\n", text_);
        } else if (rtf::rtfToPlainText(articleBytes, "\n", kLibraryCodePage, text_)) {
            if (!holdsWideFoldSource(text_)) return matchesPlainBytes(text_);
            text_ = gbkToUtf8(text_);
        }
    } else if (byteSearch_ && !holdsWideFoldSource(articleBytes)) {
        return matchesPlainBytes(articleBytes);
    } else {
        text_ = gbkToUtf8(articleBytes);
        if (needsBreaks_) normalizeBreaks(text_);
    }
    return matchesText(text_);
}

bool ArticleMatcher::holdsWideFoldSource(std::string_view bytes) const {
    return std::any_of(wideFoldSources_.begin(), wideFoldSources_.end(),
                       [&](const std::string& source) { return contains(bytes, source); });
}

// A hit counts only where it starts and ends on character boundaries. Where no character
// of the code page outside ASCII folds to one of the needle, lower-casing every byte 'A' to
// 'Z' folds the article enough; but it also changes pairs whose trail byte is such a
// letter, so each hit found that way is checked character by character.
bool ArticleMatcher::matchesPlainBytes(std::string_view gbk) {
    const GbkFolding& folding = GbkFolding::get();
    const bool loose = foldHay_ && !gbkFoldSource_;
    std::string_view hay = gbk;
    std::string_view needle = loose ? looseGbkNeedle_ : gbkNeedle_;
    if (foldHay_ && !loose) {
        folding.fold(gbk, folded_);
        hay = folded_;
    }
    const Finder finder(needle, loose);
    // The hit at `at`, which starts on a boundary, ends on one and holds the needle.
    const auto holds = [&](size_t at) {
        size_t end = at;
        while (end < at + needle.size()) {
            const size_t unit = folding.unitLength(gbk, end);
            if (loose && (unit == 1 ? asciiLower(gbk[end]) != gbkNeedle_[end - at]
                                    : gbk.substr(end, unit) != gbkNeedle_.substr(end - at, unit)))
                return false;
            end += unit;
        }
        return end == at + needle.size();
    };
    size_t boundary = 0;
    for (size_t from = 0;;) {
        const size_t at = finder.find(hay, from);
        if (at == std::string_view::npos) return false;
        while (boundary < at) boundary += folding.unitLength(gbk, boundary);
        if (boundary == at && holds(at)) return true;
        from = at + 1;
    }
}

// Lower-casing ASCII folds the text enough where it holds no character that folds to one
// of the needle: then the text is lower-cased in place instead of folded into a copy.
bool ArticleMatcher::matchesText(std::string& utf8) {
    if (!foldHay_) return contains(utf8, needle_);
    if (std::none_of(foldSources_.begin(), foldSources_.end(),
                     [&](const std::string& c) { return contains(utf8, c); })) {
        lowerAscii(utf8);
        return contains(utf8, needle_);
    }
    foldUtf8(utf8, folded_);
    return contains(folded_, needle_);
}

SearchResult runSearch(OpenLibrary& library, SearchMethod method, std::string_view text,
                       const SearchProgress& progress) {
    SearchResult result;
    TitleTree* tree = library.tree();
    if (text.empty() || !tree) return result;
    TitleNode* const from = library.selected();
    if (method == SearchMethod::Partial) {
        if (!from) {
            result.outcome = SearchOutcome::NeedSelection;
            return result;
        }
        if (!from->hasChildren()) {
            result.outcome = SearchOutcome::NeedChildren;
            return result;
        }
    }
    if (library.writable()) library.commitCurrentTitle();

    const std::vector<TitleNode*> order = tree->preOrder();
    size_t first = 0;
    size_t end = order.size();
    if (method == SearchMethod::Partial) {
        first = size_t(std::find(order.begin(), order.end(), from) - order.begin()) + 1;
        end = std::min(order.size(), first - 1 + size_t(TitleTree::subtreeSize(from)));
    }
    const auto hit = [&](size_t i) {
        result.hits.push_back({int(i), order[i]->text.str()});
    };

    if (method == SearchMethod::Title) {
        std::string needle, field;
        lowerLetters(text, needle);
        for (size_t i = first; i < end; ++i)
            if (containsCharacters(lowerLetters(order[i]->text, field), needle)) hit(i);
        library.showTitle(nullptr);
        return result;
    }

    TOvkObject& lib = *library.library();
    const uint64_t generation = library.generation();
    const uint64_t shape = tree->revision();
    // Told the title `order[i]` is next; false when the search must end there.
    const auto goOn = [&](size_t i) {
        const bool wanted = !progress || progress(*order[i]);
        // The callback may have closed the library or changed its tree: then `lib`, `tree`
        // and the nodes in `order` may be gone, and nothing more is touched.
        if (library.generation() != generation || tree->revision() != shape) {
            result.outcome = SearchOutcome::LibraryChanged;
            result.hits.clear();
            return false;
        }
        if (!wanted) result.outcome = SearchOutcome::Cancelled;
        return wanted;
    };
    // Ends the search, leaving no title selected unless the library changed.
    const auto finish = [&] {
        if (result.outcome != SearchOutcome::LibraryChanged) library.showTitle(nullptr);
        return result;
    };

    if (method == SearchMethod::Keyword) {
        // Records only: read a batch of titles' records at a time, in file order.
        std::string needle, field;
        lowerLetters(text, needle);
        constexpr size_t kBatch = 8192;
        std::vector<int32_t> offsets;
        std::vector<TitleRecord> records;
        for (size_t start = first; start < end; start += kBatch) {
            const size_t stop = std::min(end, start + kBatch);
            offsets.clear();
            for (size_t i = start; i < stop; ++i) offsets.push_back(order[i]->recordOffset());
            lib.ReadRecords(offsets, records);
            for (size_t i = start; i < stop; ++i) {
                if (!goOn(i)) return finish();
                const TitleNode& node = *order[i];
                const TitleRecord* record = &records[i - start];
                // A title stored again while the window ran has a record of its own now.
                if (node.recordOffset() != offsets[i - start]) {
                    lib.ReadRecord(node.recordOffset());
                    record = &lib.Current;
                }
                if (isProtected(*record) && !node.unlocked()) continue;
                if (containsCharacters(lowerLetters(fieldText(record->Keywords), field), needle)) hit(i);
            }
        }
    } else {
        ArticleMatcher matcher(gbkToUtf8(text));
        std::string article;
        for (size_t i = first; i < end; ++i) {
            if (!goOn(i)) return finish();
            const TitleNode& node = *order[i];
            lib.ReadRecord(node.recordOffset(), true);
            if (isProtected(lib.Current) && !node.unlocked()) continue;
            if (lib.Current.HasText) {
                lib.ReadArticleText(article);
                if (matcher.matches(article)) hit(i);
            }
        }
    }
    return finish();
}

}  // namespace ovk
