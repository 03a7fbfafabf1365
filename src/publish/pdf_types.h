// PDF objects and their written forms. Text and names are byte text in the library's
// code page; a value that has an object number is written as a reference ("N 0 R") where
// it appears inside another object, and in full only in the file body.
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
    // Appends the object's own written form.
    virtual void write(std::string& out) const = 0;
    // Appends the form used where the object is a value: a reference when it is numbered.
    void writeValue(std::string& out) const;

    int objectNumber = 0;  // 0: written in place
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

// A text string: byte text of the library's code page.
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
    // Sets `key`; an existing entry is removed and the new one goes to the end. A hidden
    // entry is kept but not written.
    void set(std::string_view key, PdfValue value, bool hidden = false);
    // The entry under `key`, or null.
    PdfValue get(std::string_view key) const;
    void remove(std::string_view key);

private:
    struct Entry {
        std::string key;
        PdfValue value;
        bool hidden;
    };
    std::vector<Entry> entries_;
};

// A stream: its dictionary, then the data, stored uncompressed.
class TPdfStream final : public TPdfDictionary {
public:
    TPdfStream();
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
// True when `bytes` holds a byte outside ASCII, i.e. a double-byte character.
bool hasWideBytes(std::string_view bytes);

// Shorthands for building objects.
inline PdfValue pdfName(std::string v) { return std::make_shared<TPdfName>(std::move(v)); }
inline PdfValue pdfText(std::string v) { return std::make_shared<TPdfText>(std::move(v)); }
inline PdfValue pdfNumber(long long v) { return std::make_shared<TPdfNumber>(v); }
inline PdfValue pdfReal(double v) { return std::make_shared<TPdfReal>(v); }
PdfValue pdfNumbers(std::initializer_list<long long> values);

}  // namespace ovk
