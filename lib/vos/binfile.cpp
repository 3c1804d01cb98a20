// Binary files addressed in 16-bit chars.  Each open file has one buffer window: reads and writes
// that fall inside it are memory copies, and the dirty part is written back when the window moves,
// on flush and on close.  Transfers larger than the window, and small writes far from it, go
// straight to the file.  Large strided passes can instead see the file through a shared mapping,
// kept from call to call until the file closes, so that they copy nothing (map_for_read and
// map_for_write).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "vos.h"

namespace vos {

struct BinaryFile {
    int fd = -1;
    std::string name;       // host path
    FileMode mode = READ_ONLY;
    bool temporary = false; // removed at close
    bool keep = false;      // a temporary file that outlives its close
    std::int64_t pos = 0;   // current byte offset, from 0
    std::int64_t size = 0;  // logical size in bytes (disk plus buffered growth)
    std::vector<unsigned char> buf;
    bool loaded = false;         // the window holds a part of the file
    std::int64_t win_start = 0;  // byte offset of buf[0]
    std::int64_t win_valid = 0;  // bytes of buf that hold file data
    std::int64_t dirty_lo = 0, dirty_hi = 0;  // dirty byte range inside the window (lo == hi: clean)
    unsigned char* map = nullptr;  // shared mapping of the file's first map_len bytes, or none
    std::int64_t map_len = 0;
    bool map_failed = false;  // the file cannot be mapped: the mapped routines always decline
};

namespace {

constexpr std::int64_t kDefaultBufferBytes = 64 * 1024;
constexpr std::int64_t kMinBufferBytes = 512;

// Never destroyed: the clean-up at exit walks it after static destructors may have run.
std::set<BinaryFile*>& open_files() {
    static std::set<BinaryFile*>& files = *new std::set<BinaryFile*>;
    return files;
}

std::string errno_text() { return std::strerror(errno); }

[[noreturn]] void io_error(const char* what, const BinaryFile* f) {
    raise_error(1, std::string(what) + " (" + f->name + "): " + errno_text());
}

void write_all(BinaryFile* f, const unsigned char* p, std::int64_t n, std::int64_t at) {
    while (n > 0) {
        ssize_t k = ::pwrite(f->fd, p, static_cast<std::size_t>(n), at);
        if (k < 0) {
            if (errno == EINTR) continue;
            io_error("Cannot write file", f);
        }
        p += k;
        n -= k;
        at += k;
    }
}

std::int64_t read_all(BinaryFile* f, unsigned char* p, std::int64_t n, std::int64_t at) {
    std::int64_t got = 0;
    while (got < n) {
        ssize_t k = ::pread(f->fd, p + got, static_cast<std::size_t>(n - got), at + got);
        if (k < 0) {
            if (errno == EINTR) continue;
            io_error("Cannot read file", f);
        }
        if (k == 0) break;
        got += k;
    }
    return got;
}

void write_back(BinaryFile* f) {
    if (f->dirty_hi > f->dirty_lo) {
        write_all(f, f->buf.data() + f->dirty_lo, f->dirty_hi - f->dirty_lo, f->win_start + f->dirty_lo);
        f->dirty_lo = f->dirty_hi = 0;
    }
}

// Makes the window start at the aligned block holding byte offset at.
void load_window(BinaryFile* f, std::int64_t at) {
    write_back(f);
    const auto cap = static_cast<std::int64_t>(f->buf.size());
    f->win_start = at - at % cap;
    f->win_valid = 0;
    f->loaded = false;
    f->win_valid = read_all(f, f->buf.data(), cap, f->win_start);
    f->loaded = true;
}

bool in_window(const BinaryFile* f, std::int64_t at) {
    return f->loaded && at >= f->win_start && at < f->win_start + static_cast<std::int64_t>(f->buf.size());
}

// A transfer of n bytes at `at` that does not touch the loaded window and lies more than a window
// away from it.
bool far_from_window(const BinaryFile* f, std::int64_t at, std::int64_t n) {
    const auto cap = static_cast<std::int64_t>(f->buf.size());
    return f->loaded && (at + n <= f->win_start - cap || at >= f->win_start + 2 * cap);
}

void drop_window(BinaryFile* f) {
    write_back(f);
    f->loaded = false;
    f->win_start = 0;
    f->win_valid = 0;
}

void require_open(const BinaryFile* f) {
    if (!f || f->fd < 0) raise_error(1, "binary file is not open");
}

void unmap(BinaryFile* f) {
    if (f->map) ::munmap(f->map, static_cast<std::size_t>(f->map_len));
    f->map = nullptr;
    f->map_len = 0;
}

// The file's size on disk now (it may have been cut behind our back), -1 when unknown.
std::int64_t disk_size(const BinaryFile* f) {
    struct stat st {};
    return ::fstat(f->fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Makes the mapping cover at least the first `end` bytes, mapping the file's first `len` bytes
// (len >= end, the file's size on disk) when it must be made anew.  Read-write files are mapped
// writable, so one mapping serves both routines.  The mapping starts on a huge-page boundary and
// asks for huge pages: where the file's cached pages allow, one entry then maps 2 MiB, and a first
// pass over a large file is not spent on faults of its 4 KiB pages.
bool ensure_mapped(BinaryFile* f, std::int64_t end, std::int64_t len) {
    if (f->map && f->map_len >= end) return true;
    unmap(f);
    if (f->map_failed || len <= 0) return false;
    constexpr std::size_t kHuge = 2 << 20;
    const auto bytes = static_cast<std::size_t>(len);
    const int prot = f->mode == READ_ONLY ? PROT_READ : PROT_READ | PROT_WRITE;
    // Reserve room for an aligned start, map the file over it, give back the rest.
    void* area = ::mmap(nullptr, bytes + kHuge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
        f->map_failed = true;
        return false;
    }
    auto* lo = static_cast<unsigned char*>(area);
    auto* start = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(lo) + kHuge - 1) & ~(kHuge - 1));
    if (::mmap(start, bytes, prot, MAP_SHARED | MAP_FIXED, f->fd, 0) == MAP_FAILED) {
        ::munmap(area, bytes + kHuge);
        f->map_failed = true;
        return false;
    }
    if (start > lo) ::munmap(lo, static_cast<std::size_t>(start - lo));
    const auto tail = static_cast<std::size_t>(lo + bytes + kHuge - (start + bytes));
    if (tail > 0) ::munmap(start + bytes, tail);
    ::madvise(start, bytes, MADV_HUGEPAGE);
    f->map = start;
    f->map_len = len;
    return true;
}

// Gives bytes [at, end) disk blocks (zeros where the file had none, from its end `disk` on when
// it is shorter than at), growing the file to end, so that stores through the mapping can never
// meet a full disk.  False when the file system cannot allocate them (no room, or no such
// operation); the file's size is then as it was.
bool allocate_range(BinaryFile* f, std::int64_t at, std::int64_t end, std::int64_t disk) {
    const std::int64_t from = std::min(at, disk);
    int rc;
    do {
        rc = ::fallocate(f->fd, 0, from, end - from);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    // A failed allocation may have grown the file part of the way.
    if (disk_size(f) > disk) {
        while (::ftruncate(f->fd, disk) != 0 && errno == EINTR) {
        }
    }
    return false;
}

}  // namespace

BinaryFile* open_binary(const std::string& name, FileMode mode) {
    const std::string path = expand_vfn(name);
    int flags = 0;
    switch (mode) {
    case READ_ONLY: flags = O_RDONLY; break;
    case READ_WRITE: flags = O_RDWR; break;
    case APPEND: flags = O_RDWR | O_CREAT; break;
    case NEW_FILE: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case TEMP_FILE: flags = O_RDWR | O_CREAT | O_EXCL; break;
    default: raise_error(2, "illegal file mode (" + name + ")");
    }
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) raise_error(1, "Cannot open file (" + name + "): " + errno_text());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        raise_error(1, "Cannot open file (" + name + "): not a regular file");
    }
    auto* f = new BinaryFile;
    f->fd = fd;
    f->name = path;
    f->mode = mode;
    f->temporary = (mode == TEMP_FILE);
    f->size = st.st_size;
    f->buf.assign(kDefaultBufferBytes, 0);
    f->pos = (mode == APPEND) ? f->size : 0;
    open_files().insert(f);
    return f;
}

