// The table library's core routines: table names, opening/creating/closing with type detection,
// size changes and row extension, the binary file's records, binary element I/O, column definition
// and lookup, table parameters and shared utilities.  The back ends' routines are declared in each
// back end's own header (row/row_tables.h, column/column_tables.h, text/text_tables.h,
// fits/fits_tables.h, select/selectors.h).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tbtables.h"
#include "rowset.h"

#pragma GCC visibility push(default)  // called from the call interface's shared library
namespace tbl {

// ---------------------------------------------------------------- table names (tbnames.cpp)
// Full parse of a table name; returns the count of non-blank characters (0 for a blank name).
int tbnparse(std::string_view tablename, std::string& filename, std::string& extname, std::string& brackets, int maxch,
             int& extver, int& hdu, int& overwrite, std::string& rowselect, std::string& colselect, int maxsel);
// File name, bracket text and extension number only.
int tbparse(std::string_view tablename, std::string& filename, std::string& brackets, int maxch, int& hdu);
// Splits off the row and column selector groups; filename keeps the other groups.
void rdselect(std::string_view tablename, std::string& filename, std::string& rowselect, std::string& colselect,
              int maxch);
// One bracket group starting at pos (0-based); returns 1 and moves pos past its "]", or 0.
int nextbk(std::string_view tablename, std::size_t& pos, std::string& group, int maxch);
// An extension expression (items separated by blanks).
void tbnexr(std::string_view expression, std::string& extname, int maxch, int& extver, int& hdu, int& overwrite);

// ---------------------------------------------------------------- utilities (tbutil.cpp)
// ASCII lower case of a name, format or type word.
std::string lower(std::string_view s);
void tbbadf(std::string_view informat, int datatype, int length, std::string& outformat,
            int maxch);  // print format of a column: informat when it starts with %, else the type's default
void tbbftp(std::string_view ftnformat, std::string& format);  // Fortran-style format (F10.3, I5, A12...) to its % form
void tbbtyp(std::string_view typename_, int& datatype);  // data type of a type word (b, d, i, r, s, ch*n, c*n)
int tbbwrd(std::string_view line, std::size_t& ip, std::string& word, int maxch,
           int& width,  // next word of a text-table line, with the type, width and format it suggests
           int& prec, int& datatype, char& fmtchar);
void tbbcmt(TableDescriptor* tp, std::string_view line);  // appends a comment line to a text table's comment buffer
void tbbnll(TableDescriptor* tp,
            ColumnDescriptor* cp);  // the column's undefined values into the undefined-row template
// Copy one value's bytes into consecutive chars of buf, in the binary files' order (big-endian).
void tbbeqd(double value, std::uint16_t* buf);  // double, 4 chars
void tbbeqr(float value, std::uint16_t* buf);  // real, 2 chars
void tbbeqi(int value, std::uint16_t* buf);  // int, 2 chars
void tbbeqs(short value, std::uint16_t* buf);  // short, 1 char
void tbbeqb(bool value, std::uint16_t* buf);  // Boolean, as an int 0 or 1
void tbbnc0(const std::uint16_t* from, std::uint16_t* to, int n);  // copies n chars (the ranges may overlap)
void tbbnc1(const std::uint16_t* from, std::uint16_t* to, int n);  // copies n chars and ends them with a 0 char

// Stored values in a binary file's byte order (little_endian false: big-endian, as new files).
template <class U> inline U stored_order(U v, bool little_endian) {
    static_assert(sizeof(U) == 2 || sizeof(U) == 4 || sizeof(U) == 8);
    if (little_endian == (std::endian::native == std::endian::little)) return v;
    // One byte-swap instruction (the compiler does not see one in a loop over the bytes).
    if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(v));
    else if constexpr (sizeof(U) == 4) return static_cast<U>(__builtin_bswap32(v));
    else return static_cast<U>(__builtin_bswap64(v));
}
inline void store_i16(void* dst, std::int16_t v, bool le) {
    auto u = stored_order(static_cast<std::uint16_t>(v), le);
    std::memcpy(dst, &u, 2);
}
inline void store_i32(void* dst, std::int32_t v, bool le) {
    auto u = stored_order(static_cast<std::uint32_t>(v), le);
    std::memcpy(dst, &u, 4);
}
inline void store_f32(void* dst, float v, bool le) {
    auto u = stored_order(std::bit_cast<std::uint32_t>(v), le);
    std::memcpy(dst, &u, 4);
}
inline void store_f64(void* dst, double v, bool le) {
    auto u = stored_order(std::bit_cast<std::uint64_t>(v), le);
    std::memcpy(dst, &u, 8);
}
inline std::int16_t load_i16(const void* src, bool le) {
    std::uint16_t u;
    std::memcpy(&u, src, 2);
    return static_cast<std::int16_t>(stored_order(u, le));
}
inline std::int32_t load_i32(const void* src, bool le) {
    std::uint32_t u;
    std::memcpy(&u, src, 4);
    return static_cast<std::int32_t>(stored_order(u, le));
}
inline float load_f32(const void* src, bool le) {
    std::uint32_t u;
    std::memcpy(&u, src, 4);
    return std::bit_cast<float>(stored_order(u, le));
}
inline double load_f64(const void* src, bool le) {
    std::uint64_t u;
    std::memcpy(&u, src, 8);
    return std::bit_cast<double>(stored_order(u, le));
}

