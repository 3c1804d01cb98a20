// A FITS table one element call per cell through the C interface (c_tbept* / c_tbegt*, row after
// row) against a C program calling CFITSIO once per cell (fits_write_col / fits_read_col, nelem 1)
// in the same order, in one process: 10^6 rows x 8 columns (double, int, real, short; strings of
// 26, 18, 50 and 68 characters).  (Whole columns of FITS tables are measured by table_bench, in
// fresh processes.)  Runs alternate which side goes first; medians of 9 runs by default.  The
// project's close syncs the file to disk and checks it: its writes are reported against a peer
// that syncs (fsync after the close) beside one that does not, and also up to the close.  Both
// sides read back the same values (checked once).
// Usage: fits_access_bench [rows [repetitions [jobs]]], jobs a subset of "ew er" (element write,
// element read; the read needs the write), default both.
#include <fcntl.h>
#include <fitsio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_report.h"
#include "c_tables.h"

namespace {

int g_rows = 1000000;
const int kWidths[4] = {26, 18, 50, 68};
const char* kNames[8] = {"D", "I", "R", "S", "T26", "T18", "T50", "T68"};
const char* kForms[8] = {"1D", "1J", "1E", "1I", "26A", "18A", "50A", "68A"};

struct Data {
    std::vector<double> d;
    std::vector<int> i;
    std::vector<float> r;
    std::vector<short> s;
    std::vector<std::string> text[4];
    std::vector<const char*> ptr[4];
};

Data make_data(int n) {
    Data x;
    x.d.resize(n);
    x.i.resize(n);
    x.r.resize(n);
    x.s.resize(n);
    for (int k = 0; k < n; ++k) {
        x.d[k] = k * 0.25 + 1e-3;
        x.i[k] = k * 7;
        x.r[k] = static_cast<float>(k) * 0.5f;
        x.s[k] = static_cast<short>(k % 30000);
    }
    for (int c = 0; c < 4; ++c) {
        x.text[c].resize(n);
        x.ptr[c].resize(n);
        for (int k = 0; k < n; ++k) {
            std::string t = "row " + std::to_string(k) + " col " + std::to_string(c) + " ";
            while (static_cast<int>(t.size()) < kWidths[c]) t += static_cast<char>('a' + (t.size() + k) % 26);
            x.text[c][k] = t.substr(0, kWidths[c]);
            x.ptr[c][k] = x.text[c][k].c_str();
        }
    }
    return x;
}

// Buffers the reads fill.
struct Out {
    std::vector<double> d;
    std::vector<int> i, nul;
    std::vector<float> r;
    std::vector<short> s;
    std::vector<std::vector<char>> store[4];
    std::vector<char*> ptr[4];
    explicit Out(int n) : d(n), i(n), nul(n), r(n), s(n) {
        for (int c = 0; c < 4; ++c) {
            store[c].assign(n, std::vector<char>(kWidths[c] + 1));
            ptr[c].resize(n);
            for (int k = 0; k < n; ++k) ptr[c][k] = store[c][k].data();
        }
    }
    bool same(const Out& o) const {
        if (d != o.d || i != o.i || r != o.r || s != o.s) return false;
        for (int c = 0; c < 4; ++c)
            for (std::size_t k = 0; k < d.size(); ++k)
                if (std::strcmp(ptr[c][k], o.ptr[c][k]) != 0) return false;
        return true;
    }
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The time a write job spent before it closed its file, last run: the project's close syncs the file
// to disk and checks it is whole (CFITSIO's close does neither), so the writes are also compared
// without the close.
double g_before_close = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, c_iraferr(), c_iraferrmsg());
        std::exit(1);
    }
}

void check_fits(int status) {
    if (status) {
        fits_report_error(stderr, status);
        std::exit(1);
    }
}

