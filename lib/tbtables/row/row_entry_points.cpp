// The row-ordered back end's table of entry points (tb_entry_points.h).
#include "row_tables.h"
#include "tb_entry_points.h"

namespace tbl {

const BackEndEntryPoints kRowEntryPoints = {
    .extend_rows = tbxwer,
    .null_rows = tbxnll,
    .shift_rows = tbxsft,
    .undefine_cells = tbxudf,
    .swap_rows = tbxswp,
    .delete_from_file = nullptr,  // the table is its file
};

}  // namespace tbl
