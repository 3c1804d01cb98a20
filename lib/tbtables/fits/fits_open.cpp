// Opening a FITS table: finding its HDU by extension number, EXTNAME and EXTVER, reading and
// writing its size, closing the file.
#include <limits>

#include "fits_bridge.h"
#include "fits_tables.h"

namespace tbl {

namespace {

inline constexpr int kBlockSize = 2880;

bool is_table_hdu(int hdutype) { return hdutype == 1 || hdutype == 2; }

// Reads a string keyword that may be missing; a missing one leaves no message behind.
bool optional_string(FitsUnit* unit, std::string_view keyword, std::string& value) {
    int status = 0;
    std::string comment;
    fsgkys(unit, keyword, value, comment, status);
    if (status == 0) return true;
    if (status != kFitsKeyNotFound) tbferr(status);
    ftcmsg();
    return false;
}

bool optional_int(FitsUnit* unit, std::string_view keyword, int& value) {
    int status = 0;
    std::string comment;
    fsgkyj(unit, keyword, value, comment, status);
    if (status == 0) return true;
    if (status != kFitsKeyNotFound) tbferr(status);
    ftcmsg();
    return false;
}

}  // namespace

void tbfopn(TableDescriptor* tp) {
    int status = 0;
    int mode;
    if (tp->iomode == READ_ONLY) mode = 0;
    else if (tp->iomode == READ_WRITE) mode = 1;
    else {
        release_unit(tp);
        tb_error(ERR_GENERAL, "tbfopn:  invalid iomode");
    }
    if (tp->fits == nullptr) tp->fits = new FitsUnit;
    // Type detection may have opened the file already, in this mode.
    if (tp->fits->fptr == nullptr) {
        fsgiou(tp->fits, status);
        fsopen(tp->fits, tp->expanded_name, mode, kBlockSize, status);
        if (status != 0) {
            release_unit(tp);
            tbferr(status);
        }
    }
    if (mode == 1) fits_give_back_stale_room(tp->fits);

    std::string extname;
    int extver = -1, hdutype = 0;
    int found = tbffnd(tp, extname, SZ_LINE, extver, hdutype);
    if (found == -2) tb_error(ERR_GENERAL, "table not found in FITS file `" + tp->name + "'");
    if (tp->extnum < 0) tp->extnum = found;
    if (!tp->extname.empty()) tp->extname = cut(extname, SZ_FNAME);
    if (extver >= 1) tp->extver = extver;
    switch (hdutype) {
    case 0: tp->subtype = TBL_SUBTYPE_IMAGE; break;
    case 1: tp->subtype = TBL_SUBTYPE_ASCII; break;
    case 2: tp->subtype = TBL_SUBTYPE_BINTABLE; break;
    default: tp->subtype = TBL_SUBTYPE_UNKNOWN; break;
    }
}

bool tbfhead(TableDescriptor* tp, unsigned char* head, long n) {
    auto* unit = new FitsUnit;
    if (!fsopen_head(unit, tp->expanded_name, tp->iomode == READ_ONLY ? 0 : 1, head, n)) {
        delete unit;
        return false;
    }
    delete tp->fits;
    tp->fits = unit;
    return true;
}

void tbfdrop(TableDescriptor* tp) {
    if (tp->fits == nullptr) return;
    fsdrop(tp->fits);
    release_unit(tp);
}

int tbffnd(TableDescriptor* tp, std::string& extname, int maxch, int& extver, int& hdutype) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    extver = -1;
    extname.clear();

    int n = tp->extnum;
    if (n < 0 && tp->extver < 0 && tp->extname.empty()) n = 1;

