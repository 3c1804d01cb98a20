// New rows reach the file before the header counts them.  The FITS library raises NAXIS2 in its
// copy of the header whenever it re-reads the header structure or closes the HDU, and writes its
// buffers back in no particular order; a header block could reach the disk before the rows it
// counts, and a write that fails (full disk, file-size limit) would leave a header claiming rows
// the file does not hold.  So every step that lets the header count new rows first writes the
// buffers while the header still holds the old count; when that write fails, the close puts the
// old count back into the file and cuts off what was written of the new rows.
#include <fcntl.h>
#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fits_bridge.h"

namespace tbl {

namespace {

constexpr long long kBlock = 2880;
constexpr long long kCard = 80;
constexpr LONGLONG kDataUndefined = -1;

fitsfile* F(FitsUnit* unit) { return unit ? static_cast<fitsfile*>(unit->fptr) : nullptr; }

// The current HDU is a table open for writing whose structure the FITS library has read.
const FITSfile* writable_table(fitsfile* f) {
    if (f == nullptr || f->Fptr == nullptr) return nullptr;
    const FITSfile* t = f->Fptr;
    if (t->writemode != READWRITE || f->HDUposition != t->curhdu || t->datastart == kDataUndefined) return nullptr;
    return t->hdutype == BINARY_TBL || t->hdutype == ASCII_TBL ? t : nullptr;
}

bool write_fully(int fd, const char* bytes, long long n, long long at) {
    while (n > 0) {
        ssize_t k = ::pwrite(fd, bytes, static_cast<std::size_t>(n), at);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        bytes += k;
        n -= k;
        at += k;
    }
    return true;
}

}  // namespace

bool fits_write_rows_first(FitsUnit* unit, bool sync, int& status) {
    if (status != 0) return false;
    fitsfile* f = F(unit);
    const FITSfile* t = writable_table(f);
    if (t == nullptr) return true;
    auto failed = [&] {
        ffpmsg(("Cannot write file: new rows could not be written; the table keeps its " +
                std::to_string(unit->rows_on_disk) + " rows")
                   .substr(0, FLEN_ERRMSG - 1)
                   .c_str());
        status = WRITE_ERROR;
        return false;
    };
    if (unit->rows_failed) return failed();
    int s = 0;
    LONGLONG counted = 0;
    ffgkyjj(f, "NAXIS2", &counted, nullptr, &s);
    if (s != 0 || t->numrows <= counted) return true;  // no row the header does not count yet
    if (unit->rows_on_disk < 0 || unit->rows_on_disk > counted) unit->rows_on_disk = counted;
    ffflsh(f, FALSE, &s);
    if (s == 0 && sync) {
        const int fd = ::open(t->filename, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (::fdatasync(fd) != 0 && errno != EINVAL) s = WRITE_ERROR;
            ::close(fd);
        }
    }
    if (s != 0) {
        unit->rows_failed = true;
        return failed();
    }
    unit->rows_on_disk = t->numrows;
    return true;
}

FitsRowsKept fits_rows_kept(FitsUnit* unit) {
    FitsRowsKept kept;
    const FITSfile* t = writable_table(F(unit));
    // Only rows that end the file are given up: rows of an extension that others follow moved
    // those along when they were added (with their room allocated first), and stay.
    if (t == nullptr || !unit->rows_failed || unit->rows_on_disk < 0 || t->lasthdu == 0 || t->heapsize != 0)
        return kept;
    kept.active = true;
    kept.header = t->headstart[t->curhdu];
    kept.data = t->datastart;
    kept.rows = unit->rows_on_disk;
    kept.row_bytes = t->rowlength;
    return kept;
}

std::string fits_keep_rows(const std::string& path, const FitsRowsKept& kept) {
    if (!kept.active) return "";
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("Cannot write file: ") + std::strerror(errno);
    std::string problem;
    // NAXIS2 is the fifth card of every table header.
    char card[kCard + 1] = {};
    const long long at = kept.header + 4 * kCard;
    if (::pread(fd, card, kCard, at) != kCard || std::memcmp(card, "NAXIS2  =", 9) != 0) {
        problem = "Cannot write file: the table header could not be restored";
    } else {
        char value[32];
        std::snprintf(value, sizeof value, "%20lld", static_cast<long long>(kept.rows));
        std::memcpy(card + 10, value, 20);
        if (!write_fully(fd, card, kCard, at)) problem = std::string("Cannot write file: ") + std::strerror(errno);
    }
    struct stat st {};
    if (problem.empty() && ::fstat(fd, &st) == 0) {
        // The rows kept end the file, their last block filled with zeros as the format wants.
        const long long end = kept.data + kept.rows * kept.row_bytes;
        const long long block_end = (end + kBlock - 1) / kBlock * kBlock;
        const std::string zeros(static_cast<std::size_t>(block_end - end), '\0');
        if (!write_fully(fd, zeros.data(), std::min<long long>(block_end, st.st_size) - end, end) ||
            ::ftruncate(fd, block_end) != 0)
            problem = std::string("Cannot write file: ") + std::strerror(errno);
    }
    if (problem.empty() && ::fsync(fd) != 0 && errno != EINVAL)
        problem = std::string("Cannot write file: ") + std::strerror(errno);
    ::close(fd);
    return problem;
}

}  // namespace tbl
