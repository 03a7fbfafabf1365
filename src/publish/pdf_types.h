// PDF objects and their written forms. A dictionary or array is built, written once into
// the file and let go; objects refer to each other by number (TPdfRef), never by holding
// one another, so nothing a document builds outlives it.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovk {

// Raised by the PDF writer with the texts its callers show.
class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPdfObject {
public:
    virtual ~TPdfObject() = default;
    // Appends the object's written form.
    virtual void write(std::string& out) const = 0;
};

using PdfValue = std::shared_ptr<TPdfObject>;

class TPdfNull final : public TPdfObject {
public:
    void write(std::string& out) const override { out += "null"; }
};

class TPdfBoolean final : public TPdfObject {
public:
    explicit TPdfBoolean(bool v) : value(v) {}
    void write(std::string& out) const override { out += value ? "true" : "false"; }
    bool value;
};

class TPdfNumber final : public TPdfObject {
public:
    explicit TPdfNumber(long long v) : value(v) {}
    void write(std::string& out) const override { out += std::to_string(value); }
    long long value;
};

class TPdfReal final : public TPdfObject {
public:
    explicit TPdfReal(double v) : value(v) {}
    void write(std::string& out) const override;
    double value;
};

// A reference to the numbered object `number`.
class TPdfRef final : public TPdfObject {
public:
    explicit TPdfRef(int n) : number(n) {}
    void write(std::string& out) const override;
    int number;
};

// A text string, UTF-8: ASCII is written as it is, anything else as UTF-16BE behind a
// byte-order mark.
class TPdfText final : public TPdfObject {
public:
    explicit TPdfText(std::string v) : value(std::move(v)) {}
    void write(std::string& out) const override;
    std::string value;
};

class TPdfName final : public TPdfObject {
public:
    explicit TPdfName(std::string v) : value(std::move(v)) {}
    void write(std::string& out) const override;
    std::string value;
};

class TPdfArray final : public TPdfObject {
public:
    void write(std::string& out) const override;
    void add(PdfValue v) { items.push_back(std::move(v)); }
    std::vector<PdfValue> items;
};

class TPdfDictionary : public TPdfObject {
public:
    void write(std::string& out) const override;
    // Sets `key`; an existing entry is removed and the new one goes to the end.
    void set(std::string_view key, PdfValue value);
    // The entry under `key`, or null.
    PdfValue get(std::string_view key) const;
    void remove(std::string_view key);

private:
    struct Entry {
        std::string key;
        PdfValue value;
    };
    std::vector<Entry> entries_;
};

// A stream: its dictionary, then the data; `compress` deflates the data (FlateDecode).
class TPdfStream final : public TPdfDictionary {
public:
    explicit TPdfStream(std::string bytes = {}, bool compress = false);
    void write(std::string& out) const override;
    std::string data;
};

// Written forms shared by objects and content operators.
// A real: rounded as v × 100 + 0.5 to the nearest integer (halves to even), divided by 100,
// in the shortest decimal form.
void appendReal(std::string& out, double v);
// A literal string body: ( ) \ and CR, LF, TAB, BS, FF escaped.
void appendEscaped(std::string& out, std::string_view bytes);
// Bytes as upper-case hex digits.
void appendHex(std::string& out, std::string_view bytes);
// A 16-bit value as four upper-case hex digits.
void appendHex16(std::string& out, unsigned unit);
// A character as the hex digits of its UTF-16BE form.
void appendUtf16Hex(std::string& out, char32_t c);
// `bytes` deflated with zlib.
std::string deflateBytes(std::string_view bytes);

// Shorthands for building objects.
inline PdfValue pdfName(std::string v) { return std::make_shared<TPdfName>(std::move(v)); }
inline PdfValue pdfText(std::string v) { return std::make_shared<TPdfText>(std::move(v)); }
inline PdfValue pdfNumber(long long v) { return std::make_shared<TPdfNumber>(v); }
inline PdfValue pdfReal(double v) { return std::make_shared<TPdfReal>(v); }
inline PdfValue pdfRef(int number) { return std::make_shared<TPdfRef>(number); }
PdfValue pdfNumbers(std::initializer_list<long long> values);

}  // namespace ovk
