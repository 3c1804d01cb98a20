// The conversion core's number texts: numbers printed under a print format (directly when the
// format is plain, else through the runtime's formatter) and numbers written into string columns.
#include "tb_cell_convert.h"

#include <cstdio>
#include <cstring>

namespace tbl {
namespace {

// A plain print format: "%", flags, width and precision of at most two digits each, one of the
// letters d g G e E f F b, nothing after.  spec gets the C conversion (with "ll" before d).
struct PlainFormat {
    // The C conversion is rebuilt here because snprintf needs a terminated string and a length
    // modifier. "%-11d" becomes "%-11lld" with left set and width 11; width and left serve only
    // the texts that pad_into lays out.
    char spec[16];
    char letter = 0;
    int width = 0;
    bool left = false;
};

bool parse_plain(std::string_view f, PlainFormat& p) {
    std::size_t i = 0, o = 0;
    if (f.empty() || f[0] != '%') return false;
    p.spec[o++] = '%';
    // strchr also matches the terminating zero of its list, so a zero byte in the format has to be
    // excluded separately. A leading 0 is taken as a flag: "%05d" has width 5.
    for (i = 1; i < f.size() && std::strchr("-+ #0", f[i]) && f[i] != '\0'; ++i) {
        // Up to seven flags are accepted; an eighth makes the format not plain, and print_any then
        // uses vos::format.
        if (o >= 8) return false;
        if (f[i] == '-') p.left = true;
        p.spec[o++] = f[i];
    }
    int digits = 0;
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i, ++digits) {
        p.width = p.width * 10 + (f[i] - '0');
        p.spec[o++] = f[i];
    }
    if (digits > 2) return false;
    if (i < f.size() && f[i] == '.') {
        p.spec[o++] = '.';
        digits = 0;
        for (++i; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i, ++digits) p.spec[o++] = f[i];
        if (digits > 2) return false;
    }
    // The length test comes first: it proves that f[i] exists and is the last character, so "%5"
    // and "%5dx" both fail before the letter is looked up.
    if (i + 1 != f.size() || !std::strchr("dgGeEfFb", f[i]) || f[i] == '\0') return false;
    p.letter = f[i];
    // The "ll" must match the long long that print_any passes for this letter.
    if (p.letter == 'd') {
        p.spec[o++] = 'l';
        p.spec[o++] = 'l';
    }
    p.spec[o++] = p.letter;
    p.spec[o] = '\0';
    return true;
}

void pad_into(std::string& out, std::string_view text, const PlainFormat& p) {
    // The widths are compared before subtracting because the difference is unsigned and would wrap
    // for a text longer than the field. Such a text is left uncut.
    const std::size_t fill = p.width > static_cast<int>(text.size()) ? p.width - text.size() : 0;
    out.clear();
    if (!p.left) out.append(fill, ' ');
    out.append(text);
    if (p.left) out.append(fill, ' ');
}

template <class V> bool is_undefined(V v) {
    // Both Boolean values are real data, so a Boolean never prints as "INDEF".
    if constexpr (std::is_same_v<V, bool>) return false;
    else
        return v == (std::is_same_v<V, double>  ? V(vos::INDEFD)
                     : std::is_same_v<V, float> ? V(vos::INDEFR)
                     : std::is_same_v<V, int>   ? V(vos::INDEFI)
                                                : V(vos::INDEFS));
}

template <class V> void print_any(std::string_view format, V v, std::string& out) {
    PlainFormat p;
    const bool floating = std::is_floating_point_v<V>;
    // A real or double under a d format is left to vos::format, while an integer under g, e or f
    // is widened to double below.
    if (parse_plain(format, p) && !(floating && p.letter == 'd')) {
        // The undefined value is caught before the number is formatted and keeps only the field
        // width: under "%-11d" it gives "INDEF" and six blanks.
        if (is_undefined(v)) return pad_into(out, "INDEF", p);
        if (p.letter == 'b') return pad_into(out, (floating ? v != 0 : v != 0) ? "yes" : "no", p);
        // The longest plain text is a double near 1e308 under "%.99f": 309 digits, the point, 99
        // decimals and a sign, 410 characters in all.
        char buf[512];
        int n = p.letter == 'd' ? std::snprintf(buf, sizeof buf, p.spec, static_cast<long long>(v))
                                : std::snprintf(buf, sizeof buf, p.spec, static_cast<double>(v));
        if (n >= 0 && n < static_cast<int>(sizeof buf)) {
            out.assign(buf, static_cast<std::size_t>(n));
            return;
        }
    }
    out = vos::format(format, {v});
}

template <class V> void write_text(const ConvertRules& r, std::string_view format, V v, std::string& out) {
    print_any(format, v, out);
    if (out.size() > r.number_text_max) out.resize(r.number_text_max);
}

template <class V> void read_text(const ColumnDescriptor* cp, V v, std::string& out, int maxch, bool& null) {
    // The flag comes from the value, not from the text, so it holds even when maxch cuts "INDEF"
    // short.
    null = is_undefined(v);
    print_any(cp->format, v, out);
    // A negative maxch would turn into a huge unsigned length and cut nothing; as 0 it gives an
    // empty text.
    if (maxch < 0) maxch = 0;
    if (out.size() > static_cast<std::size_t>(maxch)) out.resize(static_cast<std::size_t>(maxch));
}

}  // namespace

