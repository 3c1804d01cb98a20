// FITS cell access: the elements of one cell read or written in the caller's type, with the
// conversion rules of the binary tables and CFITSIO's null values standing for undefined.  A steady
// run of calls allocates nothing: work buffers are kept from call to call (fits_scratch).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "fits_bridge.h"
#include "fits_cells.h"
#include "fits_tables.h"
#include "tb_convert.h"

namespace tbl {

namespace {

using namespace fitsconv;

// Reads and writes the elements of one table cell by asking fits_column_kind how the column is
// stored and picking the CFITSIO call for that kind. Numeric and Boolean callers pass through
// get_values and put_values, while text callers have their own routines. Numbers cross as doubles,
// with INDEFD marking an undefined element on the way in and a separate flag array on the way out.
// Work arrays come from fits_scratch by type and slot number, so a routine and those it calls must
// use different slots while both are live. A write raises any CFITSIO error first and only then
// extends the table's row count.
inline constexpr int kTextWork = 1023;

// Elements of the cell that can be read from `first`: at most nelem, never past the cell.
int clip(const ColumnDescriptor* cp, int first, int nelem) { return std::min(cp->nelem - first + 1, nelem); }

// Numeric elements as doubles, undefined ones as INDEFD.
void read_numbers(TableDescriptor* tp, ColumnDescriptor* cp, FitsColumnKind kind, int row, int first, int n,
                  double* out) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    if (kind == FitsColumnKind::bits) {
        // Bits have a call of their own giving one bool per element, so this path yields only 0.0
        // or 1.0 and never INDEFD.
        bool* b = fits_scratch<bool, 0>(n);
        fsgcx(unit, cp->colnum, row, first, n, b, status);
        fits_check(status);
        for (int i = 0; i < n; ++i) out[i] = b[i] ? 1.0 : 0.0;
        return;
    }
    bool anynul = false;
    // INDEFD is passed as the null substitute, so each undefined element carries its own mark and
    // anynul need not be looked at.
    fsgcvd(unit, cp->colnum, row, first, n, vos::INDEFD, out, anynul, status);
    fits_check(status);
}

// One string element, in a text kept from call to call.
const std::string& read_string(TableDescriptor* tp, ColumnDescriptor* cp, int row, int elem) {
    // The returned reference is overwritten by the next call, so a caller must use each text
    // before it asks for another, as get_values does.
    static std::string s;
    int status = 0;
    bool anynul = false;
    fsgcvs(fits_unit(tp), cp->colnum, row, elem, 1, "", &s, kTextWork, anynul, status);
    fits_check(status);
    return s;
}

// "yes", "y", "true" or "t" in any case, after leading and before trailing blanks and tabs.
bool is_true_word(std::string_view text) {
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return false;
    text = text.substr(b);
    // The search cannot fail here, since an all-blank text has already returned.
    text = text.substr(0, text.find_last_not_of(" \t") + 1);
    // The longest accepted word has four letters, so this test also keeps the copy below inside w.
    // For example " Yes " is trimmed to three characters and matches, while "truest" is turned
    // away at six.
    if (text.size() > 4) return false;
    char w[5] = {};
    // The cast to unsigned char matters because tolower is undefined for the negative values a
    // plain char can hold.
    for (std::size_t i = 0; i < text.size(); ++i)
        w[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    const std::string_view t(w, text.size());
    return t == "yes" || t == "y" || t == "true" || t == "t";
}

// Integer callers get the rounded conversions here, whereas tbfapt uses the truncated ones for
// text going into an integer column, so the two sets are not interchangeable.
template <class T> T text_as(std::string_view text) {
    if constexpr (std::is_same_v<T, double>) return text_to_double(text);
    else if constexpr (std::is_same_v<T, float>) return text_to_real(text);
    else if constexpr (std::is_same_v<T, int>) return text_to_int_rounded(text);
    else if constexpr (std::is_same_v<T, short>) return text_to_short_rounded(text);
    else return is_true_word(text);
}

// Returns how many elements were set, which can be fewer than asked. An error is raised from
// inside, and elements of a string column converted before it stay in the buffer.
template <class T> int get_values(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* buffer, int first, int nelem) {
    FitsUnit* unit = fits_unit(tp);
    // With 10 elements in the cell, first 8 and nelem 5, min(10 - 8 + 1, 5) gives 3. A start past
    // the end gives zero or less, and the buffer is left untouched.
    int n = clip(cp, first, nelem);
    if (n < 1) return 0;
    int status = 0;
    const FitsColumnKind kind = fits_column_kind(tp, cp);
    switch (kind) {
    case FitsColumnKind::string:
        for (int j = 0; j < n; ++j) buffer[j] = text_as<T>(read_string(tp, cp, row, first + j));
        return n;
    case FitsColumnKind::boolean: {
        bool* v = fits_scratch<bool, 0>(n);
        // Slot 1 keeps the null flags apart from the values in slot 0, as one call fills both.
        bool* nul = fits_scratch<bool, 1>(n);
        bool anynul = false;
        fsgcfl(unit, cp->colnum, row, first, n, v, nul, anynul, status);
        fits_check(status);
        // For a bool caller undefined is simply false, though tbfagb handles logical columns
        // itself before reaching this routine.
        for (int j = 0; j < n; ++j) buffer[j] = nul[j] ? undefined<T>() : static_cast<T>(v[j] ? 1 : 0);
        return n;
    }
    default: {
        // Bits are kept out because they need the bit call in read_numbers. Columns of kind other
        // do pass through here as numbers, while the text routines refuse them.
        if (n == 1 && kind != FitsColumnKind::bits) {
            // One number (every element call): straight into a local.
            double v = 0;
            bool anynul = false;
            fsgcvd(unit, cp->colnum, row, first, 1, vos::INDEFD, &v, anynul, status);
            fits_check(status);
            buffer[0] = from_column<T>(v, cp->datatype);
            return 1;
        }
        double* v = fits_scratch<double, 0>(n);
        read_numbers(tp, cp, kind, row, first, n, v);
        // The value is first taken in the column's type, then in the caller's. A 40000 read from a
        // TY_SHORT column is out of range for that type, so an int or short caller gets error 412,
        // a float caller gets it converted and a double caller gets it unchanged.
        for (int j = 0; j < n; ++j) buffer[j] = from_column<T>(v[j], cp->datatype);
        return n;
    }
    }
}

// The count only grows: writing row 5 of a 9-row table leaves 9, writing row 12 makes it 12.
void grow_rows(TableDescriptor* tp, int row) { tp->nrows = std::max(tp->nrows, row); }

template <class T>
void put_values(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* buffer, int first, int nelem) {
    FitsUnit* unit = fits_unit(tp);
    // Unlike the reads, an empty range does not return early: nothing is written, but the row
    // count still grows to include this row.
    int n = clip(cp, first, nelem);
    int status = 0;
    if (n >= 1) {
        const FitsColumnKind kind = fits_column_kind(tp, cp);
        switch (kind) {
        case FitsColumnKind::string:
            // Elements go one at a time because undefined ones may lie between defined ones. The
            // status test stops the loop at the first failure, which is raised after the switch.
            for (int j = 0; j < n && status == 0; ++j) {
                if (is_undefined(buffer[j])) {
                    fits_set_undefined(unit, cp, FitsColumnKind::string, row, first + j, 1, status);
                    continue;
                }
                // A work text kept between calls, so steady runs of writes do not allocate.
                static std::string text;
                // Sixteen digits are asked for a double and seven for a float, about what each
                // type can carry. A bool becomes "yes" or "no", which is_true_word turns back into
                // the same value.
                if constexpr (std::is_same_v<T, double>) format_value("%-25.16g", buffer[j], text);
                else if constexpr (std::is_same_v<T, float>) format_value("%-15.7g", buffer[j], text);
                else if constexpr (std::is_same_v<T, bool>) text = buffer[j] ? "yes" : "no";
                else format_value("%-10d", buffer[j], text);
                fspcls(unit, cp->colnum, row, first + j, 1, &text, kNumberTextMax, status);
            }
            break;
        case FitsColumnKind::boolean:
            // A bool has no undefined value, so the whole buffer can go in one call. Other types
            // may hold a null at any position and are written singly.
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
            // Byte and bit columns are left to fits_put_numbers, which applies their range and
            // clearing rules. No check for a null value is needed beforehand, since with one
            // element there is no earlier one to leave half written; a refusal shows up in status.
            if (n == 1 && kind == FitsColumnKind::number) {
                // One number (every element call): written, or made undefined, by itself.
                double v = 0;
                if (to_column(buffer[0], cp->datatype, v)) fspcld(unit, cp->colnum, row, first, 1, &v, status);
                else fits_set_undefined(unit, cp, kind, row, first, 1, status);
                break;
            }
            // These two arrays stay in use inside fits_put_numbers, which takes char slot 0 and
            // bool slots, so it overwrites neither.
            double* v = fits_scratch<double, 0>(n);
            char* defined = fits_scratch<char, 1>(n);
            for (int j = 0; j < n; ++j) defined[j] = to_column(buffer[j], cp->datatype, v[j]);
            fits_put_numbers(tp, cp, kind, row, first, n, v, defined);
            break;
        }
        }
    }
    // Must come before the row count is raised, so that a failed write does not extend the table.
    fits_check(status);
    grow_rows(tp, row);
}

}  // namespace

