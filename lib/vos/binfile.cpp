// Binary files addressed in 16-bit chars.  Each open file has a few buffer windows, aligned blocks
// of the file: reads and writes that fall inside one are memory copies, and a window's dirty part
// is written back when the window is taken for another block, on flush and on close.  A pass that
// goes on where the last transfer ended keeps moving one window along, as a single buffer would;
// a jump elsewhere takes the least recently used window (made when first needed), so that the
// cells of a row of a column-ordered table, in column blocks far apart, each keep their block, and
// every byte is read and written about once.  Transfers larger than a window go straight to the
// file.  Large strided passes can instead see the file through a shared mapping,
// kept from call to call until the file closes, so that they copy nothing (map_for_read and
// map_for_write); a pass through it runs under a guard that turns the bus error of a file cut by
// another process into an error.  A write that grows the file first gets the room on disk
// (reserve_room, which the FITS growth shares), so a full disk or the file-size limit is met by the
// call that grows, before any byte of it is buffered; that room goes back only when no other writer
// has the file open (lock_for_writing).  A fill of a new file with a repeated pattern
// can wait (fill_later): its room is taken at once, and its bytes reach the file when something first
// looks at them, or never when large writes cover them first, so a new file is written once.
#include <fcntl.h>
#include <setjmp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "vos.h"

