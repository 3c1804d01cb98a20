// Whole rows of a FITS table: made undefined, shifted, deleted at the end, and new rows filled
// with undefined values; and the array dimensions of a column (TDIMn).
#include <algorithm>
#include <memory>

#include "fits_bridge.h"
#include "fits_cells.h"
#include "fits_tables.h"

namespace tbl {

namespace {

void check(int status) {
    if (status != 0) tbferr(status);
}

int row_bytes(FitsUnit* unit) {
    int status = 0, naxis1 = 0;
    std::string comment;
    fsgkyj(unit, "NAXIS1", naxis1, comment, status);
    check(status);
    return naxis1;
}

void undefine_cell(TableDescriptor* tp, ColumnDescriptor* cp, int row) {
    int status = 0;
    fits_set_undefined(fits_unit(tp), cp, fits_column_kind(tp, cp), row, 1, cp->nelem, status);
    check(status);
}

// Copies the raw bytes of one row onto another of the same table.
void copy_row(FitsUnit* unit, int width, std::vector<unsigned char>& buf, int from, int to) {
    int status = 0;
    fsgtbb(unit, from, 1, width, buf.data(), status);
    fsptbb(unit, to, 1, width, buf.data(), status);
    check(status);
}

// Adds the null value an integer column lacks, so that its elements can be made undefined.
void add_null_value(TableDescriptor* tp, ColumnDescriptor* cp, FitsColumnKind kind) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    std::string key = "TNULL" + std::to_string(cp->colnum);
    if (tp->subtype == TBL_SUBTYPE_ASCII) {
        fspkys(unit, key, "*", "undefined value for column", status);
    } else if (kind == FitsColumnKind::byte) {
        fspkyj(unit, key, 255, "undefined value for column", status);
    } else if (cp->stored_type == TY_INT) {
        fspkyj(unit, key, vos::INDEFI, "undefined value for column", status);
    } else if (cp->stored_type == TY_SHORT) {
        fspkyj(unit, key, vos::INDEFS, "undefined value for column", status);
    } else {
        return;
    }
    check(status);
    refresh_npar(tp);
    fsrdef(unit, status);
    check(status);
}

}  // namespace

void tbfnll(TableDescriptor* tp, int firstrow, int lastrow) {
    if (std::max(firstrow, 1) > std::min(lastrow, tp->nrows)) return;
    for (int c = 1; c <= tp->ncols; ++c) fits_require_undefined(tp, column_at(tp, c));
    for (int row = std::max(firstrow, 1); row <= std::min(lastrow, tp->nrows); ++row)
        for (int c = 1; c <= tp->ncols; ++c) undefine_cell(tp, column_at(tp, c), row);
}

void tbfudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols, int row) {
    for (int i = 0; i < ncols; ++i) fits_require_undefined(tp, colptr[i]);
    for (int i = 0; i < ncols; ++i) undefine_cell(tp, colptr[i], row);
}

void tbfsft(TableDescriptor* tp, int firstrow, int shift) {
    int n = tp->nrows;
    if (firstrow > n || shift == 0) return;
    FitsUnit* unit = fits_unit(tp);
    int width = row_bytes(unit);
    std::vector<unsigned char> buf(std::max(width, 1));
    if (shift < 0) {
        // Rows before firstrow are never removed, however large the shift.
        int s = std::min(-shift, n - std::max(firstrow, 1) + 1);
        for (int from = firstrow + s; from <= n; ++from) copy_row(unit, width, buf, from, from - s);
        int status = 0;
        fsdrow(unit, n - s + 1, s, status);
        if (status > 0) tbferr(status);
        tp->nrows = std::max(n - s, 0);
        return;
    }
    // Moving down: the table first grows by shift undefined rows, then rows are copied from the
    // last upwards so that none is overwritten before it is copied.
    tbfwer(tp, n, n + shift);
    tp->nrows = n + shift;
    for (int from = n; from >= std::max(firstrow, 1); --from) copy_row(unit, width, buf, from, from + shift);
}

