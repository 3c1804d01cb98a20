// C entry points: one column over a range of rows, read and written in each caller type.
#include "c_access.h"
#include "tb_access.h"

using namespace zbind;

namespace {

// Null flags of an in-place read go through their slots a chunk of rows at a time, so the slots stay
// in the processor's cache between the library setting them and their copy to the caller's flags.
constexpr std::int64_t kFlagChunk = 65536;

// Rows firstrow..firstrow+n-1 read straight into the caller's values, a chunk of rows per call.  The
// whole range is checked before anything is read, as one call checks it.  A failure part of the way
// (a file cut by another process) leaves the values and flags of the chunks before it.
template <class T, class Routine> bool column_get_in_place(const char* entry, c_table table, c_column column, T* values,
                                                           int* nullflags, int firstrow, std::int64_t n,
                                                           Routine routine) {
    bool* flags = bool_slots(1, std::min(n, kFlagChunk));
    return run_trapped_call([&] {
        tbl::TableDescriptor* t = table_arg(table, entry);
        tbl::ColumnDescriptor* c = column_arg(column, entry);
        array_arg(values, n, entry);
        int actual = 0;
        tbl::tbsirow(t, firstrow, actual);
        tbl::tbsirow(t, static_cast<int>(firstrow + n - 1), actual);
        for (std::int64_t k = 0; k < n; k += kFlagChunk) {
            const std::int64_t m = std::min(kFlagChunk, n - k);
            const int first = static_cast<int>(firstrow + k);
            routine(t, c, values + k, flags, first, static_cast<int>(first + m - 1));
            flags_out(flags, nullflags ? nullflags + k : nullptr, m);
        }
    });
}

template <class T, class V, class Routine> void column_get(const char* entry, c_table table, c_column column, V* values,
                                                           int* nullflags, int firstrow, int lastrow, Routine routine) {
    const std::int64_t count = slot_count(static_cast<std::int64_t>(lastrow) - firstrow + 1);
    const std::int64_t n = read_slots(count, table);
    // Binary and text tables check the whole call before a value moves and cannot fail part of the
    // way after that (their conversions give undefined values, not errors; only a file cut by another
    // process during the call can), so whole columns of numbers are read straight into the caller's
    // array: no second copy, no slots to fault in.  A FITS read can fail at any row (a value beyond
    // the caller's type) and goes through slots handed back only when it succeeded, unless the FITS
    // table holds its rows in memory for a column whose values all convert without failing.
    bool in_place = false;
    if constexpr (!std::is_same_v<T, bool>) {
        in_place = table && column && tbl::column_read_in_place(tp(table), cp(column), n);
        if (in_place && n == count && n > kFlagChunk && values) {
            column_get_in_place(entry, table, column, reinterpret_cast<T*>(values), nullflags, firstrow, n, routine);
            return;
        }
    }
    bool* flags = bool_slots(1, n);
    T* lib = in_place ? reinterpret_cast<T*>(values) : read_values_in<T>(values, n);
    if (!run_trapped_call([&] {
            routine(table_arg(table, entry), column_arg(column, entry), array_arg(values, n, entry) ? lib : nullptr,
                    flags, firstrow, lastrow);
        }))
        return;
    if (!in_place) read_values_out(lib, values, n);
    flags_out(flags, nullflags, n);
}

template <class T, class V, class Routine> void column_put(const char* entry, c_table table, c_column column,
                                                           const V* values, int firstrow, int lastrow,
                                                           Routine routine) {
    const std::int64_t n = slot_count(static_cast<std::int64_t>(lastrow) - firstrow + 1);
    const T* lib = values_in<T>(values, n, 2);
    call_trapped([&] {
        routine(table_arg(table, entry), column_arg(column, entry), array_arg(values, n, entry) ? lib : nullptr,
                firstrow, lastrow);
    });
}

// Long string columns go through the text slots a chunk of rows at a time, so the slots stay in the
// processor's cache between the library filling them and their copy to the caller (and back); one
// call over the whole range would walk the caller's strings and the slots three times.  The chunks
// keep what one call does: the range is checked before anything is read, the rows before a failing
// one are handed back and the slots never reached come back empty; a write first writes the last
// row alone, so the table and the selection grow once, to the last row, before any other row.
constexpr std::int64_t kTextChunk = 4096;

bool text_column_get_in_chunks(c_table table, c_column column, char** texts, bool* flags, int maxch, int firstrow,
                               std::int64_t n) {
    std::string* slots = text_slots(1, kTextChunk);
    std::int64_t done = 0;
    const bool ok = run_trapped_call([&] {
        tbl::TableDescriptor* t = table_arg(table, "c_tbcgtt");
        tbl::ColumnDescriptor* c = column_arg(column, "c_tbcgtt");
        int actual = 0;
        tbl::tbsirow(t, firstrow, actual);
        tbl::tbsirow(t, static_cast<int>(firstrow + n - 1), actual);
        for (std::int64_t k = 0; k < n; k += kTextChunk) {
            const std::int64_t m = std::min(kTextChunk, n - k);
            for (std::int64_t i = 0; i < m; ++i) slots[i].clear();
            const int first = static_cast<int>(firstrow + k);
            try {
                tbl::tbcgtt(t, c, slots, flags + k, maxch_arg(maxch), first, static_cast<int>(first + m - 1));
            } catch (...) {
                out_slots(slots, texts + k, m, maxch);
                done = k + m;
                throw;
            }
            out_slots(slots, texts + k, m, maxch);
            done = k + m;
        }
    });
    for (std::int64_t i = done; i < n; ++i) out("", texts[i], maxch);
    return ok;
}

void text_column_put_in_chunks(c_table table, c_column column, const char* const* texts, int maxch, int firstrow,
                               int lastrow) {
    const std::int64_t n = static_cast<std::int64_t>(lastrow) - firstrow + 1;
    run_trapped_call([&] {
        tbl::TableDescriptor* t = table_arg(table, "c_tbcptt");
        tbl::ColumnDescriptor* c = column_arg(column, "c_tbcptt");
        const std::string* last = in_slots(1, texts + (n - 1), 1, maxch);
        tbl::tbcptt(t, c, last, maxch_arg(maxch), lastrow, lastrow);
        for (std::int64_t k = 0; k < n - 1; k += kTextChunk) {
            const std::int64_t m = std::min(kTextChunk, n - 1 - k);
            const std::string* slots = in_slots(1, texts + k, m, maxch);
            const int first = static_cast<int>(firstrow + k);
            tbl::tbcptt(t, c, slots, maxch_arg(maxch), first, static_cast<int>(first + m - 1));
        }
    });
}

}  // namespace

