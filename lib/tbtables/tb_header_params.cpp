// Typed header parameters: the add (tbhad*), put (tbhpt*) and get (tbhgt*) families over the
// header parameter records of binary and text tables or a FITS table's keywords, and tbhcal, which
// copies every parameter of one table into another.
#include "tb_header_params.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "fits/fits_tables.h"
#include "tb_convert.h"
#include "tb_header_records.h"

namespace tbl {

namespace {

constexpr std::string_view kReadonly = "can't write to table; it's readonly";

// Messages quote the caller's keyword, which can be of any length, so they are cut to SZ_LINE.
std::string message(std::string m) {
    if (m.size() > static_cast<std::size_t>(SZ_LINE)) m.resize(SZ_LINE);
    return m;
}

// Each adder and putter calls this before anything else, so a readonly table is refused before any
// lookup or FITS call.
void check_writable(const TableDescriptor* tp) {
    if (tp->readonly) tb_error(ERR_READONLY, kReadonly);
}

// The value texts of the adders: numbers left-justified in their fields.
std::string value_text(double v) { return vos::format("%-25.16g", {v}); }
// The template parameter T in add_typed and put_typed selects the overload, so a float is written
// with 7 significant digits and not the 16 of a double. The padding on the right is trimmed again
// when header_record_build makes the record.
std::string value_text(float v) { return vos::format("%-15.7g", {v}); }
std::string value_text(int v) { return vos::format("%-11d", {v}); }
// True becomes 1, a spelling that the Boolean case of header_record_build accepts and that tbhgtb
// can read back as a number.
std::string value_text(bool v) { return vos::format("%-11d", {v ? 1 : 0}); }

// Add or replace a number (dtype 7, 6, 4 or 1).
void add_number(TableDescriptor* tp, std::string_view keyword, int dtype, const std::string& text) {
    // tbhfkw returns the first record of the keyword, or 0. A hit is overwritten in place, where
    // tbhpnp keeps the old comment; a miss is appended, and tbhanp then sets parnum to the new
    // number.
    int parnum = 0;
    tbhfkw(tp, keyword, parnum);
    if (parnum > 0) tbhpnp(tp, parnum, keyword, dtype, text);
    else tbhanp(tp, keyword, dtype, text, parnum);
    tp->modified = true;
}

// Shared body of the numeric and Boolean adders. The caller passes the FITS routine for its type
// as fits, while routine and kind serve only the error text.
template <class T, class Fits> void add_typed(TableDescriptor* tp, std::string_view keyword, T value, int dtype,
                                              std::string_view routine, std::string_view kind, Fits fits) {
    check_writable(tp);
    // This test stands before the FITS branch, so a number under HISTORY, COMMENT or a blank
    // keyword is refused for all table types.
    if (tbhisc(keyword))
        tb_error(ERR_NUMERIC_COMMENT,
                 std::string(routine) + ":  can't put " + std::string(kind) + " parameter as comment or history");
    if (tp->type == TBL_TYPE_FITS) {
        fits(tp, keyword, value);
        tp->modified = true;
        return;
    }
    add_number(tp, keyword, dtype, value_text(value));
}

// Works like add_typed except that a missing keyword is an error, and adder names the routine the
// message recommends.
template <class T, class Fits> void put_typed(TableDescriptor* tp, std::string_view keyword, T value, int dtype,
                                              std::string_view routine, std::string_view adder, std::string_view kind,
                                              Fits fits) {
    check_writable(tp);
    if (tbhisc(keyword))
        tb_error(ERR_NUMERIC_COMMENT,
                 std::string(routine) + ":  may not put " + std::string(kind) + " parameter as comment or history");
    // A FITS table leaves here, so the search for a missing keyword below applies only to binary
    // and text tables.
    if (tp->type == TBL_TYPE_FITS) {
        fits(tp, keyword, value);
        tp->modified = true;
        return;
    }
    int parnum = 0;
    tbhfkw(tp, keyword, parnum);
    if (parnum == 0)
        tb_error(ERR_PARAM_NOT_FOUND, message(std::string(routine) + ":  `" + std::string(keyword) +
                                              "' not found; use " + std::string(adder) + " to add new parameter"));
    tbhpnp(tp, parnum, keyword, dtype, value_text(value));
    tp->modified = true;
}

// Replace text parameter parnum.  A text given as a quoted value and a comment (as tbhanp takes
// it) is split the same way here, so the value stays whole and the comment lands in its place;
// without a new comment the old one stays.
void replace_text(TableDescriptor* tp, int parnum, std::string_view keyword, std::string_view text) {
    // The value goes in first because tbhpnp carries the old comment over. tbhpcm then overwrites
    // that comment, or does nothing if the new one is empty. Replacing 'M 31' target with 'M 33'
    // alone thus keeps target. tbhpcm searches by keyword, so parnum must be the first record of
    // that keyword, as tbhfkw returns it.
    std::string value, comment;
    header_value_split(TY_CHAR, text, value, comment);
    tbhpnp(tp, parnum, keyword, TY_CHAR, value);
    tbhpcm(tp, keyword, comment);
}

// Value text and type of a parameter; error 61 when missing.
std::string find_value(TableDescriptor* tp, std::string_view keyword, std::string_view routine, int& dtype) {
    // tbhfkr leaves dtype and value alone on a miss, so parnum is the only sign of failure and
    // must be tested before the value is used.
    std::string value;
    int parnum = 0;
    tbhfkr(tp, keyword, dtype, value, parnum);
    if (parnum == 0)
        tb_error(ERR_PARAM_NOT_FOUND,
                 message(std::string(routine) + ":  table header parameter `" + std::string(keyword) + "' not found"));
    return value;
}

}  // namespace

// ---------------------------------------------------------------- add
void tbhadd(TableDescriptor* tp, std::string_view keyword, double value) {
    // The three type-dependent choices are made here: the double argument picks the number format,
    // TY_DOUBLE the type letter, and tbfhpd the FITS route.
    add_typed(tp, keyword, value, TY_DOUBLE, "tbhadd", "numeric", tbfhpd);
}
void tbhadr(TableDescriptor* tp, std::string_view keyword, float value) {
    add_typed(tp, keyword, value, TY_REAL, "tbhadr", "numeric", tbfhpr);
}
void tbhadi(TableDescriptor* tp, std::string_view keyword, int value) {
    add_typed(tp, keyword, value, TY_INT, "tbhadi", "numeric", tbfhpi);
}
void tbhadb(TableDescriptor* tp, std::string_view keyword, bool value) {
    add_typed(tp, keyword, value, TY_BOOL, "tbhadb", "Boolean", tbfhpb);
}

void tbhadt(TableDescriptor* tp, std::string_view keyword, std::string_view text) {
    check_writable(tp);
    if (tp->type == TBL_TYPE_FITS) {
        tbfhpt(tp, keyword, text);
        tp->modified = true;
        return;
    }
    int parnum = 0;
    // Comment keywords skip the search, so parnum stays 0 and each HISTORY or COMMENT text is
    // appended as a new record instead of replacing the last one.
    if (!tbhisc(keyword)) tbhfkw(tp, keyword, parnum);
    if (parnum > 0) replace_text(tp, parnum, keyword, text);
    else tbhanp(tp, keyword, TY_CHAR, text, parnum);
    tp->modified = true;
}

// ---------------------------------------------------------------- put
void tbhptd(TableDescriptor* tp, std::string_view keyword, double value) {
    put_typed(tp, keyword, value, TY_DOUBLE, "tbhptd", "tbhadd", "numeric", tbfhpd);
}
void tbhptr(TableDescriptor* tp, std::string_view keyword, float value) {
    put_typed(tp, keyword, value, TY_REAL, "tbhptr", "tbhadr", "numeric", tbfhpr);
}
void tbhpti(TableDescriptor* tp, std::string_view keyword, int value) {
    put_typed(tp, keyword, value, TY_INT, "tbhpti", "tbhadi", "numeric", tbfhpi);
}
void tbhptb(TableDescriptor* tp, std::string_view keyword, bool value) {
    put_typed(tp, keyword, value, TY_BOOL, "tbhptb", "tbhadb", "Boolean", tbfhpb);
}

void tbhptt(TableDescriptor* tp, std::string_view keyword, std::string_view text) {
    check_writable(tp);
    if (tp->type == TBL_TYPE_FITS) {
        tbfhpt(tp, keyword, text);
        tp->modified = true;
        return;
    }
    // Many records may share a comment keyword, so there is no single one to replace. FITS tables
    // have already returned above, so this refusal does not apply to them.
    if (tbhisc(keyword)) tb_error(ERR_PUT_COMMENT, "use tbhadt, not tbhptt, to add new comment or history");
    int parnum = 0;
    tbhfkw(tp, keyword, parnum);
    if (parnum == 0)
        tb_error(ERR_PARAM_NOT_FOUND,
                 message("tbhptt:  `" + std::string(keyword) + "' not found; use tbhadt to add new parameter"));
    // parnum comes from tbhfkw and is the first match, which replace_text needs for its comment
    // step.
    replace_text(tp, parnum, keyword, text);
    tp->modified = true;
}

// ---------------------------------------------------------------- get
double tbhgtd(TableDescriptor* tp, std::string_view keyword) {
    if (tp->type == TBL_TYPE_FITS) return tbfhgd(tp, keyword);
    int dtype = 0;
    // The stored type is not consulted; the value text is converted whatever its letter, so a text
    // parameter goes through the same conversion as a number.
    return text_to_double(find_value(tp, keyword, "tbhgtd", dtype));
}

float tbhgtr(TableDescriptor* tp, std::string_view keyword) {
    if (tp->type == TBL_TYPE_FITS) return tbfhgr(tp, keyword);
    int dtype = 0;
    return text_to_real(find_value(tp, keyword, "tbhgtr", dtype));
}

int tbhgti(TableDescriptor* tp, std::string_view keyword) {
    if (tp->type == TBL_TYPE_FITS) return tbfhgi(tp, keyword);
    int dtype = 0;
    // The text passes through double first, so a value written with a fraction or an exponent
    // takes the same path as a plain integer.
    return header_to_int(text_to_double(find_value(tp, keyword, "tbhgti", dtype)));
}

bool tbhgtb(TableDescriptor* tp, std::string_view keyword) {
    if (tp->type == TBL_TYPE_FITS) return tbfhgb(tp, keyword);
    int dtype = 0;
    std::string value = find_value(tp, keyword, "tbhgtb", dtype);
    double v = vos::INDEFD;
    // A number is tried first for all types. The words are tried only for text parameters whose
    // value does not scan as a number.
    if (!scan_number(value, v) && dtype == TY_CHAR) {
        std::string t;
        for (char c : value) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t == "yes" || t == "y" || t == "true" || t == "t") v = 1;
        else if (t == "no" || t == "n" || t == "false" || t == "f") v = 0;
    }
    // Only a value that rounds to 1 is true: 0.5 and 1.2 give true, while 0, 1.5 and 2 give false.
    // An undefined value or an unknown word is false as well, not an error.
    return v != vos::INDEFD && std::round(v) == 1.0;
}

