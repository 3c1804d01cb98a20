// Row get and put: the first element of several columns of one row in the caller's type, for every
// table type.  Binary tables have row routines of their own; text and FITS tables are read and
// written column by column here, with the null flags set here.
#include "tb_access.h"
#include "tb_access_backends.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

template <class T>
void row_get(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer, bool* nullflag, int maxch, int numcols,
             int row) {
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
                backend::fits_bool(tp, colptr[k], actual, buffer[k], nullflag[k]);
            } else {
                B::fag(tp, colptr[k], actual, &buffer[k], maxch, 1, 1);
                if constexpr (std::is_same_v<T, std::string>) nullflag[k] = backend::fits_text_null(colptr[k], buffer[k]);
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

void tbrgtb(TableDescriptor* tp, ColumnDescriptor* const* colptr, bool* buffer, bool* nullflag, int numcols, int row) {
    row_get(tp, colptr, buffer, nullflag, 0, numcols, row);
}
void tbrgtd(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* buffer, bool* nullflag, int numcols,
            int row) {
    row_get(tp, colptr, buffer, nullflag, 0, numcols, row);
}
void tbrgtr(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* buffer, bool* nullflag, int numcols,
            int row) {
    row_get(tp, colptr, buffer, nullflag, 0, numcols, row);
}
void tbrgti(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* buffer, bool* nullflag, int numcols, int row) {
    row_get(tp, colptr, buffer, nullflag, 0, numcols, row);
}
void tbrgts(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* buffer, bool* nullflag, int numcols,
            int row) {
    row_get(tp, colptr, buffer, nullflag, 0, numcols, row);
}
void tbrgtt(TableDescriptor* tp, ColumnDescriptor* const* colptr, std::string* buffer, bool* nullflag, int lenstring,
            int numcols, int row) {
    row_get(tp, colptr, buffer, nullflag, lenstring, numcols, row);
}

void tbrptb(TableDescriptor* tp, ColumnDescriptor* const* colptr, const bool* buffer, int numcols, int row) {
    row_put(tp, colptr, buffer, 0, numcols, row);
}
void tbrptd(TableDescriptor* tp, ColumnDescriptor* const* colptr, const double* buffer, int numcols, int row) {
    row_put(tp, colptr, buffer, 0, numcols, row);
}
void tbrptr(TableDescriptor* tp, ColumnDescriptor* const* colptr, const float* buffer, int numcols, int row) {
    row_put(tp, colptr, buffer, 0, numcols, row);
}
void tbrpti(TableDescriptor* tp, ColumnDescriptor* const* colptr, const int* buffer, int numcols, int row) {
    row_put(tp, colptr, buffer, 0, numcols, row);
}
void tbrpts(TableDescriptor* tp, ColumnDescriptor* const* colptr, const short* buffer, int numcols, int row) {
    row_put(tp, colptr, buffer, 0, numcols, row);
}
void tbrptt(TableDescriptor* tp, ColumnDescriptor* const* colptr, const std::string* buffer, int lenstring,
            int numcols, int row) {
    row_put(tp, colptr, buffer, lenstring, numcols, row);
}

}  // namespace tbl