FitsColumnKind fits_column_kind(TableDescriptor* tp, ColumnDescriptor* cp) {
    if (cp->datatype < 0 || cp->datatype == TY_CHAR) return FitsColumnKind::string;
    switch (cp->datatype) {
    case TY_BOOL: return FitsColumnKind::boolean;
    case TY_SHORT:
    case TY_INT:
    case TY_REAL:
    case TY_DOUBLE: break;
    default: return FitsColumnKind::other;
    }
    // Bit and byte columns both appear as shorts in the descriptor, so only CFITSIO's type code
    // tells them from true short columns. Other columns are spared the call.
    if (cp->stored_type == TY_SHORT && tp->subtype == TBL_SUBTYPE_BINTABLE) {
        int status = 0;
        const int typecode = fits_type_code(fits_unit(tp), cp->colnum, status);
        fits_check(status);
        if (typecode == 1) return FitsColumnKind::bits;  // TBIT
        if (typecode == 11) return FitsColumnKind::byte;  // TBYTE
    }
    return FitsColumnKind::number;
}

// Errors are only left in status, never raised here, so the caller has to check it; this lets
// loops stop and report once.
void fits_set_undefined(FitsUnit* unit, ColumnDescriptor* cp, FitsColumnKind kind, int row, int first, int n,
                        int& status) {
    if (kind == FitsColumnKind::bits) {
        // Slot 2 avoids the bool slots used by the other routines here. The array is filled on
        // every call because scratch memory keeps what its last user left.
        bool* zero = fits_scratch<bool, 2>(std::max(n, 1));
        std::fill(zero, zero + std::max(n, 1), false);
        fspclx(unit, cp->colnum, row, first, n, zero, status);
    } else if (kind == FitsColumnKind::string && n >= 1) {
        // An undefined string is an empty one: all blanks, as every FITS reader takes it.
        const std::string* empty = fits_scratch<std::string, 0>(n);
        fspcls(unit, cp->colnum, row, first, n, empty, 0, status);
    } else {
        fspclu(unit, cp->colnum, row, first, n, status);
    }
}

