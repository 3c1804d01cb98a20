// The text back end's table of entry points (tb_entry_points.h).
#include "tb_entry_points.h"
#include "text_tables.h"

namespace tbl {

const BackEndEntryPoints kTextEntryPoints = {
    .extend_rows = tbzwer,
    .null_rows = tbznll,
    .shift_rows = tbzsft,
    .undefine_cells = tbzudf,
    .swap_rows = text_swap_rows,
    .delete_from_file = nullptr,  // the table is its file
};

}  // namespace tbl
