// FITS columns over runs of rows: the first element of one column over consecutive table rows,
// read or written with one CFITSIO call per chunk of rows instead of one per cell.  Values, null
// flags, files and errors are those of the cell routines called row after row (which remain the
// path of every column they cannot take in bulk: arrays, bits, logical columns, strings read as
// numbers and numbers as strings, scaled or converted stored types).
#include <algorithm>

#include "fits_bridge.h"
#include "fits_cells.h"
#include "fits_tables.h"

namespace tbl {

namespace {

using namespace fitsconv;

// Rows per CFITSIO call: large enough that CFITSIO's own per-call work does not count, small
// enough that the work buffers stay small.
inline constexpr int kChunkRows = 4096;

inline bool is_null(double v) { return v == vos::INDEFD; }
inline bool is_null(float v) { return v == vos::INDEFR; }
inline bool is_null(int v) { return v == vos::INDEFI; }
inline bool is_null(short v) { return v == vos::INDEFS; }
inline bool is_null(const std::string& v) { return v.empty() || v == "INDEF"; }

template <class T>
int cell_get(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* v, int maxch) {
    if constexpr (std::is_same_v<T, double>) return tbfagd(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, float>) return tbfagr(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, int>) return tbfagi(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, short>) return tbfags(tp, cp, row, v, 1, 1);
    else return tbfagt(tp, cp, row, v, maxch, 1, 1);
}

template <class T>
void cell_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* v, int maxch) {
    if constexpr (std::is_same_v<T, double>) tbfapd(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, float>) tbfapr(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, int>) tbfapi(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, short>) tbfaps(tp, cp, row, v, 1, 1);
    else if constexpr (std::is_same_v<T, bool>) tbfapb(tp, cp, row, v, 1, 1);
    else tbfapt(tp, cp, row, v, maxch, 1, 1);
}

// Rows first..last read one cell at a time.
template <class T>
void get_by_cell(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first,
                 int last) {
    for (int r = first; r <= last; ++r, ++buffer, ++nullflag) {
        cell_get(tp, cp, r, buffer, maxch);
        *nullflag = is_null(*buffer);
    }
}

// Can a column be read in bulk for caller type T?  Numbers for numeric callers, strings for text
// callers; one element per cell.
template <class T>
bool bulk_readable(FitsColumnKind kind, const ColumnDescriptor* cp) {
    if (cp->nelem != 1) return false;
    if constexpr (std::is_same_v<T, std::string>) return kind == FitsColumnKind::string;
    else return kind == FitsColumnKind::number || kind == FitsColumnKind::byte;
}

// Reads rows row..row+n-1 in one call into buffer; false (with nothing raised and CFITSIO's
// messages of the call taken back) when CFITSIO fails, so that the caller can repeat the rows one
// cell at a time and fail as they do.
template <class T>
bool bulk_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int row, int n) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    bool anynul = false;
    fspmrk();
    if constexpr (std::is_same_v<T, std::string>) {
        fsgcvs(unit, cp->colnum, row, 1, n, "", buffer, maxch, anynul, status);
        if (status != 0) {
            fscmrk();
            return false;
        }
        for (int j = 0; j < n; ++j) {
            // As in the cell read: CFITSIO's one blank for a null string is an empty entry.
            if (buffer[j] == " ") buffer[j].clear();
            nullflag[j] = is_null(buffer[j]);
        }
    } else {
        double* v = fits_scratch<double, 5>(n);
        fsgcvd(unit, cp->colnum, row, 1, n, vos::INDEFD, v, anynul, status);
        if (status != 0) {
            fscmrk();
            return false;
        }
        for (int j = 0; j < n; ++j) {
            buffer[j] = from_column<T>(v[j], cp->datatype);
            nullflag[j] = is_null(buffer[j]);
        }
    }
    return true;
}

