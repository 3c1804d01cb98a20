// The rows a selector selects: the candidate rows of the compiled selector, each kept when the
// program holds for it.
#include <memory>

#include "row_selector.h"

namespace tbl {

RowSet* trsrows(TableDescriptor* tp, std::string_view selector) {
    std::unique_ptr<RowSelectorCode, void (*)(RowSelectorCode*)> code(trsopen(tp, selector), trsclose);
    if (code->code.size() == 1) return rstcoy(code->rows);
    int lo = 0, hi = 0;
    std::unique_ptr<RowSet, void (*)(RowSet*)> result(rstcre(lo, hi), rstfre);
    for (int n = 1;; ++n) {
        const int row = rstrom(code->rows, n);
        if (row == 0) break;
        if (trscalc(tp, row, code.get())) rstadl(result.get(), row);
    }
    return result.release();
}

}  // namespace tbl
