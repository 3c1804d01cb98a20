// The jobs of a program meeting the table library, each as a pair of fresh processes doing the
// same work on the same 12-column table (4 double, 2 real, 3 int, 1 short, strings of 16 and of
// 13-26 characters, 96 bytes a row): the project's (table_job: through the C call interface, from
// the open to the end of the close) and the peer's (table_job_peer: stdio in 256 KiB chunks with
// one loop per type, CFITSIO in its row chunks, or a C text parser; see table_job_peer.c).
//   - Every process is pinned to the driver's processor (processors differ in speed).
//   - Before the timing, the outputs are compared: binary table files byte for byte (the peer
//     writes the head bytes of the project's table of the same rows, then its rows), FITS tables
//     cell by cell (the checksums of both readers over both files), reads and sorts by the
//     checksums of what the two sides read (values, null flags, texts).
//   - Then rounds alternate which side runs first (project, peer, ..., then ..., peer, project);
//     medians of the rounds.  Where the library syncs what it wrote (FITS tables, copies), a peer
//     that syncs (fsync before its clock stops) runs in the same rounds beside the one that does
//     not, and both ratios are printed.
//   - The caller's arrays are allocated and filled or touched before the clock on both sides
//     (table_job.h).
// Each ratio project / peer is printed beside its goal.
// Usage: table_bench [divisor [rounds [jobs]]]: every row count divided by divisor (default 1),
// rounds per job (default 7), jobs a list of job names (default all; see kJobs).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_report.h"

