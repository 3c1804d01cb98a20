// The common pattern of the C entry points: clear the error state, call the table routine inside a
// trap, record what was trapped, and the string conversions between the caller's byte strings and
// the library's texts.  Internal to lib/zbind.
#pragma once

#include <algorithm>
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
#include "zbind.h"

namespace zbind {

// Runs the routine the way every entry point does (clear the error state, trap, record a trapped
// error).  After an error the result is the value-initialised R.
template <class F>
auto call_trapped(F&& routine) -> decltype(routine()) {
    using R = decltype(routine());
    if constexpr (std::is_void_v<R>) {
        run_call(routine);
    } else {
        R result{};
        run_call([&] { result = routine(); });
        return result;
    }
}

// A caller's string in: a null pointer reads as the empty string.
inline std::string_view in(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// A string result out: at most maxch characters (none for a negative maxch), then a zero byte.
inline void out(const std::string& text, char* dest, int maxch) {
    if (!dest) return;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(std::max(maxch, 0)));
    n = std::min(n, std::strlen(text.c_str()));  // the library's text ends at its first zero
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// An array of n caller strings, each cut at maxch characters.
inline std::vector<std::string> in_array(const char* const* texts, int n, int maxch) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
        std::string_view s = texts ? in(texts[i]) : std::string_view();
        v.emplace_back(s.substr(0, static_cast<std::size_t>(maxch)));
    }
    return v;
}

inline tbl::TableDescriptor* tp(c_table t) { return reinterpret_cast<tbl::TableDescriptor*>(t); }
inline tbl::ColumnDescriptor* cp(c_column c) { return reinterpret_cast<tbl::ColumnDescriptor*>(c); }
inline c_table handle(tbl::TableDescriptor* t) { return reinterpret_cast<c_table>(t); }
inline c_column handle(tbl::ColumnDescriptor* c) { return reinterpret_cast<c_column>(c); }

}  // namespace zbind
