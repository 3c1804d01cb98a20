// The C++ side of the error bridge, the runtime start-up and the host command-line scan of the
// table call interface, for the project's own code (not installed; zbind.h is the callers' part).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "vos.h"
#include "zbind.h"

namespace zbind {

// ---------------------------------------------------------------- error state of the last call
// clear_zbinderr: the first step of every c_ entry point (code 0, empty message).
// set_zbinderr: after the entry point's trap caught an error: takes the runtime's pending error
// (code, 0 stored as 99; message cut to 255 characters), clears it in the runtime, and calls the
// top handler pushed with c_pusherr, if any.
void clear_zbinderr();
void set_zbinderr();

inline constexpr std::size_t kZbindMsgLen = 255;  // zbindmsglen
inline constexpr int kMaxErrHandlers = 32;  // max_err_handlers

// Runs one table call the way every c_ entry point does (the entry points themselves use the
// allocation-free template run_trapped_call of c_call.h): clears the error state, runs f inside a
// trap, and records a trapped error with set_zbinderr.  Returns true when f succeeded.
bool run_call(const std::function<void()>& f);

// Error severities of the bridge's own errors.
enum Severity { SEV_NONE = 0, SEV_FATAL = 1, SEV_ERROR = 2, SEV_WARNING = 3 };

// The bridge's error action: severity 0 clears the pending error; with a trap posted an error or
// warning stays pending for it; a fatal error (or an error with no trap posted) prints its message
// on the standard error and ends the process with status -1 (255); a warning with no trap is printed.
void ceract(int severity);
void zbindxt(int code, const std::string& message, int severity);  // record pending, then act
void zbinder(int code, const std::string& message);  // error raised by the bridge (throws vos::Error)
[[noreturn]] void zbindfl(int code, const std::string& message);  // fatal error
void zbindih();  // posts zbindxh for 501, 503, 502, 504
void zbindxh(int exception_code);  // the exception handler (async-signal-safe)

// Start-up.  Process types: 1 connected subprocess, 3 host task.
inline constexpr int kHostTask = 3;
// The process start-up over the runtime; command is the (normally empty) command text.
void irinit(const std::string& command, int process_type);
bool irafinit_called();  // zbind_irafinit

// Host command-line scan.  The parameter cache holds the assignments it reads.
void syssct(vos::TextStream* command_stream, const std::string& command);
void sysges(const std::string& file_name);
void syspat(const std::string& text, std::size_t& ip);
void sysret(const std::string& text, std::size_t& ip);
void sysgsg(const std::string& text, std::size_t& ip, std::string& value);
// Reads one interactive command: 0, or -2 at the end of the stream.
int sysged(vos::TextStream* stream, std::string& line, std::string& command, std::size_t& ip, bool& dollar,
           int process_type);
bool param_find(const std::string& name, std::string& value);
void param_clear();

}  // namespace zbind