// ---------------------------------------------------------------- the project through the C interface
c_table create(const std::string& path, c_column* col) {
    int types[8] = {C_TBL_TY_DOUBLE, C_TBL_TY_INT, C_TBL_TY_REAL, C_TBL_TY_SHORT, -26, -18, -50, -68};
    int nelem[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const char* empty[8] = {"", "", "", "", "", "", "", ""};
    std::remove(path.c_str());
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef(tp, col, kNames, empty, empty, types, nelem, 8);
    c_tbtcre(tp);
    check(c_iraferr() == 0, "create");
    return tp;
}

c_table open_read(const std::string& path, c_column* col) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    for (int c = 0; c < 8; ++c) col[c] = c_tbcnum(tp, c + 1);
    check(c_iraferr() == 0, "open");
    return tp;
}

double project_cell_write(const std::string& path, const Data& x) {
    double t0 = now();
    c_column col[8];
    c_table tp = create(path, col);
    for (int k = 0; k < g_rows; ++k) {
        const int row = k + 1;
        c_tbeptd(tp, col[0], row, x.d[k]);
        c_tbepti(tp, col[1], row, x.i[k]);
        c_tbeptr(tp, col[2], row, x.r[k]);
        c_tbepts(tp, col[3], row, x.s[k]);
        for (int c = 0; c < 4; ++c) c_tbeptt(tp, col[4 + c], row, x.ptr[c][k]);
    }
    check(c_iraferr() == 0, "project cell write");
    g_before_close = now() - t0;
    c_tbtclo(tp);
    return now() - t0;
}

double project_cell_read(const std::string& path, Out& o) {
    double t0 = now();
    c_column col[8];
    c_table tp = open_read(path, col);
    for (int k = 0; k < g_rows; ++k) {
        const int row = k + 1;
        c_tbegtd(tp, col[0], row, &o.d[k]);
        c_tbegti(tp, col[1], row, &o.i[k]);
        c_tbegtr(tp, col[2], row, &o.r[k]);
        c_tbegts(tp, col[3], row, &o.s[k]);
        for (int c = 0; c < 4; ++c) c_tbegtt(tp, col[4 + c], row, o.ptr[c][k], kWidths[c]);
    }
    check(c_iraferr() == 0, "project cell read");
    c_tbtclo(tp);
    return now() - t0;
}

// ---------------------------------------------------------------- the peer: CFITSIO
fitsfile* peer_create(const std::string& path) {
    std::remove(path.c_str());
    fitsfile* f = nullptr;
    int status = 0;
    char* ttype[8];
    char* tform[8];
    for (int c = 0; c < 8; ++c) {
        ttype[c] = const_cast<char*>(kNames[c]);
        tform[c] = const_cast<char*>(kForms[c]);
    }
    fits_create_file(&f, path.c_str(), &status);
    fits_create_tbl(f, BINARY_TBL, 0, 8, ttype, tform, nullptr, nullptr, &status);
    check_fits(status);
    return f;
}

// Values of rows first..first+n-1 (1-based) of column c written in one call.
void peer_put(fitsfile* f, const Data& x, int c, int first, int n, int& status) {
    const int k = first - 1;
    switch (c) {
    case 0: fits_write_col(f, TDOUBLE, 1, first, 1, n, const_cast<double*>(&x.d[k]), &status); break;
    case 1: fits_write_col(f, TINT, 2, first, 1, n, const_cast<int*>(&x.i[k]), &status); break;
    case 2: fits_write_col(f, TFLOAT, 3, first, 1, n, const_cast<float*>(&x.r[k]), &status); break;
    case 3: fits_write_col(f, TSHORT, 4, first, 1, n, const_cast<short*>(&x.s[k]), &status); break;
    default: fits_write_col(f, TSTRING, c + 1, first, 1, n, const_cast<const char**>(&x.ptr[c - 4][k]), &status);
    }
}