void print_number(std::string_view format, double v, std::string& out) { print_any(format, v, out); }
void print_number(std::string_view format, float v, std::string& out) { print_any(format, v, out); }
void print_number(std::string_view format, int v, std::string& out) { print_any(format, v, out); }
void print_number(std::string_view format, short v, std::string& out) { print_any(format, v, out); }
void print_number(std::string_view format, bool v, std::string& out) { print_any(format, v, out); }

void read_value_text(const ColumnDescriptor* cp, double stored, std::string& out, int maxch, bool& null) {
    // print_any knows only vos::INDEFD, so the stored mark must be caught here. The column's
    // format is not applied: the text is a bare "INDEF", or "IND" with maxch 3.
    if (stored == kStoredIndefD) {
        null = true;
        out.assign("INDEF", std::min<std::size_t>(5, static_cast<std::size_t>(std::max(maxch, 0))));
        return;
    }
    read_text(cp, stored, out, maxch, null);
}
void read_value_text(const ColumnDescriptor* cp, float v, std::string& out, int maxch, bool& null) {
    read_text(cp, v, out, maxch, null);
}
void read_value_text(const ColumnDescriptor* cp, int v, std::string& out, int maxch, bool& null) {
    read_text(cp, v, out, maxch, null);
}
void read_value_text(const ColumnDescriptor* cp, short v, std::string& out, int maxch, bool& null) {
    read_text(cp, v, out, maxch, null);
}
void read_value_text(const ColumnDescriptor* cp, bool v, std::string& out, int maxch, bool& null) {
    read_text(cp, v, out, maxch, null);
}

// The padding of the format is part of the text: the int 42 under "%-11d" is written as "42" and
// nine blanks. The double is in the caller's form, with vos::INDEFD as undefined.
void write_value_text(const ConvertRules& r, double v, std::string& out) { write_text(r, r.fmt_double, v, out); }
void write_value_text(const ConvertRules& r, float v, std::string& out) { write_text(r, r.fmt_real, v, out); }
void write_value_text(const ConvertRules& r, int v, std::string& out) { write_text(r, r.fmt_int, v, out); }
void write_value_text(const ConvertRules& r, short v, std::string& out) { write_text(r, r.fmt_short, v, out); }
void write_value_text(const ConvertRules& r, bool v, std::string& out) { write_text(r, r.fmt_bool, v, out); }

}  // namespace tbl
