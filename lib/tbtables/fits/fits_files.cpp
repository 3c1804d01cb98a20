// Whole-file operations of the FITS back end: deleting a table's extension and starting a new FITS
// file with a copy of another's primary header.
#include "fits_bridge.h"
#include "fits_tables.h"
#include "tb_table_copy.h"
#include "tbcore.h"

namespace tbl {

namespace {

inline constexpr int kBlockSize = 2880;

void check(int status) {
    if (status != 0) tbferr(status);
}

// Closes a unit opened here, whatever happened; the first failure is kept in status.
void close_quietly(FitsUnit& unit, int& status) {
    int s = 0;
    fsclos(&unit, s);
    if (status == 0) status = s;
}

// A file name's type, existence and expanded form, for a name that may carry brackets.
struct NamedFile {
    std::string name, expanded;
    int type = 0;
    bool exists = false;
};
NamedFile classify(std::string_view tablename) {
    NamedFile f;
    std::string brackets;
    int hdu = -1;
    tbparse(tablename, f.name, brackets, SZ_FNAME, hdu);
    f.type = tbttyp(f.name, f.exists);
    f.expanded = vos::expand_vfn(f.name);
    return f;
}

}  // namespace

void tbfdel(TableDescriptor* tp) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    // The later extensions move up: the change is made on a copy of the file, which replaces it
    // whole or not at all (in place when there is no room for a copy).  The primary header's count
    // of extensions, when it keeps one, follows.
    fits_change_on_copy(
        unit,
        [&](int& s) {
            int hdutype = 0, nextend = 0;
            std::string comment;
            fsdhdu(unit, hdutype, s);
            fsmahd(unit, 1, hdutype, s);
            fsgkyj(unit, "NEXTEND", nextend, comment, s);
            if (s == 0 && nextend > 0) fsmkyj(unit, "NEXTEND", nextend - 1, "&", s);
            if (s == kFitsKeyNotFound) {
                s = 0;
                ftcmsg();
            }
        },
        true, status, FitsOwnHdu::removed);
    if (status != 0) {
        // The file is as it was; the table is closed all the same, and the failure reported.
        try {
            tbferr(status);
        } catch (const vos::Error&) {
            try {
                tbtclo(tp);
            } catch (const vos::Error&) {}
            throw;
        }
    }
    tbfclo(tp);
    tp->modified = false;
    tbtclo(tp);
}

void tbfpri(std::string_view intable, std::string_view outtable, bool& copied) {
    copied = false;
    NamedFile out = classify(outtable);
    if (out.exists || out.type != TBL_TYPE_FITS) return;
    NamedFile in = classify(intable);
    if (in.type != TBL_TYPE_FITS) return;

    FitsUnit input, output;
    int status = 0;
    fsopen(&input, in.expanded, 0, kBlockSize, status);
    check(status);
    int naxis = 0;
    std::string comment;
    fsgkyj(&input, "NAXIS", naxis, comment, status);
    if (status == 0 && naxis == 0) {
        fsinit(&output, out.expanded, kBlockSize, status);
        fscopy(&input, &output, 0, status);
        std::string root;
        tbfrot(out.expanded, root, SZ_FNAME);
        fsukys(&output, "FILENAME", root, "name of file", status);
        close_quietly(output, status);
        copied = status == 0;
    }
    close_quietly(input, status);
    check(status);
}

}  // namespace tbl
