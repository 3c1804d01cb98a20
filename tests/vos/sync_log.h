// Records the fsync and rename calls of the process while a SyncLog is alive, so a test can check
// that a file was synced before it was renamed over another and its directory after.  Defines
// fsync and rename for the whole test program: include it in one source file per program only.
#pragma once

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace synclog {

inline std::mutex lock;
inline bool recording = false;
inline std::vector<std::string> events;  // "fsync <path>" and "rename <from> <to>"

inline std::string fd_path(int fd) {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, PATH_MAX);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "?";
}

// A name with its directory in real form (a name that leads through a directory descriptor, as
// the library's do, shows the directory's path), so renames compare with the paths fsync shows.
inline std::string real_name(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return name;
    char buf[PATH_MAX + 1];
    if (::realpath(name.substr(0, slash).c_str(), buf) == nullptr) return name;
    return std::string(buf) + name.substr(slash);
}

inline void note(const std::string& event) {
    std::lock_guard<std::mutex> g(lock);
    if (recording) events.push_back(event);
}

struct SyncLog {
    SyncLog() {
        std::lock_guard<std::mutex> g(lock);
        events.clear();
        recording = true;
    }
    ~SyncLog() {
        std::lock_guard<std::mutex> g(lock);
        recording = false;
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
    // Index of the first event equal to e, or -1.
    int find(const std::string& e) {
        auto v = take();
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == e) return static_cast<int>(i);
        return -1;
    }
    // Index of the first rename onto target, or -1; its source is put in from.
    int find_rename_onto(const std::string& target, std::string& from) {
        auto v = take();
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string tail = " " + target;
            if (v[i].rfind("rename ", 0) == 0 && v[i].size() > tail.size() &&
                v[i].compare(v[i].size() - tail.size(), tail.size(), tail) == 0) {
                from = v[i].substr(7, v[i].size() - 7 - tail.size());
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Checks the durable replacement of target: the file renamed onto it was synced before the
    // rename and the directory dir was synced after it.  Returns "" or what is wrong.
    std::string check_replacement(const std::string& target, const std::string& dir) {
        std::string from;
        int r = find_rename_onto(target, from);
        if (r < 0) return "no rename onto " + target;
        auto v = take();
        bool file_synced = false, dir_synced = false;
        for (int i = 0; i < r; ++i) file_synced |= v[i] == "fsync " + from;
        for (std::size_t i = r + 1; i < v.size(); ++i) dir_synced |= v[i] == "fsync " + dir;
        if (!file_synced) return from + " not synced before its rename";
        if (!dir_synced) return dir + " not synced after the rename";
        return "";
    }
};

}  // namespace synclog

extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fsync"));
    synclog::note("fsync " + synclog::fd_path(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    using Fn = int (*)(const char*, const char*);
    static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "rename"));
    synclog::note("rename " + synclog::real_name(from) + " " + synclog::real_name(to));
    return real(from, to);
}