BinaryFile* open_temp_binary(const std::string& dir, const std::string& prefix) {
    const std::string path = make_temp_file(dir, prefix);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        int saved = errno;
        ::unlink(path.c_str());
        errno = saved;
        raise_error(1, "Cannot open file (" + path + "): " + errno_text());
    }
    auto* f = new BinaryFile;
    f->fd = fd;
    f->name = path;
    f->mode = TEMP_FILE;
    f->temporary = true;
    f->buf.assign(kDefaultBufferBytes, 0);
    open_files().insert(f);
    return f;
}

void close_binary(BinaryFile* f) {
    if (!f) return;
    open_files().erase(f);
    unmap(f);
    std::string failure;
    try {
        write_back(f);
    } catch (const Error& e) {
        failure = e.what();
    }
    if (f->fd >= 0 && ::close(f->fd) != 0 && failure.empty())
        failure = "Cannot close file (" + f->name + "): " + errno_text();
    if (f->temporary && !f->keep) ::unlink(f->name.c_str());
    delete f;
    if (!failure.empty()) raise_error(1, failure);
}

void close_all_binary_files() {
    while (!open_files().empty()) {
        BinaryFile* f = *open_files().begin();
        try {
            close_binary(f);
        } catch (const Error&) {
            // At exit there is nobody left to tell; the file is closed all the same.
        }
    }
}

