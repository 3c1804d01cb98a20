// Numbered messages: every condition of the tools is reported by its code in one table, with a
// formatted detail, to a replaceable sink or to standard error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "mirnlib.h"

// The position of a text, counted from 0, is its code: the date routines raise 12 to get "Error in
// date format". Inserting or removing an entry in the middle would renumber the ones after it, so
// a new text goes at the end, together with a larger MIRN_NUM_MESSAGES. Raising the size without
// adding a text would leave a null heading that check_code lets through. Entry 0 serves codes
// outside the table.
const char* const error_msg[MIRN_NUM_MESSAGES] = {
    "Unrecognized error code",
    "Cannot open file",
    "Illegal value",
    "Ambiguous value",
    "Cannot determine reference file type",
    "Unrecognized data file type",
    "Record not in linked list",
    "Unrecognized rule function",
    "Internal error: value not in list",
    "Wrote file",
    "Column not found in catalog",
    "Too many keywords in catalog line",
    "Error in date format",
    "Cannot rename file",
    "Cannot process load file",
    "Cannot write to file",
    "Unrecognized instrument name",
    "Cannot determine iraf directory",
    "Unrecognized reference file type",
    "Query variable not in list",
    "Can't break query at blank",
    "String too long for internal buffer",
    "File renamed",
    "Wrong number of arguments to task",
    "Number of widths does not match columns",
    "No throughput column found in table",
    "Recursive logical name translation",
    "No translation for logical name",
    "Column not found in table",
    "Rule file syntax error",
    "Match not found in throughput catalog",
    "Illegal value in template file field",
    "Unknown extension for reference file",
    "Cannot read file as its supposed type",
    "Could not match keywords in header",
    "Header keyword not found in file",
    "Cannot get number of rows in file",
    "File has already been expanded",
    "Contained file can't be renamed",
    "Can't generate unique file name",
    "Can't modify filenames in file",
    "No rows matched in database table",
    "MIRN task installation date",
    "Option name not recognized",
    "Could not parse option",
    "Only one observation may be queried",
    "Cannot pass file name list as an arg",
    "Syntax error in query format",
    "Can't get instrument from file name",
    "Observation mode not found in list",
    "Root name not found in database",
    "Reference file not found in database",
    "Too many arguments on command line",
    "Can't add column to table",
    "Database table column name is ambiguous",
    "No translation for string in dictionary",
    "Closing quote missing from string",
    "Closing dot missing from operator",
    "Too many database tables in query",
    "Database columns not found",
    "Instrument not found in database table",
    "Observation set locked in database",
    "Internal array overflow",
    "Could not sort table",
    "Invalid keyword value",
};

// Set by a warning and not cleared here, so main exits with status 1 after a warning even when
// task returns 0.
int mirn_errorflag = 0;
// While this is null, texts go to standard error. A handler that returns does not keep the run
// alive after an error, since mirn_message exits next.
void (*mirn_errhandler)(int severity, const char* text) = nullptr;

namespace {

int debug_on = 0;
// The environment is consulted at the first mirn_debug call only; the answer then holds for the
// rest of the run.
int debug_unchecked = 1;

void deliver(int severity, const char* text) {
    if (mirn_errhandler != nullptr) mirn_errhandler(severity, text);
    else std::fputs(text, stderr);
}

// Heading, " (", detail, ")" and a line end; the whole is cut at MIRN_MAX_MESSAGE characters.
void compose(char* message, const char* heading, const char* format, va_list args) {
    // The caller's message buffer must hold MIRN_MAX_MESSAGE + 1 characters. The detail is first
    // cut to 511 characters by itself, then shares that same limit with the heading, so a very
    // long detail pushes out the closing parenthesis and the line end.
    char detail[MIRN_MAX_MESSAGE + 1];
    std::vsnprintf(detail, sizeof detail, format, args);
    safecopy(message, heading, MIRN_MAX_MESSAGE);
    safecat(message, " (", MIRN_MAX_MESSAGE);
    safecat(message, detail, MIRN_MAX_MESSAGE);
    safecat(message, ")\n", MIRN_MAX_MESSAGE);
}

// A code outside the table is itself an error.
void check_code(int code) {
    // mirn_error comes back here through report with code 0, which is in range, so the recursion
    // stops after one level. Code 65, even from mirn_info, ends the run with "Unrecognized error
    // code (65)".
    if (code < 0 || code >= MIRN_NUM_MESSAGES) mirn_error(0, "%d", code);
}

// The message of a numbered code with its detail, at a severity.
void report(int severity, int code, const char* format, va_list args) {
    // Must come before error_msg is indexed; it does not return for a bad code.
    check_code(code);
    char message[MIRN_MAX_MESSAGE + 1];
    compose(message, error_msg[code], format, args);
    mirn_message(severity, message);
}

}  // namespace

void mirn_error(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(MIRN_SEV_ERROR, code, format, args);
    va_end(args);
    std::exit(1);  // not reached: mirn_message ends the process for an error
}

int mirn_warn(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(MIRN_SEV_WARN, code, format, args);
    va_end(args);
    return code;
}

int mirn_info(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(MIRN_SEV_INFO, code, format, args);
    va_end(args);
    return code;
}

void mirn_debug(const char* format, ...) {
    if (debug_unchecked) {
        debug_unchecked = 0;
        // The variable only has to exist: an empty value or "0" also turns debugging on.
        debug_on = std::getenv("MIRN_DEBUG") != nullptr;
    }
    if (!debug_on) return;
    char message[MIRN_MAX_MESSAGE + 1];
    va_list args;
    va_start(args, format);
    compose(message, "-DEBUG-", format, args);
    va_end(args);
    mirn_message(MIRN_SEV_DEBUG, message);
}

int mirn_message(int severity, const char* text) {
    // Delivery comes first, so the text of an error is out before the process ends.
    deliver(severity, text);
    if (severity == MIRN_SEV_WARN) mirn_errorflag = 1;
    // std::exit runs the functions registered with atexit, but not the destructors of local
    // objects in the callers.
    if (severity == MIRN_SEV_ERROR) std::exit(1);
    return severity;
}
