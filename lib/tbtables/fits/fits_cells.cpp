// FITS cell access: the elements of one cell read or written in the caller's type, with the
// conversion rules of the binary tables and CFITSIO's null values standing for undefined.
#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include "fits_bridge.h"
#include "fits_cells.h"
#include "fits_tables.h"
#include "tb_convert.h"

namespace tbl {

namespace {

inline constexpr int kTextWork = 1023;
inline constexpr int kNumOverflow = 412;   // CFITSIO: numerical overflow during type conversion

void check(int status) {
    if (status != 0) tbferr(status);
}

// One value converted from a type S to the caller's type T by the conversion rules.
template <class T, class S>
T conv(S s) {
    if constexpr (std::is_same_v<T, S>) return s;
    else if constexpr (std::is_same_v<T, double>) return to_double(s);
    else if constexpr (std::is_same_v<T, float>) return to_real(s);
    else if constexpr (std::is_same_v<T, int>) return to_int(s);
    else if constexpr (std::is_same_v<T, short>) return to_short(s);
    else return to_bool(s);
}

template <class T>
T undefined() {
    if constexpr (std::is_same_v<T, double>) return vos::INDEFD;
    else if constexpr (std::is_same_v<T, float>) return vos::INDEFR;
    else if constexpr (std::is_same_v<T, int>) return vos::INDEFI;
    else if constexpr (std::is_same_v<T, short>) return vos::INDEFS;
    else return false;
}

template <class T>
bool is_undefined(T v) {
    if constexpr (std::is_same_v<T, bool>) return false;
    else return vos::is_indef(v);
}

// A value read through CFITSIO as a double (undefined as INDEFD).  A double caller takes it as it
// is; other callers take it in the column's own type, then converted to theirs.
template <class T>
T from_column(double v, int datatype) {
    if constexpr (std::is_same_v<T, double>) {
        return v;
    } else {
        if (v == vos::INDEFD) return undefined<T>();
        switch (datatype) {
        case TY_REAL: return conv<T>(static_cast<float>(v));
        case TY_INT: case TY_SHORT: {
            if (datatype == TY_INT && std::fabs(v) <= 2147483647.0) return conv<T>(static_cast<int>(v));
            if (datatype == TY_SHORT && std::fabs(v) <= 32767.0) return conv<T>(static_cast<short>(v));
            // A whole number beyond the int or short caller fails as CFITSIO's own integer reads
            // do.  (An ASCII table's I20 field holds what no int can.)
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, short>) tbferr(kNumOverflow);
            return conv<T>(v);
        }
        default: return conv<T>(v);
        }
    }
}

// A caller's value converted to the column's type and given back as a double for CFITSIO;
// false when the value is undefined in the column.
template <class T>
bool to_column(T v, int datatype, double& out) {
    switch (datatype) {
    case TY_REAL: { float x = conv<float>(v); out = x; return !vos::is_indef(x); }
    case TY_INT: { int x = conv<int>(v); out = x; return !vos::is_indef(x); }
    case TY_SHORT: { short x = conv<short>(v); out = x; return !vos::is_indef(x); }
    default: { double x = conv<double>(v); out = x; return !vos::is_indef(x); }
    }
}

// Elements of the cell that can be read from `first`: at most nelem, never past the cell.
int clip(const ColumnDescriptor* cp, int first, int nelem) {
    return std::min(cp->nelem - first + 1, nelem);
}

std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    return trim_right(s.substr(b));
}

// Numeric elements as doubles, undefined ones as INDEFD.
void read_numbers(TableDescriptor* tp, ColumnDescriptor* cp, int row, int first, int n, double* out) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    if (fits_column_kind(tp, cp) == FitsColumnKind::bits) {
        std::unique_ptr<bool[]> b(new bool[n]);
        fsgcx(unit, cp->colnum, row, first, n, b.get(), status);
        check(status);
        for (int i = 0; i < n; ++i) out[i] = b[i] ? 1.0 : 0.0;
        return;
    }
    bool anynul = false;
    fsgcvd(unit, cp->colnum, row, first, n, vos::INDEFD, out, anynul, status);
    check(status);
}

std::string read_string(TableDescriptor* tp, ColumnDescriptor* cp, int row, int elem) {
    int status = 0;
    bool anynul = false;
    std::string s;
    fsgcvs(fits_unit(tp), cp->colnum, row, elem, 1, "", &s, kTextWork, anynul, status);
    check(status);
    return s;
}