void seek(BinaryFile* f, FileCharOffset offset) {
    require_open(f);
    if (offset == kEOFPosition) {
        f->pos = f->size;
        return;
    }
    if (offset < 1) raise_error(1, "Attempt to seek to a bad file offset (" + f->name + ")");
    f->pos = (offset - 1) * 2;
}

FileCharOffset note(BinaryFile* f) {
    require_open(f);
    return f->pos / 2 + 1;
}

std::int64_t read(BinaryFile* f, void* out, std::int64_t nchars) {
    require_open(f);
    if (nchars <= 0) return 0;
    if (f->pos >= f->size) return kEOF;
    const std::int64_t want = std::min(nchars * 2, f->size - f->pos);
    auto* dst = static_cast<unsigned char*>(out);
    const auto cap = static_cast<std::int64_t>(f->buf.size());
    std::int64_t done = 0;
    if (want > cap) {
        // A large transfer: write back what the window holds, then read directly.
        drop_window(f);
        done = read_all(f, dst, want, f->pos);
    } else {
        while (done < want) {
            const std::int64_t at = f->pos + done;
            if (!in_window(f, at) || at >= f->win_start + f->win_valid) load_window(f, at);
            const std::int64_t off = at - f->win_start;
            const std::int64_t n = std::min(want - done, f->win_valid - off);
            if (n <= 0) break;
            std::memcpy(dst + done, f->buf.data() + off, static_cast<std::size_t>(n));
            done += n;
        }
    }
    std::int64_t chars = (done + 1) / 2;
    if (done % 2) dst[done] = 0;  // a trailing odd byte is padded to a whole char
    f->pos += chars * 2;
    return chars;
}

