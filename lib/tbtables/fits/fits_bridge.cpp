// Bridge entries: each cuts its text to the limit of its role and calls one CFITSIO routine.
#include "fits_bridge.h"

#include "fits_row_store.h"

#include <fitsio.h>

// CFITSIO's raw byte read and its table of the files it has open, which a new open of an equal
// name shares (its internal header declares them without C linkage).
extern "C" {
#include <fitsio2.h>
extern FITSfile* FptrTable[NMAXFILES];
}

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace tbl {

namespace {

fitsfile* F(FitsUnit* unit) { return unit ? static_cast<fitsfile*>(unit->fptr) : nullptr; }

// The handle for a call that writes: the open counts as changed from here on.
fitsfile* W(FitsUnit* unit) {
    if (unit) unit->changed = true;
    return F(unit);
}

// An open for writing through which nothing was written, alone on the FITS library's copy of the
// file, with no buffer waiting to be written.
bool untouched(FitsUnit* unit) {
    const fitsfile* f = F(unit);
    if (unit->changed || f->Fptr->open_count != 1) return false;
    for (int k = 0; k < NIOBUF; ++k)
        if (f->Fptr->dirty[k]) return false;
    return true;
}

// A packed text as a NUL-terminated byte string held for the length of one call.
struct Bytes {
    std::string s;
    Bytes(std::string_view text, int maxch) : s(strpak(text, maxch)) {}
    char* get() { return s.data(); }
};

// The current HDU's table structure as CFITSIO has parsed it, when it is ready for this handle (the
// checks CFITSIO's own column routines make before they use it); null otherwise.  Reading it saves
// the calls that would ask CFITSIO for the same numbers once per cell.
const FITSfile* parsed_table(fitsfile* f, int colnum) {
    constexpr LONGLONG kDataUndefined = -1;
    if (f == nullptr || f->Fptr == nullptr) return nullptr;
    const FITSfile* t = f->Fptr;
    if (f->HDUposition != t->curhdu || t->datastart == kDataUndefined || t->tableptr == nullptr) return nullptr;
    if (t->hdutype != BINARY_TBL && t->hdutype != ASCII_TBL) return nullptr;
    if (colnum < 1 || colnum > t->tfield) return nullptr;
    return t;
}

// CFITSIO refuses to work on a null file pointer with its own status; keep that explicit.  Every
// entry that passes here may change the file or what the FITS library holds of it (or reads what a
// column call would hold): the rows kept for column calls are dropped first.
bool no_file(FitsUnit* unit, int& status) {
    fits_drop_stored_rows();
    if (status != 0) return true;
    if (F(unit) == nullptr) {
        status = NULL_INPUT_PTR;
        return true;
    }
    return false;
}

// A file name the FITS library's name parser takes as it is (an absolute path of letters, digits,
// '.', '_', '-' and '/'), so that it can be given as the name of a file opened from memory.
bool literal_in_fits_library(const std::string& name) {
    if (name.empty() || name[0] != '/') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' && c != '/') return false;
    return true;
}

// Set in the child of a fork by a process that has opened files through the FITS library, until
// the child's first open.
bool forked = false;
void note_fork() { forked = true; }

// A process forked from one that had files open through the FITS library inherits its table of
// open files, whose buffers are as they were at the fork: an open of the same name would share
// one and read stale bytes.  The first open in a new process forgets them (they stay the parent's,
// untouched), so that every file it opens gets a handle of its own.  The fork is noted as it
// happens (registered before the first file is opened), so an open asks nothing of the system.
void forget_inherited_files() {
    static const bool registered = ::pthread_atfork(nullptr, nullptr, note_fork) == 0;
    (void)registered;
    if (!forked) return;
    for (FITSfile*& shared : FptrTable) shared = nullptr;
    forked = false;
}

// The file just opened for the unit, known by its device and inode.  The FITS library keeps its
// descriptor to itself: the name it was given is looked at at once (relative to the held
// directory it leads through, which is the same file).
void note_file(FitsUnit* unit, const std::string& name) {
    unit->file = FileIdentity{};
    struct stat st {};
    int dirfd = -1;
    const char* base = nullptr;
    const bool held = fits_held_name(name, dirfd, base);
    if (unit->fptr == nullptr || (held ? ::fstatat(dirfd, base, &st, 0) : ::stat(name.c_str(), &st)) != 0) return;
    unit->file.dev = st.st_dev;
    unit->file.ino = st.st_ino;
    unit->file.known = true;
}

// A name that leads to the file the unit has open, for what is done to the file after the FITS
// library closed it: the name it was opened by while that still leads there (or when the file is
// not known), else a descriptor of the file this process holds (the FITS library's own), kept open
// by the object for its life.  "" when none can be had.
struct FileAfterClose {
    std::string path;
    int fd = -1;
    FileAfterClose(const FitsUnit* unit, const std::string& name) {
        struct stat st {};
        if (!unit->file.known ||
            (::stat(name.c_str(), &st) == 0 && st.st_dev == unit->file.dev && st.st_ino == unit->file.ino)) {
            path = name;
            return;
        }
        DIR* fds = ::opendir("/proc/self/fd");
        if (fds == nullptr) return;
        const int own = ::dirfd(fds);
        while (const dirent* e = ::readdir(fds)) {
            const int k = std::atoi(e->d_name);
            if (e->d_name[0] == '.' || k == own || ::fstat(k, &st) != 0) continue;
            if (st.st_dev == unit->file.dev && st.st_ino == unit->file.ino) {
                fd = ::fcntl(k, F_DUPFD_CLOEXEC, 0);
                break;
            }
        }
        ::closedir(fds);
        if (fd >= 0) path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~FileAfterClose() {
        if (fd >= 0) ::close(fd);
    }
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts) p.push_back(t.data());
    return p;
}

void table_header(FitsUnit* unit, bool insert, int nrows, int ncols, const std::vector<std::string>& ttype,
                  const std::vector<std::string>& tform, const std::vector<std::string>& tunit,
                  std::string_view extname, int heapsize, int& status) {
    if (no_file(unit, status)) return;
    std::vector<std::string> names, forms, units;
    for (int i = 0; i < ncols; ++i) {
        names.push_back(strpak(i < (int)ttype.size() ? ttype[i] : "", kColumnDefMax));
        forms.push_back(strpak(i < (int)tform.size() ? tform[i] : "", kColumnDefMax));
        units.push_back(strpak(i < (int)tunit.size() ? tunit[i] : "", kColumnDefMax));
    }
    auto pn = pointers(names), pf = pointers(forms), pu = pointers(units);
    Bytes ext(extname, kKeyValueMax);
    if (insert) ffibin(W(unit), nrows, ncols, pn.data(), pf.data(), pu.data(), ext.get(), heapsize, &status);
    else ffphbn(W(unit), nrows, ncols, pn.data(), pf.data(), pu.data(), ext.get(), heapsize, &status);
}

}  // namespace

std::string strpak(std::string_view text, int maxch) {
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos) end = text.size();
    if (maxch < 0) maxch = 0;
    return std::string(text.substr(0, std::min<std::size_t>(end, maxch)));
}

