// C entry points: row copy and whole-row edits (delete, null, undefine, exchange).
#include "c_call.h"
#include "tb_row_copy.h"
#include "tb_row_edit.h"

using namespace zbind;

extern "C" {

void c_tbrcpy(c_table itable, c_table otable, int irow, int orow) {
    call_trapped([&] { tbl::tbrcpy(table_arg(itable, "c_tbrcpy"), table_arg(otable, "c_tbrcpy"), irow, orow); });
}

void c_tbrcsc(c_table itable, c_table otable, const c_column* icolumns, const c_column* ocolumns, int irow, int orow,
              int ncols) {
    call_trapped([&] {
        // A negative count is treated as no columns: -3 becomes 0. The same n goes to both column
        // conversions and to the routine, so the three cannot disagree on the length.
        const int n = std::max(ncols, 0);
        // Each column array must hold at least n handles, as one count serves for both.
        tbl::tbrcsc(table_arg(itable, "c_tbrcsc"), table_arg(otable, "c_tbrcsc"), columns_arg(icolumns, n, "c_tbrcsc"),
                    columns_arg(ocolumns, n, "c_tbrcsc"), irow, orow, n);
    });
}

void c_tbrswp(c_table table, int row1, int row2) {
    call_trapped([&] { tbl::tbrswp(table_arg(table, "c_tbrswp"), row1, row2); });
}

void c_tbrdel(c_table table, int firstrow, int lastrow) {
    // The row range is passed on unchanged; an empty or reversed one is left to the library to
    // judge.
    call_trapped([&] { tbl::tbrdel(table_arg(table, "c_tbrdel"), firstrow, lastrow); });
}

void c_tbrnll(c_table table, int firstrow, int lastrow) {
    call_trapped([&] { tbl::tbrnll(table_arg(table, "c_tbrnll"), firstrow, lastrow); });
}

void c_tbrudf(c_table table, const c_column* columns, int ncols, int row) {
    call_trapped([&] {
        // Clamped as in c_tbrcsc, so the conversion and the routine see the same count, never a
        // negative one.
        const int n = std::max(ncols, 0);
        tbl::tbrudf(table_arg(table, "c_tbrudf"), columns_arg(columns, n, "c_tbrudf"), n, row);
    });
}

}  // extern "C"
