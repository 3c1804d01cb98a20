// Scanning text: numbers (with d exponents, sexagesimal fields and INDEF), the word reader, the token
// reader and dictionary lookup by abbreviation.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "vos.h"

namespace vos {
namespace {

// Range comparisons take no account of the locale, and a byte above 127 fails them whether char is
// signed or not, so no cast is needed.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_white(char c) { return c == ' ' || c == '\t'; }

// A newline is not white here, so a number or word is never sought on the next line: ctowrd stops
// at it and ctotok returns it as a token.
std::size_t skip_white(std::string_view s, std::size_t i) {
    while (i < s.size() && is_white(s[i])) ++i;
    return i;
}

// substr throws when i is past the end, so callers need ip <= s.size(). Only the five letters are
// compared, in upper case: in "INDEFX" the X is left unread.
bool starts_indef(std::string_view s, std::size_t i) { return s.substr(i, 5) == "INDEF"; }

std::size_t digits(std::string_view s, std::size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// Decimal number at i: sign, digits, point, digits, exponent (e, E, d or D with digits).  Returns
// the end, or i when there is no number.
struct DecimalForm {
    bool has_point = false;
    bool has_exponent = false;
};

std::size_t scan_decimal(std::string_view s, std::size_t i, DecimalForm& form) {
    std::size_t k = i;
    form = DecimalForm{};
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    std::size_t int_end = digits(s, k);
    bool any = int_end > k;
    k = int_end;
    if (k < s.size() && s[k] == '.') {
        std::size_t frac_end = digits(s, k + 1);
        // A point counts only with a digit on one side: "5." and ".5" are numbers, while "." and
        // "+." are not.
        if (any || frac_end > k + 1) {
            form.has_point = true;
            any = true;
            k = frac_end;
        }
    }
    // Returning i, not k, leaves a lone sign unread.
    if (!any) return i;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E' || s[k] == 'd' || s[k] == 'D')) {
        std::size_t e = k + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        std::size_t e_end = digits(s, e);
        // An exponent letter without digits is not part of the number: "3e+" ends after the 3 and
        // the rest stays for the caller.
        if (e_end > e) {
            form.has_exponent = true;
            k = e_end;
        }
    }
    return k;
}

// The value of a number in scan_decimal's form, correctly rounded (the same double strtod gives).
// The exponent letter d or D reads as e.  Out of range, strtod's own answer (an infinity, or zero or
// a denormal with its rounding) is taken as it stands.
double decimal_value(std::string_view number) {
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);  // from_chars takes no plus
    char local[128];
    std::string heap;
    char* text = local;
    // Up to 127 characters fit in local with the terminator that strtod needs; longer numbers go
    // to the heap.
    if (number.size() >= sizeof local) {
        heap.resize(number.size() + 1);
        text = heap.data();
    }
    for (std::size_t k = 0; k < number.size(); ++k) {
        const char c = number[k];
        text[k] = c == 'd' || c == 'D' ? 'e' : c;
    }
    text[number.size()] = '\0';
    double v = 0;
    const auto r = std::from_chars(text, text + number.size(), v, std::chars_format::general);
    // from_chars leaves v alone when the value is out of range, so "1e999" gets its infinity from
    // strtod, which ctod then turns into INDEFD.
    if (r.ec != std::errc() || r.ptr != text + number.size()) v = std::strtod(text, nullptr);
    return v;
}

}  // namespace

// Reads the escape whose first character after the backslash is s[i], and moves i past it. The
// caller must make sure that i < s.size(). Octal takes at most three digits and keeps the low 8
// bits: "1012" gives 65 and leaves the 2, and "777" (511) gives 255.
int escape_value(std::string_view s, std::size_t& i, bool& known) {
    known = true;
    char c = s[i];
    if (c >= '0' && c <= '7') {
        int v = 0, n = 0;
        while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
            v = v * 8 + (s[i] - '0');
            ++i;
            ++n;
        }
        return v & 0xFF;
    }
    ++i;
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'b': return '\b';
    case '\\':
    case '"':
    case '\'':
    case '#':
    case ' ': return c;
    default: known = false; return c;
    }
}

