// FITS column definitions: TTYPEn, TFORMn, TUNITn, TDISPn, TSCALn and TZEROn mapped to column
// descriptors and back.
#include <cctype>
#include <cstdlib>

#include "fits_bridge.h"
#include "fits_cells.h"
#include "fits_tables.h"

namespace tbl {

namespace {

// Leading unsigned decimal number of s from position i; -1 when none.  i is advanced.
int read_number(std::string_view s, std::size_t& i) {
    // The return of -1 leaves i where it was, so callers can tell a missing number from an
    // explicit zero.
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = v * 10 + (s[i] - '0');
        // The value stops growing at 1000000000, which fits the int returned, while the loop still
        // consumes the remaining digits so that i ends just past the number.
        if (v > 1000000000L) v = 1000000000L;
        ++i;
    }
    return static_cast<int>(v);
}

// A value of a column keyword card: trailing blanks and quotes off, then leading ones, and
// doubled quotes inside read as one.
std::string card_text(std::string_view value) {
    // Quotes and blanks come off in any mix, so 'F10.4   ' gives F10.4. The end is trimmed first
    // and bounds the leading trim, so a value of only blanks and quotes gives an empty text.
    std::size_t e = value.size();
    while (e > 0 && (value[e - 1] == ' ' || value[e - 1] == '\'')) --e;
    std::size_t b = 0;
    while (b < e && (value[b] == ' ' || value[b] == '\'')) ++b;
    std::string out;
    for (std::size_t i = b; i < e; ++i) {
        out += value[i];
        // At a pair of quotes the first has been copied and the second is skipped, so it''s reads
        // as it's.
        if (value[i] == '\'' && i + 1 < e && value[i + 1] == '\'') ++i;
    }
    return out;
}

// Width of a print format: the number after "%" and an optional "-"; without one, 25 for numbers
// and Booleans and the string width for strings.
int print_width(const ColumnDescriptor* cp) {
    std::string_view f = cp->format;
    std::size_t i = 0;
    if (i < f.size() && f[i] == '%') ++i;
    if (i < f.size() && f[i] == '-') ++i;
    int w = read_number(f, i);
    if (w >= 0) return w;
    // A negative datatype is a string column whose width is its absolute value: "%-20s" gives 20
    // from the format, while "%s" with datatype -12 gives 12.
    return cp->datatype >= 0 ? 25 : -cp->datatype;
}

// A FITS numeric value (D or E exponent) filling the whole text.
bool fits_number(std::string_view text, double& v) {
    std::string t = trim_right(text);
    // strtod does not know the Fortran D exponent, so 1.5D3 is parsed as 1.5E3, giving 1500.
    for (char& c : t)
        if (c == 'D' || c == 'd') c = 'E';
    if (t.empty()) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    while (end && *end == ' ') ++end;
    // Parsing must have consumed something and reached the terminator, so 12abc is refused rather
    // than read as 12.
    return end && *end == '\0' && end != t.c_str();
}

// Keyword texts of one column, gathered before any is interpreted. Scale 1 and zero 0 mean
// unscaled, and the TFORM decoders compare against exactly these values.
struct ColumnCards {
    std::string name, tform, units, tdisp;
    double scale = 1.0, zero = 0.0;
};

// ---------------------------------------------------------------- formats
// Fortran-style display format to print format ("F10.4" -> "%10.4f", "I5.3" -> "%05d").
std::string display_to_print(std::string_view ftn) {
    if (ftn.empty()) return "";
    // A text that already starts with "%" is taken as a print format and only shortened.
    if (ftn[0] == '%') return cut(ftn, SZ_COLNAME);
    std::string t = lower(ftn);
    // The two strings pair by position, so i becomes d, a becomes s, l becomes b and z becomes x.
    // Their order must be changed together.
    static constexpr std::string_view from = "fgiedhmlaz", to = "fgdeehmbsx";
    char letter = t[0];
    std::string out;
    if (letter == 'i' && t.find('.') != std::string::npos) {
        // An integer with a minimum digit count becomes zero padded: the width before the point is
        // kept and the digits after it are dropped.
        out = "%0" + t.substr(1, t.find('.') - 1);
    } else {
        out = "%";
        // Strings and Booleans are left-justified, so A12 gives "%-12s". A minus already present
        // is not doubled.
        if ((letter == 'a' || letter == 'l') && !(t.size() > 1 && t[1] == '-')) out += '-';
        out += t.substr(1);
    }
    std::size_t k = from.find(letter);
    if (k != std::string_view::npos) out += to[k];
    return cut(out, SZ_COLNAME);
}

// Default print format of a data type; width is the string width for string columns.
std::string default_print_format(int datatype, int width) {
    switch (datatype) {
    case TY_BOOL: return "%6b";
    case TY_SHORT:
    case TY_INT: return "%11d";
    case TY_REAL: return "%15.7g";
    case TY_DOUBLE: return "%25.16g";
    default: return "%-" + std::to_string(datatype < 0 ? -datatype : 2 * width) + "s";
    }
}

}  // namespace

