// Sorting a 10^6-row table's row index by one double column and by one string column, row-ordered
// and FITS, against numpy's stable argsort of the same column read from the same file (astropy for
// FITS, numpy.fromfile with the file's big-endian row layout for the row-ordered table) in one
// python process; both sides time reading the keys and sorting, not start-up.  Both orders must be
// equal.  Medians of 5 interleaved runs; ratio project / peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tb_element.h"
#include "tb_sort.h"
#include "tbtables.h"

using namespace tbl;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    checksum = 0;
    for (std::size_t k = 0; k < index.size(); k += 997) checksum += static_cast<long long>(k) * index[k];
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string dir = vos::expand_vfn("tmp$");
    const std::string base = vos::make_temp_file(dir, "sortbench");
    const std::string tab = base + ".tab", fits = base + ".fits";
    make_table(tab, rows);
    make_table(fits, rows);
    TableDescriptor* tp = tbtopn(tab, READ_ONLY, nullptr);
    const long data_byte = 2 * (tp->data_start - 1);
    tbtclo(tp);

    // The peer: one python process that times each job itself, once per request on its input.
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
    const std::string fifo_in = base + ".in";
    const std::string cmd = "/usr/bin/python3 " + script;
    struct Job { const char* what; std::string file; const char* kind; const char* col; };
    const std::vector<Job> jobs = {{"row-ordered, double key", tab, "tab", "d"},
                                   {"row-ordered, 12-char string key", tab, "tab", "s"},
                                   {"FITS, double key", fits, "fits", "d"},
                                   {"FITS, 12-char string key", fits, "fits", "s"}};
    std::printf("%-40s %9s %9s %7s %6s\n", "sort 10^6 rows by one column", "project", "numpy", "ratio", "goal");
    int status = 0;
    for (const Job& j : jobs) {
        std::vector<double> mine, theirs;
        long long sum_mine = 0, sum_peer = 0;
        FILE* req = std::fopen(fifo_in.c_str(), "w");
        for (int run = 0; run < 5; ++run) std::fprintf(req, "%s %s\n", j.kind, j.col);
        std::fclose(req);
        for (int run = 0; run < 5; ++run) mine.push_back(project(j.file, j.col, sum_mine));
        if (std::system((cmd + " < " + fifo_in + " > " + base + ".out").c_str()) != 0) return 1;
        FILE* ans = std::fopen((base + ".out").c_str(), "r");
        double t;
        long long sum;
        while (std::fscanf(ans, "%lf %lld", &t, &sum) == 2) { theirs.push_back(t); sum_peer = sum; }
        std::fclose(ans);
        if (theirs.empty() || sum_peer != sum_mine) {
            std::printf("%s: the two orders differ\n", j.what);
            status = 1;
            continue;
        }
        const double m = median(mine), p = median(theirs);
        std::printf("%-40s %8.3fs %8.3fs %6.2fx %6s\n", j.what, m, p, m / p, "<=1.5x");
    }
    for (const std::string& x : {tab, fits, script, fifo_in, base + ".out", base}) std::remove(x.c_str());
    return status;
}
