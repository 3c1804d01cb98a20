// C entry points: several columns of one row, read and written in each caller type.  Row-ordered
// tables are read straight into the caller's arrays and written straight from the caller's texts
// (tb_access.h: tbrgt_into, tbrgtt_into, tbrptt_from): no slots, no copies.  Where that path cannot
// do the call, having stored nothing and written no cell, the call goes through the slots as for
// every other table type, with the same errors.
#include "c_access.h"
#include "tb_access.h"

using namespace zbind;

namespace {

// Whether a call may try the straight path first: a row-ordered table and a caller's array.
bool straight(c_table table, const void* values, int ncols) {
    return table && values && ncols > 0 && tp(table)->type == tbl::TBL_TYPE_S_ROW;
}

template <class T, class V, class Routine> void row_get(const char* entry, c_table table, const c_column* columns,
                                                        V* values, int* nullflags, int ncols, int row,
                                                        Routine routine) {
    if constexpr (std::is_same_v<T, V>) {
        if (straight(table, values, ncols)) {
            // A failure here is one of the row number or the handles, raised before anything is stored.
            bool done = false;
            if (!run_trapped_call([&] {
                    done = tbl::tbrgt_into(table_arg(table, entry), columns_arg(columns, ncols, entry), values,
                                           nullflags, ncols, row);
                }) ||
                done)
                return;
        }
    }
    const std::int64_t n = slot_count(ncols);
    bool* flags = bool_slots(1, n);
    T* lib = read_values_in<T>(values, n);
    if (!run_trapped_call([&] {
            routine(table_arg(table, entry), columns_arg(columns, ncols, entry),
                    array_arg(values, n, entry) ? lib : nullptr, flags, ncols, row);
        }))
        return;
    read_values_out(lib, values, n);
    flags_out(flags, nullflags, n);
}

template <class T, class V, class Routine> void row_put(const char* entry, c_table table, const c_column* columns,
                                                        const V* values, int ncols, int row, Routine routine) {
    const std::int64_t n = slot_count(ncols);
    const T* lib = values_in<T>(values, n, 2);
    call_trapped([&] {
        routine(table_arg(table, entry), columns_arg(columns, ncols, entry),
                array_arg(values, n, entry) ? lib : nullptr, ncols, row);
    });
}

}  // namespace

extern "C" {

void c_tbrgtb(c_table table, const c_column* columns, int* values, int* nullflags, int ncols, int row) {
    row_get<bool>("c_tbrgtb", table, columns, values, nullflags, ncols, row, tbl::tbrgtb);
}

void c_tbrgtd(c_table table, const c_column* columns, double* values, int* nullflags, int ncols, int row) {
    row_get<double>("c_tbrgtd", table, columns, values, nullflags, ncols, row, tbl::tbrgtd);
}

void c_tbrgtr(c_table table, const c_column* columns, float* values, int* nullflags, int ncols, int row) {
    row_get<float>("c_tbrgtr", table, columns, values, nullflags, ncols, row, tbl::tbrgtr);
}

void c_tbrgti(c_table table, const c_column* columns, int* values, int* nullflags, int ncols, int row) {
    row_get<int>("c_tbrgti", table, columns, values, nullflags, ncols, row, tbl::tbrgti);
}

void c_tbrgts(c_table table, const c_column* columns, short* values, int* nullflags, int ncols, int row) {
    row_get<short>("c_tbrgts", table, columns, values, nullflags, ncols, row, tbl::tbrgts);
}

void c_tbrgtt(c_table table, const c_column* columns, char** texts, int* nullflags, int maxch, int ncols, int row) {
    const std::int64_t n = slot_count(ncols);
    if (straight(table, texts, ncols)) {
        bool done = false;
        const bool ok = run_trapped_call([&] {
            done = tbl::tbrgtt_into(table_arg(table, "c_tbrgtt"), columns_arg(columns, ncols, "c_tbrgtt"), texts,
                                    nullflags, maxch_arg(maxch), ncols, row);
        });
        if (done) return;
        if (!ok) {
            // As through the slots: the texts come back empty, the null flags are the caller's own.
            out_slots(text_slots(1, n), texts, n, maxch);
            return;
        }
    }
    bool* flags = bool_slots(1, n);
    std::string* slots = text_slots(1, n);
    const bool ok = run_trapped_call([&] {
        tbl::tbrgtt(table_arg(table, "c_tbrgtt"), columns_arg(columns, ncols, "c_tbrgtt"),
                    array_arg(texts, n, "c_tbrgtt") ? slots : nullptr, flags, maxch_arg(maxch), ncols, row);
    });
    out_slots(slots, texts, n, maxch);
    // The texts hold what the routine left; the null flags are the caller's own after a failure.
    if (ok) flags_out(flags, nullflags, n);
}

void c_tbrptb(c_table table, const c_column* columns, const int* values, int ncols, int row) {
    row_put<bool>("c_tbrptb", table, columns, values, ncols, row, tbl::tbrptb);
}

void c_tbrptd(c_table table, const c_column* columns, const double* values, int ncols, int row) {
    row_put<double>("c_tbrptd", table, columns, values, ncols, row, tbl::tbrptd);
}

void c_tbrptr(c_table table, const c_column* columns, const float* values, int ncols, int row) {
    row_put<float>("c_tbrptr", table, columns, values, ncols, row, tbl::tbrptr);
}

void c_tbrpti(c_table table, const c_column* columns, const int* values, int ncols, int row) {
    row_put<int>("c_tbrpti", table, columns, values, ncols, row, tbl::tbrpti);
}

void c_tbrpts(c_table table, const c_column* columns, const short* values, int ncols, int row) {
    row_put<short>("c_tbrpts", table, columns, values, ncols, row, tbl::tbrpts);
}

void c_tbrptt(c_table table, const c_column* columns, const char* const* texts, int maxch, int ncols, int row) {
    const std::int64_t n = slot_count(ncols);
    if (straight(table, texts, ncols)) {
        bool done = false;
        if (!run_trapped_call([&] {
                done = tbl::tbrptt_from(table_arg(table, "c_tbrptt"), columns_arg(columns, ncols, "c_tbrptt"), texts,
                                        maxch_arg(maxch), ncols, row);
            }) ||
            done)
            return;
    }
    const std::string* slots = in_slots(1, texts, n, maxch);
    call_trapped([&] {
        tbl::tbrptt(table_arg(table, "c_tbrptt"), columns_arg(columns, ncols, "c_tbrptt"),
                    array_arg(texts, n, "c_tbrptt") ? slots : nullptr, maxch_arg(maxch), ncols, row);
    });
}

}  // extern "C"
