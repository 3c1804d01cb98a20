// Words of text-table lines: the word reader, the classification of data words, and the quoting
// that makes the writer's words read back unchanged.
#include <cctype>
#include <cstdio>

#include "text_internal.h"

namespace tbl {

namespace {

// A newline is not white space here; the loops test for it separately because it ends the line.
bool is_white(char c) { return c == ' ' || c == '\t'; }

// Converts the escape that starts after a backslash at line[ip]; advances ip past it.  An
// unknown escape gives the character itself.
char read_escape(std::string_view line, std::size_t& ip) {
    bool known = true;
    return static_cast<char>(vos::escape_value(line, ip, known));
}

}  // namespace

namespace {

// The word at ip (after its leading blanks) with its escapes converted, built in `out`.
int build_word(std::string_view line, std::size_t& ip, std::string& out, bool quoted, std::size_t maxch) {
    out.clear();
    // The result is the number of characters consumed, not the length of the word. Text beyond
    // maxch is dropped while ip still moves on, so the next word starts in the right place.
    const std::size_t start = ip;
    auto add = [&](char c) {
        if (out.size() < maxch) out += c;
    };
    if (quoted) {
        const char q = line[ip++];
        while (ip < line.size() && line[ip] != q) {
            // An escaped quote does not end the word. A backslash that is the line's last
            // character has nothing to escape and is kept as it stands.
            if (line[ip] == '\\' && ip + 1 < line.size()) {
                ++ip;
                add(read_escape(line, ip));
            } else {
                add(line[ip++]);
            }
        }
        if (ip < line.size()) ++ip;  // the closing quote
    } else {
        while (ip < line.size() && !is_white(line[ip]) && line[ip] != '\n') {
            // A backslash before the newline is also kept literally, so that the newline still
            // ends the word.
            if (line[ip] == '\\' && ip + 1 < line.size() && line[ip + 1] != '\n') {
                ++ip;
                add(read_escape(line, ip));
            } else {
                add(line[ip++]);
            }
        }
    }
    return static_cast<int>(ip - start);
}

}  // namespace

// Returns the characters the word takes up in the line, quotes included, or 0 at the end of the
// line; an empty quoted string therefore returns 2 and is not mistaken for the end. The word is a
// view into the line or, when it has escapes, into scratch, and lasts only until that text
// changes.
int text_next_word(std::string_view line, std::size_t& ip, std::string_view& word, std::string& scratch, bool& quoted,
                   std::size_t maxch) {
    word = {};
    quoted = false;
    while (ip < line.size() && is_white(line[ip])) ++ip;
    if (ip >= line.size() || line[ip] == '\n') return 0;
    const std::size_t start = ip;
    const char q = line[ip];
    if (q == '"' || q == '\'') {
        quoted = true;
        // Without a backslash the value is the text between the quotes, taken as it stands.
        std::size_t k = ip + 1;
        while (k < line.size() && line[k] != q && line[k] != '\\') ++k;
        if (k < line.size() && line[k] == '\\') {
            build_word(line, ip, scratch, true, maxch);
            word = scratch;
        } else {
            word = line.substr(ip + 1, std::min(k - ip - 1, maxch));
            ip = k < line.size() ? k + 1 : k;
        }
        // A comma directly after the closing quote ('a b',5) separates the words: it is skipped.
        if (ip < line.size() && line[ip] == ',') {
            // The length is taken before the comma is skipped, so 'a b',5 returns 5 and leaves ip
            // at the 5. The classifier relies on this when it subtracts the two quotes.
            int n = static_cast<int>(ip - start);
            ++ip;
            return n;
        }
        return static_cast<int>(ip - start);
    }
    // Only blanks end an unquoted word, so 5,6 is one word.
    std::size_t k = ip;
    while (k < line.size() && !is_white(line[k]) && line[k] != '\n' && line[k] != '\\') ++k;
    if (k < line.size() && line[k] == '\\') {
        build_word(line, ip, scratch, false, maxch);
        word = scratch;
    } else {
        word = line.substr(ip, std::min(k - ip, maxch));
        ip = k;
    }
    return static_cast<int>(ip - start);
}

int text_read_word(std::string_view line, std::size_t& ip, std::string& word, bool& quoted, std::size_t maxch) {
    std::string_view view;
    const int n = text_next_word(line, ip, view, word, quoted, maxch);
    // When the word had escapes, the view already points into word itself and needs no copy;
    // otherwise its text is copied out of the line.
    if (view.data() != word.data()) word.assign(view);
    else word.resize(view.size());
    return n;
}

void text_classify_word(std::string_view word, int n, bool quoted, int& width, int& prec, int& datatype, char& code) {
    code = 's';
    // An empty word leaves the type 0, which is neither a number nor a string.
    datatype = 0;
    width = prec = n;
    if (n == 0) return;
    auto text = [&] {
        datatype = TY_CHAR;
        code = 's';
        width = n;
    };
    if (quoted) {
        datatype = TY_CHAR;
        // Quotes make a string of anything, digits included. Escapes are counted as written, so
        // "a\tb" gives 4 though its value has 3 characters; tbzcol and tbzmem use the value's own
        // size instead.
        width = n - 2;
        return;
    }
    char c0 = word.empty() ? '\0' : word[0];
    bool candidate = false;
    if (std::isdigit(static_cast<unsigned char>(c0))) {
        candidate = true;
    } else if (c0 == '+' || c0 == '-' || c0 == '.') {
        // A sign or point must be followed by a digit, so a lone "-" is text.
        candidate = word.size() > 1 && std::isdigit(static_cast<unsigned char>(word[1]));
    } else if (c0 == 'I') {
        // This test has to come before the prefix test below, which would class INDEFI as double.
        if (word == "INDEFI") {
            datatype = TY_INT;
            width = 6;
            code = 'd';
            return;
        }
        if (word.starts_with("INDEF")) {
            datatype = TY_DOUBLE;
            width = 5;
            prec = 5;
            code = 'g';
            return;
        }
    }
    if (!candidate) {
        text();
        return;
    }
    prec = 0;
    bool exp = false, dot = false;
    int colons = 0;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = word[k];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Exponent digits do not count towards the precision: 1.25e10 has 3.
            if (!exp) ++prec;
        } else if (c == '+' || c == '-') {
            // A sign may stand only at the start or right after an exponent letter, so 2020-01-05
            // is text.
            if (k != 0 && !(word[k - 1] == 'd' || word[k - 1] == 'D' || word[k - 1] == 'e' || word[k - 1] == 'E')) {
                text();
                return;
            }
        } else if (c == '.') {
            if (dot || exp) {
                text();
                return;
            }
            dot = true;
            // With colons the precision means decimals only, so the digits before the point are
            // forgotten: 12:30:45.25 gives 2.
            if (colons > 0) prec = 0;
        } else if (c == ':') {
            if (colons == 2 || exp) {
                text();
                return;
            }
            ++colons;
        } else if (c == 'd' || c == 'D' || c == 'e' || c == 'E') {
            if (exp) {
                text();
                return;
            }
            exp = true;
        } else {
            text();
            return;
        }
    }
    prec = std::max(prec, 1);
    if (colons > 0 && !dot) prec = 1;
    datatype = TY_DOUBLE;
    code = 'g';
    if (colons == 2) {
        // The added 10 covers a sign, hh:mm:ss and a point: -12:30:45.25 is 2 + 10 = 12
        // characters. The other forms add up alike: 7 for a sign, one colon group and a point, 6
        // for a sign, a point and a four-character exponent.
        width = prec + 10;
        code = 'h';
    } else if (colons == 1) {
        width = prec + 7;
        code = 'm';
    } else if (exp) width = prec + 6;
    else if (dot) width = prec + 2;
    else {
        datatype = TY_INT;
        width = prec + 1;
        code = 'd';
    }
}

bool text_needs_quotes(std::string_view value) {
    // An empty value would vanish between the blanks, and a leading comma would be read as a
    // placeholder for the column.
    if (value.empty() || value[0] == ',') return true;
    for (unsigned char c : value)
        if (c == ' ' || c == '\t' || c == '#' || c == '"' || c == '\'' || c == '\\' || c < 0x20 || c == 0x7f)
            return true;
    return false;
}

std::string text_quote(std::string_view value, bool must_quote) {
    // The must_quote flag is for a value such as 12 in a string column of a simple table: it needs
    // no quotes to be read as one word, but would come back as a number.
    if (!must_quote && !text_needs_quotes(value)) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    // The unsigned type keeps bytes from 0x80 up out of the control-character test, so they are
    // written unchanged.
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            // A raw newline would end the table line in the middle of the value.
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            char buf[8];
            // Three digits are always written, so byte 1 followed by the character 7 gives \0017
            // and the 7 stays separate.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace tbl
