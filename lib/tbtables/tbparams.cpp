// Table parameters: sizes and kinds of a table read and set by numeric code.
#include "tbtables.h"
#include "fits/fits_tables.h"

namespace tbl {

// Every length here is in the descriptor's own unit, even for codes without CHAR in their name;
// tbpsta does the halving. A code that is not a row length gives 0.
int tbrlen(TableDescriptor* tp, int param) {
    if (tp->column_selector) {
        // Lengths through the column selector: the sum of the selected columns' lengths.
        int total = 0;
        // A selected number for which tbcnum finds no column adds nothing to the sum.
        for (int n = 1; n <= tp->selected_cols; ++n)
            if (ColumnDescriptor* cp = tbcnum(tp, n)) total += cp->length;
        return param == TBL_ROWLEN || param == TBL_ROWLEN_CHAR || param == TBL_ROWLEN_USED ||
                       param == TBL_ROWLEN_CHAR_USED
                   ? total
                   : 0;
    }
    switch (param) {
    case TBL_ROWLEN:
    case TBL_ROWLEN_CHAR: return tp->rowlen;
    case TBL_ROWLEN_USED:
    case TBL_ROWLEN_CHAR_USED: return tp->colused;
    default: return 0;
    }
}

int tbtszd(TableDescriptor* tp) {
    long long rows = tp->row_selector ? tp->selected_rows : tp->nrows;
    // The product is formed in 64 bits and capped: 3,000,000 rows of length 1000 make
    // 3,000,000,000, which is reported as 2147483647.
    long long size = rows * tbrlen(tp, TBL_ROWLEN_USED);
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

// The size codes end in tbtchs, where -1 keeps a size as it is.
void tbpset(TableDescriptor* tp, int param, int value) {
    switch (param) {
    // The caller's unit is two of the descriptor's, so 10 asks for a length of 20. The increment
    // below adds to the allocated length, not to the part in use.
    case TBL_ROWLEN: tbcchg(tp, 2 * value); return;
    case TBL_INCR_ROWLEN: tbcchg(tp, tp->rowlen + 2 * value); return;
    case TBL_ALLROWS: tbrchg(tp, value); return;
    case TBL_INCR_ALLROWS: tbrchg(tp, tp->allrows + value); return;
    case TBL_WHTYPE:
        if (value < TBL_TYPE_S_ROW || value > TBL_TYPE_FITS)
            tb_error(ERR_GENERAL, "tbpset:  " + std::to_string(value) + " is not a valid table type");
        if (tp->open) tb_error(ERR_TYPE_AFTER_OPEN, "can't specify table type after opening table");
        // A table can't be turned into or out of FITS this way; such a request is ignored without
        // an error, but only after the range and open checks have passed.
        if (tp->type == TBL_TYPE_FITS || value == TBL_TYPE_FITS) return;
        tp->type = value;
        return;
    case TBL_MAXPAR: tbtchs(tp, value, -1, -1, -1); return;
    case TBL_MAXCOLS: tbtchs(tp, -1, value, -1, -1); return;
    case TBL_ROWLEN_CHAR: tbcchg(tp, value); return;
    case TBL_SUBTYPE:
        if (tp->type != TBL_TYPE_TEXT) return;
        if (value != TBL_SUBTYPE_SIMPLE_TEXT && value != TBL_SUBTYPE_EXPLICIT_TEXT)
            tb_error(ERR_GENERAL, "tbpset:  " + std::to_string(value) + " is not a valid text table subtype");
        tp->subtype = value;
        return;
    case TBL_ADVICE:
        if (!tp->open) tb_error(ERR_NOT_OPEN, "table must be open to set I/O advice");
        if (tp->type == TBL_TYPE_S_ROW || tp->type == TBL_TYPE_S_COL) tbtfst(tp, FIO_ADVICE, value);
        return;
    default: tb_error(ERR_BAD_SET_PARAM, "invalid option for tbpset");
    }
}

// Row counts, column counts, row lengths and the data size follow the selectors, while the
// allocated rows and columns remain those of the whole table.
int tbpsta(TableDescriptor* tp, int param) {
    switch (param) {
    // Rounded up, so that a length of 7 gives 4 and the row still fits.
    case TBL_ROWLEN: return (tbrlen(tp, TBL_ROWLEN) + 1) / 2;
    case TBL_ALLROWS: return tp->allrows;
    case TBL_WHTYPE: return tp->type;
    case TBL_MAXPAR: return tp->maxpar;
    case TBL_MAXCOLS: return tp->maxcols;
    case TBL_ROWLEN_CHAR: return tbrlen(tp, TBL_ROWLEN_CHAR);
    case TBL_SUBTYPE: return tp->subtype;
    case TBL_NROWS: return tp->row_selector ? tp->selected_rows : tp->nrows;
    case TBL_NCOLS: return tp->column_selector ? tp->selected_cols : tp->ncols;
    case TBL_ROWLEN_USED: return (tbrlen(tp, TBL_ROWLEN_USED) + 1) / 2;
    case TBL_NPAR: return tp->npar;
    case TBL_ROWLEN_CHAR_USED: return tbrlen(tp, TBL_ROWLEN_CHAR_USED);
    case TBL_VERSION: return tp->version;
    case TBL_BUFSIZE:
        if (!tp->open) tb_error(ERR_NOT_OPEN, "table must be open to get buffer size");
        if (tp->type == TBL_TYPE_FITS) return tbfsiz(tp);
        // An open table with no binary file of its own, such as a text table, gives 0.
        return tp->file ? static_cast<int>(vos::buffer_size_chars(tp->file)) : 0;
    case TBL_DATA_SIZE: return tp->open ? tbtszd(tp) : 0;
    default: tb_error(ERR_BAD_GET_PARAM, "unknown parameter for tbpsta");
    }
}

}  // namespace tbl
