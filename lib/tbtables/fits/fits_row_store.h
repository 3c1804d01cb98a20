// The raw rows of one FITS binary table held in memory between column calls, so that ten calls
// over the same rows read the file once, not ten times, and the column writes put their cells into
// rows already there instead of reading them back first.  One table at a time: the whole data area
// of the table, when it is at most fits_store_limit(), or a window of its rows asked for by a caller
// that goes through the table a block of rows at a time (every column of a block before the next, as
// the table copy does), so that each row is read once.  The store never serves stale bytes: every
// bridge entry that is not a pure read of the parsed header drops it, and so do the opens and
// closes of every FITS file (tables of one file share the FITS library's file record), so any
// write, header or structure change, row insert or delete, copy, flush or close through any table
// comes after the drop.  The column writes keep it current themselves: they change the stored rows
// and write them through to the file at once.  Internal to lib/tbtables/fits.
#pragma once

#include "fits_bridge.h"

namespace tbl {

// Bytes of a table's data area held whole: a share of the machine's memory (a sixteenth, at least
// 64 MiB), since a caller reading or writing whole columns of the table holds about as much.  A
// test may set a smaller limit (bytes > 0), or put the share back (0).
long long fits_store_limit();
void fits_set_store_limit(long long bytes);

struct FitsStoredRows {
    unsigned char* bytes = nullptr;  // row first at bytes, row r at bytes + (r - first) * row_bytes
    long long first = 1;
    long long rows = 0;  // rows held: first..first+rows-1
    long long row_bytes = 0;
    long long table_rows = 0;  // rows of the table
    bool holds(long long a, long long b) const { return a >= first && b <= first + rows - 1; }
    bool whole() const { return first == 1 && rows == table_rows; }
};

// The stored rows of the unit's current table, loaded now (the whole data area in one read) when
// they are not held yet and load is set.  False when the table is no binary table, its data area is
// empty or beyond fits_store_limit(), or the read failed (nothing raised, the FITS library's messages
// of the read taken back): the caller then goes to the file itself.  What is held may be a window
// (see fits_hold_rows): callers check that it holds their rows.
bool fits_stored_rows(FitsUnit* unit, bool load, FitsStoredRows& stored);

// Rows first..last of the unit's current table held in the store (with rows after them up to about
// a MiB, read in the same transfer), unless it holds them already; false, with nothing raised, as
// for fits_stored_rows.
bool fits_hold_rows(FitsUnit* unit, long long first, long long last);

// Rows row..row+n-1 written from the store to the file, after a column write changed them there.
// On a failure the store is dropped and status is set (with the FITS library's messages).
void fits_write_stored_rows(FitsUnit* unit, long long row, long long n, int& status);

// Forgets the stored rows (their memory is given back).
void fits_drop_stored_rows();

}  // namespace tbl
