// The table library's shared records and codes: the table and column descriptors, the type, mode
// and data-type codes, and the error convention.  Every back end and the call interface include it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vos.h"

namespace vos {
struct BinaryFile;
}

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

// ---------------------------------------------------------------- codes
enum TableType { TBL_TYPE_S_ROW = 11, TBL_TYPE_S_COL = 12, TBL_TYPE_TEXT = 13, TBL_TYPE_FITS = 14 };
enum TableSubtype {
    TBL_SUBTYPE_UNKNOWN = 1000,
    TBL_SUBTYPE_SIMPLE_TEXT = 1301,
    TBL_SUBTYPE_EXPLICIT_TEXT = 1302,
    TBL_SUBTYPE_ASCII = 1401,
    TBL_SUBTYPE_BINTABLE = 1402,
    TBL_SUBTYPE_IMAGE = 1403,
};
enum TableIoMode { READ_ONLY = 1, READ_WRITE = 2, NEW_FILE = 5, TEMP_FILE = 6, NEW_COPY = 7 };
// ColumnDataType: these codes, or -N for a string of at most N characters (2 only in old files).
enum ColumnDataType { TY_BOOL = 1, TY_CHAR = 2, TY_SHORT = 3, TY_INT = 4, TY_REAL = 6, TY_DOUBLE = 7 };

inline constexpr int SZ_FNAME = 255;  // table names, expanded names, EXTNAME
inline constexpr int SZ_COLNAME = 79;  // column names, units, print formats
inline constexpr int SZ_LINE = 1023;  // selector texts, long work texts
inline constexpr int kMaxStringColumn = 1022;

// TableErrorCode values with a meaning of their own.
enum TableErrorCode {
    ERR_GENERAL = 1,
    ERR_IOMODE = 2,
    ERR_READONLY = 3,
    ERR_TYPE_AFTER_OPEN = 31,
    ERR_NOT_OPEN = 32,
    ERR_BAD_SET_PARAM = 33,
    ERR_BAD_GET_PARAM = 34,
    ERR_BAD_DATATYPE = 42,
    ERR_BEYOND_EOF = 51,
    ERR_PARAM_NOT_FOUND = 61,
    ERR_PUT_COMMENT = 62,
    ERR_NUMERIC_COMMENT = 63,
    ERR_TABLE_TYPE = 81,
    ERR_DATATYPE_OP = 82,
    ERR_EMPTY_FILE = 83,
    ERR_EOF_COLUMNS = 84,
};

// ---------------------------------------------------------------- descriptors
struct RowSet;  // selected rows (row sets)
struct ColumnSelectorDescriptor;  // one selected column (column selectors)
struct TextColumnBuffer;  // a text table's column held in memory
struct TextKeywordSlots;  // a text table's keyword lines
struct FitsUnit;  // an open FITS file (the FITS back end's own record)

// One column.  Lengths and offsets are in chars (16-bit units).
struct ColumnDescriptor {
    int colnum = 0;  // position from 1; for FITS also the FITS column number
    int offset = 0;  // first char of the column within a row (column-ordered: see that back end)
    int length = 0;  // chars of all elements in a row: element length x nelem
    int datatype = 0;  // ColumnDataType as callers see it
    int stored_type = 0;  // as stored; differs only for scaled FITS columns
    int nelem = 0;  // elements per cell, at least 1
    double scale = 1.0;
    double zero = 0.0;
    std::string name;  // at most 79 characters, case kept
    std::string units;  // at most 79 characters
    std::string format;  // at most 79 characters, starting with '%'
    TextColumnBuffer* text = nullptr;  // text tables: the column's cells in memory
};

// What a file is, whatever names lead to it later: its device and inode, taken when it was opened.
struct FileIdentity {
    std::uint64_t dev = 0, ino = 0;
    bool known = false;
    bool operator==(const FileIdentity& o) const { return known && o.known && dev == o.dev && ino == o.ino; }
};

// One open (or prepared) table.  Created by tbtopn, released by tbtclo.
struct TableDescriptor {
    vos::BinaryFile* file = nullptr;  // binary tables (and the text back end's file while reading)
    FitsUnit* fits = nullptr;  // FITS tables
    std::string name;  // file name without the bracket part (may gain ".tab")
    // The host name of the table's file: it leads through the directory held open since the table
    // was opened (place), so rewrites reach the file opened whatever becomes of the directory's path.
    std::string expanded_name;
    vos::HeldPlace place;
    int type = 0;  // TableType
    int subtype = TBL_SUBTYPE_UNKNOWN;
    int npar = 0;
    int maxpar = 5;
    int nrows = 0;
    int written_rows = 0;  // binary tables: the row count of the size record last written whole
    // Binary tables: that size record's bytes and the open file it went to.
    std::array<unsigned char, 48> written_size_record{};
    const vos::BinaryFile* written_size_file = nullptr;
    int allrows = 100;
    int ncols = 0;
    int maxcols = 5;
    int colused = 0;
    int rowlen = 0;
    int version = 3;
    std::int64_t data_start = 0;  // FileCharOffset of the first data char (binary files)
    int iomode = 0;  // TableIoMode
    bool open = false;
    bool readonly = false;
    bool modified = false;
    bool fits_row_valid = false;  // FITS back end: its undefined-row buffer is valid
    std::vector<std::uint16_t> row_template;  // UndefinedRowTemplate (rowlen chars) / FITS row buffer
    std::vector<ColumnDescriptor*> columns;  // maxcols slots; [0..ncols-1] are columns 1..ncols
    int extnum = -1;  // HDU number from the table name, -1 when none
    int extver = -1;  // EXTVER from the table name, -1 when none
    bool overwrite = false;
    std::string extname;  // EXTNAME from the table name (FITS: the file's spelling)
    bool row_selector = false;
    int selected_rows = 0;
    RowSet* rowset = nullptr;
    bool column_selector = false;
    int selected_cols = 0;
    int selector_room = 0;
    std::vector<ColumnSelectorDescriptor*> selectors;
    std::string* comments = nullptr;  // TextCommentBuffer of a text table
    int comment_capacity = 0;
    TextKeywordSlots* keywords = nullptr;
    // Binary files: true when the file holds little-endian values (read and written in that order);
    // new files are always big-endian.
    bool little_endian = false;
    // Set when a temporary table (mode 6) was reopened after a rebuild: the close deletes the file.
    bool delete_on_close = false;
    // The process that opened the table: only its exit closes it (a forked child forgets it).
    int owner_pid = 0;
    // The text table's file as it was when read (a binary table's is asked of its open file, a FITS
    // table's is kept by its FITS unit, which may reopen a new file).
    FileIdentity text_file;
    // Nonzero while a change of several steps is under way (TableChange, and the close itself):
    // an exit meanwhile writes nothing for the table.
    int changing = 0;
};

// Column n (from 1) of the table, without selectors.
inline ColumnDescriptor* column_at(const TableDescriptor* tp, int n) { return tp->columns[n - 1]; }

// ---------------------------------------------------------------- errors
// Raises a table-library error: the message as given (routine name, colon, two blanks, text).
[[noreturn]] inline void tb_error(int code, std::string_view message) { vos::raise_error(code, message); }

// Element length in chars of a column data type; raises error 42 for a type columns may not have.
void tbbaln(int datatype, int& dtype, int& dlen);

}  // namespace tbl
#pragma GCC visibility pop

// The core's routines (names, open/create/close, sizes, columns, parameters, binary records,
// element I/O, utilities, row sets, the row-ordered back end).
#include "tbcore.h"
