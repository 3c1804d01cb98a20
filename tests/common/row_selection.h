// A row selection set on an open table directly, for tests of what reads through a selector with
// gaps give: row 1, then every row from 2 to nrows that `keep` accepts.
#pragma once

#include "rowset.h"
#include "tbtables.h"

namespace testfiles {

// Selects the rows and returns how many are selected.
template <class Keep> int select_rows(tbl::TableDescriptor* t, int nrows, Keep keep) {
    int lo = 1, hi = 1;
    t->rowset = tbl::rstcre(lo, hi);
    int selected = 1;
    for (int r = 2; r <= nrows; ++r)
        if (keep(r)) {
            tbl::rstadl(t->rowset, r);
            ++selected;
        }
    t->row_selector = true;
    t->selected_rows = selected;
    return selected;
}

}  // namespace testfiles