// ---------------------------------------------------------------- files and HDUs
void fsgiou(FitsUnit*, int&) {}
void fsfiou(FitsUnit*, int&) {}

namespace {

// A name leading through a held directory that no longer reaches it is refused before the FITS
// library is given it, with the table's name in the message.
bool held_reachable(std::string_view filename, int& status) {
    try {
        vos::check_held(std::string(filename));
        return true;
    } catch (const vos::Error& e) {
        vos::clear_error();
        ffpmsg(std::string(e.what()).substr(0, FLEN_ERRMSG - 1).c_str());
        status = FILE_NOT_OPENED;
        return false;
    }
}

}  // namespace

void fsopen(FitsUnit* unit, std::string_view filename, int rwmode, int, int& status) {
    fits_drop_stored_rows();
    if (status != 0) return;
    if (!held_reachable(filename, status)) {
        unit->fptr = nullptr;
        return;
    }
    Bytes name(filename, kFileNameMax);
    // A header the FITS library would overrun a buffer on is refused before it reads it.
    const std::string unreadable = fits_unreadable_header(name.s);
    if (!unreadable.empty()) {
        ffpmsg((unreadable + ": " + name.s).substr(0, FLEN_ERRMSG - 1).c_str());
        status = NO_QUOTE;
        unit->fptr = nullptr;
        return;
    }
    fitsfile* f = nullptr;
    const int lock = rwmode == 1 ? fits_lock_open(name.s) : -1;
    forget_inherited_files();
    ffdkopn(&f, name.get(), rwmode == 1 ? READWRITE : READONLY, &status);
    // The name still leads through the directory held (its device and inode) now the file is open.
    if (status == 0 && !held_reachable(filename, status)) {
        int ignored = 0;
        ffclos(f, &ignored);
    }
    unit->fptr = status == 0 ? f : nullptr;
    note_file(unit, name.s);
    unit->changed = false;
    if (status == 0 && rwmode == 1) fits_lock_file(unit, name.s, lock);
    else if (lock >= 0) ::close(lock);
}