// The double stored for an undefined cell (1.6e38, not the in-memory 1.6e308).
inline constexpr double kStoredIndefD = 1.6e38;

// ---------------------------------------------------------------- binary file records (tbfile.cpp)
inline constexpr int kSizeRecordChars = 24;  // SizeInfoRecord
inline constexpr int kParSlotChars = 40;  // one header-parameter slot (80 bytes)
inline constexpr int kColRecordChars = 32;  // one ColumnDefinitionRecord (64 bytes)
std::int64_t tbtbod(int maxpar, int maxcols);  // FileCharOffset of the data start
void tbcrcd(TableDescriptor* tp, ColumnDescriptor* cp,
            int colnum);  // reads column colnum's definition record into cp and checks it
int tbalen(const ColumnDescriptor* cp);  // number of elements of a column from its stored length and type
void tbtscu(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd,
            int oldmaxpar);  // header-parameter slots from the old file to the new (new slots blank), in a rebuild
void tbtscd(TableDescriptor* tp, vos::BinaryFile* oldfd, vos::BinaryFile* newfd,
            int oldmaxpar,  // column definition records from the old file to the new (new ones zero), in a rebuild
            int oldncols);
void tbtrsi(TableDescriptor* tp);  // reads the size record into the descriptor (byte order, sizes, data start)
// Writes the size record (binary tables: after the buffered rows reached the disk, counting only
// rows known to be there when they could not; raises that write error).
void tbtwsi(TableDescriptor* tp);
// Whether the binary table's file holds the table as the descriptor has it: its size record is the
// one tbtwsi would write now, and nothing written to it is still buffered.
bool file_holds_table(const TableDescriptor* tp);
void tbcwcd(TableDescriptor* tp,
            ColumnDescriptor* cp);  // writes a column's definition record (FITS: its header keywords)
// The records of a new file, in one write straight to it: size record, maxpar blank header slots,
// the defined columns' records, spare slots carrying their numbers.
void write_new_records(TableDescriptor* tp);
// Element size in chars of a binary column (strings: (n+1)/2, old type 2: the length).
int binary_element_chars(const ColumnDescriptor* cp);
// Checks the sizes and columns of an opened binary table against each other and the file length;
// raises error 1 "... table or memory corrupted?" when they disagree.
void validate_binary_table(TableDescriptor* tp);  // sizes, after tbtrsi
void validate_binary_columns(TableDescriptor* tp);  // columns, after tbcrcd
// Header-parameter slot n (from 1) of a binary table: raw 80-byte record written/read.
void write_par_slot(TableDescriptor* tp, int parnum, std::string_view record);
std::string read_par_slot(TableDescriptor* tp, int parnum);

