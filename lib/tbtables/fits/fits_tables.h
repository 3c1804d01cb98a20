// The FITS back end of the table library: a table of type 14 is one HDU of a FITS file (an ASCII
// or binary table extension, or the primary header with keywords only), read and written through
// CFITSIO.  The core dispatches to these routines by table type.
//
// Conventions: row, column, card and element numbers count from 1; extension numbers count from 0
// (the primary header).  A text array buffer holds nelem strings.  Every failure raises a
// vos::Error through tbl::tb_error (a CFITSIO failure with the CFITSIO status as its code).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tbtables.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

// ---------------------------------------------------------------- errors
// Raises the CFITSIO status as a table-library error whose message is CFITSIO's message stack
// joined by blanks (the stack is left empty).  Does nothing when status is 0.
void tbferr(int status);

// ---------------------------------------------------------------- open, find, close, size
void tbfopn(TableDescriptor* tp);  // open the file and move to the table's HDU
// For type detection: opens the file of an existing table in its mode and reads its first n bytes;
// true with the file left open for tbfopn, false (nothing open) when the FITS library refuses it.
// tbfdrop closes such a file again when it is not to be used.
bool tbfhead(TableDescriptor* tp, unsigned char* head, long n);
void tbfdrop(TableDescriptor* tp);
// True while a structural change works on a copy of the table's file (the file itself untouched).
bool tbfchanging(const TableDescriptor* tp);
// The file the table's FITS unit has open (not known when none).
FileIdentity fits_file_identity(const TableDescriptor* tp);
// Moves to the HDU the descriptor's extension number / EXTNAME / EXTVER select; returns its
// extension number, or -2 when a search by name or version finds nothing.  extname gets the
// HDU's EXTNAME as written (empty when not read), extver its EXTVER (-1 when not read), hdutype
// 0 primary/image, 1 ASCII table, 2 binary table.
int tbffnd(TableDescriptor* tp, std::string& extname, int maxch, int& extver, int& hdutype);
void tbfclo(TableDescriptor* tp);  // close the file if open
void tbfdel(TableDescriptor* tp);  // delete the table's HDU, close the file and release tp
void tbfrsi(TableDescriptor* tp);  // read the HDU's sizes into the descriptor
void tbfwsi(TableDescriptor* tp);  // write nrows and ncols back (NAXIS2, TFIELDS)
int tbfsiz(TableDescriptor* tp);  // buffer size in chars (table parameter 32)

// ---------------------------------------------------------------- creating
void tbfnew(TableDescriptor* tp);  // create the binary-table extension of a prepared table
// File name without directory: root, then "." and the extension when there is one.
void tbfrot(std::string_view filename, std::string& rootname, int maxch);

// ---------------------------------------------------------------- columns
// Fills ncols column descriptors (allocated by the caller, in column order) from the header.
void tbfrcd(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols);
// Decode one binary-table / ASCII-table TFORM.
void tbftyb(std::string_view tform, std::string_view tdisp, double tscal, double tzero, int& storedtype, int& datatype,
            std::string& pformat, int maxch, int& nelem, int& length);
void tbftya(std::string_view tform, std::string_view tdisp, double tscal, double tzero, int& storedtype, int& datatype,
            std::string& pformat, int maxch, int& length);
void tbfdef(TableDescriptor* tp, ColumnDescriptor* cp);  // add a column to an open table
void tbftfo(int datatype, int printwidth, std::string_view printformat, std::string& tform,
            int maxch);  // ASCII-table TFORM of a new column
void tbfptf(std::string_view printformat, std::string& displayformat, int maxch);
void tbfnam(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view name);  // TTYPEn
void tbfnit(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view units);  // TUNITn
void tbffmt(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view printformat);  // TDISPn
void tbfwcd(TableDescriptor* tp, ColumnDescriptor* cp);  // name, units, format and scaling
void tbfscl(TableDescriptor* tp, ColumnDescriptor* cp);  // TSCALn / TZEROn when not 1 / 0

