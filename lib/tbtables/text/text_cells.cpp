// Text tables: reading and writing cells, one at a time or over a range of rows, in every caller
// type.  Double and int cells are converted here; string cells are read and written as text.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text_internal.h"

namespace tbl {

namespace {

// Does fmt have the form %[flags][width][.prec]<letter> with a letter from `letters`?
bool plain_format(const std::string& fmt, std::string_view letters) {
    // A format that passes can be handed to snprintf with one argument. "%8.3f" passes for
    // "eEfgG": the scan skips 8, the point and 3, and stops on f, the last character. "%d rows"
    // fails because text follows the letter.
    if (fmt.size() < 2 || fmt[0] != '%' || fmt.size() > 30) return false;
    std::size_t k = 1;
    while (k < fmt.size() && std::strchr("-+ 0#", fmt[k])) ++k;
    while (k < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[k]))) ++k;
    if (k < fmt.size() && fmt[k] == '.') {
        ++k;
        while (k < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[k]))) ++k;
    }
    // The length test comes first, so fmt[k] is looked at only when a character is left there.
    return k + 1 == fmt.size() && letters.find(fmt[k]) != std::string_view::npos;
}

// A number printed with a C format, in a work area kept between calls (valid until the next call).
std::string_view number_text(const char* fmt, double v) {
    static char buf[256];
    const int n = std::snprintf(buf, sizeof buf, fmt, v);
    // snprintf returns the length the whole text would need, which can exceed the buffer. A
    // 300-character result is cut to the 255 that were stored, and a failure gives an empty view.
    return {buf, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)};
}

std::string_view number_text(const char* fmt, int v) {
    static char buf[256];
    const int n = std::snprintf(buf, sizeof buf, fmt, v);
    return {buf, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)};
}

// Text read as a double from its first character; the undefined double when nothing converts.
double scan_double(std::string_view text) {
    std::size_t ip = 0;
    double v = vos::INDEFD;
    if (vos::ctod(text, ip, v) == 0) return vos::INDEFD;
    return v;
}

// The leading integer of the text; the undefined int when nothing converts.
int scan_int(std::string_view text) {
    std::size_t ip = 0;
    int v = vos::INDEFI;
    if (vos::ctoi(text, ip, v) == 0) return vos::INDEFI;
    return v;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The callers must check the range with
// within() first, because the cast to int does not.
int round_int(double v) { return static_cast<int>(std::lround(v)); }

// Within [-bound, bound]; NaN never is, so it becomes undefined instead of reaching a cast.
bool within(double v, double bound) { return std::fabs(v) <= bound; }

// Boolean reading of a string cell: its first word is "yes" or "true", in any case.
bool string_truth(std::string_view text) {
    // The whole first word has to match, so "  YES please" is true, while "y" and a blank cell are
    // false.
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return false;
    std::size_t e = text.find_first_of(" \t", b);
    std::string w(text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    if (w.size() > 255) w.resize(255);
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return w == "yes" || w == "true";
}

// tb_error does not return, so a caller that ends up here leaves its output value unset.
void bad_type(const char* routine) {
    tb_error(ERR_DATATYPE_OP, std::string(routine) + ":  bad data type; table or memory corrupted?");
}

}  // namespace

// Breaks a simple format into fields once, so that numbers can be printed without snprintf.
// "%-10.3f" gives left, width 10, prec 3 and conv f. Each early return leaves usable false, though
// left may already be set, so callers must test usable before the other fields.
TextFastFormat text_compile_format(std::string_view fmt, bool for_double) {
    TextFastFormat f;
    if (fmt.size() < 2 || fmt[0] != '%') return f;
    std::size_t k = 1;
    if (fmt[k] == '-') {
        f.left = true;
        ++k;
    }
    // The limit in the loop keeps the sum from overflowing. For "%12345d" it stops at 1234 with
    // the 5 unread, and the tests below then reject the format.
    int width = 0;
    while (k < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[k])) && width < 1000)
        width = width * 10 + (fmt[k++] - '0');
    // A 0 here would be the zero-padding flag, and a width past 999 takes the ordinary path.
    if (k > 1 + (f.left ? 1 : 0) && fmt[1 + (f.left ? 1 : 0)] == '0') return f;
    // -1 stands for no precision given, which differs from a point without digits: as in printf,
    // "%.f" means precision 0.
    int prec = -1;
    if (k < fmt.size() && fmt[k] == '.') {
        ++k;
        prec = 0;
        while (k < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[k])) && prec < 100)
            prec = prec * 10 + (fmt[k++] - '0');
    }
    // Exactly one character, the conversion letter, must remain. This turns away flags not handled
    // above, length modifiers and trailing text.
    if (k + 1 != fmt.size()) return f;
    const char conv = fmt[k];
    // An integer format with a precision is refused, since printf takes it as a minimum number of
    // digits: "%5.3d" prints 7 as "  007", which plain padding would not give.
    const bool ok = for_double ? std::strchr("eEfgG", conv) != nullptr : (conv == 'd' || conv == 'i') && prec < 0;
    if (!ok || prec >= 100 || width >= 1000) return f;
    f.usable = true;
    f.width = width;
    // 6 is printf's own default precision; the integer path does not use this field.
    f.prec = prec < 0 ? 6 : prec;
    f.conv = conv;
    return f;
}

