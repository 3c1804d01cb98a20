// Exceptions: signals of the operating system turned into the runtime's exception codes and handed
// to the handler posted for that code.  Everything reached from the signal handler is
// async-signal-safe.
#include <csignal>
#include <cstring>

#include "vos.h"

namespace vos {
namespace {

struct SignalInfo {
    int signo;
    int exception;
    const char* text;
};

const SignalInfo kSignals[] = {
    {SIGSEGV, EXC_ACCESS_VIOLATION, "Segmentation violation"},
    {SIGBUS, EXC_ACCESS_VIOLATION, "Bus error"},
    {SIGILL, EXC_ACCESS_VIOLATION, "Illegal instruction"},
    {SIGFPE, EXC_ARITHMETIC, "Floating point exception"},
    {SIGINT, EXC_INTERRUPT, "Interrupt"},
    {SIGTERM, EXC_INTERRUPT, "Termination request"},
    {SIGPIPE, EXC_IPC, "Broken pipe"},
};

ExceptionHandler g_handlers[4] = {nullptr, nullptr, nullptr, nullptr};  // 501..504
volatile std::sig_atomic_t g_last_signal = 0;

const SignalInfo* info_of(int signo) {
    for (const auto& s : kSignals)
        if (s.signo == signo) return &s;
    return nullptr;
}

void on_signal(int signo) {
    g_last_signal = signo;
    const SignalInfo* info = info_of(signo);
    int code = info ? info->exception : 0;
    ExceptionHandler h =
        (code >= EXC_ACCESS_VIOLATION && code <= EXC_IPC) ? g_handlers[code - EXC_ACCESS_VIOLATION] : nullptr;
    if (h) h(code);
    // No handler, or a handler that returned: end the way the signal would have ended the process.
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

// A stack of its own for the handler, so that a stack overflow still ends with the handler's text.
void use_alternate_stack() {
    static bool done = false;
    if (done) return;
    done = true;
    static char stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = sizeof stack;
    sigaltstack(&ss, nullptr);
}

}  // namespace

void post_exception_handler(int exception, ExceptionHandler handler) {
    if (exception < EXC_ACCESS_VIOLATION || exception > EXC_IPC) raise_error(1, "unknown exception code");
    use_alternate_stack();
    g_handlers[exception - EXC_ACCESS_VIOLATION] = handler;
    for (const auto& s : kSignals) {
        if (s.exception != exception) continue;
        struct sigaction sa {};
        sa.sa_handler = handler ? on_signal : SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
        sigaction(s.signo, &sa, nullptr);
    }
}

void reset_interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const auto& s : kSignals) sigaddset(&set, s.signo);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void last_exception(int& os_code, const char*& os_text) {
    const int signo = g_last_signal;
    const SignalInfo* info = info_of(signo);
    os_code = info ? signo : 0;
    os_text = info ? info->text : "";
}

}  // namespace vos
