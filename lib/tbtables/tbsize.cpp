// Size changes with roll-back, the allocated row length and rows, extension of a table to a row
// being written, and the mapping of a selected row to a table row for reading.
#include <algorithm>

#include "tbtables.h"
#include "text/text_tables.h"
#include "column/column_tables.h"
#include "row/row_tables.h"
#include "tb_entry_points.h"

namespace tbl {

// The values are positional and must stay in the order of SizeSave's fields. The caller owns the
// result and hands it to either tbdres or tbdfre, not both.
SizeSave* tbdsav(TableDescriptor* tp) {
    return new SizeSave{tp->type,    tp->npar,    tp->maxpar, tp->nrows,      tp->allrows, tp->ncols,
                        tp->maxcols, tp->colused, tp->rowlen, tp->data_start, tp->iomode};
}

// Puts back the descriptor's sizes only, undoing nothing already written to the file, and frees
// the saved copy, which can't be used afterwards.
void tbdres(TableDescriptor* tp, SizeSave* s) {
    tp->type = s->type;
    tp->npar = s->npar;
    tp->maxpar = s->maxpar;
    tp->nrows = s->nrows;
    tp->allrows = s->allrows;
    tp->ncols = s->ncols;
    tp->maxcols = s->maxcols;
    tp->colused = s->colused;
    tp->rowlen = s->rowlen;
    tp->data_start = s->data_start;
    tp->iomode = s->iomode;
    // The column-pointer array keeps its size; it never holds fewer slots than maxcols.
    if (static_cast<int>(tp->columns.size()) < tp->maxcols) tp->columns.resize(tp->maxcols, nullptr);
    delete s;
}

void tbdfre(SizeSave* save) { delete save; }

// A negative argument keeps the present size, and no size goes below what is in use: with 8
// columns defined, a request for 5 gives 8.
void tbtchs(TableDescriptor* tp, int maxpar, int maxcols, int rowlen, int allrows) {
    const bool binary = tp->type == TBL_TYPE_S_ROW || tp->type == TBL_TYPE_S_COL;
    if (tp->open && !tp->readonly && binary) {
        // The file is brought up to date under the old sizes before any of them change.
        tbtwsi(tp);
        vos::flush(tp->file);
    }
    // Zero becomes 1 here, whereas maxpar may really be 0 when the table has no parameters.
    auto pick = [](int arg, int old) { return arg > 0 ? arg : arg == 0 ? 1 : old; };
    int new_maxpar = std::max(maxpar >= 0 ? maxpar : tp->maxpar, tp->npar);
    int new_maxcols = std::max({pick(maxcols, tp->maxcols), 1, tp->ncols});
    int new_rowlen = std::max({pick(rowlen, tp->rowlen), 1, tp->colused});
    int new_allrows = std::max({pick(allrows, tp->allrows), 1, tp->nrows});
    // For a FITS table only the number of column slots can change.
    if (tp->type == TBL_TYPE_FITS) {
        new_maxpar = tp->maxpar;
        new_rowlen = tp->rowlen;
        new_allrows = tp->allrows;
    }
    // This comes before the read-only test, so a request that alters nothing succeeds on a
    // read-only table too.
    if (new_maxpar == tp->maxpar && new_maxcols == tp->maxcols && new_rowlen == tp->rowlen &&
        new_allrows == tp->allrows)
        return;
    if (tp->open && tp->readonly) tb_error(ERR_READONLY, "tbtchs:  can't change the size of a readonly table");

    // Marks a binary table as changing, so that an exit during the rearrangement abandons the file
    // instead of closing it normally.
    TableChange change(tp);
    SizeSave* save = tbdsav(tp);
    if (new_maxcols != tp->maxcols) {
        if (static_cast<int>(tp->columns.size()) < new_maxcols) tp->columns.resize(new_maxcols, nullptr);
        tp->maxcols = new_maxcols;
    }
    tp->maxpar = new_maxpar;
    tp->rowlen = new_rowlen;
    tp->allrows = new_allrows;
    // Derived from maxpar and maxcols, so it is computed after both are set.
    tp->data_start = tbtbod(tp->maxpar, tp->maxcols);
    if (!tp->open) {
        tbdfre(save);
        return;
    }
    // The back ends get the old sizes as arguments and find the new ones in the descriptor.
    try {
        if (tp->type == TBL_TYPE_TEXT) {
            tbzsiz(tp, save->maxpar, save->allrows);
        } else if (!tp->readonly && binary) {
            // (A FITS table's sizes here are the descriptor's only: its file is not touched.)
            if (tp->type == TBL_TYPE_S_ROW)
                tbxsiz(tp, save->maxpar, save->maxcols, save->ncols, save->rowlen, save->colused);
            else tbysiz(tp, save->maxpar, save->maxcols, save->ncols, save->allrows);
            tp->modified = true;
        }
    } catch (const vos::Error&) {
        tbdres(tp, save);
        throw;
    }
    tbdfre(save);
}

void tbcchg(TableDescriptor* tp, int rowlen) {
    if (tp->type != TBL_TYPE_S_ROW) return;
    if (!tp->open) {
        tp->rowlen = rowlen;
        return;
    }
    // Allows one more column slot for each 2 units of unused row length: 4 columns using 10 of a
    // new length of 30 want 14 slots. The slots are never reduced here.
    int wanted = tp->ncols + (rowlen - tp->colused) / 2;
    tbtchs(tp, -1, wanted > tp->maxcols ? wanted : -1, rowlen, -1);
}

void tbrchg(TableDescriptor* tp, int allrows) {
    if (tp->type != TBL_TYPE_S_COL) return;
    if (!tp->open) {
        tp->allrows = allrows;
        return;
    }
    tbtchs(tp, -1, -1, -1, allrows);
}

// Makes sure the row to be written exists. With 100 rows of which 10 are selected, selected row 12
// maps to row 102 and the table is extended to 102.
void tbswer(TableDescriptor* tp, int selrow, int& rownum) {
    tbsrow(tp, selrow, rownum);
    if (rownum <= tp->nrows) return;
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    const BackEndEntryPoints* back = entry_points(tp);
    if (!back) tb_error(ERR_TABLE_TYPE, "tbswer:  bad table type; table or memory corrupted?");
    // The back end runs while nrows still holds the old count, which is where the extension
    // starts.
    back->extend_rows(tp, rownum);
    tp->nrows = rownum;
    tp->modified = true;
}

// For a row-ordered table, the row just past the end is returned without extending: with 100 rows,
// 101 comes back while nrows stays 100, leaving the caller's write to add it. Row 103 goes through
// tbswer.
void tbswer1(TableDescriptor* tp, int selrow, int& rownum) {
    if (tp->type == TBL_TYPE_S_ROW) {
        if (selrow < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
        if (!tp->row_selector) {
            if (selrow <= tp->nrows + 1) {
                rownum = selrow;
                return;
            }
        } else if (selrow <= tp->selected_rows + 1) {
            tbsrow(tp, selrow, rownum);
            return;
        }
    }
    tbswer(tp, selrow, rownum);
}

// For callers that need the row to exist but not its number.
void tbtwer(TableDescriptor* tp, int selrow) {
    int rownum;
    tbswer(tp, selrow, rownum);
}

// The mapping for reading never extends the table or the selection; a row past either is an error.
void tbsirow(TableDescriptor* tp, int selrow, int& rownum) {
    if (selrow < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
    if (tp->row_selector) {
        if (selrow > tp->selected_rows) tb_error(ERR_BEYOND_EOF, "input row is beyond EOF");
        rownum = rstrom(tp->rowset, selrow);
        return;
    }
    if (selrow > tp->nrows) tb_error(ERR_BEYOND_EOF, "input row is beyond EOF");
    rownum = selrow;
}

}  // namespace tbl
