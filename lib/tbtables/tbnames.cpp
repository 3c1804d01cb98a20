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

struct Lexer {
    std::string_view s;
    std::size_t ip = 0;

    Tok next(std::string& tok) {
        tok.clear();
        while (ip < s.size() && is_blank(s[ip])) ++ip;
        if (ip >= s.size() || s[ip] == '\n') return T_END;
        char c = s[ip];
        char c2 = ip + 1 < s.size() ? s[ip + 1] : '\0';
        if (c == '"') {
            std::size_t q = s.find('"', ip + 1);
            if (q == std::string_view::npos) q = s.size();
            tok = std::string(s.substr(ip + 1, q - ip - 1));
            ip = std::min(q + 1, s.size());
            return T_STRING;
        }
        if (c == '\'' || c == '\\') { tok = c; ++ip; return T_CHARCON; }
        if (is_digit(c) || ((c == '+' || c == '-' || c == '.') && is_digit(c2))) {
            std::size_t p = ip;
            if (s[p] == '+' || s[p] == '-') ++p;
            while (p < s.size() && is_digit(s[p])) ++p;
            if (p < s.size() && s[p] == '.') { ++p; while (p < s.size() && is_digit(s[p])) ++p; }
            if (p < s.size() && std::strchr("eEdD", s[p]) && s[p] != '\0') {
                std::size_t e = p + 1;
                if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
                if (e < s.size() && is_digit(s[e])) { p = e; while (p < s.size() && is_digit(s[p])) ++p; }
            }
            tok = std::string(s.substr(ip, p - ip));
            ip = p;
            return T_NUMBER;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t p = ip;
            while (p < s.size() && is_ident_char(s[p])) ++p;
            tok = std::string(s.substr(ip, p - ip));
            ip = p;
            return T_IDENT;
        }
        if (is_oper_char(c) || c == '$' || c == '.' || c == '_') {
            std::size_t p = ip;
            while (p < s.size() && (is_oper_char(s[p]) || s[p] == '$' || s[p] == '.' || s[p] == '_')) ++p;
            tok = std::string(s.substr(ip, p - ip));
            ip = p;
            return T_OPER;
        }
        if (is_punct_char(c)) { tok = c; ++ip; return T_PUNCT; }
        tok = c;
        ++ip;
        return T_UNKNOWN;
    }
};

// Leading integer of a number token; false when it has no digits there.
bool token_int(const std::string& tok, int& value) {
    std::size_t p = 0;
    bool neg = false;
    if (p < tok.size() && (tok[p] == '+' || tok[p] == '-')) { neg = tok[p] == '-'; ++p; }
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

}  // namespace

