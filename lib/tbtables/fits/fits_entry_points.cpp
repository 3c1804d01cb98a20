// The FITS back end's table of entry points (tb_entry_points.h), and the Boolean cell read of the
// column and row families.
#include <vector>

#include "fits_tables.h"
#include "tb_convert.h"
#include "tb_entry_points.h"
#include "tbx_cells.h"

namespace tbl {

// Fills the table through which the rest of the table library reaches the FITS routines, mostly by
// binding them directly and otherwise through thin adapters that fix the element range at the
// first element of a cell. Boolean reads of whole columns take their own path: column_get_bool
// calls fits_bool_cell row by row, which reports the value and a separate null flag, since a bool
// has no spare value to mean undefined. Single-element and array Boolean reads go to tbfagb
// instead and yield no flag here.
void fits_bool_cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value, bool& null) {
    if (cp->datatype == TY_BOOL) {
        // Read as an integer, a logical cell keeps three states: 1 gives true, INDEFI gives null
        // with value false, and anything else gives false.
        int v = 0;
        tbfagi(tp, cp, row, &v, 1, 1);
        null = v == vos::INDEFI;
        value = v == 1;
        return;
    }
    // Other types are read twice: first in a type that can show an undefined cell, then as a
    // Boolean. The text goes into a shared work string, so its earlier contents are lost.
    if (cp->datatype < 0 || cp->datatype == TY_CHAR) {
        std::string& text = cells::work_text();
        tbfagt(tp, cp, row, &text, kNumberTextMax, 1, 1);
        null = is_undefined_text(text, false);
    } else {
        double v = 0;
        tbfagd(tp, cp, row, &v, 1, 1);
        null = v == vos::INDEFD;
    }
    // This runs for null cells too, so callers must test null before relying on value.
    tbfagb(tp, cp, row, &value, 1, 1);
}

namespace {

// One element through the cell routines: the first of the cell.
void element_get_text(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& text, int maxch) {
    tbfagt(tp, cp, row, &text, maxch, 1, 1);
}
void element_put_text(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text) {
    // The text in a string kept from call to call: a steady run of calls allocates nothing.
    static std::string s;
    // tbfapt takes a pointer to std::string, so the view has to be copied; passing its full size
    // as the limit keeps that limit from shortening it.
    s.assign(text);
    tbfapt(tp, cp, row, &s, static_cast<int>(s.size()), 1, 1);
}
template <class T, int (*F)(TableDescriptor*, ColumnDescriptor*, int, T*, int, int)>
void element_get(TableDescriptor* tp, ColumnDescriptor* cp, int row, T& value) {
    F(tp, cp, row, &value, 1, 1);
}
template <class T, void (*F)(TableDescriptor*, ColumnDescriptor*, int, const T*, int, int)>
void element_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, T value) {
    F(tp, cp, row, &value, 1, 1);
}

// Booleans are read cell by cell, by their own rule.
void column_get_bool(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int, int first,
                     int last) {
    // Output is packed from the start of both arrays: rows 5 to 7 fill entries 0 to 2, and first >
    // last writes nothing.
    for (int r = first; r <= last; ++r, ++buffer, ++nullflag) fits_bool_cell(tp, cp, r, *buffer, *nullflag);
}

}  // namespace

const BackEndEntryPoints kFitsEntryPoints = {
    .define_columns =
        [](TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols, int) {
            for (int i = 0; i < ncols; ++i) tbfdef(tp, colptr[i]);
        },
    .extend_rows = [](TableDescriptor* tp, int row) { tbfwer(tp, tp->nrows, row); },
    .null_rows = tbfnll,
    .shift_rows = tbfsft,
    .drop_last_rows = tbfchp,
    .undefine_cells = tbfudf,
    .swap_rows = tbfswp,
    .element = {element_get<bool, tbfagb>, element_get<double, tbfagd>, element_get<float, tbfagr>,
                element_get<int, tbfagi>, element_get<short, tbfags>, element_get_text, element_put<bool, tbfapb>,
                element_put<double, tbfapd>, element_put<float, tbfapr>, element_put<int, tbfapi>,
                element_put<short, tbfaps>, element_put_text},
    .column_b = {column_get_bool, column_put_numeric<bool, tbfcpb>},
    .column_d = {column_get_numeric<double, tbfcgd>, column_put_numeric<double, tbfcpd>},
    .column_r = {column_get_numeric<float, tbfcgr>, column_put_numeric<float, tbfcpr>},
    .column_i = {column_get_numeric<int, tbfcgi>, column_put_numeric<int, tbfcpi>},
    .column_s = {column_get_numeric<short, tbfcgs>, column_put_numeric<short, tbfcps>},
    .column_t = {tbfcgt, tbfcpt},
    .array_b = {array_get_numeric<bool, tbfagb>, array_put_numeric<bool, tbfapb>},
    .array_d = {array_get_numeric<double, tbfagd>, array_put_numeric<double, tbfapd>},
    .array_r = {array_get_numeric<float, tbfagr>, array_put_numeric<float, tbfapr>},
    .array_i = {array_get_numeric<int, tbfagi>, array_put_numeric<int, tbfapi>},
    .array_s = {array_get_numeric<short, tbfags>, array_put_numeric<short, tbfaps>},
    .array_t = {tbfagt, tbfapt},
    .delete_from_file = tbfdel,
};

}  // namespace tbl
