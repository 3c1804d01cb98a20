// C entry points: one column over a range of rows, read and written in each caller type.
#include "c_access.h"
#include "tb_access.h"

using namespace zbind;

namespace {

template <class T, class V, class Routine>
void column_get(const char* entry, c_table table, c_column column, V* values, int* nullflags, int firstrow,
                int lastrow, Routine routine) {
    const std::int64_t n = read_slots(slot_count(static_cast<std::int64_t>(lastrow) - firstrow + 1), table);
    bool* flags = bool_slots(1, n);
    T* lib = values_in<T>(values, n, 2);
    call_trapped([&] {
        routine(table_arg(table, entry), column_arg(column, entry), array_arg(values, n, entry) ? lib : nullptr,
                flags, firstrow, lastrow);
    });
    values_out(lib, values, n);
    flags_out(flags, nullflags, n);
}

template <class T, class V, class Routine>
void column_put(const char* entry, c_table table, c_column column, const V* values, int firstrow, int lastrow,
                Routine routine) {
    const std::int64_t n = slot_count(static_cast<std::int64_t>(lastrow) - firstrow + 1);
    const T* lib = values_in<T>(values, n, 2);
    call_trapped([&] {
        routine(table_arg(table, entry), column_arg(column, entry), array_arg(values, n, entry) ? lib : nullptr,
                firstrow, lastrow);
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

void c_tbcgtt(c_table table, c_column column, char** texts, int* nullflags, int maxch, int firstrow,
              int lastrow) {
    const std::int64_t n = read_slots(slot_count(static_cast<std::int64_t>(lastrow) - firstrow + 1), table);
    bool* flags = bool_slots(1, n);
    std::string* slots = text_slots(1, n);
    call_trapped([&] {
        tbl::tbcgtt(table_arg(table, "c_tbcgtt"), column_arg(column, "c_tbcgtt"),
                    array_arg(texts, n, "c_tbcgtt") ? slots : nullptr, flags, maxch_arg(maxch), firstrow, lastrow);
    });
    out_slots(slots, texts, n, maxch);
    flags_out(flags, nullflags, n);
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
    const std::string* slots = in_slots(1, texts, n, maxch);
    call_trapped([&] {
        tbl::tbcptt(table_arg(table, "c_tbcptt"), column_arg(column, "c_tbcptt"),
                    array_arg(texts, n, "c_tbcptt") ? slots : nullptr, maxch_arg(maxch), firstrow, lastrow);
    });
}

}  // extern "C"
