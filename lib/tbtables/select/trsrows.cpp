// The rows a selector selects: the candidate rows of the compiled selector, each kept when the
// program holds for it (evaluated block by block, trsblock.cpp).
#include <memory>

#include "selectors.h"

namespace tbl {

RowSet* trsrows(TableDescriptor* tp, std::string_view selector) {
    std::unique_ptr<RowSelectorCode, void (*)(RowSelectorCode*)> code(trsopen(tp, selector), trsclose);
    if (code->code.size() == 1) return rstcoy(code->rows);
    return trs_select_rows(tp, code.get());
}

}  // namespace tbl
