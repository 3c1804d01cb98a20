// Work files in progress: the new files and directories a change makes beside a table (the new
// contents of a replacement, a rebuilt table, a copy) from the moment they are made until they are
// renamed over their target or discarded.  A process that ends in the middle of a change (exit()
// called from a signal handler, or from an error handler inside a library call) removes them on
// its way out, as the change itself would have on a failure.  Each entry belongs to the process
// that made it: a forked child never removes its parent's.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vos.h"

namespace vos {
namespace {

struct WorkFile {
    std::string path;
    bool directory = false;
    pid_t owner = 0;
};

// Never destroyed: it is walked at exit, after static destructors may have run.
std::vector<WorkFile>& work_files() {
    static std::vector<WorkFile>& files = *new std::vector<WorkFile>;
    return files;
}

void note(const std::string& path, bool directory) {
    if (!path.empty()) work_files().push_back(WorkFile{path, directory, ::getpid()});
}

}  // namespace

void work_file_started(const std::string& path) { note(path, false); }

void work_dir_started(const std::string& dir) { note(dir, true); }

void work_file_ended(const std::string& path) {
    std::vector<WorkFile>& files = work_files();
    for (std::size_t k = files.size(); k-- > 0;) {
        if (files[k].path == path) {
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    }
}

void discard_work_files() {
    std::vector<WorkFile>& files = work_files();
    const pid_t self = ::getpid();
    for (std::size_t k = files.size(); k-- > 0;) {
        if (files[k].owner != self) continue;
        const WorkFile w = files[k];
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(k));
        if (w.directory) discard_dir(w.path);
        else ::unlink(w.path.c_str());
        k = std::min(k, files.size());
    }
}

}  // namespace vos