namespace {

// Numbers are printed into a buffer of 255 characters: a field that would not fit takes the
// ordinary path, which cuts it there.
constexpr std::size_t kNumberRoom = 255;

// Width is a minimum and does not cut: five characters in width 8 get 3 blanks, and ten characters
// get none. The room is checked before anything is appended, so on false the caller can try
// another way on an unchanged string.
bool append_padded(std::string& out, const char* text, std::size_t n, const TextFastFormat& f) {
    const std::size_t fill = static_cast<std::size_t>(f.width) > n ? f.width - n : 0;
    if (n + fill > kNumberRoom) return false;
    if (!f.left) out.append(fill, ' ');
    out.append(text, n);
    if (f.left) out.append(fill, ' ');
    return true;
}

}  // namespace

// The same characters snprintf writes for these forms: to_chars with a precision is defined as
// printf's conversion in the C locale.
bool text_append_double(std::string& out, const TextFastFormat& f, double v) {
    // The undefined value, infinities and NaN are left to the ordinary path, which decides how
    // they are spelled.
    if (!f.usable || v == vos::INDEFD || !std::isfinite(v)) return false;
    char buf[kNumberRoom];
    std::chars_format form = std::chars_format::general;
    if (f.conv == 'f') form = std::chars_format::fixed;
    else if (f.conv == 'e' || f.conv == 'E') form = std::chars_format::scientific;
    // The conversion fails when the number does not fit: 1e300 with conv f needs 301 digits before
    // the point. Nothing has been appended by then.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, form, f.prec);
    if (r.ec != std::errc()) return false;
    // to_chars writes the exponent with a small e, so the capital forms are made afterwards. The
    // digits, sign and point of a finite number contain no other e.
    if (f.conv == 'E' || f.conv == 'G')
        for (char* p = buf; p < r.ptr; ++p)
            if (*p == 'e') *p = 'E';
    return append_padded(out, buf, static_cast<std::size_t>(r.ptr - buf), f);
}

// The longest int, -2147483648, takes 11 characters, so the conversion always fits in buf and its
// error code needs no test.
bool text_append_int(std::string& out, const TextFastFormat& f, int v) {
    if (!f.usable || v == vos::INDEFI) return false;
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return append_padded(out, buf, static_cast<std::size_t>(r.ptr - buf), f);
}

// Tries three ways in turn: the fast path, snprintf for a plain C format, and vos::format for the
// rest, including the undefined value. The text is added to the end of out, so a caller that wants
// it alone must clear the string first.
void text_print_double(std::string& out, const std::string& fmt, double v) {
    if (text_append_double(out, text_compile_format(fmt, true), v)) return;
    if (v != vos::INDEFD && plain_format(fmt, "eEfgG")) out += number_text(fmt.c_str(), v);
    else out += vos::format(fmt, {v});
}

// The same order as for doubles. "%05d" shows the middle way: the fast path refuses its zero flag,
// plain_format accepts it, and snprintf prints 42 as "00042". The forms o, x and X also go that
// way.
void text_print_int(std::string& out, const std::string& fmt, int v) {
    if (text_append_int(out, text_compile_format(fmt, false), v)) return;
    if (v != vos::INDEFI && plain_format(fmt, "dioxX")) out += number_text(fmt.c_str(), v);
    else out += vos::format(fmt, {v});
}

// ---------------------------------------------------------------- one cell, read

void tbzgtd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double& value) {
    // The row is checked against the allocated rows, not nrows, so a row that is allocated but not
    // yet written can be read and gives the undefined value.
    text_check_row(tp, row, "tbzgtd");
    if (cp->datatype == TY_DOUBLE) value = text_dcell(cp, row);
    else if (cp->datatype == TY_INT) {
        // Each type has its own undefined marker. Without this translation the int marker would
        // come out as an ordinary number.
        int i = text_icell(cp, row);
        value = i == vos::INDEFI ? vos::INDEFD : i;
    } else if (cp->datatype < 0) value = scan_double(text_sget(cp, row));
    else bad_type("tbzgtd");
}

