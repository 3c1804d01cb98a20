// Table names: the file part, up to three bracket groups, row/column selector groups and the
// extension expression (extension number, EXTNAME, EXTVER, overwrite).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tbtables.h"

namespace tbl {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void cut_to(std::string& s, int maxch) {
    if (maxch >= 0 && static_cast<int>(s.size()) > maxch) s.resize(maxch);
}

// Lookup of word as a unique abbreviation in a "|a|b|c" dictionary; exact matches win.  Returns
// the 1-based entry, 0 when absent or ambiguous.
int abbrev_lookup(std::string_view word, std::string_view dict) {
    if (word.empty()) return 0;
    std::vector<std::string_view> entries;
    std::size_t p = 1;
    while (p <= dict.size()) {
        std::size_t q = dict.find('|', p);
        if (q == std::string_view::npos) q = dict.size();
        entries.push_back(dict.substr(p, q - p));
        p = q + 1;
    }
    int found = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == word) return static_cast<int>(i) + 1;
        if (entries[i].substr(0, word.size()) == word) {
            if (found) return 0;
            found = static_cast<int>(i) + 1;
        }
    }
    return found;
}

// ---- tokens of an extension expression
enum Tok { T_END, T_PUNCT, T_STRING, T_CHARCON, T_NUMBER, T_IDENT, T_OPER, T_UNKNOWN };

bool is_oper_char(char c) { return std::string_view("!#%&*+-/<=>?@^`|~").find(c) != std::string_view::npos; }
bool is_punct_char(char c) { return std::string_view("(),:;[]{}").find(c) != std::string_view::npos; }
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '.' || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_run_char(char c) { return is_oper_char(c) || c == '$' || c == '.' || c == '_'; }
bool starts_number(char c, char next) { return is_digit(c) || ((c == '+' || c == '-' || c == '.') && is_digit(next)); }

// The end of the run of characters from p on that pass the test.
template <class Test> std::size_t run_end(std::string_view s, std::size_t p, Test test) {
    while (p < s.size() && test(s[p])) ++p;
    return p;
}

// The end of the number that starts at p: a sign, digits, a fraction and an exponent (e or d).
std::size_t number_end(std::string_view s, std::size_t p) {
    if (s[p] == '+' || s[p] == '-') ++p;
    p = run_end(s, p, is_digit);
    if (p < s.size() && s[p] == '.') p = run_end(s, p + 1, is_digit);
    if (p < s.size() && std::strchr("eEdD", s[p]) && s[p] != '\0') {
        std::size_t e = p + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < s.size() && is_digit(s[e])) p = run_end(s, e, is_digit);
    }
    return p;
}

struct Lexer {
    std::string_view s;
    std::size_t ip = 0;

    // The token of class cls from ip up to end.
    Tok take(std::string& tok, std::size_t end, Tok cls) {
        tok = std::string(s.substr(ip, end - ip));
        ip = end;
        return cls;
    }

    // A quoted string without its quotes (an unclosed one runs to the end).
    Tok quoted(std::string& tok) {
        std::size_t q = s.find('"', ip + 1);
        if (q == std::string_view::npos) q = s.size();
        tok = std::string(s.substr(ip + 1, q - ip - 1));
        ip = std::min(q + 1, s.size());
        return T_STRING;
    }

    Tok next(std::string& tok) {
        tok.clear();
        ip = run_end(s, ip, is_blank);
        if (ip >= s.size() || s[ip] == '\n') return T_END;
        const char c = s[ip];
        const char c2 = ip + 1 < s.size() ? s[ip + 1] : '\0';
        if (c == '"') return quoted(tok);
        if (c == '\'' || c == '\\') return take(tok, ip + 1, T_CHARCON);
        if (starts_number(c, c2)) return take(tok, number_end(s, ip), T_NUMBER);
        if (std::isalpha(static_cast<unsigned char>(c))) return take(tok, run_end(s, ip, is_ident_char), T_IDENT);
        if (is_run_char(c)) return take(tok, run_end(s, ip, is_run_char), T_OPER);
        return take(tok, ip + 1, is_punct_char(c) ? T_PUNCT : T_UNKNOWN);
    }
};

// Leading integer of a number token; false when it has no digits there.
bool token_int(const std::string& tok, int& value) {
    std::size_t p = 0;
    bool neg = false;
    if (p < tok.size() && (tok[p] == '+' || tok[p] == '-')) {
        neg = tok[p] == '-';
        ++p;
    }
    if (p >= tok.size() || !is_digit(tok[p])) return false;
    long long v = 0;
    while (p < tok.size() && is_digit(tok[p])) {
        v = v * 10 + (tok[p] - '0');
        if (v > 2147483647LL) v = 2147483647LL;
        ++p;
    }
    value = static_cast<int>(neg ? -v : v);
    return true;
}