// ---------------------------------------------------------------- binary files of both orders (tbbinfile.cpp)
// Open mode of a binary table file for a table I/O mode.
vos::FileMode binary_file_mode(int iomode);
// Closes and removes the file of a table whose creation failed: no empty table is left behind.
void abandon_new_file(TableDescriptor* tp);
// Replaces the table's file by one written in the descriptor's layout by copy(oldfd, newfd): the
// new file is made beside the table, gets the size record, and is renamed over the table in one
// step, then reopened.  When anything fails before the rename, the old file and handle are whole.
void rebuild_binary_file(TableDescriptor* tp,
                         const std::function<void(vos::BinaryFile* oldfd, vos::BinaryFile* newfd)>& copy);

// ---------------------------------------------------------------- binary element I/O (tbelemio.cpp)
// One element at a FileCharOffset, in its stored form, unconverted (undefined values as stored).
void tbegpb(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, bool& value);  // Boolean
void tbegpd(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, double& value);  // double
void tbegpr(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, float& value);  // real
void tbegpi(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, int& value);  // int
void tbegps(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, short& value);  // short
void tbegpt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset,
            int rownum,  // text, at most maxch characters
            std::string& buffer, int maxch);
void tbeppb(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, bool value);  // Boolean
void tbeppd(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, double value);  // double
void tbeppr(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, float value);  // real
void tbeppi(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, int value);  // int
void tbepps(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum, short value);  // short
void tbeppt(TableDescriptor* tp, ColumnDescriptor* cp, std::int64_t offset, int rownum,  // text
            std::string_view string);

// ---------------------------------------------------------------- size changes (tbsize.cpp)
// Saved sizes for roll-back.
struct SizeSave {
    int type, npar, maxpar, nrows, allrows, ncols, maxcols, colused, rowlen;
    std::int64_t data_start;
    int iomode;
};
void tbtchs(TableDescriptor* tp, int maxpar, int maxcols, int rowlen,
            int allrows);  // changes the allocated sizes (header slots, columns, row length, rows); < 0 keeps, 0 is 1
void tbcchg(TableDescriptor* tp,
            int rowlen);  // row length of a row-ordered table, in chars (more column slots when needed)
void tbrchg(TableDescriptor* tp, int allrows);  // allocated rows of a column-ordered table
void tbswer(TableDescriptor* tp, int selrow,
            int& rownum);  // actual row of selected row selrow, the table extended to it when past the end
void tbswer1(TableDescriptor* tp, int selrow,
             int& rownum);  // tbswer with a fast path for a row-ordered table's existing rows and next row
void tbtwer(TableDescriptor* tp,
            int selrow);  // extends the table to selected row selrow (tbswer without the row number)
void tbsirow(TableDescriptor* tp, int selrow,
             int& rownum);  // actual row of an existing selected row (for reads); none raises an error
SizeSave* tbdsav(
    TableDescriptor* tp);  // saves the sizes of a table before a change that may fail (free with tbdres or tbdfre)
void tbdres(TableDescriptor* tp, SizeSave* save);  // copies back and frees
void tbdfre(SizeSave* save);  // frees a saved size record without restoring it

// ---------------------------------------------------------------- selectors on a table (tbselect.cpp)
void tbsopn(TableDescriptor* tp, std::string_view rowselect,
            std::string_view colselect);  // applies row and column selector texts to an opened table
void tbsrow(TableDescriptor* tp, int selrow,
            int& rownum);  // actual row of selected row selrow; a row past the selection is added to it

