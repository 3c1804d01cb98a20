// Column get and put: one column over a range of rows in the caller's type, for every table type.
// The range is mapped through the row selector and handed to the back end (its column entry for the
// caller's type, tb_entry_points.h) once per run of consecutive table rows, so a selection with gaps
// never touches unselected rows and never more buffer slots than the range holds.  FITS runs go to
// the FITS back end's column routines, which read and write in bulk where the column allows
// (Booleans read cell by cell, by their own rule).
#include <optional>

#include "tb_access.h"
#include "tb_access_backends.h"
#include "tb_entry_points.h"
#include "tb_family_members.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

template <class T> void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch,
                                   int firstrow, int lastrow) {
    int first = 0, last = 0;
    tbsirow(tp, firstrow, first);
    tbsirow(tp, lastrow, last);
    const BackEndEntryPoints* back = entry_points(tp);
    if (!back) cells::member_error<T>(ERR_TABLE_TYPE, "tbcgt", "table type is messed up");
    const auto get = column_access<T>(*back).get;
    backend::for_each_run(tp, firstrow, lastrow,
                          [&](int a, int b, int slot) { get(tp, cp, buffer + slot, nullflag + slot, maxch, a, b); });
}

template <class T>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int firstrow, int lastrow) {
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (lastrow < firstrow) cells::member_error<T>(ERR_GENERAL, "tbcpt", "lastrow is less than firstrow");
    // A binary table that grows is changed in several steps (new rows undefined, then the values):
    // an exit in between must not count the new rows.
    std::optional<TableChange> growing;
    const int rows_now = tp->row_selector ? tp->selected_rows : tp->nrows;
    if ((tp->type == TBL_TYPE_S_ROW || tp->type == TBL_TYPE_S_COL) && lastrow > rows_now) growing.emplace(tp);
    // The last row first, so the table and the selection grow once.
    int first = 0, last = 0;
    tbswer(tp, lastrow, last);
    tbswer(tp, firstrow, first);
    const BackEndEntryPoints* back = entry_points(tp);
    if (!back) cells::member_error<T>(ERR_TABLE_TYPE, "tbcpt", "table type is messed up");
    const auto put = column_access<T>(*back).put;
    backend::for_each_run(tp, firstrow, lastrow,
                          [&](int a, int b, int slot) { put(tp, cp, buffer + slot, maxch, a, b); });
    tp->modified = true;
}

}  // namespace

bool column_read_in_place(TableDescriptor* tp, ColumnDescriptor* cp, long long n) {
    return tp->type != TBL_TYPE_FITS || fits_column_read_from_memory(tp, cp, n);
}

TBL_COLUMN_GETS(tbcgt, column_get)  // defines tbcgtb tbcgtd tbcgtr tbcgti tbcgts tbcgtt
TBL_COLUMN_PUTS(tbcpt, column_put)  // defines tbcptb tbcptd tbcptr tbcpti tbcpts tbcptt

}  // namespace tbl
