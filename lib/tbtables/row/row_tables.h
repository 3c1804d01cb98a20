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
void tbxnew(TableDescriptor* tp);  // creates a row-ordered table's file: records, undefined-row template, size record
std::int64_t tbxoff(TableDescriptor* tp, int row);  // FileCharOffset of the start of a row
void tbxwer(TableDescriptor* tp, int row);  // extends a row-ordered table to row rows of undefined values
void tbxwnc(
    TableDescriptor* tp, const std::vector<ColumnDescriptor*>& colptr, int ncols,
    int old_colused);  // new columns: their undefined values in the template, their records, existing rows filled
void tbxncn(
    TableDescriptor* tp, int old_colused,
    const std::vector<std::uint16_t>& templ);  // fills the new columns' part of every existing row from the template
void tbxsiz(TableDescriptor* tp, int old_maxpar, int old_maxcols, int old_ncols,
            int old_rowlen,  // rebuilds a row-ordered file after its sizes changed (when it must)
            int old_colused);
void tbxscp(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd,
            int old_maxpar,  // copies a row-ordered table into a rebuilt file in the new layout
            int old_maxcols, int old_ncols, int old_rowlen, int old_colused);
// Row edits of a row-ordered table (tbxrows.cpp): rows first..last (clamped to 1..nrows) undefined;
// the rows from `row` on moved by n places (n < 0 deletes, n > 0 opens a gap); the cells of the
// given columns in one row undefined; two actual rows exchanged.
void tbxnll(TableDescriptor* tp, int first, int last);  // undefines rows first..last
void tbxsft(TableDescriptor* tp, int row, int n);  // shifts rows from row by n places
void tbxudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols,
            int row);  // undefines the given cells of one row
void tbxswp(TableDescriptor* tp, int row1, int row2);  // exchanges two rows

// ---------------------------------------------------------------- row-ordered cells (tbxcolumn.cpp, tbxrow.cpp, tbxarray.cpp)
// Column access over actual rows first..last (buffer[k] and nullflag[k] belong to row first + k),
// row access of ncols columns of one actual row (an appended row when row = nrows + 1), and runs of
// array elements of one cell.  Only the first element of an array cell for column and row access.
void tbxcgb(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int first,
            int last);  // column get, Boolean
void tbxcgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first,
            int last);  // column get, double
void tbxcgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first,
            int last);  // column get, real
void tbxcgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first,
            int last);  // column get, int
void tbxcgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first,
            int last);  // column get, short
void tbxcgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag,
            int maxch,  // column get, text
            int first, int last);
void tbxcpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last);  // column put, Boolean
void tbxcpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first,
            int last);  // column put, double
void tbxcpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last);  // column put, real
void tbxcpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last);  // column put, int
void tbxcps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last);  // column put, short
void tbxcpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch,
            int first,  // column put, text
            int last);
void tbxrgb(TableDescriptor* tp, ColumnDescriptor* const* colptr, bool* buffer, bool* nullflag,
            int ncols,  // row get, Boolean
            int row);
void tbxrgd(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* buffer, bool* nullflag,
            int ncols,  // row get, double
            int row);
void tbxrgr(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* buffer, bool* nullflag,
            int ncols,  // row get, real
            int row);
void tbxrgi(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* buffer, bool* nullflag,
            int ncols,  // row get, int
            int row);
void tbxrgs(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* buffer, bool* nullflag,
            int ncols,  // row get, short
            int row);
void tbxrgt(TableDescriptor* tp, ColumnDescriptor* const* colptr, std::string* buffer, bool* nullflag,  // row get, text
            int maxch, int ncols, int row);
void tbxrpb(TableDescriptor* tp, ColumnDescriptor* const* colptr, const bool* buffer, int ncols,
            int row);  // row put, Boolean
void tbxrpd(TableDescriptor* tp, ColumnDescriptor* const* colptr, const double* buffer, int ncols,
            int row);  // row put, double
void tbxrpr(TableDescriptor* tp, ColumnDescriptor* const* colptr, const float* buffer, int ncols,
            int row);  // row put, real
void tbxrpi(TableDescriptor* tp, ColumnDescriptor* const* colptr, const int* buffer, int ncols,
            int row);  // row put, int
void tbxrps(TableDescriptor* tp, ColumnDescriptor* const* colptr, const short* buffer, int ncols,
            int row);  // row put, short
void tbxrpt(TableDescriptor* tp, ColumnDescriptor* const* colptr, const std::string* buffer,
            int maxch,  // row put, text
            int ncols, int row);
// Row get and put straight from and into a C caller's arrays (row: the table row; null flags as
// ints, none when null; texts as byte strings of maxch + 1).  tbxrg_into and tbxrg_texts_into
// return false, having stored and raised nothing, where tbxrg* must do the read (a row the file
// does not hold whole, a column of no valid type; for texts, a column not of strings).
// tbxrp_texts writes as tbxrpt does, for columns that tbxrp_ready finds all of a valid type.
bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* values, int* nullflags, int ncols,
                int row);
bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* values, int* nullflags, int ncols,
                int row);
bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* values, int* nullflags, int ncols, int row);
bool tbxrg_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* values, int* nullflags, int ncols,
                int row);
bool tbxrg_texts_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, char* const* texts, int* nullflags,
                      int maxch, int ncols, int row);
bool tbxrp_ready(ColumnDescriptor* const* colptr, int ncols);
void tbxrp_texts(TableDescriptor* tp, ColumnDescriptor* const* colptr, const char* const* texts, int maxch, int ncols,
                 int row);
int tbxagb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool* buffer, int first,
           int count);  // array get, Boolean
int tbxagd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double* buffer, int first,
           int count);  // array get, double
int tbxagr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float* buffer, int first, int count);  // array get, real
int tbxagi(TableDescriptor* tp, ColumnDescriptor* cp, int row, int* buffer, int first, int count);  // array get, int
int tbxags(TableDescriptor* tp, ColumnDescriptor* cp, int row, short* buffer, int first,
           int count);  // array get, short
int tbxagt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string* buffer, int maxch,
           int first,  // array get, text
           int count);
void tbxapb(TableDescriptor* tp, ColumnDescriptor* cp, int row, const bool* buffer, int first,
            int count);  // array put, Boolean
void tbxapd(TableDescriptor* tp, ColumnDescriptor* cp, int row, const double* buffer, int first,
            int count);  // array put, double
void tbxapr(TableDescriptor* tp, ColumnDescriptor* cp, int row, const float* buffer, int first,
            int count);  // array put, real
void tbxapi(TableDescriptor* tp, ColumnDescriptor* cp, int row, const int* buffer, int first,
            int count);  // array put, int
void tbxaps(TableDescriptor* tp, ColumnDescriptor* cp, int row, const short* buffer, int first,
            int count);  // array put, short
void tbxapt(TableDescriptor* tp, ColumnDescriptor* cp, int row, const std::string* buffer, int maxch,
            int first,  // array put, text
            int count);
// count string elements from a FileCharOffset into text slots / from text slots.
void tbxgpt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t position, std::string* buffer,
            int maxch,  // reads count string elements
            int count);
void tbxppt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t position,
            const std::string* buffer,  // writes count string elements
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
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, int* buffer, bool* nullflag);
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, float* buffer,
                      bool* nullflag);
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, double* buffer,
                      bool* nullflag);
void tbx_block_column(const TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, std::string* buffer,
                      bool* nullflag, int maxch);

}  // namespace tbl
