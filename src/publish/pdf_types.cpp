/*
 * Serialises PDF values into a shared output string: numbers, strings, names, arrays, dictionaries
 * and streams, plus the hex and UTF-16 helpers used for page content. Each value type's write
 * appends its own syntax. Arrays and dictionaries call write on their items in order. A stream
 * writes a copy of its dictionary with the current Length, followed by its raw data. Stream data
 * can be deflated with zlib when the stream is built.
 */
#include "publish/pdf_types.h"

#include "base/utf8.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bytes written as "#XX" inside a name.
bool escapedInName(unsigned char c) {
    // Bytes outside printable ASCII and PDF delimiters become #XX; for example, a space is written
    // as #20.
    if (c < '!' || c > '~') return true;
    switch (c) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
        return true;
    }
    return false;
}

}  // namespace

void appendHex16(std::string& out, unsigned unit) {
    // Always four hex digits, high digit first: 0xE9 is written as "00E9".
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
}

void appendUtf16Hex(std::string& out, char32_t c) {
    if (c < 0x10000) {
        appendHex16(out, unsigned(c));
    } else {
        // Code points above the BMP become a surrogate pair: U+1F600 gives D83D DE00.
        appendHex16(out, unsigned(0xD800 + ((c - 0x10000) >> 10)));
        appendHex16(out, unsigned(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
}

std::string deflateBytes(std::string_view bytes) {
    // compressBound gives the worst-case size, so one call at level 6 always has room. The string
    // is then cut to the real length.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 6) != Z_OK)
        throw PdfError("deflate failed");
    out.resize(size);
    return out;
}

void TPdfRef::write(std::string& out) const {
    out += std::to_string(number);
    out += " 0 R";
}

void appendReal(std::string& out, double v) {
    const long long hundredths = std::llrint(std::nearbyint(v * 100 + 0.5));
    const unsigned long long magnitude =
        hundredths < 0 ? 0ULL - static_cast<unsigned long long>(hundredths) : hundredths;
    // The magnitude is taken in unsigned arithmetic, so even the most negative value negates
    // without overflow.
    if (hundredths < 0) out += '-';
    out += std::to_string(magnitude / 100);
    unsigned fraction = unsigned(magnitude % 100);
    // At most two decimals, with trailing zeros dropped: 150 hundredths is written as "1.5" and
    // 1200 as "12".
    if (fraction != 0) {
        out += '.';
        out += char('0' + fraction / 10);
        if (fraction % 10) out += char('0' + fraction % 10);
    }
}

void appendEscaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        // Parentheses, backslash and the common control characters are escaped; every other byte
        // passes through unchanged.
        switch (c) {
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: out += c;
        }
    }
}

void appendHex(std::string& out, std::string_view bytes) {
    for (unsigned char c : bytes) {
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
    }
}

PdfValue pdfNumbers(std::initializer_list<long long> values) {
    auto array = std::make_shared<TPdfArray>();
    for (long long v : values) array->add(pdfNumber(v));
    return array;
}

void TPdfReal::write(std::string& out) const { appendReal(out, value); }

void TPdfText::write(std::string& out) const {
    // Pure ASCII is written as a literal string. Anything else becomes UTF-16BE in hex, starting
    // with the byte-order mark.
    const bool ascii = std::all_of(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out += '(';
        appendEscaped(out, value);
        out += ')';
        return;
    }
    out += "<FEFF";
    for (size_t i = 0; i < value.size();) {
        appendUtf16Hex(out, nextCodePoint(value, i));
    }
    out += '>';
}

void TPdfName::write(std::string& out) const {
    out += '/';
    for (unsigned char c : value) {
        if (escapedInName(c)) {
            out += '#';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += char(c);
        }
    }
}

void TPdfArray::write(std::string& out) const {
    out += '[';
    for (const PdfValue& v : items) {
        v->write(out);
        out += ' ';
    }
    out += ']';
}

void TPdfDictionary::set(std::string_view key, PdfValue value) {
    // Any old entry is removed first, so each key appears once. A key that is set again moves to
    // the end of the written order.
    remove(key);
    entries_.push_back({std::string(key), std::move(value)});
}

PdfValue TPdfDictionary::get(std::string_view key) const {
    // A linear search returns nullptr when the key is absent.
    for (const Entry& e : entries_)
        if (e.key == key) return e.value;
    return nullptr;
}

void TPdfDictionary::remove(std::string_view key) {
    std::erase_if(entries_, [key](const Entry& e) { return e.key == key; });
}

void TPdfDictionary::write(std::string& out) const {
    out += "<<\r\n";
    for (const Entry& e : entries_) {
        TPdfName(e.key).write(out);
        out += ' ';
        e.value->write(out);
        out += "\r\n";
    }
    out += ">>";
}

TPdfStream::TPdfStream(std::string bytes, bool compress)
    : data(compress ? deflateBytes(bytes) : std::move(bytes)) {
    if (compress) set("Filter", pdfName("FlateDecode"));
}

void TPdfStream::write(std::string& out) const {
    // Length is added to a copy, so the stored dictionary stays unchanged and the written length
    // always matches data.
    TPdfDictionary withLength = *this;
    withLength.set("Length", pdfNumber(static_cast<long long>(data.size())));
    withLength.TPdfDictionary::write(out);
    out += "\r\nstream\r\n";
    out += data;
    out += "\nendstream";
}

}  // namespace ovk
