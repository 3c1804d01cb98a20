// The common pattern of the C entry points, internal to lib/zbind.
//
// An entry point does four things: clear the error state, run its table routine inside a trap,
// record what was trapped, and move strings between the caller's byte strings and the library's
// texts.  It must not allocate on a successful call once its buffers have grown to the strings in
// use, so:
//   - call_trapped takes the routine as a template argument and calls it directly (no
//     std::function, whose capturing lambdas go to the heap);
//   - strings going in are passed as std::string_view over the caller's bytes (no copy);
//   - string results and string-array slots live in process-wide buffers (text_buffer, text_slots)
//     that are reused by every call and only grow;
//   - handles are checked inside the trap (table_arg, column_arg, columns_arg): a null handle is
//     error 1 naming the entry point, never a crash.
// A typical entry point:
//     void c_tbegtt(c_table table, c_column column, int row, char* text, int maxch) {
//         std::string& result = text_buffer(1);
//         call_trapped([&] {
//             tbl::tbegtt(table_arg(table, "c_tbegtt"), column_arg(column, "c_tbegtt"), row, result, maxch);
//         });
//         out(result, text, maxch);
//     }
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "c_tables.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_header_records.h"
#include "tbtables.h"
#include "vos.h"
#include "zbind_internal.h"

namespace zbind {

// Records the exception being handled as the pending error (called from a catch block only).
void record_caught_error();

// The error state of the C interface (error_bridge.cpp); every call starts by clearing it, the way
// clear_zbinderr does, here inline.
extern int zbind_errcode;
extern char zbind_errmsg[];
inline void clear_call_error() {
    zbind_errcode = 0;
    zbind_errmsg[0] = '\0';
}

// Set when a buffer of the slots below could not be had for the call being prepared (the slot
// routine then returns null); the call's trap raises "out of memory" instead of running.
extern bool g_slots_short;

// Runs the routine the way every entry point does (clear the error state, trap, record a trapped
// error).  Returns true when the routine succeeded.
template <class F> bool run_trapped_call(F&& routine) {
    clear_call_error();
    {
        vos::TrapGuard trap;
        try {
            if (g_slots_short) {
                g_slots_short = false;
                vos::raise_out_of_memory();
            }
            routine();
            return true;
        } catch (...) { record_caught_error(); }
    }
    set_zbinderr();
    return false;
}

// The same, returning the routine's result; after an error the result is the value-initialised R.
template <class F> auto call_trapped(F&& routine) -> decltype(routine()) {
    using R = decltype(routine());
    if constexpr (std::is_void_v<R>) {
        run_trapped_call(routine);
    } else {
        R result{};
        run_trapped_call([&] { result = routine(); });
        return result;
    }
}

// ---------------------------------------------------------------- handles
// Raises error 1 "<entry>:  null <what> handle" ("... null array" for what "array").
[[noreturn]] void null_handle(const char* entry, const char* what);

inline tbl::TableDescriptor* tp(c_table t) { return reinterpret_cast<tbl::TableDescriptor*>(t); }
inline tbl::ColumnDescriptor* cp(c_column c) { return reinterpret_cast<tbl::ColumnDescriptor*>(c); }
inline c_table handle(tbl::TableDescriptor* t) { return reinterpret_cast<c_table>(t); }
inline c_column handle(tbl::ColumnDescriptor* c) { return reinterpret_cast<c_column>(c); }

// A handle argument: null is refused with error 1 "<entry>:  null table handle" (or column).
inline tbl::TableDescriptor* table_arg(c_table t, const char* entry) {
    if (!t) null_handle(entry, "table");
    return tp(t);
}
inline tbl::ColumnDescriptor* column_arg(c_column c, const char* entry) {
    if (!c) null_handle(entry, "column");
    return cp(c);
}
// An array of n column handles: every one must be set (a null array with n > 0 is refused too).
inline tbl::ColumnDescriptor* const* columns_arg(const c_column* columns, int n, const char* entry) {
    if (n > 0 && !columns) null_handle(entry, "column");
    for (int i = 0; i < n; ++i)
        if (!columns[i]) null_handle(entry, "column");
    return reinterpret_cast<tbl::ColumnDescriptor* const*>(columns);
}

// ---------------------------------------------------------------- strings
// A caller's string in: a null pointer reads as the empty string.
inline std::string_view in(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// A string result out: at most maxch characters (none for a negative maxch), ending at the text's
// first zero byte, then a zero byte.
inline void out(std::string_view text, char* dest, int maxch) {
    if (!dest) return;
    text = text.substr(0, std::min(text.size(), static_cast<std::size_t>(std::max(maxch, 0))));
    text = text.substr(0, text.find('\0'));
    if (!text.empty()) std::memcpy(dest, text.data(), text.size());
    dest[text.size()] = '\0';
}

// String buffer k (1 to 3) for one string result of a call: emptied, its capacity kept.
std::string& text_buffer(int k);

// String-array buffer k (1 to 3): at least n slots, each emptied (capacity kept); the slots beyond
// n keep theirs for later calls.  Null (g_slots_short set) when memory runs out; so for the
// Booleans, and the routines that take slots pass a null buffer by.
std::string* text_slots(int k, std::int64_t n);

// Boolean buffer k (1 to 3): at least n flags, all false.  The library's Booleans are bool; the
// caller's are ints, converted element by element.
bool* bool_slots(int k, std::int64_t n);

// A caller's array of n values: null with n > 0 is refused with error 1 "<entry>:  null array".
template <class P> P* array_arg(P* values, std::int64_t n, const char* entry) {
    if (n > 0 && !values) null_handle(entry, "array");
    return values;
}

// Slots of a count given by the caller: below 1 means none.
inline std::int64_t slot_count(std::int64_t n) { return n < 1 ? 0 : n; }

// n caller strings into buffer k's slots, each cut at maxch characters (none for maxch below 0).
std::string* in_slots(int k, const char* const* texts, std::int64_t n, int maxch);
// n slots out into the caller's strings (room maxch + 1 each); null caller strings are skipped.
void out_slots(const std::string* slots, char* const* texts, std::int64_t n, int maxch);

// An array of n caller strings, each cut at maxch characters (calls that take std::vector).
inline std::vector<std::string> in_array(const char* const* texts, int n, int maxch) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
        std::string_view s = texts ? in(texts[i]) : std::string_view();
        v.emplace_back(s.substr(0, static_cast<std::size_t>(std::max(maxch, 0))));
    }
    return v;
}

}  // namespace zbind
