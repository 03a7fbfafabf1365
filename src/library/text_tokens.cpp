/*
 * Cuts UTF-8 text into search tokens and matches parsed queries against them. TextTokens::forEach
 * classifies each character through next and builds case-folded word runs in its reused word_
 * buffer. parseQuery runs it over each query term. QueryMatcher::match runs it over the text,
 * laying the tokens end to end in text_ with their byte ranges, so that a term's tokens can be
 * compared at consecutive positions.
 */
#include "library/text_tokens.h"

#include "base/utf8.h"
#include "library/search.h"

#include <algorithm>
#include <cmath>

namespace ovk {
namespace {

// Ideographs, kana, bopomofo and hangul: each one a position of its own.
bool isUnit(char32_t c) {
    return (c >= 0x3040 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Letters and digits of the alphabets, full-width ones, Roman numerals and circled letters.
bool isWord(char32_t c) {
    // OR-ing 0x20 maps upper-case ASCII letters onto lower case, so one range test covers both:
    // 'Q' (0x51) becomes 'q' (0x71).
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    // Above ASCII, the whole span from 0xC0 up to 0x2000 counts as word characters except two
    // single code points, and the listed blocks are added to it.
    return (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7) ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
           (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0x2160 && c <= 0x2188) ||
           (c >= 0x24B6 && c <= 0x24E9);
}

bool isUnitText(std::string_view token) {
    size_t at = 0;
    return !token.empty() && isUnit(nextCodePoint(token, at));
}

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000; }

}  // namespace

TextTokens::Kind TextTokens::next(std::string_view text, size_t& i) {
    // ASCII advances one byte without decoding; anything else is decoded, which moves i past the
    // whole sequence.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return isWord(b) ? Kind::Word : Kind::Separator;
    }
    const char32_t c = nextCodePoint(text, i);
    return isUnit(c) ? Kind::Unit : isWord(c) ? Kind::Word : Kind::Separator;
}

void TextTokens::appendFolded(std::string_view text, size_t from, size_t to) {
    // A one-byte span is ASCII, lowered by hand for A to Z; a longer span is one character,
    // decoded, case folded and encoded again.
    if (to == from + 1) {
        const char c = text[from];
        word_ += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        return;
    }
    size_t at = from;
    appendUtf8(word_, foldCase(nextCodePoint(text, at)));
}

std::vector<QueryTerm> parseQuery(std::string_view query) {
    std::vector<QueryTerm> terms;
    TextTokens tokens;
    for (size_t i = 0; i < query.size();) {
        size_t at = i;
        if (isSpace(nextCodePoint(query, at))) {
            i = at;
            continue;
        }
        QueryTerm term;
        // A '-' excludes only when something follows it; a lone trailing '-' stays as text, yields
        // no token and so is dropped.
        if (query[i] == '-' && i + 1 < query.size()) {
            term.exclude = true;
            ++i;
        }
        std::string_view text;
        if (query[i] == '"') {
            const size_t close = query.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? query.size() : close;
            text = query.substr(i + 1, end - i - 1);
            i = std::min(query.size(), end + 1);
        } else {
            size_t end = i;
            while (end < query.size()) {
                size_t after = end;
                if (isSpace(nextCodePoint(query, after))) break;
                end = after;
            }
            text = query.substr(i, end - i);
            i = end;
        }
        // The byte before the new i tells whether there is a trailing star: fox* stops after the
        // '*', while "fox*" stops after the closing quote.
        const bool prefix = i > 0 && query[i - 1] == '*';
        // A character at the end of a run is found by the token it starts; the last one of
        // a longer run is implied by the pair before it unless more follows.
        tokens.forEach(text, [&](std::string_view token, size_t begin, size_t end) {
            // After one code point is decoded, k == token.size() means a unit character alone, the
            // end of its run; as a prefix it matches any text pair starting with it, so 中 finds
            // 中文.
            size_t k = 0;
            const bool unit = isUnit(nextCodePoint(token, k));
            term.tokens.push_back({std::string(token), unit && k == token.size()});
            (void)begin;
            (void)end;
        });
        std::vector<QueryToken>& t = term.tokens;
        // For the query 中文 the tokens are the pair 中文 and then the prefix 文; the pair is longer
        // and ends with 文, so 文 is dropped and the term is the pair alone.
        if (t.size() >= 2 && t.back().prefix && t[t.size() - 2].text.size() > t.back().text.size() &&
            t[t.size() - 2].text.ends_with(t.back().text))
            t.pop_back();
        if (prefix && !t.empty()) {
            size_t k = 0;
            if (!isUnit(nextCodePoint(t.back().text, k))) t.back().prefix = true;
        }
        if (!t.empty()) terms.push_back(std::move(term));
    }
    return terms;
}

bool findsSomething(const std::vector<QueryTerm>& terms) {
    return std::any_of(terms.begin(), terms.end(), [](const QueryTerm& t) { return !t.exclude; });
}

QueryMatcher::QueryMatcher(std::vector<QueryTerm> terms) : terms_(std::move(terms)) {}

QueryMatcher::Match QueryMatcher::match(std::string_view utf8) {
    Match result;
    // With only terms to leave out there is nothing to rank, so found stays false.
    if (!findsSomething(terms_)) return result;
    text_.clear();
    tokenEnd_.clear();
    tokenByte_.clear();
    tokenEndByte_.clear();
    tokens_.forEach(utf8, [&](std::string_view token, size_t begin, size_t end) {
        text_ += token;
        tokenEnd_.push_back(text_.size());
        tokenByte_.push_back(begin);
        tokenEndByte_.push_back(end);
    });
    const size_t count = tokenEnd_.size();
    const auto token = [&](size_t p) {
        const size_t from = p ? tokenEnd_[p - 1] : 0;
        return std::string_view(text_).substr(from, tokenEnd_[p] - from);
    };
    const auto holds = [&](const QueryToken& q, size_t p) {
        const std::string_view t = token(p);
        return q.prefix ? t.starts_with(q.text) : t == q.text;
    };
    // Ranked as BM25 ranks without the weight of rare words: how often each term occurs,
    // less in long texts.
    constexpr double k1 = 1.2, b = 0.75, kAverageLength = 1000;
    // count is the number of tokens in the text; at 1000 tokens norm is 1.2, so one occurrence
    // adds 2.2 / 2.2 = 1 to the score, and each further occurrence adds less.
    const double norm = k1 * (1 - b + b * double(count) / kAverageLength);
    size_t first = utf8.size(), firstEnd = first;
    for (const QueryTerm& term : terms_) {
        const size_t n = term.tokens.size();
        size_t occurrences = 0;
        for (size_t p = 0; p + n <= count; ++p) {
            size_t j = 0;
            while (j < n && holds(term.tokens[j], p + j)) ++j;
            if (j < n) continue;
            // Any occurrence of an excluded term rejects the text at once, with found still false.
            if (term.exclude) return result;
            // Only a term's first occurrence can move first, and the earliest over all terms is
            // kept.
            if (occurrences++ == 0 && tokenByte_[p] < first) {
                first = tokenByte_[p];
                // A character alone in the query ends the match, not the pair it starts.
                const QueryToken& last = term.tokens.back();
                // A lone-character prefix matched only the start of a text pair, so the match ends
                // after the query's own bytes, not after the pair.
                firstEnd = last.prefix && isUnitText(last.text)
                               ? tokenByte_[p + n - 1] + last.text.size()
                               : tokenEndByte_[p + n - 1];
            }
        }
        if (term.exclude) continue;
        // Every term to find must occur; one missing term leaves found false.
        if (occurrences == 0) return result;
        result.score += double(occurrences) * (k1 + 1) / (double(occurrences) + norm);
    }
    result.found = true;
    result.firstByte = first;
    result.firstEnd = firstEnd;
    return result;
}

std::string snippetAround(std::string_view utf8, size_t at, size_t width) {
    // Back a third of the width, by characters.
    size_t start = std::min(at, utf8.size());
    // Steps back width / 3 characters (20 for a width of 60), skipping UTF-8 continuation bytes
    // (10xxxxxx) so that it lands on the start of a character.
    for (size_t back = 0; start > 0 && back < width / 3; ++back) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
    }
    std::string out;
    size_t i = start;
    for (size_t n = 0; i < utf8.size() && n < width; ++n) {
        const size_t from = i;
        const char32_t c = nextCodePoint(utf8, i);
        // Line ends and tabs become a single space, which is not doubled after a space already
        // written.
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out.append(utf8.substr(from, i - from));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (start > 0) out.insert(0, "…");
    if (i < utf8.size()) out += "…";
    return out;
}

}  // namespace ovk
