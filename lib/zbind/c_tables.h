/* The table library's C call interface: one entry point per table routine, usable from C and C++.
 *
 * Every entry point clears the error state, calls its table routine with errors trapped, records a
 * trapped error for c_iraferr()/c_iraferrmsg() and converts its string results back into the
 * caller's buffers.  Strings go in as NUL-terminated byte strings; a string result is cut at the
 * maxch given (the caller's buffer holds maxch + 1 bytes).  After a failed call a result is
 * undefined: read c_iraferr() before using it.
 *
 * Handles are opaque pointers, valid from c_tbtopn (or the column call that returned them) until
 * c_tbtclo of their table.  A null table or column handle (also one inside an array of columns) is
 * refused with error 1 naming the entry point.  Booleans are ints, 0 or 1. */
#ifndef MIRN_C_TABLES_H
#define MIRN_C_TABLES_H

#include "zbind.h" /* c_irafinit, c_iraferr, c_iraferrmsg, c_pusherr, c_poperr */

#ifdef __cplusplus
extern "C" {
#endif
/* The libraries are built with hidden visibility; the names declared here are their interface. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

typedef struct c_table_handle* c_table; /* an open (or prepared) table */
typedef struct c_column_handle* c_column; /* one column of a table */
typedef struct c_colsel_handle* c_colsel; /* a column selector entry */

/* Codes a caller passes.  I/O modes of c_tbtopn: */
enum {
    C_TBL_READ_ONLY = 1,
    C_TBL_READ_WRITE = 2,
    C_TBL_NEW_FILE = 5,
    C_TBL_TEMP_FILE = 6,
    C_TBL_NEW_COPY = 7 /* a new table with the template's columns */
};

/* Table types (parameter C_TBL_WHTYPE) and subtypes (C_TBL_SUBTYPE). */
enum {
    C_TBL_TYPE_S_ROW = 11, /* row-ordered binary */
    C_TBL_TYPE_S_COL = 12, /* column-ordered binary */
    C_TBL_TYPE_TEXT = 13,
    C_TBL_TYPE_FITS = 14,
    C_TBL_SUBTYPE_UNKNOWN = 1000,
    C_TBL_SUBTYPE_SIMPLE_TEXT = 1301,
    C_TBL_SUBTYPE_EXPLICIT_TEXT = 1302,
    C_TBL_SUBTYPE_ASCII = 1401,
    C_TBL_SUBTYPE_BINTABLE = 1402,
    C_TBL_SUBTYPE_IMAGE = 1403
};

/* Table parameters of c_tbpset (1 to 9, 31, 32) and c_tbpsta (all). */
enum {
    C_TBL_ROWLEN = 1,
    C_TBL_INCR_ROWLEN = 2,
    C_TBL_ALLROWS = 3,
    C_TBL_INCR_ALLROWS = 4,
    C_TBL_WHTYPE = 5,
    C_TBL_MAXPAR = 6,
    C_TBL_MAXCOLS = 7,
    C_TBL_ROWLEN_CHAR = 8,
    C_TBL_SUBTYPE = 9,
    C_TBL_NROWS = 21,
    C_TBL_NCOLS = 22,
    C_TBL_ROWLEN_USED = 23,
    C_TBL_NPAR = 24,
    C_TBL_ROWLEN_CHAR_USED = 25,
    C_TBL_VERSION = 26,
    C_TBL_ADVICE = 31,
    C_TBL_BUFSIZE = 32,
    C_TBL_DATA_SIZE = 34
};

/* Column parameters of c_tbcigi and c_tbcigt. */
enum {
    C_TBL_COL_NAME = 41,
    C_TBL_COL_UNITS = 42,
    C_TBL_COL_FMT = 43,
    C_TBL_COL_DATATYPE = 44,
    C_TBL_COL_NUMBER = 45,
    C_TBL_COL_FMTLEN = 46,
    C_TBL_COL_LENDATA = 47
};

/* Column data types (also the types of header parameters from c_tbhgnp); a string column of at most
 * N characters has the type -N. */
enum {
    C_TBL_TY_BOOL = 1,
    C_TBL_TY_CHAR = 2, /* old files only */
    C_TBL_TY_SHORT = 3,
    C_TBL_TY_INT = 4,
    C_TBL_TY_REAL = 6,
    C_TBL_TY_DOUBLE = 7
};

/* Undefined values: a read of a null number cell gives the one of the type read; writing it
 * makes the cell null. */
#define C_INDEFD 1.6e308
#define C_INDEFR 1.6e38f
#define C_INDEFI (-2147483647)
#define C_INDEFS (-32767)

/* Error codes of c_iraferr() after a failing call, with the calls that give them.  Any other code
 * is a status of the FITS library, given with that library's message; 99 is a failure that came
 * without a code. */
enum {
    C_TBL_ERR_GENERAL = 1, /* any call: bad names and values, missing or damaged files, selectors,
                                       sizes, syntax, null handles, out of memory, write errors, ... */
    C_TBL_ERR_IOMODE = 2, /* c_tbtopn with an I/O mode not listed above */
    C_TBL_ERR_READONLY = 3, /* a write of any kind (cells, rows, columns, header parameters, size,
                                       c_tbtflu) to a table opened read-only */
    C_TBL_ERR_TYPE_AFTER_OPEN = 31, /* c_tbpset of C_TBL_WHTYPE after c_tbtcre or on an opened table */
    C_TBL_ERR_NOT_OPEN = 32, /* c_tbtflu, c_tbpset of C_TBL_ADVICE, c_tbpsta of C_TBL_BUFSIZE and
                                       header-parameter writes on a table not yet created */
    C_TBL_ERR_BAD_SET_PARAM = 33, /* c_tbpset with an unknown parameter code */
    C_TBL_ERR_BAD_GET_PARAM = 34, /* c_tbpsta, c_tbcigi or c_tbcigt with an unknown parameter code */
    C_TBL_ERR_BAD_DATATYPE = 42, /* c_tbcdef, c_tbcdef1 with a bad data type or a string too wide */
    C_TBL_ERR_BEYOND_EOF = 51, /* a read of cells or rows past the last row (c_tbegt*, c_tbcgt*, ...) */
    C_TBL_ERR_PARAM_NOT_FOUND = 61, /* c_tbhgt* of a missing keyword; c_tbhpt* of one not yet there (add
                                       it with c_tbhad*), on binary and text tables.  On a FITS table
                                       c_tbhgt* of a missing keyword gives the FITS library's status
                                       202 instead, its message naming the keyword (and c_tbhpt* adds
                                       a missing keyword) */
    C_TBL_ERR_PUT_COMMENT = 62, /* c_tbhptt of COMMENT or HISTORY (use c_tbhadt) */
    C_TBL_ERR_NUMERIC_COMMENT = 63, /* c_tbhadd, c_tbhadr, c_tbhadi, c_tbhadb (and the c_tbhpt* of them)
                                       of a number or Boolean as COMMENT or HISTORY */
    /* Kept for programs that name them; no call gives them (the checks at open come first). */
    C_TBL_ERR_TABLE_TYPE = 81, /* never given: table type not one of 11 to 14 */
    C_TBL_ERR_EMPTY_FILE = 83 /* never given: binary table file without a size record */
};

/* Fixed bounds of some string results, in characters (the buffers need one byte more). */
enum {
    C_TB_COLTEXT = 79, /* column name, units and print format of c_tbcinf; slots of c_tbcdef/c_tbcfnd */
    C_TB_KEYWORD = 8, /* keyword of c_tbhgnp */
    C_TB_PARVALUE = 80 /* value of c_tbhgnp */
};

/* ---- open, create, close, names */
c_table c_tbtopn(const char* name, int iomode, c_table tmpl);
void c_tbtcre(c_table table);
void c_tbtclo(c_table table);
void c_tbtflu(c_table table);
void c_tbtchs(c_table table, int maxpar, int maxcols, int rowlen, int allrows);
void c_tbtnam(c_table table, char* name, int maxch);
void c_tbtext(const char* inname, char* outname, int maxch);
int c_tbtacc(const char* name);
int c_tbparse(const char* tablename, char* filename, char* brackets, int maxch, int* hdu);
void c_tbsirow(c_table table, int selrow, int* row);

/* ---- table parameters */
void c_tbpset(c_table table, int param, int value);
int c_tbpsta(c_table table, int param);

/* ---- columns: definition, lookup, information.  names/units/formats are arrays of ncols strings;
 * each is cut at C_TB_COLTEXT characters. */
void c_tbcdef(c_table table, c_column* columns, const char* const* names, const char* const* units,
              const char* const* formats, const int* types, const int* lengths, int ncols);
void c_tbcdef1(c_table table, c_column* column, const char* name, const char* units, const char* format, int type,
               int nelem);
void c_tbcfnd(c_table table, const char* const* names, c_column* columns, int ncols);
void c_tbcfnd1(c_table table, const char* name, c_column* column);
/* name, units and format each need room for C_TB_COLTEXT + 1 bytes. */
void c_tbcinf(c_column column, int* number, char* name, char* units, char* format, int* type, int* nelem, int* width);
int c_tbcigi(c_column column, int param);
void c_tbcigt(c_column column, int param, char* text, int maxch);
void c_tbcnam(c_table table, c_column column, const char* name);
void c_tbcfmt(c_table table, c_column column, const char* format);
void c_tbcnit(c_table table, c_column column, const char* units);
c_column c_tbcnum(c_table table, int number);
c_colsel c_tbcdes(c_table table, c_column column);

/* ---- single elements */
void c_tbegtb(c_table table, c_column column, int row, int* value);
void c_tbegtd(c_table table, c_column column, int row, double* value);
void c_tbegtr(c_table table, c_column column, int row, float* value);
void c_tbegti(c_table table, c_column column, int row, int* value);
void c_tbegts(c_table table, c_column column, int row, short* value);
void c_tbegtt(c_table table, c_column column, int row, char* text, int maxch);
void c_tbeptb(c_table table, c_column column, int row, int value);
void c_tbeptd(c_table table, c_column column, int row, double value);
void c_tbeptr(c_table table, c_column column, int row, float value);
void c_tbepti(c_table table, c_column column, int row, int value);
void c_tbepts(c_table table, c_column column, int row, short value);
void c_tbeptt(c_table table, c_column column, int row, const char* text);

/* ---- columns over rows firstrow..lastrow: values[k] and nullflags[k] belong to the k-th row of the
 * range (lastrow - firstrow + 1 slots; none when lastrow < firstrow); texts are that many buffers of
 * maxch + 1 bytes.  Null flags and Booleans are ints, 0 or 1.  A null values or texts array (with
 * slots) is refused with error 1; a null nullflags array is allowed (the flags are not returned). */
void c_tbcgtb(c_table table, c_column column, int* values, int* nullflags, int firstrow, int lastrow);
void c_tbcgtd(c_table table, c_column column, double* values, int* nullflags, int firstrow, int lastrow);
void c_tbcgtr(c_table table, c_column column, float* values, int* nullflags, int firstrow, int lastrow);
void c_tbcgti(c_table table, c_column column, int* values, int* nullflags, int firstrow, int lastrow);
void c_tbcgts(c_table table, c_column column, short* values, int* nullflags, int firstrow, int lastrow);
void c_tbcgtt(c_table table, c_column column, char** texts, int* nullflags, int maxch, int firstrow, int lastrow);
void c_tbcptb(c_table table, c_column column, const int* values, int firstrow, int lastrow);
void c_tbcptd(c_table table, c_column column, const double* values, int firstrow, int lastrow);
void c_tbcptr(c_table table, c_column column, const float* values, int firstrow, int lastrow);
void c_tbcpti(c_table table, c_column column, const int* values, int firstrow, int lastrow);
void c_tbcpts(c_table table, c_column column, const short* values, int firstrow, int lastrow);
void c_tbcptt(c_table table, c_column column, const char* const* texts, int maxch, int firstrow, int lastrow);

/* ---- rows: the first element of ncols columns (columns[k]; none may be null) of one row; values[k]
 * and nullflags[k] belong to columns[k].  Writing row nrows + 1 appends it. */
void c_tbrgtb(c_table table, const c_column* columns, int* values, int* nullflags, int ncols, int row);
void c_tbrgtd(c_table table, const c_column* columns, double* values, int* nullflags, int ncols, int row);
void c_tbrgtr(c_table table, const c_column* columns, float* values, int* nullflags, int ncols, int row);
void c_tbrgti(c_table table, const c_column* columns, int* values, int* nullflags, int ncols, int row);
void c_tbrgts(c_table table, const c_column* columns, short* values, int* nullflags, int ncols, int row);
void c_tbrgtt(c_table table, const c_column* columns, char** texts, int* nullflags, int maxch, int ncols, int row);
void c_tbrptb(c_table table, const c_column* columns, const int* values, int ncols, int row);
void c_tbrptd(c_table table, const c_column* columns, const double* values, int ncols, int row);
void c_tbrptr(c_table table, const c_column* columns, const float* values, int ncols, int row);
void c_tbrpti(c_table table, const c_column* columns, const int* values, int ncols, int row);
void c_tbrpts(c_table table, const c_column* columns, const short* values, int ncols, int row);
void c_tbrptt(c_table table, const c_column* columns, const char* const* texts, int maxch, int ncols, int row);

/* ---- array cells: nelem elements of one cell from element first.  Reads return the number of
 * elements read (0 when first lies past the cell); a write past the end of the cell is refused with
 * error 1 and writes nothing. */
int c_tbagtb(c_table table, c_column column, int row, int* values, int first, int nelem);
int c_tbagtd(c_table table, c_column column, int row, double* values, int first, int nelem);
int c_tbagtr(c_table table, c_column column, int row, float* values, int first, int nelem);
int c_tbagti(c_table table, c_column column, int row, int* values, int first, int nelem);
int c_tbagts(c_table table, c_column column, int row, short* values, int first, int nelem);
int c_tbagtt(c_table table, c_column column, int row, char** texts, int maxch, int first, int nelem);
void c_tbaptb(c_table table, c_column column, int row, const int* values, int first, int nelem);
void c_tbaptd(c_table table, c_column column, int row, const double* values, int first, int nelem);
void c_tbaptr(c_table table, c_column column, int row, const float* values, int first, int nelem);
void c_tbapti(c_table table, c_column column, int row, const int* values, int first, int nelem);
void c_tbapts(c_table table, c_column column, int row, const short* values, int first, int nelem);
void c_tbaptt(c_table table, c_column column, int row, const char* const* texts, int maxch, int first, int nelem);

/* ---- header parameters */
int c_tbhgtb(c_table table, const char* keyword);
double c_tbhgtd(c_table table, const char* keyword);
int c_tbhgti(c_table table, const char* keyword);
float c_tbhgtr(c_table table, const char* keyword);
void c_tbhgtt(c_table table, const char* keyword, char* text, int maxch);
void c_tbhadb(c_table table, const char* keyword, int value);
void c_tbhadd(c_table table, const char* keyword, double value);
void c_tbhadi(c_table table, const char* keyword, int value);
void c_tbhadr(c_table table, const char* keyword, float value);
void c_tbhadt(c_table table, const char* keyword, const char* text);
void c_tbhptb(c_table table, const char* keyword, int value);
void c_tbhptd(c_table table, const char* keyword, double value);
void c_tbhpti(c_table table, const char* keyword, int value);
void c_tbhptr(c_table table, const char* keyword, float value);
void c_tbhptt(c_table table, const char* keyword, const char* text);
void c_tbhcal(c_table itable, c_table otable);
/* keyword needs room for C_TB_KEYWORD + 1 bytes, value for C_TB_PARVALUE + 1. */
void c_tbhgnp(c_table table, int number, char* keyword, int* type, char* value);
void c_tbhgcm(c_table table, const char* keyword, char* comment, int maxch);
void c_tbhpcm(c_table table, const char* keyword, const char* comment);

/* ---- row copy and whole-row edits.  Rows count through the row selector. */
void c_tbrcpy(c_table itable, c_table otable, int irow, int orow);
void c_tbrcsc(c_table itable, c_table otable, const c_column* icolumns, const c_column* ocolumns, int irow, int orow,
              int ncols);
void c_tbrswp(c_table table, int row1, int row2);
void c_tbrdel(c_table table, int firstrow, int lastrow);
void c_tbrnll(c_table table, int firstrow, int lastrow);
void c_tbrudf(c_table table, const c_column* columns, int ncols, int row);

/* ---- whole tables: copy, rename, delete, sort an index of row numbers by columns (fold: 1 to
 * compare texts without regard to case), copy a FITS primary header (copied: 1 when it was). */
void c_tbtcpy(const char* inname, const char* outname);
void c_tbtdel(const char* name);
void c_tbtren(const char* oldname, const char* newname);
void c_tbfpri(const char* inname, const char* outname, int* copied);
void c_tbtsrt(c_table table, int ncols, const c_column* columns, int fold, int nindex, int* index);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