void tbhgtt(TableDescriptor* tp, std::string_view keyword, std::string& text, int maxch) {
    if (tp->type == TBL_TYPE_FITS) {
        tbfhgt(tp, keyword, text, maxch);
        return;
    }
    int dtype = 0;
    std::string value = find_value(tp, keyword, "tbhgtt", dtype);
    // A negative maxch means no limit here, whereas 0 gives an empty text. text is assigned last,
    // so it keeps its old content if the lookup fails.
    if (maxch >= 0 && value.size() > static_cast<std::size_t>(maxch)) value.resize(maxch);
    text = value;
}

// ---------------------------------------------------------------- copy
void tbhcal(TableDescriptor* itp, TableDescriptor* otp) {
    if (!otp->open) tb_error(ERR_GENERAL, "tbhcal:  output table is not open yet");
    if (otp->readonly) tb_error(ERR_READONLY, "tbhcal:  can't write to table; it's readonly");
    // One FITS table on either side is enough to send the whole copy to the back end, since such a
    // table has no records to read or write.
    if (itp->type == TBL_TYPE_FITS || otp->type == TBL_TYPE_FITS) {
        tbfcal(itp, otp);
        otp->modified = true;
        return;
    }
    if (otp->type == TBL_TYPE_TEXT && itp->comments != nullptr && !itp->comments->empty()) tbbcmt(otp, *itp->comments);

    int no = otp->npar;
    int ni = itp->npar;
    // Room is made for the worst case, in which no keyword matches and all input parameters are
    // appended, plus 5 spare. With no = 3, ni = 4 and maxpar = 5, the table grows to 12.
    if (otp->maxpar < no + ni) tbtchs(otp, no + ni + 5, -1, -1, -1);

    std::string record;
    // With nothing to merge, whole records are copied in order. Types, comments and repeated
    // keywords come across without being decoded and rebuilt.
    if (no == 0) {
        for (int n = 1; n <= ni; ++n) {
            tbhrpr(itp, n, record);
            tbhwpr(otp, n, record);
        }
        otp->npar = ni;
        otp->modified = true;
        return;
    }

    // The output's own keywords (comment keywords excepted); appended ones are not added.
    struct Listed {
        std::string keyword;
        int parnum;
    };
    // Taken before the loop so that only parameters the output already had can be replaced. If the
    // input holds a keyword twice and the output lacks it, both are appended and the second does
    // not overwrite the first.
    std::vector<Listed> listed;
    std::string keyword, value, comment;
    int dtype = 0;
    for (int n = 1; n <= no; ++n) {
        tbhgnp(otp, n, keyword, dtype, value);
        // Leaving comment keywords out makes the input's HISTORY and COMMENT records add to those
        // of the output.
        if (!tbhisc(keyword)) listed.push_back({keyword.substr(0, 8), n});
    }
    for (int j = 1; j <= ni; ++j) {
        tbhgnp(itp, j, keyword, dtype, value);
        // tbhgnp returns the value without its comment, so the comment is fetched separately. For
        // a comment keyword it comes back empty.
        tbhgcm(itp, keyword, comment, kHeaderRecordLength);
        int parnum = 0;
        for (const Listed& l : listed) {
            if (l.keyword == keyword.substr(0, 8)) {
                parnum = l.parnum;
                // Stopping at the first hit means that the earliest of several equal output
                // keywords is replaced, the same one tbhfkw would find.
                break;
            }
        }
        if (parnum > 0) tbhpnp(otp, parnum, keyword, dtype, value);
        else tbhanp(otp, keyword, dtype, value, parnum);
        // An input parameter without a comment leaves the output's own comment standing, because
        // tbhpcm ignores an empty one.
        tbhpcm(otp, keyword, comment);
    }
    otp->modified = true;
}

}  // namespace tbl