// Next blank-delimited word or quoted string, for extname=word.
bool next_word(Lexer& lx, std::string& word) {
    while (lx.ip < lx.s.size() && is_blank(lx.s[lx.ip])) ++lx.ip;
    if (lx.ip >= lx.s.size() || lx.s[lx.ip] == '\n') return false;
    if (lx.s[lx.ip] == '"') {
        std::string tok;
        lx.next(tok);
        word = tok;
        return true;
    }
    std::size_t p = lx.ip;
    while (p < lx.s.size() && !is_blank(lx.s[p]) && lx.s[p] != '\n') ++p;
    word = std::string(lx.s.substr(lx.ip, p - lx.ip));
    lx.ip = p;
    return true;
}

// ---- items of an extension expression

// The keywords of an extension expression, numbered as in their dictionary.
enum class ExtKeyword { None = 0, Extension = 1, Extname = 2, Extver = 3, Overwrite = 4 };
constexpr std::string_view kExtKeywords = "|extension|extname|extver|overwrite";
// The values of overwrite: the first three entries turn it on, the last three off.
constexpr std::string_view kOverwriteValues = "|+|yes|true|-|no|false";
constexpr int kLastOverwriteOn = 3;

// Whether reading the expression goes on after an item.
enum class Next { Item, Stop };

// One extension expression being read, and the results it fills in.
struct ExtParse {
    std::string expr;
    Lexer lx;
    std::string& extname;
    int maxch;
    int& extver;
    int& hdu;
    int& overwrite;

    void set_extname(std::string_view name) {
        extname = name;
        cut_to(extname, maxch);
    }
};

// The "=" a keyword must be followed by; anything else raises the keyword's syntax message.
void expect_equals(Lexer& lx, const char* syntax) {
    std::string tok;
    if (lx.next(tok) != T_OPER || tok != "=") tb_error(ERR_GENERAL, syntax);
}

// The integer token that must come next; anything else raises message.
int expect_int(Lexer& lx, const char* message) {
    std::string tok;
    int value = 0;
    if (lx.next(tok) != T_NUMBER || !token_int(tok, value)) tb_error(ERR_GENERAL, message);
    return value;
}

// A bare number: the EXTVER after an EXTNAME, else the extension number.  A number with a letter
// right after it begins a word, which is the EXTNAME.  start: where the token's reading began.
void number_item(ExtParse& p, std::size_t start, const std::string& tok) {
    const std::string& expr = p.expr;
    if (p.lx.ip < expr.size() && std::isalpha(static_cast<unsigned char>(expr[p.lx.ip]))) {
        while (start < expr.size() && is_blank(expr[start])) ++start;
        std::size_t end = start;
        while (end < expr.size() && !is_blank(expr[end]) && expr[end] != '\n') ++end;
        p.set_extname(std::string_view(expr).substr(start, end - start));
        p.lx.ip = end;
        return;
    }
    int value = 0;
    if (!token_int(tok, value)) tb_error(ERR_GENERAL, "tbnparse:  can't read HDU number");
    if (!p.extname.empty()) {
        p.extver = value;
    } else if (p.extver < 1) {
        if (value < 0) tb_error(ERR_GENERAL, "tbnparse:  extension number can't be negative");
        p.hdu = value;
    } else {
        tb_error(ERR_GENERAL, "tbnparse:  ambiguous number in table name");
    }
}

void extension_keyword(ExtParse& p) {
    if (p.hdu > 0) tb_error(ERR_GENERAL, "can't specify extension number twice");
    expect_equals(p.lx, "table name syntax:  [extension=<n>]");
    const int value = expect_int(p.lx, "tbnparse:  can't read extension number");
    if (value < 1) tb_error(ERR_GENERAL, "extension number must be positive");
    p.hdu = value;
}

void extname_keyword(ExtParse& p) {
    expect_equals(p.lx, "table name syntax:  [extname=<n>]");
    std::string word;
    if (!next_word(p.lx, word)) tb_error(ERR_GENERAL, "tbnparse:  missing EXTNAME string");
    p.set_extname(word);
}

void extver_keyword(ExtParse& p) {
    expect_equals(p.lx, "table name syntax:  [extver=<n>]");
    p.extver = expect_int(p.lx, "tbnparse:  invalid EXTVER number");
}

// overwrite, with an optional value written after it or after an "=".  A token that is no value
// turns overwrite on and is read again as the next item.
Next overwrite_keyword(ExtParse& p) {
    const std::size_t after = p.lx.ip;
    std::string tok;
    const Tok t = p.lx.next(tok);
    p.overwrite = 1;
    if (t == T_END) return Next::Stop;
    if (t == T_PUNCT) return Next::Item;
    if (!tok.empty() && tok[0] == '=') p.lx.next(tok);
    const int value = abbrev_lookup(lower(tok), kOverwriteValues);
    if (value == 0) p.lx.ip = after;
    else if (value > kLastOverwriteOn) p.overwrite = 0;
    return Next::Item;
}

