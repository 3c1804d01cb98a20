// Shared utilities: print formats, type words, the word classifier of text tables, comment lines,
// the undefined-row template and byte copies of single values in the binary files' order.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "tbtables.h"

namespace tbl {

// Works byte by byte on a copy. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which bytes above 127 can be where char is signed.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The false passed by this group of routines selects big-endian storage whatever the order of an
// open file, so values meant for a little-endian table must not go through them.
void tbbeqd(double value, std::uint16_t* buf) { store_f64(buf, value, false); }
void tbbeqr(float value, std::uint16_t* buf) { store_f32(buf, value, false); }
void tbbeqi(int value, std::uint16_t* buf) { store_i32(buf, value, false); }
void tbbeqs(short value, std::uint16_t* buf) { store_i16(buf, value, false); }
// A bool is stored as a 32-bit 0 or 1, so the buffer needs two 16-bit units, not one.
void tbbeqb(bool value, std::uint16_t* buf) { store_i32(buf, value ? 1 : 0, false); }

// n counts 16-bit units, hence the doubling to bytes. memmove lets the two buffers overlap, and
// zero or a negative n copies nothing.
void tbbnc0(const std::uint16_t* from, std::uint16_t* to, int n) {
    if (n > 0) std::memmove(to, from, static_cast<std::size_t>(n) * 2);
}
// The destination needs room for n + 1 units. With n at or below zero, only the terminator is
// written, at to[0].
void tbbnc1(const std::uint16_t* from, std::uint16_t* to, int n) {
    tbbnc0(from, to, n);
    to[std::max(n, 0)] = 0;
}

// ---------------------------------------------------------------- print formats
void tbbadf(std::string_view informat, int datatype, int length, std::string& outformat, int maxch) {
    if (!informat.empty() && informat[0] == '%') {
        outformat = std::string(informat);
    } else if (datatype < 0) {
        // The minus sign left-justifies the text: datatype -12 gives "%-12s".
        outformat = "%-" + std::to_string(-datatype) + "s";
    } else {
        switch (datatype) {
        case TY_BOOL: outformat = "%6b"; break;
        case TY_SHORT:
        case TY_INT: outformat = "%11d"; break;
        case TY_REAL: outformat = "%15.7g"; break;
        case TY_DOUBLE: outformat = "%25.16g"; break;
        // The length is in 16-bit units holding two characters each, so a length of 8 gives
        // "%-16s".
        case TY_CHAR: outformat = "%-" + std::to_string(2 * length) + "s"; break;
        default: outformat.clear(); break;
        }
    }
    // A negative maxch means no limit.
    if (maxch >= 0 && static_cast<int>(outformat.size()) > maxch) outformat.resize(maxch);
}

void tbbftp(std::string_view ftnformat, std::string& format) {
    if (ftnformat.empty()) {
        format.clear();
        return;
    }
    // A format that already starts with '%' keeps its case and is only cut to the column-name
    // limit.
    if (ftnformat[0] == '%') {
        format = std::string(ftnformat.substr(0, SZ_COLNAME));
        return;
    }
    std::string f = lower(ftnformat);
    char letter = f[0];
    std::string rest = f.substr(1);
    std::size_t dot = rest.find('.');
    // An integer format with a point becomes a zero-padded one, and the digits after the point are
    // dropped: "i6.4" gives "%06d".
    if (letter == 'i' && dot != std::string::npos) {
        format = "%0" + rest.substr(0, dot);
    } else {
        format.assign(1, '%');
        // Text and logical formats are left-justified: "a12" gives "%-12s". One that already
        // carries a minus, as "a-12", must not get a second.
        if ((letter == 'a' || letter == 'l') && (f.size() < 2 || f[1] != '-')) format += '-';
        format += rest;
    }
    // The strings are parallel: a letter's position in the first picks its replacement in the
    // second, so they must be edited together. For example "d25.16" ends in 'e' and "l6" in 'b'.
    static constexpr std::string_view from = "fgiedhmlazo", to = "fgdeehmbsxo";
    std::size_t k = from.find(letter);
    if (k != std::string_view::npos) format += to[k];
    if (static_cast<int>(format.size()) > SZ_COLNAME) format.resize(SZ_COLNAME);
}

void tbbtyp(std::string_view typename_, int& datatype) {
    // Types are matched without regard to case. Apart from the character types, the first letter
    // alone decides, so "r" and "real" are the same.
    std::string t = lower(typename_.substr(0, 21));
    if (!t.empty()) {
        switch (t[0]) {
        case 'b': datatype = TY_BOOL; return;
        case 'd': datatype = TY_DOUBLE; return;
        case 'i': datatype = TY_INT; return;
        case 'r': datatype = TY_REAL; return;
        case 's': datatype = TY_SHORT; return;
        default: break;
        }
    }
    if (t.rfind("ch", 0) == 0 || t.rfind("c*", 0) == 0) {
        std::size_t star = t.find('*');
        if (star != std::string::npos) {
            long n = 0;
            std::size_t p = star + 1;
            bool digits = false;
            while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
                // The cap is applied at every digit, so a long digit string can't overflow n or
                // the later narrowing to int.
                n = std::min(n * 10 + (t[p] - '0'), 100000L);
                ++p;
                digits = true;
            }
            // "ch*12" gives -12. A character type with no star, no digits or a zero length falls
            // through to the error below.
            if (digits && n > 0) {
                datatype = static_cast<int>(-n);
                return;
            }
        }
    }
    tb_error(ERR_BAD_DATATYPE, "tbbtyp:  bad data type");
}