template <class T>
T text_as(std::string_view text) {
    if constexpr (std::is_same_v<T, double>) return text_to_double(text);
    else if constexpr (std::is_same_v<T, float>) return text_to_real(text);
    else if constexpr (std::is_same_v<T, int>) return text_to_int_rounded(text);
    else if constexpr (std::is_same_v<T, short>) return text_to_short_rounded(text);
    else {
        std::string t = lower(trim(text));
        return t == "yes" || t == "y" || t == "true" || t == "t";
    }
}

template <class T>
int get_values(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* buffer, int first, int nelem) {
    FitsUnit* unit = fits_unit(tp);
    int n = clip(cp, first, nelem);
    if (n < 1) return 0;
    int status = 0;
    switch (fits_column_kind(tp, cp)) {
    case FitsColumnKind::string:
        for (int j = 0; j < n; ++j) buffer[j] = text_as<T>(read_string(tp, cp, row, first + j));
        return n;
    case FitsColumnKind::boolean: {
        std::unique_ptr<bool[]> v(new bool[n]), nul(new bool[n]);
        bool anynul = false;
        fsgcfl(unit, cp->colnum, row, first, n, v.get(), nul.get(), anynul, status);
        check(status);
        for (int j = 0; j < n; ++j) buffer[j] = nul[j] ? undefined<T>() : static_cast<T>(v[j] ? 1 : 0);
        return n;
    }
    default: {
        std::vector<double> v(n);
        read_numbers(tp, cp, row, first, n, v.data());
        for (int j = 0; j < n; ++j) buffer[j] = from_column<T>(v[j], cp->datatype);
        return n;
    }
    }
}

void grow_rows(TableDescriptor* tp, int row) { tp->nrows = std::max(tp->nrows, row); }

// Writes element values (as doubles) of a numeric column; undefined ones made undefined.
void put_numbers(TableDescriptor* tp, ColumnDescriptor* cp, int row, int first, int n, const double* v,
                 const std::vector<char>& defined) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    FitsColumnKind kind = fits_column_kind(tp, cp);
    if (kind == FitsColumnKind::bits) {
        // Bits have no undefined value: an undefined element is a clear bit.
        std::unique_ptr<bool[]> b(new bool[n]);
        for (int j = 0; j < n; ++j) b[j] = defined[j] && v[j] != 0;
        fspclx(unit, cp->colnum, row, first, n, b.get(), status);
        check(status);
        return;
    }
    std::vector<char> ok(defined);
    if (kind == FitsColumnKind::byte && cp->datatype == TY_SHORT)
        for (int j = 0; j < n; ++j) if (v[j] < 0 || v[j] > 255) ok[j] = 0;
    if (std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; })) {
        fspcld(unit, cp->colnum, row, first, n, v, status);
    } else {
        for (int j = 0; j < n && status == 0; ++j) {
            if (ok[j]) fspcld(unit, cp->colnum, row, first + j, 1, v + j, status);
            else fits_set_undefined(unit, cp, kind, row, first + j, 1, status);
        }
    }
    check(status);
}

template <class T>
void put_values(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* buffer, int first, int nelem) {
    FitsUnit* unit = fits_unit(tp);
    int n = clip(cp, first, nelem);
    int status = 0;
    if (n >= 1) {
        switch (fits_column_kind(tp, cp)) {
        case FitsColumnKind::string:
            for (int j = 0; j < n && status == 0; ++j) {
                if (is_undefined(buffer[j])) {
                    fits_set_undefined(unit, cp, FitsColumnKind::string, row, first + j, 1, status);
                    continue;
                }
                std::string text;
                if constexpr (std::is_same_v<T, double>) text = vos::format("%-25.16g", {buffer[j]});
                else if constexpr (std::is_same_v<T, float>) text = vos::format("%-15.7g", {buffer[j]});
                else if constexpr (std::is_same_v<T, bool>) text = buffer[j] ? "yes" : "no";
                else text = vos::format("%-10d", {buffer[j]});
                text = cut(text, kNumberTextMax);
                fspcls(unit, cp->colnum, row, first + j, 1, &text, kNumberTextMax, status);
            }
            break;
        case FitsColumnKind::boolean:
            if constexpr (std::is_same_v<T, bool>) {
                fspcll(unit, cp->colnum, row, first, n, buffer, status);
            } else {
                for (int j = 0; j < n && status == 0; ++j) {
                    if (is_undefined(buffer[j])) {
                        fspclu(unit, cp->colnum, row, first + j, 1, status);
                        continue;
                    }
                    bool b;
                    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) b = to_bool_column(buffer[j]);
                    else b = buffer[j] != 0;
                    fspcll(unit, cp->colnum, row, first + j, 1, &b, status);
                }
            }
            break;
        default: {
            std::vector<double> v(n);
            std::vector<char> defined(n);
            for (int j = 0; j < n; ++j) defined[j] = to_column(buffer[j], cp->datatype, v[j]);
            put_numbers(tp, cp, row, first, n, v.data(), defined);
            break;
        }
        }
    }
    check(status);
    grow_rows(tp, row);
}

}  // namespace

