// C entry points: copying, renaming, deleting and sorting whole tables, and copying a FITS primary
// header.
#include "c_call.h"
#include "tb_sort.h"
#include "tb_table_copy.h"

using namespace zbind;

extern "C" {

void c_tbtcpy(const char* inname, const char* outname) {
    call_trapped([&] { tbl::tbtcpy(in(inname), in(outname)); });
}

void c_tbtdel(const char* name) {
    call_trapped([&] { tbl::tbtdel(in(name)); });
}

void c_tbtren(const char* oldname, const char* newname) {
    call_trapped([&] { tbl::tbtren(in(oldname), in(newname)); });
}

void c_tbfpri(const char* inname, const char* outname, int* copied) {
    // Starts false so that copied receives 0 when an error comes before the routine sets it.
    bool done = false;
    call_trapped([&] { tbl::tbfpri(in(inname), in(outname), done); });
    if (copied) *copied = done ? 1 : 0;
}

void c_tbtsrt(c_table table, int ncols, const c_column* columns, int fold, int nindex, int* index) {
    call_trapped([&] {
        // A negative column count becomes 0 before it reaches the conversion or the sort.
        const int n = std::max(ncols, 0);
        tbl::TableDescriptor* t = table_arg(table, "c_tbtsrt");
        tbl::ColumnDescriptor* const* cols = columns_arg(columns, n, "c_tbtsrt");
        // Checked after the table and the columns, so their errors come first, and before the sort
        // touches the index. With nindex of 0 or less a null index passes this test.
        if (nindex > 0 && !index) tbl::tb_error(tbl::ERR_GENERAL, "c_tbtsrt:  null index array");
        tbl::tbtsrt(t, n, cols, fold != 0, nindex, index);
    });
}

}  // extern "C"
