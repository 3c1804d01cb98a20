// Copying the header parameters of one table into another when either is a FITS table.
#include "fits_bridge.h"
#include "fits_tables.h"
#include "tb_convert.h"
#include "tb_header_params.h"
#include "tb_header_records.h"

namespace tbl {

namespace {

// Present in otp?  Read under a trap: any failure means absent.
bool has_keyword(TableDescriptor* otp, std::string_view keyword) {
    try {
        vos::TrapGuard trap;
        std::string text;
        tbhgtt(otp, keyword, text, SZ_FNAME);
        return true;
    } catch (const vos::Error&) {
        // A missing keyword is an expected answer here, so the error state it left is cleared
        // before going on.
        vos::clear_error();
        return false;
    }
}

// Falls back to otherwise when ctoi reads no number: an integer value without digits is copied as
// INDEFI, while a boolean passes 0 and becomes false.
int scan_int(std::string_view text, int otherwise) {
    std::size_t ip = 0;
    int v = 0;
    return vos::ctoi(text, ip, v) > 0 ? v : otherwise;
}

double scan_double(std::string_view text) {
    std::size_t ip = 0;
    double v = 0;
    return vos::ctod(text, ip, v) > 0 ? v : vos::INDEFD;
}

}  // namespace

void tbfcal(TableDescriptor* itp, TableDescriptor* otp) {
    for (int i = 1; i <= itp->npar; ++i) {
        std::string keyword, value;
        int dtype = 0;
        tbhgnp(itp, i, keyword, dtype, value);
        if (tbfres(keyword)) continue;
        std::string key = upper(keyword);
        // An EXTNAME or EXTVER already in the output header stays as it is, so the copy does not
        // rename the output extension; either is copied only when absent there.
        if ((key == "EXTNAME" || key == "EXTVER") && has_keyword(otp, key)) continue;
        switch (dtype) {
        case TY_BOOL: {
            std::size_t b = value.find_first_not_of(' ');
            char c = b == std::string::npos ? ' ' : value[b];
            // The first non-blank character decides: T or t is true, F or f is false, and
            // otherwise the text is read as a number, so 1 gives true and 0 false.
            bool truth = c == 'T' || c == 't' ? true : c == 'F' || c == 'f' ? false : scan_int(value, 0) != 0;
            tbhadb(otp, keyword, truth);
            break;
        }
        case TY_CHAR: tbhadt(otp, keyword, value); break;
        case TY_INT: tbhadi(otp, keyword, scan_int(value, vos::INDEFI)); break;
        case TY_REAL: tbhadr(otp, keyword, to_real(scan_double(value))); break;
        case TY_DOUBLE: tbhadd(otp, keyword, scan_double(value)); break;
        default: tb_error(ERR_GENERAL, "tbhcal:  bad data type");
        }
        std::string comment;
        tbhgcm(itp, keyword, comment, SZ_FNAME);
        tbhpcm(otp, keyword, comment);
    }
}

}  // namespace tbl
