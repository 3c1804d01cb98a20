// Whole-row edits of any table type: the checks a row selector and a read-only table impose, the
// mapping of selected rows to table rows, and the dispatch to each back end's null, shift and
// undefine routines.  The exchange of two rows always moves whole rows over every column of the
// table, whatever the column selector, so that no column is left behind.
#include "tb_row_edit.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "tb_access_backends.h"
#include "tb_entry_points.h"

namespace tbl {
namespace {

void require_writable(const TableDescriptor* tp) {
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
}

// tp's back end, or error 81 naming routine.
const BackEndEntryPoints& back_end(const TableDescriptor* tp, const char* routine) {
    const BackEndEntryPoints* b = entry_points(tp);
    if (!b) tb_error(ERR_TABLE_TYPE, std::string(routine) + ":  table type is messed up");
    return *b;
}

void null_rows(TableDescriptor* tp, int first, int last, const char* routine) {
    back_end(tp, routine).null_rows(tp, first, last);
}

}  // namespace

void tbrsft(TableDescriptor* tp, int row, int shift) {
    if (shift == 0) return;
    require_writable(tp);
    if (row < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
    if (tp->row_selector) tb_error(ERR_GENERAL, "Can't shift rows in a table with row selector in effect.");
    // A row past the last one still goes to the back end: column-ordered and text tables grow
    // their allocation there to hold the rows the shift reaches.
    if (shift > 0 && static_cast<long long>(std::max(tp->nrows, row - 1)) + shift > INT_MAX)
        tb_error(ERR_GENERAL, "tbrsft:  shift moves rows beyond the largest row number");
    // Removing more rows than there are from `row` on removes exactly those rows.
    if (row <= tp->nrows && shift < -tp->nrows) shift = -tp->nrows;
    try {
        back_end(tp, "tbrsft").shift_rows(tp, row, shift);
    } catch (const std::bad_alloc&) { vos::raise_out_of_memory(); }
    tp->modified = true;
}

void tbrdel(TableDescriptor* tp, int firstrow, int lastrow) {
    require_writable(tp);
    if (firstrow < 1 || lastrow < 1) tb_error(ERR_GENERAL, "tbrdel:  Row number less than one is invalid.");
    if (lastrow < firstrow) return;
    if (!tp->row_selector || !tp->rowset) {
        const int count = std::min(lastrow, tp->nrows) - firstrow + 1;
        if (count >= 1) tbrsft(tp, firstrow, -count);
        tp->modified = true;
        return;
    }
    const int s = tp->selected_rows;
    const int n = tp->nrows;
    if (lastrow < s) tb_error(ERR_GENERAL, "Can't delete rows in the middle of a table that uses a row selector.");
    if (firstrow > s) return;
    const int g = rstrom(tp->rowset, firstrow);
    if (n - g > s - firstrow) tb_error(ERR_GENERAL, "tbrdel:  Range of rows to delete includes non-selected rows.");
    const int ndel = n - g + 1;
    const BackEndEntryPoints* back = entry_points(tp);
    if (!back) tb_error(ERR_TABLE_TYPE, "tbrdel:  invalid table type");
    back->drop_last_rows(tp, ndel);
    tp->nrows = std::max(n - ndel, 0);
    // The deleted rows leave the selection, so no later read reaches them.
    rstdeb(tp->rowset, g, ndel);
    tp->selected_rows = rstnem(tp->rowset);
    tp->modified = true;
}

void tbrnll(TableDescriptor* tp, int firstrow, int lastrow) {
    require_writable(tp);
    if (lastrow < firstrow) tb_error(ERR_GENERAL, "tbrnll:  lastrow is less than firstrow");
    if (!tp->row_selector || !tp->rowset) {
        if (firstrow > tp->nrows) return;
        null_rows(tp, std::max(firstrow, 1), std::min(lastrow, tp->nrows), "tbrnll");
        tp->modified = true;
        return;
    }
    // Only selected rows are set undefined: each run of consecutive table rows in one call.
    const int first = std::max(firstrow, 1), last = std::min(lastrow, tp->selected_rows);
    if (first > last) return;
    backend::for_each_run(tp, first, last, [&](int a, int b, int) { null_rows(tp, a, b, "tbrnll"); });
    tp->modified = true;
}

void tbrudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int numcols, int row) {
    if (tp->readonly) tb_error(ERR_READONLY, "tbrudf:  can't delete entries in readonly table");
    if (row < 1) tb_error(ERR_GENERAL, "tbrudf:  row number must be > 0");
    for (int k = 0; k < numcols; ++k)
        if (!colptr || !colptr[k]) tb_error(ERR_GENERAL, "tbrudf:  column pointer is null");
    const int end = tp->row_selector ? tp->selected_rows : tp->nrows;
    int actual = 0;
    if (row > end) {
        // New rows are undefined already: extending the table is all there is to do.
        tbswer(tp, row, actual);
        tp->modified = true;
        return;
    }
    tbsirow(tp, row, actual);
    back_end(tp, "tbrudf").undefine_cells(tp, colptr, numcols, actual);
    tp->modified = true;
}

void tbrswp(TableDescriptor* tp, int row1, int row2) {
    require_writable(tp);
    if (row1 == row2) return;
    const BackEndEntryPoints& back = back_end(tp, "tbrswp");
    // The larger row first, so that the table is extended once.
    int a = 0, b = 0;
    if (row1 > row2) {
        tbswer(tp, row1, a);
        tbswer(tp, row2, b);
    } else {
        tbswer(tp, row2, b);
        tbswer(tp, row1, a);
    }
    back.swap_rows(tp, a, b);
    tp->modified = true;
}

}  // namespace tbl
