// Formatted output into strings.  The format may come from a table (a column's print format), so it
// is parsed here and only sanitised pieces reach the C formatter.
#include <cmath>
#include <cstdio>
#include <limits>

#include "vos.h"

namespace vos {
namespace {

constexpr int kMaxField = 1023;  // widths and precisions beyond this are cut

struct Spec {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    int width = -1;  // -1: none
    int prec = -1;  // -1: none
    char letter = 0;
};

bool arg_is_indef(const FmtArg& a) {
    switch (a.kind) {
    case FmtArg::SHORT: return a.i == INDEFS;
    case FmtArg::INT:
    case FmtArg::LONG: return a.i == INDEFI;
    case FmtArg::REAL: return static_cast<float>(a.d) == INDEFR;
    case FmtArg::DOUBLE: return a.d == INDEFD;
    default: return false;
    }
}

double arg_as_double(const FmtArg& a) {
    switch (a.kind) {
    case FmtArg::REAL:
    case FmtArg::DOUBLE: return a.d;
    case FmtArg::STRING: return 0;
    default: return static_cast<double>(a.i);
    }
}

// Integer value of an argument, doubles rounded half away from zero; false when out of range.
bool arg_as_integer(const FmtArg& a, long long& v) {
    if (a.kind == FmtArg::REAL || a.kind == FmtArg::DOUBLE) {
        double r = std::round(a.d);
        if (!std::isfinite(r) || std::fabs(r) >= 9.2e18) return false;
        v = static_cast<long long>(r);
        return true;
    }
    v = a.i;
    return true;
}

std::string pad(std::string text, const Spec& sp) {
    if (sp.width > 0 && static_cast<int>(text.size()) < sp.width) {
        std::string fill(static_cast<std::size_t>(sp.width) - text.size(), ' ');
        text = sp.left ? text + fill : fill + text;
    }
    return text;
}

// Builds a C conversion from the parsed pieces only.
std::string c_spec(const Spec& sp, const char* length, char conv, bool with_prec = true) {
    std::string s = "%";
    if (sp.left) s += '-';
    if (sp.plus) s += '+';
    if (sp.space) s += ' ';
    if (sp.alt) s += '#';
    if (sp.zero && !sp.left) s += '0';
    if (sp.width > 0) s += std::to_string(sp.width);
    if (with_prec && sp.prec >= 0) s += "." + std::to_string(sp.prec);
    s += length;
    s += conv;
    return s;
}

template <typename T> std::string c_format(const std::string& spec, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return {};
    if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Sexagesimal: a:bb:cc.c (fields = 3, %h) or a:bb.b (fields = 2, %m); precision is the number of
// decimals of the last field.
std::string sexagesimal(double v, int fields, int prec) {
    if (!std::isfinite(v)) return c_format("%g", v);
    prec = std::min(prec < 0 ? 0 : prec, 12);
    const bool negative = v < 0;
    const double scale = std::pow(10.0, prec);
    const double unit = fields == 3 ? 3600.0 : 60.0;
    // Whole number of units of the last field's last decimal, so the carries come out right.
    double ticks = std::round(std::fabs(v) * unit * scale);
    double last = std::fmod(ticks, 60.0 * scale);
    double rest = (ticks - last) / (60.0 * scale);  // whole minutes (%h) or whole "hours" (%m)
    std::string out = negative && ticks > 0 ? "-" : "";
    if (fields == 3) {
        double minutes = std::fmod(rest, 60.0);
        double hours = (rest - minutes) / 60.0;
        out += c_format("%.0f", hours) + ":" + c_format("%02.0f", minutes);
    } else {
        out += c_format("%.0f", rest);
    }
    out += ":";
    out += prec > 0
               ? c_format(("%0" + std::to_string(prec + 3) + "." + std::to_string(prec) + "f").c_str(), last / scale)
               : c_format("%02.0f", last);
    return out;
}

std::string number_text(const FmtArg& a) {
    if (a.kind == FmtArg::REAL) return c_format("%.7g", a.d);
    if (a.kind == FmtArg::DOUBLE) return c_format("%.15g", a.d);
    if (a.kind == FmtArg::BOOL) return a.i ? "yes" : "no";
    if (a.kind == FmtArg::CHAR) return std::string(1, static_cast<char>(a.i));
    return std::to_string(a.i);
}

std::string convert(const Spec& sp, const FmtArg& a) {
    const char c = sp.letter;
    if (c == 's') {
        std::string text = a.kind == FmtArg::STRING ? a.s : arg_is_indef(a) ? "INDEF" : number_text(a);
        if (sp.prec >= 0 && static_cast<int>(text.size()) > sp.prec) text.resize(static_cast<std::size_t>(sp.prec));
        return pad(text, sp);
    }
    if (c == 'c') {
        std::string text = a.kind == FmtArg::STRING ? a.s.substr(0, 1) : std::string(1, static_cast<char>(a.i));
        return pad(text, sp);
    }
    // Numeric conversions: text arguments (such as "INDEFI") and undefined values stand in the field.
    if (a.kind == FmtArg::STRING) return pad(a.s, sp);
    if (arg_is_indef(a)) return pad("INDEF", sp);
    switch (c) {
    case 'b': {
        bool yes = (a.kind == FmtArg::REAL || a.kind == FmtArg::DOUBLE) ? a.d != 0 : a.i != 0;
        return pad(yes ? "yes" : "no", sp);
    }
    case 'd':
    case 'u': {
        long long v = 0;
        if (!arg_as_integer(a, v)) return pad("INDEF", sp);
        return c_format(c_spec(sp, "ll", 'd'), v);
    }
    case 'x':
    case 'X':
    case 'o': {
        long long v = 0;
        if (!arg_as_integer(a, v)) return pad("INDEF", sp);
        // Negative values show their two's complement in the width of their own type.
        unsigned long long u = static_cast<unsigned long long>(v);
        if (v < 0 && (a.kind == FmtArg::SHORT)) u &= 0xFFFFu;
        else if (v < 0 && a.kind != FmtArg::LONG) u &= 0xFFFFFFFFu;
        return c_format(c_spec(sp, "ll", c), u);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': return c_format(c_spec(sp, "", c), arg_as_double(a));
    case 'h':
    case 'm': {
        std::string text = sexagesimal(arg_as_double(a), c == 'h' ? 3 : 2, sp.prec);
        if (sp.zero && !sp.left && sp.width > static_cast<int>(text.size())) {
            std::size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
            text.insert(at, static_cast<std::size_t>(sp.width) - text.size(), '0');
        }
        return pad(text, sp);
    }
    default: return {};
    }
}

bool is_conversion(char c) { return std::string_view("dusxXofFeEgGhmbc").find(c) != std::string_view::npos; }

}  // namespace

std::string format(std::string_view fmt, std::initializer_list<FmtArg> args) {
    std::string out;
    auto next = args.begin();
    std::size_t i = 0;
    while (i < fmt.size()) {
        char ch = fmt[i];
        if (ch != '%') {
            out += ch;
            ++i;
            continue;
        }
        const std::size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec sp;
        for (; i < fmt.size(); ++i) {
            char f = fmt[i];
            if (f == '-') sp.left = true;
            else if (f == '0') sp.zero = true;
            else if (f == '+') sp.plus = true;
            else if (f == ' ') sp.space = true;
            else if (f == '#') sp.alt = true;
            else break;
        }
        auto number = [&](int& v) {
            if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return;
            v = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                v = std::min(v * 10 + (fmt[i] - '0'), kMaxField);
                ++i;
            }
        };
        number(sp.width);
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            sp.prec = 0;
            number(sp.prec);
        }
        if (i >= fmt.size()) {
            out.append(fmt.substr(start));  // an unfinished directive is text
            break;
        }
        sp.letter = fmt[i++];
        if (sp.letter == 't') {
            // Tab to column width (counted from 1) on the current line.
            std::size_t line_start = out.rfind('\n');
            line_start = line_start == std::string::npos ? 0 : line_start + 1;
            std::size_t col = out.size() - line_start + 1;
            if (sp.width > 0 && col < static_cast<std::size_t>(sp.width))
                out.append(static_cast<std::size_t>(sp.width) - col, ' ');
            continue;
        }
        if (!is_conversion(sp.letter)) {
            out.append(fmt.substr(start, i - start));  // not a directive of ours: kept as text
            continue;
        }
        if (next == args.end()) continue;  // no argument left: the directive prints nothing
        out += convert(sp, *next++);
    }
    return out;
}

}  // namespace vos
