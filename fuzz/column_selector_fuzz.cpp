// Column lists: the input, up to its first newline, is the list text compiled against a row-ordered
// and a FITS table (an array column and a two-axis column among their columns); the rest of the
// input is the list file "cols.lis" in the working directory, which the text may include with
// @cols.lis.  Every selected column's section must lie inside its cell.
#include "selectors.h"
#include "fuzz_util.h"

namespace {

std::string table_path(int type) { return fuzz::scratch() + (type == tbl::TBL_TYPE_FITS ? "t.fits" : "t.tab"); }

tbl::TableDescriptor* open_table(int type) {
    fuzz::write_sample_table(table_path(type), type);
    tbl::TableDescriptor* tp = tbl::tbtopn(table_path(type), tbl::READ_WRITE, nullptr);
    if (type == tbl::TBL_TYPE_FITS) {
        tbl::ColumnDescriptor* cp = nullptr;
        tbl::tbcdef1(tp, cp, "image", "", "", tbl::TY_REAL, 6);
        tbl::tbcisa(tp, cp, 2, {2, 3});
    }
    return tp;
}

void seeds(const std::string& dir) {
    const char* lists[] = {"flux wave*",
                           "! name,index",
                           "spectrum(1:3:2) 'flag'",
                           "image(2,*) Sp*(2)",
                           "~ @cols.lis\nindex\n# comment\nflux",
                           "f\\* [a-f]?* {x",
                           "image(1:2,1:3,1) count(1"};
    int n = 0;
    for (const char* list : lists) fuzz::seed(dir, "list" + std::to_string(++n), list);
}

void compile(tbl::TableDescriptor* tp, const std::string& list) {
    std::vector<tbl::ColumnSelectorDescriptor*> descrip;
    int count = 0;
    try {
        tbl::tcsopen(tp, list, descrip, count, tp->ncols);
    } catch (const vos::Error&) {
        vos::clear_error();
        if (count != 0) std::abort();  // a failed compile keeps nothing
        return;
    }
    for (int i = 0; i < count; ++i) {
        const tbl::ColumnSelectorDescriptor* d = descrip[i];
        int naxis = 0;
        std::vector<int> axlen;
        tbl::tbciga(tp, d->column, naxis, axlen, tbl::kMaxSectionAxes);
        for (std::size_t j = 0; j < d->first.size(); ++j)
            if (d->first[j] < 1 || d->last[j] > axlen[j] || d->inc[j] < 1) std::abort();
    }
    tbl::tcsclose(descrip, count);
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    static tbl::TableDescriptor* row = open_table(tbl::TBL_TYPE_S_ROW);
    static tbl::TableDescriptor* fits = open_table(tbl::TBL_TYPE_FITS);
    const std::vector<std::string> parts = fuzz::split_lines(data, size, 2);
    fuzz::write_bytes("cols.lis", parts.size() > 1 ? parts[1] : "");
    compile(row, parts[0]);
    compile(fits, parts[0]);
    return 0;
}