void tbzgtr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float& value) {
    text_check_row(tp, row, "tbzgtr");
    double d = 0;
    if (cp->datatype == TY_DOUBLE) {
        d = text_dcell(cp, row);
        // The limits depend on the cell type. A double cell beyond 9.9e36 in size reads as
        // undefined, while a number in a string cell is accepted up to 3.4e38. So 1e37 is
        // undefined from the one and a number from the other.
        value = d == vos::INDEFD || std::fabs(d) > 9.9e36 ? vos::INDEFR : static_cast<float>(d);
    } else if (cp->datatype == TY_INT) {
        int i = text_icell(cp, row);
        value = i == vos::INDEFI ? vos::INDEFR : static_cast<float>(i);
    } else if (cp->datatype < 0) {
        d = scan_double(text_sget(cp, row));
        value = d == vos::INDEFD || std::fabs(d) > 3.4e38 ? vos::INDEFR : static_cast<float>(d);
    } else {
        bad_type("tbzgtr");
    }
}

void tbzgti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int& value) {
    text_check_row(tp, row, "tbzgti");
    if (cp->datatype == TY_DOUBLE) {
        double d = text_dcell(cp, row);
        // The range is tested before rounding, so the cast cannot overflow: 2.5 gives 3, while 3e9
        // and NaN give the undefined int.
        value = d == vos::INDEFD || !within(d, 2147483647.0) ? vos::INDEFI : round_int(d);
    } else if (cp->datatype == TY_INT) {
        value = text_icell(cp, row);
    } else if (cp->datatype < 0) {
        value = scan_int(text_sget(cp, row));
    } else {
        bad_type("tbzgti");
    }
}

void tbzgts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short& value) {
    text_check_row(tp, row, "tbzgts");
    if (cp->datatype == TY_DOUBLE) {
        double d = text_dcell(cp, row);
        value = d == vos::INDEFD || !within(d, 32767.0) ? vos::INDEFS : static_cast<short>(round_int(d));
    } else if (cp->datatype == TY_INT || cp->datatype < 0) {
        // Int and string cells share one range test on an int. Values from -32767 to 32767 pass;
        // 40000 becomes the undefined short instead of wrapping in the cast.
        int i = cp->datatype == TY_INT ? text_icell(cp, row) : scan_int(text_sget(cp, row));
        value = i == vos::INDEFI || i >= 32768 || i <= -32768 ? vos::INDEFS : static_cast<short>(i);
    } else {
        bad_type("tbzgts");
    }
}

void tbzgtb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool& value) {
    text_check_row(tp, row, "tbzgtb");
    if (cp->datatype == TY_DOUBLE) {
        double d = text_dcell(cp, row);
        // The value is rounded before it is compared with 0, so 0.4 is false and 0.5 is true.
        // Undefined, NaN and out-of-range values are false, as bool has no marker of its own.
        value = d != vos::INDEFD && within(d, 2147483647.0) && round_int(d) != 0;
    } else if (cp->datatype == TY_INT) {
        int i = text_icell(cp, row);
        value = i != vos::INDEFI && i != 0;
    } else if (cp->datatype < 0) {
        value = string_truth(text_sget(cp, row));
    } else {
        bad_type("tbzgtb");
    }
}

void tbzgtt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string& text, int maxch) {
    text_check_row(tp, row, "tbzgtt");
    // The text is made in the caller's string, whose room is reused.
    text.clear();
    // An undefined number is given as the bare word INDEF, without the column format, so it is not
    // padded to the format's width.
    if (cp->datatype == TY_DOUBLE) {
        double d = text_dcell(cp, row);
        if (d == vos::INDEFD) text.assign("INDEF");
        else text_print_double(text, cp->format, d);
    } else if (cp->datatype == TY_INT) {
        int i = text_icell(cp, row);
        if (i == vos::INDEFI) text.assign("INDEF");
        else text_print_int(text, cp->format, i);
    } else if (cp->datatype < 0) {
        text.assign(text_sget(cp, row));
    } else {
        bad_type("tbzgtt");
    }
    // A negative maxch means no limit. The cut applies to every column type, formatted numbers
    // included.
    if (maxch >= 0 && static_cast<int>(text.size()) > maxch) text.resize(maxch);
}

// ---------------------------------------------------------------- one cell, write

