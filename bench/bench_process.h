// Runs a benchmark's job program as a fresh process and reads what it prints: "seconds S",
// "before_close S" and, for reads, a "checksum ..." line.  Shared by the fresh-process drivers.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace bench {

struct RunResult {
    double seconds = 0;
    double before_close = 0;
    std::string checksum;
};

// exe mode kind file rows; a write first removes the file.  Ends the benchmark when the job fails.
inline RunResult run_job(const char* exe, const char* mode, const char* kind, const std::string& file, long rows) {
    const std::string rows_text = std::to_string(rows);
    if (mode[0] == 'w') std::filesystem::remove(file);
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {exe, mode, kind, file.c_str(), rows_text.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", exe);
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
        std::fprintf(stderr, "%s %s %s failed\n", exe, mode, kind);
        std::exit(1);
    }
    RunResult r;
    std::sscanf(text.c_str(), "seconds %lf before_close %lf", &r.seconds, &r.before_close);
    const std::size_t at = text.find("checksum ");
    if (at != std::string::npos) r.checksum = text.substr(at, text.find('\n', at) - at);
    return r;
}

}  // namespace bench
