// Reading a text table: the line reader, the subtype decision, tables with column definitions and
// the storing of one word into a cell.  The whole file is read when the table is opened.
#include <unistd.h>

#include <cerrno>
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

int tbzlin(TextTableFile& fd, std::string_view& line, int capacity, int& linenum, int& kind) {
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
    std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] != '\n' && line[first] != '#') kind = TEXT_DATA;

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
    if (kind == TEXT_COMMENT) return static_cast<int>(line.size());

    // Data: a # outside quotes ends the data; a quoted word runs to its own closing quote (the
    // other quote character inside it is text); a backslash protects the character after it.
    char quote = 0;
    std::size_t i = first;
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

void tbzpbt(TableDescriptor* tp, ColumnDescriptor* cp, int row, std::string_view word) {
    if (row > tp->allrows) text_allocate_rows(tp, row + 1000);
    if (row > tp->nrows) tp->nrows = row;
    if (cp->datatype == TY_DOUBLE) {
        std::size_t ip = 0;
        double v = vos::INDEFD;
        if (vos::ctod(word, ip, v) == 0) v = vos::INDEFD;
        text_dcell(cp, row) = v;
    } else if (cp->datatype == TY_INT) {
        std::size_t ip = 0;
        int v = vos::INDEFI;
        if (vos::ctoi(word, ip, v) == 0) v = vos::INDEFI;
        text_icell(cp, row) = v;
    } else {
        text_sput(cp, row, word);
    }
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

void tbzrdx(TableDescriptor* tp, TextTableFile& fd, std::string_view& line, int& linenum, int& kind) {
    int row = 0;
    std::string name, format, units;
    int datatype = 0;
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
            tbzmex(tp, line, row, linenum);
            break;
        default: tb_error(ERR_GENERAL, "tbzrdx:  internal error");
        }
        if (tbzlin(fd, line, kTextLineCapacity, linenum, kind) == kTextEOF) return;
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