void fits_require_undefined(TableDescriptor* tp, ColumnDescriptor* cp) {
    constexpr int kNoNull = 314;  // CFITSIO: no null value defined for the column
    const FitsColumnKind kind = fits_column_kind(tp, cp);
    // Strings are made empty, bits cleared, logical bytes zeroed: no null value needed.
    if (kind == FitsColumnKind::string || kind == FitsColumnKind::boolean || kind == FitsColumnKind::bits) return;
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    if (tp->subtype == TBL_SUBTYPE_BINTABLE) {
        // CFITSIO gives variable-length array columns a negative type code, so abs lets them be
        // judged by their element type.
        switch (std::abs(fits_type_code(unit, cp->colnum, status))) {
        case 42:
        case 82:
        case 83:
        case 163: return;  // E, D, C, M: NaN
        default: break;
        }
        fits_check(status);
    }
    std::string value, comment;
    // A missing keyword is an expected answer here, so the error stack is marked first and cleared
    // back to the mark afterwards. Otherwise a stray message would remain for a later error
    // report. Only the keyword's presence counts: for column 3, any failure to get TNULL3 becomes
    // error 314.
    fspmrk();
    fsgkey(unit, "TNULL" + std::to_string(cp->colnum), value, comment, status);
    fscmrk();
    if (status != 0) tbferr(kNoNull);
}

