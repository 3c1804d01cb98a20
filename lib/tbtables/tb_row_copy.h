// Row copy: one row of an input table into one row of an output table (possibly the same table),
// raw between row-ordered tables of one layout, else column by column with conversion.
#pragma once

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

void tbrcpy(TableDescriptor* itp, TableDescriptor* otp, int irow, int orow);
// Column icp[k] of row irow into column ocp[k] of row orow, k = 0..ncols-1.
void tbrcsc(TableDescriptor* itp, TableDescriptor* otp, ColumnDescriptor* const* icp, ColumnDescriptor* const* ocp,
            int irow, int orow, int ncols);

}  // namespace tbl
#pragma GCC visibility pop
