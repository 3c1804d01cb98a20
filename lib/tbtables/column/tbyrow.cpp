// Column-ordered tables: several columns of one row in the caller's type.  The cells of a row lie in
// different column blocks: one seek and one transfer per column.  The conversions are the column
// family's, except that a Boolean cell written from a double or real beyond the int range is false.
#include <cfloat>
#include <cmath>

#include "tb_family_members.h"
#include "tbx_cells.h"
#include "column_tables.h"

namespace tbl {
namespace {

using namespace cells;

constexpr ConvertRules kColumnRowRules{"column-ordered row", FLT_MAX,   FLT_MAX, FLT_MAX, true,   true, true,
                                       "%-25.17g",           "%-15.7g", "%-11d", "%-11d", "%-3b", 1023};

template <class T> void row_get(TableDescriptor* tp, ColumnDescriptor* const* colptr, T* buffer, bool* nullflag,
                                int maxch, int ncols, int row) {
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        const Kind k = kind_of(cp);
        if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbrgt", "invalid data type");
        const int nchars = element_chars(cp);
        unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
        read_chars(tp, tbyoff(tp, cp, row), cell, nchars, "tbrgt", letter<T>());
        decode(kColumnRowRules, cp, k, tp->little_endian, cell, maxch, buffer[i], nullflag[i]);
    }
}

template <class T>
void row_put(TableDescriptor* tp, ColumnDescriptor* const* colptr, const T* buffer, int maxch, int ncols, int row) {
    for (int i = 0; i < ncols; ++i) {
        const ColumnDescriptor* cp = colptr[i];
        const Kind k = kind_of(cp);
        if (k == K_INVALID) member_error<T>(ERR_DATATYPE_OP, "tbrpt", "invalid data type");
        const int nchars = element_chars(cp);
        unsigned char* cell = work_bytes(WORK_CELL, static_cast<std::size_t>(nchars) * 2);
        encode(kColumnRowRules, cp, k, tp->little_endian, buffer[i], maxch, cell);
        // A real of magnitude 2147483648 or more is false in a Boolean cell.
        if constexpr (std::is_same_v<T, float>)
            if (k == K_BOOL && !(std::fabs(buffer[i]) < 2147483648.0f)) store_i32(cell, 0, tp->little_endian);
        write_chars(tp, tbyoff(tp, cp, row), cell, nchars);
    }
}

}  // namespace

TBL_ROW_GETS(tbyrg, row_get)  // defines tbyrgb tbyrgd tbyrgr tbyrgi tbyrgs tbyrgt
TBL_ROW_PUTS(tbyrp, row_put)  // defines tbyrpb tbyrpd tbyrpr tbyrpi tbyrps tbyrpt

}  // namespace tbl
