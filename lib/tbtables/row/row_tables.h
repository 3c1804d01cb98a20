// The row-ordered back end (table type 11): what the core calls of it.  Its file level (creation,
// growth, rebuild), row edits, cells of columns, rows and arrays, and a block of selected rows read
// once as raw bytes with single columns decoded from it in the caller's type (for callers that want
// many columns of the same rows, as a whole-table copy does, so that the rows move from the file
// once rather than once per column).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

// ---------------------------------------------------------------- row-ordered back end (tbxfile.cpp)
void tbxnew(TableDescriptor* tp);
std::int64_t tbxoff(TableDescriptor* tp, int row);
void tbxwer(TableDescriptor* tp, int row);
void tbxwnc(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols, int old_colused);
void tbxncn(TableDescriptor* tp, int old_colused, const std::vector<std::uint16_t>& templ);
void tbxsiz(TableDescriptor* tp, int old_maxpar, int old_maxcols, int old_ncols, int old_rowlen,
            int old_colused);
void tbxscp(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd, int old_maxpar,
            int old_maxcols, int old_ncols, int old_rowlen, int old_colused);
// Row edits of a row-ordered table (tbxrows.cpp): rows first..last (clamped to 1..nrows) undefined;
// the rows from `row` on moved by n places (n < 0 deletes, n > 0 opens a gap); the cells of the
// given columns in one row undefined; two actual rows exchanged.
void tbxnll(TableDescriptor* tp, int first, int last);
void tbxsft(TableDescriptor* tp, int row, int n);
void tbxudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols, int row);
void tbxswp(TableDescriptor* tp, int row1, int row2);

// ---------------------------------------------------------------- row-ordered cells (tbxcolumn.cpp, tbxrow.cpp, tbxarray.cpp)
// Column access over actual rows first..last (buffer[k] and nullflag[k] belong to row first + k),
// row access of ncols columns of one actual row (an appended row when row = nrows + 1), and runs of
// array elements of one cell.  Only the first element of an array cell for column and row access.
void tbxcgb(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int first, int last);
void tbxcgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first, int last);
void tbxcgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first, int last);
void tbxcgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first, int last);
void tbxcgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first, int last);
void tbxcgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int maxch,
            int first, int last);
void tbxcpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last);
void tbxcpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first, int last);
void tbxcpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last);
void tbxcpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last);
void tbxcps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last);
void tbxcpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch, int first,
            int last);
void tbxrgb(TableDescriptor* tp, ColumnDescriptor* const* colptr, bool* buffer, bool* nullflag, int ncols,
            int row);
void tbxrgd(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* buffer, bool* nullflag, int ncols,
            int row);
void tbxrgr(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* buffer, bool* nullflag, int ncols,
            int row);
void tbxrgi(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* buffer, bool* nullflag, int ncols,
            int row);
void tbxrgs(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* buffer, bool* nullflag, int ncols,
            int row);
void tbxrgt(TableDescriptor* tp, ColumnDescriptor* const* colptr, std::string* buffer, bool* nullflag,
            int maxch, int ncols, int row);
void tbxrpb(TableDescriptor* tp, ColumnDescriptor* const* colptr, const bool* buffer, int ncols, int row);
void tbxrpd(TableDescriptor* tp, ColumnDescriptor* const* colptr, const double* buffer, int ncols, int row);
void tbxrpr(TableDescriptor* tp, ColumnDescriptor* const* colptr, const float* buffer, int ncols, int row);
void tbxrpi(TableDescriptor* tp, ColumnDescriptor* const* colptr, const int* buffer, int ncols, int row);
void tbxrps(TableDescriptor* tp, ColumnDescriptor* const* colptr, const short* buffer, int ncols, int row);
void tbxrpt(TableDescriptor* tp, ColumnDescriptor* const* colptr, const std::string* buffer, int maxch,
            int ncols, int row);
int tbxagb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool* buffer, int first, int count);
int tbxagd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double* buffer, int first, int count);
int tbxagr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float* buffer, int first, int count);
int tbxagi(TableDescriptor* tp, ColumnDescriptor* cp, int row, int* buffer, int first, int count);
int tbxags(TableDescriptor* tp, ColumnDescriptor* cp, int row, short* buffer, int first, int count);
int tbxagt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string* buffer, int maxch, int first,
           int count);
void tbxapb(TableDescriptor* tp, ColumnDescriptor* cp, int row, const bool* buffer, int first, int count);
void tbxapd(TableDescriptor* tp, ColumnDescriptor* cp, int row, const double* buffer, int first, int count);
void tbxapr(TableDescriptor* tp, ColumnDescriptor* cp, int row, const float* buffer, int first, int count);
void tbxapi(TableDescriptor* tp, ColumnDescriptor* cp, int row, const int* buffer, int first, int count);
void tbxaps(TableDescriptor* tp, ColumnDescriptor* cp, int row, const short* buffer, int first, int count);
void tbxapt(TableDescriptor* tp, ColumnDescriptor* cp, int row, const std::string* buffer, int maxch, int first,
            int count);
// count string elements from a FileCharOffset into text slots / from text slots.
void tbxgpt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t position, std::string* buffer, int maxch,
            int count);
void tbxppt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t position, const std::string* buffer,
            int maxch, int count);

}  // namespace tbl
#pragma GCC visibility pop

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