void write(BinaryFile* f, const void* in, std::int64_t nchars) {
    require_open(f);
    if (f->mode == READ_ONLY) raise_error(1, "Cannot write to a file opened read-only (" + f->name + ")");
    if (nchars <= 0) return;
    if (f->mode == APPEND) f->pos = f->size;
    const std::int64_t bytes = nchars * 2;
    const auto* src = static_cast<const unsigned char*>(in);
    const auto cap = static_cast<std::int64_t>(f->buf.size());
    if (bytes > cap) {
        // A large transfer: the window must not keep stale copies of what is overwritten.
        drop_window(f);
        write_all(f, src, bytes, f->pos);
    } else if (far_from_window(f, f->pos, bytes)) {
        // A small write far from the window (cells of one row of a column-ordered table lie in
        // blocks far apart) goes straight to the file instead of reading a window around it.
        write_all(f, src, bytes, f->pos);
    } else {
        std::int64_t done = 0;
        while (done < bytes) {
            const std::int64_t at = f->pos + done;
            if (!in_window(f, at)) load_window(f, at);
            const std::int64_t off = at - f->win_start;
            if (off > f->win_valid) {
                // Past the end of the file: the gap reads as zeros, as the file system would give.
                std::memset(f->buf.data() + f->win_valid, 0, static_cast<std::size_t>(off - f->win_valid));
                if (f->dirty_hi == f->dirty_lo) f->dirty_lo = f->win_valid;
                f->dirty_lo = std::min(f->dirty_lo, f->win_valid);
                f->dirty_hi = std::max(f->dirty_hi, off);
                f->win_valid = off;
            }
            const std::int64_t n = std::min(bytes - done, cap - off);
            std::memcpy(f->buf.data() + off, src + done, static_cast<std::size_t>(n));
            if (f->dirty_hi == f->dirty_lo) {
                f->dirty_lo = off;
                f->dirty_hi = off + n;
            } else {
                f->dirty_lo = std::min(f->dirty_lo, off);
                f->dirty_hi = std::max(f->dirty_hi, off + n);
            }
            f->win_valid = std::max(f->win_valid, off + n);
            done += n;
        }
    }
    f->pos += bytes;
    f->size = std::max(f->size, f->pos);
}

const unsigned char* map_for_read(BinaryFile* f, FileCharOffset offset, std::int64_t nchars) {
    require_open(f);
    if (offset < 1 || nchars <= 0 || f->map_failed) return nullptr;
    const std::int64_t at = (offset - 1) * 2, end = at + nchars * 2;
    // Bytes still in the window reach the file first, so the mapping shows them.
    write_back(f);
    const std::int64_t disk = disk_size(f);
    if (end > disk || !ensure_mapped(f, end, disk)) return nullptr;
    return f->map + at;
}

unsigned char* map_for_write(BinaryFile* f, FileCharOffset offset, std::int64_t nchars) {
    require_open(f);
    if (f->mode == READ_ONLY) raise_error(1, "Cannot write to a file opened read-only (" + f->name + ")");
    if (offset < 1 || nchars <= 0 || f->map_failed || f->mode == APPEND) return nullptr;
    const std::int64_t at = (offset - 1) * 2, end = at + nchars * 2;
    // The window would keep stale copies of what is stored through the mapping.
    drop_window(f);
    const std::int64_t disk = disk_size(f);
    if (disk < 0 || !allocate_range(f, at, end, disk)) return nullptr;
    f->size = std::max(f->size, end);
    if (!ensure_mapped(f, end, std::max(disk, end))) return nullptr;
    return f->map + at;
}

void flush(BinaryFile* f) {
    require_open(f);
    write_back(f);
}

std::int64_t file_size_chars(BinaryFile* f) {
    require_open(f);
    return (f->size + 1) / 2;
}

std::int64_t buffer_size_chars(BinaryFile* f) {
    require_open(f);
    return static_cast<std::int64_t>(f->buf.size()) / 2;
}

void set_buffer_size(BinaryFile* f, std::int64_t nchars) {
    require_open(f);
    std::int64_t bytes = std::max<std::int64_t>(nchars * 2, kMinBufferBytes);
    if (bytes == static_cast<std::int64_t>(f->buf.size())) return;
    drop_window(f);
    f->buf.assign(static_cast<std::size_t>(bytes), 0);
}

void advise_sequential(BinaryFile* f, bool sequential) {
    require_open(f);
    ::posix_fadvise(f->fd, 0, 0, sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
}

const std::string& file_name(BinaryFile* f) {
    static const std::string none;
    return f ? f->name : none;
}

void keep_on_close(BinaryFile* f) {
    if (f) f->keep = true;
}

void delete_on_close(BinaryFile* f) {
    if (!f) return;
    f->temporary = true;
    f->keep = false;
}

}  // namespace vos