void fits_put_numbers(TableDescriptor* tp, ColumnDescriptor* cp, FitsColumnKind kind, int row, int first, int n,
                      const double* v, const char* defined) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    if (kind == FitsColumnKind::bits) {
        // Bits have no undefined value: an undefined element is a clear bit.
        bool* b = fits_scratch<bool, 1>(n);
        // The flag is tested first, so whatever number sits in v for an undefined element cannot
        // set a bit.
        for (int j = 0; j < n; ++j) b[j] = defined[j] && v[j] != 0;
        fspclx(unit, cp->colnum, row, first, n, b, status);
        fits_check(status);
        return;
    }
    // A byte column holds 0 to 255; any other value is undefined there.
    char* ok = fits_scratch<char, 0>(n);
    bool all = true;
    // For {10, 300, 20} going into a byte column the flags become 1, 0, 1, so the single bulk call
    // is given up and the elements are written one by one with the middle one undefined. Values 0
    // and 255 are still accepted.
    for (int j = 0; j < n; ++j) {
        ok[j] = defined[j] && !(kind == FitsColumnKind::byte && cp->datatype == TY_SHORT && (v[j] < 0 || v[j] > 255));
        all = all && ok[j];
    }
    if (all) {
        fspcld(unit, cp->colnum, row, first, n, v, status);
    } else {
        // Refused before any element is written when the column cannot hold an undefined one.
        fits_require_undefined(tp, cp);
        for (int j = 0; j < n && status == 0; ++j) {
            if (ok[j]) fspcld(unit, cp->colnum, row, first + j, 1, v + j, status);
            else fits_set_undefined(unit, cp, kind, row, first + j, 1, status);
        }
    }
    fits_check(status);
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
        bool* nul = fits_scratch<bool, 1>(n);
        bool anynul = false;
        int status = 0;
        // Values are read straight into the caller's buffer. Clearing it before the call and
        // clearing flagged elements after it makes the result independent of what the call leaves
        // in a null element.
        std::fill(buffer, buffer + n, false);
        fsgcfl(fits_unit(tp), cp->colnum, row, first, n, buffer, nul, anynul, status);
        fits_check(status);
        for (int j = 0; j < n; ++j)
            if (nul[j]) buffer[j] = false;
        return n;
    }
    return get_values(tp, cp, row, buffer, first, nelem);
}

