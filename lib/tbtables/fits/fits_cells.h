// What the cell and row routines of the FITS back end share: the kind of a column as CFITSIO
// stores it, and making elements of a cell undefined.  Internal to lib/tbtables/fits.
#pragma once

#include "fits_bridge.h"

namespace tbl {

// bits (X) and byte (B) columns are shorts to callers but need care: bits have no undefined value
// and are read and written one bit per element; bytes hold only 0 to 255.
enum class FitsColumnKind { string, boolean, bits, byte, number, other };

FitsColumnKind fits_column_kind(TableDescriptor* tp, ColumnDescriptor* cp);

// Makes n elements of a cell undefined from element first (bits are cleared instead).
void fits_set_undefined(FitsUnit* unit, ColumnDescriptor* cp, FitsColumnKind kind, int row, int first, int n,
                        int& status);

}  // namespace tbl
