// Runtime start-up of a host task.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tbtables.h"
#include "zbind_internal.h"

namespace zbind {

extern bool g_recovery_posted;  // error_bridge.cpp

namespace {

// How this program is started: always as a host task of the operating system.
constexpr bool kNativeTask = false;
constexpr bool kHostTaskBuild = true;

bool g_irafinit = false;  // zbind_irafinit
int g_shutdown_stage = 0;
bool g_cleanup_registered = false;

void write_stderr(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t k = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (k <= 0) break;
        done += static_cast<std::size_t>(k);
    }
}

// The runtime's file clean-up: run at exit and when an error escapes every trap.  Tables still
// open are closed first, in the normal way, while their files are open.
void file_cleanup() {
    tbl::close_all_tables();
    vos::close_all_binary_files();
    vos::flush_all_text();
}

// An error that no trap caught ends the process with the bridge's no-handler text.
[[noreturn]] void on_uncaught() {
    int code = 1;
    std::string message = "unknown error";
    try {
        if (auto e = std::current_exception()) std::rethrow_exception(e);
    } catch (const vos::Error& e) {
        code = e.code;
        message = e.what();
    } catch (const std::exception& e) { message = e.what(); } catch (...) {
    }
    try {
        file_cleanup();
    } catch (...) {}
    write_stderr("IRAF error: " + message + " (" + std::to_string(code) +
                 ")\nNo user-posted exception handler!  Aborting...\n");
    ::_exit(255);
}

// The default on-entry routine: go on with the start-up.
int default_onentry(int /*process_type*/, const std::string& /*bkgfile*/, const std::string& /*command*/) { return 0; }

void scan_setenv(const std::string& name) {
    if (vos::run_trapped([&] { vos::env_scan_file(name); })) vos::clear_error();  // a bad file is ignored
}

}  // namespace

bool irafinit_called() { return g_irafinit; }

void irinit(const std::string& command, int process_type) {
    g_shutdown_stage = 0;
    vos::TextStream* command_stream = nullptr;
    try {
        zbindih();
        if (process_type == 1) std::signal(SIGINT, SIG_IGN);
        vos::clear_error();
        if (!g_cleanup_registered) {
            g_cleanup_registered = true;
            ::on_exit(
                [](int status, void*) {
                    vos::stop_exit_during_a_call(status);
                    try {
                        file_cleanup();
                    } catch (...) {}
                },
                nullptr);
        }
        for (int ch = vos::CLIN; ch <= vos::PSIOCTRL_CH; ++ch) vos::std_stream(ch);
        if (process_type == kHostTask) {
            std::string host;
            if (vos::file_exists("zzsetenv.def")) scan_setenv("zzsetenv.def");
            else if (vos::env_find("host", host) && vos::file_exists("host$hlib/zzsetenv.def"))
                scan_setenv("host$hlib/zzsetenv.def");
        }
        // From here on an error that escapes every trap ends the process through on_uncaught.
        std::set_terminate(on_uncaught);
        g_recovery_posted = true;
        if (process_type == 1) {
            vos::redirect_stream(vos::STDOUT_CH, "/dev/null", vos::APPEND);
            vos::redirect_stream(vos::STDERR_CH, "/dev/null", vos::APPEND);
        }
        if (default_onentry(process_type, "", command) == 1) {
            vos::flush_all_text();
            return;
        }
        // The command stream: the rest of a non-empty command, else the standard input, which is
        // read only when the command asks for a continuation line.
        std::size_t k = command.find_first_not_of(" \t\n");
        std::string first_line = command;
        if (k != std::string::npos) {
            std::size_t nl = command.find('\n', k);
            first_line = command.substr(0, nl == std::string::npos ? std::string::npos : nl + 1);
            command_stream = vos::open_string(nl == std::string::npos ? std::string() : command.substr(nl + 1));
        } else {
            command_stream = vos::std_stream(vos::STDIN_CH);
        }
        g_shutdown_stage = 3;
        syssct(command_stream, first_line);
        vos::flush_text(vos::std_stream(vos::CLOUT));
        if (k != std::string::npos) vos::close_text(command_stream);
    } catch (const vos::Error& e) {
        write_stderr(std::string("PANIC: fatal error during process startup: ") + e.what() + "\n");
        ::_exit(255);
    }
}

}  // namespace zbind

extern "C" void c_irafinit(void) {
    zbind::g_irafinit = true;
    if constexpr (!zbind::kNativeTask && !zbind::kHostTaskBuild) {
        std::fputs("Program must be compiled either as IRAF native task or a host operating system task.\n", stdout);
        std::fflush(stdout);
        ::_exit(255);
    }
    if constexpr (zbind::kNativeTask) return;
    zbind::irinit("", zbind::kHostTask);
}