// Returns the number of characters used, leading blanks included, so "  12" gives 4. On 0 neither
// ip nor value has changed.
int ctod(std::string_view s, std::size_t& ip, double& value) {
    const std::size_t start = ip;
    std::size_t i = skip_white(s, ip);
    if (starts_indef(s, i)) {
        value = INDEFD;
        ip = i + 5;
        return static_cast<int>(ip - start);
    }
    DecimalForm form;
    std::size_t end = scan_decimal(s, i, form);
    if (end == i) return 0;
    // Sexagesimal a:b or a:b:c, the last field may carry a fraction; only after whole numbers.
    const bool int_only = !form.has_point && !form.has_exponent;
    // The colon must have a digit after it; "12:" reads as 12 and leaves the colon.
    if (int_only && end < s.size() && s[end] == ':' && end + 1 < s.size() && is_digit(s[end + 1])) {
        // The sign is set aside and the fields are added to the magnitude: "-1:30" is -(1 + 30/60)
        // = -1.5. Taking it from the text keeps it for "-0:30", which is -0.5.
        const bool negative = s[i] == '-';
        double whole = std::fabs(decimal_value(s.substr(i, end - i)));
        double scale = 1.0;
        std::size_t k = end;
        for (int field = 0; field < 2 && k < s.size() && s[k] == ':' && k + 1 < s.size() && is_digit(s[k + 1]);
             ++field) {
            const std::size_t f_start = k + 1;
            k = digits(s, f_start);
            const bool more = field == 0 && k < s.size() && s[k] == ':' && k + 1 < s.size() && is_digit(s[k + 1]);
            if (!more && k < s.size() && s[k] == '.') k = digits(s, k + 1);
            // The divisor is 60 for the first field and 3600 for the second: "1:30:36" is 1 + 0.5
            // + 0.01 = 1.51. Fields are not limited to 59, so "1:90" is 2.5.
            scale *= 60.0;
            whole += decimal_value(s.substr(f_start, k - f_start)) / scale;
        }
        value = negative ? -whole : whole;
        ip = k;
        return static_cast<int>(ip - start);
    }
    double v = decimal_value(s.substr(i, end - i));
    value = std::isfinite(v) ? v : INDEFD;
    ip = end;
    return static_cast<int>(ip - start);
}

// Reads whole digits only, so "3.7" gives 3 and leaves ".7". The return value counts as in ctod.
int ctol(std::string_view s, std::size_t& ip, long long& value) {
    const std::size_t start = ip;
    std::size_t i = skip_white(s, ip);
    if (starts_indef(s, i)) {
        value = INDEFI;
        ip = i + 5;
        return static_cast<int>(ip - start);
    }
    std::size_t k = i;
    bool negative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
    std::size_t end = digits(s, k);
    if (end == k) return 0;
    long long v = 0;
    bool overflow = false;
    for (std::size_t j = k; j < end; ++j) {
        // Tested before multiplying, since signed overflow is undefined. Every digit is still
        // consumed, so ip ends after the whole number even when the value becomes INDEFI. As v
        // never exceeds the maximum, -v cannot overflow either.
        if (v > (std::numeric_limits<long long>::max() - (s[j] - '0')) / 10) overflow = true;
        else v = v * 10 + (s[j] - '0');
    }
    value = overflow ? INDEFI : negative ? -v : v;
    ip = end;
    return static_cast<int>(ip - start);
}

int ctoi(std::string_view s, std::size_t& ip, int& value) {
    long long v = 0;
    int n = ctol(s, ip, v);
    // The accepted range is symmetric: -2147483648 becomes INDEFI, like anything else outside it.
    // With nothing read, value is left alone.
    if (n > 0)
        value = (v > std::numeric_limits<int>::max() || v < -std::numeric_limits<int>::max()) ? INDEFI
                                                                                              : static_cast<int>(v);
    return n;
}

// The return value counts the source characters of the word, quotes and escapes included but not
// the blanks before it. An empty quoted word therefore returns 2, which tells it from the 0 at the
// end of a line.
int ctowrd(std::string_view s, std::size_t& ip, std::string& word, std::size_t maxch) {
    word.clear();
    std::size_t i = skip_white(s, ip);
    if (i >= s.size() || s[i] == '\n') {
        ip = i;
        return 0;
    }
    const std::size_t begin = i;
    auto put = [&](char c) {
        // Characters past maxch are dropped but still scanned, so the next call starts after the
        // whole word.
        if (word.size() < maxch) word += c;
    };
    // The escape after the backslash at s[i]; an unknown one keeps its backslash.
    auto put_escape = [&] {
        ++i;
        bool known = true;
        int c = escape_value(s, i, known);
        if (!known) put('\\');
        put(static_cast<char>(c));
    };
    if (s[i] == '"' || s[i] == '\'') {
        const char q = s[i++];
        while (i < s.size() && s[i] != q && s[i] != '\n') {
            // escape_value reads s[i] unchecked, hence the test for a following character. A
            // backslash before a newline puts both into the word, and the quoted text goes on past
            // the line.
            if (s[i] == '\\' && i + 1 < s.size()) {
                put_escape();
            } else {
                put(s[i++]);
            }
        }
        if (i < s.size() && s[i] == q) ++i;
    } else {
        while (i < s.size() && !is_white(s[i]) && s[i] != '\n') {
            // Unlike in quotes, a backslash before a newline stands for itself, and the newline
            // ends the word.
            if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\n') {
                put_escape();
            } else {
                put(s[i++]);
            }
        }
    }
    ip = i;
    return static_cast<int>(i - begin);
}

