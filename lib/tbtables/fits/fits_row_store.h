// The raw rows of one FITS binary table held in memory between column calls, so that ten calls
// over the same rows read the file once, not ten times, and the column writes put their cells into
// rows already there instead of reading them back first.  One table at a time: the whole data area
// of the table, when it is at most kFitsStoreBytes.  The store never serves stale bytes: every
// bridge entry that is not a pure read of the parsed header drops it, and so do the opens and
// closes of every FITS file (tables of one file share the FITS library's file record), so any
// write, header or structure change, row insert or delete, copy, flush or close through any table
// comes after the drop.  The column writes keep it current themselves: they change the stored rows
// and write them through to the file at once.  Internal to lib/tbtables/fits.
#pragma once

#include "fits_bridge.h"

namespace tbl {

inline constexpr long long kFitsStoreBytes = 64LL << 20;

struct FitsStoredRows {
    unsigned char* bytes = nullptr;  // row 1 at bytes, row r at bytes + (r - 1) * row_bytes
    long long rows = 0;
    long long row_bytes = 0;
};

// The stored rows of the unit's current table, loaded now (the whole data area in one read) when
// they are not held yet and load is set.  False when the table is no binary table, its data area is
// empty or beyond kFitsStoreBytes, or the read failed (nothing raised, the FITS library's messages of
// the read taken back): the caller then goes to the file itself.
bool fits_stored_rows(FitsUnit* unit, bool load, FitsStoredRows& stored);

// Rows row..row+n-1 written from the store to the file, after a column write changed them there.
// On a failure the store is dropped and status is set (with the FITS library's messages).
void fits_write_stored_rows(FitsUnit* unit, long long row, long long n, int& status);

// Forgets the stored rows (their memory is given back).
void fits_drop_stored_rows();

}  // namespace tbl
