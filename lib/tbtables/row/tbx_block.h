// Row-ordered tables: a block of selected rows read once as raw bytes, and single columns decoded
// from it in the caller's type, giving what the column family's reads of the same rows give.  For
// callers that want many columns of the same rows (a whole-table copy), so that the rows move from
// the file once rather than once per column.  Internal to lib/tbtables.
#pragma once

#include <string>
#include <vector>

#include "tbtables.h"

namespace tbl {

// The raw bytes of selected rows, packed one row after another in selected-row order.
struct RowBlock {
    std::vector<unsigned char> bytes;
    std::size_t row_bytes = 0;
    int nrows = 0;
};

// Reads selected rows firstrow..lastrow of row-ordered table tp into b.  False, with b's contents
// undefined and nothing raised, when the file ends inside one of those rows: the caller then reads
// the columns through the column family, which fails as it fails for such rows.
bool tbx_read_block(TableDescriptor* tp, int firstrow, int lastrow, RowBlock& b);

// Column cp (one element per cell) of every row of block b, in the caller's type, with the column
// family's conversions and undefined flags; maxch bounds texts.
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, short* buffer,
                      bool* nullflag);
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, int* buffer,
                      bool* nullflag);
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, float* buffer,
                      bool* nullflag);
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, double* buffer,
                      bool* nullflag);
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, std::string* buffer,
                      bool* nullflag, int maxch);

}  // namespace tbl
