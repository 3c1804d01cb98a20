// Row get and put: the first element of several columns of one row in the caller's type, for every
// table type.  Binary tables have row routines of their own; text and FITS tables are read and
// written column by column here, with the null flags set here.  Row-ordered tables also read and
// write straight from and into a C caller's arrays (tbrgt_into, tbrgtt_into, tbrptt_from).
#include "tb_access.h"
#include "tb_access_backends.h"
#include "tb_family_members.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

// The table row of a row to read: the row itself in a table without a row selector.
int row_to_read(TableDescriptor* tp, int row) {
    if (!tp->row_selector && row >= 1 && row <= tp->nrows) return row;
    int actual = 0;
    tbsirow(tp, row, actual);
    return actual;
}

// The table row of a row to write (the table or the selection grown to it where it lies past the
// end): the row itself up to the row after the last of a row-ordered table without a row selector.
int row_to_write(TableDescriptor* tp, int row) {
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (tp->type == TBL_TYPE_S_ROW && !tp->row_selector && row >= 1 && row <= tp->nrows + 1) return row;
    int actual = 0;
    tbswer1(tp, row, actual);
    return actual;
}

template <class T> void row_get(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer, bool* nullflag,
                                int maxch, int numcols, int row) {
    using B = backend::Of<T>;
    const int actual = row_to_read(tp, row);
    switch (tp->type) {
    case TBL_TYPE_S_ROW: return B::xrg(tp, colptr, buffer, nullflag, maxch, numcols, actual);
    case TBL_TYPE_S_COL: return B::yrg(tp, colptr, buffer, nullflag, maxch, numcols, actual);
    case TBL_TYPE_TEXT:
        for (int k = 0; k < numcols; ++k) {
            B::zgt(tp, colptr[k], actual, buffer[k], maxch);
            if constexpr (std::is_same_v<T, bool>) nullflag[k] = false;
            else nullflag[k] = backend::is_null(buffer[k]);
        }
        return;
    case TBL_TYPE_FITS:
        for (int k = 0; k < numcols; ++k) {
            if constexpr (std::is_same_v<T, bool>) {
                fits_bool_cell(tp, colptr[k], actual, buffer[k], nullflag[k]);
            } else {
                B::fag(tp, colptr[k], actual, &buffer[k], maxch, 1, 1);
                if constexpr (std::is_same_v<T, std::string>)
                    nullflag[k] = backend::fits_text_null(colptr[k], buffer[k]);
                else nullflag[k] = backend::is_null(buffer[k]);
            }
        }
        return;
    default: cells::member_error<T>(ERR_TABLE_TYPE, "tbrgt", "table type is messed up");
    }
}

template <class T>
void row_put(TableDescriptor* tp, ColumnDescriptor* const* colptr, const T* buffer, int maxch, int numcols, int row) {
    using B = backend::Of<T>;
    const int actual = row_to_write(tp, row);
    switch (tp->type) {
    case TBL_TYPE_S_ROW: B::xrp(tp, colptr, buffer, maxch, numcols, actual); break;
    case TBL_TYPE_S_COL: B::yrp(tp, colptr, buffer, maxch, numcols, actual); break;
    case TBL_TYPE_TEXT:
        for (int k = 0; k < numcols; ++k) B::zpt(tp, colptr[k], actual, buffer[k], maxch);
        break;
    case TBL_TYPE_FITS:
        for (int k = 0; k < numcols; ++k) B::fap(tp, colptr[k], actual, &buffer[k], maxch, 1, 1);
        break;
    default: cells::member_error<T>(ERR_TABLE_TYPE, "tbrpt", "table type is messed up");
    }
    tp->modified = true;
}

template <class V> bool row_get_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, V* values, int* nullflags,
                                     int numcols, int row) {
    const int actual = row_to_read(tp, row);
    return tp->type == TBL_TYPE_S_ROW && tbxrg_into(tp, colptr, values, nullflags, numcols, actual);
}

}  // namespace

TBL_ROW_GETS(tbrgt, row_get)  // defines tbrgtb tbrgtd tbrgtr tbrgti tbrgts tbrgtt
TBL_ROW_PUTS(tbrpt, row_put)  // defines tbrptb tbrptd tbrptr tbrpti tbrpts tbrptt

bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* values, int* nullflags, int numcols,
                int row) {
    return row_get_into(tp, colptr, values, nullflags, numcols, row);
}
bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* values, int* nullflags, int numcols,
                int row) {
    return row_get_into(tp, colptr, values, nullflags, numcols, row);
}
bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* values, int* nullflags, int numcols,
                int row) {
    return row_get_into(tp, colptr, values, nullflags, numcols, row);
}
bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* values, int* nullflags, int numcols,
                int row) {
    return row_get_into(tp, colptr, values, nullflags, numcols, row);
}

bool tbrgtt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, char* const* texts, int* nullflags,
                 int lenstring, int numcols, int row) {
    const int actual = row_to_read(tp, row);
    return tp->type == TBL_TYPE_S_ROW && tbxrg_texts_into(tp, colptr, texts, nullflags, lenstring, numcols, actual);
}

bool tbrptt_from(TableDescriptor* tp, ColumnDescriptor* const* colptr, const char* const* texts, int lenstring,
                 int numcols, int row) {
    if (tp->type != TBL_TYPE_S_ROW) return false;
    // The checks and the growth first, in tbrptt's order; they come to the same when tbrptt repeats
    // them for a column of no valid type, which it refuses where it meets it.
    const int actual = row_to_write(tp, row);
    if (!tbxrp_ready(colptr, numcols)) return false;
    tbxrp_texts(tp, colptr, texts, lenstring, numcols, actual);
    tp->modified = true;
    return true;
}

}  // namespace tbl
