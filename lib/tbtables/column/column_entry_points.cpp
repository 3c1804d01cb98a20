// The column-ordered back end's table of entry points (tb_entry_points.h).
#include <algorithm>
#include <vector>

#include "column_tables.h"
#include "tb_entry_points.h"

namespace tbl {

const BackEndEntryPoints kColumnEntryPoints = {
    // The columns' place follows from their offsets; the old used row length plays no part.
    .define_columns = [](TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols,
                         int) { tbywnc(tp, colptr, ncols); },
    .extend_rows = tbywer,
    .null_rows = tbynll,
    .shift_rows = tbysft,
    .drop_last_rows = [](TableDescriptor* tp, int n) { tbynll(tp, std::max(tp->nrows - n + 1, 1), tp->nrows); },
    .undefine_cells = [](TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols,
                         int row) { tbyudf(tp, std::vector<ColumnDescriptor*>(colptr, colptr + ncols), ncols, row); },
    .swap_rows = tbyswp,
    .element = kBinaryElementAccess,
    .column_b = {column_get_numeric<bool, tbycgb>, column_put_numeric<bool, tbycpb>},
    .column_d = {column_get_numeric<double, tbycgd>, column_put_numeric<double, tbycpd>},
    .column_r = {column_get_numeric<float, tbycgr>, column_put_numeric<float, tbycpr>},
    .column_i = {column_get_numeric<int, tbycgi>, column_put_numeric<int, tbycpi>},
    .column_s = {column_get_numeric<short, tbycgs>, column_put_numeric<short, tbycps>},
    .column_t = {tbycgt, tbycpt},
    // A cell holds one element.
    .array_b = kArraysRefused<bool>,
    .array_d = kArraysRefused<double>,
    .array_r = kArraysRefused<float>,
    .array_i = kArraysRefused<int>,
    .array_s = kArraysRefused<short>,
    .array_t = kArraysRefused<std::string>,
    .delete_from_file = nullptr,  // the table is its file
};

}  // namespace tbl
