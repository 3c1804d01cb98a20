// What a whole-table copy asks of the FITS file it writes, beyond creating the table and writing
// its rows: the file's other open tables held while the copy replaces or extends it, whether a new
// extension can be appended in place, the error of a file whose directory is missing, and room on
// the disk taken before the rows are written.
#include <fitsio.h>

#include <string>

#include "fits_bridge.h"
#include "fits_tables.h"
#include "tbcore.h"
#include "vos.h"

namespace tbl {

FitsHeldTables fits_hold_for_copy(const std::string& path, const TableDescriptor* input) {
    int status = 0;
    FitsHeldTables held = fits_hold_tables(identity_of_file(path), path, nullptr, {input}, 0, status);
    if (status != 0) tbferr(status);
    return held;
}

bool fits_held_extension(const FitsHeldTables& held, int extnum) { return fits_held_at(held, extnum + 1); }

void fits_resume_after_copy(FitsHeldTables& held, bool report) {
    int status = 0;
    // The copy may have replaced the file: the tables go back on the one now at the name.
    held.expected = identity_of_file(held.name);
    fits_resume_tables(held, 0, status);
    if (report && status != 0) tbferr(status);
}

bool fits_ends_at(const std::string& path, long long length) {
    FitsUnit unit;
    int status = 0, hdutype = 0;
    fsopen(&unit, path, 0, 2880, status);
    for (int hdu = 2; status == 0; ++hdu) {
        fsmahd(&unit, hdu, hdutype, status);
        if (status == kFitsEndOfFile) {
            status = 0;
            ftcmsg();
            break;
        }
    }
    LONGLONG head = 0, data = 0, end = -1;
    if (status == 0) ffghadll(static_cast<fitsfile*>(unit.fptr), &head, &data, &end, &status);
    int closing = 0;
    fsclos(&unit, closing);
    if (status != 0) ftcmsg();
    return status == 0 && end == length;
}

void fits_refuse_missing_directory(const std::string& name) {
    vos::raise_error(FILE_NOT_CREATED, "Cannot create file (" + name + "): No such file or directory");
}

void fits_reserve_for_rows(TableDescriptor* tp, long long bytes) {
    int status = 0;
    if (!fits_reserve(tp->fits, bytes, status)) tbferr(status);
}

}  // namespace tbl
