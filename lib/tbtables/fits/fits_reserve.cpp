// Room on disk for a change that moves data already in a FITS file: a new column widens every row,
// a header that runs out of card space gains a block, rows added to an extension that is not the
// last one push the later extensions along.  The FITS library does such a change in place; if the
// disk fills part-way, the file no longer reads.  So the space is allocated first (beyond the
// file's end, its length unchanged) and the change is refused before it starts when the space is
// not there or the file-size limit would be passed.  What is left of the allocation when the file
// closes is given back.
#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool fits_reserve(FitsUnit* unit, long long more_bytes, int& status) {
    if (status != 0) return false;
    fitsfile* f = F(unit);
    if (f == nullptr || more_bytes <= 0) return true;
    const char* name = f->Fptr->filename;
    struct stat st {};
    if (name == nullptr || ::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    const long long logical = std::max<long long>(f->Fptr->logfilesize, st.st_size);
    const long long want = (logical + more_bytes + kBlock - 1) / kBlock * kBlock;
    if (want <= st.st_size) return true;

    const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return true;  // the FITS library reports its own write errors
    const long long got = vos::reserve_room(fd, st.st_size, want, 0, nullptr);
    ::close(fd);
    if (got == -EFBIG) {
        refuse("it would grow beyond the file-size limit", status);
        return false;
    }
    if (got < 0) {
        refuse("no room for " + std::to_string(want - st.st_size) + " more bytes (" +
                   std::strerror(static_cast<int>(-got)) + ")",
               status);
        return false;
    }
    unit->reserved = true;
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
    return fits_reserve(unit, blocks * kBlock, status);
}

void fits_release_reserve(FitsUnit* unit, const std::string& path) {
    if (!unit->reserved) return;
    unit->reserved = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Cutting a file to its own length frees what was allocated beyond it.
    if (::fstat(fd, &st) == 0) (void)::ftruncate(fd, st.st_size);
    ::close(fd);
}

}  // namespace tbl
