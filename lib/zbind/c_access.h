// The shared shapes of the column, row and array entry points: a call of the library's routine with
// the caller's arrays (Booleans and null flags converted between the caller's ints and the library's
// bools, texts through the reusable slots), counts from the caller's arguments (below 1: no slots,
// the routine still runs so its errors are reported).  Internal to lib/zbind.
#pragma once

#include <memory>

#include "c_call.h"

namespace zbind {

// The library's view of n caller values of type V for a routine taking T*: the caller's own array,
// or (Booleans) a converted copy.
template <class T, class V> T* values_in(const V* values, std::int64_t n, int k) {
    if constexpr (std::is_same_v<T, bool>) {
        bool* b = bool_slots(k, n);
        if (values && b)
            for (std::int64_t i = 0; i < n; ++i) b[i] = values[i] != 0;
        return b;
    } else {
        return const_cast<T*>(values);
    }
}

// Where a read puts n values: reused slots of the library's type holding the caller's values, so
// that what the routine does not read keeps them.  They go back to the caller (read_values_out)
// only when the read succeeded: a failed read leaves the caller's arrays as they were.
template <class T, class V> T* read_values_in(const V* values, std::int64_t n) {
    if constexpr (std::is_same_v<T, bool>) {
        return values_in<T>(values, n, 2);
    } else {
        static std::unique_ptr<T[]> slots;
        static std::int64_t size = 0;
        if (std::max<std::int64_t>(n, 1) > size) {
            try {
                slots.reset(new T[static_cast<std::size_t>(std::max<std::int64_t>(n, 1))]);
            } catch (const std::bad_alloc&) {
                size = 0;
                g_slots_short = true;
                return nullptr;
            }
            size = std::max<std::int64_t>(n, 1);
        }
        if (values && n > 0) std::copy(values, values + n, slots.get());
        return slots.get();
    }
}

template <class T, class V> void read_values_out(const T* lib, V* values, std::int64_t n) {
    if (!values || !lib) return;
    if constexpr (std::is_same_v<T, bool>) {
        for (std::int64_t i = 0; i < n; ++i) values[i] = lib[i] ? 1 : 0;
    } else {
        std::copy(lib, lib + n, values);
    }
}

inline void flags_out(const bool* flags, int* nullflags, std::int64_t n) {
    if (nullflags && flags)
        for (std::int64_t i = 0; i < n; ++i) nullflags[i] = flags[i] ? 1 : 0;
}

inline int maxch_arg(int maxch) { return maxch < 0 ? 0 : maxch; }

// Slots a read can fill: a column read never more than the table's rows, an array read never more
// than the cell's elements (so an absurd count costs no memory before the library refuses it).
inline std::int64_t read_slots(std::int64_t n, c_table table) {
    if (!table) return 0;
    const tbl::TableDescriptor* t = tp(table);
    return std::min<std::int64_t>(n, std::max(t->nrows, t->selected_rows));
}
inline std::int64_t read_slots(std::int64_t n, c_column column) {
    return column ? std::min<std::int64_t>(n, std::max(cp(column)->nelem, 1)) : 0;
}

}  // namespace zbind