std::string new_column_tform(int datatype, int nelem) {
    std::string n = std::to_string(nelem);
    switch (datatype) {
    case TY_BOOL: return n + 'L';
    case TY_SHORT: return n + 'I';
    case TY_INT: return n + 'J';
    case TY_REAL: return n + 'E';
    case TY_DOUBLE: return n + 'D';
    // Strings carry the total character count first and the element width after the letter:
    // datatype -8 with 3 elements gives 24A8, which tbftyb divides back into 3 elements of 8. A
    // single string needs only 8A.
    default:
        if (datatype < 0) {
            int w = -datatype;
            if (nelem <= 1) return std::to_string(w) + 'A';
            return std::to_string(w * nelem) + 'A' + std::to_string(w);
        }
        return n + 'A';
    }
}

void tbfptf(std::string_view printformat, std::string& displayformat, int maxch) {
    // The reverse of display_to_print, again paired by position: d becomes I, s becomes A, b
    // becomes L and x becomes Z.
    static constexpr std::string_view letters = "fgdeHhMmbsxo", display = "FGIEFFFFLAZO";
    std::string pf(printformat);
    std::size_t k = pf.empty() ? std::string_view::npos : letters.find(pf.back());
    // The last character must be a known conversion letter. The code below indexes display with k
    // and so relies on tb_error not returning.
    if (k == std::string_view::npos) tb_error(ERR_GENERAL, "bad print format `" + pf + "'");
    std::size_t b = 0;
    if (b < pf.size() && pf[b] == '%') ++b;
    if (b < pf.size() && pf[b] == '-') ++b;
    // What remains lies between the optional "%" and "-" and the conversion letter: "%-10.4f"
    // leaves 10.4, and "%d" leaves an empty text.
    std::string numeric = pf.substr(b, pf.size() - 1 - std::min(b, pf.size() - 1));
    if (b > pf.size() - 1) numeric.clear();
    std::size_t i = 0;
    int w = std::max(read_number(numeric, i), 0);
    int d = 0;
    std::size_t dot = numeric.find('.');
    if (dot != std::string::npos) {
        std::size_t j = dot + 1;
        d = std::max(read_number(numeric, j), 0);
    }
    char c = pf.back(), letter = display[k];
    std::string out;
    auto fixed = [](char l, int a, int b) { return l + std::to_string(a) + '.' + std::to_string(b); };
    // The h and m forms become plain F with width and decimals raised by the same amount, so
    // "%12.2h" gives F16.6 and "%12.2m" gives F14.4. Zero-padded integers repeat the width as the
    // digit count: "%05d" gives I5.5, which display_to_print turns back into "%05d". Other formats
    // keep their digits unchanged, as "%15.7g" to G15.7.
    if (c == 'H' || c == 'h') out = fixed('F', w + 4, d + 4);
    else if (c == 'M' || c == 'm') out = fixed('F', w + 2, d + 2);
    else if ((c == 'd' || c == 'o' || c == 'x') && !numeric.empty() && numeric[0] == '0') out = fixed(letter, w, w);
    else out = std::string(1, letter) + numeric;
    displayformat = cut(out, maxch);
}

