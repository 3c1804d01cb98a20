// Text tables: any text, opened read-only as a table and read whole.  Lines, quoted words,
// keyword and column-definition lines, comments, formats: all come from the input.
#include "fuzz_util.h"

namespace {

void seeds(const std::string& dir) {
    const std::string path = fuzz::scratch() + "seed.txt";
    fuzz::write_sample_table(path, tbl::TBL_TYPE_TEXT, tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
    fuzz::seed(dir, "explicit.txt", fuzz::read_bytes(path));
    fuzz::write_sample_table(path, tbl::TBL_TYPE_TEXT, tbl::TBL_SUBTYPE_SIMPLE_TEXT);
    fuzz::seed(dir, "simple.txt", fuzz::read_bytes(path));
    fuzz::seed(dir, "words.txt",
               "# a comment\n"
               "1 2.5 \"two words\" 'q' INDEF\n"
               "2 -3e5 plain\\ escaped \\101\\t x\n"
               "3 12:30:15.5 \"\" yes\n");
    fuzz::seed(dir, "defs.txt",
               "#k TELESCOP = HST\n#k EXPTIME = 1200.5 seconds\n"
               "#c ra d %12.2h hours\n#c dec d %12.1h degrees\n#c name ch*8 %-8s\n#c n i %5d\n"
               "12:30:00.00 -45:00:00.0 star1 1\n1.5 2.5 \"st ar\" INDEF\n");
}

}  // namespace

MIRN_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::read_table_whole(fuzz::input_file("input.txt", data, size));
    return 0;
}
