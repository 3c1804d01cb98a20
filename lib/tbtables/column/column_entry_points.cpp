// The column-ordered back end's table of entry points (tb_entry_points.h).
#include <vector>

#include "column_tables.h"
#include "tb_entry_points.h"

namespace tbl {

const BackEndEntryPoints kColumnEntryPoints = {
    .extend_rows = tbywer,
    .null_rows = tbynll,
    .shift_rows = tbysft,
    .undefine_cells = [](TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols,
                         int row) { tbyudf(tp, std::vector<ColumnDescriptor*>(colptr, colptr + ncols), ncols, row); },
    .swap_rows = tbyswp,
    .delete_from_file = nullptr,  // the table is its file
};

}  // namespace tbl