namespace vos {

std::atomic<std::uint64_t> window_clock{1};

// Bytes [lo, hi) of a file that are to hold copies of a pattern laid from origin on, not yet written
// by the process `owner` (a forked child never writes its copy of the list: its parent may since
// have written over those bytes).
struct PendingFill {
    std::int64_t lo = 0, hi = 0, origin = 0;
    std::shared_ptr<const std::vector<unsigned char>> pattern;
    pid_t owner = 0;
};

// A block of window_bytes bytes of the file, aligned on its size, held in memory.
struct Window {
    std::unique_ptr<unsigned char[]> buf;  // window_bytes bytes, not cleared: only the valid ones are read
    bool loaded = false;  // the window holds a part of the file
    std::int64_t start = -1;  // byte offset of buf[0]; -1 when not loaded
    std::int64_t valid = 0;  // bytes of buf that hold file data
    std::int64_t dirty_lo = 0, dirty_hi = 0;  // dirty byte range inside the window (lo == hi: clean)
    std::uint64_t used = 0;  // when last used (a count of uses), for least recent use
    bool fill = false;  // holds bytes of a fill laid from its pattern, not yet written back
};

struct BinaryFile {
    int fd = -1;
    std::string name;  // host path
    std::string path;  // absolute host path, resolved at open
    pid_t owner = 0;  // the process that opened it
    FileMode mode = READ_ONLY;
    bool temporary = false;  // removed at close
    bool created = false;  // this open made the file: a failed creation may remove it
    bool regular = true;  // a regular file (devices and pipes are written through, unchecked)
    bool keep = false;  // a temporary file that outlives its close
    std::int64_t pos = 0;  // current byte offset, from 0
    std::int64_t size = 0;  // logical size in bytes (disk plus buffered growth)
    std::int64_t window_bytes = 0;  // size of each window
    std::vector<Window> windows;  // made as they are first needed, at most kMaxWindows
    std::int64_t last_end = -1;  // byte offset just past the last buffered transfer
    unsigned char* map = nullptr;  // shared mapping of the file's first map_len bytes, or none
    std::int64_t map_len = 0;
    bool map_failed = false;  // the file cannot be mapped: the mapped routines always decline
    std::int64_t room = 0;  // bytes [0, room) have their disk blocks (or were free when last looked at)
    bool room_ahead = false;  // blocks were allocated beyond the file's end: given back at close
    int growths = 0;  // times make_room took more room: the first kExactGrowths take none ahead
    bool locked = false;  // holds the writers' lock on fd (lock_for_writing)
    std::int64_t on_disk = 0;  // bytes known to be in the file: its length at open and every end written since
    std::vector<PendingFill> pending;  // fills not yet written, disjoint
    std::uint64_t uses = 0;  // the windows' clock
    int hot = -1;  // index of the window last handed out in place, -1 when none
    // A hint for in-place access: the index + 1 of the window that last held a block, by the
    // block's number modulo 64 (checked before use; 0 when none).
    std::array<std::uint8_t, 64> hint{};
};

namespace {

constexpr std::int64_t kDefaultBufferBytes = 64 * 1024;
constexpr std::int64_t kMinBufferBytes = 512;
// Enough for a row of a column-ordered table of a few dozen columns; a pass along the file uses one.
constexpr std::size_t kMaxWindows = 32;

// Never destroyed: the clean-up at exit walks it after static destructors may have run.
std::set<BinaryFile*>& open_files() {
    static std::set<BinaryFile*>& files = *new std::set<BinaryFile*>;
    return files;
}

std::string errno_text() { return std::strerror(errno); }

// Every hold on a window lapses (a window moved, was written back or let go).
void holds_lapse() { window_clock.fetch_add(1, std::memory_order_relaxed); }

[[noreturn]] void io_error(const char* what, const BinaryFile* f) {
    raise_error(1, std::string(what) + " (" + f->name + "): " + errno_text());
}

// The file's size on disk now (it may have been cut behind our back), -1 when unknown or not a
// regular file.
std::int64_t disk_size(const BinaryFile* f) {
    if (!f->regular) return -1;
    struct stat st {};
    return ::fstat(f->fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

[[noreturn]] void cut_error(const char* what, const BinaryFile* f) {
    raise_error(1, std::string(what) + " (" + f->name + "): the file was cut short by another process");
}

// Refuses to go on with a file that another process made shorter than what was written to it:
// writing would silently regrow it with zeros where rows were.
void require_not_cut(const BinaryFile* f, std::int64_t disk) {
    if (disk >= 0 && disk < f->on_disk) cut_error("Cannot write file", f);
}

// check: first make sure the file was not cut.  Skipped where it would add a system call to each
// small step (writes far from the window, one per cell; the window's write-back when it moves):
// the large transfers, growth, flush and close check, and a file cut earlier is then shorter than
// what was written to it.
void write_all(BinaryFile* f, const unsigned char* p, std::int64_t n, std::int64_t at, bool check = true) {
    if (n > 0 && check) require_not_cut(f, disk_size(f));
    while (n > 0) {
        ssize_t k = ::pwrite(f->fd, p, static_cast<std::size_t>(n), at);
        if (k < 0) {
            if (errno == EINTR) continue;
            io_error("Cannot write file", f);
        }
        p += k;
        n -= k;
        at += k;
        f->on_disk = std::max(f->on_disk, at);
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

// Removes bytes [lo, hi) from the pending fills, splitting a fill that reaches past both ends; with
// write, the removed bytes are then written (settled), otherwise they are dropped (a write covers
// them).
void take_pending(BinaryFile* f, std::int64_t lo, std::int64_t hi, bool write) {
    if (f->pending.empty() || hi <= lo) return;
    std::vector<PendingFill> kept, taken;
    for (const PendingFill& p : f->pending) {
        const std::int64_t a = std::max(lo, p.lo), b = std::min(hi, p.hi);
        if (a >= b) {
            kept.push_back(p);
            continue;
        }
        if (p.lo < a) kept.push_back({p.lo, a, p.origin, p.pattern, p.owner});
        if (b < p.hi) kept.push_back({b, p.hi, p.origin, p.pattern, p.owner});
        if (write && p.owner == ::getpid()) taken.push_back({a, b, p.origin, p.pattern, p.owner});
    }
    f->pending = std::move(kept);
    if (!write) return;
    std::vector<unsigned char> chunk;
    for (const PendingFill& p : taken) {
        const std::vector<unsigned char>& pat = *p.pattern;
        const auto plen = static_cast<std::int64_t>(pat.size());
        const std::int64_t per = std::max<std::int64_t>(1, (256 * 1024) / plen) * plen;
        for (std::int64_t at = p.lo; at < p.hi;) {
            const std::int64_t n = std::min(per, p.hi - at);
            // The pattern in its phase at `at`, then doubled up to n bytes.
            const std::int64_t phase = (at - p.origin) % plen;
            chunk.resize(static_cast<std::size_t>(std::max(n, plen)));
            std::copy(pat.begin() + phase, pat.end(), chunk.begin());
            std::copy(pat.begin(), pat.begin() + phase, chunk.begin() + (plen - phase));
            for (std::int64_t have = plen; have < n; have *= 2)
                std::memcpy(chunk.data() + have, chunk.data(), static_cast<std::size_t>(std::min(have, n - have)));
            write_all(f, chunk.data(), n, at);
            at += n;
        }
    }
}

void write_back(BinaryFile* f, Window& w, bool check = false) {
    if (w.dirty_hi > w.dirty_lo) {
        holds_lapse();  // a write hold counts its bytes as dirty
        write_all(f, w.buf.get() + w.dirty_lo, w.dirty_hi - w.dirty_lo, w.start + w.dirty_lo, check);
        w.dirty_lo = w.dirty_hi = 0;
    }
    w.fill = false;
}

// Every pending fill written, those a window took over too.
void settle_all(BinaryFile* f) {
    take_pending(f, 0, INT64_MAX, true);
    for (Window& w : f->windows)
        if (w.fill) write_back(f, w);
}

// Writes back every dirty window, in file order.  check: the first write makes sure the file was
// not cut.
void write_back_all(BinaryFile* f, bool check = false) {
    std::vector<Window*> dirty;
    for (Window& w : f->windows)
        if (w.dirty_hi > w.dirty_lo) dirty.push_back(&w);
    std::sort(dirty.begin(), dirty.end(), [](const Window* a, const Window* b) { return a->start < b->start; });
    for (Window* w : dirty) {
        write_back(f, *w, check);
        check = false;
    }
}

void unload(Window& w) {
    holds_lapse();
    w.loaded = false;
    w.start = -1;
    w.valid = 0;
}

// Writes back and unloads the windows that hold any of bytes [lo, hi), so that none keeps a copy
// of what is then read or written around them.
void drop_windows(BinaryFile* f, std::int64_t lo, std::int64_t hi) {
    for (Window& w : f->windows) {
        if (!w.loaded || w.start >= hi || w.start + f->window_bytes <= lo) continue;
        write_back(f, w);
        unload(w);
    }
}

void drop_all_windows(BinaryFile* f) { drop_windows(f, 0, INT64_MAX); }

// A block of the file wholly inside a fill of this process still pending: w takes its bytes
// straight from the fill's pattern, counted as written, and the fill gives them up, so that the
// file gets them once (at write-back, or when the fills are settled) and is not read for them.
// False, with nothing done, for any other block.
bool lay_pending_fill(BinaryFile* f, Window& w, std::int64_t block) {
    const std::int64_t end = std::min(block + f->window_bytes, f->size);
    if (end <= block || f->pending.empty()) return false;
    const PendingFill* fill = nullptr;
    for (const PendingFill& p : f->pending)
        if (p.lo <= block && end <= p.hi) fill = &p;
    if (!fill || fill->owner != ::getpid()) return false;
    const std::vector<unsigned char>& pat = *fill->pattern;
    const auto plen = static_cast<std::int64_t>(pat.size());
    const std::int64_t n = end - block;
    for (std::int64_t k = 0, phase = (block - fill->origin) % plen; k < n;) {
        const std::int64_t m = std::min(n - k, plen - phase);
        std::memcpy(w.buf.get() + k, pat.data() + phase, static_cast<std::size_t>(m));
        k += m;
        phase = 0;
    }
    take_pending(f, block, end, false);
    w.valid = n;
    w.dirty_lo = 0;
    w.dirty_hi = n;
    w.fill = true;
    return true;
}

// Makes w hold the aligned block that starts at `block`.
void load_window(BinaryFile* f, Window& w, std::int64_t block) {
    write_back(f, w);
    unload(w);
    holds_lapse();
    if (!lay_pending_fill(f, w, block)) {
        take_pending(f, block, block + f->window_bytes, true);
        w.valid = read_all(f, w.buf.get(), f->window_bytes, block);
    }
    w.start = block;
    w.loaded = true;
}

// The window holding byte offset at, loaded when none does.  A transfer that goes on from where
// the last one ended (within a small step) moves the most recent window along; any other takes
// a free window, a new one, or the least recently used.
Window& window_for(BinaryFile* f, std::int64_t at) {
    const std::int64_t cap = f->window_bytes;
    const std::int64_t block = at - at % cap;
    for (Window& w : f->windows) {
        if (w.start == block) {
            w.used = ++f->uses;
            return w;
        }
    }
    Window* recent = nullptr;
    for (Window& w : f->windows)
        if (!recent || w.used > recent->used) recent = &w;
    Window* pick = nullptr;
    const bool onward = f->last_end >= 0 && at >= f->last_end && at - f->last_end <= cap / 16;
    if (recent && onward && recent->loaded && recent->start < block && f->last_end >= recent->start &&
        f->last_end <= recent->start + cap) {
        pick = recent;
    } else {
        for (Window& w : f->windows)
            if (!w.loaded) {
                pick = &w;
                break;
            }
        if (!pick && f->windows.size() < kMaxWindows) {
            // Never moved once made: a hold points at its window's use.
            f->windows.reserve(kMaxWindows);
            f->windows.emplace_back();
            f->windows.back().buf.reset(new unsigned char[static_cast<std::size_t>(cap)]);
            pick = &f->windows.back();
        }
        if (!pick) {
            // The least recently used, unless it was used within the last few rounds of every
            // window: then more blocks are in turn than there are windows (a row touching more
            // column blocks), where least recent use would miss every time; the most recent goes
            // instead, so that the others keep their blocks.
            pick = &*std::min_element(f->windows.begin(), f->windows.end(),
                                      [](const Window& a, const Window& b) { return a.used < b.used; });
            if (f->uses - pick->used <= 2 * f->windows.size()) pick = recent;
        }
    }
    load_window(f, *pick, block);
    pick->used = ++f->uses;
    return *pick;
}

// Bytes [off, off + n) of window w (inside it) about to be written: marked dirty, the window's
// valid bytes and the file's size grown over them; a gap past the window's valid bytes reads as
// zeros, as the file system would give.  Returns where the bytes go.
unsigned char* mark_written(BinaryFile* f, Window& w, std::int64_t off, std::int64_t n) {
    if (off > w.valid) {
        std::memset(w.buf.get() + w.valid, 0, static_cast<std::size_t>(off - w.valid));
        if (w.dirty_hi == w.dirty_lo) w.dirty_lo = w.valid;
        w.dirty_lo = std::min(w.dirty_lo, w.valid);
        w.dirty_hi = std::max(w.dirty_hi, off);
        w.valid = off;
    }
    if (w.dirty_hi == w.dirty_lo) {
        w.dirty_lo = off;
        w.dirty_hi = off + n;
    } else {
        w.dirty_lo = std::min(w.dirty_lo, off);
        w.dirty_hi = std::max(w.dirty_hi, off + n);
    }
    w.valid = std::max(w.valid, off + n);
    f->size = std::max(f->size, w.start + off + n);
    f->last_end = w.start + off + n;
    return w.buf.get() + off;
}

// True when bytes [at, end) (end > at) lie in one aligned block of the windows' size.
bool in_one_block(const BinaryFile* f, std::int64_t at, std::int64_t end) {
    const std::int64_t cap = f->window_bytes;
    return end - at <= cap && at / cap == (end - 1) / cap;
}

// The window for an in-place transfer at byte at: the last one handed out when it holds the block,
// else the one the block's hint names, else window_for's.
Window& held_window(BinaryFile* f, std::int64_t at) {
    const std::int64_t cap = f->window_bytes;
    if (f->hot >= 0) {
        Window& w = f->windows[static_cast<std::size_t>(f->hot)];
        if (w.loaded && at >= w.start && at - w.start < cap) {
            w.used = ++f->uses;
            return w;
        }
    }
    const std::int64_t block = at / cap;
    std::uint8_t& hint = f->hint[static_cast<std::size_t>(block % 64)];
    if (hint > 0 && hint <= f->windows.size()) {
        Window& w = f->windows[hint - 1u];
        if (w.loaded && w.start == block * cap) {
            w.used = ++f->uses;
            f->hot = hint - 1;
            return w;
        }
    }
    Window& w = window_for(f, at);
    f->hot = static_cast<int>(&w - f->windows.data());
    hint = static_cast<std::uint8_t>(f->hot + 1);
    return w;
}

// A temporary file is removed at its close unless it was kept (renamed over a table).
void remove_if_temporary(const BinaryFile* f) {
    if (!f->temporary || f->keep) return;
    ::unlink(f->name.c_str());
    work_file_ended(f->path);
}

void require_open(const BinaryFile* f) {
    if (!f || f->fd < 0) raise_error(1, "binary file is not open");
}

void unmap(BinaryFile* f) {
    if (f->map) ::munmap(f->map, static_cast<std::size_t>(f->map_len));
    f->map = nullptr;
    f->map_len = 0;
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
    const auto bytes = static_cast<std::size_t>(len);
    const int prot = f->mode == READ_ONLY ? PROT_READ : PROT_READ | PROT_WRITE;
    // An aligned start reserved, the file mapped over it.
    auto* start = static_cast<unsigned char*>(map_large_pages(bytes, PROT_NONE));
    if (!start || ::mmap(start, bytes, prot, MAP_SHARED | MAP_FIXED, f->fd, 0) == MAP_FAILED) {
        if (start) ::munmap(start, bytes);
        f->map_failed = true;
        return false;
    }
    ::madvise(start, bytes, MADV_HUGEPAGE);
    f->map = start;
    f->map_len = len;
    return true;
}

// Room reserved ahead of a growing file: an eighth of what it will hold, at least 256 KiB, at most
// 64 MiB, so that rows appended one at a time cost one allocation per chunk, not one per row.
std::int64_t room_ahead(std::int64_t end) { return std::clamp<std::int64_t>(end / 8, 256 * 1024, 64 << 20); }

// The first growths of an open take just the room they need: a file written in a step or two (a
// new table's records, then its rows at once) then has nothing past its end to give back at close,
// where cutting unused blocks costs a discard on many disks.  A file that goes on growing gets room
// ahead from then on.
constexpr int kExactGrowths = 2;

// Makes sure bytes [0, end) of f have their room on disk before any of them is buffered; raises
// the write error when they have not.
void make_room(BinaryFile* f, std::int64_t end) {
    if (end <= f->room || !f->regular) return;
    const std::int64_t disk = disk_size(f);
    require_not_cut(f, disk);
    const std::int64_t from = std::max(disk, std::min(f->room, end));
    const std::int64_t ahead = f->growths < kExactGrowths ? 0 : room_ahead(end);
    ++f->growths;
    bool allocated = false;
    const std::int64_t got = reserve_room(f->fd, from, end, ahead, &allocated);
    if (got < 0) {
        errno = static_cast<int>(-got);
        io_error("Cannot write file", f);
    }
    f->room = got;
    if (allocated && got > disk) f->room_ahead = true;
}

// Gives back the blocks reserved beyond the file's end: cutting a file to its own length frees them.
// Only when no other writer has the file open (its room would go with ours); a work file of this
// process is its alone.
void give_back_room(BinaryFile* f) {
    // Room that every written byte reached lies inside the file: nothing is past its end.
    if (!f->room_ahead || f->on_disk >= f->room) return;
    f->room_ahead = false;
    auto cut = [f] {
        const std::int64_t disk = disk_size(f);
        if (disk >= 0) (void)::ftruncate(f->fd, disk);
        f->room = std::max<std::int64_t>(disk, 0);
    };
    if (f->temporary || is_own_work_file(f->fd)) cut();
    else if (f->locked) (void)give_back_when_alone(f->fd, cut);
}

// Gives bytes [at, end) disk blocks (zeros where the file had none, from its end `disk` on when
// it is shorter than at), growing the file to end, so that stores through the mapping can never
// meet a full disk.  False when the file system cannot allocate them (no room, or no such
// operation); the file's size is then as it was.
bool allocate_range(BinaryFile* f, std::int64_t at, std::int64_t end, std::int64_t disk) {
    bool allocated = false;
    const std::int64_t got = reserve_room(f->fd, std::min(at, disk), end, 0, &allocated);
    if (got < 0 || !allocated) return false;
    if (end > disk) {
        int rc;
        while ((rc = ::ftruncate(f->fd, end)) != 0 && errno == EINTR) {}
        if (rc != 0) return false;
        f->on_disk = std::max(f->on_disk, end);
    }
    f->room = std::max(f->room, got);
    return true;
}

// Maps bytes [at, end) of the mapping writable in one step, so that a pass storing through them
// does not fault its way in page by page.  Where the kernel cannot (too old, or the file was cut),
// nothing is lost: the pass then faults as it always would, under its guard.
void populate_for_write(BinaryFile* f, std::int64_t at, std::int64_t end) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    const std::int64_t lo = at - at % page;
    (void)::madvise(f->map + lo, static_cast<std::size_t>(end - lo), MADV_POPULATE_WRITE);
#else
    (void)f;
    (void)at;
    (void)end;
#endif
}

// The guard of a pass through a mapping: a bus error at an address inside [lo, hi) of the thread's
// pass returns to the pass's start instead of ending the process.
struct MapGuard {
    sigjmp_buf env;
    const unsigned char* lo = nullptr;
    const unsigned char* hi = nullptr;
};
thread_local MapGuard* t_guard = nullptr;
std::mutex g_guard_mutex;
int g_guard_users = 0;
struct sigaction g_previous_bus {};

void on_mapped_bus_error(int signo, siginfo_t* info, void* context) {
    MapGuard* g = t_guard;
    const auto* at = static_cast<const unsigned char*>(info ? info->si_addr : nullptr);
    if (g != nullptr && at >= g->lo && at < g->hi) siglongjmp(g->env, 1);
    // Not ours: what was there before handles it.
    if (g_previous_bus.sa_flags & SA_SIGINFO) {
        g_previous_bus.sa_sigaction(signo, info, context);
    } else if (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
        g_previous_bus.sa_handler(signo);
    } else {
        // The default action: the faulting access is repeated on return and ends the process.
        std::signal(signo, SIG_DFL);
    }
}

void guard_install() {
    std::lock_guard<std::mutex> lock(g_guard_mutex);
    if (g_guard_users++ > 0) return;
    struct sigaction sa {};
    sa.sa_sigaction = on_mapped_bus_error;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigaction(SIGBUS, &sa, &g_previous_bus);
}

void guard_remove() {
    std::lock_guard<std::mutex> lock(g_guard_mutex);
    if (--g_guard_users > 0) return;
    sigaction(SIGBUS, &g_previous_bus, nullptr);
}

// Runs pass(context) with bus errors inside the mapping guarded; false when one happened.  Nothing
// on this frame or the pass's needs destroying, so returning through siglongjmp leaves no state
// behind.
bool run_guarded(const BinaryFile* f, void (*pass)(void*), void* context) {
    MapGuard guard;
    guard.lo = f->map;
    guard.hi = f->map + f->map_len;
    guard_install();
    // A bus error that arrives while SIGBUS is blocked ends the process whatever the handler, so
    // the pass runs with it unblocked; the caller's mask is saved by sigsetjmp first and is what
    // holds again afterwards, by the jump or by the restore below.
    sigset_t bus, caller;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    bool faulted = false;
    if (sigsetjmp(guard.env, 1) == 0) {
        ::pthread_sigmask(SIG_UNBLOCK, &bus, &caller);
        t_guard = &guard;
        pass(context);
        t_guard = nullptr;
        if (sigismember(&caller, SIGBUS) == 1) ::pthread_sigmask(SIG_SETMASK, &caller, nullptr);
    } else {
        faulted = true;
    }
    t_guard = nullptr;
    guard_remove();
    return !faulted;
}

// Another open of a file sees what this process wrote to it: the fills still waiting in the
// handles already open on it are written first.
void settle_fills_of(const struct stat& st) {
    for (BinaryFile* other : open_files()) {
        if (other->pending.empty()) continue;
        struct stat os {};
        if (::fstat(other->fd, &os) == 0 && os.st_dev == st.st_dev && os.st_ino == st.st_ino) settle_all(other);
    }
}

}  // namespace

void settle_pending_fills(const std::string& name) {
    struct stat st {};
    if (::stat(expand_vfn(name).c_str(), &st) == 0) settle_fills_of(st);
}

void fill_later(BinaryFile* f, const std::vector<Fill>& fills) {
    require_open(f);
    if (f->mode == READ_ONLY) raise_error(1, "Cannot write to a file opened read-only (" + f->name + ")");
    std::int64_t lo = INT64_MAX, hi = 0;
    for (const Fill& fill : fills) {
        if (fill.offset < 1 || fill.nchars <= 0 || fill.pattern_chars <= 0) continue;
        lo = std::min(lo, (fill.offset - 1) * 2);
        hi = std::max(hi, (fill.offset - 1 + fill.nchars) * 2);
    }
    if (hi <= lo) return;
    make_room(f, hi);
    const pid_t self = ::getpid();
    for (const Fill& fill : fills) {
        if (fill.offset < 1 || fill.nchars <= 0 || fill.pattern_chars <= 0) continue;
        const std::int64_t at = (fill.offset - 1) * 2, end = at + fill.nchars * 2;
        // No window may hold copies of bytes that are still to be filled.
        drop_windows(f, at, end);
        take_pending(f, at, end, false);
        const auto* p = static_cast<const unsigned char*>(fill.pattern);
        f->pending.push_back(
            {at, end, at, std::make_shared<const std::vector<unsigned char>>(p, p + fill.pattern_chars * 2), self});
    }
    f->size = std::max(f->size, hi);
    // The file takes its whole length and blocks now (for all the fills at once), so that a file
    // left by a process that never closed it is not short; where that cannot be done, the fills
    // are written at once.
    const std::int64_t disk = disk_size(f);
    require_not_cut(f, disk);
    if (disk < 0 || !allocate_range(f, lo, hi, disk)) take_pending(f, lo, hi, true);
}

void fill_later(BinaryFile* f, FileCharOffset offset, const void* pattern, std::int64_t pattern_chars,
                std::int64_t nchars) {
    fill_later(f, {Fill{offset, pattern, pattern_chars, nchars}});
}

namespace {
void trim_past_end(int fd, const struct stat& st) {
    // Small differences are the file system's own (a last partial block, extent records).
    constexpr std::int64_t kSlack = 64 * 1024;
    const std::int64_t allocated = static_cast<std::int64_t>(st.st_blocks) * 512;
    if (allocated <= st.st_size + kSlack) return;
    // Cutting a file to its own length frees what was allocated beyond it where the file system
    // does that; elsewhere the blocks past the end are punched out.
    (void)::ftruncate(fd, st.st_size);
    struct stat now {};
    if (::fstat(fd, &now) == 0 && static_cast<std::int64_t>(now.st_blocks) * 512 > now.st_size + kSlack) {
        const std::int64_t from = (now.st_size + 4095) / 4096 * 4096;
        (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from,
                          static_cast<std::int64_t>(now.st_blocks) * 512 + (64 << 20));
    }
}

// The shared lock of a writer.  The exclusive lock is only ever held for the moment of a give-back,
// so a writer waits for it a little; one held for longer is not a writer's, and the file is then
// written without the lock rather than not at all.
bool lock_shared(int fd) {
    for (int tries = 0; tries < 20;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        ::usleep(500);
        ++tries;
    }
    return false;
}

// The lock granted exclusively at once.  A refused upgrade may have dropped the shared lock (the
// kernel removes the old lock before it tries the new one): it is taken again.
bool lock_alone(int fd) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
    if (rc == 0) return true;
    (void)lock_shared(fd);
    return false;
}
}  // namespace

void give_back_blocks_past_end(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) trim_past_end(fd, st);
}

bool give_back_when_alone(int fd, const std::function<void()>& give_back) {
    if (!lock_alone(fd)) return false;
    give_back();
    // Exclusive to shared happens in one step: no other writer can come in between.
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
    return true;
}

bool lock_for_writing(int fd, bool give_back_stale) {
    if (give_back_stale && give_back_when_alone(fd, [fd] { give_back_blocks_past_end(fd); })) return true;
    return lock_shared(fd);
}

std::int64_t reserve_room(int fd, std::int64_t from, std::int64_t end, std::int64_t ahead, bool* allocated) {
    if (allocated) *allocated = false;
    if (end <= from) return end;
    rlimit limit{};
    std::int64_t want = end + std::max<std::int64_t>(ahead, 0);
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto max = static_cast<std::int64_t>(std::min<rlim_t>(limit.rlim_cur, INT64_MAX));
        if (end > max) return -EFBIG;
        want = std::min(want, max);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -errno;
    if (!S_ISREG(st.st_mode)) return end;  // a device or pipe takes what is written as it comes
    const std::int64_t size = st.st_size;
    std::int64_t asked = want;
    for (;;) {
        int rc;
        while ((rc = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, asked - from)) != 0 && errno == EINTR) {}
        if (rc == 0) {
            if (allocated) *allocated = true;
            return asked;
        }
        const int err = errno;
        if (err == EOPNOTSUPP || err == ENOSYS) {
            // No allocation on this file system: its free space is the best test there is.
            struct statvfs vfs {};
            if (::fstatvfs(fd, &vfs) != 0) return end;
            const auto free_bytes = static_cast<std::int64_t>(std::min<unsigned long long>(
                static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize, INT64_MAX / 4));
            const std::int64_t base = std::max(from, size);
            if (end - base > free_bytes) return -ENOSPC;
            return std::max(end, std::min(want, base + free_bytes));
        }
        // Blocks a failed allocation took beyond the file's end are given back; those inside it and
        // those reserved before `from` stay.
        const std::int64_t lo = std::max(from, size);
        if (asked > lo) (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, lo, asked - lo);
        if ((err == ENOSPC || err == EDQUOT) && asked > end) {
            asked = end;  // the chunk ahead did not fit; what is needed now may
            continue;
        }
        return -err;
    }
}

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
    // A file this open makes may be removed again by a creation that fails; one that existed
    // before is never removed.
    int fd = -1;
    bool created = mode == TEMP_FILE;
    if (mode == NEW_FILE || mode == APPEND) {
        fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) raise_error(1, "Cannot open file (" + name + "): " + errno_text());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        raise_error(1, "Cannot open file (" + name + "): not a regular file");
    }
    try {
        settle_fills_of(st);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A writer holds the writers' lock from here to its close; room a killed writer left past the
    // end is given back first when no other writer has the file open (a file this open made has
    // none).  A work file (TEMP_FILE) is this process's alone.
    const bool locked = mode != READ_ONLY && mode != TEMP_FILE && S_ISREG(st.st_mode) && lock_for_writing(fd, !created);
    auto* f = new BinaryFile;
    f->locked = locked;
    f->fd = fd;
    f->name = path;
    f->path = absolute_path(path);
    f->owner = ::getpid();
    f->mode = mode;
    f->temporary = (mode == TEMP_FILE);
    f->created = created;
    f->regular = S_ISREG(st.st_mode);
    f->size = st.st_size;
    f->room = f->on_disk = st.st_size;
    f->window_bytes = kDefaultBufferBytes;
    f->pos = (mode == APPEND) ? f->size : 0;
    open_files().insert(f);
    return f;
}

