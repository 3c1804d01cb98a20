// Binary-table cells encoded in memory as raw big-endian bytes, exactly as the FITS back end's column
// writes store them through CFITSIO: the type codes of the columns so written, the big-endian
// store, one numeric or logical cell from a caller's value, one string cell, and whether an integer
// column's null value is one its type holds.  Shared by the column writes over runs of rows and the
// table copy's whole-row writer, which must both put down the bytes the cell writes would.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "fits_cells.h"
#include "tbcore.h"

namespace tbl::fitsraw {

// CFITSIO's type codes of the columns encoded here.
inline constexpr int kByte = 11, kLogical = 14, kString = 16, kShort = 21, kLong = 41, kFloat = 42, kDouble = 82;

// The bits of a value of 2, 4 or 8 bytes as an unsigned integer of that size.
template <class U> using BitsOf =
    std::conditional_t<sizeof(U) == 8, std::uint64_t, std::conditional_t<sizeof(U) == 4, std::uint32_t, std::uint16_t>>;

// v stored big-endian.
template <class U> inline void put_be(unsigned char* p, U v) {
    const BitsOf<U> bits = stored_order(std::bit_cast<BitsOf<U>>(v), false);
    std::memcpy(p, &bits, sizeof(U));
}

// Whether an integer column (J, I or B) has a null value its type holds; other type codes need none.
inline bool integer_null(int typecode, bool has_null, long long null_value) {
    if (!has_null) return false;
    switch (typecode) {
    case kLong:
        return null_value >= std::numeric_limits<std::int32_t>::min() &&
               null_value <= std::numeric_limits<std::int32_t>::max();
    case kShort:
        return null_value >= std::numeric_limits<std::int16_t>::min() &&
               null_value <= std::numeric_limits<std::int16_t>::max();
    case kByte: return null_value >= 0 && null_value <= 255;
    default: return true;
    }
}

// One numeric cell of type code TC (D, E, J, I or B) from a value already converted to the column's
// type (fitsconv::to_column): x when ok, else undefined (all-ones NaN bits for floating point, the
// column's null value for integers).
template <int TC> inline void put_number(unsigned char* cell, double x, bool ok, long long null_value) {
    if constexpr (TC == kDouble) {
        if (ok) put_be(cell, x);
        else std::memset(cell, 0xFF, 8);
    } else if constexpr (TC == kFloat) {
        if (ok) put_be(cell, static_cast<float>(x));
        else std::memset(cell, 0xFF, 4);
    } else if constexpr (TC == kLong) {
        put_be(cell, static_cast<std::int32_t>(ok ? x : null_value));
    } else if constexpr (TC == kShort) {
        put_be(cell, static_cast<std::int16_t>(ok ? x : null_value));
    } else {
        static_assert(TC == kByte);
        *cell = static_cast<unsigned char>(ok ? x : null_value);
    }
}

// One logical cell from a caller's value: 'T' or 'F' as the cell writes convert it, a zero byte
// when the value is undefined.
template <class T> inline void put_logical(unsigned char* cell, T v) {
    if constexpr (std::is_same_v<T, bool>) {
        *cell = v ? 'T' : 'F';
    } else {
        bool t;
        if constexpr (std::is_floating_point_v<T>) t = to_bool_column(v);
        else t = v != 0;
        // Chosen without a branch: the values of a Boolean column follow no pattern.
        static constexpr unsigned char kFalseTrue[2] = {'F', 'T'};
        const unsigned char tf = kFalseTrue[t];
        *cell = fitsconv::is_undefined(v) ? 0 : tf;
    }
}

// One cell of a column of type code TC (L, D, E, J or I) whose type for callers is the type code's
// own, from the caller's value v.
template <int TC, class T> inline void put_cell(unsigned char* cell, T v, long long null_value) {
    if constexpr (TC == kLogical) {
        put_logical(cell, v);
    } else {
        constexpr int datatype = TC == kDouble ? TY_DOUBLE : TC == kFloat ? TY_REAL : TC == kLong ? TY_INT : TY_SHORT;
        double x = 0;
        const bool ok = fitsconv::to_column(v, datatype, x);
        put_number<TC>(cell, x, ok, null_value);
    }
}

// One string cell of width characters from a caller's text: cut at a NUL, at room (the caller's
// length) and at the width, then blank-filled.
inline void put_text(unsigned char* cell, std::string_view text, std::size_t room, std::size_t width) {
    text = text.substr(0, std::min({text.find('\0'), room, width}));
    std::memcpy(cell, text.data(), text.size());
    std::memset(cell + text.size(), ' ', width - text.size());
}

}  // namespace tbl::fitsraw
