// Reading a text table: the line reader, the subtype decision, tables with column definitions and
// the storing of one word into a cell.  The whole file is read when the table is opened.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "text_internal.h"

namespace tbl {

namespace {

// The read buffer starts small (most tables are) and doubles at each refill up to its largest
// size; even the smallest is far more than a line may take, so a line that does not fit in the
// buffer is too long anyway.
constexpr std::size_t kFirstChunk = std::size_t{1} << 14;
constexpr std::size_t kReadChunk = std::size_t{1} << 18;
static_assert(kFirstChunk > 2 * kTextLineCapacity);

// Reads one physical line (newline kept when present); false at end of file.  The line is a view
// into the file's buffer, valid until the next read.
bool read_physical(TextTableFile& fd, std::string_view& out) {
    for (;;) {
        const char* base = fd.buf.get();
        if (fd.pos < fd.end) {
            const void* nl = std::memchr(base + fd.pos, '\n', fd.end - fd.pos);
            if (nl || fd.at_eof || (fd.pos == 0 && fd.end == fd.size)) {
                const std::size_t stop =
                    nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1 : fd.end;
                out = std::string_view(base + fd.pos, stop - fd.pos);
                fd.pos = stop;
                // A NUL is never text: most likely a binary file (a damaged table, say) taken for a text table.
                if (std::memchr(out.data(), '\0', out.size()))
                    tb_error(ERR_GENERAL, "tbtopn:  file contains a NUL character; not a text table");
                return true;
            }
        } else if (fd.at_eof) {
            out = {};
            return false;
        }
        // Keep the unfinished line at the front and read more behind it.
        const std::size_t kept = fd.end - fd.pos;
        if (fd.size < kReadChunk) {
            const std::size_t size = std::min(kReadChunk, std::max(kFirstChunk, 2 * fd.size));
            std::unique_ptr<char[]> grown(new char[size]);
            if (kept > 0) std::memcpy(grown.get(), fd.buf.get() + fd.pos, kept);
            fd.buf = std::move(grown);
            fd.size = size;
        } else if (kept > 0 && fd.pos > 0) {
            std::memmove(fd.buf.get(), fd.buf.get() + fd.pos, kept);
        }
        fd.pos = 0;
        fd.end = kept;
        const std::size_t n = std::fread(fd.buf.get() + fd.end, 1, fd.size - fd.end, fd.fp);
        fd.end += n;
        if (n == 0) fd.at_eof = true;
    }
}

[[noreturn]] void line_too_long() { tb_error(ERR_GENERAL, "Unknown table type, or line too long for text file."); }

// A physical line fits when it and its newline take at most `room` characters; the last line of a
// file, without a newline, may take all of them.
void check_fits(std::string_view phys, int room) {
    const bool nl = !phys.empty() && phys.back() == '\n';
    const int content = static_cast<int>(phys.size()) - (nl ? 1 : 0);
    if (content + (nl ? 1 : 0) > room && (nl || content > room)) line_too_long();
}

std::string msg_line(const char* fmt, int linenum) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, linenum);
    return buf;
}

}  // namespace

namespace {

// The first character at or after p that is not a blank or tab (end when none).  Runs of blanks,
// which pad most fields, are passed eight at a time.
const char* skip_blanks(const char* p, const char* end) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
    for (std::uint64_t eight; end - p >= 8; p += 8) {
        std::memcpy(&eight, p, 8);
        if (eight != kEightBlanks) break;
    }
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

}  // namespace

int text_read_line(TextTableFile& fd, std::string_view& line, int capacity, int& linenum, int& kind) {
    kind = TEXT_COMMENT;
    line = {};
    std::string_view phys;
    if (!read_physical(fd, phys)) return kTextEOF;
    ++linenum;
    check_fits(phys, capacity);
    line = phys;
    const bool has_nl = !line.empty() && line.back() == '\n';
    const std::size_t content = line.size() - (has_nl ? 1 : 0);
    if (line.size() >= 3 && line[0] == '#' && line[2] == ' ') {
        if (line[1] == 'k' || line[1] == 'K') kind = TEXT_KEYWORD;
        else if ((line[1] == 'c' || line[1] == 'C') && content + 1 > 4) kind = TEXT_COLDEF;
        if (kind != TEXT_COMMENT) {
            if (has_nl) line.remove_suffix(1);
            return static_cast<int>(line.size());
        }
    }
    const char* first = skip_blanks(line.data(), line.data() + line.size());
    if (first < line.data() + line.size() && *first != '\n' && *first != '#') kind = TEXT_DATA;

    // Continuation: a backslash just before the newline joins the next physical line.
    auto continued = [](std::string_view l) { return l.size() >= 2 && l.back() == '\n' && l[l.size() - 2] == '\\'; };
    if (continued(line)) {
        std::string& joined = fd.joined;
        joined.assign(line.substr(0, line.size() - 2));
        while (read_physical(fd, phys)) {
            ++linenum;
            check_fits(phys, capacity - static_cast<int>(joined.size()));
            const std::size_t at = joined.size();
            joined.append(phys);
            if (kind == TEXT_COMMENT) {
                std::size_t k = joined.find_first_not_of(" \t", at);
                if (k != std::string::npos && joined[k] == '#') joined[k] = ' ';
            }
            if (!continued(joined)) break;
            joined.resize(joined.size() - 2);
        }
        line = joined;
    }
    return static_cast<int>(line.size());
}

