// The bridge between the FITS back end and CFITSIO: one small entry per CFITSIO routine the back
// end uses.  Each entry cuts text to the byte limit of its role, passes numbers on, calls CFITSIO
// once and hands the status back; it never raises.  Files are opened and created only with
// CFITSIO's literal disk-file routines, so a name is never read as a URL, a filter, "!" clobbering
// or standard input.  Internal to lib/tbtables/fits.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fits_tables.h"
#include "tbtables.h"

namespace tbl {

// A buffer of at least n values of type T kept from call to call (it only grows), so that a steady
// run of cell calls allocates nothing.  Each (T, Slot) pair is one buffer: a routine that needs two
// buffers of one type at once takes two slots (the bridge uses slots from 10 up, its callers below
// 10).  Like the rest of the table library, for one thread.
template <class T, int Slot> inline std::unique_ptr<T[]> fits_scratch_buffer;
template <class T, int Slot> inline std::size_t fits_scratch_size = 0;

template <class T, int Slot = 0> inline T* fits_scratch(std::size_t n) {
    if (fits_scratch_size<T, Slot> < n) {
        fits_scratch_buffer<T, Slot>.reset(new T[n]());
        fits_scratch_size<T, Slot> = n;
    }
    return fits_scratch_buffer<T, Slot>.get();
}

// An open FITS file.  The undefined-row bytes that fill new rows live in the descriptor's row
// template; row_bytes is their count (NAXIS1), kept here so that rowlen stays in chars.
struct FitsUnit {
    void* fptr = nullptr;  // CFITSIO's fitsfile*
    long row_bytes = 0;
    bool reserved = false;  // disk space was allocated beyond the file's end (fits_reserve)
    long long reserved_end = 0;  // the file may grow to this many bytes into the room allocated
    long long rows_on_disk = -1;  // rows of the current table known written (-1: not known yet)
    bool rows_failed = false;  // a write of new rows failed: the header keeps rows_on_disk
    bool on_copy = false;  // open on a copy of the file during a structural change
    bool changed = false;  // something was written through this open (or it made the file)
    int lock_fd = -1;  // a descriptor of the file holding the writers' lock while it is open for writing
    // The file open now, taken when it was opened: other tables of the same file are known by it.
    FileIdentity file;
    // A small file opened read-only is read whole once and given to the FITS library from memory:
    // the bytes, and the address and size the FITS library refers to while it has them open.
    std::vector<char> copy;
    void* copy_address = nullptr;
    std::size_t copy_size = 0;
};

// CFITSIO status values the back end tests by number.
inline constexpr int kFitsEndOfFile = 107;  // no such HDU
inline constexpr int kFitsKeyNotFound = 202;
inline constexpr int kFitsNoNull = 314;  // integer column without TNULLn

// Text limits of the bridge's byte buffers (characters packed / unpacked).
inline constexpr int kFileNameMax = 1025;
inline constexpr int kKeyNameMax = 72;
inline constexpr int kKeyValueMax = 71;
inline constexpr int kCommentMax = 73;
inline constexpr int kCardMax = 81;
inline constexpr int kMessageMax = 81;
inline constexpr int kColumnDefMax = 70;

// Copies at most maxch characters of text, stopping at a NUL (a Char16String's end mark).
std::string strpak(std::string_view text, int maxch);
inline std::string strupk(const char* bytes, int maxch) { return strpak(bytes, maxch); }

// ---- files and HDUs
void fsgiou(FitsUnit* unit, int& status);
void fsfiou(FitsUnit* unit, int& status);
void fsopen(FitsUnit* unit, std::string_view filename, int rwmode, int blocksize, int& status);
void fsinit(FitsUnit* unit, std::string_view filename, int blocksize, int& status);
// Opens an existing file (as fsopen) and reads its first n bytes into head: true with the file left
// open.  False when the file cannot be opened as FITS or is shorter than n bytes: nothing is left
// open and the FITS library's messages of the attempt are discarded.  Used by type detection, in
// the open that has just held the table's directory (and checked that it is reachable).
bool fsopen_head(FitsUnit* unit, std::string_view filename, int rwmode, unsigned char* head, long n);
// Closes a file opened by fsopen_head without looking at it further; its messages are discarded.
void fsdrop(FitsUnit* unit);
// Closes the file; a file open for writing is then synced and must hold everything its headers
// say (a write that failed unreported makes it short): otherwise status becomes WRITE_ERROR.
void fsclos(FitsUnit* unit, int& status);
// "" when the FITS file at path is synced and as long as its headers say, else the error message
// (fits_written_check.cpp).
std::string fits_write_shortfall(const std::string& path);
// A small file read whole by the header check, and the file it was read from.
struct FitsWholeFile {
    std::vector<char> bytes;  // empty when the file was not read whole
    FileIdentity file;
};
// "" unless a header of the FITS file at path holds a card the FITS library would overrun a
// buffer on (checked before it opens the file); else what is wrong.  With whole, a regular file
// that the check read whole (a few blocks) and found sound is handed back in it.
std::string fits_unreadable_header(const std::string& path, FitsWholeFile* whole = nullptr);
// A name handed out for a held directory ("/proc/self/fd/<n>/<base>") split into the directory's
// descriptor and the base name, so that the file is opened or looked at relative to the
// descriptor (the same file, without walking /proc); false for any other name.
bool fits_held_name(const std::string& path, int& dirfd, const char*& base);
// Allocates room for the file to grow by more_bytes (or for ncards more header cards) before a
// change that moves data in place or adds rows; false, with WRITE_ERROR and a message, when there
// is none.  Up to `ahead` bytes more are taken when they are there, for the next calls.
bool fits_reserve(FitsUnit* unit, long long more_bytes, int& status, long long ahead = 0);
bool fits_reserve_cards(FitsUnit* unit, int ncards, int& status);
// The FITS library opens the file on a descriptor of its own: a file open for writing is also
// opened here, on the descriptor that holds the writers' lock (vos::lock_for_writing) until the
// file closes, and that is used for the room the file takes and gives back.  Without the lock
// (the name no longer leads to the file the FITS library opened, or no lock to be had), no room is
// given back.
// fits_lock_open opens the file for its lock before the FITS library opens it (-1 when it cannot);
// fits_lock_file then checks that the name still leads to that file and takes the lock (fd -1: the
// file is opened now, for a file the FITS library has just made).
int fits_lock_open(const std::string& path);
void fits_lock_file(FitsUnit* unit, const std::string& path, int fd);
void fits_unlock_file(FitsUnit* unit);
// Gives back what fits_reserve allocated beyond the end of the closed file, when no other writer
// has the file open.
void fits_release_reserve(FitsUnit* unit);
// Gives back blocks allocated past the end of the unit's file by a process that did not live to
// release them, when no other writer has the file open (a read-write open does this).
void fits_give_back_stale_room(FitsUnit* unit);
// Room for nrows more rows of the current extension, taken ahead in chunks so that rows added one
// at a time do not cost a system call each.
void fits_reserve_rows(FitsUnit* unit, int nrows, int& status);
// Rows before their count: writes the rows the FITS library holds in its buffers while the
// header in the file still counts only the rows known written (synced when sync is set), so that
// the header may count them afterwards.  False with WRITE_ERROR when that write failed: the rows
// are then marked failed and the close keeps the header at the old count (fits_row_commit.cpp).
bool fits_write_rows_first(FitsUnit* unit, bool sync, int& status);
// Where the rows known written lie, taken before a close whose new rows at the end of the file
// failed (active is false otherwise); fits_keep_rows then sets NAXIS2 in the closed file back to
// their count and cuts off what follows them.  "" or what went wrong.
struct FitsRowsKept {
    bool active = false;
    long long header = 0, data = 0, rows = 0, row_bytes = 0;
};
FitsRowsKept fits_rows_kept(FitsUnit* unit);
std::string fits_keep_rows(const std::string& path, const FitsRowsKept& kept);
// What a structural change does to the unit's own HDU: nothing the other tables of the file hold
// of it (kept), its columns (reshaped: a column added), or it goes (removed).
enum class FitsOwnHdu { kept, reshaped, removed };
// A structural change (a new column, an extension deleted, header room that moves data) made on a
// copy of the unit's file that replaces the file only when the change and the copy's close
// succeeded (fits_on_copy.cpp).  change runs with the unit open at the same HDU of the copy; it may
// set status or raise (the copy is then dropped and the exception passed on).  Afterwards the unit
// is open at that HDU again (of the old file after a failure), except after a success with
// keep_closed.  Inside a change, a nested one is made in place on the copy.  Other open tables of
// the file are held (fits_hold_tables) across the change.  Unless own is kept, the change is
// refused while another table has the unit's HDU open (its close would write back a header of the
// HDU as it was, or an HDU that is gone).  removed: where no room for a copy can be had the
// change is made in place.  Refused, with nothing changed, when the unit's name no longer leads to
// the file it has open.
void fits_change_on_copy(FitsUnit* unit, const std::function<void(int& status)>& change, bool keep_closed, int& status,
                         FitsOwnHdu own = FitsOwnHdu::kept);
// The other open tables of one FITS file, held across such a change (FitsHeldTables, fits_tables.h).
// fits_hold_tables holds every open FITS table of file (known by the file itself, whatever names
// lead to it) except those whose unit is skip or whose descriptor is in except; they are reopened
// by name, the name the change writes the file by.  Refused (status WRITE_ERROR with a message,
// nothing closed) when one of them has HDU busy_hdu (> 0) open.  A close that fails reopens those
// closed and sets status.
FitsHeldTables fits_hold_tables(const FileIdentity& file, const std::string& name, const FitsUnit* skip,
                                const std::vector<const TableDescriptor*>& except, int busy_hdu, int& status);
// True when a held table has HDU hdunum open.
bool fits_held_at(const FitsHeldTables& held, int hdunum);
// Reopens the held tables (read-write ones first) by the held name; those after HDU deleted_hdu
// (> 0) move up one, and their names follow.  A table that cannot be reopened, or that finds
// another file than the one expected there, is left without a file (its next call reports it), and
// status gets the failure unless it is set already.
void fits_resume_tables(FitsHeldTables& held, int deleted_hdu, int& status);
void fscopy(FitsUnit* in, FitsUnit* out, int morekeys, int& status);
void fscrhd(FitsUnit* unit, int& status);
void fsdhdu(FitsUnit* unit, int& hdutype, int& status);
void fsmahd(FitsUnit* unit, int hdunum, int& hdutype, int& status);
// The open file's size in bytes as CFITSIO knows it (writes not yet flushed included); -1 with no file.
long long fits_file_size(FitsUnit* unit);
void fsrdef(FitsUnit* unit, int& status);
void fsghsp(FitsUnit* unit, int& nexist, int& nmore, int& status);
void fsgrsz(FitsUnit* unit, int& nrows, int& status);
void fsphpr(FitsUnit* unit, bool simple, int bitpix, int naxis, const int* naxes, int pcount, int gcount, bool extend,
            int& status);
void fsphbn(FitsUnit* unit, int nrows, int ncols, const std::vector<std::string>& ttype,
            const std::vector<std::string>& tform, const std::vector<std::string>& tunit, std::string_view extname,
            int heapsize, int& status);
void fsibin(FitsUnit* unit, int nrows, int ncols, const std::vector<std::string>& ttype,
            const std::vector<std::string>& tform, const std::vector<std::string>& tunit, std::string_view extname,
            int heapsize, int& status);

// ---- keyword reads (text results are set only when the status is 0)
void fsgkey(FitsUnit* unit, std::string_view keyword, std::string& value, std::string& comment, int& status);
void fsgkys(FitsUnit* unit, std::string_view keyword, std::string& value, std::string& comment, int& status);
void fsgkyj(FitsUnit* unit, std::string_view keyword, int& value, std::string& comment, int& status);
void fsgkyd(FitsUnit* unit, std::string_view keyword, double& value, std::string& comment, int& status);
void fsgrec(FitsUnit* unit, int nrec, std::string& card, int& status);
void fspsvc(std::string_view card, std::string& value, std::string& comment, int& status);

// ---- keyword writes
void fspkys(FitsUnit* unit, std::string_view keyword, std::string_view value, std::string_view comment, int& status);
void fsukys(FitsUnit* unit, std::string_view keyword, std::string_view value, std::string_view comment, int& status);
void fsmkys(FitsUnit* unit, std::string_view keyword, std::string_view value, std::string_view comment, int& status);
void fspkyj(FitsUnit* unit, std::string_view keyword, int value, std::string_view comment, int& status);
void fsukyj(FitsUnit* unit, std::string_view keyword, int value, std::string_view comment, int& status);
void fsmkyj(FitsUnit* unit, std::string_view keyword, int value, std::string_view comment, int& status);
void fspkyl(FitsUnit* unit, std::string_view keyword, bool value, std::string_view comment, int& status);
void fsukyl(FitsUnit* unit, std::string_view keyword, bool value, std::string_view comment, int& status);
void fsmkyl(FitsUnit* unit, std::string_view keyword, bool value, std::string_view comment, int& status);
void fspkye(FitsUnit* unit, std::string_view keyword, float value, int decimals, std::string_view comment, int& status);
void fsmkye(FitsUnit* unit, std::string_view keyword, float value, int decimals, std::string_view comment, int& status);
void fspkyd(FitsUnit* unit, std::string_view keyword, double value, int decimals, std::string_view comment,
            int& status);
void fsukyd(FitsUnit* unit, std::string_view keyword, double value, int decimals, std::string_view comment,
            int& status);
void fsmkyd(FitsUnit* unit, std::string_view keyword, double value, int decimals, std::string_view comment,
            int& status);
void fspcom(FitsUnit* unit, std::string_view text, int& status);
void fsphis(FitsUnit* unit, std::string_view text, int& status);
void fsprec(FitsUnit* unit, std::string_view card, int& status);
void fsmrec(FitsUnit* unit, int nrec, std::string_view card, int& status);
void fsmcom(FitsUnit* unit, std::string_view keyword, std::string_view comment, int& status);
void ftdrec(FitsUnit* unit, int nrec, int& status);
void ftdkey(FitsUnit* unit, std::string_view keyword, int& status);

// ---- column dimensions, data, rows and raw bytes
void fsgtdm(FitsUnit* unit, int colnum, int maxdim, int& naxis, int* naxes, int& status);
void fsptdm(FitsUnit* unit, int colnum, int naxis, const int* naxes, int& status);
void fsgcvd(FitsUnit* unit, int colnum, int frow, int felem, int nelem, double nulval, double* values, bool& anynul,
            int& status);
void fsgcve(FitsUnit* unit, int colnum, int frow, int felem, int nelem, float nulval, float* values, bool& anynul,
            int& status);
void fsgcvi(FitsUnit* unit, int colnum, int frow, int felem, int nelem, short nulval, short* values, bool& anynul,
            int& status);
void fsgcvj(FitsUnit* unit, int colnum, int frow, int felem, int nelem, int nulval, int* values, bool& anynul,
            int& status);
// String elements: each entry gets at most maxch characters whatever the column's width.
void fsgcvs(FitsUnit* unit, int colnum, int frow, int felem, int nelem, std::string_view nulval, std::string* values,
            int maxch, bool& anynul, int& status);
// Logical elements: true exactly when CFITSIO gives 1 (a stored 'T'); any other byte it hands back
// as its own value ('t', 2, ...) reads false.
void fsgcl(FitsUnit* unit, int colnum, int frow, int felem, int nelem, bool* values, int& status);
void fsgcfl(FitsUnit* unit, int colnum, int frow, int felem, int nelem, bool* values, bool* nulls, bool& anynul,
            int& status);
void fspcld(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const double* values, int& status);
void fspcle(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const float* values, int& status);
void fspcli(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const short* values, int& status);
void fspclj(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const int* values, int& status);
void fspcll(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const bool* values, int& status);
void fspcls(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const std::string* values, int maxch,
            int& status);
void fspclu(FitsUnit* unit, int colnum, int frow, int felem, int nelem, int& status);
// Bits of an X column, one bool per bit; never reaches beyond the cell.
void fsgcx(FitsUnit* unit, int colnum, int frow, int fbit, int nbit, bool* values, int& status);
void fspclx(FitsUnit* unit, int colnum, int frow, int fbit, int nbit, const bool* values, int& status);
void fsirow(FitsUnit* unit, int frow, int nrows, int& status);
void fsdrow(FitsUnit* unit, int frow, int nrows, int& status);
void fsicol(FitsUnit* unit, int colnum, std::string_view ttype, std::string_view tform, int& status);
void fsgtbb(FitsUnit* unit, int frow, int fchar, int nchars, unsigned char* bytes, int& status);
void fsptbb(FitsUnit* unit, int frow, int fchar, int nchars, const unsigned char* bytes, int& status);
// Where the elements of one column lie in the rows of the current binary table, from CFITSIO's
// parsed header: for whole rows read and written as raw bytes.
struct FitsColumnLayout {
    long row_bytes = 0;  // NAXIS1
    long offset = 0;  // of the column's first byte in a row
    long repeat = 0;  // elements (characters of a string column)
    long width = 0;  // bytes of one element (of one string, for strings)
    int typecode = 0;  // CFITSIO's TDOUBLE, TFLOAT, TLONG, TSHORT, TBYTE, TSTRING, ...
    bool scaled = false;  // TSCALn / TZEROn other than 1 / 0
    bool has_null = false;  // TNULLn given (integer columns)
    long long null_value = 0;
    long long rows = 0;  // NAXIS2 as CFITSIO has it now
};
// False when CFITSIO's parsed header is not current or the HDU is no binary table: the caller goes
// through CFITSIO's column routines instead.
bool fits_column_layout(FitsUnit* unit, int colnum, FitsColumnLayout& layout);

// Type code of one column (CFITSIO's TBIT, TBYTE, ...), as its fits_get_coltype gives it; taken
// from CFITSIO's parsed header when that is current.
int fits_type_code(FitsUnit* unit, int colnum, int& status);

// ---- messages
void fsgmsg(std::string& message);  // oldest message, "" when none
void ftcmsg();  // clear the message stack
void fspmrk();  // mark the message stack
void fscmrk();  // clear the messages put since the last mark

// ---- helpers of the back end
// The open file's unit; raises error 32 when the table has no open FITS file.
FitsUnit* fits_unit(TableDescriptor* tp);
// Upper-cased keyword cut to 8 characters with trailing blanks and tabs removed.
std::string fits_keyword(std::string_view keyword);
std::string trim_right(std::string_view s);
std::string upper(std::string_view s);
std::string cut(std::string_view s, int maxch);
// npar from the number of keywords now in the header.
void refresh_npar(TableDescriptor* tp);
// TFORM of a new binary-table column.
std::string new_column_tform(int datatype, int nelem);
// Removes the unit's file handle and frees it (after the file was closed).
void release_unit(TableDescriptor* tp);

}  // namespace tbl