namespace {

// Runs before every store. A row past the allocated ones makes the buffers grow, with 1000 rows to
// spare so that appending row by row does not grow them each time: row 501 of 500 leads to 1501.
// nrows is not changed. The table is marked modified only after every test has passed.
void check_put(TableDescriptor* tp, ColumnDescriptor* cp, int row, const char* routine) {
    text_require_writable(tp);
    if (row > tp->allrows) text_allocate_rows(tp, row + 1000);
    text_check_row(tp, row, routine);
    // Once this test is passed, a column that is neither double nor int holds strings, which the
    // final else of each tbzpt routine relies on.
    if (cp->datatype != TY_DOUBLE && cp->datatype != TY_INT && cp->datatype >= 0) bad_type(routine);
    tp->modified = true;
}

// The same rule as tbzgti uses for double cells, so a double stored in an int column gives what
// reading it as int would.
int to_int(double d) { return d == vos::INDEFD || !within(d, 2147483647.0) ? vos::INDEFI : round_int(d); }

// The table's spelling of a truth value in a string column.
const char* spelling(bool value) { return value ? "yes" : "no"; }

}  // namespace

// Boolean columns are stored as strings, so the datatype alone cannot tell them from text; the b
// format does. Flags and a width are allowed, as in "%3b".
bool text_boolean_column(const ColumnDescriptor* cp) { return cp->datatype < 0 && plain_format(cp->format, "b"); }

// In a string column the number is written with 16 significant digits and then cut by text_sput to
// the column's width. text_sput copies the text at once, before number_text can reuse its buffer.
void tbzptd(TableDescriptor* tp, ColumnDescriptor* cp, int row, double value) {
    check_put(tp, cp, row, "tbzptd");
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = value;
    else if (cp->datatype == TY_INT) text_icell(cp, row) = to_int(value);
    else text_sput(cp, row, value == vos::INDEFD ? std::string_view("INDEF") : number_text("%.16g", value));
}

void tbzptr(TableDescriptor* tp, ColumnDescriptor* cp, int row, float value) {
    check_put(tp, cp, row, "tbzptr");
    // The test is made on the float itself, before it is widened, so that the marker becomes the
    // column's own marker and not a plain number.
    const bool undef = value == vos::INDEFR;
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = undef ? vos::INDEFD : value;
    else if (cp->datatype == TY_INT) text_icell(cp, row) = undef ? vos::INDEFI : to_int(value);
    else text_sput(cp, row, undef ? std::string_view("INDEF") : number_text("%.6g", static_cast<double>(value)));
}

void tbzpti(TableDescriptor* tp, ColumnDescriptor* cp, int row, int value) {
    check_put(tp, cp, row, "tbzpti");
    const bool undef = value == vos::INDEFI;
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = undef ? vos::INDEFD : value;
    else if (cp->datatype == TY_INT) text_icell(cp, row) = value;
    else text_sput(cp, row, undef ? std::string_view("INDEF") : number_text("%d", value));
}

void tbzpts(TableDescriptor* tp, ColumnDescriptor* cp, int row, short value) {
    check_put(tp, cp, row, "tbzpts");
    const bool undef = value == vos::INDEFS;
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = undef ? vos::INDEFD : value;
    else if (cp->datatype == TY_INT) text_icell(cp, row) = undef ? vos::INDEFI : value;
    else text_sput(cp, row, undef ? std::string_view("INDEF") : number_text("%d", static_cast<int>(value)));
}

// A string column gets "yes" or "no", which string_truth reads back as the same truth value.
void tbzptb(TableDescriptor* tp, ColumnDescriptor* cp, int row, bool value) {
    check_put(tp, cp, row, "tbzptb");
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = value ? 1.0 : 0.0;
    else if (cp->datatype == TY_INT) text_icell(cp, row) = value ? 1 : 0;
    else text_sput(cp, row, spelling(value));
}

// In a numeric column, text that does not convert stores the undefined value and raises no error.
void tbzptt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view text) {
    check_put(tp, cp, row, "tbzptt");
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = scan_double(text);
    else if (cp->datatype == TY_INT) text_icell(cp, row) = scan_int(text);
    else text_sput(cp, row, text);
}

// ---------------------------------------------------------------- columns over rows first..last

namespace {

// Reads through the one-cell routine, which checks each row, and sets the flag by comparing the
// result with the caller type's undefined marker. If a row raises an error, the elements before it
// are already filled.
template <class T, class Get> void column_get(TableDescriptor* tp, ColumnDescriptor* cp, T* buffer, bool* nullflag,
                                              int first, int last, T undefined, Get get) {
    for (int r = first; r <= last; ++r) {
        T v{};
        get(tp, cp, r, v);
        buffer[r - first] = v;
        nullflag[r - first] = v == undefined;
    }
}

// Growth is left to check_put: the first row past the allocated ones makes room for it and 1000
// more. An error part way leaves the earlier rows stored.
template <class T, class Put>
void column_put(TableDescriptor* tp, ColumnDescriptor* cp, const T* buffer, int first, int last, Put put) {
    for (int r = first; r <= last; ++r) put(tp, cp, r, buffer[r - first]);
}

}  // namespace

