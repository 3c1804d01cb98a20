// Row selectors on a 10^6-row table of two columns, x (double) and flags (int), counted through the
// library (the table opened through "name[r:selector]", then its row count) against the peers
// doing the same selection in the same process, interleaved (each pair in turn order A B, then B A),
// medians:
//   - a FITS table against CFITSIO's fits_find_rows with the equivalent row-filter expression;
//   - a row-ordered table against a plain C loop over fread that decodes and tests the rows.
// Selectors: "x = 1:100, flags = %5" (every bit of 5 set in flags) and "row = 1:100000, x = 50:".
// The counts of both sides must be equal.  Usage: row_select_bench [rows [runs [only]]]; with only
// ("fits" or "tab", "fits1" or "tab2" for one job) just the project's side is run, for profiling.
#include <fitsio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_bytes.h"
#include "bench_report.h"
#include "tb_access.h"
#include "tbtables.h"
#include "vos.h"

using namespace tbl;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Data {
    std::vector<double> x;
    std::vector<int> flags;
};

Data make_data(int n) {
    Data d;
    d.x.resize(n);
    d.flags.resize(n);
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> ux(0.0, 1000.0);
    std::uniform_int_distribution<int> uf(0, 15);
    for (int k = 0; k < n; ++k) {
        d.x[k] = ux(rng);
        d.flags[k] = uf(rng);
    }
    return d;
}

void fits_check(int status) {
    if (status == 0) return;
    fits_report_error(stderr, status);
    std::exit(1);
}

void write_fits(const std::string& path, const Data& d) {
    std::remove(path.c_str());
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_file(&f, path.c_str(), &status);
    char* ttype[] = {const_cast<char*>("x"), const_cast<char*>("flags")};
    char* tform[] = {const_cast<char*>("1D"), const_cast<char*>("1J")};
    fits_create_tbl(f, BINARY_TBL, 0, 2, ttype, tform, nullptr, "SEL", &status);
    const long n = static_cast<long>(d.x.size());
    fits_write_col(f, TDOUBLE, 1, 1, 1, n, const_cast<double*>(d.x.data()), &status);
    fits_write_col(f, TINT, 2, 1, 1, n, const_cast<int*>(d.flags.data()), &status);
    fits_close_file(f, &status);
    fits_check(status);
}

struct RowFile {
    long data_byte = 0, row_bytes = 0, x_byte = 0, flags_byte = 0;
};

RowFile write_row_ordered(const std::string& path, const Data& d) {
    std::remove(path.c_str());
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *x = nullptr, *flags = nullptr;
    tbcdef1(tp, x, "x", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, flags, "flags", "", "", TY_INT, 1);
    tbtcre(tp);
    const int n = static_cast<int>(d.x.size());
    tbcptd(tp, x, d.x.data(), 1, n);
    tbcpti(tp, flags, d.flags.data(), 1, n);
    RowFile l;
    l.data_byte = 2L * (tp->data_start - 1);
    l.row_bytes = 2L * tp->rowlen;
    l.x_byte = 2L * x->offset;
    l.flags_byte = 2L * flags->offset;
    tbtclo(tp);
    return l;
}

// ---------------------------------------------------------------- the project
int project_count(const std::string& name) {
    TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
    const int n = tbpsta(tp, TBL_NROWS);
    tbtclo(tp);
    return n;
}

// ---------------------------------------------------------------- CFITSIO
// Counts the rows among 1..last (all when last is 0) for which expr holds: a row range is given to
// fits_find_rows as its rows, so that it reads only those.
int cfitsio_count(const std::string& path, const char* expr, long last) {
    fitsfile* f = nullptr;
    int status = 0;
    fits_open_table(&f, path.c_str(), READONLY, &status);
    long nrows = 0;
    fits_get_num_rows(f, &nrows, &status);
    if (last > 0 && last < nrows) nrows = last;
    std::vector<char> row_status(static_cast<std::size_t>(nrows) + 1);
    long good = 0;
    fits_find_rows(f, const_cast<char*>(expr), 1, nrows, &good, row_status.data(), &status);
    fits_close_file(f, &status);
    fits_check(status);
    return static_cast<int>(good);
}

// ---------------------------------------------------------------- fread

