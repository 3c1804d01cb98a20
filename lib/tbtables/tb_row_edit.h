// Whole-row edits of any table type: delete a range of rows, shift the rows from a row on, set rows
// or chosen cells of one row undefined, and exchange two rows.  Rows count through the row selector.
#pragma once

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

void tbrdel(TableDescriptor* tp, int firstrow, int lastrow);
void tbrsft(TableDescriptor* tp, int row, int shift);
void tbrnll(TableDescriptor* tp, int firstrow, int lastrow);
void tbrudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int numcols, int row);
void tbrswp(TableDescriptor* tp, int row1, int row2);

}  // namespace tbl
#pragma GCC visibility pop
