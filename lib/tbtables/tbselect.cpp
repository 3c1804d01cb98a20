// Selectors on an open table.  Row selector expressions are not built yet: an empty row selector
// text means none, any other is refused with a table error.  A column selector is compiled into
// the descriptor's array, sized to the table's columns at open.
#include "tbtables.h"
#include "column_selector.h"

namespace tbl {

void tbsopn(TableDescriptor* tp, std::string_view rowselect, std::string_view colselect) {
    tp->row_selector = false;
    tp->column_selector = false;
    if (!rowselect.empty()) tb_error(ERR_GENERAL, "tbsopn:  row selectors are not built");
    if (!colselect.empty()) {
        tp->selector_room = tp->ncols;
        tp->selectors.assign(tp->selector_room, nullptr);
        tcsopen(tp, colselect, tp->selectors, tp->selected_cols, tp->selector_room);
        tp->column_selector = true;
    }
}

void tbsrow(TableDescriptor* tp, int selrow, int& rownum) {
    if (selrow < 1) tb_error(ERR_GENERAL, "row number less than one is invalid");
    if (!tp->row_selector || tp->rowset == nullptr) { rownum = selrow; return; }
    if (selrow <= tp->selected_rows) { rownum = rstrom(tp->rowset, selrow); return; }
    const int k = selrow - tp->selected_rows;
    rownum = tp->nrows + k;
    rstadb(tp->rowset, tp->nrows, k);
    tp->selected_rows = rstnem(tp->rowset);
}

}  // namespace tbl