FitsColumnKind fits_column_kind(TableDescriptor* tp, ColumnDescriptor* cp) {
    if (cp->datatype < 0 || cp->datatype == TY_CHAR) return FitsColumnKind::string;
    switch (cp->datatype) {
    case TY_BOOL: return FitsColumnKind::boolean;
    case TY_SHORT: case TY_INT: case TY_REAL: case TY_DOUBLE: break;
    default: return FitsColumnKind::other;
    }
    if (cp->stored_type == TY_SHORT && tp->subtype == TBL_SUBTYPE_BINTABLE) {
        int status = 0, typecode = 0;
        long repeat = 0, width = 0;
        fsgtcl(fits_unit(tp), cp->colnum, typecode, repeat, width, status);
        check(status);
        if (typecode == 1) return FitsColumnKind::bits;    // TBIT
        if (typecode == 11) return FitsColumnKind::byte;   // TBYTE
    }
    return FitsColumnKind::number;
}

void fits_set_undefined(FitsUnit* unit, ColumnDescriptor* cp, FitsColumnKind kind, int row, int first, int n,
                        int& status) {
    if (kind == FitsColumnKind::bits) {
        std::unique_ptr<bool[]> zero(new bool[std::max(n, 1)]());
        fspclx(unit, cp->colnum, row, first, n, zero.get(), status);
    } else if (kind == FitsColumnKind::string && n >= 1) {
        // An undefined string is an empty one: all blanks, as every FITS reader takes it.
        std::vector<std::string> empty(n);
        fspcls(unit, cp->colnum, row, first, n, empty.data(), 0, status);
    } else {
        fspclu(unit, cp->colnum, row, first, n, status);
    }
}

// ---------------------------------------------------------------- reads
int tbfagd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double* buffer, int first, int nelem) {
    return get_values(tp, cp, row, buffer, first, nelem);
}
int tbfagr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float* buffer, int first, int nelem) {
    return get_values(tp, cp, row, buffer, first, nelem);
}
int tbfagi(TableDescriptor* tp, ColumnDescriptor* cp, int row, int* buffer, int first, int nelem) {
    return get_values(tp, cp, row, buffer, first, nelem);
}
int tbfags(TableDescriptor* tp, ColumnDescriptor* cp, int row, short* buffer, int first, int nelem) {
    return get_values(tp, cp, row, buffer, first, nelem);
}
int tbfagb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool* buffer, int first, int nelem) {
    FitsColumnKind kind = fits_column_kind(tp, cp);
    if (kind == FitsColumnKind::boolean) {
        // A null Boolean reads as false.
        int n = clip(cp, first, nelem);
        if (n < 1) return 0;
        std::unique_ptr<bool[]> nul(new bool[n]);
        bool anynul = false;
        int status = 0;
        std::fill(buffer, buffer + n, false);
        fsgcfl(fits_unit(tp), cp->colnum, row, first, n, buffer, nul.get(), anynul, status);
        check(status);
        for (int j = 0; j < n; ++j) if (nul[j]) buffer[j] = false;
        return n;
    }
    return get_values(tp, cp, row, buffer, first, nelem);
}