bool fsopen_head(FitsUnit* unit, std::string_view filename, int rwmode, unsigned char* head, long n) {
    fits_drop_stored_rows();
    unit->fptr = nullptr;
    // The directory the name leads through was held, and found reachable, by this same open a
    // moment ago: it is not asked again.
    Bytes name(filename, kFileNameMax);
    // A header the FITS library would overrun a buffer on is not handed to it here either: fsopen
    // refuses it with its message when the table is opened.  A small file to be read is read whole
    // by that check.
    FitsWholeFile whole;
    const bool copy = rwmode == 0 && literal_in_fits_library(name.s);
    if (!fits_unreadable_header(name.s, copy ? &whole : nullptr).empty()) return false;
    fitsfile* f = nullptr;
    int status = 0;
    const int lock = rwmode == 1 ? fits_lock_open(name.s) : -1;
    ffpmrk();
    forget_inherited_files();
    constexpr std::string_view kSignature = "SIMPLE  =";
    // Only a file of whole 2880-byte records: the FITS library's memory reader copies whole records
    // and would read past the end of a shorter last one, where its file reader reports the end.
    if (whole.bytes.size() > kSignature.size() && whole.bytes.size() % 2880 == 0 &&
        std::string_view(whole.bytes.data(), kSignature.size()) == kSignature) {
        // The FITS library reads the bytes the check read, from memory, instead of opening and
        // reading the file again; the table is known by the file those bytes came from.  Anything
        // the FITS library does not read so (a compressed file, say) is opened as before.
        unit->copy = std::move(whole.bytes);
        unit->copy_address = unit->copy.data();
        unit->copy_size = unit->copy.size();
        ffomem(&f, name.get(), READONLY, &unit->copy_address, &unit->copy_size, 0, nullptr, &status);
        if (status == 0) ffmbyt(f, 0, 0 /* report the end of the file */, &status);
        if (status == 0) ffgbyt(f, n, head, &status);
        if (status == 0) {
            ffcmrk();
            unit->fptr = f;
            unit->file = whole.file;
            unit->changed = false;
            return true;
        }
        if (f != nullptr) {
            int ignored = 0;
            ffclos(f, &ignored);
            f = nullptr;
        }
        status = 0;
        unit->copy = {};
        unit->copy_address = nullptr;
        unit->copy_size = 0;
    }
    ffdkopn(&f, name.get(), rwmode == 1 ? READWRITE : READONLY, &status);
    if (status == 0) ffmbyt(f, 0, 0 /* report the end of the file */, &status);
    if (status == 0) ffgbyt(f, n, head, &status);
    if (status != 0 && f != nullptr) {
        int ignored = 0;
        ffclos(f, &ignored);
        f = nullptr;
    }
    ffcmrk();  // the mark, and the messages of a failed attempt
    unit->fptr = f;
    note_file(unit, name.s);
    unit->changed = false;
    if (f != nullptr && rwmode == 1) fits_lock_file(unit, name.s, lock);
    else if (lock >= 0) ::close(lock);
    return f != nullptr;
}

void fsdrop(FitsUnit* unit) {
    fits_drop_stored_rows();
    if (F(unit) == nullptr) return;
    int ignored = 0;
    ffpmrk();
    ffclos(F(unit), &ignored);
    ffcmrk();
    unit->fptr = nullptr;
    fits_unlock_file(unit);
}

void fsinit(FitsUnit* unit, std::string_view filename, int, int& status) {
    fits_drop_stored_rows();
    if (status != 0) return;
    if (!held_reachable(filename, status)) {
        unit->fptr = nullptr;
        return;
    }
    Bytes name(filename, kFileNameMax);
    fitsfile* f = nullptr;
    forget_inherited_files();
    ffdkinit(&f, name.get(), &status);
    unit->fptr = status == 0 ? f : nullptr;
    note_file(unit, name.s);
    unit->changed = true;
    if (status == 0) fits_lock_file(unit, name.s, -1);
}

void fsclos(FitsUnit* unit, int& status) {
    fits_drop_stored_rows();
    fitsfile* f = F(unit);
    if (f == nullptr) {
        fits_unlock_file(unit);
        return;
    }
    int mode = READONLY, s = 0;
    char name[FLEN_FILENAME] = "";
    ffflmd(f, &mode, &s);
    ffflnm(f, name, &s);
    // An open for writing that wrote nothing writes nothing at its close: the FITS library would
    // rewrite the fill after the rows its header counts, over rows another program may be adding.
    const bool wrote = mode == READWRITE && !untouched(unit);
    if (mode == READWRITE && !wrote) f->Fptr->writemode = READONLY;
    FitsRowsKept kept;
    std::optional<FileAfterClose> closed;
    if (wrote) {
        // The close counts new rows in the header: they are written first.
        int rows = 0;
        ffpmrk();
        fits_write_rows_first(unit, true, rows);
        ffcmrk();  // the close says it below
        kept = fits_rows_kept(unit);
        closed.emplace(unit, name);
        // Another handle on the same file keeps the FITS library's buffers when this one closes:
        // they are written now, so that the file checked below holds what this table wrote.
        if (f->Fptr->open_count > 1) ffflsh(f, FALSE, &status);
    }
    ffclos(f, &status);
    unit->fptr = nullptr;
    fits_release_reserve(unit);
    fits_unlock_file(unit);
    if (wrote && s == 0 && !closed->path.empty()) {
        std::string problem = fits_keep_rows(closed->path, kept);
        if (problem.empty()) problem = fits_write_shortfall(closed->path);
        if (problem.empty() && kept.active)
            problem = "Cannot write file: new rows could not be written; the table keeps its " +
                      std::to_string(kept.rows) + " rows";
        if (!problem.empty() && status == 0) {
            ffpmsg(problem.substr(0, FLEN_ERRMSG - 1).c_str());
            status = WRITE_ERROR;
        }
    }
    unit->rows_failed = false;
    unit->rows_on_disk = -1;
    unit->changed = false;
}

