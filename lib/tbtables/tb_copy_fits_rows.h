// A whole-table copy's FITS output written by whole rows: each column of a block of rows is encoded
// into the rows' bytes in memory as the FITS back end's column writes store it, and the block goes
// to the file in one pass instead of one read and one write of the rows per column.  Internal to
// lib/tbtables.
#pragma once

#include <string>
#include <vector>

#include "tbtables.h"
#include "row/row_tables.h"

namespace tbl {

// Where and how one column's cells are stored in the rows.
struct FitsRowCell {
    long offset = 0;  // of the cell's first byte in a row
    long repeat = 0;  // characters of a string column
    int typecode = 0;  // the FITS library's type code of the column
    int datatype = 0;  // the column's type for callers
    long long null_value = 0;
};

// The rows of a block under construction.
struct FitsRowBlock {
    std::vector<FitsRowCell> cells;  // one per column, by column number - 1
    long row_bytes = 0;
    std::vector<unsigned char> bytes;
    int first = 0, nrows = 0;
};

// Sets up w for the columns of FITS table tp (every column of the table, each written whole by the
// copy).  False when a column is one this writer does not encode (arrays, scaled columns, bits and
// bytes, converted stored types, integers without a null value, an ASCII table) or the columns do
// not fill the row: the copy then writes column by column.  Call once the table has rows.
bool fits_rows_prepare(TableDescriptor* tp, FitsRowBlock& w);

// Starts a block of rows first..last; false when the table does not have those rows yet as the FITS
// library sees it (the copy then writes the block column by column).
bool fits_rows_begin(TableDescriptor* tp, FitsRowBlock& w, int first, int last);

// Encodes column k (0-based) of every row of the block from the caller's values.
void fits_rows_encode(FitsRowBlock& w, int k, const short* v);
void fits_rows_encode(FitsRowBlock& w, int k, const int* v);
void fits_rows_encode(FitsRowBlock& w, int k, const float* v);
void fits_rows_encode(FitsRowBlock& w, int k, const double* v);
void fits_rows_encode(FitsRowBlock& w, int k, const std::string* v, int maxch);

// Whether fits_rows_from_block takes column k (0-based) from input column icp of a row-ordered
// table: a column of the same type, one element.
bool fits_rows_direct(const FitsRowBlock& w, int k, const ColumnDescriptor* icp);

// Encodes column k of every row of the block straight from a row-ordered input's block b holding
// the same rows: what reading the column in the copy's transfer type (its own type; short for a
// Boolean; texts cut to maxch) and encoding that gives.
void fits_rows_from_block(FitsRowBlock& w, int k, const TableDescriptor* itp, const RowBlock& b, ColumnDescriptor* icp,
                          int maxch);

// Writes the block's rows to the table.
void fits_rows_write(TableDescriptor* tp, FitsRowBlock& w);

}  // namespace tbl
