// One table of entry points per back end, found from a table's type: the core forwards a routine
// that has nothing to do between its checks and the back end through it, in place of a switch on
// the type.  Each back end defines its table in a file of its own (row/row_entry_points.cpp,
// column/column_entry_points.cpp, text/text_entry_points.cpp, fits/fits_entry_points.cpp).
// Internal to lib/tbtables.
#pragma once

#include "tbtables.h"

namespace tbl {

struct BackEndEntryPoints {
    // ---------------------------------------------------------------- growth
    // Rows nrows + 1..row made ready to be written (undefined); nrows is left to the caller.
    void (*extend_rows)(TableDescriptor* tp, int row);
    // ---------------------------------------------------------------- whole-row edits (actual rows)
    // Rows first..last undefined in every column.
    void (*null_rows)(TableDescriptor* tp, int first, int last);
    // Rows from row on moved by n places (n < 0 deletes, n > 0 opens a gap); nrows follows.
    void (*shift_rows)(TableDescriptor* tp, int row, int n);
    // The cells of the given columns in one row undefined.
    void (*undefine_cells)(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols, int row);
    // Two rows exchange their stored bytes over every column.
    void (*swap_rows)(TableDescriptor* tp, int row1, int row2);
    // ---------------------------------------------------------------- whole tables (copy, delete)
    // The table removed from a file it shares with other tables, and tp closed and released; null
    // where the table is its whole file, which the core closes and deletes.
    void (*delete_from_file)(TableDescriptor* tp);
};

extern const BackEndEntryPoints kRowEntryPoints;  // row-ordered (type 11)
extern const BackEndEntryPoints kColumnEntryPoints;  // column-ordered (type 12)
extern const BackEndEntryPoints kTextEntryPoints;  // text (type 13)
extern const BackEndEntryPoints kFitsEntryPoints;  // FITS (type 14)

// The entry points of tp's back end; null for a type other than the four (the caller raises its
// own error).
inline const BackEndEntryPoints* entry_points(const TableDescriptor* tp) {
    switch (tp->type) {
    case TBL_TYPE_S_ROW: return &kRowEntryPoints;
    case TBL_TYPE_S_COL: return &kColumnEntryPoints;
    case TBL_TYPE_TEXT: return &kTextEntryPoints;
    case TBL_TYPE_FITS: return &kFitsEntryPoints;
    }
    return nullptr;
}

}  // namespace tbl
