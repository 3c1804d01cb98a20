// Row edits of a column-ordered table: a range of rows made undefined in every column, the rows
// from a given row shifted up or down (deleting or opening up rows), two rows exchanged, and chosen
// cells of one row made undefined.  Cells move as raw stored bytes, a column block at a time.
#include <algorithm>

#include "tbtables.h"
#include "column_tables.h"

namespace tbl {
namespace {

// Chars moved per transfer by a shift.
constexpr std::int64_t kMoveChars = 1 << 18;

bool is_column_type(int datatype) {
    return datatype == TY_BOOL || datatype == TY_SHORT || datatype == TY_INT || datatype == TY_REAL ||
           datatype == TY_DOUBLE || datatype == TY_CHAR || datatype < 0;
}

// Moves rows first..last of one column by n rows, in pieces ordered so that nothing is overwritten
// before it has moved (from the end when moving down, from the start when moving up).
void move_rows(TableDescriptor* tp, const ColumnDescriptor* cp, int first, int last, int n,
               std::vector<std::uint16_t>& buf) {
    const std::int64_t total = (std::int64_t(last) - first + 1) * cp->length;
    if (total <= 0) return;
    const std::int64_t from = tbyoff(tp, cp, first);
    const std::int64_t shift = std::int64_t(n) * cp->length;
    buf.resize(static_cast<std::size_t>(std::min(total, kMoveChars)));
    for (std::int64_t done = 0; done < total; done += kMoveChars) {
        const std::int64_t k = std::min(kMoveChars, total - done);
        const std::int64_t at = n > 0 ? from + total - done - k : from + done;
        vos::seek(tp->file, at);
        const std::int64_t got = vos::read(tp->file, buf.data(), k);
        if (got == vos::kEOF || got < k) tb_error(ERR_GENERAL, "tbysft:  unexpected end of file");
        vos::seek(tp->file, at + shift);
        vos::write(tp->file, buf.data(), k);
    }
}

std::vector<ColumnDescriptor*> all_columns(const TableDescriptor* tp) {
    return std::vector<ColumnDescriptor*>(tp->columns.begin(), tp->columns.begin() + tp->ncols);
}

}  // namespace

void tbynll(TableDescriptor* tp, int firstrow, int lastrow) {
    const int r1 = std::max(firstrow, 1), r2 = std::min(lastrow, tp->allrows);
    if (r2 < r1) return;
    tbyscn(tp, tp->file, all_columns(tp), tp->ncols, r1, r2);
    vos::flush(tp->file);
}

void tbysft(TableDescriptor* tp, int row, int n) {
    if (n == 0) return;
    const int nrows = tp->nrows;
    if (row > nrows) {
        if (n > 0) tbywer(tp, row + n - 1);
        return;
    }
    if (n > 0) tbywer(tp, nrows + n);
    if (std::int64_t(nrows) + n < row) {
        tbynll(tp, row, nrows);
        tp->nrows = std::max(row - 1, 0);
        vos::flush(tp->file);
        return;
    }
    const int first = n < 0 ? row - n : row;
    std::vector<std::uint16_t> buf;
    for (int c = 1; c <= tp->ncols; ++c) {
        const ColumnDescriptor* cp = column_at(tp, c);
        if (!is_column_type(cp->datatype)) tb_error(ERR_DATATYPE_OP, "tbysft:  table or memory corrupted?");
        move_rows(tp, cp, first, nrows, n, buf);
    }
    if (n < 0) tbynll(tp, nrows + n + 1, nrows);
    tp->nrows = std::max(nrows + n, 0);
    // An edit reports its own write errors, not a later call.
    vos::flush(tp->file);
}

void tbyswp(TableDescriptor* tp, int row1, int row2) {
    if (row1 == row2) return;
    std::vector<std::uint16_t> a, b;
    for (int c = 1; c <= tp->ncols; ++c) {
        const ColumnDescriptor* cp = column_at(tp, c);
        if (!is_column_type(cp->datatype))
            tb_error(ERR_DATATYPE_OP, "tbrswp:  bad data type; table or memory corrupted?");
        const std::int64_t n = cp->length;
        a.resize(static_cast<std::size_t>(n));
        b.resize(static_cast<std::size_t>(n));
        const std::int64_t at1 = tbyoff(tp, cp, row1), at2 = tbyoff(tp, cp, row2);
        for (auto [at, buf] : {std::pair{at1, a.data()}, std::pair{at2, b.data()}}) {
            vos::seek(tp->file, at);
            const std::int64_t got = vos::read(tp->file, buf, n);
            if (got == vos::kEOF || got < n) tb_error(ERR_GENERAL, "tbrswp:  unexpected end of file");
        }
        vos::seek(tp->file, at1);
        vos::write(tp->file, b.data(), n);
        vos::seek(tp->file, at2);
        vos::write(tp->file, a.data(), n);
    }
}

void tbyudf(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols, int row) {
    for (int i = 0; i < ncols; ++i)
        if (!write_undefined_cells(tp, tp->file, colptr[i], row, row))
            tb_error(ERR_DATATYPE_OP, "tbyudf:  invalid datatype; table corrupted?");
}

}  // namespace tbl