// ---------------------------------------------------------------- cells
// Read nelem elements of one cell from element `first`; return the number read.
int tbfagd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double* buffer, int first, int nelem);
int tbfagr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float* buffer, int first, int nelem);
int tbfagi(TableDescriptor* tp, ColumnDescriptor* cp, int row, int* buffer, int first, int nelem);
int tbfags(TableDescriptor* tp, ColumnDescriptor* cp, int row, short* buffer, int first, int nelem);
int tbfagb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool* buffer, int first, int nelem);
int tbfagt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string* buffer, int maxch, int first, int nelem);
// Write nelem elements into one cell from element `first`; nrows grows to at least row.
void tbfapd(TableDescriptor* tp, ColumnDescriptor* cp, int row, const double* buffer, int first, int nelem);
void tbfapr(TableDescriptor* tp, ColumnDescriptor* cp, int row, const float* buffer, int first, int nelem);
void tbfapi(TableDescriptor* tp, ColumnDescriptor* cp, int row, const int* buffer, int first, int nelem);
void tbfaps(TableDescriptor* tp, ColumnDescriptor* cp, int row, const short* buffer, int first, int nelem);
void tbfapb(TableDescriptor* tp, ColumnDescriptor* cp, int row, const bool* buffer, int first, int nelem);
void tbfapt(TableDescriptor* tp, ColumnDescriptor* cp, int row, const std::string* buffer, int maxch, int first,
            int nelem);

// ---------------------------------------------------------------- columns over consecutive rows
// The first element of one column in every table row first..last (buffer[k] and nullflag[k] for
// row first + k; a null flag is set where the value is undefined, or for text where it is empty or
// "INDEF"): what the cell routines give row after row, in one CFITSIO call per chunk of rows
// wherever the column allows.  Writes make nrows at least last.
void tbfcgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first, int last);
void tbfcgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first, int last);
void tbfcgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first, int last);
void tbfcgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first, int last);
void tbfcgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int maxch, int first,
            int last);
// One cell read as a Boolean by the column and row families: a logical column is read as an int,
// true exactly when it is 1 and null when undefined; any other column as the element family reads a
// Boolean, null when the cell is undefined.
void fits_bool_cell(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value, bool& null);
// Readies the table's rows in memory for reads of n rows of a numeric column cp (loading them now
// when the table and the column allow it); true when such a read then takes every value from memory
// and cannot fail part of the way, so that it may go straight into a caller's array.  Never raises.
bool fits_column_read_from_memory(TableDescriptor* tp, ColumnDescriptor* cp, long long n);
void tbfcpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first, int last);
void tbfcpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last);
void tbfcpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last);
void tbfcps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last);
void tbfcpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last);
void tbfcpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch, int first, int last);

// ---------------------------------------------------------------- rows and array dimensions
void tbfnll(TableDescriptor* tp, int firstrow, int lastrow);  // rows made undefined
void tbfudf(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols, int row);
void tbfsft(TableDescriptor* tp, int firstrow, int shift);  // shift rows down (+) or up (-)
void tbfchp(TableDescriptor* tp, int ndel);  // delete the last ndel rows
void tbfswp(TableDescriptor* tp, int row1, int row2);  // exchange the raw bytes of two rows
void tbfwer(TableDescriptor* tp, int oldrows, int newrows);  // fill new rows with undefined
void tbfiga(TableDescriptor* tp, ColumnDescriptor* cp, int& ndim, int* axlen, int maxdim);
void tbfisa(TableDescriptor* tp, ColumnDescriptor* cp, int ndim, const int* axlen);

// ---------------------------------------------------------------- header keywords by name
void tbfhpd(TableDescriptor* tp, std::string_view keyword, double value);
void tbfhpr(TableDescriptor* tp, std::string_view keyword, float value);
void tbfhpi(TableDescriptor* tp, std::string_view keyword, int value);
void tbfhpb(TableDescriptor* tp, std::string_view keyword, bool value);
void tbfhpt(TableDescriptor* tp, std::string_view keyword, std::string_view text);
double tbfhgd(TableDescriptor* tp, std::string_view keyword);
float tbfhgr(TableDescriptor* tp, std::string_view keyword);
int tbfhgi(TableDescriptor* tp, std::string_view keyword);
bool tbfhgb(TableDescriptor* tp, std::string_view keyword);
void tbfhgt(TableDescriptor* tp, std::string_view keyword, std::string& text, int maxch);
void tbfgcm(TableDescriptor* tp, std::string_view keyword, std::string& comment, int maxch);
void tbfpcm(TableDescriptor* tp, std::string_view keyword, std::string_view comment);
void tbffkw(TableDescriptor* tp, std::string_view keyword, int& parnum);  // 0 when absent

// ---------------------------------------------------------------- header cards by number, copy
// dtype: 1 Boolean, 2 text, 4 int, 6 real, 7 double.
void tbfanp(TableDescriptor* tp, std::string_view keyword, int dtype, std::string_view str, int& parnum);
void tbfpnp(TableDescriptor* tp, int parnum, std::string_view keyword, int dtype, std::string_view str);
void tbfgnp(TableDescriptor* tp, int parnum, std::string& keyword, int& dtype, std::string& value, std::string& comment,
            int maxch);
void tbfcal(TableDescriptor* itp, TableDescriptor* otp);  // copy header parameters of itp to otp
bool tbfres(std::string_view keyword);  // reserved FITS structure keyword?