void text_cut_data(std::string_view& line) {
    // A # outside quotes ends the data; a quoted word runs to its own closing quote (the other
    // quote character inside it is text); a backslash protects the character after it.
    char quote = 0;
    std::size_t i = 0;
    std::size_t end = line.size();
    while (i < line.size()) {
        char c = line[i];
        if (c == '\n') {
            end = i;
            break;
        }
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            end = i;
            break;
        }
        ++i;
    }
    if (quote) tb_error(ERR_GENERAL, "tbzlin:  newline within string");
    line = line.substr(0, std::min(end, line.size()));
}

int tbzlin(TextTableFile& fd, std::string_view& line, int capacity, int& linenum, int& kind) {
    const int n = text_read_line(fd, line, capacity, linenum, kind);
    if (n == kTextEOF || kind != TEXT_DATA) return n;
    text_cut_data(line);
    return static_cast<int>(line.size());
}

void tbzsub(TableDescriptor* tp, TextTableFile& fd, std::string_view& line, int capacity, int& linenum, int& kind,
            int& subtype) {
    for (;;) {
        if (tbzlin(fd, line, capacity, linenum, kind) == kTextEOF) {
            subtype = TBL_SUBTYPE_SIMPLE_TEXT;
            line = {};
            kind = 0;
            return;
        }
        if (kind == TEXT_KEYWORD) text_store_keyword(tp, line, 0);
        else if (kind == TEXT_COMMENT) tbbcmt(tp, line);
        else if (kind == TEXT_COLDEF) {
            subtype = TBL_SUBTYPE_EXPLICIT_TEXT;
            return;
        } else {
            subtype = TBL_SUBTYPE_SIMPLE_TEXT;
            return;
        }
    }
}

void tbztyp(std::string_view typeword, int& datatype) {
    tbbtyp(typeword, datatype);
    if (datatype == TY_REAL) datatype = TY_DOUBLE;
    else if (datatype == TY_SHORT) datatype = TY_INT;
    else if (datatype == TY_BOOL) datatype = -8;
}

void tbbecd(std::string_view line, std::string& name, int& datatype, std::string& format, std::string& units) {
    std::size_t ip = std::min<std::size_t>(3, line.size());
    std::string word;
    bool quoted = false;
    name.clear();
    format.clear();
    units.clear();
    datatype = TY_DOUBLE;
    if (text_read_word(line, ip, name, quoted, SZ_COLNAME) == 0) tb_error(ERR_GENERAL, "could not read column name");
    if (text_read_word(line, ip, word, quoted, SZ_COLNAME) == 0) return;
    int declared = 0;
    tbbtyp(word, declared);
    tbztyp(word, datatype);
    if (text_read_word(line, ip, word, quoted, SZ_COLNAME) != 0) {
        tbbftp(word, format);
        text_read_word(line, ip, units, quoted, SZ_COLNAME);
    }
    // A Boolean column without a format of its own keeps the Boolean format, which marks it as
    // Boolean once it is held as a string column.
    if (declared == TY_BOOL && format.empty()) tbbadf("", TY_BOOL, 0, format, SZ_COLNAME);
}

double text_word_double(std::string_view word) {
    // The common forms, [-]digits[.digits][e[+-]digits], converted at once: ctod takes exactly
    // these characters to the same correctly rounded value.  Anything else (a sign +, a d exponent,
    // sexagesimal, text after the number, a value out of range) goes the whole way.
    if (!word.empty()) {
        const char* b = word.data();
        const char* e = b + word.size();
        const char* d = b + (*b == '-');
        // At most 15 digits with at most one point: the digits' integer and the power of ten are
        // both exact doubles, so their quotient, rounded once, is the correctly rounded value.
        std::uint64_t digits = 0;
        int ndigits = 0, decimals = -1;
        const char* p = d;
        for (; p < e && ndigits <= 15; ++p) {
            if (*p >= '0' && *p <= '9') {
                digits = digits * 10 + static_cast<unsigned>(*p - '0');
                ++ndigits;
                if (decimals >= 0) ++decimals;
            } else if (*p == '.' && decimals < 0) {
                decimals = 0;
            } else {
                break;
            }
        }
        if (p == e && ndigits > 0 && ndigits <= 15) {
            static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double v = static_cast<double>(digits) / kTens[std::max(decimals, 0)];
            return d > b ? -v : v;
        }
        if (d < e && ((*d >= '0' && *d <= '9') || *d == '.')) {
            double v = 0;
            const auto r = std::from_chars(b, e, v, std::chars_format::general);
            if (r.ec == std::errc() && r.ptr == e) return v;
        }
    }
    std::size_t ip = 0;
    double v = vos::INDEFD;
    if (vos::ctod(word, ip, v) == 0) v = vos::INDEFD;
    return v;
}

