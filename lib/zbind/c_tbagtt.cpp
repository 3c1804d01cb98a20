// C entry points: runs of elements of one array cell, read and written in each caller type.
#include "c_access.h"
#include "tb_access.h"

using namespace zbind;

namespace {

// T is the element type the library routine takes and V the caller's; they differ for Booleans,
// bool against int. The entry points name T and let V follow from the pointer passed. The entry
// name serves only the error messages.
template <class T, class V, class Routine> int array_get(const char* entry, c_table table, c_column column, int row,
                                                         V* values, int first, int nelem, Routine routine) {
    // Sizes the buffer only; the routine still gets the caller's nelem. With nelem = -3 slot_count
    // gives 0, so a null values array passes array_arg and the routine receives a null pointer
    // with -3.
    const std::int64_t n = read_slots(slot_count(nelem), column);
    T* lib = read_values_in<T>(values, n);
    // Stays 0 when the trap catches an error, since the assignment happens only if the routine
    // returns.
    int count = 0;
    // The copy back depends on success, so a failed call does not reach read_values_out.
    if (run_trapped_call([&] {
            count = routine(table_arg(table, entry), column_arg(column, entry), row,
                            array_arg(values, n, entry) ? lib : nullptr, first, nelem);
        }))
        read_values_out(lib, values, n);
    return count;
}

// Writing counterpart of array_get. It returns nothing, so a caller learns of a refused write
// through c_iraferr().
template <class T, class V, class Routine> void array_put(const char* entry, c_table table, c_column column, int row,
                                                          const V* values, int first, int nelem, Routine routine) {
    const std::int64_t n = slot_count(nelem);
    // Converted before the trap because call_trapped clears the error state and then runs the
    // routine at once. The null check on values waits for array_arg inside the trap, where it can
    // be recorded as error 1.
    const T* lib = values_in<T>(values, n, 2);
    call_trapped([&] {
        routine(table_arg(table, entry), column_arg(column, entry), row, array_arg(values, n, entry) ? lib : nullptr,
                first, nelem);
    });
}

}  // namespace

extern "C" {

// bool must be named here: the caller's pointer is int*, which would otherwise select the integer
// type.
int c_tbagtb(c_table table, c_column column, int row, int* values, int first, int nelem) {
    return array_get<bool>("c_tbagtb", table, column, row, values, first, nelem, tbl::tbagtb);
}

int c_tbagtd(c_table table, c_column column, int row, double* values, int first, int nelem) {
    return array_get<double>("c_tbagtd", table, column, row, values, first, nelem, tbl::tbagtd);
}

int c_tbagtr(c_table table, c_column column, int row, float* values, int first, int nelem) {
    return array_get<float>("c_tbagtr", table, column, row, values, first, nelem, tbl::tbagtr);
}

int c_tbagti(c_table table, c_column column, int row, int* values, int first, int nelem) {
    return array_get<int>("c_tbagti", table, column, row, values, first, nelem, tbl::tbagti);
}

int c_tbagts(c_table table, c_column column, int row, short* values, int first, int nelem) {
    return array_get<short>("c_tbagts", table, column, row, values, first, nelem, tbl::tbagts);
}

// Does by hand what array_get does for numbers, because texts pass through string slots and need
// maxch.
int c_tbagtt(c_table table, c_column column, int row, char** texts, int maxch, int first, int nelem) {
    const std::int64_t n = read_slots(slot_count(nelem), column);
    std::string* slots = text_slots(1, n);
    // call_trapped gives a value-initialised int after an error, so a failed read returns 0.
    int count = call_trapped([&] {
        return tbl::tbagtt(table_arg(table, "c_tbagtt"), column_arg(column, "c_tbagtt"), row,
                           array_arg(texts, n, "c_tbagtt") ? slots : nullptr, maxch_arg(maxch), first, nelem);
    });
    // Runs after a failed call too, and covers n slots rather than count. The slots were emptied
    // beforehand, so one the routine leaves alone reaches the caller as an empty string.
    out_slots(slots, texts, n, maxch);
    return count;
}

void c_tbaptb(c_table table, c_column column, int row, const int* values, int first, int nelem) {
    array_put<bool>("c_tbaptb", table, column, row, values, first, nelem, tbl::tbaptb);
}

void c_tbaptd(c_table table, c_column column, int row, const double* values, int first, int nelem) {
    array_put<double>("c_tbaptd", table, column, row, values, first, nelem, tbl::tbaptd);
}

void c_tbaptr(c_table table, c_column column, int row, const float* values, int first, int nelem) {
    array_put<float>("c_tbaptr", table, column, row, values, first, nelem, tbl::tbaptr);
}

void c_tbapti(c_table table, c_column column, int row, const int* values, int first, int nelem) {
    array_put<int>("c_tbapti", table, column, row, values, first, nelem, tbl::tbapti);
}

void c_tbapts(c_table table, c_column column, int row, const short* values, int first, int nelem) {
    array_put<short>("c_tbapts", table, column, row, values, first, nelem, tbl::tbapts);
}

// Each text is cut at maxch characters on the way into the slots, so with maxch 3 "abcd" is
// written as "abc".
void c_tbaptt(c_table table, c_column column, int row, const char* const* texts, int maxch, int first, int nelem) {
    const std::int64_t n = slot_count(nelem);
    const std::string* slots = in_slots(1, texts, n, maxch);
    call_trapped([&] {
        tbl::tbaptt(table_arg(table, "c_tbaptt"), column_arg(column, "c_tbaptt"), row,
                    array_arg(texts, n, "c_tbaptt") ? slots : nullptr, maxch_arg(maxch), first, nelem);
    });
}

}  // extern "C"
