// Creating, writing back and closing text tables.  A table is written whole: to the standard
// output or error stream for the names STDOUT and STDERR, otherwise into a new file in the table's
// directory that then replaces the table's file in one rename, so a failed write leaves the old
// file whole.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text_internal.h"

namespace tbl {

namespace {

bool is_stdout(const std::string& name) { return name == "STDOUT"; }
bool is_stderr(const std::string& name) { return name == "STDERR"; }

// The table's file as resolved at open, whatever the current directory is now.
std::string host_path(const TableDescriptor* tp) {
    return tp->expanded_name.empty() ? vos::absolute_path(tp->name) : tp->expanded_name;
}

// Output collected in a buffer and written in large pieces.
struct Output {
    std::FILE* fp = nullptr;
    std::string buf;
    bool failed = false;
    void put(std::string_view s) {
        buf += s;
        if (buf.size() >= (1u << 20)) drain();
    }
    void drain() {
        if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), fp) != buf.size()) failed = true;
        buf.clear();
    }
};

// Does a simple table's column name still read back as the name it is given (c1, c2, ...)?
bool simple_name(const ColumnDescriptor* cp) {
    std::string lower;
    for (char c : cp->name.substr(0, SZ_COLNAME))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "c" + std::to_string(cp->colnum);
}

// Field width and left-justification of a print format (%-12s gives 12 and true).
void field_of(const std::string& fmt, int& width, bool& left) {
    width = 0;
    left = false;
    std::size_t k = 1;
    while (k < fmt.size() && std::strchr("-+ 0#", fmt[k])) {
        if (fmt[k] == '-') left = true;
        ++k;
    }
    while (k < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[k]))) width = width * 10 + (fmt[k++] - '0');
}

// How one column's cells are written: its print format taken apart once.
struct ColumnWriter {
    ColumnDescriptor* cp = nullptr;
    TextFastFormat number;  // double and int columns
    int width = 0;  // string columns and INDEFI: the field width of the format
    bool left = false;
};

ColumnWriter column_writer(ColumnDescriptor* cp) {
    ColumnWriter w;
    w.cp = cp;
    if (cp->datatype == TY_DOUBLE || cp->datatype == TY_INT)
        w.number = text_compile_format(cp->format, cp->datatype == TY_DOUBLE);
    field_of(cp->format, w.width, w.left);
    return w;
}

void append_field(std::string& out, std::string_view text, const ColumnWriter& w) {
    const std::size_t fill = static_cast<std::size_t>(w.width) > text.size() ? w.width - text.size() : 0;
    if (!w.left) out.append(fill, ' ');
    out.append(text);
    if (w.left) out.append(fill, ' ');
}

// Appends the text of one cell as written to the file.
void append_cell(std::string& out, const ColumnWriter& w, int row, bool simple) {
    ColumnDescriptor* cp = w.cp;
    if (cp->datatype == TY_DOUBLE) {
        const double v = text_dcell(cp, row);
        if (!text_append_double(out, w.number, v)) text_print_double(out, cp->format, v);
        return;
    }
    if (cp->datatype == TY_INT) {
        const int v = text_icell(cp, row);
        if (v == vos::INDEFI) append_field(out, "INDEFI", w);
        else if (!text_append_int(out, w.number, v)) text_print_int(out, cp->format, v);
        return;
    }
    std::string_view v = text_sget(cp, row);
    bool must_quote = false;
    if (simple && !v.empty()) {
        // In a simple table a word's kind decides its column's type: keep strings strings.
        int wd, p, type;
        char c;
        text_classify_word(v, static_cast<int>(v.size()), false, wd, p, type, c);
        must_quote = type != TY_CHAR;
    }
    // Only the field width of the format applies: a precision would cut the value and another
    // conversion (a Boolean column's %6b, say) does not take text.
    if (!must_quote && !text_needs_quotes(v)) append_field(out, v, w);
    else append_field(out, text_quote(v, must_quote), w);
}

// Column-definition line of one column.
std::string coldef_line(const ColumnDescriptor* cp) {
    std::string line = "#c " + text_quote(cp->name);
    if (cp->datatype == TY_DOUBLE) line += " d";
    else if (cp->datatype == TY_INT) line += " i";
    else if (cp->datatype < 0) line += " ch*" + std::to_string(-cp->datatype);
    else line += " ch*1024";
    line += " " + text_quote(cp->format);
    line += " ";
    if (!cp->units.empty()) line += text_quote(cp->units);
    line += "\n";
    return line;
}