// Builds the TFORM of an ASCII table column. Integers and strings use printwidth alone, while real
// and double columns derive both width and decimals from the print format.
void tbftfo(int datatype, int printwidth, std::string_view printformat, std::string& tform, int maxch) {
    std::string out;
    switch (datatype) {
    case TY_BOOL: tb_error(ERR_GENERAL, "Boolean column not supported in FITS ASCII table");
    case TY_SHORT:
    case TY_INT: out = "I" + std::to_string(printwidth); break;
    case TY_REAL:
        tbfptf(printformat, out, SZ_COLNAME);
        // G is not a TFORM code for ASCII tables, so "%15.7g" is stored as E15.7. Letters other
        // than E and F are refused for a real column.
        if (!out.empty() && out[0] == 'G') out[0] = 'E';
        if (out.empty() || (out[0] != 'E' && out[0] != 'F'))
            tb_error(ERR_GENERAL, "Use simple Fortran format for new column in FITS ASCII table");
        break;
    case TY_DOUBLE:
        tbfptf(printformat, out, SZ_COLNAME);
        // Both E and G become D, so reading the column back yields double: "%25.16g" gives D25.16.
        // An F format would read back as real and is refused with its own message.
        if (!out.empty() && (out[0] == 'E' || out[0] == 'G')) out[0] = 'D';
        if (!out.empty() && out[0] == 'F')
            tb_error(ERR_GENERAL, "Use E format for double precision in FITS ASCII table");
        if (out.empty() || out[0] != 'D')
            tb_error(ERR_GENERAL, "Use simple Fortran format for new column in FITS ASCII table");
        break;
    default: out = "A" + std::to_string(printwidth); break;
    }
    tform = cut(out, maxch);
}

// ---------------------------------------------------------------- TFORM decoding
void tbftyb(std::string_view tform, std::string_view tdisp, double tscal, double tzero, int& storedtype, int& datatype,
            std::string& pformat, int maxch, int& nelem, int& length) {
    std::string t = trim_right(tform);
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    int r = read_number(t, i);
    // A missing repeat count means one, so J equals 1J. An explicit zero is kept and gives a
    // column with no elements.
    if (r < 0) r = 1;
    // A text without a letter yields a null character, which falls through to the unrecognized
    // TFORM error.
    char letter = i < t.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(t[i]))) : '\0';
    ++i;
    // With scaling, the type handed to callers can differ from the type in the file, which is why
    // storedtype and datatype are returned separately.
    bool scaled = tscal != 1.0 || tzero != 0.0;
    int stored, dtype, n, len;
    switch (letter) {
    case 'L':
        stored = dtype = TY_BOOL;
        n = r;
        // Lengths are counted in units where a short takes 1: Booleans, integers and reals take 2
        // and doubles take 4.
        len = 2 * r;
        break;
    case 'X':
    case 'B':
    case 'I':
        stored = dtype = TY_SHORT;
        n = r;
        len = r;
        // Scaled values are generally not whole, so they are presented as real while the stored
        // type stays short: 10I with TSCAL 0.1 gives 10 real elements and length 20.
        if (scaled) {
            dtype = TY_REAL;
            len = 2 * r;
        }
        break;
    case 'J':
        stored = dtype = TY_INT;
        n = r;
        len = 2 * r;
        // A scaled 32-bit integer becomes double, because a real cannot hold all of its digits.
        if (scaled) {
            dtype = TY_DOUBLE;
            len = 4 * r;
        }
        break;
    case 'E':
        stored = dtype = TY_REAL;
        n = r;
        len = 2 * r;
        break;
    case 'D':
        stored = dtype = TY_DOUBLE;
        n = r;
        len = 4 * r;
        break;
    case 'A': {
        // The index already stands past the letter, so this reads the optional element width. For
        // 24A8 that gives r = 24, w = 8, three elements and length 12. For 20A the width is the
        // whole count and there is one element. A remainder is dropped: 10A4 gives two elements.
        int w = read_number(t, i);
        if (w < 0) w = r;
        // This also refuses a width larger than the field, such as 4A8, where the division would
        // give no elements.
        if (w < 1 || r / w < 1) tb_error(ERR_GENERAL, "can't handle zero-width character column:  `" + t + "'");
        stored = dtype = -w;
        n = r / w;
        // Each element is rounded up separately, so a width of 5 takes 3 units.
        len = ((w + 1) / 2) * n;
        break;
    }
    case 'C': tb_error(ERR_GENERAL, "can't handle complex single precision");
    case 'M': tb_error(ERR_GENERAL, "can't handle complex double precision");
    case 'P': tb_error(ERR_GENERAL, "can't handle variable length arrays");
    default: tb_error(ERR_GENERAL, "unrecognized TFORM:  `" + t + "'");
    }
    // The default follows the type after scaling, so a scaled short column prints as "%15.7g" and
    // not as an integer.
    std::string pf = tdisp.empty() ? default_print_format(dtype, 1) : display_to_print(tdisp);
    storedtype = stored;
    datatype = dtype;
    nelem = n;
    length = len;
    pformat = cut(pf, maxch);
}

