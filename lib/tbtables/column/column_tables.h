// The column-ordered back end (table type 12): each column is one block of allrows cells after the
// file's records, column c's block at data start + offset(c) x allrows.  What the core calls of it.
#pragma once

#include <cstdint>
#include <vector>

#include "tbtables.h"

namespace tbl {

// ---------------------------------------------------------------- file level (column/tbyfile.cpp)
// The stored undefined value of a column over its length (cell holds cp->length chars); false for
// a column of an invalid type.
bool undefined_cell(const ColumnDescriptor* cp, bool little_endian, std::uint16_t* cell);
// Undefined values into rows firstrow..lastrow of one column of file fd, in transfers of many
// rows; false (nothing written) for a column of an invalid type.
bool write_undefined_cells(TableDescriptor* tp, vos::BinaryFile* fd, const ColumnDescriptor* cp, int firstrow,
                           int lastrow);
// Open step of an existing file: a column-ordered table keeps no undefined-row template.
void tbyopn(TableDescriptor* tp);
// Creates the file of a prepared table: records, then allrows (100 when below 1) undefined rows in
// every column.
void tbynew(TableDescriptor* tp);
// FileCharOffset of column cp in row.
std::int64_t tbyoff(const TableDescriptor* tp, const ColumnDescriptor* cp, int row);
// Stored undefined values into rows firstrow..lastrow of the given columns, in file fd, at the
// positions of the descriptor's layout (so a rebuild can fill its new file).  Columns of an
// invalid type are passed over.
void tbyscn(TableDescriptor* tp, vos::BinaryFile* fd, const std::vector<ColumnDescriptor*>& colptr, int ncols,
            int firstrow, int lastrow);
// The same over rows 1..allrows, in the table's own file.
void tbyncn(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols);
// Finishes columns defined on an open table: their records, then undefined values in every row.
void tbywnc(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols);
// Room for row: beyond allrows the allocation grows to trunc(row x 1.2 + 100) (single precision)
// through the reserved-space change, which rebuilds the file.  nrows is left to the caller.
void tbywer(TableDescriptor* tp, int row);
// The allocation tbywer asks for when row lies beyond allrows; error 1 when it does not fit an int.
int tbygrw(int row);

// ---------------------------------------------------------------- rebuild (column/tbysize.cpp)
// Rebuilds the file after the descriptor's maxpar, maxcols or allrows changed.
void tbysiz(TableDescriptor* tp, int old_maxpar, int old_maxcols, int old_ncols, int old_allrows);
// Copies the old file into newfd in the descriptor's layout; rows beyond old_allrows are undefined.
void tbyscp(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd, int old_maxpar, int old_maxcols,
            int old_ncols, int old_allrows);

// ---------------------------------------------------------------- row edits (column/tbyedit.cpp)
// Rows max(firstrow,1)..min(lastrow,allrows) of every column undefined; nrows unchanged.
void tbynll(TableDescriptor* tp, int firstrow, int lastrow);
// Rows row..nrows move by n (n > 0 down, n < 0 up); nrows follows.
void tbysft(TableDescriptor* tp, int row, int n);
// The given columns' cells in row undefined.
void tbyudf(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols, int row);
// Actual rows row1 and row2 exchange the stored bytes of every cell, whatever its type and width.
void tbyswp(TableDescriptor* tp, int row1, int row2);

}  // namespace tbl

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

// ---------------------------------------------------------------- column-ordered cells (column/)
// The same column and row access for column-ordered tables.
void tbycgb(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int first,
            int last);  // column get, Boolean
void tbycgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first,
            int last);  // column get, double
void tbycgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first,
            int last);  // column get, real
void tbycgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first,
            int last);  // column get, int
void tbycgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first,
            int last);  // column get, short
void tbycgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag,
            int maxch,  // column get, text
            int first, int last);
void tbycpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last);  // column put, Boolean
void tbycpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first,
            int last);  // column put, double
void tbycpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last);  // column put, real
void tbycpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last);  // column put, int
void tbycps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last);  // column put, short
void tbycpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch,
            int first,  // column put, text
            int last);
void tbyrgb(TableDescriptor* tp, ColumnDescriptor* const* colptr, bool* buffer, bool* nullflag,
            int ncols,  // row get, Boolean
            int row);
void tbyrgd(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* buffer, bool* nullflag,
            int ncols,  // row get, double
            int row);
void tbyrgr(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* buffer, bool* nullflag,
            int ncols,  // row get, real
            int row);
void tbyrgi(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* buffer, bool* nullflag,
            int ncols,  // row get, int
            int row);
void tbyrgs(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* buffer, bool* nullflag,
            int ncols,  // row get, short
            int row);
void tbyrgt(TableDescriptor* tp, ColumnDescriptor* const* colptr, std::string* buffer, bool* nullflag,  // row get, text
            int maxch, int ncols, int row);
void tbyrpb(TableDescriptor* tp, ColumnDescriptor* const* colptr, const bool* buffer, int ncols,
            int row);  // row put, Boolean
void tbyrpd(TableDescriptor* tp, ColumnDescriptor* const* colptr, const double* buffer, int ncols,
            int row);  // row put, double
void tbyrpr(TableDescriptor* tp, ColumnDescriptor* const* colptr, const float* buffer, int ncols,
            int row);  // row put, real
void tbyrpi(TableDescriptor* tp, ColumnDescriptor* const* colptr, const int* buffer, int ncols,
            int row);  // row put, int
void tbyrps(TableDescriptor* tp, ColumnDescriptor* const* colptr, const short* buffer, int ncols,
            int row);  // row put, short
void tbyrpt(TableDescriptor* tp, ColumnDescriptor* const* colptr, const std::string* buffer,
            int maxch,  // row put, text
            int ncols, int row);

}  // namespace tbl
#pragma GCC visibility pop