void fscopy(FitsUnit* in, FitsUnit* out, int morekeys, int& status) {
    if (no_file(in, status) || no_file(out, status)) return;
    ffcopy(F(in), W(out), morekeys, &status);
}
void fscrhd(FitsUnit* unit, int& status) {
    if (!no_file(unit, status)) ffcrhd(W(unit), &status);
}
void fsdhdu(FitsUnit* unit, int& hdutype, int& status) {
    if (!no_file(unit, status)) ffdhdu(W(unit), &hdutype, &status);
}
void fsmahd(FitsUnit* unit, int hdunum, int& hdutype, int& status) {
    if (!no_file(unit, status)) ffmahd(F(unit), hdunum, &hdutype, &status);
}
long long fits_file_size(FitsUnit* unit) {
    fitsfile* f = F(unit);
    return f && f->Fptr ? static_cast<long long>(f->Fptr->logfilesize) : -1;
}
void fsrdef(FitsUnit* unit, int& status) {
    // Re-reading the header structure counts new rows in the header: they are written first.
    if (!no_file(unit, status) && fits_write_rows_first(unit, false, status)) ffrdef(F(unit), &status);
}
void fsghsp(FitsUnit* unit, int& nexist, int& nmore, int& status) {
    if (!no_file(unit, status)) ffghsp(F(unit), &nexist, &nmore, &status);
}
void fsgrsz(FitsUnit* unit, int& nrows, int& status) {
    if (no_file(unit, status)) return;
    long n = 0;
    ffgrsz(F(unit), &n, &status);
    nrows = static_cast<int>(n);
}

void fsphpr(FitsUnit* unit, bool simple, int bitpix, int naxis, const int* naxes, int pcount, int gcount, bool extend,
            int& status) {
    if (no_file(unit, status)) return;
    std::vector<long> axes(std::max(naxis, 1), 0);
    for (int i = 0; naxes && i < naxis; ++i) axes[i] = naxes[i];
    ffphpr(W(unit), simple, bitpix, naxis, axes.data(), pcount, gcount, extend, &status);
}

void fsphbn(FitsUnit* unit, int nrows, int ncols, const std::vector<std::string>& ttype,
            const std::vector<std::string>& tform, const std::vector<std::string>& tunit, std::string_view extname,
            int heapsize, int& status) {
    table_header(unit, false, nrows, ncols, ttype, tform, tunit, extname, heapsize, status);
}
void fsibin(FitsUnit* unit, int nrows, int ncols, const std::vector<std::string>& ttype,
            const std::vector<std::string>& tform, const std::vector<std::string>& tunit, std::string_view extname,
            int heapsize, int& status) {
    // The new header goes before the extensions that follow: they move by its size.
    if (!fits_reserve(unit, (ncols * 3LL + 12) / 36 * 2880 + 2880, status)) return;
    table_header(unit, true, nrows, ncols, ttype, tform, tunit, extname, heapsize, status);
}

// ---------------------------------------------------------------- keyword reads
void fsgkey(FitsUnit* unit, std::string_view keyword, std::string& value, std::string& comment, int& status) {
    if (no_file(unit, status)) return;
    Bytes key(keyword, kKeyNameMax);
    char v[FLEN_VALUE] = "", c[FLEN_COMMENT] = "";
    ffgkey(F(unit), key.get(), v, c, &status);
    if (status == 0) {
        value = strupk(v, kKeyValueMax);
        comment = strupk(c, kCommentMax);
    }
}

void fsgkys(FitsUnit* unit, std::string_view keyword, std::string& value, std::string& comment, int& status) {
    if (no_file(unit, status)) return;
    Bytes key(keyword, kKeyNameMax);
    char v[FLEN_VALUE] = "", c[FLEN_COMMENT] = "";
    ffgkys(F(unit), key.get(), v, c, &status);
    if (status == 0) {
        value = strupk(v, kKeyValueMax);
        comment = strupk(c, kCommentMax);
    }
}

void fsgkyj(FitsUnit* unit, std::string_view keyword, int& value, std::string& comment, int& status) {
    if (no_file(unit, status)) return;
    Bytes key(keyword, kKeyNameMax);
    char c[FLEN_COMMENT] = "";
    long v = 0;
    ffgkyj(F(unit), key.get(), &v, c, &status);
    if (status == 0) {
        if (v > 2147483647L || v < -2147483647L - 1) status = NUM_OVERFLOW;
        else {
            value = static_cast<int>(v);
            comment = strupk(c, kCommentMax);
        }
    }
}

void fsgkyd(FitsUnit* unit, std::string_view keyword, double& value, std::string& comment, int& status) {
    if (no_file(unit, status)) return;
    Bytes key(keyword, kKeyNameMax);
    char c[FLEN_COMMENT] = "";
    double v = 0;
    ffgkyd(F(unit), key.get(), &v, c, &status);
    if (status == 0) {
        value = v;
        comment = strupk(c, kCommentMax);
    }
}

void fsgrec(FitsUnit* unit, int nrec, std::string& card, int& status) {
    if (no_file(unit, status)) return;
    char c[FLEN_CARD] = "";
    ffgrec(F(unit), nrec, c, &status);
    if (status == 0) card = strupk(c, kCardMax);
}

void fspsvc(std::string_view card, std::string& value, std::string& comment, int& status) {
    if (status != 0) return;
    Bytes c(card, kCardMax);
    char v[FLEN_VALUE] = "", m[FLEN_COMMENT] = "";
    ffpsvc(c.get(), v, m, &status);
    if (status == 0) {
        value = strupk(v, kKeyValueMax);
        comment = strupk(m, kCommentMax);
    }
}