// The ASCII table counterpart of tbftyb. A field holds one value, so there is no element count to
// return.
void tbftya(std::string_view tform, std::string_view tdisp, double tscal, double tzero, int& storedtype, int& datatype,
            std::string& pformat, int maxch, int& length) {
    std::string t = trim_right(tform);
    std::size_t b = t.find_first_not_of(' ');
    t = b == std::string::npos ? "" : t.substr(b);
    char letter = t.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    // Without TDISP the TFORM itself serves as display format, since both use the same Fortran
    // style: F10.4 gives "%10.4f".
    std::string pf = display_to_print(tdisp.empty() ? std::string_view(t) : tdisp);
    bool scaled = tscal != 1.0 || tzero != 0.0;
    int stored, dtype, len;
    switch (letter) {
    case 'A': {
        std::size_t i = 1;
        int w = read_number(t, i);
        if (w == 0) tb_error(ERR_GENERAL, "can't handle zero-width character column:  `" + t + "'");
        // A bare A is a string of one character. A5 gives datatype -5 and length 3.
        stored = dtype = w < 0 ? -1 : -w;
        len = ((w < 0 ? 1 : w) + 1) / 2;
        break;
    }
    case 'D':
        stored = dtype = TY_DOUBLE;
        len = 4;
        break;
    case 'E':
    case 'F':
        stored = dtype = TY_REAL;
        len = 2;
        break;
    case 'I': {
        stored = dtype = TY_INT;
        len = 2;
        if (scaled) {
            // The index skips the "%" to reach the width. A real carries about 7 significant
            // digits, so a scaled column of width 6 becomes real, while width 11 or a missing
            // width becomes double. When TDISP is given, its width decides.
            std::size_t i = 1;
            if (i < pf.size() && pf[i] == '-') ++i;
            int w = read_number(pf, i);
            if (w >= 0 && w <= 7) {
                dtype = TY_REAL;
                len = 2;
            } else {
                dtype = TY_DOUBLE;
                len = 4;
            }
        }
        break;
    }
    default: tb_error(ERR_GENERAL, "unrecognized TFORM:  `" + t + "'");
    }
    storedtype = stored;
    datatype = dtype;
    length = len;
    pformat = cut(pf, maxch);
}