BinaryFile* open_temp_binary(const std::string& dir, const std::string& prefix) {
    std::string path;
    {
        // Made and listed with signals held: an exit from a handler removes what is listed.
        SignalsHeld held;
        path = make_temp_file(dir, prefix);
        work_file_started(absolute_path(path));
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        int saved = errno;
        ::unlink(path.c_str());
        work_file_ended(absolute_path(path));
        errno = saved;
        raise_error(1, "Cannot open file (" + path + "): " + errno_text());
    }
    auto* f = new BinaryFile;
    f->fd = fd;
    f->name = path;
    f->path = absolute_path(path);
    f->owner = ::getpid();
    f->mode = TEMP_FILE;
    f->temporary = true;
    f->created = true;
    f->window_bytes = kDefaultBufferBytes;
    open_files().insert(f);
    return f;
}

void close_binary(BinaryFile* f) {
    if (!f) return;
    holds_lapse();
    open_files().erase(f);
    unmap(f);
    std::string failure;
    try {
        settle_all(f);
        write_back_all(f, true);
    } catch (const Error& e) { failure = e.what(); }
    give_back_room(f);
    if (f->fd >= 0 && ::close(f->fd) != 0 && failure.empty())
        failure = "Cannot close file (" + f->name + "): " + errno_text();
    if (f->regular) remove_if_temporary(f);
    delete f;
    if (!failure.empty()) raise_error(1, failure);
}