// ---------------------------------------------------------------- keyword writes
#define STRING_WRITE(name, cf, cards)                                                                     \
    void name(FitsUnit* unit, std::string_view keyword, std::string_view value, std::string_view comment, \
              int& status) {                                                                              \
        if (no_file(unit, status) || !fits_reserve_cards(unit, cards, status)) return;                    \
        Bytes k(keyword, kKeyNameMax), v(value, kKeyValueMax), c(comment, kCommentMax);                   \
        cf(W(unit), k.get(), v.get(), c.get(), &status);                                                  \
    }
STRING_WRITE(fspkys, ffpkys, 1)
STRING_WRITE(fsukys, ffukys, 1)
STRING_WRITE(fsmkys, ffmkys, 0)
#undef STRING_WRITE

#define VALUE_WRITE(name, cf, type, cast, cards)                                                             \
    void name(FitsUnit* unit, std::string_view keyword, type value, std::string_view comment, int& status) { \
        if (no_file(unit, status) || !fits_reserve_cards(unit, cards, status)) return;                       \
        Bytes k(keyword, kKeyNameMax), c(comment, kCommentMax);                                              \
        cf(W(unit), k.get(), cast(value), c.get(), &status);                                                 \
    }
VALUE_WRITE(fspkyj, ffpkyj, int, static_cast<LONGLONG>, 1)
VALUE_WRITE(fsukyj, ffukyj, int, static_cast<LONGLONG>, 1)
VALUE_WRITE(fsmkyj, ffmkyj, int, static_cast<LONGLONG>, 0)
VALUE_WRITE(fspkyl, ffpkyl, bool, static_cast<int>, 1)
VALUE_WRITE(fsukyl, ffukyl, bool, static_cast<int>, 1)
VALUE_WRITE(fsmkyl, ffmkyl, bool, static_cast<int>, 0)
#undef VALUE_WRITE

#define DECIMAL_WRITE(name, cf, type, cards)                                                                \
    void name(FitsUnit* unit, std::string_view keyword, type value, int decimals, std::string_view comment, \
              int& status) {                                                                                \
        if (no_file(unit, status) || !fits_reserve_cards(unit, cards, status)) return;                      \
        Bytes k(keyword, kKeyNameMax), c(comment, kCommentMax);                                             \
        cf(W(unit), k.get(), value, decimals, c.get(), &status);                                            \
    }
DECIMAL_WRITE(fspkye, ffpkye, float, 1)
DECIMAL_WRITE(fsmkye, ffmkye, float, 0)
DECIMAL_WRITE(fspkyd, ffpkyd, double, 1)
DECIMAL_WRITE(fsukyd, ffukyd, double, 1)
DECIMAL_WRITE(fsmkyd, ffmkyd, double, 0)
#undef DECIMAL_WRITE

void fspcom(FitsUnit* unit, std::string_view text, int& status) {
    if (no_file(unit, status) || !fits_reserve_cards(unit, 1, status)) return;
    Bytes t(text, kCommentMax);
    ffpcom(W(unit), t.get(), &status);
}
void fsphis(FitsUnit* unit, std::string_view text, int& status) {
    if (no_file(unit, status) || !fits_reserve_cards(unit, 1, status)) return;
    Bytes t(text, kCommentMax);
    ffphis(W(unit), t.get(), &status);
}
void fsprec(FitsUnit* unit, std::string_view card, int& status) {
    if (no_file(unit, status) || !fits_reserve_cards(unit, 1, status)) return;
    Bytes c(card, kCardMax);
    ffprec(W(unit), c.get(), &status);
}
void fsmrec(FitsUnit* unit, int nrec, std::string_view card, int& status) {
    if (no_file(unit, status)) return;
    Bytes c(card, kCardMax);
    ffmrec(W(unit), nrec, c.get(), &status);
}
void fsmcom(FitsUnit* unit, std::string_view keyword, std::string_view comment, int& status) {
    if (no_file(unit, status)) return;
    Bytes k(keyword, kKeyNameMax), c(comment, kCommentMax);
    ffmcom(W(unit), k.get(), c.get(), &status);
}
void ftdrec(FitsUnit* unit, int nrec, int& status) {
    if (!no_file(unit, status)) ffdrec(W(unit), nrec, &status);
}
void ftdkey(FitsUnit* unit, std::string_view keyword, int& status) {
    if (no_file(unit, status)) return;
    Bytes k(keyword, kKeyNameMax);
    ffdkey(F(unit), k.get(), &status);
}

// ---------------------------------------------------------------- columns, rows, raw bytes
void fsgtdm(FitsUnit* unit, int colnum, int maxdim, int& naxis, int* naxes, int& status) {
    if (no_file(unit, status)) return;
    std::vector<long> axes(std::max(maxdim, 1));
    int n = 0;
    ffgtdm(F(unit), colnum, maxdim, &n, axes.data(), &status);
    if (status == 0) {
        naxis = n;
        for (int i = 0; i < std::min(n, maxdim); ++i) naxes[i] = static_cast<int>(axes[i]);
    }
}
void fsptdm(FitsUnit* unit, int colnum, int naxis, const int* naxes, int& status) {
    if (no_file(unit, status) || !fits_reserve_cards(unit, 1, status)) return;
    std::vector<long> axes(naxes, naxes + std::max(naxis, 0));
    ffptdm(W(unit), colnum, naxis, axes.data(), &status);
}