// ---------------------------------------------------------------- reading column descriptors
void tbfrcd(TableDescriptor* tp, ColumnDescriptor* const* colptr, int ncols) {
    if (ncols < 1) return;
    FitsUnit* unit = fits_unit(tp);
    std::vector<ColumnCards> cols(ncols);  // empty texts, scale 1, zero 0

    // One pass over the header collects the cards of all columns, so they may come in any order. A
    // repeated keyword overwrites the earlier value.
    for (int k = 1; k <= tp->npar; ++k) {
        int status = 0;
        std::string card;
        fsgrec(unit, k, card, status);
        if (status != 0) tbferr(status);
        if (card.size() < 6 || card[0] != 'T') continue;
        // The column number starts after the five-character keyword root. It counts from 1, and
        // cards numbered beyond ncols are skipped.
        std::size_t i = 5;
        int n = read_number(card, i);
        if (n < 1 || n > ncols) continue;
        // Something other than a blank or "=" after the number means a different keyword that
        // merely starts alike.
        if (i < card.size() && card[i] != ' ' && card[i] != '=') continue;
        std::string value, comment;
        fspsvc(card, value, comment, status);
        if (status != 0) tbferr(status);
        std::string text = card_text(value);
        std::string key = card.substr(0, 5);
        ColumnCards& c = cols[n - 1];
        if (key == "TTYPE") c.name = cut(text, kColumnDefMax);
        else if (key == "TFORM") c.tform = cut(text, kColumnDefMax);
        else if (key == "TUNIT") c.units = cut(text, kColumnDefMax);
        else if (key == "TDISP") c.tdisp = cut(text, kColumnDefMax);
        else if (key == "TSCAL" || key == "TZERO") {
            double v = 0;
            // The whole text must be numeric; a partly readable factor stops the table from being
            // read instead of silently changing its data.
            if (!fits_number(text, v))
                tb_error(ERR_GENERAL,
                         key == "TSCAL" ? "can't interpret TSCAL keyword" : "can't interpret TZERO keyword");
            (key == "TSCAL" ? c.scale : c.zero) = v;
        }
    }

    for (int n = 1; n <= ncols; ++n) {
        ColumnCards& c = cols[n - 1];
        ColumnDescriptor* cp = colptr[n - 1];
        // A column without TTYPE is named by its number, for example c3.
        if (c.name.empty()) c.name = "c" + std::to_string(n);
        if (c.tform.empty()) tb_error(ERR_GENERAL, "TFORM not specified; this keyword is required");
        // tbftya does not set nelem, so the initial 1 is what an ASCII column keeps.
        int stored = 0, dtype = 0, nelem = 1, length = 0;
        std::string pf;
        if (tp->subtype == TBL_SUBTYPE_ASCII)
            tbftya(c.tform, c.tdisp, c.scale, c.zero, stored, dtype, pf, SZ_COLNAME, length);
        else if (tp->subtype == TBL_SUBTYPE_BINTABLE)
            tbftyb(c.tform, c.tdisp, c.scale, c.zero, stored, dtype, pf, SZ_COLNAME, nelem, length);
        else tb_error(ERR_GENERAL, "tbfrcd:  invalid HDU type");
        cp->colnum = n;
        cp->offset = 0;
        cp->length = length;
        cp->datatype = dtype;
        cp->stored_type = stored;
        cp->nelem = nelem;
        cp->scale = c.scale;
        cp->zero = c.zero;
        cp->name = cut(c.name, SZ_COLNAME);
        cp->units = cut(c.units, SZ_COLNAME);
        cp->format = cut(pf, SZ_COLNAME);
    }
}

// ---------------------------------------------------------------- new columns and changes
namespace {

// A new column at the end of the current HDU's columns, undefined in every row.
void add_column(TableDescriptor* tp, ColumnDescriptor* cp, const std::string& tform) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    fsicol(unit, cp->colnum, cp->name, tform, status);
    if (status != 0) tbferr(status);
    // The status runs through the following keyword writes and is tested once after the last of
    // them.
    std::string n = std::to_string(cp->colnum);
    fspkys(unit, "TUNIT" + n, cp->units, "column units", status);
    if (tp->subtype == TBL_SUBTYPE_ASCII) {
        fspkys(unit, "TNULL" + n, "*", "undefined value for column", status);
    } else {
        std::string tdisp;
        tbfptf(cp->format, tdisp, SZ_COLNAME);
        fspkys(unit, "TDISP" + n, tdisp, "display format", status);
        // Integers have no NaN to stand for an undefined value, so a reserved number is declared.
        // This must precede the filling of the rows below.
        if (cp->datatype == TY_INT) fspkyj(unit, "TNULL" + n, vos::INDEFI, "undefined value for column", status);
        if (cp->datatype == TY_SHORT) fspkyj(unit, "TNULL" + n, vos::INDEFS, "undefined value for column", status);
    }
    if (status != 0) tbferr(status);
    refresh_npar(tp);
    // fitsio keeps its own copy of the table structure. It is read again here so that the new null
    // values are known before rows are set undefined.
    fsrdef(unit, status);
    if (status != 0) tbferr(status);
    // The row layout has changed, so a row held from before no longer matches it.
    tp->fits_row_valid = false;
    FitsColumnKind kind = fits_column_kind(tp, cp);
    // Rows count from 1, and every element of the new cell is marked. A table without rows skips
    // this.
    for (int row = 1; row <= tp->nrows; ++row) {
        fits_set_undefined(unit, cp, kind, row, 1, cp->nelem, status);
        if (status != 0) tbferr(status);
    }
}

}  // namespace

