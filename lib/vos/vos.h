// The runtime layer the table library and the call interface stand on: errors with a code and a
// message, files addressed in 16-bit chars, text streams, logical directories, temporary files,
// formatted output with INDEF, scanning, word/token readers, abbreviation lookup, pattern matching
// and sorting.  One header for the whole layer; each family lives in its own source file.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The other libraries of the family call the whole layer: visible outside its shared library,
// whereas the libraries are built with hidden visibility.
#pragma GCC visibility push(default)
namespace vos {

// ---------------------------------------------------------------- undefined values
inline constexpr short INDEFS = -32767;
inline constexpr int INDEFI = -2147483647;
inline constexpr float INDEFR = 1.6e38f;
inline constexpr double INDEFD = 1.6e308;
inline bool is_indef(short v) { return v == INDEFS; }
inline bool is_indef(int v) { return v == INDEFI; }
inline bool is_indef(float v) { return v == INDEFR; }
inline bool is_indef(double v) { return v == INDEFD; }

// ---------------------------------------------------------------- errors (error.cpp)
// Raising records the pending error (code below 1 becomes 1, message cut to 1023 characters) and
// throws Error; a trap is a try block that counts itself with TrapGuard.
struct Error : std::runtime_error {
    int code;
    Error(int c, const std::string& m) : std::runtime_error(m), code(c) {}
};

inline constexpr std::size_t kMaxErrorMessage = 1023;

[[noreturn]] void raise_error(int code, std::string_view message);
// The runtime's error for memory exhaustion: code 1, "out of memory" (what a trap records for a
// std::bad_alloc).
inline constexpr std::string_view kOutOfMemory = "out of memory";
[[noreturn]] void raise_out_of_memory();
// Records an error as pending without throwing (used where the runtime posts before acting).
void post_error(int code, std::string_view message);
bool error_pending();
int pending_error_code();
std::string pending_error_message(std::size_t maxch = kMaxErrorMessage);
void clear_error();

// Number of traps currently posted; TrapGuard posts one for its lifetime.  The count is read by
// signal handlers, so it is a lock-free atomic; one thread changes it, so a plain load and store
// suffice (a trap is posted around every call of the C interface: no locked instruction there).
// TrapGuard also notes the thread that posts it (the one making the library's calls) and stops that
// thread for good when another thread has begun to end the process (stop_exit_during_a_call).
namespace detail {
inline std::atomic<int> trap_depth{0};
inline std::atomic<pthread_t> trap_thread{};  // the thread that posted the latest trap (0: none yet)
inline std::atomic<bool> exit_elsewhere{false};  // another thread is ending the process
void wait_for_exit();  // returns only on the thread that ends the process
}  // namespace detail
inline int trap_count() { return detail::trap_depth.load(std::memory_order_relaxed); }
struct TrapGuard {
    TrapGuard() {
        detail::trap_depth.store(trap_count() + 1, std::memory_order_relaxed);
        detail::trap_thread.store(::pthread_self(), std::memory_order_relaxed);
        if (detail::exit_elsewhere.load(std::memory_order_relaxed)) [[unlikely]]
            detail::wait_for_exit();
    }
    ~TrapGuard() { detail::trap_depth.store(trap_count() - 1, std::memory_order_relaxed); }
    TrapGuard(const TrapGuard&) = delete;
    TrapGuard& operator=(const TrapGuard&) = delete;
};
// Runs f inside a trap.  Returns true when an error was raised (it stays pending for the caller to
// read and clear), false when f returned normally.
bool run_trapped(const std::function<void()>& f);
// Run first by every clean-up at exit (status: the exit's).  The library is for one thread; when
// exit() is called on another thread than the one making the library's calls, that thread enters
// no call from then on (it waits for the process to end), and when it is inside one, the process
// ends here at once, as a kill would end it: nothing at exit then touches a table or a work file,
// and no destructor runs under the call.  Otherwise it returns and the clean-up goes on.
void stop_exit_during_a_call(int status);

// ---------------------------------------------------------------- exceptions (except.cpp)
// Exception codes of the runtime; signals of the operating system map onto them (segmentation
// fault, bus error, illegal instruction -> 501; floating-point -> 502; SIGINT, SIGTERM -> 503;
// SIGPIPE -> 504).  A posted handler runs in the signal handler, so it must be async-signal-safe
// and should end the process; if it returns, the signal's default action ends it.
enum ExceptionCode { EXC_ACCESS_VIOLATION = 501, EXC_ARITHMETIC = 502, EXC_INTERRUPT = 503, EXC_IPC = 504 };
using ExceptionHandler = void (*)(int exception_code);
void post_exception_handler(int exception, ExceptionHandler handler);  // nullptr: default action
void reset_interrupts();  // unblocks the signals above
// The operating system's description of the last signal taken: its number (0 when none) and a fixed
// text.  Async-signal-safe.
void last_exception(int& os_code, const char*& os_text);

// ---------------------------------------------------------------- binary files (binfile.cpp)
// Offsets are FileCharOffset: 16-bit chars counted from 1.  A char is two bytes on disk.
using FileCharOffset = std::int64_t;
inline constexpr FileCharOffset kBOF = 1;
inline constexpr FileCharOffset kEOFPosition = -1;  // seek target: end of file
inline constexpr std::int64_t kEOF = -2;  // read result at end of file

enum FileMode { READ_ONLY = 1, READ_WRITE = 2, APPEND = 4, NEW_FILE = 5, TEMP_FILE = 6 };

struct BinaryFile;  // opaque, buffered

// Opening raises error 1 with a message naming the file when it fails.  TEMP_FILE creates a new
// file that is deleted when it is closed (unless kept by keep_on_close).
BinaryFile* open_binary(const std::string& name, FileMode mode);
// A new, uniquely named file made with O_EXCL in dir (host path or logical directory such as "tmp$")
// with a name starting with prefix, open read-write; removed at close unless kept by keep_on_close.
// Make the file that will replace a table in the table's own directory (directory_of).  It counts
// as a work file (work_file_started) until it is renamed over its target or removed at its close.
BinaryFile* open_temp_binary(const std::string& dir, const std::string& prefix);
// Writes back the buffer and closes; a TEMP_FILE is removed.  Raises when the write-back failed.
void close_binary(BinaryFile* f);
// Closes every binary file this process opened and still holds open (run at exit by the
// start-up); files inherited from a parent process through fork are left to the parent.
void close_all_binary_files();
void seek(BinaryFile* f, FileCharOffset offset);
FileCharOffset note(BinaryFile* f);
// Seek to a char offset from 1, or kEOFPosition; seeking past the end and writing leaves zeros between.
// Reads up to nchars chars (2*nchars bytes) at the current offset; returns the chars read, or kEOF
// when the offset is at or past the end.  A trailing odd byte counts as a char padded with zero.
std::int64_t read(BinaryFile* f, void* buf, std::int64_t nchars);
void write(BinaryFile* f, const void* buf, std::int64_t nchars);
// In-place access to a few chars (one cell), for passes of single cells: the bytes of chars
// [offset, offset + nchars) inside the window that holds them (loaded when none does), with no
// copy.  The last window handed out is tried first, so a run of cells in one window costs a
// compare each.  The pointer is valid only until the next call of a binary-file routine on f; the
// current offset is left as it was.
// - read_in_place: nullptr when the range is not wholly inside the file and one window; read then
//   gives the bytes (and the short count of a file that ends inside the range).
// - write_in_place: the bytes as the file holds them (zeros past its end), for the caller to store
//   into; they count as written (the file grows to the range's end) and reach the file when the
//   window moves on, at flush or at close, where a write error is raised.  The room on disk is
//   taken first, as write does, raising its error here.  nullptr when the range crosses a window's
//   end or the file is an APPEND file: write then serves.  Raises on a READ_ONLY file as write does.
// Holds: a caller taking many cells of a few windows (a pass in row order over the columns of a
// table) may keep, between calls, where a window's bytes are, and take the next cells there with
// no call at all while the windows stay as they were.  read_in_place and write_in_place set *hold
// (when given) to the window they used: for reading, its bytes as the file holds them; for
// writing, its bytes from offset on to the end of what the window holds of the file, all counted
// as written (so stores through the hold need no more calls; bytes left as they were are written
// back unchanged).  window_clock changes whenever any window of any file is moved, written back,
// or let go, and with it every hold lapses.
struct WindowHold {
    const BinaryFile* file = nullptr;
    std::uint64_t stamp = 0;  // window_clock when taken
    FileCharOffset lo = 0, hi = 0;  // chars [lo, hi) held
    unsigned char* data = nullptr;  // the bytes of char lo
    std::uint64_t* uses = nullptr;  // the file's clock of window uses (least recent use)
    std::uint64_t* used = nullptr;  // the window's last use
};
extern std::atomic<std::uint64_t> window_clock;
const unsigned char* read_in_place(BinaryFile* f, FileCharOffset offset, std::int64_t nchars,
                                   WindowHold* hold = nullptr);
unsigned char* write_in_place(BinaryFile* f, FileCharOffset offset, std::int64_t nchars, WindowHold* hold = nullptr);
// The bytes of chars [offset, offset + nchars) of f under hold h; null when h does not hold them or
// has lapsed.
inline unsigned char* held_chars(const WindowHold& h, const BinaryFile* f, FileCharOffset offset, std::int64_t nchars) {
    if (h.file != f || offset < h.lo || offset + nchars > h.hi ||
        h.stamp != window_clock.load(std::memory_order_relaxed))
        return nullptr;
    if (*h.used != *h.uses) *h.used = ++*h.uses;  // the clock ticks only when the window in use changes
    return h.data + (offset - h.lo) * 2;
}
// Mapped access, for passes over many cells far apart (one column of many rows): the bytes of
// chars [offset, offset + nchars) seen directly through a shared mapping of the file, which is kept
// from call to call, so a pass copies nothing and touches only the cache lines of its cells.
// The pointer, its bytes, and any bytes stored through it are valid and coherent with read and
// write only until the next call of another binary-file routine on f (map_for_read and
// map_for_write included): take it, use it, then call the file again.
// - map_for_read: nullptr when the range does not lie wholly within the file or the file cannot be
//   mapped; read then gives the bytes (and the short count of a file that ends inside the range).
// - map_for_write: the file first grows to the end of the range (zeros between) and every byte of
//   the range gets its disk blocks, so stores can never meet a full disk.  nullptr when that or the
//   mapping is not possible (no room, a file system that cannot allocate ahead, an APPEND file):
//   write then does the transfer and reports the error.  Raises on a READ_ONLY file as write does.
const unsigned char* map_for_read(BinaryFile* f, FileCharOffset offset, std::int64_t nchars);
unsigned char* map_for_write(BinaryFile* f, FileCharOffset offset, std::int64_t nchars);
// Runs pass(context), a pass through a pointer from map_for_read or map_for_write, guarded: when
// another process cuts the file under it, the pass ends and error 1 is raised ("the file was cut
// short by another process") instead of the process ending with a bus error.  The pass must create
// nothing that needs destroying.  Both routines also raise that error at once when the file is
// already shorter than what was written to it; so does every write that reaches the disk.
void pass_mapped(BinaryFile* f, bool writing, void (*pass)(void*), void* context);
template <class Pass> void pass_mapped(BinaryFile* f, bool writing, Pass&& pass) {
    pass_mapped(
        f, writing, [](void* p) { (*static_cast<std::remove_reference_t<Pass>*>(p))(); }, &pass);
}
// Growth: every write past the file's end first gets its room on disk (reserve_room, in chunks
// ahead of the end), so a full disk or the file-size limit raises error 1 ("Cannot write file
// (name): No space left on device" / "File too large") at the write that grows, with nothing of it
// buffered.  reserve does that for chars [1, end) ahead of a change that will write them.
void reserve(BinaryFile* f, FileCharOffset end);
// Writes chars at offset straight to the file now, whatever the buffer holds (whose copy is kept
// current): a record that must reach the disk after the buffered bytes were flushed.
void write_through(BinaryFile* f, FileCharOffset offset, const void* buf, std::int64_t nchars);
// Makes sure the file open on fd can grow to end bytes: the blocks of bytes [from, end) are
// allocated without changing the file's length, end + ahead asked for first, and where the file
// system cannot allocate ahead, its free space is checked instead (*allocated false).  The end is
// checked against the file-size limit first.  Returns the end now covered (>= end), or -errno
// (EFBIG, ENOSPC, ...) with nothing of it left allocated.
std::int64_t reserve_room(int fd, std::int64_t from, std::int64_t end, std::int64_t ahead, bool* allocated);
// Fills chars [offset, offset + nchars) with copies of pattern (pattern_chars chars, laid from
// offset on) as write would, but lazily: the room on disk is taken now (its errors raised here) and
// the file's size covers the fill at once, while the bytes reach the file only when something first
// needs them (a read or a small write near them, a mapping, write_through, flush, close, another
// open of the file, settle_pending_fills) and never where large writes cover them first.  So a new
// file whose fill is then written over whole is written once.
void fill_later(BinaryFile* f, FileCharOffset offset, const void* pattern, std::int64_t pattern_chars,
                std::int64_t nchars);
// Several fills at once (a new file's column blocks): their room and the file's length are taken
// in one step for all of them.
struct Fill {
    FileCharOffset offset;
    const void* pattern;
    std::int64_t pattern_chars;
    std::int64_t nchars;
};
void fill_later(BinaryFile* f, const std::vector<Fill>& fills);
// Writes the waiting fills of every open binary file on the file called name (before it is read by
// other means, such as copy_file).
void settle_pending_fills(const std::string& name);
// Room past a file's end is given back only when no other open of the file for writing, in this
// process or another, may have reserved it.  Every writer holds a shared lock (flock, which belongs
// to the open file description: a forked child shares its parent's, and no other descriptor's close
// drops it) on its descriptor for as long as the file is open, and a give-back runs only while that
// lock is held exclusively, granted at once.  Two opens of one file in one process hold two locks:
// neither gives back while the other is open.
// lock_for_writing takes the shared lock on fd; with give_back_stale, it first gives back the
// blocks past the file's end when that is allowed (room reserved by a process that did not live to
// give it back: a read-write open of a table does this).  False when the lock could not be had (a
// file system without locks, or a program that holds the file's lock exclusively): the file is
// then written all the same, and gives back no room.
bool lock_for_writing(int fd, bool give_back_stale);
// Runs give_back when fd's lock is granted exclusively at once, then holds the shared lock again;
// false (nothing run) when another writer holds the lock.
bool give_back_when_alone(int fd, const std::function<void()>& give_back);
// Gives back the blocks of the regular file open on fd allocated past its end, whoever reserved
// them: only for a caller that holds the file's lock exclusively (give_back_when_alone).
void give_back_blocks_past_end(int fd);
void flush(BinaryFile* f);
// Whether bytes written to f are still buffered, not yet in the file (fills left for later are not
// such bytes).
bool holds_unwritten(BinaryFile* f);
std::int64_t file_size_chars(BinaryFile* f);
std::int64_t buffer_size_chars(BinaryFile* f);
void set_buffer_size(BinaryFile* f, std::int64_t nchars);
void advise_sequential(BinaryFile* f, bool sequential);
const std::string& file_name(BinaryFile* f);  // host path
// The file's absolute host path, resolved when it was opened: a later change of directory does
// not move it.
const std::string& file_path(BinaryFile* f);
// Closes f writing nothing of what it holds (a table left in the middle of a change at exit is
// left as a crash would leave it); a temporary file is removed.  A file another process opened
// (inherited through fork) is only released.
void abandon_binary(BinaryFile* f);
// A TEMP_FILE that must outlive its close (it was renamed over a table) is kept.
void keep_on_close(BinaryFile* f);
// The opposite: the file is removed when it is closed (a temporary table reopened after a rebuild).
void delete_on_close(BinaryFile* f);
// Whether the open made the file (a regular file that did not exist before): only such a file may
// be removed when its creation fails.
bool made_by_open(BinaryFile* f);
// The device and inode of the file open on f (from its descriptor, not its name); false when
// they cannot be had.
bool open_file_identity(BinaryFile* f, std::uint64_t& dev, std::uint64_t& ino);

// ---------------------------------------------------------------- memory in large pages (pages.cpp)
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Anonymous private memory of `bytes` bytes starting on a kLargePage boundary, with protection prot
// (PROT_NONE: address space only, no memory reserved; otherwise hinted for large pages); null when
// the system refuses.  Given back with munmap(p, bytes).
void* map_large_pages(std::size_t bytes, int prot);

// ---------------------------------------------------------------- file system (fsys.cpp)
// Names may hold logical directories (ldir$rest); every routine expands them.
bool file_exists(const std::string& name);
// Reads at most n bytes from the start of a regular file (logical directories expanded); returns the
// bytes read (fewer at the end of the file), or -1 when the file cannot be opened as a regular file.
std::int64_t read_file_head(const std::string& name, void* buf, std::size_t n);
void delete_file(const std::string& name);  // raises when it fails
void rename_file(const std::string& from, const std::string& to);  // one rename(2), raises
// Copies a file's bytes over a target through a hidden file beside it (as replace_with below: the
// target is replaced whole or left as it was); raises.
void copy_file(const std::string& from, const std::string& to);
// The host path of a name (logical directory expanded) made absolute against the current
// directory, so that it designates the same file after a change of directory.  Unchanged when it is
// absolute already or the current directory cannot be told.
std::string absolute_path(const std::string& name);
// Unique new file created with O_EXCL in directory dir (a host path or logical name such as
// "tmp$"), name starting with prefix; returns its host path.  The file exists, empty, afterwards.
std::string make_temp_file(const std::string& dir, const std::string& prefix);
// Directory part of a host path ("" for the current directory), with a trailing '/'.
std::string directory_of(const std::string& path);
// The directory of a host path without a trailing '/' ("." for a bare name, "/" for the root), and
// its last component.
std::string parent_of(const std::string& path);
std::string base_of(const std::string& path);
// The path a name finally designates, symbolic links followed by hand (a dangling link gives the
// file a write through it would create), as the replacement of a file follows them.
std::string follow_links(std::string path);

// ---------------------------------------------------------------- replacing files (replace.cpp)
// A file is replaced whole: the new contents go to a work file (make_file_beside), which
// replace_with syncs, gives the old file's permission bits, renames over the old file and then
// syncs the directory.  A crash or a failed write leaves the old file or the new one, whole.
// Where a rename would change what the name is or needs a right that writing would not (directory
// not writable, sticky, more than one link, work file in the temporary directory), the finished
// contents are written into the existing file in place instead.  Paths that are not regular files
// are never replaced: callers write them straight through (is_regular_or_new).  shown is the name
// messages give for the output (default: target); no message names a work file.
// The host path a name finally designates: logical directory expanded, symbolic links followed
// (a dangling link gives the file a write through it would create), directory made real (a held
// directory's name is kept: it leads to the directory the file was opened in).
std::string replacement_target(const std::string& name);
// Whether a host path is a regular file or does not exist yet (what may be replaced).
bool is_regular_or_new(const std::string& path);
// Whether the directory a name would be created in exists.
bool directory_exists(const std::string& name);
// A new, empty work file named prefix + kWorkMark + host and pid + 6 characters + suffix, in
// target's directory or, where that may not be written, the temporary directory; returns its host
// path.  It is locked and noted as this process's work file (work_file_started) until it is
// renamed over its target or discarded.  Raises error 1 when target exists and may not be
// written, or no work file can be made.
std::string make_file_beside(const std::string& target, const std::string& prefix, const std::string& suffix = "",
                             const std::string& shown = "");
// Makes temp's contents target's: by a rename (temp synced, target's permission bits kept; a new
// target: 0666 less the umask) when temp lies in target's directory or in a work directory made
// beside target, or written in place where a rename must not be used.  On a failure temp is
// removed and error 1 raised; before the in-place write target is untouched.
void replace_with(const std::string& temp, const std::string& target, const std::string& shown = "");
// Removes a file made by make_file_beside that will not replace anything ("" is ignored).
void discard_file(const std::string& temp);
// A new, private work directory (named, locked and noted as a work file), for a writer that must
// create the new file itself under a name of its choosing; returns its host path.  Raises error 1.
std::string make_dir_beside(const std::string& target, const std::string& prefix, const std::string& shown = "");
// Removes such a directory with the files in it, through a descriptor ("" is ignored).
void discard_dir(const std::string& dir);
// Removes the work files and directories in dir that no process holds any more: only hidden entries
// whose names carry kWorkMark, owned by this user, regular files or directories, and not locked.
// Entries are opened without following links and removed through descriptors.
void sweep_work_files(const std::string& dir);
// Removes what the directory open on dirfd holds and this user owns, through descriptors and never
// following a link (subdirectories a few levels deep).  Async-signal-safe.
void empty_directory(int dirfd);
// message with every occurrence of a work file's path replaced by the name of the output.
std::string rename_in_message(const std::string& message, const std::string& work, const std::string& name);

// ---------------------------------------------------------------- held directories (held_dir.cpp)
// The directory a table's file was opened in (for a symbolic link: the directory of the file the
// link finally names), held open until release_place, and a name leading through it to the file:
// it keeps leading there after a change of directory, a rename or replacement of the directory's
// path, and whatever the path's length.  Where the system gives no such name (no /proc), the name
// is the absolute path, as resolved at open.  shown is the name messages give instead of it: no
// raised error ever shows a name handed out here (show_held_names).
struct HeldPlace {
    int dir = -1;  // the held directory's descriptor, -1 when the place is only a name
    std::string name;  // the host name of the file
};
HeldPlace hold_place(const std::string& name, const std::string& shown);
void release_place(HeldPlace& place);  // an empty place is ignored
// Whether dir (with or without a trailing '/') is a held directory's own name.
bool is_held_directory(const std::string& dir);
// Raises error 1 when name leads through a held directory that it no longer reaches (its
// descriptor was closed behind the library's back, or /proc was unmounted): before anything changes.
void check_held(const std::string& name, const std::string& shown = "");
// message with the names leading through held directories replaced by the names callers gave.
std::string show_held_names(std::string_view message);

// ---------------------------------------------------------------- work files (work_files.cpp)
// The files and directories of changes in progress, each owned by the process that made it: made
// beside a target (started), gone when renamed over it or discarded (ended).  A work file made by
// make_file_beside or make_dir_beside carries kWorkMark in its name and is held under a shared
// flock(2) on locked_fd (open with O_CLOEXEC, kept by the list and closed when the work ends): the
// lock, not the name, tells a sweep that its maker still runs.  A process that ends in the middle
// of a change removes its own (discard_work_files); a forked child leaves its parent's alone and
// drops its inherited references to their locks (never unlocking them).
inline constexpr const char* kWorkMark = "~mirnwork~";
void work_file_started(const std::string& path, int locked_fd = -1);
void work_dir_started(const std::string& dir, int locked_fd = -1);
void work_file_ended(const std::string& path);  // a file or a directory; unknown paths are ignored
// The lock of the work file path (a file of this process about to be renamed over by the file
// open on fd) passes to that file, so that the name stays locked.  Not a work file: nothing.
void work_file_moved_onto(const std::string& path, int fd);
// The locked descriptor of this process's work directory dir, or -1.
int work_dir_descriptor(const std::string& dir);
// Whether the file open on fd is one of this process's work files (known by device and inode):
// nobody else writes it, so the room past its end is this process's to give back.
bool is_own_work_file(int fd);
void discard_work_files();
// Holds the process's signals for its lifetime: a work file is made and noted, and the list of work
// files changed, with signals held, so that an exit from a handler never meets a work file the list
// does not know nor a list half changed.
struct SignalsHeld {
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;  // the caller's signal mask
};

// ---------------------------------------------------------------- environment (env.cpp)
// Runtime environment: set statements of zzsetenv.def files first, then the process environment.
void env_set(const std::string& name, const std::string& value);
bool env_find(const std::string& name, std::string& value);
std::string env_get(const std::string& name);  // "" when unset
void env_reset();
// Reads "set name = value" statements; raises on a file that cannot be opened.
void env_scan_file(const std::string& name);
// Expands a logical directory prefix "ldir$rest" (recursively); "tmp$" defaults to $TMPDIR or /tmp/.
// A name without '$', or with an unknown logical directory, is returned unchanged.
std::string expand_vfn(const std::string& name);

// ---------------------------------------------------------------- text streams (textio.cpp)
struct TextStream;  // opaque
// Standard channels: 1 command input, 2 command output, 3 STDIN, 4 STDOUT, 5 STDERR, 6 STDGRAPH,
// 7 STDIMAGE, 8 STDPLOT, 9 process control.  STDGRAPH, STDIMAGE, STDPLOT and 9 have no device in a
// host task: reading them gives end of file, writing to them discards.
enum StandardChannel {
    CLIN = 1,
    CLOUT = 2,
    STDIN_CH = 3,
    STDOUT_CH = 4,
    STDERR_CH = 5,
    STDGRAPH_CH = 6,
    STDIMAGE_CH = 7,
    STDPLOT_CH = 8,
    PSIOCTRL_CH = 9
};
// Names STDIN, STDOUT, STDERR, STDGRAPH, STDIMAGE, STDPLOT are the standard streams (closing one
// only flushes it).  Modes: READ_ONLY, READ_WRITE, APPEND, NEW_FILE (truncates), TEMP_FILE (made
// with O_EXCL, removed at close).  Write errors are raised at put_text, flush_text or close_text.
TextStream* open_text(const std::string& name, FileMode mode);
TextStream* open_string(const std::string& text);  // reads the text; close with close_text
void close_text(TextStream* t);
// Reads one line (newline kept, as the runtime's getline does) of at most maxch characters; returns
// false at end of file.
bool get_line(TextStream* t, std::string& line, std::size_t maxch = 1023);
void put_text(TextStream* t, std::string_view s);
void flush_text(TextStream* t);
void cancel_output(TextStream* t);
TextStream* std_stream(int channel);  // StandardChannel 1..9
bool is_standard_stream_name(const std::string& name);
void flush_all_text();  // flushes every output stream of the process
// Sends a standard channel to a file (READ_ONLY, NEW_FILE or APPEND); STDIN, STDOUT and STDERR keep
// their C stream, so everything written through stdout or stderr follows.
void redirect_stream(int channel, const std::string& file, FileMode mode);
void mark_redirected(int channel, bool redirected);
bool is_redirected(int channel);

// ---------------------------------------------------------------- formatted output (fmtio.cpp)
// One argument of format(): the type matters because each type has its own undefined value.
struct FmtArg {
    enum Kind { SHORT, INT, LONG, REAL, DOUBLE, BOOL, STRING, CHAR } kind;
    long long i = 0;
    double d = 0;
    std::string s;
    FmtArg(short v) : kind(SHORT), i(v) {}
    FmtArg(int v) : kind(INT), i(v) {}
    FmtArg(long v) : kind(LONG), i(v) {}
    FmtArg(long long v) : kind(LONG), i(v) {}
    FmtArg(float v) : kind(REAL), d(v) {}
    FmtArg(double v) : kind(DOUBLE), d(v) {}
    FmtArg(bool v) : kind(BOOL), i(v) {}
    FmtArg(const char* v) : kind(STRING), s(v ? v : "") {}
    FmtArg(std::string v) : kind(STRING), s(std::move(v)) {}
    FmtArg(std::string_view v) : kind(STRING), s(v) {}
    static FmtArg character(int c) {
        FmtArg a(0);
        a.kind = CHAR;
        a.i = c;
        return a;
    }
};
// printf-like: %d %u %x %X %o %f %e %E %g %G %s %c with the flags - 0 + blank #, widths and
// precisions; %b ("yes"/"no"); %h and %m sexagesimal (h:mm:ss.s and m:ss.s, the precision counting
// the decimals of the last field); %Nt tabs to column N; %%.  Undefined short/int/real/double print
// "INDEF" in the field; a text argument under a numeric conversion (such as "INDEFI" under %11d) is
// printed as text in the field; doubles under %d/%x are rounded.  The format may come from a file:
// anything that is not a conversion of these is copied as text, a missing argument prints nothing.
std::string format(std::string_view fmt, std::initializer_list<FmtArg> args);

// ---------------------------------------------------------------- scanning (scan.cpp)
// Each returns the number of characters consumed from s starting at ip (0-based; ip is advanced),
// 0 when no number is there.  Leading blanks are skipped.  Accepts e/E/d/D exponents, sexagesimal
// a:b:c and "INDEF" (giving the type's undefined value).
int ctod(std::string_view s, std::size_t& ip, double& value);
int ctoi(std::string_view s, std::size_t& ip, int& value);
int ctol(std::string_view s, std::size_t& ip, long long& value);
// Word reader: skips blanks/tabs, reads a quoted word ("..." or '...', without its quotes, up to the
// next unescaped quote or the line end) or a run of characters up to a blank, tab, newline or the
// end.  Backslash escapes \n \t \r \f \b \\ \" \' \# \<blank> and octal \ooo are converted;
// a backslash before any other character is kept.  Returns the characters the word took in the
// text (quotes included, leading blanks not), 0 when no word is left; ip ends just after the word.
int ctowrd(std::string_view s, std::size_t& ip, std::string& word, std::size_t maxch = 1023);
// The value of the backslash escape whose first character is s[i] (the one after the backslash):
// the escapes above, octal with up to three digits; i is advanced past it.  Any other character
// is its own value with known set false.
int escape_value(std::string_view s, std::size_t& i, bool& known);
// Token reader: blanks and tabs skipped; "..." a TOK_STRING without its quotes; '...' or a backslash
// escape a TOK_CHARCON; a digit, or + - . before a digit, a TOK_NUMBER (as ctod's decimal form);
// a letter an identifier over letters, digits, $ . _; a run of ! # % & * + - / < = > ? @ ^ ` | ~
// (or one starting with $ . _) a TOK_OPERATOR; each of ( ) , : ; [ ] { } a TOK_PUNCTUATION.
enum TokenKind {
    TOK_EOS,
    TOK_NEWLINE,
    TOK_NUMBER,
    TOK_OPERATOR,
    TOK_PUNCTUATION,
    TOK_STRING,
    TOK_CHARCON,
    TOK_IDENTIFIER,
    TOK_UNKNOWN
};
TokenKind ctotok(std::string_view s, std::size_t& ip, std::string& token, std::size_t maxch = 1023);
// Dictionary lookup by unique abbreviation.  dict is "|a|b|c|" style (first char is the separator);
// returns the 1-based index, 0 when not found or ambiguous; the full word is put in `full`.  An exact
// match wins over longer entries it abbreviates; case counts; blanks around the word are ignored.
int strdic(std::string_view word, std::string& full, std::string_view dict);

// ---------------------------------------------------------------- patterns (pattern.cpp)
// The runtime's pattern syntax: ^ $ anchors, ? any character, * closure of the previous element,
// [abc] [^a-z] character classes, \ escape, {..} case-insensitive group.  Returns the 1-based index
// one past the end of the match, 0 for no match.
// A malformed pattern (unclosed [ or {, unbalanced }, reversed range) matches nothing.
int pattern_match(std::string_view text, std::string_view pattern);
bool pattern_is_valid(std::string_view pattern);
// A shell-style wildcard (* ? [..]) turned into the runtime's pattern, anchored at both ends: * runs
// of any characters, ? one character, [..] copied; \x kept as an escape; ^ and $ made ordinary;
// braces keep the matcher's case-insensitive meaning.
std::string wildcard_to_pattern(std::string_view wildcard);

// ---------------------------------------------------------------- sorting (sort.cpp)
// Sorts v in place with a three-way comparison (negative, 0, positive); equal entries keep their
// order.
void qsort_indices(std::vector<int>& v, const std::function<int(int, int)>& compare);

// ---------------------------------------------------------------- Char16String packing (chars.cpp)
// In files two 8-bit characters share one 16-bit char: text is stored as its bytes, padded with a
// zero byte to a whole number of chars.  Packing copies at most nchars*2 bytes, zero-filled.
void pack_chars(std::string_view text, void* dest, std::int64_t nchars);
std::string unpack_chars(const void* src, std::int64_t nchars);  // stops at the first zero byte

}  // namespace vos
#pragma GCC visibility pop
