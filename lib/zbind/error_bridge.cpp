// The error bridge: the error state of the last table call, the handlers a caller pushes, the
// bridge's own error action and the exception handler.
#include <unistd.h>

#include <cstring>

#include "c_call.h"
#include "zbind_internal.h"

namespace zbind {

// ZbindErrorState.  Plain arrays: the exception handler writes them from a signal handler.  The
// entry points clear the code and message inline (c_call.h).
int zbind_errcode = 0;
char zbind_errmsg[kZbindMsgLen + 1] = "";

namespace {

void (*errhandler[kMaxErrHandlers])(void) = {};
int zbind_errtop = -1;

void copy_message(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0' && n < kZbindMsgLen) {
        zbind_errmsg[n] = text[n];
        ++n;
    }
    zbind_errmsg[n] = '\0';
}

// Async-signal-safe text assembly: no allocation, no stdio.
struct FixedText {
    char buf[2048];
    std::size_t len = 0;
    void add(const char* s) {
        while (*s && len < sizeof buf) buf[len++] = *s++;
    }
    void add_int(int v) {
        char digits[16];
        int n = 0;
        unsigned int u = v < 0 ? 0u - static_cast<unsigned int>(v) : static_cast<unsigned int>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u && n < 15);
        if (v < 0) add("-");
        while (n > 0 && len < sizeof buf) buf[len++] = digits[--n];
    }
    void write_to(int fd) const {
        std::size_t done = 0;
        while (done < len) {
            ssize_t k = ::write(fd, buf + done, len - done);
            if (k <= 0) break;
            done += static_cast<std::size_t>(k);
        }
    }
};

// Writes the fatal text (a trap or the start-up's recovery point posted) or the no-handler text and
// ends the process at once.  Async-signal-safe.
[[noreturn]] void fatal_exit(const char* message, int code, bool trap_posted) {
    FixedText t;
    t.add(trap_posted ? "IRAF fatal error: " : "IRAF error: ");
    t.add(message);
    t.add(" (");
    t.add_int(code);
    t.add(trap_posted ? ")\nAborting...\n" : ")\nNo user-posted exception handler!  Aborting...\n");
    t.write_to(STDERR_FILENO);
    ::_exit(255);
}

void fetch_pending_error() {
    zbind_errcode = vos::pending_error_code();
    copy_message(vos::pending_error_message(kZbindMsgLen).c_str());
}

}  // namespace

// Set by the start-up once its recovery point for the rest of the process is in place.
bool g_recovery_posted = false;

bool run_call(const std::function<void()>& f) { return run_trapped_call(f); }

void ceract(int severity) {
    if (severity == SEV_NONE) {
        vos::clear_error();
        return;
    }
    const bool trapped = vos::trap_count() > 0;
    if (trapped && (severity == SEV_ERROR || severity == SEV_WARNING)) return;  // the trap finds it
    if (trapped || (g_recovery_posted && severity != SEV_WARNING)) {
        fetch_pending_error();
        vos::flush_all_text();
        fatal_exit(zbind_errmsg, zbind_errcode, true);
    }
    if (severity == SEV_WARNING) {
        copy_message(vos::pending_error_message(kZbindMsgLen).c_str());
        FixedText t;
        t.add("IRAF warning: ");
        t.add(zbind_errmsg);
        t.add(" (");
        t.add_int(vos::pending_error_code());
        t.add(")\n");
        vos::flush_all_text();
        t.write_to(STDERR_FILENO);
        return;
    }
    fetch_pending_error();
    vos::flush_all_text();
    fatal_exit(zbind_errmsg, zbind_errcode, false);
}

void zbindxt(int code, const std::string& message, int severity) {
    vos::post_error(code, message);
    if (vos::trap_count() > 0 && severity == SEV_ERROR) return;
    ceract(severity);
}

void zbinder(int code, const std::string& message) {
    const int c = code < 1 ? 1 : code;
    if (vos::error_pending()) {
        if (vos::pending_error_code() == c) return;
        ceract(SEV_FATAL);
    }
    zbindxt(code, message, SEV_ERROR);
    // Only reached with a trap posted: unwind to it.
    throw vos::Error(c, message.substr(0, vos::kMaxErrorMessage));
}

void zbindfl(int code, const std::string& message) {
    zbindxt(code, message, SEV_FATAL);
    ::_exit(255);  // not reached: a fatal error always ends the process
}

void zbindih() {
    vos::post_exception_handler(vos::EXC_ACCESS_VIOLATION, zbindxh);
    vos::post_exception_handler(vos::EXC_INTERRUPT, zbindxh);
    vos::post_exception_handler(vos::EXC_ARITHMETIC, zbindxh);
    vos::post_exception_handler(vos::EXC_IPC, zbindxh);
    vos::reset_interrupts();
}

void zbindxh(int exception_code) {
    // Runs in a signal handler.  Buffered output is not written: _exit drops it, which is what
    // cancelling the standard output and command channels asks for.
    int os_code = 0;
    const char* os_text = "";
    vos::last_exception(os_code, os_text);
    const char* message;
    int code = exception_code;
    switch (exception_code) {
    case vos::EXC_ACCESS_VIOLATION: message = os_code >= 1 ? os_text : "Access violation"; break;
    case vos::EXC_ARITHMETIC: message = os_code >= 1 ? os_text : "Arithmetic exception"; break;
    case vos::EXC_INTERRUPT: message = os_code >= 1 ? os_text : "Keyboard interrupt"; break;
    case vos::EXC_IPC: message = "Write to IPC with no reader"; break;
    default:
        message = "Unknown exception";
        code = -1;
        break;
    }
    if (code < 1) code = 1;
    zbind_errcode = code;
    copy_message(message);
    fatal_exit(zbind_errmsg, code, vos::trap_count() > 0 || g_recovery_posted);
}

void clear_zbinderr() {
    zbind_errcode = 0;
    zbind_errmsg[0] = '\0';
}

void set_zbinderr() {
    const int code = vos::pending_error_code();
    zbind_errcode = code == 0 ? 99 : code;
    copy_message(vos::pending_error_message(kZbindMsgLen).c_str());
    vos::clear_error();
    if (zbind_errtop >= 0 && errhandler[zbind_errtop]) errhandler[zbind_errtop]();
}

}  // namespace zbind

extern "C" {

int c_iraferr(void) { return zbind::zbind_errcode; }

const char* c_iraferrmsg(void) { return zbind::zbind_errmsg; }

int c_pusherr(void (*handler)(void)) {
    if (zbind::zbind_errtop + 1 >= zbind::kMaxErrHandlers) return -1;
    zbind::errhandler[++zbind::zbind_errtop] = handler;
    return zbind::zbind_errtop + 1;
}

int c_poperr(void) {
    if (zbind::zbind_errtop < 0) return -1;
    zbind::errhandler[zbind::zbind_errtop--] = nullptr;
    return zbind::zbind_errtop + 1;
}

}  // extern "C"