void write_all(TableDescriptor* tp, Output& out) {
    if (tp->subtype != TBL_SUBTYPE_EXPLICIT_TEXT) {
        for (int c = 0; c < tp->ncols; ++c) {
            const ColumnDescriptor* cp = tp->columns[c];
            if (!cp->units.empty() || !simple_name(cp)) {
                tp->subtype = TBL_SUBTYPE_EXPLICIT_TEXT;
                break;
            }
        }
    }
    const bool simple = tp->subtype != TBL_SUBTYPE_EXPLICIT_TEXT;
    if (!simple)
        for (int c = 0; c < tp->ncols; ++c) out.put(coldef_line(tp->columns[c]));
    for (int n = 1; n <= tp->npar; ++n) {
        out.put(text_keyword_line(tp, n));
        out.put("\n");
    }
    if (tp->comments && !tp->comments->empty()) {
        // Every line of the comment block stays a comment line.
        std::string_view all = *tp->comments;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t nl = all.find('\n', start);
            std::string_view l = all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            std::size_t k = l.find_first_not_of(" \t");
            if (k != std::string_view::npos && l[k] != '#') out.put("# ");
            out.put(l);
            out.put("\n");
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
    }
    std::vector<ColumnWriter> writers;
    for (int c = 0; c < tp->ncols; ++c) writers.push_back(column_writer(tp->columns[c]));
    for (int r = 1; r <= tp->nrows; ++r) {
        for (int c = 0; c < tp->ncols; ++c) {
            if (c > 0) out.buf += ' ';
            append_cell(out.buf, writers[c], r, simple);
        }
        out.buf += '\n';
        out.put({});
    }
}

[[noreturn]] void write_failed(const std::string& what, const std::string& name) {
    tb_error(ERR_GENERAL, "tbzwrt:  can't " + what + " `" + name + "': " + std::strerror(errno));
}

}  // namespace

void tbznew(TableDescriptor* tp) {
    if (!is_stdout(tp->name) && !is_stderr(tp->name)) {
        // The file exists from now on; an existing file keeps its contents until the table is
        // written at close, so a run that fails before then loses nothing.
        const std::string path = host_path(tp);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0) tb_error(ERR_GENERAL, "tbznew:  can't create table `" + tp->name + "'");
        ::close(fd);
    }
    if (tp->allrows < 1) tp->allrows = 100;
    if (tp->subtype != TBL_SUBTYPE_SIMPLE_TEXT) tp->subtype = TBL_SUBTYPE_EXPLICIT_TEXT;
    if (tp->maxpar < 1) tp->maxpar = kTextKeywordSlots;
    if (!tp->keywords) tp->keywords = new TextKeywordSlots;
    if (static_cast<int>(tp->keywords->lines.size()) < tp->maxpar) tp->keywords->lines.resize(tp->maxpar);
    if (!tp->comments) {
        tp->comments = new std::string;
        tp->comment_capacity = 1023;
    }
    for (int c = 0; c < tp->ncols; ++c) tbzadd(tp, tp->columns[c]);
}

void tbzwrt(TableDescriptor* tp) {
    if (!tp->modified) return;
    Output out;
    if (is_stdout(tp->name) || is_stderr(tp->name)) {
        out.fp = is_stdout(tp->name) ? stdout : stderr;
        write_all(tp, out);
        out.drain();
        if (std::fflush(out.fp) != 0 || out.failed) write_failed("write", tp->name);
        tp->modified = false;
        return;
    }
    // Through a symbolic link the file it names is replaced, not the link.  The new file is a work
    // file, written whole, then synced and renamed over it with the old file's permissions (or
    // written into it where a rename must not be used).  A device or pipe is written straight.
    const std::string path = vos::replacement_target(host_path(tp));
    std::string temp;
    if (!vos::is_regular_or_new(path)) {
        out.fp = std::fopen(path.c_str(), "w");
        if (!out.fp) write_failed("write", tp->name);
        try {
            write_all(tp, out);
        } catch (...) {
            std::fclose(out.fp);
            throw;
        }
        out.drain();
        bool failed = out.failed || std::fflush(out.fp) != 0;
        if (std::fclose(out.fp) != 0) failed = true;
        if (failed) write_failed("write", tp->name);
        tp->modified = false;
        return;
    }
    try {
        temp = vos::make_file_beside(path, ".texttbl.", "", tp->name);
    } catch (const vos::Error& e) {
        vos::clear_error();
        tb_error(ERR_GENERAL, std::string("tbzwrt:  can't write `") + tp->name + "': " + e.what());
    }
    out.fp = std::fopen(temp.c_str(), "w");
    if (!out.fp) {
        int e = errno;
        vos::discard_file(temp);
        errno = e;
        write_failed("write", tp->name);
    }
    try {
        write_all(tp, out);
    } catch (...) {
        std::fclose(out.fp);
        vos::discard_file(temp);
        throw;
    }
    out.drain();
    bool failed = out.failed || std::fflush(out.fp) != 0;
    if (std::fclose(out.fp) != 0) failed = true;
    if (failed) {
        int e = errno;
        vos::discard_file(temp);
        errno = e;
        write_failed("write", tp->name);
    }
    try {
        vos::replace_with(temp, path, tp->name);
    } catch (const vos::Error& e) {
        vos::clear_error();
        tb_error(ERR_GENERAL, std::string("tbzwrt:  can't replace `") + tp->name + "': " + e.what());
    }
    tp->modified = false;
}

void tbzclo(TableDescriptor* tp) {
    try {
        if (!tp->open) {
            // Never created: there is no file of this table to write or remove.
        } else if (tp->iomode == TEMP_FILE) {
            // A temporary table disappears when it is closed.
            if (!is_stdout(tp->name) && !is_stderr(tp->name)) ::unlink(host_path(tp).c_str());
        } else if (tp->modified && !tp->readonly && tp->iomode != READ_ONLY) {
            tbzwrt(tp);
        }
    } catch (...) {
        text_free_memory(tp);
        throw;
    }
    text_free_memory(tp);
}

}  // namespace tbl
