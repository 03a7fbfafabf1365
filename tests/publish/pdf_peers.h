// Reading PDF files back with poppler and qpdf, for the PDF tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// Standard output of a shell command and its exit status.
struct CommandResult {
    int status = -1;
    std::string out;
};

inline CommandResult runCommand(const std::string& command) {
    CommandResult r;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.status = ::pclose(p);
    return r;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The text poppler reads from `pdf` (UTF-8). Poppler gives the proportional ASCII glyphs
// of the Chinese fonts as full-width forms; they are folded back to ASCII here.
inline std::string popplerText(const std::filesystem::path& pdf) {
    const std::string raw = runCommand("pdftotext -enc UTF-8 " + quoted(pdf) + " - 2>&1").out;
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        // U+FF01..U+FF5E are EF BC 81..EF BD 9E.
        if (b == 0xEF && i + 2 < raw.size()) {
            const unsigned c = 0xF000 | (unsigned(raw[i + 1] & 0x3F) << 6) | unsigned(raw[i + 2] & 0x3F);
            if (c >= 0xFF01 && c <= 0xFF5E) {
                out += char(c - 0xFEE0);
                i += 2;
                continue;
            }
        }
        out += char(b);
    }
    return out;
}
