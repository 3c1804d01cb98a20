// The text back end's table of entry points (tb_entry_points.h).
#include <algorithm>
#include <vector>

#include "tb_entry_points.h"
#include "text_tables.h"

namespace tbl {

const BackEndEntryPoints kTextEntryPoints = {
    // An open text table took its new columns as they were made; the file is written at close.
    .define_columns = [](TableDescriptor*, const std::vector<ColumnDescriptor*>&, int, int) {},
    .extend_rows = tbzwer,
    .null_rows = tbznll,
    .shift_rows = tbzsft,
    .drop_last_rows = [](TableDescriptor* tp, int n) { tbznll(tp, std::max(tp->nrows - n + 1, 1), tp->nrows); },
    .undefine_cells = tbzudf,
    .swap_rows = text_swap_rows,
    .element = {tbzgtb, tbzgtd, tbzgtr, tbzgti, tbzgts, tbzgtt, tbzptb, tbzptd, tbzptr, tbzpti, tbzpts, tbzptt},
    .column_b = {column_get_numeric<bool, tbzcgb>, column_put_numeric<bool, tbzcpb>},
    .column_d = {column_get_numeric<double, tbzcgd>, column_put_numeric<double, tbzcpd>},
    .column_r = {column_get_numeric<float, tbzcgr>, column_put_numeric<float, tbzcpr>},
    .column_i = {column_get_numeric<int, tbzcgi>, column_put_numeric<int, tbzcpi>},
    .column_s = {column_get_numeric<short, tbzcgs>, column_put_numeric<short, tbzcps>},
    .column_t = {tbzcgt, tbzcpt},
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