// The order of the tests decides the kind: numbers come before operators, so a sign can belong to
// a number. Tokens are cut to maxch, but ip moves past the whole token.
TokenKind ctotok(std::string_view s, std::size_t& ip, std::string& token, std::size_t maxch) {
    static constexpr std::string_view kOperators = "!#%&*+-/<=>?@^`|~";
    static constexpr std::string_view kPunctuation = "(),:;[]{}";
    token.clear();
    std::size_t i = skip_white(s, ip);
    auto finish = [&](std::size_t end, TokenKind kind) {
        // The token is the source text as written, so a character constant keeps its quotes or
        // backslash.
        if (token.empty()) token.assign(s.substr(i, std::min(end - i, maxch)));
        ip = end;
        return kind;
    };
    if (i >= s.size()) return finish(i, TOK_EOS);
    const char c = s[i];
    if (c == '\n') return finish(i + 1, TOK_NEWLINE);
    if (c == '"') {
        std::size_t k = i + 1;
        std::string text;
        while (k < s.size() && s[k] != '"' && s[k] != '\n') {
            if (s[k] == '\\' && k + 1 < s.size() && s[k + 1] == '"') ++k;
            text += s[k++];
        }
        if (k < s.size() && s[k] == '"') ++k;
        // Does not go through finish, which would take the empty token of "" as unset and fill it
        // with the two quotes.
        token = text.substr(0, maxch);
        ip = k;
        return TOK_STRING;
    }
    if (c == '\'') {
        std::size_t k = i + 1;
        while (k < s.size() && s[k] != '\'' && s[k] != '\n') k += (s[k] == '\\' && k + 1 < s.size()) ? 2 : 1;
        if (k < s.size() && s[k] == '\'') ++k;
        return finish(k, TOK_CHARCON);
    }
    if (c == '\\') {
        std::size_t k = i + 1;
        if (k < s.size()) {
            bool known = true;
            // Called only to move k past the escape; the value is not used.
            escape_value(s, k, known);
        }
        return finish(k, TOK_CHARCON);
    }
    auto digit_at = [&](std::size_t k) { return k < s.size() && is_digit(s[k]); };
    // What came before is not considered: "a-1" gives the identifier a and the number -1, while
    // "-x" starts with an operator.
    const bool signed_number = ((c == '+' || c == '-' || c == '.') && digit_at(i + 1)) ||
                               ((c == '+' || c == '-') && i + 1 < s.size() && s[i + 1] == '.' && digit_at(i + 2));
    if (is_digit(c) || signed_number) {
        DecimalForm form;
        std::size_t end = scan_decimal(s, i, form);
        if (end > i) return finish(end, TOK_NUMBER);
    }
    if (is_letter(c)) {
        std::size_t k = i + 1;
        while (k < s.size() && (is_letter(s[k]) || is_digit(s[k]) || s[k] == '$' || s[k] == '.' || s[k] == '_')) ++k;
        return finish(k, TOK_IDENTIFIER);
    }
    // The characters $ . _ continue an identifier but cannot start one; leading, they are
    // operators. A run of operator characters is one token, so "=-1" gives "=-" and then 1.
    if (kOperators.find(c) != std::string_view::npos || c == '$' || c == '.' || c == '_') {
        std::size_t k = i + 1;
        while (k < s.size() && kOperators.find(s[k]) != std::string_view::npos) ++k;
        return finish(k, TOK_OPERATOR);
    }
    if (kPunctuation.find(c) != std::string_view::npos) return finish(i + 1, TOK_PUNCTUATION);
    return finish(i + 1, TOK_UNKNOWN);
}

// The first character of dict is its separator and entries count from 1. With
// "|read|readonly|write|", "w" returns 3 and sets full to "write", "re" fits two entries and
// returns 0, and "read" returns 1 because an exact match beats abbreviations.
int strdic(std::string_view word, std::string& full, std::string_view dict) {
    full.clear();
    std::size_t b = skip_white(word, 0);
    std::size_t e = word.size();
    while (e > b && is_white(word[e - 1])) --e;
    word = word.substr(b, e - b);
    if (word.empty() || dict.empty()) return 0;
    const char sep = dict[0];
    int index = 0, found = 0, matches = 0;
    std::string_view found_entry;
    std::size_t pos = 1;
    while (pos <= dict.size()) {
        std::size_t end = dict.find(sep, pos);
        if (end == std::string_view::npos) end = dict.size();
        std::string_view entry = dict.substr(pos, end - pos);
        pos = end + 1;
        // A closing separator adds no entry, but an empty entry between two separators takes up a
        // number.
        if (entry.empty() && end == dict.size()) break;
        ++index;
        if (entry == word) {
            full.assign(entry);
            return index;
        }
        // The search goes on after an abbreviation fits, as an exact match may follow: in
        // "|readonly|read|" the word "read" returns 2.
        if (entry.substr(0, word.size()) == word) {
            ++matches;
            found = index;
            found_entry = entry;
        }
    }
    if (matches != 1) return 0;
    full.assign(found_entry);
    return found;
}

}  // namespace vos
