// Replacing a file whole, and the work files that takes.  What is guaranteed, and where:
// - Old or new.  The new contents go to a work file beside the target (make_file_beside, or a file
//   of a work directory from make_dir_beside), which replace_with syncs, gives the old file's
//   permission bits and renames over it, then syncs the directory.  A crash, a kill or a failed
//   write leaves the old file or the new one under the name, never a partial one.  Symbolic links
//   are followed, so a link keeps pointing at the file it names.  A rename must not change what
//   the name is, nor need more than writing the file would: an existing output the caller may not
//   write is refused before any work (make_work), and where the rename is not possible or would
//   cut a hard link (directory not writable, sticky directory, more than one link, work file in
//   the temporary directory) the finished contents are written into the existing file in place
//   (write_in_place).  Only that copy is not crash-safe.  A path that is not a regular file (a
//   device, a pipe) is never replaced: callers write such outputs straight through.
// - Nothing removed that is not ours.  A work file is named prefix + kWorkMark + host + "." + pid
//   + "." + 6 characters (host and pid only for people reading a listing), and its maker holds a
//   shared flock on it for as long as the work lives (the list of work_files.cpp keeps the
//   descriptor; the lock vanishes with the process, in any PID namespace).  A maker locks its new
//   entry and then checks that the name still leads to it (make_work: a sweep may have taken it
//   before the lock; then it makes another).  Each new work file first sweeps its directory
//   (sweep_work_files): only hidden, marked regular files and directories of this user that it can
//   lock exclusively at once are removed, each opened without following links, checked to be the
//   entry looked at, and removed through descriptors (unlinkat) while the lock is held.
// - Room reserved past a file's end is never given back here: binfile.cpp does that at a
//   read-write open.
// - Signals and fork.  Work files are made and noted, and the list changed, with signals held
//   (SignalsHeld), so an exit from a handler (discard_work_files) knows every one; that clean-up
//   allocates nothing and removes through the names this process made and the descriptors it
//   holds (empty_directory is async-signal-safe).  A forked child never removes its parent's work
//   files and never unlocks them (work_files.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vos.h"

namespace vos {
namespace {

std::string errno_text() { return std::strerror(errno); }

// This host's name as it goes into work file names: letters, digits and '-' only.
const std::string& host_tag() {
    static const std::string tag = [] {
        char buf[256] = "";
        if (::gethostname(buf, sizeof buf - 1) != 0) buf[0] = '\0';
        std::string t;
        for (const char* p = buf; *p && t.size() < 32; ++p)
            t += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '-');
        return t.empty() ? std::string("host") : t;
    }();
    return tag;
}

std::string work_tag() { return host_tag() + "." + std::to_string(::getpid()) + "."; }

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Calls f(name) for each entry of the directory open on fd, from its start; async-signal-safe.
template <class F> void each_entry(int fd, F f) {
    alignas(8) char buf[4096];
    if (::lseek(fd, 0, SEEK_SET) != 0) return;
    for (;;) {
        const ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
            at += e->d_reclen;
            f(e->d_name);
        }
    }
}

bool dot_or_dotdot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void empty_below(int dirfd, int depth) {
    const uid_t me = ::geteuid();
    // Entries removed while the directory is read may hide others from that reading: again until
    // a reading removes nothing.
    for (int pass = 0; pass < 8; ++pass) {
        bool removed = false;
        each_entry(dirfd, [&](const char* name) {
            struct stat st {};
            if (dot_or_dotdot(name) || ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me) return;
            if (S_ISDIR(st.st_mode)) {
                if (depth <= 0) return;
                const int sub = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) return;
                struct stat got {};
                if (::fstat(sub, &got) == 0 && same_entry(got, st)) empty_below(sub, depth - 1);
                ::close(sub);
                if (::unlinkat(dirfd, name, AT_REMOVEDIR) == 0) removed = true;
            } else if (::unlinkat(dirfd, name, 0) == 0) {
                removed = true;
            }
        });
        if (!removed) return;
    }
}

