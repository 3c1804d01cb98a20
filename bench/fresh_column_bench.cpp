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

namespace {

using bench::RunResult;
using bench::run_job;

struct Kind {
    const char* name;
    const char* suffix;
    const char* label;
    const char* peer;
    double goal;
};

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string kinds = argc > 3 ? argv[3] : "col row fits";
    const Kind all[] = {
        {"col", ".tab", "column-ordered, 10 numeric columns", "stdio fread/fwrite + decode/encode", 1.5},
        {"row", ".tab", "row-ordered, 10 numeric columns, one call per column", "stdio fread/fwrite + decode/encode",
         3.0},
        {"fits", ".fits", "FITS, 4 string + 4 numeric columns", "CFITSIO read/write_col in row chunks", 1.5},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("fresh_column_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int status = 0;
    for (const Kind& k : all) {
        if (kinds.find(k.name) == std::string::npos) continue;
        const std::string mine = (dir / (std::string("project") + k.suffix)).string();
        const std::string theirs = (dir / (std::string("peer") + k.suffix)).string();
        for (const char* mode : {"write", "read"}) {
            const bool write = mode[0] == 'w';
            std::vector<double> project, project_before_close, peer;
            std::string project_sum, peer_sum;
            for (int round = 0; round < rounds; ++round) {
                // The reads read the tables the last writes made.
                auto run_project = [&] {
                    RunResult r = run_job(COLUMN_JOB_EXE, mode, k.name, mine, rows);
                    project.push_back(r.seconds);
                    project_before_close.push_back(r.before_close);
                    project_sum = r.checksum;
                };
                auto run_peer = [&] {
                    RunResult r = run_job(COLUMN_JOB_PEER_EXE, mode, k.name, theirs, rows);
                    peer.push_back(r.seconds);
                    peer_sum = r.checksum;
                };
                if (round % 2 == 0) { run_project(); run_peer(); }
                else { run_peer(); run_project(); }
            }
            if (!write && project_sum != peer_sum) {
                std::fprintf(stderr, "fresh_column_bench: %s reads differ: project %s, peer %s\n", k.name,
                             project_sum.c_str(), peer_sum.c_str());
                status = 1;
            }
            const std::string job = std::string(k.label) + ", " + mode + " (fresh process, C interface)";
            bench::report(job.c_str(), bench::median(project), k.peer, bench::median(peer), k.goal);
            // A FITS file is synced to disk and checked at its close; the peer's close does neither.
            if (write && std::string(k.name) == "fits") {
                const std::string before = std::string(k.label) + ", write, before the close (fresh process)";
                bench::report(before.c_str(), bench::median(project_before_close), k.peer, bench::median(peer), k.goal);
            }
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
