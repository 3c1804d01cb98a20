// Creating FITS tables: a new binary-table extension in a new file (after a primary header of our
// own), appended to an existing file, or in the place of an extension it overwrites.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fits_bridge.h"
#include "fits_tables.h"

namespace tbl {

namespace {

inline constexpr int kBlockSize = 2880;

void check(int status) {
    if (status != 0) tbferr(status);
}

// A file the FITS library could not open or create, with the FITS library's status as the code:
// the table as the caller named it and the system's reason (`err`, errno after the failing
// call), or the FITS library's own messages when the system gave no reason.
[[noreturn]] void file_error(int status, const char* what, const std::string& name, int err) {
    if (err == 0) tbferr(status);
    ftcmsg();
    tb_error(status, std::string(what) + " (" + name + "): " + std::strerror(err));
}

// Counts the HDUs of the open file (the primary header included).
int count_hdus(FitsUnit* unit) {
    int n = 1, hdutype = 0;
    for (;; ++n) {
        int status = 0;
        fsmahd(unit, n + 1, hdutype, status);
        if (status != 0) {
            ftcmsg();
            return n;
        }
    }
}

// Opens the existing file and moves to the HDU after which the new extension goes; returns the
// new extension's number and whether it replaces one (inserted) or is appended.
int place_in_existing_file(TableDescriptor* tp, bool& insert) {
    int status = 0;
    if (tp->fits == nullptr) tp->fits = new FitsUnit;
    FitsUnit* unit = tp->fits;
    fsgiou(unit, status);
    errno = 0;
    fsopen(unit, tp->expanded_name, 1, kBlockSize, status);
    if (status != 0) {
        const int err = errno;
        release_unit(tp);
        file_error(status, "Cannot open FITS file", tp->name, err);
    }
    int hdutype = 0;
    if (tp->overwrite) {
        if (tp->extnum == 0) tb_error(ERR_GENERAL, "can't overwrite the primary header of `" + tp->name + "'");
        std::string extname;
        int extver = -1;
        int h = tbffnd(tp, extname, SZ_LINE, extver, hdutype);
        if (h == -2) tb_error(ERR_GENERAL, "table not found in FITS file `" + tp->name + "'");
        if (h == 0) tb_error(ERR_GENERAL, "can't overwrite the primary header of `" + tp->name + "'");
        fsdhdu(unit, hdutype, status);
        fsmahd(unit, h, hdutype, status);
        check(status);
        insert = true;
        if (tp->extnum < 1) tp->extnum = h;
        return h;
    }

    // Append: the extension number asked for must be the next one, checked before the primary
    // header is touched.
    int nhdu = count_hdus(unit);
    int h = nhdu;
    if (tp->extnum < 1) tp->extnum = h;
    if (tp->extnum != h)
        tb_error(ERR_GENERAL, "extension " + std::to_string(tp->extnum) + " was specified, but " + tp->name +
                                  " currently has " + std::to_string(h - 1) + " extensions");
    fsmahd(unit, 1, hdutype, status);
    fsukyl(unit, "EXTEND", true, "There may be standard extensions", status);
    int naxis = 0;
    std::string comment;
    fsgkyj(unit, "NAXIS", naxis, comment, status);
    check(status);
    if (naxis == 0) fsukyj(unit, "NEXTEND", h, "number of extensions in file", status);
    fsmahd(unit, nhdu, hdutype, status);
    check(status);
    insert = false;
    return h;
}

void create_new_file(TableDescriptor* tp) {
    if (tp->extnum > 1)
        tb_error(ERR_GENERAL, "extension number in new FITS file (" + tp->name + ") can't be greater than one");
    tp->extnum = 1;
    int status = 0;
    if (tp->fits == nullptr) tp->fits = new FitsUnit;
    FitsUnit* unit = tp->fits;
    fsgiou(unit, status);
    errno = 0;
    fsinit(unit, tp->expanded_name, kBlockSize, status);
    if (status != 0) {
        const int err = errno;
        release_unit(tp);
        file_error(status, "Cannot create FITS file", tp->name, err);
    }
    fsphpr(unit, true, 16, 0, nullptr, 0, 1, true, status);
    check(status);
    std::string root;
    tbfrot(tp->name, root, SZ_FNAME);
    fspkys(unit, "ORIGIN", "Vanto-PELROD/TABLES", "Tables version 1999-09-07", status);
    fspkys(unit, "FILENAME", root, "name of file", status);
    fspkyj(unit, "NEXTEND", 1, "number of extensions in file", status);
    check(status);
}

}  // namespace

void tbfrot(std::string_view filename, std::string& rootname, int maxch) {
    std::size_t slash = filename.find_last_of("/$");
    std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    std::string out;
    if (dot == std::string_view::npos) out = std::string(base);
    else {
        out = std::string(base.substr(0, dot));
        if (dot + 1 < base.size()) out += "." + std::string(base.substr(dot + 1));
    }
    rootname = cut(out, maxch);
}

void tbfnew(TableDescriptor* tp) {
    int status = 0;
    bool insert = false;
    std::error_code ec;
    if (std::filesystem::exists(tp->expanded_name, ec)) place_in_existing_file(tp, insert);
    else create_new_file(tp);
    FitsUnit* unit = tp->fits;
    if (!insert) fscrhd(unit, status);
    check(status);
    tp->subtype = TBL_SUBTYPE_BINTABLE;

    int ncols = tp->ncols;
    std::vector<std::string> names, forms, units;
    for (int i = 1; i <= ncols; ++i) {
        ColumnDescriptor* cp = column_at(tp, i);
        names.push_back(cut(cp->name, kColumnDefMax));
        units.push_back(cut(cp->units, kColumnDefMax));
        forms.push_back(cut(new_column_tform(cp->stored_type, cp->nelem), kColumnDefMax));
    }
    if (insert) fsibin(unit, 0, ncols, names, forms, units, tp->extname, 0, status);
    else fsphbn(unit, 0, ncols, names, forms, units, tp->extname, 0, status);
    check(status);
    if (tp->extver > 0) fspkyj(unit, "EXTVER", tp->extver, "extension version number", status);
    check(status);

    for (int i = 1; i <= ncols; ++i) {
        ColumnDescriptor* cp = column_at(tp, i);
        std::string n = std::to_string(i);
        std::string tdisp;
        tbfptf(cp->format, tdisp, SZ_COLNAME);
        fspkys(unit, "TDISP" + n, tdisp, "display format", status);
        if (cp->stored_type == TY_INT) fspkyj(unit, "TNULL" + n, vos::INDEFI, "undefined value for column", status);
        if (cp->stored_type == TY_SHORT) fspkyj(unit, "TNULL" + n, vos::INDEFS, "undefined value for column", status);
        if (cp->stored_type != cp->datatype) {
            fspkyd(unit, "TSCAL" + n, cp->scale, 14, "scale factor for column", status);
            fspkyd(unit, "TZERO" + n, cp->zero, 14, "zero offset for column", status);
        }
        check(status);
    }
    fsrdef(unit, status);
    check(status);
    refresh_npar(tp);
    tp->nrows = 0;
    tp->fits_row_valid = false;
}

}  // namespace tbl
