// Sorting a 10^6-row table's row index by one double column and by one string column, row-ordered
// and FITS, against numpy's stable argsort of the same column read from the same file (astropy for
// FITS, numpy.fromfile with the file's big-endian row layout for the row-ordered table).  The peer
// is one python process started once and asked for one run at a time, so the two sides alternate
// run by run; each side times opening the file, reading the keys and sorting, not python's start.
// Both orders must be equal.  Medians of the interleaved runs; ratio project / peer.
// Usage: sort_bench [rows [runs [project [tab|fits [d|s]]]]]; with "project" only the project's
// sorts run (all, or the one named), for profiling.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "tb_element.h"
#include "tb_sort.h"
#include "tbtables.h"

using namespace tbl;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void make_table(const std::string& name, int rows) {
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    ColumnDescriptor *d, *s, *i;
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -12, 1);
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbtcre(tp);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    char text[16];
    for (int r = 1; r <= rows; ++r) {
        tbeptd(tp, d, r, u(rng));
        std::snprintf(text, sizeof text, "k%08u", static_cast<unsigned>(rng() % 100000000u));
        tbeptt(tp, s, r, text);
        tbepti(tp, i, r, r);
    }
    tbtclo(tp);
}

long long checksum_of(const std::vector<int>& index) {
    long long sum = 0;
    for (std::size_t k = 0; k < index.size(); k += 997) sum += static_cast<long long>(k) * index[k];
    return sum;
}

// Sorts by column `col`; returns the elapsed time and the order's checksum.
double project(const std::string& name, const char* col, long long& checksum) {
    double t0 = now();
    TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
    ColumnDescriptor* cp = nullptr;
    tbcfnd1(tp, col, cp);
    std::vector<int> index(tp->nrows);
    std::iota(index.begin(), index.end(), 1);
    tbtsrt(tp, 1, &cp, false, tp->nrows, index.data());
    tbtclo(tp);
    double t = now() - t0;
    checksum = checksum_of(index);
    return t;
}

// The python peer: reads one request per line ("fits d", "tab s" ...), answers "seconds checksum".
struct Peer {
    FILE* to = nullptr;
    FILE* from = nullptr;
    pid_t pid = -1;

    void start(const std::string& script) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::exit(1);
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to = fdopen(in[1], "w");
        from = fdopen(out[0], "r");
    }
    bool run(const char* kind, const char* col, double& seconds, long long& checksum) {
        std::fprintf(to, "%s %s\n", kind, col);
        std::fflush(to);
        return std::fscanf(from, "%lf %lld", &seconds, &checksum) == 2;
    }
    void stop() {
        std::fclose(to);
        std::fclose(from);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string dir = vos::expand_vfn("tmp$");
    const std::string base = vos::make_temp_file(dir, "sortbench");
    const std::string tab = base + ".tab", fits = base + ".fits";
    make_table(tab, rows);
    make_table(fits, rows);
    TableDescriptor* tp = tbtopn(tab, READ_ONLY, nullptr);
    const long data_byte = 2 * (tp->data_start - 1);
    tbtclo(tp);

    if (argc > 3 && std::string(argv[3]) == "project") {
        long long sum = 0;
        const std::string kind = argc > 4 ? argv[4] : "", only = argc > 5 ? argv[5] : "";
        for (const char* col : {"d", "s"})
            for (const std::string& file : {tab, fits})
                for (int run = 0; run < runs; ++run)
                    if ((kind.empty() || file.ends_with(kind)) && (only.empty() || only == col))
                        std::printf("%s %s %.4f s\n", file.c_str(), col, project(file, col, sum));
        for (const std::string& x : {tab, fits, base}) std::remove(x.c_str());
        return 0;
    }
    const std::string script = base + ".py";
    FILE* f = std::fopen(script.c_str(), "w");
    std::fprintf(f, R"(import sys, time, numpy as np
from astropy.io import fits
rowdt = np.dtype([('d', '>f8'), ('s', 'S12'), ('i', '>i4')])
for line in sys.stdin:
    kind, col = line.split()
    t0 = time.perf_counter()
    if kind == 'fits':
        with fits.open('%s', memmap=False) as h:
            keys = np.asarray(h[1].data[col])
    else:
        data = np.fromfile('%s', dtype=rowdt, offset=%ld)
        keys = data[col]
    order = np.argsort(keys, kind='stable') + 1
    t = time.perf_counter() - t0
    print(t, int(sum(int(k) * int(order[k]) for k in range(0, len(order), 997))), flush=True)
)",
                 fits.c_str(), tab.c_str(), data_byte);
    std::fclose(f);
    Peer peer;
    peer.start(script);

    struct Job {
        const char* what;
        std::string file;
        const char* kind;
        const char* col;
    };
    const std::vector<Job> jobs = {{"sort 10^6 rows, row-ordered, double key", tab, "tab", "d"},
                                   {"sort 10^6 rows, row-ordered, 12-char string key", tab, "tab", "s"},
                                   {"sort 10^6 rows, FITS, double key", fits, "fits", "d"},
                                   {"sort 10^6 rows, FITS, 12-char string key", fits, "fits", "s"}};
    int status = 0;
    for (const Job& j : jobs) {
        std::vector<double> mine, theirs;
        bool same = true;
        for (int run = 0; run < runs; ++run) {
            long long sum_mine = 0, sum_peer = 0;
            double t = 0;
            if (run % 2 == 0) mine.push_back(project(j.file, j.col, sum_mine));
            if (!peer.run(j.kind, j.col, t, sum_peer)) {
                std::printf("%s: the peer gave no answer\n", j.what);
                return 1;
            }
            if (run % 2 == 1) mine.push_back(project(j.file, j.col, sum_mine));
            theirs.push_back(t);
            same = same && sum_peer == sum_mine;
        }
        if (!same) {
            std::printf("%s: the two orders differ\n", j.what);
            status = 1;
            continue;
        }
        bench::report(j.what, bench::median(mine), "numpy argsort (stable)", bench::median(theirs), 1.5);
    }
    peer.stop();
    for (const std::string& x : {tab, fits, script, base}) std::remove(x.c_str());
    return status;
}
