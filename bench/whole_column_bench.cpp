// Whole numeric columns as a program meets them, against the tight C loop that does the same work:
// each timed run is a fresh process, every process pinned to the driver's processor, the project's
// (whole_column_job: one C-interface call per column over all rows) and the peer's
// (whole_column_peer: stdio in 256 KiB chunks, one loop per type, or CFITSIO in its row chunks)
// alternating, project first in even rounds and peer first in odd ones.  Both sides have their
// caller arrays (values and null flags) allocated and filled or touched before their clock starts
// and take their checksum after it stops; each times itself from the open to the end of the
// close, and the medians go out through bench_report.h.
// 10 numeric columns (4 double, 2 real, 3 int, 1 short):
//   - column-ordered table: goals 1.5 for the write and the read;
//   - row-ordered table, one call per column: goals 2 for the write, 3 for the read (each call
//     passes over the rows, the peer moves the file once);
//   - FITS binary table against fits_write_col / fits_read_colnull: goal 1.2; the project's close
//     syncs the file to disk and checks it, so its write is shown against a peer that syncs as well
//     as one that does not, and also up to the close.
// The project's table file holds, after its records, exactly the bytes of the peer's file (checked
// after the writes), and the reads of both sides give the same checksum.
// Usage: whole_column_bench [rows [rounds [kinds]]], kinds a subset of "col row fits" (default all).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_report.h"

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The peer's file is the tail of the project's table file (its records come first).
bool same_data_bytes(const std::string& table, const std::string& data) {
    const std::string t = file_bytes(table), d = file_bytes(data);
    return !d.empty() && t.size() > d.size() && t.compare(t.size() - d.size(), d.size(), d) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string kinds = argc > 3 ? argv[3] : "col row fits";
    const std::vector<bench::FreshKind> all = {
        {"col", ".tab", "column-ordered, 10 numeric columns", "stdio 256 KiB chunks, loop per type", 1.5, 1.5},
        {"row", ".tab", "row-ordered, 10 numeric columns, one call per column", "stdio 256 KiB chunks, loop per type",
         2.0, 3.0},
        {"fits", ".fits", "FITS, 10 numeric columns", "CFITSIO write_col/read_colnull", 1.2, 1.2},
    };
    bench::pin_to_one_processor();
    const bench::FreshDriver driver{"whole_column_bench",
                                    WHOLE_COLUMN_JOB_EXE,
                                    WHOLE_COLUMN_PEER_EXE,
                                    "(arrays ready, fresh process)",
                                    "up to the close (sync and check after)",
                                    same_data_bytes};
    return bench::run_fresh_driver(driver, all, rows, rounds, kinds);
}