int tbfagt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string* buffer, int maxch, int first,
           int nelem) {
    FitsUnit* unit = fits_unit(tp);
    FitsColumnKind kind = fits_column_kind(tp, cp);
    if (kind == FitsColumnKind::other) tb_error(ERR_GENERAL, "bad data type in table");
    int n = clip(cp, first, nelem);
    if (n < 1) return 0;
    int status = 0;
    if (kind == FitsColumnKind::string) {
        bool anynul = false;
        fsgcvs(unit, cp->colnum, row, first, n, "", buffer, maxch, anynul, status);
        check(status);
        // CFITSIO hands a null string back as one blank (a stored string loses its trailing
        // blanks, so no stored one reads so): a null string is an empty entry.
        for (int j = 0; j < n; ++j)
            if (buffer[j] == " ") buffer[j].clear();
        return n;
    }
    for (int j = 0; j < n; ++j) {
        std::string text;
        if (kind == FitsColumnKind::boolean) {
            bool v = false, nul = false, anynul = false;
            fsgcfl(unit, cp->colnum, row, first + j, 1, &v, &nul, anynul, status);
            check(status);
            text = nul ? "INDEF" : format_value(cp->format, v);
        } else {
            double v = 0;
            read_numbers(tp, cp, row, first + j, 1, &v);
            switch (cp->datatype) {
            case TY_SHORT: text = format_value(cp->format, from_column<short>(v, TY_SHORT)); break;
            case TY_INT: text = format_value(cp->format, from_column<int>(v, TY_INT)); break;
            case TY_REAL: text = format_value(cp->format, from_column<float>(v, TY_REAL)); break;
            default: text = format_value(cp->format, v); break;
            }
        }
        buffer[j] = cut(text, maxch);
    }
    return n;
}

// ---------------------------------------------------------------- writes
void tbfapd(TableDescriptor* tp, ColumnDescriptor* cp, int row, const double* buffer, int first, int nelem) {
    put_values(tp, cp, row, buffer, first, nelem);
}
void tbfapr(TableDescriptor* tp, ColumnDescriptor* cp, int row, const float* buffer, int first, int nelem) {
    put_values(tp, cp, row, buffer, first, nelem);
}
void tbfapi(TableDescriptor* tp, ColumnDescriptor* cp, int row, const int* buffer, int first, int nelem) {
    put_values(tp, cp, row, buffer, first, nelem);
}
void tbfaps(TableDescriptor* tp, ColumnDescriptor* cp, int row, const short* buffer, int first, int nelem) {
    put_values(tp, cp, row, buffer, first, nelem);
}
void tbfapb(TableDescriptor* tp, ColumnDescriptor* cp, int row, const bool* buffer, int first, int nelem) {
    put_values(tp, cp, row, buffer, first, nelem);
}

void tbfapt(TableDescriptor* tp, ColumnDescriptor* cp, int row, const std::string* buffer, int maxch, int first,
            int nelem) {
    FitsUnit* unit = fits_unit(tp);
    FitsColumnKind kind = fits_column_kind(tp, cp);
    if (kind == FitsColumnKind::other) tb_error(ERR_GENERAL, "bad data type in table");
    int n = clip(cp, first, nelem);
    int status = 0;
    if (n >= 1 && kind == FitsColumnKind::string) {
        fspcls(unit, cp->colnum, row, first, n, buffer, maxch, status);
        check(status);
    } else if (n >= 1 && kind == FitsColumnKind::boolean) {
        for (int j = 0; j < n && status == 0; ++j) {
            bool b = false;
            if (scan_boolean(cut(buffer[j], maxch), b)) fspcll(unit, cp->colnum, row, first + j, 1, &b, status);
            else fspclu(unit, cp->colnum, row, first + j, 1, status);
        }
        check(status);
    } else if (n >= 1) {
        // Text that is no number, or INDEF, makes the element undefined.
        std::vector<double> v(n);
        std::vector<char> defined(n);
        for (int j = 0; j < n; ++j) {
            std::string text = cut(buffer[j], maxch);
            switch (cp->datatype) {
            case TY_SHORT: { short x = text_to_short_truncated(text); v[j] = x; defined[j] = !vos::is_indef(x); break; }
            case TY_INT: { int x = text_to_int_truncated(text); v[j] = x; defined[j] = !vos::is_indef(x); break; }
            case TY_REAL: { float x = text_to_real(text); v[j] = x; defined[j] = !vos::is_indef(x); break; }
            default: { double x = text_to_double(text); v[j] = x; defined[j] = !vos::is_indef(x); break; }
            }
        }
        put_numbers(tp, cp, row, first, n, v.data(), defined);
    }
    grow_rows(tp, row);
}

}  // namespace tbl