// A word: a keyword with what follows it, else the EXTNAME as written.
Next identifier_item(ExtParse& p, const std::string& tok) {
    const std::string word = lower(tok);
    switch (static_cast<ExtKeyword>(abbrev_lookup(word, kExtKeywords))) {
    case ExtKeyword::None:
        if (word == "e" || word == "ex" || word == "ext") tb_error(ERR_GENERAL, "`" + p.expr + "' is ambiguous");
        p.set_extname(tok);
        break;
    case ExtKeyword::Extension: extension_keyword(p); break;
    case ExtKeyword::Extname: extname_keyword(p); break;
    case ExtKeyword::Extver: extver_keyword(p); break;
    case ExtKeyword::Overwrite: return overwrite_keyword(p);
    }
    return Next::Item;
}

// Reads the next item of the expression into p.
Next read_item(ExtParse& p) {
    const std::size_t start = p.lx.ip;
    std::string tok;
    switch (p.lx.next(tok)) {
    case T_END: return Next::Stop;
    case T_PUNCT: return Next::Item;
    case T_STRING: p.set_extname(tok); return Next::Item;
    case T_CHARCON: tb_error(ERR_GENERAL, "unrecognized character in table name");
    case T_NUMBER: number_item(p, start, tok); return Next::Item;
    case T_IDENT: return identifier_item(p, tok);
    case T_OPER:
    case T_UNKNOWN: break;
    }
    tb_error(ERR_GENERAL, "syntax error:  `[" + p.expr + "]'");
}

// ---- the parts of a full name, in 1-based positions: character k of w is w[k - 1]

// Characters of the name that are not blanks or tabs.
int count_nonblank(std::string_view tablename) {
    return static_cast<int>(std::count_if(tablename.begin(), tablename.end(), [](char c) { return !is_blank(c); }));
}

// The length of w without trailing blanks and tabs.
int trimmed_length(const std::string& w) {
    int n = static_cast<int>(w.size());
    while (n > 0 && is_blank(w[n - 1])) --n;
    return n;
}

// The end of the file part: the position before the trailing bracket groups of w's first len
// characters (and before a backslash that escapes a group's "[").
int file_part_end(const std::string& w, int len) {
    auto at = [&](int k) { return w[k - 1]; };
    int i = len;
    while (i >= 1 && at(i) == ']') {
        int j = i - 1;
        for (;; --j) {
            if (j < 1) tb_error(ERR_GENERAL, "tbnparse:  unmatched ] in file name");
            if (at(j) == '[') break;
            if (at(j) == ']') tb_error(ERR_GENERAL, "tbnparse:  nested brackets not allowed");
        }
        i = j - 1;
        if (i >= 1 && at(i) == '\\') --i;
    }
    return i;
}

// The file part, characters 1..end of w: present, not over maxch, its brackets balanced.
void check_file_part(const std::string& w, int end, int maxch) {
    if (end > maxch) tb_error(ERR_GENERAL, "tbnparse:  file name is too long");
    if (end < 1) tb_error(ERR_GENERAL, "tbnparse:  no file name specified");
    int depth = 0;
    for (int k = 0; k < end; ++k) {
        if (w[k] == '[') ++depth;
        else if (w[k] == ']') --depth;
    }
    if (depth != 0) tb_error(ERR_GENERAL, "tbnparse:  unmatched bracket in file name");
}

// What character k of w adds to the extension expression: outside quotes, a backslash nothing, a
// semicolon and a "][" (also "]\\[") a separator; the last "]" (at len or later) nothing.  Returns
// the position of the last character it used.
int append_expression_char(const std::string& w, int k, int len, bool& quoted, std::string& expr) {
    auto at = [&](int pos) { return w[pos - 1]; };
    const int n = static_cast<int>(w.size());
    const char c = at(k);
    if (c == '"') quoted = !quoted;
    if (c == ']' && k >= len) return k;
    if (quoted || c == '"') {
        expr += c;
        return k;
    }
    if (c == '\\') return k;
    if (c == ';') {
        expr += ',';
        return k;
    }
    if (c == ']' && k + 1 <= n && at(k + 1) == '[') {
        expr += ',';
        return k + 1;
    }
    if (c == ']' && k + 2 <= n && at(k + 1) == '\\' && at(k + 2) == '[') {
        expr += ',';
        return k + 2;
    }
    expr += c;
    return k;
}