void abandon_binary(BinaryFile* f) {
    if (!f) return;
    holds_lapse();
    open_files().erase(f);
    unmap(f);
    if (f->owner == ::getpid()) {
        give_back_room(f);
        remove_if_temporary(f);
    }
    if (f->fd >= 0) ::close(f->fd);
    delete f;
}

void close_all_binary_files() {
    const pid_t self = ::getpid();
    std::vector<BinaryFile*> files(open_files().begin(), open_files().end());
    for (BinaryFile* f : files) {
        if (f->owner != self) continue;  // a parent's, inherited through fork: not ours to write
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
    std::int64_t done = 0;
    if (want > f->window_bytes) {
        // A large transfer: write back what the windows hold (those past it too: a gap before
        // them reads as zeros only once they reach the file), then read directly.
        write_back_all(f);
        take_pending(f, f->pos, f->pos + want, true);
        done = read_all(f, dst, want, f->pos);
        f->last_end = -1;
    } else {
        while (done < want) {
            const std::int64_t at = f->pos + done;
            Window& w = window_for(f, at);
            if (at >= w.start + w.valid) {
                // Past what the window held when it was loaded: the file has grown since, by
                // other windows (written back first, so that a gap reads as zeros) or directly.
                write_back_all(f);
                load_window(f, w, w.start);
            }
            const std::int64_t off = at - w.start;
            const std::int64_t n = std::min(want - done, w.valid - off);
            if (n <= 0) break;
            std::memcpy(dst + done, w.buf.get() + off, static_cast<std::size_t>(n));
            done += n;
            f->last_end = at + n;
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
    make_room(f, f->pos + bytes);
    const auto* src = static_cast<const unsigned char*>(in);
    const std::int64_t cap = f->window_bytes;
    if (bytes > cap) {
        // A large transfer: no window may keep stale copies of what is overwritten.
        drop_windows(f, f->pos, f->pos + bytes);
        take_pending(f, f->pos, f->pos + bytes, false);
        write_all(f, src, bytes, f->pos);
        f->last_end = -1;
    } else {
        std::int64_t done = 0;
        while (done < bytes) {
            const std::int64_t at = f->pos + done;
            Window& w = window_for(f, at);
            const std::int64_t off = at - w.start;
            const std::int64_t n = std::min(bytes - done, cap - off);
            std::memcpy(mark_written(f, w, off, n), src + done, static_cast<std::size_t>(n));
            done += n;
        }
    }
    f->pos += bytes;
    f->size = std::max(f->size, f->pos);
}

// Sets hold h over bytes [lo, start + valid) of window w (lo inside them).
void take_hold(BinaryFile* f, Window& w, std::int64_t lo, WindowHold& h) {
    h.file = f;
    h.stamp = window_clock.load(std::memory_order_relaxed);
    h.lo = lo / 2 + 1;
    h.hi = (w.start + w.valid) / 2 + 1;
    h.data = w.buf.get() + (lo - w.start);
    h.uses = &f->uses;
    h.used = &w.used;
    // A pass that goes on through the held bytes goes on from their end (window_for).
    f->last_end = w.start + w.valid;
}

const unsigned char* read_in_place(BinaryFile* f, FileCharOffset offset, std::int64_t nchars, WindowHold* hold) {
    require_open(f);
    const std::int64_t at = (offset - 1) * 2, n = nchars * 2;
    Window* w = nullptr;
    if (f->hot >= 0) {
        // The common case: a cell of the window last handed out.
        Window& h = f->windows[static_cast<std::size_t>(f->hot)];
        const std::int64_t off = at - h.start;
        if (h.loaded && off >= 0 && n > 0 && off + n <= h.valid) {
            if (h.used != f->uses) h.used = ++f->uses;
            w = &h;
        }
    }
    if (!w) {
        if (offset < 1 || n <= 0 || at + n > f->size || !in_one_block(f, at, at + n)) return nullptr;
        w = &held_window(f, at);
        if (at + n > w->start + w->valid) {
            // Past what the window held when it was loaded: the file has grown since (see read).
            write_back_all(f);
            load_window(f, *w, w->start);
            if (at + n > w->start + w->valid) return nullptr;
        }
    }
    f->last_end = at + n;
    if (hold) take_hold(f, *w, w->start, *hold);
    return w->buf.get() + (at - w->start);
}

unsigned char* write_in_place(BinaryFile* f, FileCharOffset offset, std::int64_t nchars, WindowHold* hold) {
    require_open(f);
    if (f->mode == READ_ONLY) raise_error(1, "Cannot write to a file opened read-only (" + f->name + ")");
    const std::int64_t at = (offset - 1) * 2, n = nchars * 2;
    Window* w = nullptr;
    if (f->hot >= 0 && f->mode != APPEND) {
        // The common case: a cell of the window last handed out, its room on disk already taken.
        Window& h = f->windows[static_cast<std::size_t>(f->hot)];
        const std::int64_t off = at - h.start;
        if (h.loaded && off >= 0 && off <= h.valid && n > 0 && off + n <= f->window_bytes &&
            (at + n <= f->room || !f->regular)) {
            if (h.used != f->uses) h.used = ++f->uses;
            w = &h;
        }
    }
    if (!w) {
        if (offset < 1 || n <= 0 || f->mode == APPEND || !in_one_block(f, at, at + n)) return nullptr;
        make_room(f, at + n);
        w = &held_window(f, at);
    }
    const std::int64_t off = at - w->start;
    unsigned char* p = mark_written(f, *w, off, n);
    if (hold) {
        mark_written(f, *w, off, w->valid - off);
        take_hold(f, *w, at, *hold);
    }
    return p;
}

const unsigned char* map_for_read(BinaryFile* f, FileCharOffset offset, std::int64_t nchars) {
    require_open(f);
    if (offset < 1 || nchars <= 0 || f->map_failed) return nullptr;
    const std::int64_t at = (offset - 1) * 2, end = at + nchars * 2;
    // Bytes still in a window or waiting to be filled reach the file first, so the mapping shows them.
    settle_all(f);
    write_back_all(f);
    const std::int64_t disk = disk_size(f);
    if (end > disk || !ensure_mapped(f, end, disk)) return nullptr;
    return f->map + at;
}

unsigned char* map_for_write(BinaryFile* f, FileCharOffset offset, std::int64_t nchars) {
    require_open(f);
    if (f->mode == READ_ONLY) raise_error(1, "Cannot write to a file opened read-only (" + f->name + ")");
    if (offset < 1 || nchars <= 0 || f->map_failed || f->mode == APPEND) return nullptr;
    const std::int64_t at = (offset - 1) * 2, end = at + nchars * 2;
    // A window would keep stale copies of what is stored through the mapping.
    settle_all(f);
    drop_all_windows(f);
    const std::int64_t disk = disk_size(f);
    require_not_cut(f, disk);
    if (disk < 0 || !allocate_range(f, at, end, disk)) return nullptr;
    f->size = std::max(f->size, end);
    if (!ensure_mapped(f, end, std::max(disk, end))) return nullptr;
    populate_for_write(f, at, end);
    return f->map + at;
}

void pass_mapped(BinaryFile* f, bool writing, void (*pass)(void*), void* context) {
    require_open(f);
    if (run_guarded(f, pass, context)) return;
    // The file was cut under the pass: the mapping now reaches past its end.
    unmap(f);
    cut_error(writing ? "Cannot write file" : "Cannot read file", f);
}

void reserve(BinaryFile* f, FileCharOffset end) {
    require_open(f);
    if (f->mode == READ_ONLY) raise_error(1, "Cannot write to a file opened read-only (" + f->name + ")");
    make_room(f, (end - 1) * 2);
}

void write_through(BinaryFile* f, FileCharOffset offset, const void* in, std::int64_t nchars) {
    require_open(f);
    if (f->mode == READ_ONLY) raise_error(1, "Cannot write to a file opened read-only (" + f->name + ")");
    if (offset < 1 || nchars <= 0) return;
    const std::int64_t at = (offset - 1) * 2, end = at + nchars * 2;
    const auto* src = static_cast<const unsigned char*>(in);
    make_room(f, end);
    settle_all(f);
    // The windows' copies of these bytes, where they have them, are brought up to date, so that a
    // later write-back of a window does not put the old bytes back.
    for (Window& w : f->windows) {
        if (!w.loaded) continue;
        const std::int64_t lo = std::max(at, w.start), hi = std::min(end, w.start + f->window_bytes);
        if (lo >= hi) continue;
        const std::int64_t off = lo - w.start;
        // A gap past the window's valid bytes reads as zeros, as the file does.
        if (off > w.valid) std::memset(w.buf.get() + w.valid, 0, static_cast<std::size_t>(off - w.valid));
        std::memcpy(w.buf.get() + off, src + (lo - at), static_cast<std::size_t>(hi - lo));
        w.valid = std::max(w.valid, hi - w.start);
    }
    write_all(f, src, end - at, at);
    f->size = std::max(f->size, end);
}

void flush(BinaryFile* f) {
    require_open(f);
    settle_all(f);
    write_back_all(f, true);
}

bool holds_unwritten(BinaryFile* f) {
    require_open(f);
    return std::any_of(f->windows.begin(), f->windows.end(), [](const Window& w) { return w.dirty_hi > w.dirty_lo; });
}

std::int64_t file_size_chars(BinaryFile* f) {
    require_open(f);
    return (f->size + 1) / 2;
}

std::int64_t buffer_size_chars(BinaryFile* f) {
    require_open(f);
    return f->window_bytes / 2;
}

void set_buffer_size(BinaryFile* f, std::int64_t nchars) {
    require_open(f);
    std::int64_t bytes = std::max<std::int64_t>(nchars * 2, kMinBufferBytes);
    if (bytes == f->window_bytes) return;
    drop_all_windows(f);
    f->windows.clear();
    holds_lapse();
    f->hot = -1;
    f->hint.fill(0);
    f->window_bytes = bytes;
    f->last_end = -1;
}

void advise_sequential(BinaryFile* f, bool sequential) {
    require_open(f);
    ::posix_fadvise(f->fd, 0, 0, sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
}

const std::string& file_name(BinaryFile* f) {
    static const std::string none;
    return f ? f->name : none;
}

const std::string& file_path(BinaryFile* f) {
    static const std::string none;
    return f ? f->path : none;
}

void keep_on_close(BinaryFile* f) {
    if (f) f->keep = true;
}

bool made_by_open(BinaryFile* f) { return f && f->created && f->regular; }

bool open_file_identity(BinaryFile* f, std::uint64_t& dev, std::uint64_t& ino) {
    struct stat st {};
    if (f == nullptr || f->fd < 0 || ::fstat(f->fd, &st) != 0) return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

void delete_on_close(BinaryFile* f) {
    if (!f) return;
    f->temporary = true;
    f->keep = false;
}

}  // namespace vos