// Removes the entry name of the directory open on dirfd when it is a stale work file or directory
// of this user: a regular file or directory (never a link, a pipe, a device) that no process
// holds locked.  It is opened without following links, and removed only while locked here and
// still under its name.
void remove_if_stale(int dirfd, const char* name) {
    struct stat st {};
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) return;
    const bool directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISREG(st.st_mode)) return;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (directory ? O_DIRECTORY : 0);
    int fd = ::openat(dirfd, name, O_RDONLY | flags);
    if (fd < 0 && errno == EACCES && !directory) fd = ::openat(dirfd, name, O_WRONLY | flags);
    if (fd < 0) return;
    struct stat got {};
    struct stat now {};
    if (::fstat(fd, &got) == 0 && same_entry(got, st) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirfd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_entry(now, got)) {
        if (directory) empty_below(fd, 4);
        ::unlinkat(dirfd, name, directory ? AT_REMOVEDIR : 0);
    }
    ::close(fd);
}

// The entry just made at path and open on fd, locked shared for as long as the work lives: true
// when it is ours once locked.  A sweep in another process may have taken it before the lock (its
// lock refuses ours: that sweep removes it) or removed it already (the name then leads elsewhere or
// nowhere).  Where the file system has no such locks, no sweep can take one there either.
bool lock_new_entry(int fd, const char* path) {
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    struct stat got {};
    struct stat named {};
    return ::fstat(fd, &got) == 0 && ::lstat(path, &named) == 0 && same_entry(got, named) && got.st_uid == ::geteuid();
}

struct WorkEntry {
    std::string path;
    int fd = -1;  // open on it, locked
};

// A new work entry for target, made by make (which returns a descriptor open on it, -1 with errno
// set when it cannot, -2 when it is gone already), locked: beside target where its directory lets
// us, else in the temporary directory.  shown names the output in messages.
template <class Make> WorkEntry make_work(const std::string& target, const std::string& prefix,
                                          const std::string& suffix, const std::string& shown, Make make) {
    // An existing output the caller may not write is refused, as opening it for writing would be.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        raise_error(1, "Cannot open file (" + shown + "): " + errno_text());
    std::string dirs[2] = {parent_of(target), expand_vfn("tmp$")};
    if (!dirs[1].empty() && dirs[1].size() > 1 && dirs[1].back() == '/') dirs[1].pop_back();
    int first_errno = 0;
    for (const std::string& dir : dirs) {
        sweep_work_files(dir);
        const std::string templ = dir + "/" + prefix + kWorkMark + work_tag() + "XXXXXX" + suffix;
        int fd = -1;
        for (int tries = 0; tries < 100 && fd < 0; ++tries) {
            std::vector<char> buf(templ.begin(), templ.end());
            buf.push_back('\0');
            fd = make(buf.data(), static_cast<int>(suffix.size()));
            if (fd == -1) break;
            if (fd >= 0 && lock_new_entry(fd, buf.data())) return WorkEntry{std::string(buf.data()), fd};
            if (fd >= 0) ::close(fd);
            fd = -1;  // taken by a sweep before it was locked: another one
        }
        if (first_errno == 0) first_errno = errno;
        // Only a directory we may not write sends the work elsewhere; a missing one is an error.
        if (errno != EACCES && errno != EPERM && errno != EROFS) break;
    }
    errno = first_errno;
    raise_error(1, "Cannot write file (" + shown + "): " + errno_text());
}