void tbfdef(TableDescriptor* tp, ColumnDescriptor* cp) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    std::string tform;
    // The TFORM is worked out before the file is touched, so an unusable type or format fails
    // without starting the change.
    if (tp->subtype == TBL_SUBTYPE_ASCII) tbftfo(cp->datatype, print_width(cp), cp->format, tform, SZ_COLNAME);
    else if (tp->subtype == TBL_SUBTYPE_BINTABLE) tform = new_column_tform(cp->datatype, cp->nelem);
    else tb_error(ERR_GENERAL, "tbfdef:  invalid HDU type");

    // The new column widens every row: the change is made on a copy of the file.  Another table
    // holding this extension would write its columns back as they were: refused then.
    fits_change_on_copy(
        unit, [&](int&) { add_column(tp, cp, tform); }, false, status, FitsOwnHdu::reshaped);
    if (status != 0) tbferr(status);
}

namespace {

void set_column_keyword(TableDescriptor* tp, std::string_view prefix, int colnum, std::string_view value,
                        std::string_view new_comment) {
    FitsUnit* unit = fits_unit(tp);
    std::string key = std::string(prefix) + std::to_string(colnum);
    int status = 0;
    std::string old, comment;
    fsgkys(unit, key, old, comment, status);
    if (status == 0) {
        // An existing card keeps its own comment; new_comment serves only when the card has to be
        // created.
        fsmkys(unit, key, value, comment, status);
    } else if (status == kFitsKeyNotFound) {
        // A missing keyword is expected here. Both the status and the fitsio message stack are
        // cleared, or the next call would see an error and a later report would show a stale
        // message.
        status = 0;
        ftcmsg();
        fsukys(unit, key, value, new_comment, status);
        // Only a newly created card changes the number of header cards.
        if (status == 0) refresh_npar(tp);
    }
    if (status != 0) tbferr(status);
}

}  // namespace

void tbfnam(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view name) {
    set_column_keyword(tp, "TTYPE", cp->colnum, name, "column name");
}
void tbfnit(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view units) {
    set_column_keyword(tp, "TUNIT", cp->colnum, units, "column units");
}
void tbffmt(TableDescriptor* tp, ColumnDescriptor* cp, std::string_view printformat) {
    std::string tdisp;
    // The conversion comes first, so a bad print format raises its error before the keyword is
    // altered.
    tbfptf(printformat, tdisp, SZ_COLNAME);
    set_column_keyword(tp, "TDISP", cp->colnum, tdisp, "print format for column");
}

// Writes the descriptor's name, units, format and scaling to the header. TFORM is not touched, so
// the column must already exist.
void tbfwcd(TableDescriptor* tp, ColumnDescriptor* cp) {
    tbfnam(tp, cp, cut(cp->name, SZ_FNAME));
    tbfnit(tp, cp, cut(cp->units, SZ_FNAME));
    tbffmt(tp, cp, cut(cp->format, SZ_FNAME));
    tbfscl(tp, cp);
}

void tbfscl(TableDescriptor* tp, ColumnDescriptor* cp) {
    FitsUnit* unit = fits_unit(tp);
    int status = 0;
    std::string n = std::to_string(cp->colnum);
    // The neutral values, scale 1 and zero 0, write no card, since a missing card reads back as
    // the same value.
    if (cp->scale != 1.0) fsukyd(unit, "TSCAL" + n, cp->scale, 14, "scale factor for column", status);
    if (status != 0) tbferr(status);
    if (cp->zero != 0.0) fsukyd(unit, "TZERO" + n, cp->zero, 14, "zero offset for column", status);
    if (status != 0) tbferr(status);
    // fitsio applies scaling from its own copy of the column definitions, so they are read again
    // after the cards change.
    fsrdef(unit, status);
    if (status != 0) tbferr(status);
}

}  // namespace tbl
