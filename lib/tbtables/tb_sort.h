// Sorting an index of row numbers by the values of chosen columns, and the row comparison it
// orders by: undefined (and NaN) numbers and empty texts after every other value.
#pragma once

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

// Sorts index[0..nindex-1] (row numbers as the caller sees them) by the columns colptr[0..numcols-1];
// fold compares texts without regard to letter case.  Rows that compare equal keep their order.
// On an error the index is left as it was.
void tbtsrt(TableDescriptor* tp, int numcols, ColumnDescriptor* const* colptr, bool fold, int nindex, int* index);
// -1, 0 or 1 as row1 sorts before, with or after row2.
int tbrcmp(TableDescriptor* tp, int numcols, ColumnDescriptor* const* colptr, bool fold, int row1, int row2);
// tbrcmp with the table, columns and fold flag of the sort in progress (error 1 outside a sort).
int tbqcmp(int row1, int row2);

}  // namespace tbl
#pragma GCC visibility pop
