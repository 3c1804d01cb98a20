// Selectors on an open table: tbsopn attaches the rows a row selector selects and compiles a column
// selector into the descriptor's array, sized to the table's columns at open; tbsrow maps a selected
// row to a table row for writing, selecting the rows a write beyond the selection appends.
#include "tbtables.h"
#include "select/selectors.h"

namespace tbl {

void tbsopn(TableDescriptor* tp, std::string_view rowselect, std::string_view colselect) {
    tp->row_selector = false;
    tp->column_selector = false;
    // The row selector is evaluated first, so that its column numbers count the table's own columns.
    if (!rowselect.empty()) {
        RowSet* rows = trsrows(tp, rowselect);
        if (tp->rowset) rstfre(tp->rowset);
        tp->rowset = rows;
        tp->selected_rows = rstnem(rows);
        tp->row_selector = true;
    }
    if (!colselect.empty()) {
        tp->selector_room = tp->ncols;
        tp->selectors.assign(tp->selector_room, nullptr);
        tcsopen(tp, colselect, tp->selectors, tp->selected_cols, tp->selector_room);
        tp->column_selector = true;
    }
}

void tbsrow(TableDescriptor* tp, int selrow, int& rownum) {
    if (selrow < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
    if (!tp->row_selector || tp->rowset == nullptr) {
        rownum = selrow;
        return;
    }
    if (selrow <= tp->selected_rows) {
        rownum = rstrom(tp->rowset, selrow);
        return;
    }
    const int k = selrow - tp->selected_rows;
    rownum = tp->nrows + k;
    rstadb(tp->rowset, tp->nrows, k);
    tp->selected_rows = rstnem(tp->rowset);
}

}  // namespace tbl