// Syncs a directory so that a rename inside it survives a crash.  File systems that cannot sync a
// directory (EINVAL) have nothing to sync.
bool sync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// Whether renaming a file of the same directory over target (status st) keeps what the name is
// and is allowed: the directory writable, not sticky against us, and target's only link.
bool rename_keeps_name(const std::string& target, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return false;
    const std::string dir = parent_of(target);
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat d {};
    if (::stat(dir.c_str(), &d) != 0) return false;
    const uid_t me = ::geteuid();
    if ((d.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && d.st_uid != me) return false;
    return true;
}

// Writes the contents of the open file `in` into target in place: room first (so a full disk
// stops it before the old contents change), then the bytes, the length, and a sync.
std::string write_in_place(int in, const std::string& target, const std::string& shown) {
    struct stat src {};
    if (::fstat(in, &src) != 0) return "Cannot write file (" + shown + "): " + errno_text();
    int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) return "Cannot open file (" + shown + "): " + errno_text();
    struct stat st {};
    const bool regular = ::fstat(out, &st) == 0 && S_ISREG(st.st_mode);
    std::string failure;
    if (regular) {
        const std::int64_t got = reserve_room(out, st.st_size, src.st_size, 0, nullptr);
        if (got < 0) {
            errno = static_cast<int>(-got);
            failure = "Cannot write file (" + shown + "): " + errno_text();
        }
    }
    std::vector<char> buf(256 * 1024);
    off_t at = 0;
    while (failure.empty()) {
        ssize_t n = ::pread(in, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = "Cannot read file (" + shown + "): " + errno_text();
        if (n <= 0) break;
        for (ssize_t done = 0; done < n && failure.empty();) {
            ssize_t k = regular ? ::pwrite(out, buf.data() + done, static_cast<std::size_t>(n - done), at + done)
                                : ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (k < 0 && errno == EINTR) continue;
            if (k < 0) failure = "Cannot write file (" + shown + "): " + errno_text();
            else done += k;
        }
        at += n;
    }
    if (failure.empty() && regular && (::ftruncate(out, at) != 0 || ::fsync(out) != 0))
        failure = "Cannot write file (" + shown + "): " + errno_text();
    if (::close(out) != 0 && failure.empty()) failure = "Cannot write file (" + shown + "): " + errno_text();
    return failure;
}

}  // namespace

std::string replacement_target(const std::string& name) {
    std::string path = follow_links(expand_vfn(name));
    // The directory in its real form, so that the new file lands on the file system of the target;
    // a held directory stays the one the table was opened in, whatever its path is now.
    check_held(path);
    if (is_held_directory(parent_of(path))) return path;
    if (char* real = ::realpath(parent_of(path).c_str(), nullptr)) {
        std::string dir = real;
        std::free(real);
        path = (dir == "/" ? dir : dir + "/") + base_of(path);
    }
    return path;
}