int nextbk(std::string_view tablename, std::size_t& pos, std::string& group, int maxch) {
    group.clear();
    if (pos >= tablename.size() || tablename[pos] != '[') return 0;
    int depth = 1;
    for (std::size_t i = pos + 1;; ++i) {
        if (i >= tablename.size())
            tb_error(ERR_GENERAL, "No closing bracket (" + std::string(tablename) + ")");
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

void rdselect(std::string_view tablename, std::string& filename, std::string& rowselect,
              std::string& colselect, int maxch) {
    std::size_t p = 0;
    while (p < tablename.size()) {
        if (tablename[p] == '\\' && p + 1 < tablename.size()) { p += 2; continue; }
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
        int which = colon == std::string::npos ? 0 : abbrev_lookup(std::string_view(group).substr(0, colon), "|row|column");
        if (which == 0) {
            fname += "[" + group + "]";
            cut_to(fname, maxch);
        } else if ((which == 1 && !have_row) || (which == 2 && !have_col)) {
            std::string text = group.substr(colon + 1);
            cut_to(text, maxch);
            if (which == 1) { rsel = text; have_row = true; }
            else { csel = text; have_col = true; }
        } else {
            tb_error(ERR_GENERAL, "Unrecognized selector (" + std::string(tablename) + ")\n");
        }
    }
    filename = fname;
    rowselect = rsel;
    colselect = csel;
}

void tbnexr(std::string_view expression, std::string& extname, int maxch, int& extver, int& hdu,
            int& overwrite) {
    extver = -1;
    hdu = -1;
    extname.clear();
    overwrite = 0;
    const std::string expr(expression);
    auto set_extname = [&](const std::string& s) { extname = s; cut_to(extname, maxch); };
    Lexer lx{expr};
    std::string tok;
    for (;;) {
        std::size_t start = lx.ip;
        Tok t = lx.next(tok);
        switch (t) {
        case T_END:
            goto done;
        case T_PUNCT:
            break;
        case T_STRING:
            set_extname(tok);
            break;
        case T_CHARCON:
            tb_error(ERR_GENERAL, "unrecognized character in table name");
        case T_NUMBER: {
            if (lx.ip < expr.size() && std::isalpha(static_cast<unsigned char>(expr[lx.ip]))) {
                while (start < expr.size() && is_blank(expr[start])) ++start;
                std::size_t p = start;
                while (p < expr.size() && !is_blank(expr[p]) && expr[p] != '\n') ++p;
                set_extname(expr.substr(start, p - start));
                lx.ip = p;
                break;
            }
            int v;
            if (!token_int(tok, v)) tb_error(ERR_GENERAL, "tbnparse:  can't read HDU number");
            if (!extname.empty()) {
                extver = v;
            } else if (extver < 1) {
                if (v < 0) tb_error(ERR_GENERAL, "tbnparse:  extension number can't be negative");
                hdu = v;
            } else {
                tb_error(ERR_GENERAL, "tbnparse:  ambiguous number in table name");
            }
            break;
        }
        case T_IDENT: {
            std::string lower = tok;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            int key = abbrev_lookup(lower, "|extension|extname|extver|overwrite");
            if (key == 0) {
                if (lower == "e" || lower == "ex" || lower == "ext")
                    tb_error(ERR_GENERAL, "`" + expr + "' is ambiguous");
                set_extname(tok);
                break;
            }
            std::string t2;
            if (key == 1) {
                if (hdu > 0) tb_error(ERR_GENERAL, "can't specify extension number twice");
                if (lx.next(t2) != T_OPER || t2 != "=") tb_error(ERR_GENERAL, "table name syntax:  [extension=<n>]");
                int v;
                if (lx.next(t2) != T_NUMBER || !token_int(t2, v))
                    tb_error(ERR_GENERAL, "tbnparse:  can't read extension number");
                if (v < 1) tb_error(ERR_GENERAL, "extension number must be positive");
                hdu = v;
            } else if (key == 2) {
                if (lx.next(t2) != T_OPER || t2 != "=") tb_error(ERR_GENERAL, "table name syntax:  [extname=<n>]");
                std::string word;
                if (!next_word(lx, word)) tb_error(ERR_GENERAL, "tbnparse:  missing EXTNAME string");
                set_extname(word);
            } else if (key == 3) {
                if (lx.next(t2) != T_OPER || t2 != "=") tb_error(ERR_GENERAL, "table name syntax:  [extver=<n>]");
                int v;
                if (lx.next(t2) != T_NUMBER || !token_int(t2, v)) tb_error(ERR_GENERAL, "tbnparse:  invalid EXTVER number");
                extver = v;
            } else {
                std::size_t after = lx.ip;
                Tok t3 = lx.next(t2);
                if (t3 == T_END) { overwrite = 1; goto done; }
                if (t3 == T_PUNCT) { overwrite = 1; break; }
                if (!t2.empty() && t2[0] == '=') lx.next(t2);
                std::string lv = t2;
                for (char& c : lv) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                int v = abbrev_lookup(lv, "|+|yes|true|-|no|false");
                if (v >= 1 && v <= 3) overwrite = 1;
                else if (v >= 4) overwrite = 0;
                else { overwrite = 1; lx.ip = after; }
            }
            break;
        }
        default:
            tb_error(ERR_GENERAL, "syntax error:  `[" + expr + "]'");
        }
    }
done:
    if (hdu >= 1 && overwrite == 0 && (!extname.empty() || extver > 0))
        tb_error(ERR_GENERAL, "can't give extension number and EXTNAME or EXTVER");
}

int tbnparse(std::string_view tablename, std::string& filename, std::string& extname,
             std::string& brackets, int maxch, int& extver, int& hdu, int& overwrite,
             std::string& rowselect, std::string& colselect, int maxsel) {
    int nonblank = 0;
    for (char c : tablename) if (!is_blank(c)) ++nonblank;
    if (nonblank == 0) {
        filename.clear(); extname.clear(); brackets.clear(); rowselect.clear(); colselect.clear();
        extver = -1; hdu = -1; overwrite = 0;
        return 0;
    }
    std::string w;
    rdselect(tablename, w, rowselect, colselect, maxsel);

    // 1-based positions as in the name's description: character k is w[k-1].
    int L = static_cast<int>(w.size());
    while (L > 0 && is_blank(w[L - 1])) --L;
    auto at = [&](int k) { return w[k - 1]; };
    int i = L;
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
    if (i > maxch) tb_error(ERR_GENERAL, "tbnparse:  file name is too long");
    if (i < 1) tb_error(ERR_GENERAL, "tbnparse:  no file name specified");
    int depth = 0;
    for (int k = 1; k <= i; ++k) {
        if (at(k) == '[') ++depth;
        else if (at(k) == ']') --depth;
    }
    if (depth != 0) tb_error(ERR_GENERAL, "tbnparse:  unmatched bracket in file name");
    filename = w.substr(0, i);
    brackets = std::string(tablename.substr(std::min<std::size_t>(i, tablename.size())));
    cut_to(brackets, maxch);

    std::string expr;
    int k = i + 1;
    if (k <= static_cast<int>(w.size()) && at(k) == '[') ++k;
    bool quoted = false;
    const int n = static_cast<int>(w.size());
    for (; k <= n; ++k) {
        if (static_cast<int>(expr.size()) >= maxch) tb_error(ERR_GENERAL, "tbnparse:  name in brackets is too long");
        char c = at(k);
        if (c == '"') { quoted = !quoted; expr += c; continue; }
        if (!quoted && c == '\\') continue;
        if (!quoted && c == ';') { expr += ','; continue; }
        if (c == ']' && k >= L) continue;
        if (!quoted && c == ']') {
            if (k + 1 <= n && at(k + 1) == '[') { expr += ','; ++k; continue; }
            if (k + 2 <= n && at(k + 1) == '\\' && at(k + 2) == '[') { expr += ','; k += 2; continue; }
        }
        expr += c;
    }
    if (quoted) tb_error(ERR_GENERAL, "tbnparse:  unmatched quote in table name");
    std::replace(expr.begin(), expr.end(), ',', ' ');
    tbnexr(expr, extname, maxch, extver, hdu, overwrite);
    return nonblank;
}

int tbparse(std::string_view tablename, std::string& filename, std::string& brackets, int maxch, int& hdu) {
    std::string extname, rowsel, colsel, br;
    int extver = -1, overwrite = 0;
    int n = tbnparse(tablename, filename, extname, br, std::max(maxch, SZ_FNAME), extver, hdu,
                     overwrite, rowsel, colsel, SZ_FNAME);
    brackets = br;
    cut_to(brackets, maxch);
    return n;
}

}  // namespace tbl
