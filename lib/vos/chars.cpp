// Packing text two 8-bit characters to a 16-bit char, as files hold it.
#include <algorithm>
#include <cstring>

#include "vos.h"

namespace vos {

// Fills exactly nchars * 2 bytes of dest, cutting longer text and zeroing the rest; full fields
// get no terminator: "abcde" with nchars 2 stores "abcd".
void pack_chars(std::string_view text, void* dest, std::int64_t nchars) {
    if (nchars <= 0) return;
    const auto bytes = static_cast<std::size_t>(nchars) * 2;
    const std::size_t n = std::min(text.size(), bytes);
    auto* d = static_cast<char*>(dest);
    std::memcpy(d, text.data(), n);
    std::memset(d + n, 0, bytes - n);
}

// The search for a zero byte stops at nchars * 2, so a full, unterminated field comes back whole.
std::string unpack_chars(const void* src, std::int64_t nchars) {
    if (nchars <= 0) return {};
    const auto* s = static_cast<const char*>(src);
    const auto bytes = static_cast<std::size_t>(nchars) * 2;
    const auto* end = static_cast<const char*>(std::memchr(s, 0, bytes));
    return std::string(s, end ? static_cast<std::size_t>(end - s) : bytes);
}

}  // namespace vos
