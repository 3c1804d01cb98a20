// Translation of the SQL this system sends into SQLite statements: batches split into
// statements, strings in either quote, #temporary tables, select ... into, index options,
// transaction and set commands, server globals and date literals in comparisons.
#include "embedded.h"

#include <cctype>
#include <cstring>

namespace {

// One lexical piece of a batch. Blanks and comments become one SPACE; a [bracketed] name is a
// WORD already quoted for SQLite; GLOBAL is a server global (@@name); PUNCT an operator or mark.
struct Token {
    enum Kind { SPACE, WORD, STRING, NUMBER, GLOBAL, PUNCT };
    Kind kind;
    std::string text;  // as written (for STRING: the value without quotes)
    std::string lower;  // lower-case text of words
};

// Characters of names: a #temporary table's '#' is part of its name.
bool word_start(char c) { return isalpha((unsigned char)c) || c == '_' || c == '#'; }
// Digits and '$' may continue a name but not begin it, so tokenize tests word_start first and then
// extends the name with this.
bool word_char(char c) { return isalnum((unsigned char)c) || c == '_' || c == '#' || c == '$'; }

// Splits batch text into tokens; false and the server's syntax error for an unclosed string,
// comment or bracket.
bool tokenize(const std::string& s, std::vector<Token>& out, EmbSqlError& error) {
    size_t i = 0, n = s.size();
    auto fail = [&](const char* text) {
        error = EmbSqlError{105, 15, text};
        return false;
    };
    // Each pass takes one piece starting at i and must leave i beyond it, or the loop would not
    // end. The order of the branches matters: the two-character openings of comments have to be
    // tried before the operators that start with the same marks.
    while (i < n) {
        char c = s[i];
        if (isspace((unsigned char)c)) {
            size_t j = i;
            while (j < n && isspace((unsigned char)s[j])) ++j;
            out.push_back({Token::SPACE, " ", ""});
            i = j;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            out.push_back({Token::SPACE, " ", ""});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            if (end == std::string::npos) return fail("Missing end comment mark '*/'.");
            i = end + 2;
            out.push_back({Token::SPACE, " ", ""});
        } else if (c == '\'' || c == '"') {
            std::string value;
            size_t j = i + 1;
            for (;;) {
                if (j >= n) {
                    error =
                        EmbSqlError{105, 15, "Unclosed quote before the character string '" + s.substr(i + 1) + "'."};
                    return false;
                }
                if (s[j] == c) {
                    // A doubled quote of the opening kind stands for one such quote: 'it''s' gives
                    // the value it's. The other kind of quote is ordinary text inside the string.
                    if (j + 1 < n && s[j + 1] == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += s[j++];
            }
            out.push_back({Token::STRING, value, ""});
            i = j + 1;
        } else if (c == '[') {
            size_t end = s.find(']', i);
            if (end == std::string::npos) return fail("Unclosed bracket.");
            std::string name = s.substr(i + 1, end - i - 1);
            out.push_back({Token::WORD, "\"" + name + "\"", name});
            i = end + 1;
        } else if (c == '@' && i + 1 < n && s[i + 1] == '@') {
            // Both marks stay in the name, since render compares against spellings such as
            // "@@rowcount".
            size_t j = i + 2;
            while (j < n && word_char(s[j])) ++j;
            std::string name = s.substr(i, j - i);
            std::string lower;
            for (char ch : name) lower += (char)tolower((unsigned char)ch);
            out.push_back({Token::GLOBAL, name, lower});
            i = j;
        } else if (word_start(c)) {
            size_t j = i;
            while (j < n && word_char(s[j])) ++j;
            std::string w = s.substr(i, j - i);
            std::string lower;
            for (char ch : w) lower += (char)tolower((unsigned char)ch);
            out.push_back({Token::WORD, w, lower});
            i = j;
        } else if (isdigit((unsigned char)c) || (c == '.' && i + 1 < n && isdigit((unsigned char)s[i + 1]))) {
            size_t j = i;
            // A sign belongs to the number only directly after an exponent letter: 1e-5 is one
            // token, while 3-1 gives three. The first character is a digit or a point, so s[j - 1]
            // is not read before the number has begun.
            while (j < n && (isalnum((unsigned char)s[j]) || s[j] == '.' ||
                             ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            out.push_back({Token::NUMBER, s.substr(i, j - i), ""});
            i = j;
        } else {
            static const char* const two[] = {"<=", ">=", "<>", "!=", "!<", "!>", "||"};
            // A character that no branch above claims becomes a token of its own. A name with a
            // single @ is therefore a mark followed by a word, and render joins them again because
            // it adds no blanks.
            std::string op(1, c);
            for (const char* t : two)
                if (i + 1 < n && s[i] == t[0] && s[i + 1] == t[1]) op = t;
            out.push_back({Token::PUNCT, op, ""});
            i += op.size();
        }
    }
    return true;
}

// The word w must be given in lower case. The test of the kind keeps a quoted string such as
// 'union' from passing as a keyword.
bool is_word(const Token& t, const char* w) { return t.kind == Token::WORD && t.lower == w; }

bool is_comparison(const Token& t) {
    if (t.kind != Token::PUNCT) return false;
    static const char* const ops[] = {"<", ">", "=", "<=", ">=", "<>", "!=", "!<", "!>"};
    for (const char* op : ops)
        if (t.text == op) return true;
    return false;
}

// Words that begin a new statement of a batch when they stand outside parentheses.
bool starts_statement(const std::vector<Token>& stmt, const Token& t, const Token* prev) {
    if (t.kind != Token::WORD) return false;
    const std::string& w = t.lower;
    // The first token of a statement has nothing to be split from. The caller drops leading
    // blanks, so front() below is a real token.
    if (stmt.empty()) return false;
    const std::string& first = stmt.front().lower;
    bool after_on = prev && is_word(*prev, "on");
    if (w == "insert" || w == "create" || w == "drop" || w == "commit" || w == "rollback" || w == "truncate" ||
        w == "alter" || w == "declare" || w == "print" || w == "use")
        return true;
    // A second begin directly inside a statement that opened with begin is kept there; after any
    // other first word it splits.
    if (w == "begin") return !(first == "begin");
    // Directly after "on" these words belong to a clause such as "on delete cascade" and are not
    // statements.
    if (w == "delete" || w == "update") return !after_on;
    // In "update t set a = 1" the set is part of the update, so it must not split there.
    if (w == "set") return first != "update";
    if (w == "select") {
        // The second half of a union or similar operator continues the same query.
        if (prev && (is_word(*prev, "union") || is_word(*prev, "all") || is_word(*prev, "except") ||
                     is_word(*prev, "intersect")))
            return false;
        // An insert may take its rows from one select. "insert t select 1 select 2" splits before
        // the second select, because the statement already holds the first; after "values" the
        // very next select splits.
        if (first == "insert") {
            for (const Token& x : stmt)
                if (is_word(x, "values") || is_word(x, "select")) return true;
            return false;
        }
        return true;
    }
    return false;
}

// A string value as an SQLite literal, in single quotes.
std::string sqlite_string(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        // Doubling the quote undoes what tokenize collapsed: it's becomes 'it''s'. Strings written
        // in double quotes also end up in single ones, because SQLite reads double quotes as
        // names.
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// A table name as SQLite takes it: a #temporary name is quoted.
std::string table_name(const Token& t) {
    // SQLite does not accept '#' in a bare name. A bracketed name already starts with a double
    // quote, so it passes through without being quoted twice.
    if (t.kind == Token::WORD && !t.text.empty() && t.text[0] == '#') return "\"" + t.text + "\"";
    return t.text;
}

// A binary literal 0x... becomes a blob; any other number stays as written.
std::string hex_literal(const std::string& number) {
    if (number.size() < 2 || number[0] != '0' || (number[1] != 'x' && number[1] != 'X')) return number;
    std::string digits = number.substr(2);
    for (char ch : digits)
        if (!isxdigit((unsigned char)ch)) return number;
    // An SQLite blob literal needs whole bytes, so an odd count gets a leading zero: 0xABC becomes
    // X'0ABC'. A bare 0x gives the empty blob X''.
    if (digits.size() % 2) digits.insert(0, "0");
    return "X'" + digits + "'";
}

// Renders tokens [from, to) as SQLite text.
std::string render(const std::vector<Token>& tok, size_t from, size_t to) {
    std::string out;
    // True after the string that follows "between", so that the string after the matching "and" is
    // also treated as a compared value, unlike one after a logical "and".
    bool between_pending = false;
    auto prev_sig = [&](size_t i) -> const Token* {
        while (i > from) {
            --i;
            if (tok[i].kind != Token::SPACE) return &tok[i];
        }
        return nullptr;
    };
    auto next_sig = [&](size_t i) -> const Token* {
        for (++i; i < to; ++i)
            if (tok[i].kind != Token::SPACE) return &tok[i];
        return nullptr;
    };
    for (size_t i = from; i < to; ++i) {
        const Token& t = tok[i];
        switch (t.kind) {
        case Token::STRING: {
            const Token *p = prev_sig(i), *nx = next_sig(i);
            // A string counts as compared with an operator on either side, or as a bound of
            // between. Strings elsewhere, such as inserted values or select columns, keep their
            // text even if they look like dates.
            bool compared = (p && (is_comparison(*p) || is_word(*p, "between"))) || (nx && is_comparison(*nx)) ||
                            (p && is_word(*p, "and") && between_pending);
            // The flag changes only after compared has been worked out; clearing it earlier would
            // lose the upper bound of "between 'x' and 'y'".
            if (p && is_word(*p, "between")) between_pending = true;
            else if (p && is_word(*p, "and")) between_pending = false;
            EmbDate d;
            if (compared && emb_parse_date(t.text, d)) out += sqlite_string(emb_iso_text(d));
            else out += sqlite_string(t.text);
            break;
        }
        case Token::GLOBAL:
            // These functions are not built into SQLite, so the connection that runs the text must
            // register them. Any other server global reads as NULL.
            if (t.lower == "@@rowcount") out += "qrel_rowcount()";
            else if (t.lower == "@@trancount") out += "qrel_trancount()";
            else if (t.lower == "@@error") out += "qrel_error()";
            else out += "NULL";
            break;
        case Token::WORD: out += table_name(t); break;
        case Token::NUMBER: out += hex_literal(t.text); break;
        case Token::PUNCT:
            // SQLite lacks these two operators: not less than is >=, and not greater than is <=.
            if (t.text == "!<") out += ">=";
            else if (t.text == "!>") out += "<=";
            else out += t.text;
            break;
        default: out += t.text;
        }
    }
    return out;
}

// One statement of the batch: transaction and set commands become statement kinds the driver
// carries out itself; anything else becomes SQLite text.
EmbStatement translate(const std::vector<Token>& tok) {
    EmbStatement st;
    std::vector<size_t> sig;  // indexes of non-blank tokens
    for (size_t i = 0; i < tok.size(); ++i)
        if (tok[i].kind != Token::SPACE) sig.push_back(i);
    // Gives an empty string past the end and for tokens that are not words, so the tests below
    // need no length checks.
    auto W = [&](size_t k) -> std::string { return k < sig.size() ? tok[sig[k]].lower : std::string(); };
    st.verb = W(0);
    const std::string& v = st.verb;
    if (v == "begin") {
        // Only "begin tran" or "begin transaction" opens a transaction; a begin that merely groups
        // statements has nothing to run.
        st.kind = W(1) == "tran" || W(1) == "transaction" ? EmbStatement::BEGIN_TRAN : EmbStatement::IGNORED;
        return st;
    }
    if (v == "commit") {
        st.kind = EmbStatement::COMMIT_TRAN;
        return st;
    }
    if (v == "rollback") {
        st.kind = EmbStatement::ROLLBACK_TRAN;
        return st;
    }
    if (v == "end" || v == "print") {
        st.kind = EmbStatement::IGNORED;
        return st;
    }
    if (v == "set") {
        // "set textsize 32768" stores 32768 in number. Other settings, and a textsize without a
        // literal number, are ignored.
        if (W(1) == "textsize" && sig.size() >= 3 && tok[sig[2]].kind == Token::NUMBER) {
            st.kind = EmbStatement::SET_TEXTSIZE;
            st.number = atol(tok[sig[2]].text.c_str());
        } else {
            st.kind = EmbStatement::IGNORED;
        }
        return st;
    }
    if (v == "create") {
        // create [unique] [clustered|nonclustered] index ...; create table #t ...
        std::vector<Token> out;
        for (size_t i = 0; i < tok.size(); ++i) {
            // SQLite has no such index kinds, and the index works the same without the word.
            if (is_word(tok[i], "clustered") || is_word(tok[i], "nonclustered")) continue;
            out.push_back(tok[i]);
        }
        std::string sql = render(out, 0, out.size());
        if (W(1) == "table" && sig.size() > 2 && tok[sig[2]].text[0] == '#') {
            size_t at = sql.find("table");
            if (at == std::string::npos) at = sql.find("TABLE");
            // A mixed-case keyword such as "Table" is missed by both searches; 7 is the length of
            // "create " with its single blank. The result for #t reads: create temp table "#t" ...
            if (at == std::string::npos) at = 7;
            sql.insert(at, "temp ");
        }
        st.sql = sql;
        return st;
    }
    if (v == "select") {
        int depth = 0;
        for (size_t k = 0; k < sig.size(); ++k) {
            const Token& t = tok[sig[k]];
            if (t.kind == Token::PUNCT && t.text == "(") ++depth;
            if (t.kind == Token::PUNCT && t.text == ")") --depth;
            // Only an "into" outside parentheses names the target of this select.
            if (depth == 0 && is_word(t, "into") && k + 1 < sig.size()) {
                const Token& target = tok[sig[k + 1]];
                // The query is rebuilt without "into" and its target. "select a into #t from u"
                // becomes a create temp table "#t" as select a from u, and into_table keeps the
                // quoted name.
                std::vector<Token> rest(tok.begin(), tok.begin() + sig[k]);
                rest.insert(rest.end(), tok.begin() + sig[k + 1] + 1, tok.end());
                st.into_table = table_name(target);
                bool temporary = !target.text.empty() && target.text[0] == '#';
                st.sql = std::string("create ") + (temporary ? "temp " : "") + "table " + st.into_table + " as " +
                         render(rest, 0, rest.size());
                return st;
            }
        }
    }
    st.sql = render(tok, 0, tok.size());
    return st;
}

}  // namespace

// Tokenizes the whole batch before splitting it, so a lexical error returns false with out
// untouched. On success the translated statements are appended to what out already holds.
bool oqrel::emb_translate_batch(const std::string& batch, std::vector<EmbStatement>& out, EmbSqlError& error) {
    std::vector<Token> tok;
    if (!tokenize(batch, tok, error)) return false;
    std::vector<std::vector<Token>> statements(1);
    int depth = 0;
    Token prev{Token::SPACE, "", ""};  // the last token that is not a blank, in this statement
    bool has_prev = false;
    for (const Token& t : tok) {
        std::vector<Token>& cur = statements.back();
        if (t.kind == Token::PUNCT && t.text == ";") {
            // Leading or repeated semicolons reuse the empty statement instead of adding more.
            if (!cur.empty()) statements.emplace_back();
            depth = 0;
            has_prev = false;
            continue;
        }
        if (t.kind == Token::SPACE) {
            if (!cur.empty()) cur.push_back(t);
            continue;
        }
        // Words inside parentheses do not split, so in "update t set a = (select max(b) from u)
        // select 1" only the last select starts a new statement.
        if (depth == 0 && starts_statement(cur, t, has_prev ? &prev : nullptr)) statements.emplace_back();
        if (t.kind == Token::PUNCT && t.text == "(") ++depth;
        // A stray closing parenthesis must not take depth below zero, or the later statements
        // would no longer be split.
        if (t.kind == Token::PUNCT && t.text == ")" && depth > 0) --depth;
        // Use back() here and not cur: emplace_back above may have moved the vector's elements,
        // and a new statement may have become the last.
        statements.back().push_back(t);
        prev = t;
        has_prev = true;
    }
    for (const auto& s : statements) {
        // A batch that is blank or ends in a semicolon leaves an empty last entry, which
        // translates to nothing.
        if (s.empty()) continue;
        out.push_back(translate(s));
    }
    return true;
}