// ---------------------------------------------------------------- open, create, close (tbopen.cpp)
TableDescriptor* tbtopn(
    std::string_view tablename, int iomode,
    TableDescriptor*
        templ);  // opens a table (read-only, read-write) or makes the descriptor of a new one (templ: copy its columns)
void tbtcre(TableDescriptor* tp);  // creates the file of a table made by tbtopn with a new mode and opens it
void tbtclo(TableDescriptor* tp);  // writes what the table holds, closes its file and frees the descriptor
// Closes, through tbtclo, every table this process opened that is still open (the last opened
// first); a failed close is reported on the standard error.  Run when the program ends (registered
// with atexit at the first open, and by the runtime's own clean-up), so that rows written are kept.
// A table in the middle of a change (TableChange) is left as a crash would leave it: nothing is
// written for it, its file keeps the old table (or the new one where that is complete), and the
// change's work files are removed.  Tables inherited from a parent through fork are not touched.
void close_all_tables();
// The open tables whose file is file (the same device and inode as each had when it opened its
// file, whatever names lead there now), in the order opened.
std::vector<TableDescriptor*> tables_open_on(const FileIdentity& file);
// The device and inode of the file that path leads to now (not known when there is none).
FileIdentity identity_of_file(const std::string& path);
// The file the open table has open (not known for a table not open, or a standard stream).
FileIdentity open_table_identity(const TableDescriptor* tp);
// Marks a row- or column-ordered table as in the middle of a change of several steps for the
// guard's lifetime (a rebuild, a column added, a column write that grows the table).  Its file
// holds the whole old table when the change begins, so that an exit that drops what the change had
// buffered keeps every row written before it.  Other types are not marked: a text table changes in
// memory until it is written back at its close, and a structural FITS change is known by the copy
// it works on.  The close marks every table itself.
struct TableChange {
    explicit TableChange(TableDescriptor* t);
    ~TableChange() {
        if (marked) --tp->changing;
    }
    TableChange(const TableChange&) = delete;
    TableChange& operator=(const TableChange&) = delete;
    TableDescriptor* tp;
    bool marked = false;
};
int tbttyp(
    std::string_view filename,
    bool&
        exists);  // table type from the file's first block (tried also with .tab); a missing file's from its extension
void tbtext(std::string_view inname, std::string& outname,
            int maxch);  // the table name with the default extension (.tab) added where the type wants it
void tbtnam(TableDescriptor* tp, std::string& tblname,
            int maxch);  // the table's name as open, with a FITS table's [EXTNAME,EXTVER] or [extension number]
bool tbtacc(std::string_view tablename);  // whether the table can be opened read-only
void tbtflu(TableDescriptor* tp);  // writes the size record and flushes a binary table's file
// File options for tbtfst.
enum TableFileOption { FIO_ADVICE = 1, FIO_BUFSIZE = 2 };
void tbtfst(TableDescriptor* tp, int param,
            int value);  // sets a file option (FIO_ADVICE, FIO_BUFSIZE) on a binary table's open file
void tbctpe(TableDescriptor* tp,
            TableDescriptor* templ);  // copies the template table's sizes and columns into a new table's descriptor

// ---------------------------------------------------------------- columns (tbcolumns.cpp, tbcinfo.cpp)
void tbcdef(TableDescriptor* tp,
            std::vector<ColumnDescriptor*>&
                colptr,  // defines new columns: grows the table and, when open, writes their records
            const std::vector<std::string>& colname, const std::vector<std::string>& colunits,
            const std::vector<std::string>& colfmt, const std::vector<int>& datatype, const std::vector<int>& nelem,
            int numcols);
void tbcdef1(TableDescriptor* tp, ColumnDescriptor*& cp, std::string_view colname,  // tbcdef of one column
             std::string_view colunits, std::string_view colfmt, int datatype, int nelem);
