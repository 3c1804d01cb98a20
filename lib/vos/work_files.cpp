// Work files in progress: the new files and directories a change makes beside a table (the new
// contents of a replacement, a rebuilt table, a copy) from the moment they are made until they are
// renamed over their target or discarded.  The list keeps, for each, the process that made it and
// the descriptor that holds its lock (what the guarantees rest on: see replace.cpp).
// - A process that ends in the middle of a change (exit() called from a signal handler, or from an
//   error handler inside a library call) removes its own on its way out, as the change itself would
//   have on a failure.  That clean-up allocates nothing and removes through descriptors and the
//   names this process made; the list is only changed with signals held, so a handler never meets
//   it half changed.
// - A forked child never removes its parent's entries, and at the fork it closes its inherited
//   copies of their locked descriptors: a flock belongs to the open file description, so closing a
//   copy leaves the parent's lock in force (an unlock would release it), and the parent's work does
//   not stay locked after the parent is gone.  exec closes them anyway (O_CLOEXEC).
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vos.h"

namespace vos {

SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

namespace {

struct WorkFile {
    std::string path;
    bool directory = false;
    pid_t owner = 0;
    int fd = -1;  // holds the lock; -1 when none (or, in a child, the parent's)
    bool ended = false;  // removed at exit
};

// Never destroyed: it is walked at exit, after static destructors may have run.
std::vector<WorkFile>& work_files() {
    static std::vector<WorkFile>& files = *new std::vector<WorkFile>;
    return files;
}

// In a forked child: the parent's locks are the parent's; only the child's copies are closed.
void drop_inherited_locks() {
    const pid_t self = ::getpid();
    for (WorkFile& w : work_files()) {
        if (w.owner == self || w.fd < 0) continue;
        ::close(w.fd);
        w.fd = -1;
    }
}

void note(const std::string& path, bool directory, int fd) {
    static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, drop_inherited_locks) == 0; }();
    (void)registered;
    if (path.empty()) {
        if (fd >= 0) ::close(fd);
        return;
    }
    SignalsHeld held;
    work_files().push_back(WorkFile{path, directory, ::getpid(), fd});
}

WorkFile* find_own(const std::string& path) {
    std::vector<WorkFile>& files = work_files();
    const pid_t self = ::getpid();
    for (std::size_t k = files.size(); k-- > 0;)
        if (files[k].path == path && files[k].owner == self && !files[k].ended) return &files[k];
    return nullptr;
}

}  // namespace

void work_file_started(const std::string& path, int locked_fd) { note(path, false, locked_fd); }

void work_dir_started(const std::string& dir, int locked_fd) { note(dir, true, locked_fd); }

void work_file_ended(const std::string& path) {
    SignalsHeld held;
    std::vector<WorkFile>& files = work_files();
    for (std::size_t k = files.size(); k-- > 0;) {
        if (files[k].path == path) {
            if (files[k].fd >= 0) ::close(files[k].fd);
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    }
}

namespace {
// The live work file of this process that is the file st describes (known by its locked
// descriptor, not by a name: the name it is reached by may lead through a held directory).
WorkFile* own_work_file(const struct stat& st) {
    const pid_t self = ::getpid();
    for (WorkFile& w : work_files()) {
        struct stat ws {};
        if (w.owner == self && !w.ended && !w.directory && w.fd >= 0 && ::fstat(w.fd, &ws) == 0 &&
            ws.st_dev == st.st_dev && ws.st_ino == st.st_ino)
            return &w;
    }
    return nullptr;
}
}  // namespace

void work_file_moved_onto(const std::string& path, int fd) {
    SignalsHeld held;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    WorkFile* w = own_work_file(st);
    if (!w) return;
    const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock < 0) return;
    (void)::flock(lock, LOCK_SH | LOCK_NB);  // shared with fd's own lock as a work file
    ::close(w->fd);
    w->fd = lock;
}

bool is_own_work_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && own_work_file(st) != nullptr;
}

int work_dir_descriptor(const std::string& dir) {
    const WorkFile* w = find_own(dir);
    return w && w->directory ? w->fd : -1;
}

void discard_work_files() {
    SignalsHeld held;
    const pid_t self = ::getpid();
    for (WorkFile& w : work_files()) {
        if (w.owner != self || w.ended) continue;
        // Removed while still locked, so that no sweep of another process meets it half removed.
        if (w.directory) {
            if (w.fd >= 0) empty_directory(w.fd);
            ::rmdir(w.path.c_str());
        } else {
            ::unlink(w.path.c_str());
        }
        if (w.fd >= 0) ::close(w.fd);
        w.fd = -1;
        w.ended = true;
    }
}

}  // namespace vos
