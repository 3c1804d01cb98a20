// Array cells: a run of consecutive elements of one cell in the caller's type.  A run of one element
// from the first goes through element access (every table type); longer runs through the back end's
// array entry for the caller's type (tb_entry_points.h): the row-ordered and FITS back ends.  A write past the end of the cell is refused before anything is written.
#include "tb_access.h"
#include "tb_access_backends.h"
#include "tb_entry_points.h"
#include "tb_family_members.h"
#include "tbx_cells.h"

namespace tbl {
namespace {

template <class T>
int array_get(TableDescriptor* tp, ColumnDescriptor* cp, int row, T* buffer, int maxch, int first, int nelem) {
    using B = backend::Of<T>;
    if (row < 1 || first < 1) cells::member_error<T>(ERR_GENERAL, "tbagt", "invalid row or element number");
    if (nelem < 1) return 0;
    if (first == 1 && nelem == 1) {
        B::egt(tp, cp, row, buffer[0], maxch);
        return 1;
    }
    int actual = 0;
    tbsirow(tp, row, actual);
    const BackEndEntryPoints* back = entry_points(tp);
    if (!back) tb_error(ERR_GENERAL, "can't read an array from this type of table");
    return std::max(array_access<T>(*back).get(tp, cp, actual, buffer, maxch, first, nelem), 0);
}

template <class T>
void array_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, const T* buffer, int maxch, int first, int nelem) {
    using B = backend::Of<T>;
    if (row < 1 || first < 1) cells::member_error<T>(ERR_GENERAL, "tbapt", "invalid row or element number");
    if (nelem < 1) return;
    if (first == 1 && nelem == 1) return B::ept(tp, cp, row, buffer[0], maxch);
    // A read-only table is refused before any other test of the write, as every write does, and a
    // table without arrays before the test of the elements' count and the growth of the table.
    if (tp->readonly) tb_error(ERR_READONLY, "can't write to table; it's readonly");
    if (tp->type != TBL_TYPE_S_ROW && tp->type != TBL_TYPE_FITS)
        tb_error(ERR_GENERAL, "can't write an array to this type of table");
    if (static_cast<std::int64_t>(first) + nelem - 1 > cp->nelem)
        cells::member_error<T>(ERR_GENERAL, "tbapt", "attempt to put too many elements");
    int actual = 0;
    tbswer1(tp, row, actual);
    array_access<T>(*entry_points(tp)).put(tp, cp, actual, buffer, maxch, first, nelem);
    tp->modified = true;
}

}  // namespace

TBL_ARRAY_GETS(tbagt, array_get)  // defines tbagtb tbagtd tbagtr tbagti tbagts tbagtt
TBL_ARRAY_PUTS(tbapt, array_put)  // defines tbaptb tbaptd tbaptr tbapti tbapts tbaptt

}  // namespace tbl
