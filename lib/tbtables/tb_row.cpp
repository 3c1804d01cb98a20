// Row get and put: the first element of several columns of one row in the caller's type, for every
// table type.  Binary tables have row routines of their own; text and FITS tables are read and
// written column by column here, with the null flags set here.
#include "tb_access.h"
#include "tb_access_backends.h"
#include "tb_family_members.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

template <class T> void row_get(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer, bool* nullflag,
                                int maxch, int numcols, int row) {
    using B = backend::Of<T>;
    int actual = 0;
    tbsirow(tp, row, actual);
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
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    int actual = 0;
    tbswer1(tp, row, actual);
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

}  // namespace

TBL_ROW_GETS(tbrgt, row_get)  // defines tbrgtb tbrgtd tbrgtr tbrgti tbrgts tbrgtt
TBL_ROW_PUTS(tbrpt, row_put)  // defines tbrptb tbrptd tbrptr tbrpti tbrpts tbrptt

}  // namespace tbl
