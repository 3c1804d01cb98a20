// Cells of binary tables as bytes: one element decoded into a caller's type or encoded from it, in
// the file's byte order, with a family's conversion rules; and the reads and writes of element
// bytes at a FileCharOffset.  Shared by the row-ordered column, row and array routines.  Internal
// to lib/tbtables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tb_cell_convert.h"
#include "tb_element.h"
#include "tbtables.h"

namespace tbl::cells {

// Passes over at least this many bytes of a file use its mapping (vos::map_for_read and
// map_for_write) where it can have one; shorter ones are cheaper as plain reads and writes.
inline constexpr std::int64_t kMapBytes = 256 * 1024;

// Longest string element moved in one transfer, in chars.
inline constexpr int kMaxStringChars = 1023;

// The column's type sorted into the kinds handled: the five stored types, strings, or invalid.
enum Kind { K_DOUBLE, K_REAL, K_INT, K_SHORT, K_BOOL, K_STRING, K_INVALID };
// (Picked from a constant by shifts, not a jump or a table in memory: the per-call paths meet
// columns of every type in turn, and a load more per column is a cache miss more.)
inline Kind kind_of(const ColumnDescriptor* cp) {
    static_assert(TY_BOOL == 1 && TY_CHAR == 2 && TY_SHORT == 3 && TY_INT == 4 && TY_REAL == 6 && TY_DOUBLE == 7);
    constexpr std::uint32_t kinds = K_INVALID | K_BOOL << 4 | K_STRING << 8 | K_SHORT << 12 | K_INT << 16 |
                                    K_INVALID << 20 | K_REAL << 24 | static_cast<std::uint32_t>(K_DOUBLE) << 28;
    const int t = cp->datatype;
    if (t < 0) return K_STRING;
    return t < 8 ? static_cast<Kind>((kinds >> (4 * t)) & 0xF) : K_INVALID;
}

// Chars one element of the column takes in the file (strings at most kMaxStringChars).
inline int element_chars(const ColumnDescriptor* cp) {
    const int n = binary_element_chars(cp);
    return kind_of(cp) == K_STRING ? std::min(n, kMaxStringChars) : n;
}

// Reads nchars chars at offset; fewer raise error 1 "<prefix><letter>:  unexpected end of file".
void read_chars(TableDescriptor* tp, std::int64_t offset, void* buf, std::int64_t nchars, const char* prefix,
                char letter);
// Writes nchars chars at offset (never inside the file's records).
void write_chars(TableDescriptor* tp, std::int64_t offset, const void* buf, std::int64_t nchars);

// A work area of at least n bytes that lives for the process (one per use, so no two overlap).
enum WorkArea { WORK_CELL, WORK_ROW, WORK_RUN, WORK_TEXT, WORK_APPEND, WORK_COUNT };
unsigned char* work_bytes(WorkArea area, std::size_t n);
std::string& work_text();

// The characters of a stored string element: up to its first zero byte, at most nbytes.
inline std::string_view string_bytes(const unsigned char* src, std::size_t nbytes) {
    const void* z = std::memchr(src, 0, nbytes);
    return std::string_view(reinterpret_cast<const char*>(src),
                            z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - src) : nbytes);
}

// Packs a text into a string element of nchars chars: the bytes, then zero bytes to its end (no
// terminator when the text fills it).
inline void pack_string(std::string_view text, unsigned char* dst, int nchars) {
    const std::size_t bytes = static_cast<std::size_t>(nchars) * 2;
    const std::size_t n = std::min(text.size(), bytes);
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, 0, bytes - n);
}

