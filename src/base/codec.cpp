#include "base/codec.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace ovk {
namespace {

const char* iconvName(int codePage) {
    switch (codePage) {
        case 936: return "CP936";
        case 950: return "CP950";
        case 932: return "CP932";
        case 949: return "CP949";
        case 874: return "CP874";
        case 1250: return "CP1250";
        case 1251: return "CP1251";
        case 1252: return "CP1252";
        case 1253: return "CP1253";
        case 1254: return "CP1254";
        case 1255: return "CP1255";
        case 1256: return "CP1256";
        case 1257: return "CP1257";
        case 1258: return "CP1258";
        case 437: return "CP437";
        case 850: return "CP850";
        case 65001: return "UTF-8";
        default: return nullptr;
    }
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

}  // namespace

bool isKnownCodePage(int codePage) { return iconvName(codePage) != nullptr; }

std::string toUtf8(std::string_view bytes, int codePage) {
    const char* name = iconvName(codePage);
    if (!name) name = iconvName(kLibraryCodePage);
    Converter& cv = converter("UTF-8", name);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    while (!cv.run(bytes, out)) {
        out += "\xEF\xBF\xBD";  // U+FFFD for the byte that does not convert
        bytes.remove_prefix(1);
        cv.reset();
    }
    return out;
}

std::string fromUtf8(std::string_view utf8, int codePage, char substitute) {
    const char* name = iconvName(codePage);
    if (!name) name = iconvName(kLibraryCodePage);
    Converter& cv = converter(name, "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!cv.run(utf8, out)) {
        out += substitute;
        utf8.remove_prefix(utf8Sequence(utf8).size());
        cv.reset();
    }
    return out;
}

bool canEncode(std::string_view utf8, int codePage) {
    const char* name = iconvName(codePage);
    if (!name) return false;
    Converter& cv = converter(name, "UTF-8");
    std::string out;
    return cv.run(utf8, out);
}

bool isLeadByte(unsigned char b, int codePage) {
    switch (codePage) {
        case 936:
        case 950:
        case 949: return b >= 0x81 && b <= 0xFE;
        case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        default: return false;
    }
}

}  // namespace ovk