void fsgcvd(FitsUnit* unit, int colnum, int frow, int felem, int nelem, double nulval, double* values, bool& anynul,
            int& status) {
    if (no_file(unit, status)) return;
    int any = 0;
    ffgcvd(F(unit), colnum, frow, felem, nelem, nulval, values, &any, &status);
    anynul = any != 0;
}
void fsgcve(FitsUnit* unit, int colnum, int frow, int felem, int nelem, float nulval, float* values, bool& anynul,
            int& status) {
    if (no_file(unit, status)) return;
    int any = 0;
    ffgcve(F(unit), colnum, frow, felem, nelem, nulval, values, &any, &status);
    anynul = any != 0;
}
void fsgcvi(FitsUnit* unit, int colnum, int frow, int felem, int nelem, short nulval, short* values, bool& anynul,
            int& status) {
    if (no_file(unit, status)) return;
    int any = 0;
    ffgcvi(F(unit), colnum, frow, felem, nelem, nulval, values, &any, &status);
    anynul = any != 0;
}
void fsgcvj(FitsUnit* unit, int colnum, int frow, int felem, int nelem, int nulval, int* values, bool& anynul,
            int& status) {
    if (no_file(unit, status)) return;
    int any = 0;
    ffgcvk(F(unit), colnum, frow, felem, nelem, nulval, values, &any, &status);
    anynul = any != 0;
}

bool fits_column_layout(FitsUnit* unit, int colnum, FitsColumnLayout& layout) {
    const FITSfile* t = parsed_table(F(unit), colnum);
    if (t == nullptr || t->hdutype != BINARY_TBL) return false;
    constexpr LONGLONG kNullUndefined = 1234554321;  // CFITSIO: no TNULLn
    const tcolumn& c = t->tableptr[colnum - 1];
    layout.row_bytes = static_cast<long>(t->rowlength);
    layout.offset = static_cast<long>(c.tbcol);
    layout.repeat = static_cast<long>(c.trepeat);
    layout.width = c.twidth;
    layout.typecode = c.tdatatype;
    layout.scaled = c.tscale != 1.0 || c.tzero != 0.0;
    layout.has_null = c.tnull != kNullUndefined;
    layout.null_value = c.tnull;
    layout.rows = t->numrows;
    return true;
}

int fits_type_code(FitsUnit* unit, int colnum, int& status) {
    // The parsed header only: the rows kept for column calls stay.
    if (const FITSfile* t = parsed_table(F(unit), colnum); status == 0 && t && t->tableptr[colnum - 1].tdatatype > 0)
        return t->tableptr[colnum - 1].tdatatype;
    if (no_file(unit, status)) return 0;
    if (const FITSfile* t = parsed_table(F(unit), colnum); t && t->tableptr[colnum - 1].tdatatype > 0)
        return t->tableptr[colnum - 1].tdatatype;
    int typecode = 0;
    long repeat = 0, width = 0;
    ffgtcl(F(unit), colnum, &typecode, &repeat, &width, &status);
    return typecode;
}

void fsgcvs(FitsUnit* unit, int colnum, int frow, int felem, int nelem, std::string_view nulval, std::string* values,
            int maxch, bool& anynul, int& status) {
    if (no_file(unit, status) || nelem < 1) return;
    // Each buffer holds a whole element of the column; the entry is cut to maxch after.
    std::size_t room = 0;
    if (const FITSfile* t = parsed_table(F(unit), colnum)) {
        const tcolumn& c = t->tableptr[colnum - 1];
        room = static_cast<std::size_t>(std::max<LONGLONG>({c.trepeat, static_cast<LONGLONG>(c.twidth), 1})) + 1;
    } else {
        int tc = 0;
        long repeat = 0, width = 0;
        ffgtcl(F(unit), colnum, &tc, &repeat, &width, &status);
        if (status != 0) return;
        room = static_cast<std::size_t>(std::max<long>({repeat, width, 1})) + 1;
    }
    char* bytes = fits_scratch<char, 10>(room * nelem + room);
    char** p = fits_scratch<char*, 10>(nelem);
    for (int i = 0; i < nelem; ++i) {
        p[i] = bytes + room * i;
        p[i][0] = '\0';
    }
    // The null string, cut like every packed text, in the slot after the last element.
    char* nul = bytes + room * nelem;
    const std::string_view n = nulval.substr(0, std::min(nulval.find('\0'), room - 1));
    n.copy(nul, n.size());
    nul[n.size()] = '\0';
    int any = 0;
    ffgcvs(F(unit), colnum, frow, felem, nelem, nul, p, &any, &status);
    anynul = any != 0;
    for (int i = 0; i < nelem; ++i) values[i].assign(p[i], strnlen(p[i], static_cast<std::size_t>(std::max(maxch, 0))));
}

void fsgcl(FitsUnit* unit, int colnum, int frow, int felem, int nelem, bool* values, int& status) {
    if (no_file(unit, status) || nelem < 1) return;
    char* v = fits_scratch<char, 10>(nelem);
    std::fill(v, v + nelem, 0);
    int any = 0;
    ffgcvl(F(unit), colnum, frow, felem, nelem, 0, v, &any, &status);
    for (int i = 0; i < nelem; ++i) values[i] = v[i] == 1;
}

