// Runs a benchmark's job program as a fresh process and reads what it prints: "seconds S",
// "before_close S" and, for reads, a "checksum ..." line; pins a driver (and so every process it
// starts) to one processor; and the loop the fresh-process drivers share: per kind of table a
// write and a read, project and peer alternating, medians reported.
#pragma once

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_report.h"

extern char** environ;

namespace bench {

struct RunResult {
    double seconds = 0;
    double before_close = 0;
    std::string checksum;
    long peak_kib = 0;  // the process's own peak resident memory, when it prints "peak_kib N"
};

// On these virtual machines processors differ in speed by up to 1.5x: both sides of a pair must
// run on the same one, or the order of the pair decides the ratio.  Pins the calling process to
// the processor it runs on; the processes it starts inherit the pinning.
inline void pin_to_one_processor() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) == 0) std::printf("(every process pinned to processor %d)\n", cpu);
}

// Runs argv (argv[0] the program) and parses what it prints.  Ends the benchmark when it fails.
inline RunResult run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        std::fprintf(stderr, "failed: %s\n", line.c_str());
        std::exit(1);
    }
    RunResult r;
    std::sscanf(text.c_str(), "seconds %lf before_close %lf", &r.seconds, &r.before_close);
    const std::size_t at = text.find("checksum ");
    if (at != std::string::npos) r.checksum = text.substr(at, text.find('\n', at) - at);
    const std::size_t peak = text.find("peak_kib ");
    if (peak != std::string::npos) r.peak_kib = std::atol(text.c_str() + peak + 9);
    return r;
}

// exe mode kind file rows; a write first removes the file.
inline RunResult run_job(const char* exe, const char* mode, const char* kind, const std::string& file, long rows) {
    if (mode[0] == 'w') std::filesystem::remove(file);
    return run_program({exe, mode, kind, file, std::to_string(rows)});
}

// One kind of table a fresh-process driver runs: the job programs' kind argument, the file suffix,
// what the report calls it, the peer, the goals of the write and of the read.
struct FreshKind {
    const char* name;
    const char* suffix;
    const char* label;
    const char* peer;
    double write_goal;
    double read_goal;
};

// The programs a driver alternates and how its report rows read.  same_files, when set, checks the
// two files after the writes (true: they agree).
struct FreshDriver {
    const char* name;  // for messages
    const char* job_exe;  // the project's side
    const char* peer_exe;
    const char* job_note;  // after "<label>, <mode> "
    const char* before_close_note;  // FITS writes reported up to the close as well
    std::function<bool(const std::string& mine, const std::string& theirs)> same_files;
};

// For each kind named in kinds ("col row fits" by default), rounds writes then rounds reads of rows
// rows, project first in even rounds and peer first in odd ones; the reads of both sides must give
// the same checksum.  Returns the exit status: 1 when the two sides disagreed.
inline int run_fresh_driver(const FreshDriver& d, const std::vector<FreshKind>& all, long rows, int rounds,
                            const std::string& kinds) {
    const auto dir = std::filesystem::temp_directory_path() / (std::string(d.name) + "." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int status = 0;
    for (const FreshKind& k : all) {
        if (kinds.find(k.name) == std::string::npos) continue;
        const bool fits = std::string(k.name) == "fits";
        const std::string mine = (dir / (std::string("project") + k.suffix)).string();
        const std::string theirs = (dir / (std::string("peer") + k.suffix)).string();
        for (const char* mode : {"write", "read"}) {
            const bool write = mode[0] == 'w';
            std::vector<double> project, project_before_close, peer, peer_sync;
            std::string project_sum, peer_sum;
            for (int round = 0; round < rounds; ++round) {
                // The reads read the tables the last writes made.
                auto run_project = [&] {
                    RunResult r = run_job(d.job_exe, mode, k.name, mine, rows);
                    project.push_back(r.seconds);
                    project_before_close.push_back(r.before_close);
                    project_sum = r.checksum;
                };
                auto run_peer = [&] {
                    RunResult r = run_job(d.peer_exe, mode, k.name, theirs, rows);
                    peer.push_back(r.seconds);
                    peer_sum = r.checksum;
                };
                // The project syncs a FITS file it wrote: a peer that syncs runs beside.
                const bool with_sync = write && fits;
                auto run_peer_sync = [&] {
                    std::filesystem::remove(theirs);
                    const std::string n = std::to_string(rows);
                    peer_sync.push_back(run_program({d.peer_exe, mode, k.name, theirs, n, "sync"}).seconds);
                };
                if (round % 2 == 0) {
                    run_project();
                    run_peer();
                    if (with_sync) run_peer_sync();
                } else {
                    if (with_sync) run_peer_sync();
                    run_peer();
                    run_project();
                }
            }
            if (write && !fits && d.same_files && !d.same_files(mine, theirs)) {
                std::fprintf(stderr, "%s: %s: the files' data bytes differ\n", d.name, k.name);
                status = 1;
            }
            if (!write && project_sum != peer_sum) {
                std::fprintf(stderr, "%s: %s reads differ: project %s, peer %s\n", d.name, k.name, project_sum.c_str(),
                             peer_sum.c_str());
                status = 1;
            }
            const std::string job = std::string(k.label) + ", " + mode + " " + d.job_note;
            const double goal = write ? k.write_goal : k.read_goal;
            report(job.c_str(), median(project), k.peer, median(peer), goal);
            // A FITS file is synced to disk and checked at its close; the peer's close does neither.
            if (write && fits) {
                const std::string synced = std::string(k.label) + ", write, peer syncing";
                const std::string peer_synced = std::string(k.peer) + " + fsync";
                report(synced.c_str(), median(project), peer_synced.c_str(), median(peer_sync), goal);
                const std::string before = std::string(k.label) + ", write " + d.before_close_note;
                report(before.c_str(), median(project_before_close), k.peer, median(peer), goal);
            }
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}

}  // namespace bench