    if (n == 0) {
        fsmahd(unit, 1, hdutype, status);
        if (status != 0) tbferr(status);
        return 0;
    }
    if (n > 0) {
        // HDU numbers count the primary header; the largest extension number has none.  Every HDU
        // takes at least one 2880-byte block, so a number beyond the file's blocks is past its end:
        // refused here, before the FITS library sizes its HDU table by it.
        if (n == std::numeric_limits<int>::max()) tbferr(kFitsEndOfFile);
        const long long size = fits_file_size(unit);
        if (size >= 0 && static_cast<long long>(n) + 1 > size / 2880) tbferr(kFitsEndOfFile);
        fsmahd(unit, n + 1, hdutype, status);
        if (status != 0) tbferr(status);
        if (!is_table_hdu(hdutype))
            tb_error(ERR_GENERAL, "extension " + std::to_string(n) + " in " + tp->name + " is not a table");
        std::string name;
        if (optional_string(unit, "EXTNAME", name)) extname = cut(name, maxch);
        int ver = -1;
        if (optional_int(unit, "EXTVER", ver)) extver = ver;
        return n;
    }

    // Search from extension 1 upwards; the first table that matches wins.
    std::string want = lower(tp->extname);
    for (int k = 1;; ++k) {
        status = 0;
        fsmahd(unit, k + 1, hdutype, status);
        if (status == kFitsEndOfFile) {
            ftcmsg();
            return -2;
        }
        if (status != 0) tbferr(status);
        if (!is_table_hdu(hdutype)) continue;
        std::string name;
        if (!want.empty()) {
            if (!optional_string(unit, "EXTNAME", name) || lower(trim_right(name)) != want) continue;
        }
        int ver = -1;
        if (tp->extver > 0) {
            if (!optional_int(unit, "EXTVER", ver) || ver != tp->extver) continue;
        }
        extname = cut(name, maxch);
        extver = tp->extver > 0 ? ver : -1;
        return k;
    }
}

void tbfclo(TableDescriptor* tp) {
    if (tp->fits == nullptr) return;
    int status = 0;
    fsclos(tp->fits, status);
    fsfiou(tp->fits, status);
    release_unit(tp);
    if (status != 0) tbferr(status);
}

void tbfrsi(TableDescriptor* tp) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    std::string comment;
    int width = 0, nrows = 0, ncols = 0;
    if (tp->subtype == TBL_SUBTYPE_ASCII || tp->subtype == TBL_SUBTYPE_BINTABLE) {
        fsgkyj(unit, "NAXIS1", width, comment, status);
        fsgkyj(unit, "NAXIS2", nrows, comment, status);
        fsgkyj(unit, "TFIELDS", ncols, comment, status);
        if (status != 0) tbferr(status);
    }
    int nexist = 0, nmore = 0;
    fsghsp(unit, nexist, nmore, status);
    if (status != 0) tbferr(status);
    tp->nrows = nrows;
    tp->ncols = ncols;
    tp->rowlen = tp->colused = (width + 1) / 2;
    tp->maxcols = ncols;
    tp->npar = nexist;
    tp->maxpar = nexist + (nmore > 0 ? nmore : 0);
    tp->data_start = 0;
}

void tbfwsi(TableDescriptor* tp) {
    if (tp->subtype != TBL_SUBTYPE_ASCII && tp->subtype != TBL_SUBTYPE_BINTABLE) return;
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    // The rows go to disk before the header counts them.
    fits_write_rows_first(unit, true, status);
    if (status != 0) tbferr(status);
    fsmkyj(unit, "NAXIS2", tp->nrows, "", status);
    fsmkyj(unit, "TFIELDS", tp->ncols, "", status);
    if (status != 0) tbferr(status);
}

int tbfsiz(TableDescriptor* tp) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    int naxis1 = 0;
    std::string comment;
    // The primary header holds no rows, so there is nothing to buffer.
    if (tp->subtype != TBL_SUBTYPE_ASCII && tp->subtype != TBL_SUBTYPE_BINTABLE) return 0;
    fsgkyj(unit, "NAXIS1", naxis1, comment, status);
    if (status != 0) tbferr(status);
    int w = naxis1 / 2;
    int m = 0;
    fsgrsz(unit, m, status);
    if (status != 0) tbferr(status);
    return w <= 1 ? m : w * m;
}

}  // namespace tbl