void fsgcfl(FitsUnit* unit, int colnum, int frow, int felem, int nelem, bool* values, bool* nulls, bool& anynul,
            int& status) {
    if (no_file(unit, status) || nelem < 1) return;
    char* v = fits_scratch<char, 10>(nelem);
    char* n = fits_scratch<char, 11>(nelem);
    std::fill(v, v + nelem, 0);
    std::fill(n, n + nelem, 0);
    int any = 0;
    ffgcfl(F(unit), colnum, frow, felem, nelem, v, n, &any, &status);
    anynul = any != 0;
    for (int i = 0; i < nelem; ++i) {
        values[i] = v[i] == 1;
        nulls[i] = n[i] != 0;
    }
}

// Whether CFITSIO, converting the values into the integers a binary-table column stores (through
// its TSCALn and TZEROn), would meet one beyond their range: it would store the nearest integer
// there and then report the overflow (412).  Checked before the write, with CFITSIO's own bounds,
// so that a write that fails changes no cell.
bool overflows_column(fitsfile* f, int colnum, const double* values, int n) {
    const FITSfile* t = parsed_table(f, colnum);
    if (t == nullptr || t->hdutype != BINARY_TBL) return false;
    const tcolumn& c = t->tableptr[colnum - 1];
    double lo = 0, hi = 0;
    switch (c.tdatatype) {
    case TBYTE: lo = DUCHAR_MIN, hi = DUCHAR_MAX; break;
    case TSHORT: lo = DSHRT_MIN, hi = DSHRT_MAX; break;
    case TLONG: lo = DINT_MIN, hi = DINT_MAX; break;
    case TLONGLONG: lo = DLONGLONG_MIN, hi = DLONGLONG_MAX; break;
    default: return false;
    }
    const bool scaled = c.tscale != 1.0 || c.tzero != 0.0;
    for (int k = 0; k < n; ++k) {
        const double v = scaled ? (values[k] - c.tzero) / c.tscale : values[k];
        if (v < lo || v > hi) return true;
    }
    return false;
}

void fspcld(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const double* values, int& status) {
    if (no_file(unit, status)) return;
    if (overflows_column(F(unit), colnum, values, nelem)) {
        ffpmsg("Numerical overflow during type conversion while writing FITS data.");
        status = NUM_OVERFLOW;
        return;
    }
    ffpcld(W(unit), colnum, frow, felem, nelem, const_cast<double*>(values), &status);
}
void fspcle(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const float* values, int& status) {
    if (no_file(unit, status)) return;
    ffpcle(W(unit), colnum, frow, felem, nelem, const_cast<float*>(values), &status);
}
void fspcli(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const short* values, int& status) {
    if (no_file(unit, status)) return;
    ffpcli(W(unit), colnum, frow, felem, nelem, const_cast<short*>(values), &status);
}
void fspclj(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const int* values, int& status) {
    if (no_file(unit, status)) return;
    ffpclk(W(unit), colnum, frow, felem, nelem, const_cast<int*>(values), &status);
}
void fspcll(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const bool* values, int& status) {
    if (no_file(unit, status) || nelem < 1) return;
    char* v = fits_scratch<char, 10>(nelem);
    std::copy(values, values + nelem, v);
    ffpcll(W(unit), colnum, frow, felem, nelem, v, &status);
}
void fspcls(FitsUnit* unit, int colnum, int frow, int felem, int nelem, const std::string* values, int maxch,
            int& status) {
    if (no_file(unit, status) || nelem < 1) return;
    // Each entry cut at maxch and at a NUL: an entry that needs no cut is passed as it is (CFITSIO
    // only reads it), the others are packed into one shared byte buffer.
    const std::size_t limit = static_cast<std::size_t>(std::max(maxch, 0));
    std::size_t total = 0;
    for (int i = 0; i < nelem; ++i) total += std::min(values[i].size(), limit) + 1;
    char* bytes = fits_scratch<char, 10>(total);
    char** p = fits_scratch<char*, 10>(nelem);
    for (int i = 0; i < nelem; ++i) {
        const std::string_view v(values[i]);
        const std::size_t end = std::min(v.find('\0'), limit);
        if (end >= v.size()) {
            p[i] = const_cast<char*>(values[i].c_str());
            continue;
        }
        p[i] = bytes;
        v.copy(bytes, end);
        bytes[end] = '\0';
        bytes += end + 1;
    }
    ffpcls(W(unit), colnum, frow, felem, nelem, p, &status);
}
void fspclu(FitsUnit* unit, int colnum, int frow, int felem, int nelem, int& status) {
    if (no_file(unit, status)) return;
    ffpclu(W(unit), colnum, frow, felem, nelem, &status);
}

void fsgcx(FitsUnit* unit, int colnum, int frow, int fbit, int nbit, bool* values, int& status) {
    if (no_file(unit, status) || nbit < 1) return;
    char* v = fits_scratch<char, 10>(nbit);
    std::fill(v, v + nbit, 0);
    ffgcx(F(unit), colnum, frow, fbit, nbit, v, &status);
    for (int i = 0; i < nbit; ++i) values[i] = v[i] != 0;
}
void fspclx(FitsUnit* unit, int colnum, int frow, int fbit, int nbit, const bool* values, int& status) {
    if (no_file(unit, status) || nbit < 1) return;
    char* v = fits_scratch<char, 10>(nbit);
    std::copy(values, values + nbit, v);
    ffpclx(W(unit), colnum, frow, fbit, nbit, v, &status);
}

