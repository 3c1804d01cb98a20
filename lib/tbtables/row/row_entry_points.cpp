// The row-ordered back end's table of entry points (tb_entry_points.h).
#include <algorithm>

#include "row_tables.h"
#include "tb_entry_points.h"

namespace tbl {

// Binds the generic table operations to the tbx routines, so a caller holding this constant table
// reaches row-ordered storage without naming it. Numeric and Boolean column and array routines
// pass through adapter templates instantiated per type, while the text ones are entered directly.
// Dropping the last n rows only undefines them through tbxnll and leaves nrows as it was: with
// nrows 10, n = 3 gives rows 8 to 10, and n = 12 is clamped to start at row 1. Designated
// initializers must keep the member order of BackEndEntryPoints.
const BackEndEntryPoints kRowEntryPoints = {
    .define_columns = tbxwnc,
    .extend_rows = tbxwer,
    .null_rows = tbxnll,
    .shift_rows = tbxsft,
    .drop_last_rows = [](TableDescriptor* tp, int n) { tbxnll(tp, std::max(tp->nrows - n + 1, 1), tp->nrows); },
    .undefine_cells = tbxudf,
    .swap_rows = tbxswp,
    .element = kBinaryElementAccess,
    .column_b = {column_get_numeric<bool, tbxcgb>, column_put_numeric<bool, tbxcpb>},
    .column_d = {column_get_numeric<double, tbxcgd>, column_put_numeric<double, tbxcpd>},
    .column_r = {column_get_numeric<float, tbxcgr>, column_put_numeric<float, tbxcpr>},
    .column_i = {column_get_numeric<int, tbxcgi>, column_put_numeric<int, tbxcpi>},
    .column_s = {column_get_numeric<short, tbxcgs>, column_put_numeric<short, tbxcps>},
    .column_t = {tbxcgt, tbxcpt},
    .array_b = {array_get_numeric<bool, tbxagb>, array_put_numeric<bool, tbxapb>},
    .array_d = {array_get_numeric<double, tbxagd>, array_put_numeric<double, tbxapd>},
    .array_r = {array_get_numeric<float, tbxagr>, array_put_numeric<float, tbxapr>},
    .array_i = {array_get_numeric<int, tbxagi>, array_put_numeric<int, tbxapi>},
    .array_s = {array_get_numeric<short, tbxags>, array_put_numeric<short, tbxaps>},
    .array_t = {tbxagt, tbxapt},
    .delete_from_file = nullptr,  // the table is its file
};

}  // namespace tbl
