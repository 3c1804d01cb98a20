// Room on disk for a change that grows a FITS file: a new column widens every row, a header that
// runs out of card space gains a block, rows added to an extension push the later extensions
// along or extend the file.  The FITS library does such a change in place and counts new rows
// before they are written; if the disk fills part-way, the file no longer reads.  So the space is
// allocated first (beyond the file's end, its length unchanged) and the change is refused before
// it starts when the space is not there or the file-size limit would be passed.  Rows take their
// room ahead in chunks, so that a table growing row by row asks the system once per chunk.  What
// is left of the allocation when the file closes is given back, unless another writer has the file
// open: the writers' lock, held on a descriptor of the file for as long as it is open for writing,
// tells (vos::lock_for_writing).
#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "fits_bridge.h"
#include "vos.h"

namespace tbl {

namespace {

constexpr long long kBlock = 2880;

fitsfile* F(FitsUnit* unit) { return unit ? static_cast<fitsfile*>(unit->fptr) : nullptr; }

void refuse(std::string_view why, int& status) {
    ffpmsg(std::string("Cannot write file: ").append(why).substr(0, FLEN_ERRMSG - 1).c_str());
    status = WRITE_ERROR;
}

}  // namespace

bool fits_reserve(FitsUnit* unit, long long more_bytes, int& status, long long ahead) {
    if (status != 0) return false;
    fitsfile* f = F(unit);
    if (f == nullptr || more_bytes <= 0) return true;
    // Room taken ahead by an earlier call: nothing to ask the system.
    if (f->Fptr->logfilesize + more_bytes <= unit->reserved_end) return true;
    const char* name = f->Fptr->filename;
    struct stat st {};
    if (name == nullptr || ::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    const long long logical = std::max<long long>(f->Fptr->logfilesize, st.st_size);
    const long long want = (logical + more_bytes + kBlock - 1) / kBlock * kBlock;
    if (want <= st.st_size) return true;
    const long long generous = (logical + more_bytes + std::max(ahead, 0LL) + kBlock - 1) / kBlock * kBlock;

    const int fd = unit->lock_fd >= 0 ? unit->lock_fd : ::open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return true;  // the FITS library reports its own write errors
    // The generous amount first; when the disk has less, what this change needs.
    const long long got = vos::reserve_room(fd, st.st_size, want, generous - want, nullptr);
    if (fd != unit->lock_fd) ::close(fd);
    if (got == -EFBIG) {
        unit->reserved_end = 0;
        refuse("it would grow beyond the file-size limit", status);
        return false;
    }
    if (got < 0) {
        unit->reserved_end = 0;
        refuse("no room for " + std::to_string(want - st.st_size) + " more bytes (" +
                   std::strerror(static_cast<int>(-got)) + ")",
               status);
        return false;
    }
    unit->reserved = true;
    unit->reserved_end = got;
    return true;
}

bool fits_reserve_cards(FitsUnit* unit, int ncards, int& status) {
    if (status != 0) return false;
    fitsfile* f = F(unit);
    if (f == nullptr) return true;
    int nexist = 0, nmore = 0, s = 0;
    ffghsp(f, &nexist, &nmore, &s);
    // A header still being written at the end of the file (its data not placed yet) moves nothing.
    if (s != 0 || nmore < 0 || nmore >= ncards) return true;
    const long long blocks = (ncards - nmore + 35) / 36;
    if (unit->on_copy) return fits_reserve(unit, blocks * kBlock, status);
    // The header gains its room on a copy of the file: blank cards written and deleted again leave
    // free card space behind, and the card itself is then written in place.
    fits_change_on_copy(
        unit,
        [&](int& st) {
            fitsfile* c = F(unit);
            unit->changed = true;
            int have = 0, free_cards = 0;
            ffghsp(c, &have, &free_cards, &st);
            for (int k = 0; k < ncards && st == 0; ++k) ffprec(c, "COMMENT", &st);
            for (int k = 0; k < ncards && st == 0; ++k) ffdrec(c, have + 1, &st);
        },
        false, status);
    return status == 0;
}

int fits_lock_open(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); }

void fits_lock_file(FitsUnit* unit, const std::string& path, int fd) {
    fits_unlock_file(unit);
    if (fd < 0) fd = fits_lock_open(path);
    if (fd < 0) return;
    // The name still leads to the file opened for the lock, a regular one: so the FITS library,
    // which opened it in between, has that file open.
    struct stat mine {
    }, named{};
    if (F(unit) == nullptr || ::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode) || ::stat(path.c_str(), &named) != 0 ||
        named.st_dev != mine.st_dev || named.st_ino != mine.st_ino || !vos::lock_for_writing(fd, false)) {
        ::close(fd);
        return;
    }
    unit->lock_fd = fd;
}

void fits_unlock_file(FitsUnit* unit) {
    if (unit->lock_fd >= 0) ::close(unit->lock_fd);
    unit->lock_fd = -1;
}

void fits_release_reserve(FitsUnit* unit) {
    unit->reserved_end = 0;
    if (!unit->reserved) return;
    unit->reserved = false;
    const int fd = unit->lock_fd;
    if (fd < 0) return;
    // Cutting a file to its own length frees what was allocated beyond it.  A work file (the copy
    // of a structural change) is this process's alone.
    const auto cut = [fd] {
        struct stat st {};
        if (::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size);
    };
    if (vos::is_own_work_file(fd)) cut();
    else vos::give_back_when_alone(fd, cut);
}

void fits_give_back_stale_room(FitsUnit* unit) {
    const int fd = unit->lock_fd;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<long long>(st.st_blocks) * 512 <= st.st_size + 64 * 1024) return;
    vos::give_back_when_alone(fd, [fd] { vos::give_back_blocks_past_end(fd); });
}

}  // namespace tbl