void fsirow(FitsUnit* unit, int frow, int nrows, int& status) {
    if (no_file(unit, status)) return;
    LONGLONG width = 0;
    ffgkyjj(F(unit), "NAXIS1", &width, nullptr, &status);
    if (status != 0 || !fits_reserve(unit, width * nrows + 2880, status)) return;
    ffirow(W(unit), frow, nrows, &status);
}
void fits_reserve_rows(FitsUnit* unit, int nrows, int& status) {
    if (no_file(unit, status) || nrows <= 0) return;
    const FITSfile* t = parsed_table(F(unit), 1);
    LONGLONG width = t ? t->rowlength : 0;
    if (t == nullptr) ffgkyjj(F(unit), "NAXIS1", &width, nullptr, &status);
    // A chunk ahead of what is needed now: an eighth of the file, at least a MiB.
    constexpr long long kChunk = 1 << 20;
    const long long more = width * nrows + 2880;
    if (status == 0) fits_reserve(unit, more, status, std::max(kChunk, F(unit)->Fptr->logfilesize / 8));
}
void fsdrow(FitsUnit* unit, int frow, int nrows, int& status) {
    if (no_file(unit, status)) return;
    // A file the delete shortens loses the room allocated beyond its end.
    unit->reserved_end = 0;
    ffdrow(W(unit), frow, nrows, &status);
}
void fsicol(FitsUnit* unit, int colnum, std::string_view ttype, std::string_view tform, int& status) {
    if (no_file(unit, status)) return;
    Bytes t(ttype, kColumnDefMax), f(tform, kColumnDefMax);
    // Every row widens by the new column's bytes, and the header gains its cards.
    LONGLONG nrows = 0;
    long width = 0;
    int hdutype = 0, code = 0, decimals = 0;
    long repeat = 0;
    ffgnrwll(F(unit), &nrows, &status);
    ffghdt(F(unit), &hdutype, &status);
    if (status != 0) return;
    int s = 0;
    if (hdutype == ASCII_TBL) {
        ffasfm(f.get(), &code, &width, &decimals, &s);
        width += 1;
    } else {
        ffbnfm(f.get(), &code, &repeat, &width, &s);
        width = code == TSTRING ? repeat : code == TBIT ? (repeat + 7) / 8 : repeat * width;
    }
    if (s != 0) width = 0;  // the FITS library refuses the form itself
    if (!fits_reserve(unit, nrows * (width + 1) + 2 * 2880, status)) return;
    fficol(W(unit), colnum, t.get(), f.get(), &status);
}
void fsgtbb(FitsUnit* unit, int frow, int fchar, int nchars, unsigned char* bytes, int& status) {
    if (!no_file(unit, status)) ffgtbb(F(unit), frow, fchar, nchars, bytes, &status);
}
void fsptbb(FitsUnit* unit, int frow, int fchar, int nchars, const unsigned char* bytes, int& status) {
    if (!no_file(unit, status)) ffptbb(W(unit), frow, fchar, nchars, const_cast<unsigned char*>(bytes), &status);
}

// ---------------------------------------------------------------- messages
void fsgmsg(std::string& message) {
    char m[FLEN_ERRMSG] = "";
    if (ffgmsg(m) == 0) m[0] = '\0';
    message = strupk(m, kMessageMax);
}
void ftcmsg() { ffcmsg(); }
void fspmrk() { ffpmrk(); }
void fscmrk() { ffcmrk(); }

void tbferr(int status) {
    if (status == 0) return;
    std::string text, next;
    fsgmsg(text);
    if (text.empty()) {
        // CFITSIO left no message: its short description of the status says what went wrong.
        char m[FLEN_STATUS] = "";
        ffgerr(status, m);
        text = m;
    }
    for (fsgmsg(next); !next.empty(); fsgmsg(next)) {
        text += ' ';
        text += next;
        if (text.size() > static_cast<std::size_t>(SZ_LINE)) text.resize(SZ_LINE);
    }
    tb_error(status, text);
}

// ---------------------------------------------------------------- helpers
FitsUnit* fits_unit(TableDescriptor* tp) {
    if (tp == nullptr || tp->fits == nullptr || tp->fits->fptr == nullptr)
        tb_error(ERR_NOT_OPEN, "FITS table is not open");
    return tp->fits;
}

void refresh_npar(TableDescriptor* tp) {
    int status = 0, nexist = 0, nmore = 0;
    fsghsp(fits_unit(tp), nexist, nmore, status);
    if (status != 0) tbferr(status);
    tp->npar = nexist;
    if (tp->maxpar < nexist) tp->maxpar = nexist;
}

void release_unit(TableDescriptor* tp) {
    if (tp->fits) fits_unlock_file(tp->fits);
    delete tp->fits;
    tp->fits = nullptr;
}

std::string trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    return std::string(s.substr(0, n));
}
std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}
std::string cut(std::string_view s, int maxch) {
    return std::string(s.substr(0, static_cast<std::size_t>(std::max(maxch, 0))));
}
std::string fits_keyword(std::string_view keyword) { return trim_right(upper(keyword.substr(0, 8))); }

}  // namespace tbl