extern "C" {

void c_tbcgtb(c_table table, c_column column, int* values, int* nullflags, int firstrow, int lastrow) {
    column_get<bool>("c_tbcgtb", table, column, values, nullflags, firstrow, lastrow, tbl::tbcgtb);
}

void c_tbcgtd(c_table table, c_column column, double* values, int* nullflags, int firstrow, int lastrow) {
    column_get<double>("c_tbcgtd", table, column, values, nullflags, firstrow, lastrow, tbl::tbcgtd);
}

void c_tbcgtr(c_table table, c_column column, float* values, int* nullflags, int firstrow, int lastrow) {
    column_get<float>("c_tbcgtr", table, column, values, nullflags, firstrow, lastrow, tbl::tbcgtr);
}

void c_tbcgti(c_table table, c_column column, int* values, int* nullflags, int firstrow, int lastrow) {
    column_get<int>("c_tbcgti", table, column, values, nullflags, firstrow, lastrow, tbl::tbcgti);
}

void c_tbcgts(c_table table, c_column column, short* values, int* nullflags, int firstrow, int lastrow) {
    column_get<short>("c_tbcgts", table, column, values, nullflags, firstrow, lastrow, tbl::tbcgts);
}

void c_tbcgtt(c_table table, c_column column, char** texts, int* nullflags, int maxch, int firstrow, int lastrow) {
    const std::int64_t count = slot_count(static_cast<std::int64_t>(lastrow) - firstrow + 1);
    const std::int64_t n = read_slots(count, table);
    bool* flags = bool_slots(1, n);
    bool ok = false;
    if (n > kTextChunk && n == count && texts) {
        ok = text_column_get_in_chunks(table, column, texts, flags, maxch, firstrow, n);
    } else {
        std::string* slots = text_slots(1, n);
        ok = run_trapped_call([&] {
            tbl::tbcgtt(table_arg(table, "c_tbcgtt"), column_arg(column, "c_tbcgtt"),
                        array_arg(texts, n, "c_tbcgtt") ? slots : nullptr, flags, maxch_arg(maxch), firstrow, lastrow);
        });
        out_slots(slots, texts, n, maxch);
    }
    // The texts hold what the routine left; the null flags are the caller's own after a failure.
    if (ok) flags_out(flags, nullflags, n);
}

void c_tbcptb(c_table table, c_column column, const int* values, int firstrow, int lastrow) {
    column_put<bool>("c_tbcptb", table, column, values, firstrow, lastrow, tbl::tbcptb);
}

void c_tbcptd(c_table table, c_column column, const double* values, int firstrow, int lastrow) {
    column_put<double>("c_tbcptd", table, column, values, firstrow, lastrow, tbl::tbcptd);
}

void c_tbcptr(c_table table, c_column column, const float* values, int firstrow, int lastrow) {
    column_put<float>("c_tbcptr", table, column, values, firstrow, lastrow, tbl::tbcptr);
}

void c_tbcpti(c_table table, c_column column, const int* values, int firstrow, int lastrow) {
    column_put<int>("c_tbcpti", table, column, values, firstrow, lastrow, tbl::tbcpti);
}

void c_tbcpts(c_table table, c_column column, const short* values, int firstrow, int lastrow) {
    column_put<short>("c_tbcpts", table, column, values, firstrow, lastrow, tbl::tbcpts);
}

void c_tbcptt(c_table table, c_column column, const char* const* texts, int maxch, int firstrow, int lastrow) {
    const std::int64_t n = slot_count(static_cast<std::int64_t>(lastrow) - firstrow + 1);
    if (n > kTextChunk && texts && firstrow >= 1) {
        text_column_put_in_chunks(table, column, texts, maxch, firstrow, lastrow);
        return;
    }
    const std::string* slots = in_slots(1, texts, n, maxch);
    call_trapped([&] {
        tbl::tbcptt(table_arg(table, "c_tbcptt"), column_arg(column, "c_tbcptt"),
                    array_arg(texts, n, "c_tbcptt") ? slots : nullptr, maxch_arg(maxch), firstrow, lastrow);
    });
}

}  // extern "C"