// ---------------------------------------------------------------- decode: stored bytes -> caller
// One element of column cp (kind k, not invalid) in src as the caller's type T; maxch bounds texts.
template <class T> void decode(const ConvertRules& r, const ColumnDescriptor* cp, Kind k, bool little,
                               const unsigned char* src, int maxch, T& out, bool& null) {
    if constexpr (std::is_same_v<T, std::string>) {
        switch (k) {
        case K_DOUBLE: return read_value_text(cp, load_f64(src, little), out, maxch, null);
        case K_REAL: return read_value_text(cp, load_f32(src, little), out, maxch, null);
        case K_INT: return read_value_text(cp, static_cast<int>(load_i32(src, little)), out, maxch, null);
        case K_SHORT: return read_value_text(cp, static_cast<short>(load_i16(src, little)), out, maxch, null);
        case K_BOOL: return read_value_text(cp, load_i32(src, little) != 0, out, maxch, null);
        default: {
            std::string_view s = string_bytes(src, static_cast<std::size_t>(element_chars(cp)) * 2);
            out.assign(s.substr(0, std::min<std::size_t>(s.size(), static_cast<std::size_t>(std::max(maxch, 0)))));
            null = out.empty();
            return;
        }
        }
    } else {
        switch (k) {
        case K_DOUBLE: out = read_value<T>(r, load_f64(src, little), null); return;
        case K_REAL: out = read_value<T>(r, load_f32(src, little), null); return;
        case K_INT: out = read_value<T>(r, static_cast<int>(load_i32(src, little)), null); return;
        case K_SHORT: out = read_value<T>(r, static_cast<short>(load_i16(src, little)), null); return;
        case K_BOOL: out = read_value<T>(r, load_i32(src, little) != 0, null); return;
        default:
            out = read_text_value<T>(r, string_bytes(src, static_cast<std::size_t>(element_chars(cp)) * 2), null);
            return;
        }
    }
}

// ---------------------------------------------------------------- encode: caller -> stored bytes
// T std::string_view: a C caller's text, already cut at maxch and at its first zero byte.
template <class T> void encode(const ConvertRules& r, const ColumnDescriptor* cp, Kind k, bool little, const T& v,
                               int maxch, unsigned char* dst) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        std::string_view text(v);
        if constexpr (std::is_same_v<T, std::string>) {
            text = text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(maxch, 0))));
            text = text.substr(0, text.find('\0'));
        }
        switch (k) {
        case K_DOUBLE: return store_f64(dst, write_text_value<double>(r, text), little);
        case K_REAL: return store_f32(dst, write_text_value<float>(r, text), little);
        case K_INT: return store_i32(dst, write_text_value<int>(r, text), little);
        case K_SHORT: return store_i16(dst, write_text_value<short>(r, text), little);
        case K_BOOL: return store_i32(dst, write_text_value<bool>(r, text) ? 1 : 0, little);
        default: return pack_string(text, dst, element_chars(cp));
        }
    } else {
        switch (k) {
        case K_DOUBLE: return store_f64(dst, write_value<double>(r, v), little);
        case K_REAL: return store_f32(dst, write_value<float>(r, v), little);
        case K_INT: return store_i32(dst, write_value<int>(r, v), little);
        case K_SHORT: return store_i16(dst, write_value<short>(r, v), little);
        case K_BOOL: return store_i32(dst, write_value<bool>(r, v) ? 1 : 0, little);
        default: {
            std::string& text = work_text();
            write_value_text(r, v, text);
            return pack_string(text, dst, element_chars(cp));
        }
        }
    }
}

// The letter of a caller type in routine names.
template <class T> constexpr char letter() {
    if constexpr (std::is_same_v<T, double>) return 'd';
    else if constexpr (std::is_same_v<T, float>) return 'r';
    else if constexpr (std::is_same_v<T, int>) return 'i';
    else if constexpr (std::is_same_v<T, short>) return 's';
    else if constexpr (std::is_same_v<T, bool>) return 'b';
    else return 't';
}

// Error text "<routine><letter>:  <what>" raised with code.
template <class T> [[noreturn]] void member_error(int code, const char* prefix, const char* what) {
    tb_error(code, std::string(prefix) + letter<T>() + ":  " + what);
}

}  // namespace tbl::cells
