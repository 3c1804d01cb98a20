// Held directories: the directory a table's file was opened in, kept open for the table's life, so
// that every later rewrite of the file (a rebuild, a text write-back, a FITS change on a copy, their
// work files and renames) happens in that directory whatever becomes of its path: a change of the
// current directory, a directory renamed or replaced by another of the same name, or a path longer
// than the system or the FITS library takes.  The names handed out lead through the descriptor
// ("/proc/self/fd/<n>/<base>"), so code that works on names (the replacement helpers, the FITS
// library) works on the file that was opened; they are short, and never shown in a message: every
// raised error names the table as the caller gave it instead (show_held_names).  Tables opened by
// the same name share one descriptor while it is still the same directory (device and inode).
// Where /proc does not lead to the descriptor, the place is the absolute path made at the open, a
// name like any other.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vos.h"

namespace vos {
namespace {

constexpr std::string_view kFdDir = "/proc/self/fd/";

struct HeldDirectory {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    int users = 0;
    std::string key;  // the absolute form of the name it was held for
    std::string prefix;  // "/proc/self/fd/<n>/"
    std::string shown_dir;  // the directory part of the name the first holder gave
};

struct ShownPlace {
    std::string name;  // the name handed out
    std::string shown;  // the name the caller gave
};

// Never destroyed: tables are closed at exit, after static destructors may have run.
std::vector<HeldDirectory>& held_dirs() {
    static std::vector<HeldDirectory>& dirs = *new std::vector<HeldDirectory>;
    return dirs;
}
std::vector<ShownPlace>& shown_places() {
    static std::vector<ShownPlace>& places = *new std::vector<ShownPlace>;
    return places;
}

bool same(const struct stat& st, const HeldDirectory& d) { return st.st_dev == d.dev && st.st_ino == d.ino; }

// Whether the held directory's descriptor is still the directory taken, and /proc leads to it.
bool reachable(const HeldDirectory& d) {
    struct stat st {};
    if (::fstat(d.fd, &st) != 0 || !same(st, d)) return false;
    const std::string via = d.prefix.substr(0, d.prefix.size() - 1);
    return ::stat(via.c_str(), &st) == 0 && same(st, d);
}

HeldDirectory* held_by_prefix(std::string_view name) {
    if (name.compare(0, kFdDir.size(), kFdDir) != 0) return nullptr;
    for (HeldDirectory& d : held_dirs())
        if (name.compare(0, d.prefix.size(), d.prefix) == 0) return &d;
    return nullptr;
}

// The held directory for the directory open on fd (taken over, or closed when one is held
// already for the same name), or nullptr when /proc does not lead to it.  Tables share a held
// directory only when they were opened by the same name: the FITS library shares one open file
// between names that are equal, and tells apart those that are not (a link and its target), as it
// did when the names were absolute paths.
HeldDirectory* take(int fd, const std::string& key, const std::string& shown_dir) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    for (HeldDirectory& d : held_dirs()) {
        if (d.key == key && same(st, d) && reachable(d)) {
            ::close(fd);
            ++d.users;
            return &d;
        }
    }
    HeldDirectory d;
    d.fd = fd;
    d.dev = st.st_dev;
    d.ino = st.st_ino;
    d.users = 1;
    d.key = key;
    d.prefix = std::string(kFdDir) + std::to_string(fd) + "/";
    d.shown_dir = shown_dir;
    if (!reachable(d)) {
        ::close(fd);
        return nullptr;
    }
    held_dirs().push_back(d);
    return &held_dirs().back();
}

void let_go(int fd) {
    std::vector<HeldDirectory>& dirs = held_dirs();
    for (auto it = dirs.begin(); it != dirs.end(); ++it) {
        if (it->fd != fd) continue;
        if (--it->users == 0) {
            ::close(it->fd);
            dirs.erase(it);
        }
        return;
    }
}

void forget_shown(const std::string& name) {
    std::vector<ShownPlace>& places = shown_places();
    for (auto it = places.begin(); it != places.end(); ++it) {
        if (it->name == name) {
            places.erase(it);
            return;
        }
    }
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

HeldPlace hold_place(const std::string& name, const std::string& shown) {
    HeldPlace place;
    const std::string given = expand_vfn(name);
    const std::string path = follow_links(given);
    const std::string base = base_of(path);
    if (!base.empty() && base != "." && base != "..") {
        const int fd = ::open(parent_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const std::string shown_dir = directory_of(shown);
        if (fd >= 0) {
            if (HeldDirectory* d = take(fd, absolute_path(given), shown_dir)) {
                place.dir = d->fd;
                place.name = d->prefix + base;
            }
        }
    }
    if (place.dir < 0) place.name = absolute_path(path);
    shown_places().push_back({place.name, shown});
    return place;
}

void release_place(HeldPlace& place) {
    if (place.name.empty()) return;
    forget_shown(place.name);
    if (place.dir >= 0) let_go(place.dir);
    place = HeldPlace{};
}

bool is_held_directory(const std::string& dir) {
    std::string with_slash = dir;
    if (with_slash.empty() || with_slash.back() != '/') with_slash += '/';
    const HeldDirectory* d = held_by_prefix(with_slash);
    return d != nullptr && d->prefix == with_slash;
}

void check_held(const std::string& name, const std::string& shown) {
    const HeldDirectory* d = held_by_prefix(name);
    if (d == nullptr || reachable(*d)) return;
    raise_error(1, "Cannot open file (" + (shown.empty() ? show_held_names(name) : shown) +
                       "): its directory can no longer be reached");
}

std::string show_held_names(std::string_view message) {
    std::string text(message);
    if (shown_places().empty() || text.find('/') == std::string::npos) return text;
    // Longest names first, so that a name is never replaced inside a longer one.
    std::vector<const ShownPlace*> places;
    for (const ShownPlace& p : shown_places()) places.push_back(&p);
    std::sort(places.begin(), places.end(),
              [](const ShownPlace* a, const ShownPlace* b) { return a->name.size() > b->name.size(); });
    for (const ShownPlace* p : places) replace_all(text, p->name, p->shown);
    // Other names through a held directory (work files beside a table) show the table's directory.
    for (const HeldDirectory& d : held_dirs()) replace_all(text, d.prefix, d.shown_dir);
    return text;
}

}  // namespace vos
