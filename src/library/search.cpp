#include "library/search.h"

#include "base/codec.h"
#include "library/search_fold_table.h"
#include "rtf/rtf_reader.h"
#include "rtf/rtf_utf8.h"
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
        const char32_t c = rtf::nextCodePoint(s, i);
        const char32_t f = c >= 0x10000 || folds[c] ? foldCase(c) : c;
        if (f == c)
            out.append(s.substr(start, i - start));
        else
            rtf::appendUtf8(out, f);
    }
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

// `field` lower-cased into `buffer` (ASCII letters only), which is returned.
std::string_view lowerInto(std::string_view field, std::string& buffer) {
    buffer.assign(field);
    for (char& c : buffer) c = asciiLower(c);
    return buffer;
}

// Characters of code page 936 as the editor reads plain text: a lead byte with a valid
// trail byte is one character, every other byte one of its own. For each valid pair, the
// pair its character folds to (the pair itself when the folded character is not in the
// code page: no search text converted from the code page can hold it).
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
        return i + 1 < s.size() && foldedPair(static_cast<unsigned char>(s[i]),
                                              static_cast<unsigned char>(s[i + 1])) ? 2 : 1;
    }
    void fold(std::string_view s, std::string& out) const {
        out.assign(s);
        for (size_t i = 0; i < out.size();) {
            const auto b = static_cast<unsigned char>(out[i]);
            if (b < 0x80) {
                out[i] = asciiLower(out[i]);
                ++i;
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
                const char32_t c = ch.empty() ? 0xFFFD : rtf::nextCodePoint(ch, len);
                if (c == 0xFFFD || len != ch.size()) continue;
                uint16_t folded = uint16_t(lead << 8 | trail);
                if (const char32_t f = foldCase(c); f != c) {
                    std::string fu;
                    rtf::appendUtf8(fu, f);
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
    foldHay_ = false;
    for (size_t i = 0; i < needle_.size() && !foldHay_;)
        foldHay_ = isFoldTarget(rtf::nextCodePoint(needle_, i));
}

bool ArticleMatcher::matches(std::string_view articleBytes) {
    if (needle_.empty()) return false;
    if (rtf::isRtf(articleBytes)) {
        text_ = rtf::rtfToPlainText(articleBytes, "\n");
    } else if (byteSearch_) {
        return matchesPlainBytes(articleBytes);
    } else {
        text_ = gbkToUtf8(articleBytes);
        if (needsBreaks_) normalizeBreaks(text_);
    }
    return matchesText(text_);
}

// A hit counts only where it starts and ends on character boundaries.
bool ArticleMatcher::matchesPlainBytes(std::string_view gbk) {
    const GbkFolding& folding = GbkFolding::get();
    std::string_view hay = gbk;
    if (foldHay_) {
        folding.fold(gbk, folded_);
        hay = folded_;
    }
    size_t boundary = 0;
    for (size_t from = 0; from + gbkNeedle_.size() <= hay.size();) {
        const void* p = memmem(hay.data() + from, hay.size() - from, gbkNeedle_.data(),
                               gbkNeedle_.size());
        if (!p) return false;
        const size_t at = size_t(static_cast<const char*>(p) - hay.data());
        while (boundary < at) boundary += folding.unitLength(gbk, boundary);
        if (boundary == at) {
            size_t end = at;
            while (end < at + gbkNeedle_.size()) end += folding.unitLength(gbk, end);
            if (end == at + gbkNeedle_.size()) return true;
        }
        from = at + 1;
    }
    return false;
}

bool ArticleMatcher::matchesText(std::string_view utf8) {
    if (!foldHay_) return contains(utf8, needle_);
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
        if (from->childCount() == 0) {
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
    const auto hit = [&](size_t i) { result.hits.push_back({int(i), order[i]->text}); };

    if (method == SearchMethod::Title) {
        const std::string needle = asciiLower(text);
        std::string field;
        for (size_t i = first; i < end; ++i)
            if (contains(lowerInto(order[i]->text, field), needle)) hit(i);
    } else {
        TOvkObject& lib = *library.library();
        const std::string keywordNeedle = asciiLower(text);
        ArticleMatcher matcher(gbkToUtf8(text));
        std::string article;
        std::string field;
        for (size_t i = first; i < end; ++i) {
            const TitleNode& node = *order[i];
            if (progress && !progress(node)) {
                result.outcome = SearchOutcome::Cancelled;
                break;
            }
            lib.ReadRecord(node.recordOffset());
            if (isProtected(lib.Current) && !node.unlocked()) continue;
            if (method == SearchMethod::Keyword) {
                const std::string keywords = fieldText(lib.Current.Keywords);
                if (contains(lowerInto(keywords, field), keywordNeedle)) hit(i);
            } else if (lib.Current.HasText) {
                lib.ReadArticleText(article);
                if (matcher.matches(article)) hit(i);
            }
        }
    }
    library.showTitle(nullptr);
    return result;
}

}  // namespace ovk
