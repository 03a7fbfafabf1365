// SHA-256 and Base64, for what publishing writes: content-security hashes, stable
// identifiers and pictures carried inside a page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovk {

// The SHA-256 digest of `bytes`.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// `bytes` in Base64 (the standard alphabet, padded with '='), appended to `out`.
void appendBase64(std::string& out, std::string_view bytes);

inline std::string base64(std::string_view bytes) {
    std::string out;
    appendBase64(out, bytes);
    return out;
}

}  // namespace ovk