namespace {

namespace fs = std::filesystem;

struct Job {
    const char* name;  // for the jobs argument
    const char* label;  // the report's job
    const char* mode;  // table_job's: eread ewrite rread rwrite cread cwrite copy sort
    const char* kind;  // col row fits text (a copy's input)
    long rows;  // before the divisor
    double goal;
    const char* peer;  // the report's peer
    bool syncs;  // the library syncs what this job writes: a syncing peer is shown beside
    int extra_rounds = 1;  // small jobs run more rounds
};

const Job kJobs[] = {
    {"ecr", "element read, column-ordered, 10^5 rows", "eread", "col", 100000, 3, "stdio chunks, loop per type", false},
    {"ecw", "element write, column-ordered, 10^5 rows", "ewrite", "col", 100000, 3, "stdio chunks, loop per type",
     false},
    {"err", "element read, row-ordered, 10^6 rows", "eread", "row", 1000000, 3, "stdio chunks, loop per type", false},
    {"erw", "element write, row-ordered, 10^6 rows", "ewrite", "row", 1000000, 3, "stdio chunks, loop per type", false},
    {"rr", "whole rows read (c_tbrgt*), row-ordered, 10^6 rows", "rread", "row", 1000000, 2,
     "stdio chunks, loop per type", false},
    {"rw", "whole rows write (c_tbrpt*), row-ordered, 10^6 rows", "rwrite", "row", 1000000, 2,
     "stdio chunks, loop per type", false},
    {"fcr", "FITS whole-column read, 10^6 rows (96 MB)", "cread", "fits", 1000000, 1.3, "CFITSIO row chunks", false},
    {"fcw", "FITS whole-column write, 10^6 rows (96 MB)", "cwrite", "fits", 1000000, 1.3, "CFITSIO row chunks", true},
    {"cf", "copy FITS -> row-ordered, 10^6 rows (c_tbtcpy)", "copy", "fits", 1000000, 1.5, "CFITSIO + stdio", true},
    {"tr", "text table read (open + every cell, c_tbcgt*), 10^6 rows", "cread", "text", 1000000, 1.5,
     "C parser (strtod), 256 KiB chunks", false},
    {"ct", "copy text -> row-ordered, 10^6 rows (c_tbtcpy)", "copy", "text", 1000000, 1.5, "C parser + stdio", true},
    {"nc", "new table, 10^3 rows by whole columns, column-ordered", "cwrite", "col", 1000, 3, "stdio", false, 3},
    {"nr", "new table, 10^3 rows by whole columns, row-ordered", "cwrite", "row", 1000, 3, "stdio", false, 3},
    {"nf", "new table, 10^3 rows by whole columns, FITS", "cwrite", "fits", 1000, 2, "CFITSIO", true, 3},
    {"sort", "sort 10^6 rows by a double column (row-ordered): peak memory", "sort", "row", 1000000, 2,
     "C: read key, qsort", false},
};

fs::path g_dir;

std::string suffix(const std::string& kind) { return kind == "fits" ? ".fits" : kind == "text" ? ".txt" : ".tab"; }

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first size - rows * row_bytes bytes of a binary table file: its records before the rows.
fs::path make_head(const fs::path& table, long rows, long row_bytes, const std::string& name) {
    const std::string bytes = file_bytes(table);
    const long head = static_cast<long>(bytes.size()) - rows * row_bytes;
    if (head <= 0) {
        std::fprintf(stderr, "table_bench: %s holds fewer bytes than its rows\n", table.c_str());
        std::exit(1);
    }
    const fs::path out = g_dir / name;
    std::ofstream(out, std::ios::binary) << bytes.substr(0, static_cast<std::size_t>(head));
    return out;
}

// An input table of the given kind and rows, written once by the project (whole columns).
struct Input {
    fs::path file, head;
};

Input input_table(const std::string& kind, long rows) {
    Input in;
    const std::string stem = "input_" + kind + "_" + std::to_string(rows);
    in.file = g_dir / (stem + suffix(kind));
    if (!fs::exists(in.file))
        bench::run_program({TABLE_JOB_EXE, "cwrite", kind, in.file.string(), std::to_string(rows)});
    if (kind == "row" || kind == "col") in.head = make_head(in.file, rows, 96, stem + ".head");
    return in;
}

std::string checksum_of(const std::vector<std::string>& args) { return bench::run_program(args).checksum; }

int run(const Job& job, long rows, int rounds) {
    const std::string mode = job.mode, kind = job.kind, n = std::to_string(rows);
    const bool copy = mode == "copy", write = mode.find("write") != std::string::npos;
    const bool fits_output = kind == "fits" && !copy;
    const std::string out_project = (g_dir / ("project_out" + std::string(copy ? ".tab" : suffix(kind)))).string();
    const std::string out_peer = (g_dir / ("peer_out" + std::string(copy ? ".tab" : suffix(kind)))).string();
    Input in;
    if (!write) in = input_table(kind, rows);

    std::vector<std::string> project_args, peer_args;
    fs::path head;
    auto peer_args_for = [&](bool sync) {
        const std::string s = sync ? "sync" : "nosync";
        if (copy)
            return std::vector<std::string>{TABLE_JOB_PEER_EXE, mode, kind,         in.file.string(), n,
                                            out_peer,           s,    head.string()};
        if (write) return std::vector<std::string>{TABLE_JOB_PEER_EXE, mode, kind, out_peer, n, head.string(), s};
        return std::vector<std::string>{TABLE_JOB_PEER_EXE, mode, kind, in.file.string(), n, in.head.string()};
    };
    if (copy) project_args = {TABLE_JOB_EXE, mode, kind, in.file.string(), n, out_project};
    else if (write) project_args = {TABLE_JOB_EXE, mode, kind, out_project, n};
    else project_args = {TABLE_JOB_EXE, mode, kind, in.file.string(), n};
    auto clear_outputs = [&] {
        if (!write && !copy) return;
        fs::remove(out_project);
        fs::remove(out_peer);
    };

    // The check, which also warms the file cache: same bytes, same cells or same checksums.
    int status = 0;
    clear_outputs();
    const bench::RunResult first = bench::run_program(project_args);
    if (write || copy) {
        if (!fits_output) {
            // A copy of a text table stores its numbers as double and int: 106 bytes a row.
            const long row_bytes = copy && kind == "text" ? 106 : 96;
            head = make_head(out_project, rows, row_bytes, "out.head");
        }
        bench::run_program(peer_args_for(false));
        if (fits_output) {
            const std::string a = checksum_of({TABLE_JOB_PEER_EXE, "cread", "fits", out_project, n});
            const std::string b = checksum_of({TABLE_JOB_PEER_EXE, "cread", "fits", out_peer, n});
            const std::string c = checksum_of({TABLE_JOB_EXE, "cread", "fits", out_peer, n});
            const std::string d = checksum_of({TABLE_JOB_EXE, "cread", "fits", out_project, n});
            if (a.empty() || a != b || a != c || a != d) {
                std::fprintf(stderr, "table_bench: %s: the FITS tables' cells differ: %s / %s / %s / %s\n", job.label,
                             a.c_str(), b.c_str(), c.c_str(), d.c_str());
                status = 1;
            }
        } else if (file_bytes(out_project) != file_bytes(out_peer)) {
            std::fprintf(stderr, "table_bench: %s: the files differ\n", job.label);
            status = 1;
        }
    } else {
        const bench::RunResult theirs = bench::run_program(peer_args_for(false));
        if (first.checksum.empty() || first.checksum != theirs.checksum) {
            std::fprintf(stderr, "table_bench: %s: the reads differ: project %s, peer %s\n", job.label,
                         first.checksum.c_str(), theirs.checksum.c_str());
            status = 1;
        }
    }

    std::vector<double> project, peer, peer_sync, project_mem, peer_mem;
    const bool with_sync = job.syncs;
    for (int round = 0; round < rounds * job.extra_rounds; ++round) {
        auto run_project = [&] {
            clear_outputs();
            const bench::RunResult r = bench::run_program(project_args);
            project.push_back(r.seconds);
            project_mem.push_back(r.peak_kib / 1024.0);
        };
        auto run_peer = [&](bool sync) {
            clear_outputs();
            const bench::RunResult r = bench::run_program(peer_args_for(sync));
            (sync ? peer_sync : peer).push_back(r.seconds);
            if (!sync) peer_mem.push_back(r.peak_kib / 1024.0);
        };
        if (round % 2 == 0) {
            run_project();
            run_peer(false);
            if (with_sync) run_peer(true);
        } else {
            if (with_sync) run_peer(true);
            run_peer(false);
            run_project();
        }
    }
    clear_outputs();
    using bench::median;
    if (mode == "sort") {
        std::printf("  (sort time: project %.4f s, peer %.4f s)\n", median(project), median(peer));
        bench::report(job.label, median(project_mem), job.peer, median(peer_mem), job.goal, "MiB");
        return status;
    }
    bench::report(job.label, median(project), job.peer, median(peer), job.goal);
    if (with_sync) {
        const std::string label = std::string(job.label) + ", peer syncing";
        const std::string peer_label = std::string(job.peer) + " + fsync";
        bench::report(label.c_str(), median(project), peer_label.c_str(), median(peer_sync), job.goal);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const long divisor = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<std::string> wanted;
    if (argc > 3) {
        std::istringstream names(argv[3]);
        for (std::string w; names >> w;) wanted.push_back(w);
    }
    bench::pin_to_one_processor();
    g_dir = fs::temp_directory_path() / ("table_bench." + std::to_string(getpid()));
    fs::create_directories(g_dir);
    std::printf("fresh processes, %d alternating rounds per job (3x for 10^3 rows), medians; rows / %ld\n", rounds,
                divisor);
    int status = 0;
    for (const Job& job : kJobs) {
        bool want = wanted.empty();
        for (const std::string& w : wanted) want = want || w == job.name;
        if (!want) continue;
        status |= run(job, std::max(1L, job.rows / divisor), rounds);
    }
    fs::remove_all(g_dir);
    return status;
}
