// Whole columns as a program meets them: each timed run is a fresh process (column_job, through
// the C call interface) that opens a table, reads or writes every column once (one call per column
// over all rows) and closes it, against a fresh process of the peer (column_job_peer: stdio for the
// binary tables, CFITSIO in its row chunks for FITS) doing the same work, the two alternating
// (project first in odd rounds, peer first in even ones).  Each process times itself from the open
// to the end of the close (FITS writes are also reported up to the close: the project's close syncs
// the file to disk and checks it, the peer's does not); the medians go out through bench_report.h.  The reads of both sides
// must give the same checksum, over the tables the writes made.
//   - column-ordered and row-ordered tables, 10 numeric columns: goals 1.5 and 3 (the row-ordered
//     table is passed over once per column call, the peer moves the file once);
//   - FITS, 4 string columns (26, 18, 50, 68 characters) and 4 numeric ones: goal 1.5.
// Usage: fresh_column_bench [rows [rounds [kinds]]], kinds a subset of "col row fits" (default all).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_report.h"

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string kinds = argc > 3 ? argv[3] : "col row fits";
    const std::vector<bench::FreshKind> all = {
        {"col", ".tab", "column-ordered, 10 numeric columns", "stdio fread/fwrite + decode/encode", 1.5},
        {"row", ".tab", "row-ordered, 10 numeric columns, one call per column", "stdio fread/fwrite + decode/encode",
         3.0},
        {"fits", ".fits", "FITS, 4 string + 4 numeric columns", "CFITSIO read/write_col in row chunks", 1.5},
    };
    const bench::FreshDriver driver{"fresh_column_bench",
                                    COLUMN_JOB_EXE,
                                    COLUMN_JOB_PEER_EXE,
                                    "(fresh process, C interface)",
                                    "before the close (fresh process)",
                                    nullptr};
    return bench::run_fresh_driver(driver, all, rows, rounds, kinds);
}
