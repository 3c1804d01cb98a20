// Opening, creating and closing tables: the table handle's life cycle (and the closing at exit of
// the process's own tables still open, which leaves a table in the middle of a change as a crash
// would), type detection, the default extension, the name of an open table, the access
// test, flushing and file options, and the copy of a template's layout into a new table.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>

#include "tbtables.h"
#include "select/selectors.h"
#include "fits/fits_tables.h"
#include "text/text_tables.h"
#include "column/column_tables.h"
#include "row/row_tables.h"

namespace tbl {
namespace {

constexpr std::string_view kDefaultExtension = ".tab";
constexpr int kFitsBlock = 2880;  // the bytes type detection reads

// Every descriptor tbtopn made and tbtclo has not released.  Never destroyed: the tables are
// closed at exit, after static destructors may have run.
std::vector<TableDescriptor*>& open_tables() {
    static std::vector<TableDescriptor*>& tables = *new std::vector<TableDescriptor*>;
    return tables;
}

void forget(TableDescriptor* tp) {
    std::vector<TableDescriptor*>& tables = open_tables();
    auto it = std::find(tables.rbegin(), tables.rend(), tp);
    if (it != tables.rend()) tables.erase(std::next(it).base());
}

// An exit on another thread than the one inside a library call touches no table
// (vos::stop_exit_during_a_call).
void close_tables_at_exit(int status, void*) {
    vos::stop_exit_during_a_call(status);
    close_all_tables();
}

// Counts a new descriptor as open.  The first one registers the closing at exit: registered
// after the runtime's start-up, it runs before the runtime's own clean-up.
void remember(TableDescriptor* tp) {
    static const bool hooked = ::on_exit(close_tables_at_exit, nullptr) == 0;
    (void)hooked;
    tp->owner_pid = ::getpid();
    open_tables().push_back(tp);
}

// Leaves a table that an exit met in the middle of a change as a crash would: its binary file is
// closed without writing back what was buffered or the size record, a FITS file is not closed
// through the FITS library (it may be open on a copy), a text table is not written back.  The
// descriptor stays listed, so that a second clean-up finds nothing more to do.
void abandon_at_exit(TableDescriptor* tp) {
    vos::BinaryFile* f = tp->file;
    tp->file = nullptr;
    vos::abandon_binary(f);
}

// Holds the directory of the table's file under its name now (tp->name), for every later rewrite.
void hold_table_place(TableDescriptor* tp) {
    vos::release_place(tp->place);
    if (vos::is_standard_stream_name(tp->name)) {
        tp->expanded_name = tp->name;
        return;
    }
    tp->place = vos::hold_place(tp->name, tp->name);
    tp->expanded_name = tp->place.name;
}

// Frees everything a descriptor owns, and the descriptor.
void release(TableDescriptor* tp) {
    forget(tp);
    vos::release_place(tp->place);
    for (ColumnDescriptor* cp : tp->columns) delete cp;
    tp->columns.clear();
    if (tp->rowset) rstfre(tp->rowset);
    tp->rowset = nullptr;
    tcsclose(tp->selectors, tp->selected_cols);
    tp->selectors.clear();
    tp->selected_cols = 0;
    delete tp->comments;
    tp->comments = nullptr;
    delete tp;
}

struct DescriptorOwner {
    TableDescriptor* tp;
    ~DescriptorOwner() {
        if (tp) release(tp);
    }
};

vos::FileMode file_mode(int iomode) {
    switch (iomode) {
    case READ_ONLY: return vos::READ_ONLY;
    case NEW_FILE: return vos::NEW_FILE;
    case TEMP_FILE: return vos::TEMP_FILE;
    default: return vos::READ_WRITE;
    }
}

bool is_binary_type(int type) { return type == TBL_TYPE_S_ROW || type == TBL_TYPE_S_COL; }

// The name with the default extension added when it has none (tbtext), for a file whose type is
// known: text and FITS names are kept as they are.
void extended_name(std::string_view inname, int type, std::string& outname, int maxch) {
    if (static_cast<int>(inname.size()) > maxch) tb_error(ERR_GENERAL, "table name is too long");
    std::string fname, brackets;
    int hdu;
    if (tbparse(inname, fname, brackets, SZ_FNAME, hdu) < 1) tb_error(ERR_GENERAL, "no table name given");
    bool has_ext = false;
    if (type != TBL_TYPE_TEXT && type != TBL_TYPE_FITS) {
        std::size_t dot = fname.rfind('.');
        if (dot != std::string::npos) {
            has_ext = std::all_of(fname.begin() + dot + 1, fname.end(),
                                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        }
    } else {
        has_ext = true;
    }
    if (has_ext) {
        outname = std::string(inname);
        return;
    }
    if (static_cast<int>(inname.size()) + 4 > maxch) tb_error(ERR_GENERAL, "table name is too long");
    outname = fname + std::string(kDefaultExtension) + brackets;
}

// Adds the default extension to tp->name in place (at most SZ_FNAME characters).  An existing file
// named exactly as given is kept when the extended name does not exist.  An existing table's type
// is known from its opening, so its file is not read again to tell it.
void extend_table_name(TableDescriptor* tp, bool existing) {
    std::string out;
    if (existing) extended_name(tp->name, tp->type, out, SZ_FNAME);
    else tbtext(tp->name, out, SZ_FNAME);
    if (existing && out != tp->name && !vos::file_exists(out) && vos::file_exists(tp->name)) return;
    if (out == tp->name) return;
    tp->name = out;
    hold_table_place(tp);
}

// Opening an existing table (modes 1 and 2).
void tbuopn(TableDescriptor* tp) {
    switch (tp->type) {
    case TBL_TYPE_TEXT: break;
    case TBL_TYPE_FITS: tbfopn(tp); break;
    case TBL_TYPE_S_ROW:
    case TBL_TYPE_S_COL:
        extend_table_name(tp, true);
        // Opened already when its type was told.
        if (tp->file == nullptr) tp->file = vos::open_binary(tp->name, file_mode(tp->iomode));
        break;
    default: tb_error(ERR_TABLE_TYPE, "tbtopn:  table type is messed up");
    }
    tp->open = true;
    tbtrsi(tp);
    if (tp->type == TBL_TYPE_S_COL) tbyopn(tp);
    if (is_binary_type(tp->type)) validate_binary_table(tp);
    tp->columns.assign(std::max(tp->maxcols, tp->ncols), nullptr);
    for (int n = 0; n < tp->ncols; ++n) tp->columns[n] = new ColumnDescriptor;
    if (tp->type == TBL_TYPE_FITS) {
        tbfrcd(tp, tp->columns.data(), tp->ncols);
    } else if (is_binary_type(tp->type)) {
        for (int n = 1; n <= tp->ncols; ++n) tbcrcd(tp, column_at(tp, n), n);
        validate_binary_columns(tp);
    }
    if (tp->type == TBL_TYPE_S_ROW && !tp->readonly) {
        tp->row_template.assign(tp->rowlen, 0);
        for (int n = 1; n <= tp->ncols; ++n) tbbnll(tp, column_at(tp, n));
    }
    if (tp->type == TBL_TYPE_TEXT) {
        tbzopn(tp);
        if (!vos::is_standard_stream_name(tp->name)) tp->text_file = identity_of_file(tp->expanded_name);
    }
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

namespace {

// The type a file's first bytes give (nbytes of them were read, at most 2880): FITS for the primary
// header's signature with no newline in its first 1440 bytes, else the type of a binary table's
// size record, else text.
int type_of_head(const unsigned char* buf, std::int64_t nbytes) {
    if (nbytes <= 0) return TBL_TYPE_TEXT;
    if (nbytes == kFitsBlock) {
        auto at = [&](std::size_t pos, std::string_view text) {
            return std::memcmp(buf + pos, text.data(), text.size()) == 0;
        };
        if ((at(0, "SIMPLE  =                    T") || at(0, "SIMPLE  =                    F")) &&
            at(80, "BITPIX  =                ") && at(160, "NAXIS   =                ") &&
            std::memchr(buf, '\n', 1440) == nullptr)
            return TBL_TYPE_FITS;
    }
    if (nbytes >= 48) {
        for (bool le : {false, true}) {
            int type = load_i32(buf + 32, le);
            if (type == TBL_TYPE_S_ROW || type == TBL_TYPE_S_COL)
                return load_i32(buf + 36, le) >= 0 ? type : TBL_TYPE_TEXT;
        }
    }
    return TBL_TYPE_TEXT;
}

bool fits_name(std::string_view name) {
    if (ends_with(name, ".fits") || ends_with(name, ".fit")) return true;
    return name.size() >= 4 && name[name.size() - 4] == '.' && name.back() == 'f';
}

// An existing table named with the default extension is opened as a binary file at once, and its
// type told from the first block read through that file: when it is a binary table the open file
// is kept for tbuopn, so the file is opened once and its header read from the same block.  False
// (and nothing kept) for anything else, which is then detected as before: a file that cannot be
// opened, one shorter than the block (whose exact length the reads through the file do not give),
// or one of another type.
bool open_binary_table_at_once(TableDescriptor* tp, int& type) {
    if ((tp->iomode != READ_ONLY && tp->iomode != READ_WRITE) || !ends_with(tp->name, kDefaultExtension)) return false;
    vos::BinaryFile* f = nullptr;
    try {
        f = vos::open_binary(tp->name, file_mode(tp->iomode));
    } catch (const vos::Error&) { return false; }
    constexpr std::int64_t kChars = kFitsBlock / 2;
    unsigned char head[kFitsBlock];
    const bool whole = vos::file_size_chars(f) > kChars && vos::read(f, head, kChars) == kChars;
    type = whole ? type_of_head(head, kFitsBlock) : TBL_TYPE_TEXT;
    if (type != TBL_TYPE_S_ROW && type != TBL_TYPE_S_COL) {
        vos::close_binary(f);
        return false;
    }
    tp->file = f;
    return true;
}

// Type detection for an existing table about to be opened read-only.  A name of a FITS file is
// first opened through the FITS library, which reads the first block anyway: when its bytes carry
// the FITS signature the open file is kept for the FITS back end, so the file is opened and read
// once.  Anything else (another name, a file the FITS library refuses) is detected by tbttyp.  Not
// for read-write: the FITS library may rewrite a header it closes, and a file that turns out not
// to be FITS must be left as it is.
int detect_for_open(TableDescriptor* tp, bool& exists) {
    int type = 0;
    if (open_binary_table_at_once(tp, type)) {
        exists = true;
        return type;
    }
    if (tp->iomode != READ_ONLY || !fits_name(tp->name) || tp->name.back() == ']' ||
        vos::is_standard_stream_name(tp->name))
        return tbttyp(tp->name, exists);
    unsigned char head[kFitsBlock];
    if (!tbfhead(tp, head, kFitsBlock)) return tbttyp(tp->name, exists);
    exists = true;
    type = type_of_head(head, kFitsBlock);
    if (type != TBL_TYPE_FITS) tbfdrop(tp);
    return type;
}

// The message for a table file that is not there or cannot be opened: the file as the caller named
// it and the system's reason, looked up on the path without opening it.
std::string not_opened_message(const std::string& name, const std::string& path, int iomode) {
    std::string message = "tbtopn:  Table file does not exist or cannot be opened: " + name;
    struct stat st {};
    int err = 0;
    if (::stat(path.c_str(), &st) != 0) err = errno;
    else if (S_ISDIR(st.st_mode)) err = EISDIR;
    else if (::access(path.c_str(), iomode == READ_ONLY ? R_OK : R_OK | W_OK) != 0) err = errno;
    return err == 0 ? message : message + ": " + std::strerror(err);
}

TableDescriptor* open_table(std::string_view tablename, int iomode, TableDescriptor* templ) {
    DescriptorOwner owner{new TableDescriptor};
    TableDescriptor* tp = owner.tp;
    remember(tp);
    std::string rowsel, colsel, brackets, message;
    int extver = -1, hdu = -1, overwrite = 0;
    int n =
        tbnparse(tablename, tp->name, tp->extname, brackets, SZ_FNAME, extver, hdu, overwrite, rowsel, colsel, SZ_LINE);
    tp->extver = extver;
    tp->extnum = hdu;
    tp->overwrite = overwrite != 0;
    if (n < 1) message = "tbtopn:  Table name is null or blank.";
    // The file's place is fixed now: a later change of directory, or of the directory's path, does
    // not redirect the table's rewrites, work files and reopening to a file of the same name elsewhere.
    if (n >= 1) hold_table_place(tp);
    bool exists = false;
    tp->iomode = iomode;
    tp->readonly = iomode == READ_ONLY;
    if (iomode != READ_ONLY && iomode != READ_WRITE && (!rowsel.empty() || !colsel.empty()))
        message = "tbtopn:  Row and column selectors may only be used with existing tables.";
    if (!message.empty()) tb_error(ERR_GENERAL, message);
    tp->type = detect_for_open(tp, exists);

    tp->npar = 0;
    tp->maxpar = 5;
    tp->nrows = 0;
    tp->allrows = 100;
    tp->ncols = 0;
    tp->maxcols = 5;
    tp->colused = 0;
    tp->rowlen = 0;
    tp->version = 3;
    tp->subtype = TBL_SUBTYPE_UNKNOWN;

    if (iomode == READ_ONLY || iomode == READ_WRITE) {
        if (!exists) tb_error(ERR_GENERAL, not_opened_message(tp->name, tp->expanded_name, iomode));
        owner.tp = nullptr;
        try {
            tbuopn(tp);
            tbsopn(tp, rowsel, colsel);
        } catch (...) {
            // Whatever stopped the open (out of memory included), the half-open table is closed.
            try {
                tbtclo(tp);
            } catch (...) {}
            throw;
        }
        return tp;
    }
    if (iomode == NEW_FILE || iomode == TEMP_FILE || iomode == NEW_COPY) {
        if (iomode == NEW_COPY) {
            if (templ == nullptr) tb_error(ERR_GENERAL, "tbtopn:  no template table given for a new copy");
            tp->maxcols = templ->maxcols;
        }
        tp->columns.assign(tp->maxcols, nullptr);
        tp->data_start = tbtbod(tp->maxpar, tp->maxcols);
        if (iomode == NEW_COPY) {
            tp->iomode = NEW_FILE;
            tbctpe(tp, templ);
        }
        if (tp->name == "STDOUT" || tp->name == "STDERR") tp->type = TBL_TYPE_TEXT;
        owner.tp = nullptr;
        return tp;
    }
    tb_error(ERR_IOMODE, "tbtopn:  the specified I/O mode is not supported for a table");
}

}  // namespace

TableDescriptor* tbtopn(std::string_view tablename, int iomode, TableDescriptor* templ) {
    try {
        return open_table(tablename, iomode, templ);
    } catch (const std::bad_alloc&) { vos::raise_out_of_memory(); }
}

FileIdentity identity_of_file(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.known = true;
    return id;
}

FileIdentity open_table_identity(const TableDescriptor* tp) {
    if (!tp->open) return {};
    if (tp->type == TBL_TYPE_FITS) return fits_file_identity(tp);
    if (tp->type == TBL_TYPE_TEXT) return tp->text_file;
    FileIdentity id;
    id.known = vos::open_file_identity(tp->file, id.dev, id.ino);
    return id;
}

std::vector<TableDescriptor*> tables_open_on(const FileIdentity& file) {
    std::vector<TableDescriptor*> found;
    if (!file.known) return found;
    for (TableDescriptor* tp : open_tables())
        if (open_table_identity(tp) == file) found.push_back(tp);
    return found;
}

void close_all_tables() {
    std::vector<TableDescriptor*>& tables = open_tables();
    const int self = ::getpid();
    for (std::size_t k = tables.size(); k-- > 0;) {
        if (k >= tables.size()) continue;
        TableDescriptor* tp = tables[k];
        // A parent's table, inherited through fork: its files are the parent's to write.
        if (tp->owner_pid != self) continue;
        if (tp->changing > 0 || tbfchanging(tp)) {
            abandon_at_exit(tp);
            continue;
        }
        const std::string name = tp->name;
        try {
            tbtclo(tp);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tbtclo:  %s (%s)\n", e.what(), name.c_str());
            vos::clear_error();
        }
        // A close that stopped before releasing the descriptor is not tried again.
        if (k < tables.size() && tables[k] == tp) tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(k));
    }
    vos::discard_work_files();
}

TableChange::TableChange(TableDescriptor* t) : tp(t) {
    if (!is_binary_type(tp->type)) return;
    // (A file that holds the table already is left as it is: the fills a new column-ordered file
    // leaves for later then stay for the change's large writes to cover, and are not written first.)
    if (tp->changing == 0 && tp->open && !tp->readonly && tp->modified && tp->file != nullptr && !file_holds_table(tp))
        tbtwsi(tp);
    ++tp->changing;
    marked = true;
}

void tbtcre(TableDescriptor* tp) {
    if (tp->open) tb_error(ERR_GENERAL, "tbtcre:  table is already open");
    if (tp->readonly) tb_error(ERR_READONLY, "tbtcre:  table is readonly");
    switch (tp->type) {
    case TBL_TYPE_TEXT: tbznew(tp); break;
    case TBL_TYPE_FITS: tbfnew(tp); break;
    default: {
        extend_table_name(tp, false);
        if (tp->type == TBL_TYPE_S_ROW) tbxnew(tp);
        else if (tp->type == TBL_TYPE_S_COL) tbynew(tp);
        else tb_error(ERR_TABLE_TYPE, "tbtcre:  table type is messed up");
        delete tp->comments;
        tp->comments = nullptr;
        tp->comment_capacity = 0;
        tp->subtype = TBL_SUBTYPE_UNKNOWN;
    }
    }
    tp->open = true;
    tp->modified = true;
}

void tbtclo(TableDescriptor* tp) {
    if (tp == nullptr) return;
    // Closing is itself a change: an exit in the middle of it does not start it again.
    ++tp->changing;
    std::unique_ptr<vos::Error> first;
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const vos::Error& e) {
            if (!first) first = std::make_unique<vos::Error>(e);
        }
    };
    if (tp->type == TBL_TYPE_TEXT) step([&] { tbzclo(tp); });
    if (tp->modified && (tp->file != nullptr || (tp->type == TBL_TYPE_FITS && tp->fits != nullptr)) && !tp->readonly)
        step([&] { tbtwsi(tp); });
    if (tp->type == TBL_TYPE_FITS) step([&] { tbfclo(tp); });
    if (tp->file != nullptr) {
        std::string path;
        step([&] {
            if (tp->delete_on_close) path = vos::file_path(tp->file);
            vos::BinaryFile* f = tp->file;
            tp->file = nullptr;
            vos::close_binary(f);
        });
        if (!path.empty()) step([&] { vos::delete_file(path); });
    }
    release(tp);
    if (first) throw *first;
}

int tbttyp(std::string_view filename, bool& exists) {
    exists = true;
    std::string name(filename);
    if (vos::is_standard_stream_name(name)) return TBL_TYPE_TEXT;
    if (name.empty()) {
        exists = false;
        return 0;
    }
    if (name.back() == ']') {
        std::string fname, brackets;
        int hdu;
        tbparse(name, fname, brackets, SZ_FNAME, hdu);
        name = fname;
    }
    // Only the first 2880 bytes decide the type: they are read once, with no buffered file set up.
    unsigned char buf[kFitsBlock];
    std::int64_t nbytes = -1;
    for (const std::string& candidate : {name, name + std::string(kDefaultExtension)}) {
        nbytes = vos::read_file_head(candidate, buf, sizeof buf);
        if (nbytes >= 0) break;
    }
    if (nbytes < 0) {
        exists = false;
        return fits_name(name) ? TBL_TYPE_FITS : TBL_TYPE_S_ROW;
    }
    return type_of_head(buf, nbytes);
}

void tbtext(std::string_view inname, std::string& outname, int maxch) {
    if (static_cast<int>(inname.size()) > maxch) tb_error(ERR_GENERAL, "table name is too long");
    std::string fname, brackets;
    int hdu;
    if (tbparse(inname, fname, brackets, SZ_FNAME, hdu) < 1) tb_error(ERR_GENERAL, "no table name given");
    bool exists;
    extended_name(inname, tbttyp(fname, exists), outname, maxch);
}

void tbtnam(TableDescriptor* tp, std::string& tblname, int maxch) {
    tblname = tp->name;
    if (tp->type == TBL_TYPE_FITS) {
        if (!tp->extname.empty()) {
            tblname += '[';
            tblname += tp->extname;
            if (tp->extver > 0) {
                tblname += ',';
                tblname += std::to_string(tp->extver);
            }
            tblname += ']';
        } else if (tp->extnum >= 0) {
            tblname += '[';
            tblname += std::to_string(tp->extnum);
            tblname += ']';
        }
    }
    if (maxch >= 0 && static_cast<int>(tblname.size()) > maxch) tblname.resize(maxch);
}

bool tbtacc(std::string_view tablename) {
    TableDescriptor* tp = nullptr;
    try {
        tp = tbtopn(tablename, READ_ONLY, nullptr);
    } catch (const vos::Error&) {
        vos::clear_error();
        return false;
    }
    try {
        tbtclo(tp);
    } catch (const vos::Error&) { vos::clear_error(); }
    return true;
}

void tbtflu(TableDescriptor* tp) {
    if (tp->type == TBL_TYPE_TEXT || tp->type == TBL_TYPE_FITS) return;
    if (tp->file == nullptr) tb_error(ERR_NOT_OPEN, "tbtflu:  table is not open");
    if (tp->readonly) tb_error(ERR_READONLY, "tbtflu:  table is readonly");
    tbtwsi(tp);
    vos::flush(tp->file);
}

// The option is set on the open file; the size record is written first so the file on disk is
// current.  The file is not reopened: the runtime sets its options on an open file.
void tbtfst(TableDescriptor* tp, int param, int value) {
    if (tp->file == nullptr) tb_error(ERR_NOT_OPEN, "tbtfst:  table must be open to set FIO option");
    if (!is_binary_type(tp->type)) return;
    if (!tp->readonly) {
        tbtwsi(tp);
        vos::flush(tp->file);
    }
    if (param == FIO_ADVICE) vos::advise_sequential(tp->file, value != 0);
    else if (param == FIO_BUFSIZE && value > 0) vos::set_buffer_size(tp->file, value);
}

void tbctpe(TableDescriptor* tp, TableDescriptor* templ) {
    if (tp->type != TBL_TYPE_FITS && templ->type != TBL_TYPE_FITS) tp->type = templ->type;
    if (templ->type == TBL_TYPE_TEXT) tp->subtype = templ->subtype;
    const int ncols = tbpsta(templ, TBL_NCOLS);
    tp->maxpar = templ->maxpar;
    tp->allrows = templ->allrows;
    tp->colused = tbpsta(templ, TBL_ROWLEN_CHAR_USED);
    tp->rowlen = tbpsta(templ, TBL_ROWLEN_CHAR);
    tp->maxcols = std::max(tp->maxcols, ncols);
    if (static_cast<int>(tp->columns.size()) < tp->maxcols) tp->columns.resize(tp->maxcols, nullptr);
    tp->data_start = tbtbod(tp->maxpar, tp->maxcols);
    int offset = 0;
    for (int n = 1; n <= ncols; ++n) {
        ColumnDescriptor* from = tbcnum(templ, n);
        auto* cp = new ColumnDescriptor(*from);
        cp->text = nullptr;
        if (templ->column_selector) {
            cp->colnum = n;
            cp->offset = offset;
        }
        offset += cp->length;
        tp->columns[n - 1] = cp;
        tp->ncols = n;
    }
    if (templ->type == TBL_TYPE_TEXT || templ->type == TBL_TYPE_FITS) {
        int total = 0;
        for (int n = 1; n <= ncols; ++n) {
            column_at(tp, n)->offset = total;
            total += column_at(tp, n)->length;
        }
        tp->colused = tp->rowlen = total;
    }
}

}  // namespace tbl
