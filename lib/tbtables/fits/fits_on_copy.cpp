// Structural changes of a FITS file (a new column, an extension deleted, header room that moves
// the data after it) are made by the FITS library in place: a process killed part-way, or a disk
// that fills, leaves a file that no longer reads.  So such a change is made on a copy of the file
// beside it, which replaces the file (synced, mode kept, link followed) only once it is whole.
// Other tables of the program that have the file open (known by the file they opened, whatever
// names lead to it now) are closed first, so that the copy holds their rows, and reopened on the
// new file afterwards.  A delete for which no room for a copy can
// be had is made in place, as the FITS library would make it.
#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fits_bridge.h"
#include "fits_row_store.h"
#include "tbcore.h"
#include "fits_tables.h"
#include "vos.h"

namespace tbl {

namespace {

fitsfile* F(FitsUnit* unit) { return unit ? static_cast<fitsfile*>(unit->fptr) : nullptr; }

void fail(const std::string& why, int& status) {
    ffpmsg(why.substr(0, FLEN_ERRMSG - 1).c_str());
    if (status == 0) status = WRITE_ERROR;
}

// Copies the file at from into the (empty) file at to; "" or what went wrong.
std::string copy_bytes(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "Cannot open file (" + from + "): " + std::strerror(errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return "Cannot open file (" + to + "): " + std::strerror(errno);
    }
    std::string problem;
    bool by_range = true;
    std::vector<char> buf;
    for (;;) {
        ssize_t n = 0;
        if (by_range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                by_range = false;
                continue;
            }
        } else {
            buf.resize(1 << 20);
            n = ::read(in, buf.data(), buf.size());
            for (ssize_t done = 0, k = 0; n > 0 && done < n; done += k) {
                k = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
                if (k < 0 && errno == EINTR) k = 0;
                else if (k <= 0) {
                    n = -1;
                    break;
                }
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem = "Cannot write file (" + to + "): " + std::strerror(errno);
        if (n <= 0) break;
    }
    ::close(in);
    ::close(out);
    return problem;
}

void reopen(FitsUnit* unit, const std::string& name, int hdunum, int& status, bool readwrite = true) {
    fsopen(unit, name, readwrite ? 1 : 0, 2880, status);
    int hdutype = 0;
    fsmahd(unit, hdunum, hdutype, status);
}

// Whether the disk has room for a copy of bytes bytes in the (empty) file at path; what was
// allocated for the question is given back.  A file-size limit below the size is not a lack of
// room: the file could not be rewritten in place either, and the copy reports it.
bool room_for_copy(const std::string& path, long long bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return true;  // the copy itself reports it
    const long long got = vos::reserve_room(fd, 0, bytes, 0, nullptr);
    if (got >= 0) (void)::ftruncate(fd, 0);
    ::close(fd);
    return got >= 0 || (got != -ENOSPC && got != -EDQUOT);
}

// Every message on the FITS library's stack with the work file's path replaced by the name shown.
void messages_rename(const std::string& work, const std::string& shown) {
    std::vector<std::string> messages;
    for (char m[FLEN_ERRMSG]; ffgmsg(m) != 0;) messages.push_back(m);
    for (const std::string& m : messages)
        ffpmsg(vos::rename_in_message(m, work, shown).substr(0, FLEN_ERRMSG - 1).c_str());
}

// The name the caller gave the table whose unit this is, for messages; the FITS library's name of
// the file for a unit of no open table.
std::string shown_name(FitsUnit* unit) {
    for (const TableDescriptor* tp : tables_open_on(unit->file))
        if (tp->fits == unit) return tp->name;
    return F(unit) ? F(unit)->Fptr->filename : "";
}

}  // namespace

FitsHeldTables fits_hold_tables(const FileIdentity& file, const std::string& name, const FitsUnit* skip,
                                const std::vector<const TableDescriptor*>& except, int busy_hdu, int& status) {
    FitsHeldTables held;
    if (status != 0) return held;
    held.name = name;
    held.expected = file;
    for (TableDescriptor* tp : tables_open_on(file)) {
        if (tp->fits == nullptr || tp->fits == skip || F(tp->fits) == nullptr) continue;
        if (std::find(except.begin(), except.end(), tp) != except.end()) continue;
        fitsfile* f = F(tp->fits);
        FitsHeldTable t;
        t.tp = tp;
        ffghdn(f, &t.hdunum);
        int mode = READONLY, s = 0;
        ffflmd(f, &mode, &s);
        t.readwrite = mode == READWRITE;
        if (busy_hdu > 0 && t.hdunum == busy_hdu) {
            fail("extension " + std::to_string(busy_hdu - 1) + " is open in another table (" + tp->name + ")", status);
            return FitsHeldTables{};
        }
        held.tables.push_back(t);
    }
    held.active = true;
    for (std::size_t k = 0; k < held.tables.size(); ++k) {
        int s = 0;
        fsclos(held.tables[k].tp->fits, s);
        if (s != 0) {
            // Its rows did not all reach the file: nothing is changed, and the tables go on.
            status = s;
            held.tables.resize(k + 1);
            int ignored = 0;
            fits_resume_tables(held, 0, ignored);
            return FitsHeldTables{};
        }
    }
    return held;
}

bool fits_held_at(const FitsHeldTables& held, int hdunum) {
    for (const FitsHeldTable& t : held.tables)
        if (t.hdunum == hdunum) return true;
    return false;
}

void fits_resume_tables(FitsHeldTables& held, int deleted_hdu, int& status) {
    if (!held.active) return;
    held.active = false;
    // Every table goes back on the file the change left at the name it wrote, whatever names each
    // was opened by (they may lead elsewhere now, or nowhere).  A file opened read-only by the FITS
    // library cannot be opened again for writing under the same name while it is open: the
    // writers go first.
    for (bool writers : {true, false}) {
        for (FitsHeldTable& t : held.tables) {
            if (t.readwrite != writers) continue;
            const bool moved = deleted_hdu > 0 && t.hdunum > deleted_hdu;
            const int hdunum = moved ? t.hdunum - 1 : t.hdunum;
            int s = 0;
            reopen(t.tp->fits, held.name, hdunum, s);
            if (s == 0 && held.expected.known && !(t.tp->fits->file == held.expected))
                fail("Cannot reopen file (" + t.tp->name + "): another file took its place", s);
            if (s != 0 && F(t.tp->fits) != nullptr) {
                int ignored = 0;
                fsclos(t.tp->fits, ignored);
            }
            if (s != 0 && status == 0) status = s;
            // The table's name follows its extension.
            if (moved && t.tp->extnum > 0) t.tp->extnum = hdunum - 1;
        }
    }
}
bool tbfchanging(const TableDescriptor* tp) { return tp->fits != nullptr && tp->fits->on_copy; }

FileIdentity fits_file_identity(const TableDescriptor* tp) {
    return tp->fits != nullptr && F(tp->fits) != nullptr ? tp->fits->file : FileIdentity{};
}

void fits_change_on_copy(FitsUnit* unit, const std::function<void(int& status)>& change, bool keep_closed, int& status,
                         FitsOwnHdu own) {
    fits_drop_stored_rows();  // the change rewrites the file
    if (status != 0) return;
    fitsfile* f = F(unit);
    if (f == nullptr) {
        status = NULL_INPUT_PTR;
        return;
    }
    const std::string name = f->Fptr->filename, shown = shown_name(unit);
    const bool removes_hdu = own == FitsOwnHdu::removed;
    int hdunum = 1;
    ffghdn(f, &hdunum);
    if (unit->on_copy) {
        // Already on a copy.
        change(status);
        return;
    }
    try {
        // A name that no longer leads to the file's directory is refused before anything changes.
        vos::check_held(name);
    } catch (const vos::Error& e) {
        vos::clear_error();
        fail(e.what(), status);
        return;
    }
    struct stat st {};
    const bool found = ::stat(name.c_str(), &st) == 0;
    if (unit->file.known && (!found || st.st_dev != unit->file.dev || st.st_ino != unit->file.ino)) {
        // The name no longer leads to the file the table has open: a copy made by it would copy
        // another file, and the other tables of the file would not be found by it.
        fail("Cannot change file: its name no longer leads to it (" + shown + ")", status);
        return;
    }
    if (!found || !S_ISREG(st.st_mode)) {
        // Not a disk file that can be copied.
        change(status);
        return;
    }
    // The other tables of the file write what they hold and let go of it; afterwards they are back
    // on the file that has the name, at the HDU they had.
    const int busy = own == FitsOwnHdu::kept ? 0 : hdunum;
    FitsHeldTables held = fits_hold_tables(unit->file, name, unit, {}, busy, status);
    if (status != 0) return;
    bool changed = false;
    struct Resume {
        FitsHeldTables& held;
        bool& changed;
        int& status;
        int deleted;
        ~Resume() {
            int s = 0;
            fits_resume_tables(held, changed ? deleted : 0, s);
            if (status == 0) status = s;
        }
    } resume{held, changed, status, removes_hdu ? hdunum : 0};

    // The file as it stands, closed, is what the copy starts from.
    fsclos(unit, status);
    int s = 0;
    if (status != 0) {
        reopen(unit, name, hdunum, s);
        return;
    }
    std::string target, temp;
    try {
        target = vos::replacement_target(name);
        temp = vos::make_file_beside(target, ".fitstbl.", "", shown);
    } catch (const vos::Error& e) {
        vos::clear_error();
        fail(e.what(), status);
        reopen(unit, name, hdunum, s);
        return;
    }
    if (removes_hdu && !room_for_copy(temp, st.st_size)) {
        // No room for a copy: the extension is deleted in place, which needs none.
        vos::discard_file(temp);
        reopen(unit, name, hdunum, status);
        if (status == 0) change(status);
        changed = status == 0;
        if (keep_closed || status != 0) {
            int c = 0;
            fsclos(unit, c);
            if (status == 0) status = c;
            if (status != 0) reopen(unit, name, changed ? 1 : hdunum, s);
        }
        return;
    }
    const std::string copied = copy_bytes(name, temp);
    if (!copied.empty()) {
        vos::discard_file(temp);
        fail(vos::rename_in_message(copied, temp, shown), status);
        reopen(unit, name, hdunum, s);
        return;
    }
    reopen(unit, temp, hdunum, status);
    unit->on_copy = true;
    auto drop_copy = [&] {
        // What went wrong on the copy is told of the table's file.
        messages_rename(temp, shown);
        unit->on_copy = false;
        int ignored = 0;
        fspmrk();
        fsclos(unit, ignored);
        fscmrk();
        vos::discard_file(temp);
        int t = 0;
        reopen(unit, name, hdunum, t);
    };
    try {
        if (status == 0) change(status);
    } catch (...) {
        drop_copy();
        throw;
    }
    unit->on_copy = false;
    if (status == 0) fsclos(unit, status);
    if (status != 0) {
        drop_copy();
        return;
    }
    try {
        vos::replace_with(temp, target, shown);
    } catch (const vos::Error& e) {
        vos::clear_error();
        fail(e.what(), status);
        reopen(unit, name, hdunum, s);
        return;
    }
    changed = true;
    // The held tables go back on the file just put at the name, and on no other.
    held.expected = identity_of_file(name);
    if (!keep_closed) reopen(unit, name, hdunum, status);
}

}  // namespace tbl
