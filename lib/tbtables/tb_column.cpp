// Column get and put: one column over a range of rows in the caller's type, for every table type.
// The range is mapped through the row selector and handed to the back end once per run of
// consecutive table rows, so a selection with gaps never touches unselected rows and never more
// buffer slots than the range holds.  FITS runs go to the FITS back end's column routines, which
// read and write in bulk where the column allows (Booleans read cell by cell, by their own rule).
#include <optional>

#include "tb_access.h"
#include "tb_access_backends.h"
#include "tb_family_members.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

template <class T> void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag, int maxch,
                                   int firstrow, int lastrow) {
    using B = backend::Of<T>;
    int first = 0, last = 0;
    tbsirow(tp, firstrow, first);
    tbsirow(tp, lastrow, last);
    const int type = tp->type;
    if (type < TBL_TYPE_S_ROW || type > TBL_TYPE_FITS)
        cells::member_error<T>(ERR_TABLE_TYPE, "tbcgt", "table type is messed up");
    backend::for_each_run(tp, firstrow, lastrow, [&](int a, int b, int slot) {
        T* buf = buffer + slot;
        bool* nul = nullflag + slot;
        switch (type) {
        case TBL_TYPE_S_ROW: return B::xcg(tp, cp, buf, nul, maxch, a, b);
        case TBL_TYPE_S_COL: return B::ycg(tp, cp, buf, nul, maxch, a, b);
        case TBL_TYPE_TEXT: return B::zcg(tp, cp, buf, nul, maxch, a, b);
        default:
            if constexpr (std::is_same_v<T, bool>) {
                for (int r = a; r <= b; ++r, ++buf, ++nul) backend::fits_bool(tp, cp, r, *buf, *nul);
            } else {
                backend::fits_column_get(tp, cp, buf, nul, maxch, a, b);
            }
        }
    });
}

template <class T>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int maxch, int firstrow, int lastrow) {
    using B = backend::Of<T>;
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (lastrow < firstrow) cells::member_error<T>(ERR_GENERAL, "tbcpt", "lastrow is less than firstrow");
    // A binary table that grows is changed in several steps (new rows undefined, then the values):
    // an exit in between must not count the new rows.
    std::optional<TableChange> growing;
    const int rows_now = tp->row_selector ? tp->selected_rows : tp->nrows;
    if ((tp->type == TBL_TYPE_S_ROW || tp->type == TBL_TYPE_S_COL) && lastrow > rows_now) growing.emplace(tp);
    // The last row first, so the table and the selection grow once.
    int first = 0, last = 0;
    tbswer(tp, lastrow, last);
    tbswer(tp, firstrow, first);
    const int type = tp->type;
    if (type < TBL_TYPE_S_ROW || type > TBL_TYPE_FITS)
        cells::member_error<T>(ERR_TABLE_TYPE, "tbcpt", "table type is messed up");
    backend::for_each_run(tp, firstrow, lastrow, [&](int a, int b, int slot) {
        const T* buf = buffer + slot;
        switch (type) {
        case TBL_TYPE_S_ROW: return B::xcp(tp, cp, buf, maxch, a, b);
        case TBL_TYPE_S_COL: return B::ycp(tp, cp, buf, maxch, a, b);
        case TBL_TYPE_TEXT: return B::zcp(tp, cp, buf, maxch, a, b);
        default: return B::fcp(tp, cp, buf, maxch, a, b);
        }
    });
    tp->modified = true;
}

}  // namespace

bool column_read_in_place(TableDescriptor* tp, ColumnDescriptor* cp, long long n) {
    return tp->type != TBL_TYPE_FITS || fits_column_read_from_memory(tp, cp, n);
}

TBL_COLUMN_GETS(tbcgt, column_get)  // defines tbcgtb tbcgtd tbcgtr tbcgti tbcgts tbcgtt
TBL_COLUMN_PUTS(tbcpt, column_put)  // defines tbcptb tbcptd tbcptr tbcpti tbcpts tbcptt

}  // namespace tbl

namespace tbl::backend {

void fits_bool(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value, bool& null) {
    if (cp->datatype == TY_BOOL) {
        int v = 0;
        tbfagi(tp, cp, row, &v, 1, 1);
        null = v == vos::INDEFI;
        value = v == 1;
        return;
    }
    if (cp->datatype < 0 || cp->datatype == TY_CHAR) {
        std::string& text = cells::work_text();
        tbfagt(tp, cp, row, &text, kNumberTextMax, 1, 1);
        null = is_null(text);
    } else {
        double v = 0;
        tbfagd(tp, cp, row, &v, 1, 1);
        null = is_null(v);
    }
    tbfagb(tp, cp, row, &value, 1, 1);
}

}  // namespace tbl::backend
