// Structural changes of a FITS file (a new column, an extension deleted, header room that moves
// the data after it) are made by the FITS library in place: a process killed part-way, or a disk
// that fills, leaves a file that no longer reads.  So such a change is made on a copy of the file
// beside it, which replaces the file (synced, mode kept, link followed) only once it is whole.
#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fits_bridge.h"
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
                else if (k <= 0) { n = -1; break; }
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

void reopen(FitsUnit* unit, const std::string& name, int hdunum, int& status) {
    fsopen(unit, name, 1, 2880, status);
    int hdutype = 0;
    fsmahd(unit, hdunum, hdutype, status);
}

}  // namespace

void fits_change_on_copy(FitsUnit* unit, const std::function<void(int& status)>& change, bool keep_closed,
                         int& status) {
    if (status != 0) return;
    fitsfile* f = F(unit);
    if (f == nullptr) {
        status = NULL_INPUT_PTR;
        return;
    }
    const std::string name = f->Fptr->filename;
    int hdunum = 1;
    ffghdn(f, &hdunum);
    struct stat st {};
    if (unit->on_copy || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Already on a copy, or not a disk file that can be copied.
        change(status);
        return;
    }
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
        temp = vos::make_file_beside(target, ".fitstbl.", "", name);
    } catch (const vos::Error& e) {
        vos::clear_error();
        fail(e.what(), status);
        reopen(unit, name, hdunum, s);
        return;
    }
    const std::string copied = copy_bytes(name, temp);
    if (!copied.empty()) {
        vos::discard_file(temp);
        fail(copied, status);
        reopen(unit, name, hdunum, s);
        return;
    }
    reopen(unit, temp, hdunum, status);
    unit->on_copy = true;
    auto drop_copy = [&] {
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
        vos::replace_with(temp, target, name);
    } catch (const vos::Error& e) {
        vos::clear_error();
        fail(e.what(), status);
        reopen(unit, name, hdunum, s);
        return;
    }
    if (!keep_closed) reopen(unit, name, hdunum, status);
}

}  // namespace tbl
