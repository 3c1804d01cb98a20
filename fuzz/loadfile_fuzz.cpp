// Load files: any text read as a load file (keywords, column names, rows of cells, comments,
// long lines); a table that reads is written back and read again.
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    CellTable* t = create_table();
    put_tab_key(t, "INSTRUME", "acs");
    put_tab_key(t, "COMMENT",
                "a long comment that goes on well past the width of one line of a load file, "
                "so that it has to be continued");
    add_tab_col(t, "COMPNAME");
    add_tab_col(t, "FILENAME");
    put_tab_cell(t, "COMPNAME", 0, "acs_f555w");
    put_tab_cell(t, "FILENAME", 0, "crwfpc2comp$acs_f555w_003_syn.fits");
    put_tab_cell(t, "COMPNAME", 1, "clear");
    put_tab_cell(t, "FILENAME", 1, "");
    const std::string path = fuzz::scratch() + "seed.lod";
    write_loadfile(path.c_str(), t);
    free_table(t);
    fuzz::seed(dir, "table.lod", fuzz::read_bytes(path));
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool init = (fuzz::throw_tool_errors(), true);
    (void)init;
    const std::string path = fuzz::input_file("input.lod", data, size);
    try {
        CellTable* t = read_loadfile(path.c_str());
        if (t != nullptr) {
            const std::string again = fuzz::scratch() + "again.lod";
            if (write_loadfile(again.c_str(), t) == 0) {
                CellTable* u = read_loadfile(again.c_str());
                if (u != nullptr) free_table(u);
            }
            free_table(t);
        }
    } catch (const fuzz::ToolError&) {}
    return 0;
}