bool is_regular_or_new(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

bool directory_exists(const std::string& path) {
    struct stat st {};
    return ::stat(parent_of(expand_vfn(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string make_file_beside(const std::string& target, const std::string& prefix, const std::string& suffix,
                             const std::string& shown) {
    SignalsHeld held;
    const WorkEntry work =
        make_work(target, prefix, suffix, shown.empty() ? target : shown,
                  [](char* templ, int suffix_len) { return ::mkostemps(templ, suffix_len, O_CLOEXEC); });
    work_file_started(work.path, work.fd);
    return work.path;
}

void replace_with(const std::string& temp, const std::string& target, const std::string& shown_name) {
    const std::string& shown = shown_name.empty() ? target : shown_name;
    // Whatever happens here, temp is no longer a change in progress once this returns.
    struct Ended {
        const std::string& temp;
        ~Ended() { work_file_ended(temp); }
    } ended{temp};
    std::string failure;
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = "Cannot write file (" + shown + "): " + errno_text();
        ::unlink(temp.c_str());
        raise_error(1, failure);
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A rename keeps the file whole only from target's own file system: temp beside target, or in
    // a work directory beside it.
    const std::string temp_dir = parent_of(temp);
    const bool beside = temp_dir == parent_of(target) || (parent_of(temp_dir) == parent_of(target) &&
                                                          base_of(temp_dir).find(kWorkMark) != std::string::npos);
    if (exists && (!beside || !rename_keeps_name(target, st))) {
        // The existing file keeps its name, links, owner and permissions: the contents go into it.
        failure = write_in_place(fd, target, shown);
        ::close(fd);
        ::unlink(temp.c_str());
        if (!failure.empty()) raise_error(1, failure);
        return;
    }
    // The new file takes the old one's permission bits and, where allowed, its owner; a new target
    // gets the usual permissions of a new file.
    if (exists) {
        ::fchmod(fd, st.st_mode & 07777);
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
            if (::fchown(fd, st.st_uid, st.st_gid) == 0) ::fchmod(fd, st.st_mode & 07777);
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    if (::fsync(fd) != 0) failure = "Cannot write file (" + shown + "): " + errno_text();
    // A work file replaced in turn (a saved copy made by copying) stays locked under its name.
    if (failure.empty()) work_file_moved_onto(target, fd);
    if (failure.empty() && ::rename(temp.c_str(), target.c_str()) != 0) {
        if (errno == EXDEV && !exists) {
            // A work file in another file system: the new file is made by copying.
            const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (out < 0) failure = "Cannot write file (" + shown + "): " + errno_text();
            else ::close(out);
            if (failure.empty()) {
                failure = write_in_place(fd, target, shown);
                if (!failure.empty()) ::unlink(target.c_str());
            }
        } else {
            failure = "Cannot write file (" + shown + "): " + errno_text();
        }
        ::unlink(temp.c_str());
    }
    ::close(fd);
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        raise_error(1, failure);
    }
    if (!sync_directory(parent_of(target))) raise_error(1, "Cannot write file (" + shown + "): " + errno_text());
}

void discard_file(const std::string& temp) {
    if (!temp.empty()) ::unlink(temp.c_str());
    work_file_ended(temp);
}

std::string make_dir_beside(const std::string& target, const std::string& prefix, const std::string& shown) {
    SignalsHeld held;
    const WorkEntry work = make_work(target, prefix, "", shown.empty() ? target : shown, [](char* templ, int) {
        if (!::mkdtemp(templ)) return -1;
        const int fd = ::open(templ, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return fd >= 0 ? fd : -2;  // gone already: another one
    });
    work_dir_started(work.path, work.fd);
    return work.path;
}

void empty_directory(int dirfd) { empty_below(dirfd, 4); }

void discard_dir(const std::string& dir) {
    if (dir.empty()) return;
    // Emptied through the descriptor that holds its lock, or one opened now without following a
    // link; only a directory of this user.
    int fd = work_dir_descriptor(dir), opened = -1;
    if (fd < 0) {
        opened = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (opened >= 0 && ::fstat(opened, &st) == 0 && st.st_uid == ::geteuid()) fd = opened;
    }
    if (fd >= 0) empty_directory(fd);
    if (opened >= 0) ::close(opened);
    ::rmdir(dir.c_str());
    work_file_ended(dir);
}

void sweep_work_files(const std::string& dir) {
    // A held directory's own name is a link the library made to the directory it holds: followed.
    const int nofollow = is_held_directory(dir) ? 0 : O_NOFOLLOW;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | nofollow | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> marked;
    each_entry(fd, [&](const char* name) {
        if (name[0] == '.' && std::strstr(name, kWorkMark)) marked.emplace_back(name);
    });
    for (const std::string& name : marked) remove_if_stale(fd, name.c_str());
    ::close(fd);
}

std::string rename_in_message(const std::string& message, const std::string& work, const std::string& name) {
    if (work.empty()) return message;
    std::string out = message;
    // A raised message shows a work file in a held directory as show_held_names gave it.
    for (const std::string& w : {work, show_held_names(work)}) {
        if (w.empty()) continue;
        for (std::size_t at = out.find(w); at != std::string::npos; at = out.find(w, at + name.size()))
            out.replace(at, w.size(), name);
    }
    return out;
}

}  // namespace vos
