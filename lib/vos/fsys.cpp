// File-system operations on names that may hold logical directories.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vos.h"

namespace vos {
namespace {

std::string errno_text() { return std::strerror(errno); }

// The directory part of a path with a trailing '/', or "" for the current directory.
std::string as_directory(const std::string& dir) {
    if (dir.empty()) return {};
    std::string d = expand_vfn(dir);
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

}  // namespace

bool file_exists(const std::string& name) {
    if (name.empty()) return false;
    struct stat st {};
    return ::stat(expand_vfn(name).c_str(), &st) == 0;
}

std::int64_t read_file_head(const std::string& name, void* buf, std::size_t n) {
    // Not blocking: a FIFO opens at once and is not read, nor is a device (their head is empty).
    int fd = ::open(expand_vfn(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    // A directory opens but refuses the read: it is no file.
    std::size_t got = 0;
    bool directory = false;
    while (got < n) {
        ssize_t k = ::read(fd, static_cast<char*>(buf) + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EISDIR && got == 0) directory = true;
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    ::close(fd);
    return directory ? -1 : static_cast<std::int64_t>(got);
}

void delete_file(const std::string& name) {
    if (::unlink(expand_vfn(name).c_str()) != 0) raise_error(1, "Cannot delete file (" + name + "): " + errno_text());
}

void rename_file(const std::string& from, const std::string& to) {
    if (::rename(expand_vfn(from).c_str(), expand_vfn(to).c_str()) != 0)
        raise_error(1, "Cannot rename file (" + from + ") to (" + to + "): " + errno_text());
}

std::string absolute_path(const std::string& name) {
    std::string path = expand_vfn(name);
    if (path.empty() || path[0] == '/') return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return path;
    std::string dir = cwd;
    std::free(cwd);
    if (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    return dir.back() == '/' ? dir + path : dir + "/" + path;
}

void copy_file(const std::string& from, const std::string& to) {
    const std::string src = expand_vfn(from);
    settle_pending_fills(from);
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) raise_error(1, "Cannot open file (" + from + "): " + errno_text());
    // The copy goes to a work file and replaces the target whole (replace_with: synced, the
    // target's mode kept, a symbolic link's file replaced), so a failed copy leaves the old target
    // as it was and no work file behind.  A target that is not a regular file (a device, a pipe) is
    // written straight through, as a plain write would.
    const std::string dest = expand_vfn(to);
    const bool through = !is_regular_or_new(dest);
    std::string target, tmp;
    // The target's directory is held for the copy, so that its work file and rename are made there
    // whatever the length of its path.
    struct Held {
        HeldPlace place;
        ~Held() { release_place(place); }
    } held;
    try {
        if (!through) {
            held.place = hold_place(to, to);
            target = replacement_target(held.place.name);
            tmp = make_file_beside(target, ".cpy", "", to);
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    int out = ::open(through ? dest.c_str() : tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    std::string failure;
    if (out < 0) failure = "Cannot open file (" + to + "): " + errno_text();
    std::vector<char> buf(256 * 1024);
    while (failure.empty()) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = "Cannot read file (" + from + "): " + errno_text();
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n && failure.empty();) {
            ssize_t k = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (k < 0) {
                if (errno == EINTR) continue;
                failure = "Cannot write file (" + to + "): " + errno_text();
            } else {
                done += k;
            }
        }
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && failure.empty()) failure = "Cannot write file (" + to + "): " + errno_text();
    if (!failure.empty()) {
        discard_file(tmp);
        raise_error(1, failure);
    }
    if (!through) replace_with(tmp, target, to);
}

std::string make_temp_file(const std::string& dir, const std::string& prefix) {
    std::string path = as_directory(dir) + prefix + "XXXXXX";
    std::vector<char> templ(path.begin(), path.end());
    templ.push_back('\0');
    int fd = ::mkstemp(templ.data());
    if (fd < 0) raise_error(1, "Cannot make a temporary file (" + path + "): " + errno_text());
    ::close(fd);
    return std::string(templ.data());
}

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

std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), PATH_MAX);
        if (n <= 0) break;
        std::string link(buf.data(), static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : parent_of(path) + "/" + link;
    }
    return path;
}

std::string directory_of(const std::string& path) {
    std::size_t k = path.find_last_of("/$");
    if (k == std::string::npos) return {};
    return path.substr(0, k + 1);
}

}  // namespace vos
