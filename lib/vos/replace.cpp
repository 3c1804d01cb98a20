// Replacing a file whole: the new contents are written to a new file beside the one they replace,
// which is synced to disk, given the old file's permission bits and renamed over it; the directory
// is synced after the rename.  A crash or a failed write leaves the old file or the new one under
// the name, never an empty or partial one.  Symbolic links are followed, so a link keeps pointing
// at the file it names and that file is what gets replaced.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // The directory in its real form, so that the new file lands on the file system of the target.
    if (char* real = ::realpath(parent_of(path).c_str(), nullptr)) {
        std::string dir = real;
        std::free(real);
        path = (dir == "/" ? dir : dir + "/") + base_of(path);
    }
    return path;
}

std::string make_file_beside(const std::string& target, const std::string& prefix, const std::string& suffix) {
    std::string templ = parent_of(target) + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) raise_error(1, "Cannot make a file beside (" + target + "): " + errno_text());
    ::close(fd);
    work_file_started(buf.data());
    return std::string(buf.data());
}

void replace_with(const std::string& temp, const std::string& target) {
    std::string failure;
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure = "Cannot open file (" + temp + "): " + errno_text();
    } else {
        // The new file takes the old one's permission bits and, where allowed, its owner; a new
        // target gets the usual permissions of a new file.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0) {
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
        if (::fsync(fd) != 0) failure = "Cannot write file (" + target + "): " + errno_text();
        ::close(fd);
    }
    if (failure.empty() && ::rename(temp.c_str(), target.c_str()) != 0)
        failure = "Cannot rename file (" + temp + ") to (" + target + "): " + errno_text();
    work_file_ended(temp);
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        raise_error(1, failure);
    }
    if (!sync_directory(parent_of(target)))
        raise_error(1, "Cannot sync directory (" + parent_of(target) + "): " + errno_text());
}

void discard_file(const std::string& temp) {
    if (!temp.empty()) ::unlink(temp.c_str());
    work_file_ended(temp);
}

std::string make_dir_beside(const std::string& target, const std::string& prefix) {
    std::string templ = parent_of(target) + "/" + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) raise_error(1, "Cannot make a directory beside (" + target + "): " + errno_text());
    work_dir_started(buf.data());
    return std::string(buf.data());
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

}  // namespace vos
