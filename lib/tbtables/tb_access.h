// Column, row and array access: the generic families over every table type.
//   - column get/put: one column over rows firstrow..lastrow (as the caller sees them, through the
//     row selector); buffer[k] and nullflag[k] belong to the k-th row of the range;
//   - row get/put: the first element of numcols columns of one row; buffer[k] and nullflag[k]
//     belong to colptr[k];
//   - array get/put: nelem consecutive elements of one cell from element `first`.
// Reads set nullflag true where the value is undefined.  Text members carry lenstring/maxch, the
// longest text of one slot.  They dispatch by table type to the row-ordered, column-ordered, text
// and FITS back ends.
#pragma once

#include <string>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

void tbcgtb(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int firstrow, int lastrow);
void tbcgtd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int firstrow, int lastrow);
void tbcgtr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int firstrow, int lastrow);
void tbcgti(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int firstrow, int lastrow);
void tbcgts(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int firstrow, int lastrow);
void tbcgtt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int lenstring, int firstrow,
            int lastrow);
void tbcptb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int firstrow, int lastrow);
void tbcptd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int firstrow, int lastrow);
void tbcptr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int firstrow, int lastrow);
void tbcpti(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int firstrow, int lastrow);
void tbcpts(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int firstrow, int lastrow);
void tbcptt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int lenstring, int firstrow,
            int lastrow);

void tbrgtb(TableDescriptor* tp, ColumnDescriptor* const* colptr, bool* buffer, bool* nullflag, int numcols, int row);
void tbrgtd(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* buffer, bool* nullflag, int numcols, int row);
void tbrgtr(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* buffer, bool* nullflag, int numcols, int row);
void tbrgti(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* buffer, bool* nullflag, int numcols, int row);
void tbrgts(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* buffer, bool* nullflag, int numcols, int row);
void tbrgtt(TableDescriptor* tp, ColumnDescriptor* const* colptr, std::string* buffer, bool* nullflag, int lenstring,
            int numcols, int row);
void tbrptb(TableDescriptor* tp, ColumnDescriptor* const* colptr, const bool* buffer, int numcols, int row);
void tbrptd(TableDescriptor* tp, ColumnDescriptor* const* colptr, const double* buffer, int numcols, int row);
void tbrptr(TableDescriptor* tp, ColumnDescriptor* const* colptr, const float* buffer, int numcols, int row);
void tbrpti(TableDescriptor* tp, ColumnDescriptor* const* colptr, const int* buffer, int numcols, int row);
void tbrpts(TableDescriptor* tp, ColumnDescriptor* const* colptr, const short* buffer, int numcols, int row);
void tbrptt(TableDescriptor* tp, ColumnDescriptor* const* colptr, const std::string* buffer, int lenstring, int numcols,
            int row);

// Rows of a row-ordered table straight from and into a C caller's arrays: values of the caller's
// type, null flags as ints (none when null), texts as byte strings with room for maxch + 1.  The
// checks of the row come first and raise as tbrgt* and tbrpt* raise them.  Then false where those
// routines must do the call (another table type, a column of no valid type, a row the file does
// not hold whole; for a read of texts, a column not of strings): a read has stored nothing, a write
// has written no cell (the row made as tbrptt makes it, which it then finds made).  A read stores
// nothing until the whole span of the cells is read, so it cannot fail part of the way.
bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, double* values, int* nullflags, int numcols,
                int row);
bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, float* values, int* nullflags, int numcols,
                int row);
bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, int* values, int* nullflags, int numcols,
                int row);
bool tbrgt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, short* values, int* nullflags, int numcols,
                int row);
bool tbrgtt_into(TableDescriptor* tp, ColumnDescriptor* const* colptr, char* const* texts, int* nullflags,
                 int lenstring, int numcols, int row);
bool tbrptt_from(TableDescriptor* tp, ColumnDescriptor* const* colptr, const char* const* texts, int lenstring,
                 int numcols, int row);

// Whether a column read of n rows may go straight into the caller's array, because it cannot fail
// part of the way: binary and text tables always; a FITS table when its rows are held in memory
// (loaded now where the table allows) and the column's values convert without failing.  Never raises.
bool column_read_in_place(TableDescriptor* tp, ColumnDescriptor* cp, long long n);

// Array reads return the number of elements read (0 when first lies past the cell).
int tbagtb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool* buffer, int first, int nelem);
int tbagtd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double* buffer, int first, int nelem);
int tbagtr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float* buffer, int first, int nelem);
int tbagti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int* buffer, int first, int nelem);
int tbagts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short* buffer, int first, int nelem);
int tbagtt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string* buffer, int maxch, int first, int nelem);
// Array writes refuse a run past the end of the cell before anything is written.
void tbaptb(TableDescriptor* tp, ColumnDescriptor* cp, int row, const bool* buffer, int first, int nelem);
void tbaptd(TableDescriptor* tp, ColumnDescriptor* cp, int row, const double* buffer, int first, int nelem);
void tbaptr(TableDescriptor* tp, ColumnDescriptor* cp, int row, const float* buffer, int first, int nelem);
void tbapti(TableDescriptor* tp, ColumnDescriptor* cp, int row, const int* buffer, int first, int nelem);
void tbapts(TableDescriptor* tp, ColumnDescriptor* cp, int row, const short* buffer, int first, int nelem);
void tbaptt(TableDescriptor* tp, ColumnDescriptor* cp, int row, const std::string* buffer, int maxch, int first,
            int nelem);

}  // namespace tbl
#pragma GCC visibility pop
