// Row-ordered tables: several columns of one row read or written in the caller's type with the
// column family's conversions.  Writing the row after the last appends it: the row is built in
// memory from the undefined-row template and written at once.
#include "tb_family_members.h"
#include "tbx_cells.h"
#include "row_tables.h"

namespace tbl {
namespace {

using namespace cells;

// The chars [lo, hi) of a row that hold the cells of the given columns; false when a column is of
// no valid type (the cell-by-cell path then raises the error where it meets it).
bool cell_span(ColumnDescriptor* const* colptr, int ncols, int& lo, int& hi) {
    lo = 0;
    hi = 0;
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        int chars;
        switch (kind_of(cp)) {
        case K_DOUBLE: chars = 4; break;
        case K_REAL:
        case K_INT:
        case K_BOOL: chars = 2; break;
        case K_SHORT: chars = 1; break;
        case K_STRING: chars = element_chars(cp); break;
        default: return false;
        }
        if (cp->offset < 0) return false;
        const int end = cp->offset + chars;
        if (i == 0 || cp->offset < lo) lo = cp->offset;
        if (i == 0 || end > hi) hi = end;
    }
    return ncols > 0;
}

// The span [lo, hi) of a row read in one transfer; false, with nothing raised, when the file ends
// inside it.
unsigned char* read_span(TableDescriptor* tp, std::int64_t r0, int lo, int hi) {
    unsigned char* span = work_bytes(WORK_ROW, static_cast<std::size_t>(hi - lo) * 2);
    vos::seek(tp->file, r0 + lo);
    const std::int64_t got = vos::read(tp->file, span, hi - lo);
    return got == hi - lo ? span : nullptr;
}

template <class T> void row_get(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer, bool* nullflag,
                                int maxch, int ncols, int row) {
    const std::int64_t r0 = tbxoff(tp, row);
    // The cells asked for come from one read of the part of the row that holds them; a row the file
    // does not hold whole is read cell by cell, which fails at the cell it fails at.
    int lo, hi;
    if (cell_span(colptr, ncols, lo, hi)) {
        if (const unsigned char* span = read_span(tp, r0, lo, hi)) {
            for (int i = 0; i < ncols; ++i) {
                const ColumnDescriptor* cp = colptr[i];
                decode(kColumnRules, cp, kind_of(cp), tp->little_endian,
                       span + static_cast<std::size_t>(cp->offset - lo) * 2, maxch, buffer[i], nullflag[i]);
            }
            return;
        }
    }
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        const Kind k = kind_of(cp);
        if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbrgt", "invalid data type");
        const int nchars = element_chars(cp);
        unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
        read_chars(tp, r0 + cp->offset, cell, nchars, "tbrgt", letter<T>());
        decode(kColumnRules, cp, k, tp->little_endian, cell, maxch, buffer[i], nullflag[i]);
    }
}

template <class T> [[noreturn]] void bad_type() {
    member_error<T>(ERR_DATATYPE_OP, "tbrpt", "bad data type; table or memory corrupted?");
}

template <class T>
void row_put(TableDescriptor* tp, ColumnDescriptor* const* colptr, const T* buffer, int maxch, int ncols, int row) {
    if (row == tp->nrows + 1 && tp->rowlen > 0) {
        for (int i = 0; i < ncols; ++i)
            if (kind_of(colptr[i]) == K_INVALID) bad_type<T>();
        const std::size_t bytes = static_cast<std::size_t>(tp->rowlen) * 2;
        if (tp->row_template.size() < static_cast<std::size_t>(tp->rowlen)) tp->row_template.resize(tp->rowlen, 0);
        unsigned char* line = work_bytes(WORK_ROW, bytes);
        std::memcpy(line, tp->row_template.data(), bytes);
        for (int i = 0; i < ncols; ++i) {
            const ColumnDescriptor* cp = colptr[i];
            encode(kRowAppendRules, cp, kind_of(cp), tp->little_endian, buffer[i], maxch,
                   line + static_cast<std::size_t>(cp->offset) * 2);
        }
        write_chars(tp, tbxoff(tp, row), line, tp->rowlen);
        tp->nrows = row;
        return;
    }
    if (row > tp->nrows) {
        tbxwer(tp, row);
        tp->nrows = row;
    }
    const std::int64_t r0 = tbxoff(tp, row);
    // An existing row: the part of it that holds the cells is read, the cells encoded into it, and
    // the part written back in one transfer (the chars between the cells unchanged).
    int lo, hi;
    if (cell_span(colptr, ncols, lo, hi)) {
        if (unsigned char* span = read_span(tp, r0, lo, hi)) {
            for (int i = 0; i < ncols; ++i) {
                const ColumnDescriptor* cp = colptr[i];
                encode(kColumnRules, cp, kind_of(cp), tp->little_endian, buffer[i], maxch,
                       span + static_cast<std::size_t>(cp->offset - lo) * 2);
            }
            write_chars(tp, r0 + lo, span, hi - lo);
            return;
        }
    }
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        const Kind k = kind_of(cp);
        if (k == K_INVALID) bad_type<T>();
        const int nchars = element_chars(cp);
        unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
        encode(kColumnRules, cp, k, tp->little_endian, buffer[i], maxch, cell);
        write_chars(tp, r0 + cp->offset, cell, nchars);
    }
}

}  // namespace

TBL_ROW_GETS(tbxrg, row_get)  // defines tbxrgb tbxrgd tbxrgr tbxrgi tbxrgs tbxrgt
TBL_ROW_PUTS(tbxrp, row_put)  // defines tbxrpb tbxrpd tbxrpr tbxrpi tbxrps tbxrpt

}  // namespace tbl
