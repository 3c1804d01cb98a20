// Replacing a file whole: the new contents are written to a work file, made beside the one they
// replace where its directory allows (else in the temporary directory), synced, given the old
// file's permission bits and renamed over it; the directory is synced after the rename.  A crash
// or a failed write leaves the old file or the new one under the name, never a partial one.
// Symbolic links are followed, so a link keeps pointing at the file it names.
//
// A rename must not change what the name is, nor need more than writing the file would: an
// existing output the caller may not write is refused before any work, and where the rename is
// not possible or would cut a hard link (directory not writable, sticky directory, more than one
// link, work file in another directory) the finished contents are written into the existing file
// in place instead.  Only that last copy is not crash-safe.  A path that is not a regular file
// (a device, a pipe) is never replaced: callers write such outputs straight through.
//
// Work files are named prefix + host + "." + pid + "." + 6 characters, and each new one first
// sweeps its directory of the work files of this host's processes that no longer run.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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

std::string parent_of(const std::string& path) {
    std::size_t k = path.find_last_of('/');
    if (k == std::string::npos) return ".";
    if (k == 0) return "/";
    return path.substr(0, k);
}

std::string base_of(const std::string& path) {
    std::size_t k = path.find_last_of('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

// The prefixes the library's work files and directories are made with: only such names are swept.
constexpr const char* kWorkPrefixes[] = {".cpy", ".fitstbl.", ".texttbl.", ".tbl", ".mkparttab."};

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

// The pid of this host's process that made the work entry `name`, or 0 when it is none of ours.
pid_t owner_of(const std::string& name) {
    for (const char* prefix : kWorkPrefixes) {
        const std::string p = prefix;
        if (name.compare(0, p.size(), p) != 0) continue;
        const std::string rest = name.substr(p.size());
        const std::string& host = host_tag();
        if (rest.compare(0, host.size(), host) != 0 || rest.size() <= host.size() || rest[host.size()] != '.') continue;
        std::size_t at = host.size() + 1, end = at;
        while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
        if (end == at || end - at > 9 || end >= rest.size() || rest[end] != '.' || rest.size() < end + 7) continue;
        return static_cast<pid_t>(std::atol(rest.substr(at, end - at).c_str()));
    }
    return 0;
}

void remove_tree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) discard_dir(path);
    else if (S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

// The directory a work file for target goes in, with a unique name made there by make (which
// returns false and sets errno when it cannot).  Beside target where its directory lets us, else
// in the temporary directory.  shown names the output in messages.
template <class Make> std::string make_work(const std::string& target, const std::string& prefix,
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
        std::string templ = dir + "/" + prefix + work_tag() + "XXXXXX" + suffix;
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (make(buf.data(), static_cast<int>(suffix.size()))) return std::string(buf.data());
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
    std::string path = expand_vfn(name);
    // Follow links by hand so that a dangling link gives the file a write would create.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), PATH_MAX);
        if (n <= 0) break;
        std::string link(buf.data(), static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : parent_of(path) + "/" + link;
    }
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

namespace {

// Holds the process's signals while a work file is made and noted: an exit called from a handler
// removes the work files noted, so none may exist unnoted.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace

std::string make_file_beside(const std::string& target, const std::string& prefix, const std::string& suffix,
                             const std::string& shown) {
    SignalsHeld held;
    std::string work =
        make_work(target, prefix, suffix, shown.empty() ? target : shown, [](char* templ, int suffix_len) {
            int fd = ::mkostemps(templ, suffix_len, O_CLOEXEC);
            if (fd < 0) return false;
            ::close(fd);
            return true;
        });
    work_file_started(work);
    return work;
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
    if (exists && (parent_of(temp) != parent_of(target) || !rename_keeps_name(target, st))) {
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
    std::string work = make_work(target, prefix, "", shown.empty() ? target : shown,
                                 [](char* templ, int) { return ::mkdtemp(templ) != nullptr; });
    work_dir_started(work);
    return work;
}

void discard_dir(const std::string& dir) {
    if (dir.empty()) return;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ::unlink((dir + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(dir.c_str());
    work_file_ended(dir);
}

void sweep_work_files(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') continue;
        const pid_t pid = owner_of(e->d_name);
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(dir + "/" + e->d_name);
    }
    ::closedir(d);
    for (const std::string& path : stale) remove_tree(path);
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