// ---------------------------------------------------------------- words of text-table lines
namespace {

// Reads one word: quoted ("..." or '...', a backslash keeps the quote in the word) or a run of
// characters up to a blank, tab or newline; backslash escapes \n \t \\ and \" \' are converted.
// Returns the characters the word took in the line (quotes included), 0 at the end.
int read_word(std::string_view line, std::size_t& ip, std::string& word, int maxch) {
    word.clear();
    while (ip < line.size() && (line[ip] == ' ' || line[ip] == '\t')) ++ip;
    if (ip >= line.size() || line[ip] == '\n' || line[ip] == '\0') return 0;
    std::size_t start = ip;
    auto put = [&](char c) {
        // Characters beyond maxch are dropped, but the callers still advance ip, so an overlong
        // word is consumed whole and its returned length is the full one.
        if (static_cast<int>(word.size()) < maxch) word += c;
    };
    // Any character other than n and t stands for itself, which covers the escaped backslash and
    // quotes.
    auto escape = [](char c) { return c == 'n' ? '\n' : c == 't' ? '\t' : c; };
    char q = line[ip];
    if (q == '"' || q == '\'') {
        ++ip;
        while (ip < line.size() && line[ip] != q && line[ip] != '\n') {
            if (line[ip] == '\\' && ip + 1 < line.size() && line[ip + 1] != '\n') {
                put(escape(line[ip + 1]));
                ip += 2;
            } else {
                put(line[ip++]);
            }
        }
        if (ip < line.size() && line[ip] == q) ++ip;
    } else {
        while (ip < line.size() && line[ip] != ' ' && line[ip] != '\t' && line[ip] != '\n' && line[ip] != '\0') {
            // A backslash before a blank, tab or newline stays an ordinary character, so the
            // separator after it still ends the word.
            if (line[ip] == '\\' && ip + 1 < line.size() && line[ip + 1] != '\n' && line[ip + 1] != ' ' &&
                line[ip + 1] != '\t') {
                put(escape(line[ip + 1]));
                ip += 2;
            } else {
                put(line[ip++]);
            }
        }
    }
    return static_cast<int>(ip - start);
}

}  // namespace