int tbfagt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string* buffer, int maxch, int first, int nelem) {
    FitsUnit* unit = fits_unit(tp);
    FitsColumnKind kind = fits_column_kind(tp, cp);
    // Tested before the range is clipped, so a column of unsupported type raises an error even
    // when no element would be read.
    if (kind == FitsColumnKind::other) tb_error(ERR_GENERAL, "bad data type in table");
    int n = clip(cp, first, nelem);
    if (n < 1) return 0;
    int status = 0;
    if (kind == FitsColumnKind::string) {
        bool anynul = false;
        fsgcvs(unit, cp->colnum, row, first, n, "", buffer, maxch, anynul, status);
        fits_check(status);
        // CFITSIO hands a null string back as one blank (a stored string loses its trailing
        // blanks, so no stored one reads so): a null string is an empty entry.
        for (int j = 0; j < n; ++j)
            if (buffer[j] == " ") buffer[j].clear();
        return n;
    }
    // A negative maxch counts as zero; cast directly, -1 would become a huge size and lift the
    // limit.
    const std::size_t room = static_cast<std::size_t>(std::max(maxch, 0));
    for (int j = 0; j < n; ++j) {
        // Each text is made in the caller's string, whose room is reused.
        std::string& text = buffer[j];
        if (kind == FitsColumnKind::boolean) {
            bool v = false, nul = false, anynul = false;
            fsgcfl(unit, cp->colnum, row, first + j, 1, &v, &nul, anynul, status);
            fits_check(status);
            // A null is written as this word directly, since a bool has no undefined value that
            // the column's format could print.
            if (nul) text.assign("INDEF");
            else format_value(cp->format, v, text);
        } else {
            double v = 0;
            read_numbers(tp, cp, kind, row, first + j, 1, &v);
            // Narrowing to the column's type turns INDEFD into that type's own undefined value
            // before formatting, and hands the format a value of the type the column declares.
            // Doubles already have the right form.
            switch (cp->datatype) {
            case TY_SHORT: format_value(cp->format, from_column<short>(v, TY_SHORT), text); break;
            case TY_INT: format_value(cp->format, from_column<int>(v, TY_INT), text); break;
            case TY_REAL: format_value(cp->format, from_column<float>(v, TY_REAL), text); break;
            default: format_value(cp->format, v, text); break;
            }
        }
        // The text is cut, not reformatted: with maxch 5, "123.456" becomes "123.4".
        if (text.size() > room) text.resize(room);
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
    const std::size_t room = static_cast<std::size_t>(std::max(maxch, 0));
    // Strings are stored as given, in one call, with no test for INDEF; only the logical and
    // numeric branches interpret the text.
    if (n >= 1 && kind == FitsColumnKind::string) {
        fspcls(unit, cp->colnum, row, first, n, buffer, maxch, status);
        fits_check(status);
    } else if (n >= 1 && kind == FitsColumnKind::boolean) {
        for (int j = 0; j < n && status == 0; ++j) {
            bool b = false;
            // Only the first maxch characters are scanned, through a view that copies nothing.
            // Text that does not scan as a Boolean makes the element null instead of raising an
            // error.
            if (scan_boolean(std::string_view(buffer[j]).substr(0, room), b))
                fspcll(unit, cp->colnum, row, first + j, 1, &b, status);
            else fspclu(unit, cp->colnum, row, first + j, 1, status);
        }
        fits_check(status);
    } else if (n >= 1) {
        // Text that is no number, or INDEF, makes the element undefined.
        double* v = fits_scratch<double, 0>(n);
        char* defined = fits_scratch<char, 1>(n);
        for (int j = 0; j < n; ++j) {
            const std::string_view text = std::string_view(buffer[j]).substr(0, room);
            // Each text is converted in the column's own type because every type has its own
            // undefined value, and the test must use the matching one before the number is widened
            // to double.
            switch (cp->datatype) {
            case TY_SHORT: {
                short x = text_to_short_truncated(text);
                v[j] = x;
                defined[j] = !vos::is_indef(x);
                break;
            }
            case TY_INT: {
                int x = text_to_int_truncated(text);
                v[j] = x;
                defined[j] = !vos::is_indef(x);
                break;
            }
            case TY_REAL: {
                float x = text_to_real(text);
                v[j] = x;
                defined[j] = !vos::is_indef(x);
                break;
            }
            default: {
                double x = text_to_double(text);
                v[j] = x;
                defined[j] = !vos::is_indef(x);
                break;
            }
            }
        }
        // Even a single element goes this way, so byte range, bit clearing and the check for a
        // null value all apply, and a refusal comes before any element of the cell is changed.
        fits_put_numbers(tp, cp, kind, row, first, n, v, defined);
    }
    grow_rows(tp, row);
}

}  // namespace tbl
