// The FITS back end's table of entry points (tb_entry_points.h).
#include "fits_tables.h"
#include "tb_entry_points.h"

namespace tbl {

const BackEndEntryPoints kFitsEntryPoints = {
    .extend_rows = [](TableDescriptor* tp, int row) { tbfwer(tp, tp->nrows, row); },
    .null_rows = tbfnll,
    .shift_rows = tbfsft,
    .undefine_cells = tbfudf,
    .swap_rows = tbfswp,
    .delete_from_file = tbfdel,
};

}  // namespace tbl