// ---------------------------------------------------------------- a whole-table copy's FITS output
// What the core's table copy asks of a FITS output besides the routines above: the file's other
// open tables held while the copy writes it, whether a new extension can go after the old bytes, the
// error of a missing directory and room taken before the rows are written (fits_copy_output.cpp);
// rows built in memory in the form CFITSIO stores and written whole (fits_copy_rows.cpp).

// The other open tables of one FITS file, closed so that the file on disk holds everything they
// wrote, for a change that replaces or rewrites the file; reopened afterwards on the file the change
// left at the name it wrote by, at the same HDU (one lower when an HDU before theirs was deleted).
struct FitsHeldTable {
    TableDescriptor* tp = nullptr;
    int hdunum = 0;
    bool readwrite = false;
};
struct FitsHeldTables {
    std::vector<FitsHeldTable> tables;
    std::string name;  // the name the change writes the file by: the tables are reopened by it
    FileIdentity expected;  // the file they must find there (not checked when not known)
    bool active = false;
};
// Holds every open FITS table of the file at path except the copy's input (which may share the FITS
// library's handle of the file).  Raises when one of them cannot be closed whole; those closed are
// reopened then.
FitsHeldTables fits_hold_for_copy(const std::string& path, const TableDescriptor* input);
// True when a held table has extension extnum (0: the primary header) open.
bool fits_held_extension(const FitsHeldTables& held, int extnum);
// Reopens the held tables; one that cannot be reopened is left without a file (its next call
// reports it).  With report, the first failure is raised; a copy that is failing already passes
// false and keeps its own error.
void fits_resume_after_copy(FitsHeldTables& held, bool report);
// Whether CFITSIO, reading the headers of the FITS file at path, finds its last HDU ending exactly at
// length bytes: only then does a new extension go after the old bytes and leave them as they are.
// Never raises.
bool fits_ends_at(const std::string& path, long long length);
// Raises what creating a FITS file of that name raises when its directory is missing (the copy
// finds it missing before it would create the file).
[[noreturn]] void fits_refuse_missing_directory(const std::string& name);
// Room on the disk for the open table's file to grow by bytes, taken before its rows are written so
// that a full disk stops a copy first; raises the write error when there is none.
void fits_reserve_for_rows(TableDescriptor* tp, long long bytes);

// Where and how one column's cells are stored in the rows.
struct FitsRowCell {
    long offset = 0;  // of the cell's first byte in a row
    long repeat = 0;  // characters of a string column
    int typecode = 0;  // CFITSIO's type code of the column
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
// Starts a block of rows first..last; false when the table does not have those rows yet as CFITSIO
// sees it (the copy then writes the block column by column).
bool fits_rows_begin(TableDescriptor* tp, FitsRowBlock& w, int first, int last);
// Encodes column k (0-based) of every row of the block from the caller's values, as the column
// writes of the same values would store them.
void fits_rows_encode(FitsRowBlock& w, int k, const short* v);
void fits_rows_encode(FitsRowBlock& w, int k, const int* v);
void fits_rows_encode(FitsRowBlock& w, int k, const float* v);
void fits_rows_encode(FitsRowBlock& w, int k, const double* v);
void fits_rows_encode(FitsRowBlock& w, int k, const std::string* v, int maxch);
// Rows of the table library's own stored binary cells held in memory (a row-ordered input's block):
// nrows rows of row_bytes bytes one after another, numbers in the byte order little_endian says.
struct FitsRowSource {
    const unsigned char* bytes = nullptr;
    std::size_t row_bytes = 0;
    int nrows = 0;
    bool little_endian = false;
};
// One column of such rows: its type for callers (TY_*, a string of n characters -n), its elements
// per cell, the byte offset of its cell in a row, and the bytes a string cell holds.
struct FitsColumnSource {
    int datatype = 0;
    int nelem = 1;
    long offset = 0;
    std::size_t text_bytes = 0;
};
// Whether fits_rows_from_stored takes column k (0-based) from stored column col: a column of the
// same type, one element.
bool fits_rows_direct(const FitsRowBlock& w, int k, const FitsColumnSource& col);
// Encodes column k of every row of the block straight from stored rows holding the same rows: what
// reading the column in the copy's transfer type (its own type; short for a Boolean; texts cut to
// maxch) and encoding that gives.
void fits_rows_from_stored(FitsRowBlock& w, int k, const FitsRowSource& rows, const FitsColumnSource& col, int maxch);
// Writes the block's rows to the table.
void fits_rows_write(TableDescriptor* tp, FitsRowBlock& w);

}  // namespace tbl
#pragma GCC visibility pop
