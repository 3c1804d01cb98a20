// What the cell, column and row routines of the FITS back end share: the kind of a column as
// CFITSIO stores it, making elements of a cell undefined, and the conversions between a caller's
// type and a column's.  Internal to lib/tbtables/fits.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

#include "fits_bridge.h"
#include "fits_tables.h"
#include "tb_convert.h"

namespace tbl {

// bits (X) and byte (B) columns are shorts to callers but need care: bits have no undefined value
// and are read and written one bit per element; bytes hold only 0 to 255.
enum class FitsColumnKind { string, boolean, bits, byte, number, other };

FitsColumnKind fits_column_kind(TableDescriptor* tp, ColumnDescriptor* cp);

// Makes n elements of a cell undefined from element first (bits are cleared instead).
void fits_set_undefined(FitsUnit* unit, ColumnDescriptor* cp, FitsColumnKind kind, int row, int first, int n,
                        int& status);

// Raises CFITSIO's "no null value" error (314) unless every element of the column can be made
// undefined: an integer column of a binary table, or any number of an ASCII table, needs TNULLn.
// Called for every column of a row edit before any cell is changed.
void fits_require_undefined(TableDescriptor* tp, ColumnDescriptor* cp);

// Raises the CFITSIO error of a nonzero status.
inline void fits_check(int status) {
    if (status != 0) tbferr(status);
}

namespace fitsconv {

inline constexpr int kNumOverflow = 412;  // CFITSIO: numerical overflow during type conversion

// One value converted from a type S to the caller's type T by the conversion rules.
template <class T, class S> T conv(S s) {
    if constexpr (std::is_same_v<T, S>) return s;
    else if constexpr (std::is_same_v<T, double>) return to_double(s);
    else if constexpr (std::is_same_v<T, float>) return to_real(s);
    else if constexpr (std::is_same_v<T, int>) return to_int(s);
    else if constexpr (std::is_same_v<T, short>) return to_short(s);
    else return to_bool(s);
}

template <class T> T undefined() {
    if constexpr (std::is_same_v<T, double>) return vos::INDEFD;
    else if constexpr (std::is_same_v<T, float>) return vos::INDEFR;
    else if constexpr (std::is_same_v<T, int>) return vos::INDEFI;
    else if constexpr (std::is_same_v<T, short>) return vos::INDEFS;
    else return false;
}

template <class T> bool is_undefined(T v) {
    if constexpr (std::is_same_v<T, bool>) return false;
    else return vos::is_indef(v);
}

// A double narrowed to single precision: a value beyond the range of a float has no real to stand
// for it and is undefined, as in the other table types (the rest of a column read goes on).
inline float single(double v) {
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return vos::INDEFR;
    return static_cast<float>(v);
}

// A value read through CFITSIO as a double (undefined as INDEFD).  A double caller takes it as it
// is; other callers take it in the column's own type, then converted to theirs.
template <class T> T from_column(double v, int datatype) {
    if constexpr (std::is_same_v<T, double>) {
        return v;
    } else {
        if (v == vos::INDEFD) return undefined<T>();
        switch (datatype) {
        case TY_REAL: return conv<T>(single(v));
        case TY_INT:
        case TY_SHORT: {
            // Every value of the column's type, its most negative one included.
            if (datatype == TY_INT && v >= -2147483648.0 && v <= 2147483647.0) return conv<T>(static_cast<int>(v));
            if (datatype == TY_SHORT && v >= -32768.0 && v <= 32767.0) return conv<T>(static_cast<short>(v));
            // A whole number beyond the int or short caller fails as CFITSIO's own integer reads
            // do.  (An ASCII table's I20 field holds what no int can.)
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, short>) tbferr(kNumOverflow);
            return conv<T>(v);
        }
        default:
            // A double read as a real: no narrower bound than the float range.
            if constexpr (std::is_same_v<T, float>) return single(v);
            return conv<T>(v);
        }
    }
}

// A caller's value converted to the column's type and given back as a double for CFITSIO;
// false when the value is undefined in the column.
template <class T> bool to_column(T v, int datatype, double& out) {
    switch (datatype) {
    case TY_REAL: {
        float x = conv<float>(v);
        out = x;
        return !vos::is_indef(x);
    }
    case TY_INT: {
        int x = conv<int>(v);
        out = x;
        return !vos::is_indef(x);
    }
    case TY_SHORT: {
        short x = conv<short>(v);
        out = x;
        return !vos::is_indef(x);
    }
    default: {
        double x = conv<double>(v);
        out = x;
        return !vos::is_indef(x);
    }
    }
}

}  // namespace fitsconv

// Writes n element values (as doubles) of a numeric cell from element first; the elements whose
// flag `defined` is 0 are made undefined.  Uses scratch slot 0 of char.
void fits_put_numbers(TableDescriptor* tp, ColumnDescriptor* cp, FitsColumnKind kind, int row, int first, int n,
                      const double* v, const char* defined);

}  // namespace tbl
