// C entry points: single elements, read and written in each caller type.
#include "c_call.h"

using namespace zbind;

namespace {

// Reads one element in the library's type V and hands it out as the caller's type.
template <class V, class Out, class Routine>
void get_element(const char* entry, c_table table, c_column column, int row, Out* value, Routine routine) {
    // The value starts at zero or false, so if the call ends on an error before the routine has
    // set it, the caller is handed 0 and not an indeterminate value.
    V v{};
    call_trapped([&] { routine(table_arg(table, entry), column_arg(column, entry), row, v); });
    // A null pointer drops the result, though the read and its errors have still taken place. For
    // a bool read into the caller's int, the cast gives exactly 0 or 1.
    if (value) *value = static_cast<Out>(v);
}

// V is deduced from the argument here, so the wrapper's expression picks the type the routine
// receives. get_element has V only as a local, so its callers must spell it out.
template <class V, class Routine>
void put_element(const char* entry, c_table table, c_column column, int row, V value, Routine routine) {
    call_trapped([&] { routine(table_arg(table, entry), column_arg(column, entry), row, value); });
}

}  // namespace

extern "C" {

void c_tbegtb(c_table table, c_column column, int row, int* value) {
    get_element<bool>("c_tbegtb", table, column, row, value, tbl::tbegtb);
}

void c_tbegtd(c_table table, c_column column, int row, double* value) {
    get_element<double>("c_tbegtd", table, column, row, value, tbl::tbegtd);
}

void c_tbegtr(c_table table, c_column column, int row, float* value) {
    get_element<float>("c_tbegtr", table, column, row, value, tbl::tbegtr);
}

void c_tbegti(c_table table, c_column column, int row, int* value) {
    get_element<int>("c_tbegti", table, column, row, value, tbl::tbegti);
}

void c_tbegts(c_table table, c_column column, int row, short* value) {
    get_element<short>("c_tbegts", table, column, row, value, tbl::tbegts);
}

void c_tbegtt(c_table table, c_column column, int row, char* text, int maxch) {
    // A string cell goes straight into the caller's bytes; any other through the text buffer.
    std::string* result = nullptr;
    // Three outcomes are told apart afterwards: result null with ok true means the text is already
    // in the caller's bytes, result set means it lies in the buffer, and result null with ok false
    // means the error came before the buffer was chosen.
    const bool ok = run_trapped_call([&] {
        tbl::TableDescriptor* t = table_arg(table, "c_tbegtt");
        tbl::ColumnDescriptor* c = column_arg(column, "c_tbegtt");
        // A null text skips the direct path, so the cell is still read through the buffer.
        if (text && tbl::tbegtt_chars(t, c, row, text, maxch)) return;
        // Set before the read, so that if tbegtt raises an error the buffer's contents are still
        // what gets handed out.
        result = &text_buffer(1);
        tbl::tbegtt(t, c, row, *result, maxch);
    });
    if (result) out(*result, text, maxch);
    else if (!ok) out({}, text, maxch);  // an error leaves the empty text
}

void c_tbeptb(c_table table, c_column column, int row, int value) {
    // The comparison makes V bool; 2 and -1 both go in as true.
    put_element("c_tbeptb", table, column, row, value != 0, tbl::tbeptb);
}

void c_tbeptd(c_table table, c_column column, int row, double value) {
    put_element("c_tbeptd", table, column, row, value, tbl::tbeptd);
}

void c_tbeptr(c_table table, c_column column, int row, float value) {
    put_element("c_tbeptr", table, column, row, value, tbl::tbeptr);
}

void c_tbepti(c_table table, c_column column, int row, int value) {
    put_element("c_tbepti", table, column, row, value, tbl::tbepti);
}

void c_tbepts(c_table table, c_column column, int row, short value) {
    put_element("c_tbepts", table, column, row, value, tbl::tbepts);
}

void c_tbeptt(c_table table, c_column column, int row, const char* text) {
    call_trapped([&] {
        tbl::TableDescriptor* t = table_arg(table, "c_tbeptt");
        tbl::ColumnDescriptor* c = column_arg(column, "c_tbeptt");
        // The caller's bytes are tried first; a std::string is built from them only when that path
        // returns false.
        if (!tbl::tbeptt_chars(t, c, row, text)) tbl::tbeptt(t, c, row, in(text));
    });
}

}  // extern "C"
