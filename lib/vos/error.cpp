// Errors of the runtime: the pending error (code and message), raising, traps and their count.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "vos.h"

namespace vos {
namespace {

struct PendingError {
    bool pending = false;
    int code = 0;
    std::string message;
};

// Never destroyed: the closing of tables at exit runs after static destructors may have run, and
// still raises and records errors.
PendingError& pending_state() {
    static PendingError& state = *new PendingError;
    return state;
}

// The thread that began to end the process while another made the library's calls.
std::atomic<pthread_t>& exit_thread() {
    static std::atomic<pthread_t> thread{};
    return thread;
}

void record(int code, std::string_view message) {
    PendingError& e = pending_state();
    e.pending = true;
    e.code = code < 1 ? 1 : code;
    // No message shows a name that leads through a held directory: the caller's name stands for it.
    try {
        const std::string shown = show_held_names(message);
        e.message.assign(std::string_view(shown).substr(0, kMaxErrorMessage));
    } catch (const std::bad_alloc&) { e.message.assign(message.substr(0, kMaxErrorMessage)); }
}

}  // namespace

[[noreturn]] void raise_error(int code, std::string_view message) {
    record(code, message);
    const PendingError& e = pending_state();
    throw Error(e.code, e.message);
}

[[noreturn]] void raise_out_of_memory() { raise_error(1, kOutOfMemory); }

void post_error(int code, std::string_view message) { record(code, message); }

bool error_pending() { return pending_state().pending; }

int pending_error_code() { return pending_state().pending ? pending_state().code : 0; }

std::string pending_error_message(std::size_t maxch) {
    const PendingError& e = pending_state();
    if (!e.pending) return {};
    return e.message.substr(0, maxch);
}

void clear_error() {
    PendingError& e = pending_state();
    e.pending = false;
    e.code = 0;
    e.message.clear();
}

namespace detail {
void wait_for_exit() {
    if (::pthread_equal(exit_thread().load(), ::pthread_self())) return;
    // Stopped outside any call; signals go to the other threads.
    trap_depth.store(trap_depth.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) ::pause();
}
}  // namespace detail

void stop_exit_during_a_call(int status) {
    const pthread_t self = ::pthread_self();
    const pthread_t caller = detail::trap_thread.load();
    if (::pthread_equal(caller, pthread_t{}) || ::pthread_equal(caller, self)) return;
    if (!detail::exit_elsewhere.load()) {
        exit_thread().store(self);
        detail::exit_elsewhere.store(true);
        // A call that began before the thread could see that has counted itself by now.
        ::usleep(2000);
    }
    if (trap_count() == 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

bool run_trapped(const std::function<void()>& f) {
    TrapGuard trap;
    try {
        f();
        return false;
    } catch (const Error& e) {
        // The pending record normally holds this error already; an Error thrown directly (not
        // through raise_error) is recorded here so the caller always finds it.
        if (!error_pending() || pending_error_code() != e.code ||
            pending_state().message != std::string_view(e.what()).substr(0, kMaxErrorMessage))
            record(e.code, e.what());
        return true;
    } catch (const std::bad_alloc&) {
        record(1, kOutOfMemory);
        return true;
    } catch (const std::exception& e) {
        record(1, e.what());
        return true;
    }
}

}  // namespace vos
