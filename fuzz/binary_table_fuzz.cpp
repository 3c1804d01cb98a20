// Binary table files: any bytes, opened read-only as a table and read whole (header parameters,
// column records, every cell as each type).  Damaged files must give a table error.
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    const std::string path = fuzz::scratch() + "seed.tab";
    fuzz::write_sample_table(path, tbl::TBL_TYPE_S_ROW);
    const std::string bytes = fuzz::read_bytes(path);
    fuzz::seed(dir, "sample.tab", bytes);
    // An empty table (columns, no rows) and one with room left for parameters and columns.
    std::filesystem::remove(path);
    tbl::TableDescriptor* tp = tbl::tbtopn(path, tbl::NEW_FILE, nullptr);
    tbl::ColumnDescriptor* cp;
    tbl::tbcdef1(tp, cp, "only", "", "", -3, 1);
    tbl::tbtcre(tp);
    tbl::tbtclo(tp);
    fuzz::seed(dir, "norows.tab", fuzz::read_bytes(path));
    std::filesystem::remove(path);
    tp = tbl::tbtopn(path, tbl::NEW_FILE, nullptr);
    tbl::tbpset(tp, tbl::TBL_MAXPAR, 8);
    tbl::tbpset(tp, tbl::TBL_MAXCOLS, 9);
    tbl::tbcdef1(tp, cp, "x", "", "", tbl::TY_DOUBLE, 1);
    tbl::tbtcre(tp);
    tbl::tbeptd(tp, cp, 4, 1.0);
    tbl::tbhadt(tp, "HISTORY", "seed");
    tbl::tbtclo(tp);
    fuzz::seed(dir, "room.tab", fuzz::read_bytes(path));
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::read_table_whole(fuzz::input_file("input.tab", data, size));
    return 0;
}