// The extension expression of the groups after position end of w, its items separated by blanks.
std::string extension_expression(const std::string& w, int end, int len, int maxch) {
    std::string expr;
    const int n = static_cast<int>(w.size());
    int k = end + 1;
    if (k <= n && w[k - 1] == '[') ++k;
    bool quoted = false;
    for (; k <= n; ++k) {
        if (static_cast<int>(expr.size()) >= maxch) tb_error(ERR_GENERAL, "tbnparse:  name in brackets is too long");
        k = append_expression_char(w, k, len, quoted, expr);
    }
    if (quoted) tb_error(ERR_GENERAL, "tbnparse:  unmatched quote in table name");
    std::replace(expr.begin(), expr.end(), ',', ' ');
    return expr;
}

}  // namespace

int nextbk(std::string_view tablename, std::size_t& pos, std::string& group, int maxch) {
    group.clear();
    if (pos >= tablename.size() || tablename[pos] != '[') return 0;
    int depth = 1;
    for (std::size_t i = pos + 1;; ++i) {
        if (i >= tablename.size()) tb_error(ERR_GENERAL, "No closing bracket (" + std::string(tablename) + ")");
        char c = tablename[i];
        bool escaped = tablename[i - 1] == '\\';
        if (c == '[' && !escaped) ++depth;
        if (c == ']' && !escaped) --depth;
        if (depth == 0) {
            pos = i + 1;
            return 1;
        }
        if (static_cast<int>(group.size()) < maxch) group += c;
    }
}

void rdselect(std::string_view tablename, std::string& filename, std::string& rowselect, std::string& colselect,
              int maxch) {
    std::size_t p = 0;
    while (p < tablename.size()) {
        if (tablename[p] == '\\' && p + 1 < tablename.size()) {
            p += 2;
            continue;
        }
        if (tablename[p] == '[') break;
        ++p;
    }
    p = std::min(p, tablename.size());
    std::string fname(tablename.substr(0, p));
    cut_to(fname, maxch);
    std::string rsel, csel, group;
    bool have_row = false, have_col = false;
    for (int ngroup = 0; ngroup < 3 && nextbk(tablename, p, group, maxch); ++ngroup) {
        std::size_t colon = group.find(':');
        int which =
            colon == std::string::npos ? 0 : abbrev_lookup(std::string_view(group).substr(0, colon), "|row|column");
        if (which == 0) {
            fname += "[" + group + "]";
            cut_to(fname, maxch);
        } else if ((which == 1 && !have_row) || (which == 2 && !have_col)) {
            std::string text = group.substr(colon + 1);
            cut_to(text, maxch);
            if (which == 1) {
                rsel = text;
                have_row = true;
            } else {
                csel = text;
                have_col = true;
            }
        } else {
            tb_error(ERR_GENERAL, "Unrecognized selector (" + std::string(tablename) + ")");
        }
    }
    filename = fname;
    rowselect = rsel;
    colselect = csel;
}

void tbnexr(std::string_view expression, std::string& extname, int maxch, int& extver, int& hdu, int& overwrite) {
    extver = -1;
    hdu = -1;
    extname.clear();
    overwrite = 0;
    ExtParse p{std::string(expression), Lexer{}, extname, maxch, extver, hdu, overwrite};
    p.lx.s = p.expr;
    while (read_item(p) == Next::Item) {}
    if (hdu >= 1 && overwrite == 0 && (!extname.empty() || extver > 0))
        tb_error(ERR_GENERAL, "can't give extension number and EXTNAME or EXTVER");
}

int tbnparse(std::string_view tablename, std::string& filename, std::string& extname, std::string& brackets, int maxch,
             int& extver, int& hdu, int& overwrite, std::string& rowselect, std::string& colselect, int maxsel) {
    const int nonblank = count_nonblank(tablename);
    if (nonblank == 0) {
        filename.clear();
        extname.clear();
        brackets.clear();
        rowselect.clear();
        colselect.clear();
        extver = -1;
        hdu = -1;
        overwrite = 0;
        return 0;
    }
    std::string w;
    rdselect(tablename, w, rowselect, colselect, maxsel);
    const int len = trimmed_length(w);
    const int end = file_part_end(w, len);
    check_file_part(w, end, maxch);
    filename = w.substr(0, end);
    brackets = std::string(tablename.substr(std::min<std::size_t>(end, tablename.size())));
    cut_to(brackets, maxch);
    tbnexr(extension_expression(w, end, len, maxch), extname, maxch, extver, hdu, overwrite);
    return nonblank;
}

int tbparse(std::string_view tablename, std::string& filename, std::string& brackets, int maxch, int& hdu) {
    std::string extname, rowsel, colsel, br;
    int extver = -1, overwrite = 0;
    int n = tbnparse(tablename, filename, extname, br, std::max(maxch, SZ_FNAME), extver, hdu, overwrite, rowsel,
                     colsel, SZ_FNAME);
    brackets = br;
    cut_to(brackets, maxch);
    return n;
}

}  // namespace tbl