void tbfswp(TableDescriptor* tp, int row1, int row2) {
    if (row1 == row2) return;
    FitsUnit* unit = fits_unit(tp);
    const int width = row_bytes(unit);
    if (width <= 0) return;
    static std::vector<unsigned char> a, b;
    a.resize(width);
    b.resize(width);
    int status = 0;
    fsgtbb(unit, row1, 1, width, a.data(), status);
    fsgtbb(unit, row2, 1, width, b.data(), status);
    fsptbb(unit, row1, 1, width, b.data(), status);
    fsptbb(unit, row2, 1, width, a.data(), status);
    check(status);
}

void tbfchp(TableDescriptor* tp, int ndel) {
    int n = tp->nrows;
    if (ndel < 1 || n < 1) return;
    int first = ndel > n ? 1 : n - ndel + 1;
    int status = 0;
    fsdrow(fits_unit(tp), first, n - first + 1, status);
    if (status > 0) tbferr(status);
    tp->nrows = std::max(n - ndel, 0);
}

void tbfwer(TableDescriptor* tp, int oldrows, int newrows) {
    if (oldrows >= newrows) return;
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    fits_reserve_rows(unit, newrows - oldrows, status);
    check(status);
    int next = oldrows + 1;
    if (!tp->fits_row_valid) {
        for (int c = 1; c <= tp->ncols; ++c) {
            ColumnDescriptor* cp = column_at(tp, c);
            FitsColumnKind kind = fits_column_kind(tp, cp);
            fits_set_undefined(unit, cp, kind, next, 1, cp->nelem, status);
            if (status == kFitsNoNull) {
                status = 0;
                ftcmsg();
                add_null_value(tp, cp, kind);
                fits_set_undefined(unit, cp, kind, next, 1, cp->nelem, status);
            }
            check(status);
        }
        fsrdef(unit, status);
        check(status);
        int width = row_bytes(unit);
        unit->row_bytes = width;
        tp->row_template.assign((width + 1) / 2, 0);
        if (width > 0) {
            fsgtbb(unit, next, 1, width, reinterpret_cast<unsigned char*>(tp->row_template.data()), status);
            check(status);
        }
        tp->fits_row_valid = true;
        ++next;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(tp->row_template.data());
    const long width = unit->row_bytes;
    if (width > 0 && next == newrows) {
        // One new row (a table growing by element writes): the template as it is.
        fsptbb(unit, next, 1, static_cast<int>(width), bytes, status);
        check(status);
    } else if (width > 0 && next <= newrows) {
        // The template repeated over as many rows as about a MiB holds, written by the batch.
        constexpr long kBatchBytes = 1 << 20;
        const int batch = static_cast<int>(std::clamp<long>(kBatchBytes / width, 1, newrows - next + 1));
        unsigned char* rows = fits_scratch<unsigned char, 0>(static_cast<std::size_t>(batch) * width);
        for (int k = 0; k < batch; ++k) std::copy(bytes, bytes + width, rows + static_cast<std::size_t>(k) * width);
        for (int row = next; row <= newrows; row += batch) {
            const int n = std::min(batch, newrows - row + 1);
            fsptbb(unit, row, 1, static_cast<int>(n * width), rows, status);
            check(status);
        }
    } else if (width <= 0 && next <= newrows) {
        // A table without columns has rows of no bytes: only the count grows.
        fsirow(unit, next - 1, newrows - next + 1, status);
        check(status);
    }
}

void tbfiga(TableDescriptor* tp, ColumnDescriptor* cp, int& ndim, int* axlen, int maxdim) {
    if (!tp->open || tp->fits == nullptr) {
        ndim = 1;
        if (maxdim >= 1) axlen[0] = cp->nelem;
        return;
    }
    int status = 0;
    fsgtdm(fits_unit(tp), cp->colnum, maxdim, ndim, axlen, status);
    check(status);
}

void tbfisa(TableDescriptor* tp, ColumnDescriptor* cp, int ndim, const int* axlen) {
    if (!tp->open || tp->fits == nullptr) return;
    int status = 0;
    fsptdm(fits_unit(tp), cp->colnum, ndim, axlen, status);
    check(status);
    refresh_npar(tp);
}

}  // namespace tbl