void tbzcgb(TableDescriptor* tp, ColumnDescriptor* cp, bool* buffer, bool* nullflag, int first, int last) {
    for (int r = first; r <= last; ++r) {
        tbzgtb(tp, cp, r, buffer[r - first]);
        // A bool cannot show that its cell was undefined, so such a cell arrives as false with its
        // flag also false.
        nullflag[r - first] = false;
    }
}

void tbzcgd(TableDescriptor* tp, ColumnDescriptor* cp, double* buffer, bool* nullflag, int first, int last) {
    // When no conversion is needed, testing the two ends once replaces a check on every row. A
    // range that reaches outside the allocated rows goes to column_get instead, where
    // text_check_row raises the error.
    if (cp->datatype == TY_DOUBLE && first >= 1 && last <= tp->allrows) {
        for (int r = first; r <= last; ++r) {
            buffer[r - first] = text_dcell(cp, r);
            nullflag[r - first] = buffer[r - first] == vos::INDEFD;
        }
        return;
    }
    column_get(tp, cp, buffer, nullflag, first, last, vos::INDEFD, tbzgtd);
}

void tbzcgr(TableDescriptor* tp, ColumnDescriptor* cp, float* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, first, last, vos::INDEFR, tbzgtr);
}

void tbzcgi(TableDescriptor* tp, ColumnDescriptor* cp, int* buffer, bool* nullflag, int first, int last) {
    // The same shortcut as in tbzcgd, for int cells read as int.
    if (cp->datatype == TY_INT && first >= 1 && last <= tp->allrows) {
        for (int r = first; r <= last; ++r) {
            buffer[r - first] = text_icell(cp, r);
            nullflag[r - first] = buffer[r - first] == vos::INDEFI;
        }
        return;
    }
    column_get(tp, cp, buffer, nullflag, first, last, vos::INDEFI, tbzgti);
}

void tbzcgs(TableDescriptor* tp, ColumnDescriptor* cp, short* buffer, bool* nullflag, int first, int last) {
    column_get(tp, cp, buffer, nullflag, first, last, vos::INDEFS, tbzgts);
}

void tbzcgt(TableDescriptor* tp, ColumnDescriptor* cp, std::string* buffer, bool* nullflag, int maxch, int first,
            int last) {
    for (int r = first; r <= last; ++r) {
        std::string& s = buffer[r - first];
        tbzgtt(tp, cp, r, s, maxch);
        // INDEF counts as null also in string columns, because the numeric put routines write that
        // word there for an undefined value.
        nullflag[r - first] = s.empty() || s == "INDEF";
    }
}

void tbzcpb(TableDescriptor* tp, ColumnDescriptor* cp, const bool* buffer, int first, int last) {
    column_put(tp, cp, buffer, first, last, tbzptb);
}

void tbzcpd(TableDescriptor* tp, ColumnDescriptor* cp, const double* buffer, int first, int last) {
    column_put(tp, cp, buffer, first, last, tbzptd);
}

void tbzcpr(TableDescriptor* tp, ColumnDescriptor* cp, const float* buffer, int first, int last) {
    column_put(tp, cp, buffer, first, last, tbzptr);
}

void tbzcpi(TableDescriptor* tp, ColumnDescriptor* cp, const int* buffer, int first, int last) {
    column_put(tp, cp, buffer, first, last, tbzpti);
}

void tbzcps(TableDescriptor* tp, ColumnDescriptor* cp, const short* buffer, int first, int last) {
    column_put(tp, cp, buffer, first, last, tbzpts);
}

void tbzcpt(TableDescriptor* tp, ColumnDescriptor* cp, const std::string* buffer, int maxch, int first, int last) {
    for (int r = first; r <= last; ++r) {
        std::string_view s = buffer[r - first];
        // The view is shortened, not the caller's string, and the column's width may cut it again:
        // "abcdef" with maxch 4 and width 3 is stored as "abc". A negative maxch passes the whole
        // string.
        if (maxch >= 0 && static_cast<int>(s.size()) > maxch) s = s.substr(0, maxch);
        tbzptt(tp, cp, r, s);
    }
}

}  // namespace tbl