// Rows first..first+n-1 of column c read in one call, with the null flags the project returns.
void peer_get(fitsfile* f, Out& o, int c, int first, int n, int& status) {
    const int k = first - 1;
    int anynul = 0;
    double dn = 1.6e308;
    int in = -2147483647;
    float rn = 1.6e38f;
    short sn = -32767;
    char empty[] = "";
    switch (c) {
    case 0: fits_read_col(f, TDOUBLE, 1, first, 1, n, &dn, &o.d[k], &anynul, &status); break;
    case 1: fits_read_col(f, TINT, 2, first, 1, n, &in, &o.i[k], &anynul, &status); break;
    case 2: fits_read_col(f, TFLOAT, 3, first, 1, n, &rn, &o.r[k], &anynul, &status); break;
    case 3: fits_read_col(f, TSHORT, 4, first, 1, n, &sn, &o.s[k], &anynul, &status); break;
    default: fits_read_col(f, TSTRING, c + 1, first, 1, n, empty, &o.ptr[c - 4][k], &anynul, &status);
    }
    for (int j = k; j < k + n; ++j) {
        switch (c) {
        case 0: o.nul[j] = o.d[j] == dn; break;
        case 1: o.nul[j] = o.i[j] == in; break;
        case 2: o.nul[j] = o.r[j] == rn; break;
        case 3: o.nul[j] = o.s[j] == sn; break;
        default: o.nul[j] = o.ptr[c - 4][j][0] == '\0';
        }
    }
}

double peer_cell_write(const std::string& path, const Data& x, bool sync) {
    double t0 = now();
    fitsfile* f = peer_create(path);
    int status = 0;
    for (int row = 1; row <= g_rows; ++row)
        for (int c = 0; c < 8; ++c) peer_put(f, x, c, row, 1, status);
    g_before_close = now() - t0;
    fits_close_file(f, &status);
    check_fits(status);
    if (sync) {
        // CFITSIO gives no descriptor: the file is opened again to sync it.
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0) std::exit(1);
        ::close(fd);
    }
    return now() - t0;
}

double peer_cell_read(const std::string& path, Out& o) {
    double t0 = now();
    fitsfile* f = nullptr;
    int status = 0;
    fits_open_table(&f, path.c_str(), READONLY, &status);
    for (int row = 1; row <= g_rows; ++row)
        for (int c = 0; c < 8; ++c) peer_get(f, o, c, row, 1, status);
    fits_close_file(f, &status);
    check_fits(status);
    return now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_rows = std::max(1, std::atoi(argv[1]));
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const std::string jobs = argc > 3 ? argv[3] : "ew er";
    auto job = [&](const char* name) { return jobs.find(name) != std::string::npos; };
    c_irafinit();
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/fits_access_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const Data x = make_data(g_rows);
    Out ours(g_rows), peer(g_rows);
    std::printf("FITS table of %d rows x 8 columns, one element call per cell, %d alternating runs, medians\n", g_rows,
                reps);

    const std::string fits = dir + "/ours.fits", peerfits = dir + "/peer.fits";
    std::vector<double> pew, cew, cews, per, cer, pewo, cewo;
    for (int k = 0; k < reps; ++k) {
        // Runs alternate which side goes first, so that a drift in the machine's load falls on both.
        const bool peer_first = k % 2 == 1;
        if (job("ew")) {
            auto project = [&] {
                pew.push_back(project_cell_write(fits, x));
                pewo.push_back(g_before_close);
            };
            auto theirs = [&](bool sync) {
                (sync ? cews : cew).push_back(peer_cell_write(peerfits, x, sync));
                if (!sync) cewo.push_back(g_before_close);
            };
            if (peer_first) {
                theirs(true);
                theirs(false);
                project();
            } else {
                project();
                theirs(false);
                theirs(true);
            }
        }
        if (job("er")) {
            if (peer_first) cer.push_back(peer_cell_read(peerfits, peer));
            per.push_back(project_cell_read(fits, ours));
            if (!peer_first) cer.push_back(peer_cell_read(peerfits, peer));
            if (k == 0) check(ours.same(peer), "element calls: the same values on both sides");
        }
    }
    using bench::median;
    if (job("ew")) {
        bench::report("FITS write, one element call per cell", median(pew), "CFITSIO per cell", median(cew), 1.5);
        bench::report("FITS write, one element call per cell, peer syncing", median(pew), "CFITSIO per cell + fsync",
                      median(cews), 1.5);
        bench::report("FITS write, one element call per cell, before the close", median(pewo), "CFITSIO per cell",
                      median(cewo), 1.5);
    }
    if (job("er"))
        bench::report("FITS read, one element call per cell", median(per), "CFITSIO per cell", median(cer), 1.5);
    std::filesystem::remove_all(dir);
    return 0;
}