void tbcadd(TableDescriptor* tp,
            std::vector<ColumnDescriptor*>&
                colptr,  // adds column descriptors to the table descriptor only (offsets, lengths), nothing written
            const std::vector<std::string>& colname, const std::vector<std::string>& colunits,
            const std::vector<std::string>& colfmt, const std::vector<int>& datatype, const std::vector<int>& nelem,
            int numcols);
void tbscol(TableDescriptor* tp,
            ColumnDescriptor* cp);  // adds a new column to the table's column selector, when it has one

enum ColumnParameter {
    TBL_COL_NAME = 41,
    TBL_COL_UNITS = 42,
    TBL_COL_FMT = 43,
    TBL_COL_DATATYPE = 44,
    TBL_COL_NUMBER = 45,
    TBL_COL_FMTLEN = 46,
    TBL_COL_LENDATA = 47
};
void tbcfnd(
    TableDescriptor* tp,
    const std::vector<std::string>& colname,  // column pointers of the named columns (case-blind; null when absent)
    std::vector<ColumnDescriptor*>& colptr, int numcols);
void tbcfnd1(TableDescriptor* tp, std::string_view colname, ColumnDescriptor*& cp);  // tbcfnd of one column
ColumnDescriptor* tbcnum(
    TableDescriptor* tp,
    int colnum);  // column pointer of column number colnum (through the column selector); null when none
ColumnSelectorDescriptor* tbcdes(
    TableDescriptor* tp, ColumnDescriptor* cp);  // column selector entry of a column; null without a column selector
int tbcigi(ColumnDescriptor* cp, int param);  // integer column parameter (TBL_COL_DATATYPE, _NUMBER, _FMTLEN, _LENDATA)
void tbcigt(ColumnDescriptor* cp, int param, std::string& text,
            int maxch);  // text column parameter (TBL_COL_NAME, _UNITS, _FMT)
void tbcinf(ColumnDescriptor* cp, int& colnum, std::string& colname,
            std::string& colunits,  // all of a column's information at once
            std::string& colfmt, int& datatype, int& lendata, int& lenfmt);
void tbcnam(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view colname);  // renames a column
void tbcnit(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view colunits);  // sets a column's units
void tbcfmt(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view colfmt);  // sets a column's print format
void tbciga(TableDescriptor* tp, ColumnDescriptor* cp, int& ndim, std::vector<int>& axlen,
            int maxdim);  // array dimensions of a column (one axis unless FITS gives more)
void tbcisa(
    TableDescriptor* tp, ColumnDescriptor* cp, int ndim,
    const std::vector<int>& axlen);  // sets a column's array dimensions; their product must be its element count

// ---------------------------------------------------------------- table parameters (tbparams.cpp)
enum TableParameter {
    TBL_ROWLEN = 1,
    TBL_INCR_ROWLEN = 2,
    TBL_ALLROWS = 3,
    TBL_INCR_ALLROWS = 4,
    TBL_WHTYPE = 5,
    TBL_MAXPAR = 6,
    TBL_MAXCOLS = 7,
    TBL_ROWLEN_CHAR = 8,
    TBL_SUBTYPE = 9,
    TBL_NROWS = 21,
    TBL_NCOLS = 22,
    TBL_ROWLEN_USED = 23,
    TBL_NPAR = 24,
    TBL_ROWLEN_CHAR_USED = 25,
    TBL_VERSION = 26,
    TBL_ADVICE = 31,
    TBL_BUFSIZE = 32,
    TBL_DATA_SIZE = 34,
};
void tbpset(TableDescriptor* tp, int param,
            int value);  // sets a table parameter (TableParameter) before or after creation
int tbpsta(TableDescriptor* tp, int param);  // value of a table parameter (TableParameter)
int tbrlen(TableDescriptor* tp, int param);  // row length or used row length in chars, through the column selector
int tbtszd(TableDescriptor* tp);  // size in chars of the rows' data (rows times used row length)

}  // namespace tbl
#pragma GCC visibility pop