int text_word_int(std::string_view word) {
    // [-]digits of at most nine digits: no overflow, the value as ctoi gives it.
    if (!word.empty()) {
        const char* b = word.data();
        const char* e = b + word.size();
        const bool negative = *b == '-';
        const char* d = b + negative;
        if (e > d && e - d <= 9) {
            int v = 0;
            for (; d < e && *d >= '0' && *d <= '9'; ++d) v = v * 10 + (*d - '0');
            if (d == e) return negative ? -v : v;
        }
    }
    std::size_t ip = 0;
    int v = vos::INDEFI;
    if (vos::ctoi(word, ip, v) == 0) v = vos::INDEFI;
    return v;
}

namespace {

// One word read from the file into a cell of an allocated row.
void store_word(ColumnDescriptor* cp, int row, std::string_view word) {
    if (cp->datatype == TY_DOUBLE) text_dcell(cp, row) = text_word_double(word);
    else if (cp->datatype == TY_INT) text_icell(cp, row) = text_word_int(word);
    else text_sput(cp, row, word);
}

}  // namespace

void tbzpbt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view word) {
    if (row > tp->allrows) text_allocate_rows(tp, row + 1000);
    if (row > tp->nrows) tp->nrows = row;
    store_word(cp, row, word);
}

void tbzmex(TableDescriptor* tp, std::string_view line, int row, int linenum) {
    std::size_t ip = 0;
    std::string_view word;
    std::string scratch;
    bool quoted = false;
    int col = 0;
    while (text_next_word(line, ip, word, scratch, quoted, kTextMaxWord) > 0) {
        ++col;
        if (col > tp->ncols)
            tb_error(ERR_GENERAL, msg_line("column was found that was not explicitly defined (line %d)", linenum));
        if (word.size() > static_cast<std::size_t>(kTextMaxString))
            tb_error(ERR_GENERAL, msg_line("string in line %d is too long for a table; the maximum is 1022", linenum));
        ColumnDescriptor* cp = tp->columns[col - 1];
        if (!quoted && word == ",") continue;  // holds the column's place: the cell stays undefined
        if (!quoted && cp->datatype > 0 && word.back() == ',') word.remove_suffix(1);
        tbzpbt(tp, cp, row, word);
    }
    if (row > tp->allrows) text_allocate_rows(tp, row + 1000);
    if (row > tp->nrows) tp->nrows = row;
}

namespace {

// Characters as the plain-line reader sees them: part of a word, a blank, or one of the few that
// take the rarer rules (newline, #, quotes, backslash).
enum : unsigned char { CH_WORD, CH_BLANK, CH_RULE };
constexpr auto kCharKind = [] {
    std::array<unsigned char, 256> kinds{};
    kinds[' '] = kinds['\t'] = CH_BLANK;
    for (unsigned char c : {'\n', '#', '"', '\'', '\\'}) kinds[c] = CH_RULE;
    return kinds;
}();

}  // namespace

bool text_read_plain_line(TableDescriptor* tp, std::string_view line, int row, std::vector<TextWord>& words) {
    const char* p = line.data();
    const char* const end = p + line.size();
    const auto ncols = static_cast<std::size_t>(tp->ncols);
    words.clear();
    for (;;) {
        p = skip_blanks(p, end);
        if (p == end || *p == '\n' || *p == '#') break;
        // A word past the last column, a word too long, a backslash, a quote inside a word or a
        // quote left open: the general reader reports or reads it.
        if (words.size() == ncols) return false;
        const char c = *p;
        if (c == '"' || c == '\'') {
            const char* q = p + 1;
            while (q < end && *q != c && *q != '\\' && *q != '\n') ++q;
            if (q == end || *q != c || q - p - 1 > kTextMaxString) return false;
            words.push_back({std::string_view(p + 1, static_cast<std::size_t>(q - p - 1)), true});
            p = q + 1;
            if (p < end && *p == ',') ++p;  // a comma right after the closing quote separates
            continue;
        }
        const char* q = p;
        while (q < end && kCharKind[static_cast<unsigned char>(*q)] == CH_WORD) ++q;
        if (q < end && (*q == '"' || *q == '\'' || *q == '\\')) return false;
        if (q - p > kTextMaxString) return false;
        words.push_back({std::string_view(p, static_cast<std::size_t>(q - p)), false});
        p = q;
    }
    if (row > tp->allrows) text_allocate_rows(tp, row + 1000);
    if (row > tp->nrows) tp->nrows = row;
    for (std::size_t k = 0; k < words.size(); ++k) {
        ColumnDescriptor* cp = tp->columns[k];
        std::string_view word = words[k].text;
        if (!words[k].quoted) {
            if (word == ",") continue;  // holds the column's place: the cell stays undefined
            if (cp->datatype > 0 && word.back() == ',') word.remove_suffix(1);
        }
        store_word(cp, row, word);
    }
    return true;
}