template <class T>
void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch, int first,
                int last) {
    if (last < first) return;
    const FitsColumnKind kind = fits_column_kind(tp, cp);
    if (!bulk_readable<T>(kind, cp)) return get_by_cell(tp, cp, buffer, nullflag, maxch, first, last);
    for (int row = first; row <= last; row += kChunkRows) {
        const int n = std::min(kChunkRows, last - row + 1);
        const int k = row - first;
        if (!bulk_get(tp, cp, buffer + k, nullflag + k, maxch, row, n))
            return get_by_cell(tp, cp, buffer + k, nullflag + k, maxch, row, last);
    }
}

// Can a column be written in bulk from caller type T?  Strings from text callers; from numeric
// callers, binary-table numbers whose stored type holds every value the caller's value becomes in
// the column's type, so that CFITSIO never fails on a value (no scaling, no narrower stored type).
template <class T>
bool bulk_writable(TableDescriptor* tp, ColumnDescriptor* cp, FitsColumnKind kind) {
    if (cp->nelem != 1) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        return kind == FitsColumnKind::string;
    } else if constexpr (std::is_same_v<T, bool>) {
        return false;
    } else {
        if (tp->subtype != TBL_SUBTYPE_BINTABLE) return false;
        if (kind != FitsColumnKind::number && kind != FitsColumnKind::byte) return false;
        if (cp->stored_type != cp->datatype || cp->scale != 1.0 || cp->zero != 0.0) return false;
        int status = 0, typecode = 0;
        long repeat = 0, width = 0;
        fsgtcl(fits_unit(tp), cp->colnum, typecode, repeat, width, status);
        fits_check(status);
        switch (cp->datatype) {
        case TY_DOUBLE: return typecode == 82;                      // D
        case TY_REAL: return typecode == 42 || typecode == 82;      // E (or D)
        case TY_INT: return typecode == 41 || typecode == 31 || typecode == 81;  // J (or K)
        case TY_SHORT: return typecode == 21 || typecode == 11;     // I, or B with its range test
        default: return false;
        }
    }
}

template <class T>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int first, int last) {
    if (last < first) return;
    const FitsColumnKind kind = fits_column_kind(tp, cp);
    if (!bulk_writable<T>(tp, cp, kind)) {
        for (int r = first; r <= last; ++r, ++buffer) cell_put(tp, cp, r, buffer, maxch);
        return;
    }
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    for (int row = first; row <= last; row += kChunkRows) {
        const int n = std::min(kChunkRows, last - row + 1);
        const T* b = buffer + (row - first);
        if constexpr (std::is_same_v<T, std::string>) {
            fspcls(unit, cp->colnum, row, 1, n, b, maxch, status);
            fits_check(status);
        } else {
            // The values in the column's type; runs of defined values in one call each, runs of
            // undefined ones made undefined, in row order (so a column without a null value fails
            // at its first undefined cell, as the cell writes do).
            double* v = fits_scratch<double, 5>(n);
            char* ok = fits_scratch<char, 5>(n);
            for (int j = 0; j < n; ++j) {
                ok[j] = to_column(b[j], cp->datatype, v[j]);
                if (kind == FitsColumnKind::byte && (v[j] < 0 || v[j] > 255)) ok[j] = 0;
            }
            for (int j = 0; j < n;) {
                int e = j + 1;
                while (e < n && ok[e] == ok[j]) ++e;
                if (ok[j]) fspcld(unit, cp->colnum, row + j, 1, e - j, v + j, status);
                else fits_set_undefined(unit, cp, kind, row + j, 1, e - j, status);
                fits_check(status);
                j = e;
            }
        }
        tp->nrows = std::max(tp->nrows, row + n - 1);
    }
}

}  // namespace

void tbfcgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbfcgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbfcgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbfcgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, 0, first, last);
}
void tbfcgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int maxch, int first,
            int last) {
    column_get(tp, cp, buffer, nullflag, maxch, first, last);
}

void tbfcpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbfcpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbfcpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbfcps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbfcpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last) {
    column_put(tp, cp, buffer, 0, first, last);
}
void tbfcpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch, int first, int last) {
    column_put(tp, cp, buffer, maxch, first, last);
}

}  // namespace tbl
