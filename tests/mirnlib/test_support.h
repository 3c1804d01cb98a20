// Shared by the tools-library tests: a fresh temporary directory per test, small files, and
// running code or a program in a child process to see its exit status and its output.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"

extern char** environ;

namespace testsupport {

using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string slurp(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// Runs body in a forked child with its standard output and error captured.  The child exits 0
// when body returns.  Environment settings are made in the child only.
inline Outcome run_child(const std::function<void()>& body, const std::map<std::string, std::string>& env = {}) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    Outcome o;
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    o.out = slurp(out);
    o.err = slurp(err);
    std::fclose(out);
    std::fclose(err);
    return o;
}

// Runs a program with arguments in a directory, with environment variables set and removed.
inline Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory = "", const std::map<std::string, std::string>& env = {},
                           const std::vector<std::string>& unset = {}) {
    return run_child([&] {
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        for (const std::string& k : unset) unsetenv(k.c_str());
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    });
}

}  // namespace testsupport