int tbbwrd(std::string_view line, std::size_t& ip, std::string& word, int maxch, int& width, int& prec, int& datatype,
           char& fmtchar) {
    fmtchar = 's';
    datatype = 0;
    std::size_t first = ip;
    while (first < line.size() && line[first] == ' ') ++first;
    int n = read_word(line, ip, word, maxch);
    // At the end of the line width and prec are left as the caller had them.
    if (n == 0) return 0;
    width = prec = n;
    if (first < line.size() && (line[first] == '"' || line[first] == '\'')) {
        datatype = 2;
        // The two quotes don't count, but trailing blanks do, although they are then removed from
        // the word: "ab " in quotes takes 5 characters and gives width 3.
        width = n - 2;
        while (!word.empty() && word.back() == ' ') word.pop_back();
        return n;
    }
    const char c0 = word.empty() ? '\0' : word[0];
    const char c1 = word.size() > 1 ? word[1] : '\0';
    auto isdig = [](char c) { return c >= '0' && c <= '9'; };
    bool number = isdig(c0) || ((c0 == '+' || c0 == '-' || c0 == '.') && isdig(c1));
    if (!number) {
        // The exact match has to come before the prefix test below, which would otherwise make
        // INDEFI a double.
        if (c0 == 'I' && word == "INDEFI") {
            datatype = TY_INT;
            width = 6;
            fmtchar = 'd';
            return n;
        }
        if (c0 == 'I' && word.rfind("INDEF", 0) == 0) {
            datatype = TY_DOUBLE;
            width = 5;
            prec = 5;
            fmtchar = 'g';
            return n;
        }
        datatype = 2;
        width = n;
        return n;
    }
    prec = 0;
    int ncolon = 0;
    bool dot = false, exp = false;
    for (std::size_t k = 0; k < word.size() && static_cast<int>(k) < maxch; ++k) {
        char c = word[k];
        bool ok = true;
        if (isdig(c)) {
            // Digits of the exponent are not counted as precision.
            if (!exp) ++prec;
        } else if (c == '+' || c == '-') {
            ok = k == 0 || (exp && std::strchr("DEde", word[k - 1]));
        } else if (c == '.') {
            ok = !dot && !exp;
            dot = true;
            // After a colon, only the digits behind the point matter, so the count restarts there.
            if (ncolon > 0) prec = 0;
        } else if (c == ':') {
            ok = ncolon < 2 && !exp;
            ++ncolon;
        } else if (c == 'D' || c == 'E' || c == 'd' || c == 'e') {
            ok = !exp;
            exp = true;
        } else {
            ok = false;
        }
        if (!ok) {
            datatype = 2;
            width = n;
            fmtchar = 's';
            return n;
        }
    }
    prec = std::max(prec, 1);
    if (ncolon > 0 && !dot) prec = 1;
    datatype = TY_DOUBLE;
    // "12:30:45.67" has prec 2 and gives width 12 with 'h'; without a fraction, prec is 1 and the
    // width 11.
    if (ncolon == 2) {
        width = prec + 10;
        fmtchar = 'h';
    } else if (ncolon == 1) {
        width = prec + 7;
        fmtchar = 'm';
    } else if (exp) {
        // "1.5E-3" has two counted digits, so width 8.
        width = prec + 6;
        fmtchar = 'g';
    } else if (dot) {
        width = prec + 2;
        fmtchar = 'g';
    } else {
        // "-42" has prec 2 and width 3, the extra place leaving room for a sign.
        datatype = TY_INT;
        width = prec + 1;
        fmtchar = 'd';
    }
    return n;
}

// ---------------------------------------------------------------- comments of text tables
void tbbcmt(TableDescriptor* tp, std::string_view line) {
    if (line.empty()) return;
    const int len = static_cast<int>(line.size());
    if (tp->comments == nullptr) {
        tp->comments = new std::string;
        // This is the table's own limit, which append below enforces, not the string's allocation.
        tp->comment_capacity = len + 1024;
    } else if (tp->comment_capacity < static_cast<int>(tp->comments->size()) + len) {
        tp->comment_capacity += len + 1024;
    }
    std::string& buf = *tp->comments;
    auto append = [&](std::string_view s) {
        int room = tp->comment_capacity - static_cast<int>(buf.size());
        if (room > 0) buf.append(s.substr(0, static_cast<std::size_t>(room)));
    };
    std::size_t p = line.find_first_not_of(" \t");
    // "note" is stored as "# note" and a newline, while lines already starting with '#' and blank
    // lines get no prefix.
    if (p != std::string_view::npos && line[p] != '#' && line[p] != '\n') append("# ");
    append(line);
    if (line.back() != '\n') append("\n");
}

// ---------------------------------------------------------------- undefined-row template
void tbbnll(TableDescriptor* tp, ColumnDescriptor* cp) {
    auto& tmpl = tp->row_template;
    if (cp->offset < 0 || cp->length <= 0) return;
    std::size_t end = static_cast<std::size_t>(cp->offset) + static_cast<std::size_t>(cp->length);
    // The template only grows, and must do so before the pointer below is taken, since resizing
    // can move the data.
    if (tmpl.size() < end) tmpl.resize(end, 0);
    std::uint16_t* part = tmpl.data() + cp->offset;
    const bool le = tp->little_endian;
    const int len = cp->length;
    switch (cp->datatype) {
    case TY_BOOL:
    case TY_INT:
    case TY_REAL:
        // A four-byte element takes two units: a length of 6 fills three elements, at 0, 2 and 4.
        for (int k = 0; k + 2 <= len; k += 2) {
            // Bool has no undefined value of its own here, so an unset cell holds the same 0 as
            // false.
            if (cp->datatype == TY_BOOL) store_i32(part + k, 0, le);
            else if (cp->datatype == TY_INT) store_i32(part + k, vos::INDEFI, le);
            else store_f32(part + k, vos::INDEFR, le);
        }
        break;
    case TY_SHORT:
        for (int k = 0; k < len; ++k) store_i16(part + k, vos::INDEFS, le);
        break;
    case TY_DOUBLE:
        for (int k = 0; k + 4 <= len; k += 4) store_f64(part + k, kStoredIndefD, le);
        break;
    case TY_CHAR: part[0] = 0; break;
    // String columns, whose datatype is negative, land here and become all zero bytes, which read
    // back as empty text.
    default: std::fill(part, part + len, std::uint16_t{0}); break;
    }
}

}  // namespace tbl