// Reads rows 1..last in pieces and counts those for which test(row, x, flags) holds.
template <class Test> int fread_count(const std::string& path, const RowFile& l, int last, Test test) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::exit(1);
    std::fseek(f, l.data_byte, SEEK_SET);
    const int chunk = 8192;
    std::vector<unsigned char> buf(static_cast<std::size_t>(chunk) * l.row_bytes);
    int count = 0;
    for (int first = 1; first <= last; first += chunk) {
        const int n = std::min(chunk, last - first + 1);
        if (std::fread(buf.data(), l.row_bytes, n, f) != static_cast<std::size_t>(n)) std::exit(1);
        for (int j = 0; j < n; ++j) {
            const unsigned char* row = &buf[static_cast<std::size_t>(j) * l.row_bytes];
            if (test(first + j, bench::get_be<double>(row + l.x_byte), bench::get_be<int>(row + l.flags_byte))) ++count;
        }
    }
    std::fclose(f);
    return count;
}

struct Job {
    const char* name;
    const char* selector;
    const char* cfitsio_expr;  // over the rows 1..last_row for the second job
};

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string only = argc > 3 ? argv[3] : "";
    const std::string base = vos::make_temp_file(vos::expand_vfn("tmp$"), "rowsel");
    const std::string fits = base + ".fits", tab = base + ".tab";
    const Data d = make_data(rows);
    write_fits(fits, d);
    const RowFile layout = write_row_ordered(tab, d);
    const int last_row = std::min(rows, 100000);

    const Job jobs[2] = {
        {"x = 1:100, flags = %5", "x = 1:100, flags = %5", "x >= 1 && x <= 100 && (flags & 5) == 5"},
        {"row = 1:100000, x = 50:", "row = 1:100000, x = 50:", "x >= 50"},
    };
    if (!only.empty()) {
        const std::string name = only.rfind("fits", 0) == 0 ? fits : tab;
        const char which = only.back();  // "fits1", "tab2": that job only
        int total = 0;
        std::vector<double> t;
        for (int run = 0; run < runs; ++run) {
            const double t0 = now();
            for (int j = 0; j < 2; ++j)
                if (which != '1' + 1 - j) total += project_count(name + "[r:" + jobs[j].selector + "]");
            t.push_back(now() - t0);
        }
        std::printf("%d rows selected, median %.6f s per run\n", total, bench::median(t));
        return 0;
    }
    std::printf("%d rows, %d interleaved runs, medians\n", rows, runs);
    for (int j = 0; j < 2; ++j) {
        const Job& job = jobs[j];
        std::vector<double> pf, cf, pr, sr;
        for (int run = 0; run < runs; ++run) {
            // Each pair runs in turn order A B, then B A: the side that runs second finds the file's
            // rows in the processor's cache, and neither side may always get that.
            const bool project_first = run % 2 == 0;
            int a = 0, b = 0, c = 0, e = 0;
            auto time = [](std::vector<double>& t, auto&& count) {
                const double t0 = now();
                const int n = count();
                t.push_back(now() - t0);
                return n;
            };
            auto fits_project = [&] { return project_count(fits + "[r:" + job.selector + "]"); };
            auto fits_peer = [&] { return cfitsio_count(fits, job.cfitsio_expr, j == 0 ? 0 : last_row); };
            auto tab_project = [&] { return project_count(tab + "[r:" + job.selector + "]"); };
            auto tab_peer = [&] {
                return j == 0 ? fread_count(
                                    tab, layout, rows,
                                    [](int, double x, int flags) { return x >= 1 && x <= 100 && (flags & 5) == 5; })
                              : fread_count(tab, layout, last_row, [](int, double x, int) { return x >= 50; });
            };
            if (project_first) {
                a = time(pf, fits_project);
                b = time(cf, fits_peer);
                c = time(pr, tab_project);
                e = time(sr, tab_peer);
            } else {
                b = time(cf, fits_peer);
                a = time(pf, fits_project);
                e = time(sr, tab_peer);
                c = time(pr, tab_project);
            }
            if (a != b || c != e || a != c) {
                std::printf("row_select_bench: counts differ for [%s]: FITS %d, CFITSIO %d, row-ordered %d, fread %d\n",
                            job.selector, a, b, c, e);
                return 1;
            }
            if (run == 0) std::printf("[r:%s] selects %d rows\n", job.selector, a);
        }
        std::string fj = std::string("FITS [r:") + job.name + "]";
        std::string rj = std::string("row-ordered [r:") + job.name + "]";
        bench::report(fj.c_str(), bench::median(pf), "CFITSIO fits_find_rows", bench::median(cf), 1.0);
        bench::report(rj.c_str(), bench::median(pr), "fread + test loop", bench::median(sr), 1.0);
    }
    std::remove(fits.c_str());
    std::remove(tab.c_str());
    std::remove(base.c_str());
    return 0;
}
