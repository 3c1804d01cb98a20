// Row selectors: the input, up to its first newline, is the selector text compiled and evaluated on
// a row-ordered, a text and a FITS table; the rest of the input is the file "sel.inc" in the working
// directory, which the text may include with @sel.inc.  The selected rows must be rows of the table,
// and each row must be selected exactly when trseval says it passes (or both must raise the same
// error).
#include "fuzz_util.h"
#include "selectors.h"

namespace {

std::string table_path(int type) {
    return fuzz::scratch() + (type == tbl::TBL_TYPE_FITS ? "t.fits" : type == tbl::TBL_TYPE_TEXT ? "t.txt" : "t.tab");
}

tbl::TableDescriptor* open_table(int type) {
    fuzz::write_sample_table(table_path(type), type, type == tbl::TBL_TYPE_TEXT ? tbl::TBL_SUBTYPE_EXPLICIT_TEXT : 0);
    return tbl::tbtopn(table_path(type), tbl::READ_ONLY, nullptr);
}

void seeds(const std::string& dir) {
    const char* selectors[] = {
        "row = 1:2, index = 999:",
        "!(row = (1, 3), name = 'acs_f555w'); flux = :1e-16",
        "count = %7, flag = yes, wavelength = 5500:5501",
        "@sel.inc, 2 = !(14, 21)\nname = \"it's \\\"quoted\\\"\"",
        "((index = INDEF)), !, name = a:b",
        "name = 'unclosed",
        "row = 'abc'",
        "a = 1, 2",
    };
    int n = 0;
    for (const char* s : selectors) fuzz::seed(dir, "sel" + std::to_string(++n), s);
}

// The message of the error f raises, "" when none.
template <class F> std::string error_of(F f) {
    try {
        f();
    } catch (const vos::Error& e) {
        vos::clear_error();
        return e.what();
    }
    return "";
}

void run(tbl::TableDescriptor* tp, const std::string& text) {
    tbl::RowSet* rows = nullptr;
    const std::string error = error_of([&] { rows = tbl::trsrows(tp, text); });
    // The per-cell path: every row through trseval; it must agree with trsrows (evaluated block by
    // block), errors included.
    const int nrows = tbl::tbpsta(tp, tbl::TBL_NROWS);
    std::vector<char> by_cell(static_cast<std::size_t>(nrows) + 1, 0);
    tbl::RowSelectorCode* code = nullptr;
    const std::string cell_error = error_of([&] {
        code = tbl::trsopen(tp, text);
        for (int row = 1; row <= nrows; ++row) by_cell[row] = tbl::trseval(tp, row, code);
    });
    if (code) tbl::trsclose(code);
    if (error != cell_error) std::abort();
    if (!error.empty()) return;
    for (int row = 1; row <= nrows; ++row)
        if (tbl::rstint(rows, row) != (by_cell[row] != 0)) std::abort();
    const int n = tbl::rstnem(rows);
    if (n > nrows || (n > 0 && (tbl::rstrom(rows, 1) < 1 || tbl::rstrom(rows, n) > nrows))) std::abort();
    tbl::rstfre(rows);
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    static tbl::TableDescriptor* row = open_table(tbl::TBL_TYPE_S_ROW);
    static tbl::TableDescriptor* text = open_table(tbl::TBL_TYPE_TEXT);
    static tbl::TableDescriptor* fits = open_table(tbl::TBL_TYPE_FITS);
    const std::vector<std::string> parts = fuzz::split_lines(data, size, 2);
    fuzz::write_bytes("sel.inc", parts.size() > 1 ? parts[1] : "");
    run(row, parts[0]);
    run(text, parts[0]);
    run(fits, parts[0]);
    return 0;
}
