// C entry points: column definition, lookup, information and renaming.
#include "c_call.h"

using namespace zbind;

namespace {

// A null array reads as n zeros and a negative n as an empty vector, so the result has max(n, 0)
// elements either way.
std::vector<int> in_ints(const int* values, int n) {
    return values ? std::vector<int>(values, values + std::max(n, 0)) : std::vector<int>(std::max(n, 0), 0);
}

// Fills all n caller entries, with null where found is shorter: for n = 3 and two columns found,
// columns[2] becomes null. Entries of found beyond n are dropped, and a null columns array skips
// the copy.
void out_columns(const std::vector<tbl::ColumnDescriptor*>& found, c_column* columns, int n) {
    if (!columns) return;
    for (int i = 0; i < n; ++i) columns[i] = i < static_cast<int>(found.size()) ? handle(found[i]) : nullptr;
}

}  // namespace

extern "C" {

void c_tbcdef(c_table table, c_column* columns, const char* const* names, const char* const* units,
              const char* const* formats, const int* types, const int* lengths, int ncols) {
    // Clamped for sizing the vectors only; the library routine gets ncols as the caller gave it.
    int n = std::max(ncols, 0);
    std::vector<std::string> name_v = in_array(names, n, C_TB_COLTEXT);
    std::vector<std::string> units_v = in_array(units, n, C_TB_COLTEXT);
    std::vector<std::string> format_v = in_array(formats, n, C_TB_COLTEXT);
    std::vector<int> type_v = in_ints(types, n), nelem_v = in_ints(lengths, n);
    std::vector<tbl::ColumnDescriptor*> defined;
    call_trapped(
        [&] { tbl::tbcdef(table_arg(table, "c_tbcdef"), defined, name_v, units_v, format_v, type_v, nelem_v, ncols); });
    // The void form of call_trapped reports no success, so the error code is asked instead. It was
    // cleared at the start of this call, so 0 means this definition succeeded. After a failure the
    // caller's handles keep their old values.
    if (c_iraferr() == 0) out_columns(defined, columns, n);
}

// Unlike c_tbcdef, the strings go in as views without a cut at C_TB_COLTEXT; null ones read as
// empty.
void c_tbcdef1(c_table table, c_column* column, const char* name, const char* units, const char* format, int type,
               int nelem) {
    tbl::ColumnDescriptor* defined = nullptr;
    call_trapped(
        [&] { tbl::tbcdef1(table_arg(table, "c_tbcdef1"), defined, in(name), in(units), in(format), type, nelem); });
    if (c_iraferr() == 0 && column) *column = handle(defined);
}

void c_tbcfnd(c_table table, const char* const* names, c_column* columns, int ncols) {
    int n = std::max(ncols, 0);
    std::vector<std::string> name_v = in_array(names, n, C_TB_COLTEXT);
    std::vector<tbl::ColumnDescriptor*> found;
    call_trapped([&] { tbl::tbcfnd(table_arg(table, "c_tbcfnd"), name_v, found, ncols); });
    // No error check here: with a null table handle the routine never runs, found stays empty and
    // every requested handle comes back null.
    out_columns(found, columns, n);
}

void c_tbcfnd1(c_table table, const char* name, c_column* column) {
    // Starts null so that a call refused before the lookup hands back a null handle instead of an
    // indeterminate pointer.
    tbl::ColumnDescriptor* found = nullptr;
    call_trapped([&] { tbl::tbcfnd1(table_arg(table, "c_tbcfnd1"), in(name), found); });
    if (column) *column = handle(found);
}

void c_tbcinf(c_column column, int* number, char* name, char* units, char* format, int* type, int* nelem, int* width) {
    // Three different buffers, because all three strings must stay alive until they are copied out
    // below.
    std::string& name_s = text_buffer(1);
    std::string& units_s = text_buffer(2);
    std::string& format_s = text_buffer(3);
    // Zeros are what the caller gets if the column handle is refused. Each numeric result pointer
    // may be null and is then skipped.
    int colnum = 0, datatype = 0, lendata = 0, lenfmt = 0;
    call_trapped([&] {
        tbl::tbcinf(column_arg(column, "c_tbcinf"), colnum, name_s, units_s, format_s, datatype, lendata, lenfmt);
    });
    if (number) *number = colnum;
    out(name_s, name, C_TB_COLTEXT);
    out(units_s, units, C_TB_COLTEXT);
    out(format_s, format, C_TB_COLTEXT);
    if (type) *type = datatype;
    if (nelem) *nelem = lendata;
    if (width) *width = lenfmt;
}

int c_tbcigi(c_column column, int param) {
    // An error gives 0, which may also be a real value, so c_iraferr() tells them apart.
    return call_trapped([&] { return tbl::tbcigi(column_arg(column, "c_tbcigi"), param); });
}

void c_tbcigt(c_column column, int param, char* text, int maxch) {
    std::string& result = text_buffer(1);
    call_trapped([&] { tbl::tbcigt(column_arg(column, "c_tbcigt"), param, result, maxch); });
    // Cuts at maxch again while copying: with maxch 5, "counts" arrives as "count" plus the zero
    // byte, six bytes in all. A negative maxch still writes the zero byte.
    out(result, text, maxch);
}

void c_tbcnam(c_table table, c_column column, const char* name) {
    // C++ leaves the order of argument evaluation open, so when both handles are null the message
    // may name either one.
    call_trapped([&] { tbl::tbcnam(table_arg(table, "c_tbcnam"), column_arg(column, "c_tbcnam"), in(name)); });
}

void c_tbcfmt(c_table table, c_column column, const char* format) {
    call_trapped([&] { tbl::tbcfmt(table_arg(table, "c_tbcfmt"), column_arg(column, "c_tbcfmt"), in(format)); });
}

void c_tbcnit(c_table table, c_column column, const char* units) {
    call_trapped([&] { tbl::tbcnit(table_arg(table, "c_tbcnit"), column_arg(column, "c_tbcnit"), in(units)); });
}

c_column c_tbcnum(c_table table, int number) {
    // The conversion sits inside the lambda so that the result type is c_column, whose
    // value-initialised form after an error is null.
    return call_trapped([&] { return handle(tbl::tbcnum(table_arg(table, "c_tbcnum"), number)); });
}

c_colsel c_tbcdes(c_table table, c_column column) {
    return call_trapped([&] {
        // The selector entry is passed out as an opaque pointer by cast alone; null follows an
        // error.
        return reinterpret_cast<c_colsel>(tbl::tbcdes(table_arg(table, "c_tbcdes"), column_arg(column, "c_tbcdes")));
    });
}

}  // extern "C"