void tbzrdx(TableDescriptor* tp, TextTableFile& fd, std::string_view& line, int& linenum, int& kind) {
    int row = 0;
    std::string name, format, units;
    int datatype = 0;
    std::vector<TextWord> words;
    if (line.empty() && tbzlin(fd, line, kTextLineCapacity, linenum, kind) == kTextEOF) return;
    for (;;) {
        switch (kind) {
        case TEXT_COMMENT: tbbcmt(tp, line); break;
        case TEXT_KEYWORD: text_store_keyword(tp, line, 0); break;
        case TEXT_COLDEF:
            if (row > 0) tb_error(ERR_GENERAL, "tbtopn:  column definitions must precede all data lines");
            tbbecd(line, name, datatype, format, units);
            text_add_column(tp, name, units, format, datatype);
            break;
        case TEXT_DATA:
            ++row;
            if (!text_read_plain_line(tp, line, row, words)) {
                text_cut_data(line);
                tbzmex(tp, line, row, linenum);
            }
            break;
        default: tb_error(ERR_GENERAL, "tbzrdx:  internal error");
        }
        // Data lines come with their newline and comment: the plain-line reader passes over them.
        if (text_read_line(fd, line, kTextLineCapacity, linenum, kind) == kTextEOF) return;
    }
}

void text_free_memory(TableDescriptor* tp) {
    for (int c = 0; c < tp->ncols; ++c) {
        ColumnDescriptor* cp = tp->columns[c];
        if (cp) {
            delete cp->text;
            cp->text = nullptr;
        }
    }
    delete tp->comments;
    tp->comments = nullptr;
    tp->comment_capacity = 0;
    delete tp->keywords;
    tp->keywords = nullptr;
}

namespace {

void close_file(TextTableFile& fd) {
    if (fd.fp && !fd.standard) std::fclose(fd.fp);
    fd.fp = nullptr;
    fd.buf.reset();
    fd.size = fd.pos = fd.end = 0;
}

}  // namespace

void tbzopn(TableDescriptor* tp) {
    TextTableFile fd;
    const std::string path = tp->name == "STDIN" ? std::string() : vos::expand_vfn(tp->name);
    if (tp->name == "STDIN") {
        fd.fp = stdin;
        fd.standard = true;
    } else {
        fd.fp = std::fopen(path.c_str(), "r");
        if (!fd.fp || (tp->iomode == READ_WRITE && ::access(path.c_str(), W_OK) != 0)) {
            const int err = errno;
            if (fd.fp) std::fclose(fd.fp);
            tb_error(ERR_GENERAL,
                     "tbtopn:  Table file does not exist or cannot be opened: " + tp->name + ": " + std::strerror(err));
        }
    }
    try {
        if (tp->maxpar < 1) tp->maxpar = kTextKeywordSlots;
        if (!tp->keywords) tp->keywords = new TextKeywordSlots;
        tp->keywords->lines.assign(tp->maxpar, std::string());
        if (!tp->comments) tp->comments = new std::string;
        tp->comment_capacity = kTextLineCapacity;
        std::string_view line;
        int linenum = 0, kind = 0, subtype = 0;
        tbzsub(tp, fd, line, kTextLineCapacity, linenum, kind, subtype);
        tp->subtype = subtype;
        if (subtype == TBL_SUBTYPE_EXPLICIT_TEXT) tbzrdx(tp, fd, line, linenum, kind);
        else tbzrds(tp, fd, line, linenum, kind);
    } catch (const vos::Error&) {
        // A table that could not be read whole must never be written back over its file.
        close_file(fd);
        tp->modified = false;
        throw;
    }
    close_file(fd);
    int total = 0;
    for (int c = 0; c < tp->ncols; ++c) total += tp->columns[c]->length;
    tp->colused = tp->rowlen = total;
}

}  // namespace tbl
