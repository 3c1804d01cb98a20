// Compiling a column list: the token reader over the list text and the list files it includes,
// names, quoted names and wildcard patterns looked up in the table, and the inversion.
#include <sys/stat.h>

#include <algorithm>

#include "selectors.h"

namespace tbl {
namespace {

// One source of tokens: the list text, or a list file read whole when it is opened.
struct ListStream {
    std::string text;
    std::size_t pos = 0;
    bool file = false;  // # comments are recognised in list files only
};

// Bytes 128-255 are ordinary characters.
bool blank_or_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 127;
}

enum class Token { invert, include, quoted, name };

// The next token of the stream, cut to the longest token kept; false at the end of the stream.
bool next_token(ListStream& s, Token& kind, std::string& token) {
    const std::string& t = s.text;
    std::size_t& p = s.pos;
    for (;;) {
        while (p < t.size() && (blank_or_control(t[p]) || t[p] == ',')) ++p;
        if (p < t.size() && s.file && t[p] == '#') {
            while (p < t.size() && t[p] != '\n') ++p;
            continue;
        }
        break;
    }
    if (p >= t.size()) return false;
    const std::size_t start = p;
    const char c = t[p];
    if (c == '!' || c == '~') {
        kind = Token::invert;
        ++p;
        token = c;
        return true;
    }
    if (c == '\'' || c == '"') {
        kind = Token::quoted;
        const std::size_t close = t.find(c, p + 1);
        const std::size_t end = close == std::string::npos ? t.size() : close;
        token = t.substr(p + 1, end - p - 1);
        p = close == std::string::npos ? t.size() : close + 1;
    } else if (c == '@') {
        kind = Token::include;
        ++p;
        while (p < t.size() && !blank_or_control(t[p]) && t[p] != ',') ++p;
        token = t.substr(start + 1, p - start - 1);
    } else {
        // A comma inside parentheses belongs to a section; a blank always ends the token.
        kind = Token::name;
        int depth = 0;
        for (; p < t.size() && !blank_or_control(t[p]); ++p) {
            if (t[p] == ',' && depth == 0) break;
            if (t[p] == '(') ++depth;
            if (t[p] == ')' && depth > 0) --depth;
        }
        token = t.substr(start, p - start);
    }
    if (token.size() > static_cast<std::size_t>(kMaxColumnListToken)) token.resize(kMaxColumnListToken);
    return true;
}

// The contents of a list file.  Only regular files are read: a device, a pipe or a standard
// stream could block or never end.  A file that cannot be opened raises the runtime's open error.
std::string read_list_file(const std::string& name) {
    struct stat st {};
    if (vos::is_standard_stream_name(name) || (::stat(vos::expand_vfn(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        tb_error(ERR_GENERAL, "Cannot open file (" + name + "): not a regular file");
    vos::TextStream* ts = vos::open_text(name, vos::READ_ONLY);
    std::string text, line;
    try {
        while (vos::get_line(ts, line)) text += line;
    } catch (const vos::Error&) {
        try {
            vos::close_text(ts);
        } catch (const vos::Error&) {}
        throw;
    }
    vos::close_text(ts);
    return text;
}

// True when the name holds [ ? { or * not made ordinary by a backslash.
bool is_pattern(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\') {
            ++i;
            continue;
        }
        if (name[i] == '[' || name[i] == '?' || name[i] == '{' || name[i] == '*') return true;
    }
    return false;
}

// The runtime's pattern for a wildcard name, anchored at both ends: * becomes a run of any
// characters; escapes stay for the matcher to read.
std::string anchored_pattern(std::string_view name) {
    std::string p = "^";
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) {
            p += name[i];
            p += name[++i];
        } else if (name[i] == '*') {
            p += "?*";
        } else {
            p += name[i];
        }
    }
    return p + "$";
}

// A plain name with each backslash that makes the next character ordinary removed.
std::string unescape(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) ++i;
        out += name[i];
    }
    return out;
}

struct Selection {
    TableDescriptor* tp;
    std::vector<ColumnSelectorDescriptor*>& descrip;
    int& count;
    int capacity;

    bool has(ColumnDescriptor* cp) const {
        for (int i = 0; i < count; ++i)
            if (descrip[i]->column == cp) return true;
        return false;
    }
    // A column already selected, or one beyond the capacity, is dropped.
    void add(ColumnDescriptor* cp, std::string_view section) {
        if (cp == nullptr || has(cp) || count >= capacity) return;
        descrip[count] = tcsfit(tp, cp, section);
        ++count;
    }
    void add_name(const std::string& token, bool quoted) {
        if (quoted) {
            ColumnDescriptor* cp = nullptr;
            tbcfnd1(tp, token, cp);
            add(cp, "");
            return;
        }
        const std::size_t paren = token.find('(');
        const std::string name = lower(std::string_view(token).substr(0, paren));
        const std::string_view section = paren == std::string::npos ? "" : std::string_view(token).substr(paren);
        if (!is_pattern(name)) {
            ColumnDescriptor* cp = nullptr;
            tbcfnd1(tp, unescape(name), cp);
            add(cp, section);
            return;
        }
        const std::string pattern = anchored_pattern(name);
        if (!vos::pattern_is_valid(pattern))
            tb_error(ERR_GENERAL, "Syntax error in wildcard pattern (" + pattern + ")");
        for (int n = 1; n <= tp->ncols; ++n) {
            ColumnDescriptor* cp = column_at(tp, n);
            std::string colname;
            tbcigt(cp, TBL_COL_NAME, colname, SZ_COLNAME);
            if (vos::pattern_match(lower(colname), pattern) > 0) add(cp, section);
        }
    }
    void add_all() {
        for (int n = 1; n <= tp->ncols; ++n) add(column_at(tp, n), "");
    }
    // The columns not selected, in table order, become the selection (sections are lost).
    void invert() {
        std::vector<ColumnDescriptor*> rest;
        for (int n = 1; n <= tp->ncols; ++n)
            if (!has(column_at(tp, n))) rest.push_back(column_at(tp, n));
        tcsclose(descrip, count);
        count = 0;
        for (ColumnDescriptor* cp : rest) add(cp, "");
    }
};

}  // namespace

void tcsopen(TableDescriptor* tp, std::string_view list, std::vector<ColumnSelectorDescriptor*>& descrip, int& count,
             int capacity) {
    count = 0;
    capacity = std::max(capacity, 0);
    if (static_cast<int>(descrip.size()) < capacity) descrip.resize(capacity, nullptr);
    Selection sel{tp, descrip, count, capacity};
    try {
        std::vector<ListStream> streams(1);
        streams[0].text = std::string(list);
        bool inverted = false, named = false;
        Token kind = Token::name;
        std::string token;
        while (!streams.empty()) {
            if (!next_token(streams.back(), kind, token)) {
                streams.pop_back();
                continue;
            }
            switch (kind) {
            case Token::invert: inverted = !named; break;
            case Token::include: {
                if (static_cast<int>(streams.size()) >= kMaxColumnListFiles)
                    tb_error(ERR_GENERAL, "Column list has too many nested files");
                ListStream file;
                file.text = read_list_file(token);
                file.file = true;
                streams.push_back(std::move(file));
                break;
            }
            case Token::quoted:
            case Token::name:
                named = true;
                sel.add_name(token, kind == Token::quoted);
                break;
            }
        }
        if (!named) sel.add_all();
        if (inverted) sel.invert();
    } catch (const vos::Error&) {
        tcsclose(descrip, count);
        count = 0;
        throw;
    }
}

}  // namespace tbl
