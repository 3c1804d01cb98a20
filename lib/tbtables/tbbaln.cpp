// The stored type and length in chars of a column's data type (tbbaln), refusing types a column
// cannot have and strings wider than the widest column.
#include "tbtables.h"

namespace tbl {

void tbbaln(int datatype, int& dtype, int& dlen) {
    if (datatype < 0) {
        if (-datatype > kMaxStringColumn) tb_error(ERR_BAD_DATATYPE, "char string column can't be that wide");
        dtype = datatype;
        dlen = -datatype / 2 + (-datatype % 2);  // (N + 1) / 2
        return;
    }
    switch (datatype) {
    case TY_BOOL:
    case TY_INT:
    case TY_REAL:
        dtype = datatype;
        dlen = 2;
        return;
    case TY_SHORT:
        dtype = datatype;
        dlen = 1;
        return;
    case TY_DOUBLE:
        dtype = datatype;
        dlen = 4;
        return;
    default: tb_error(ERR_BAD_DATATYPE, "invalid data type for a table column");
    }
}

}  // namespace tbl
