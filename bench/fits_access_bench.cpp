// A FITS table through the C interface against a C program calling CFITSIO on the same table, in
// one process: 10^6 rows x 8 columns (double, int, real, short; strings of 26, 18, 50 and 68
// characters)
//   - whole columns (c_tbcpt* / c_tbcgt*) against fits_write_col / fits_read_col called in chunks
//     of the rows CFITSIO recommends, every column of a chunk before the next;
//   - one element call per cell (c_tbept* / c_tbegt*, row after row) against fits_write_col /
//     fits_read_col called once per cell (nelem 1) in the same order.
// Each job runs interleaved with its peer (5 runs of each whole-column job, 9 of each element job
// by default); the medians go out through bench_report.h.  Writes are reported twice: whole, and
// up to the close (the project's close syncs the file to disk and checks it, CFITSIO's does not).  Both sides
// read back the same values (checked once).
// Usage: fits_access_bench [rows [repetitions [jobs]]], jobs a subset of "cw cr ew er" (column write,
// column read, element write, element read; reads need their writes), default all.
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

double project_column_write(const std::string& path, const Data& x) {
    double t0 = now();
    c_column col[8];
    c_table tp = create(path, col);
    c_tbcptd(tp, col[0], x.d.data(), 1, g_rows);
    c_tbcpti(tp, col[1], x.i.data(), 1, g_rows);
    c_tbcptr(tp, col[2], x.r.data(), 1, g_rows);
    c_tbcpts(tp, col[3], x.s.data(), 1, g_rows);
    for (int c = 0; c < 4; ++c) c_tbcptt(tp, col[4 + c], x.ptr[c].data(), kWidths[c], 1, g_rows);
    check(c_iraferr() == 0, "project column write");
    g_before_close = now() - t0;
    c_tbtclo(tp);
    return now() - t0;
}

double project_column_read(const std::string& path, Out& o) {
    double t0 = now();
    c_column col[8];
    c_table tp = open_read(path, col);
    c_tbcgtd(tp, col[0], o.d.data(), o.nul.data(), 1, g_rows);
    c_tbcgti(tp, col[1], o.i.data(), o.nul.data(), 1, g_rows);
    c_tbcgtr(tp, col[2], o.r.data(), o.nul.data(), 1, g_rows);
    c_tbcgts(tp, col[3], o.s.data(), o.nul.data(), 1, g_rows);
    for (int c = 0; c < 4; ++c) c_tbcgtt(tp, col[4 + c], o.ptr[c].data(), o.nul.data(), kWidths[c], 1, g_rows);
    check(c_iraferr() == 0, "project column read");
    c_tbtclo(tp);
    return now() - t0;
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

// The peer uses CFITSIO the way it is fastest: rows in chunks of the size it recommends
// (fits_get_rowsize), every column of a chunk before the next chunk.
int peer_chunk(fitsfile* f) {
    long n = 0;
    int status = 0;
    fits_get_rowsize(f, &n, &status);
    return status == 0 && n > 0 ? static_cast<int>(n) : 10000;
}

double peer_column_write(const std::string& path, const Data& x) {
    double t0 = now();
    fitsfile* f = peer_create(path);
    int status = 0;
    const int chunk = peer_chunk(f);
    for (int first = 1; first <= g_rows; first += chunk)
        for (int c = 0; c < 8; ++c) peer_put(f, x, c, first, std::min(chunk, g_rows - first + 1), status);
    g_before_close = now() - t0;
    fits_close_file(f, &status);
    check_fits(status);
    return now() - t0;
}

double peer_column_read(const std::string& path, Out& o) {
    double t0 = now();
    fitsfile* f = nullptr;
    int status = 0;
    fits_open_table(&f, path.c_str(), READONLY, &status);
    const int chunk = peer_chunk(f);
    for (int first = 1; first <= g_rows; first += chunk)
        for (int c = 0; c < 8; ++c) peer_get(f, o, c, first, std::min(chunk, g_rows - first + 1), status);
    fits_close_file(f, &status);
    check_fits(status);
    return now() - t0;
}

double peer_cell_write(const std::string& path, const Data& x) {
    double t0 = now();
    fitsfile* f = peer_create(path);
    int status = 0;
    for (int row = 1; row <= g_rows; ++row)
        for (int c = 0; c < 8; ++c) peer_put(f, x, c, row, 1, status);
    g_before_close = now() - t0;
    fits_close_file(f, &status);
    check_fits(status);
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
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string jobs = argc > 3 ? argv[3] : "cw cr ew er";
    auto job = [&](const char* name) { return jobs.find(name) != std::string::npos; };
    c_irafinit();
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/fits_access_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const Data x = make_data(g_rows);
    Out ours(g_rows), peer(g_rows);
    std::printf("FITS table of %d rows x 8 columns through the C interface, %d / %d interleaved runs, medians\n",
                g_rows, reps, 2 * reps - 1);

    const std::string fits = dir + "/ours.fits", peerfits = dir + "/peer.fits";
    std::vector<double> pcw, ccw, pcr, ccr, pew, cew, per, cer, pcwo, ccwo, pewo, cewo;
    // Runs alternate which side goes first (project-peer, peer-project, ...), so that a drift in the
    // machine's load falls on both; the element jobs are short and get more runs.
    auto pair = [](bool peer_first, auto project, auto peer_run, std::vector<double>& p, std::vector<double>& c) {
        if (peer_first) c.push_back(peer_run());
        p.push_back(project());
        if (!peer_first) c.push_back(peer_run());
    };
    // The same for writes, keeping also the times before the close.
    auto write_pair = [&](bool peer_first, auto project, auto peer_run, std::vector<double>& p, std::vector<double>& c,
                          std::vector<double>& po, std::vector<double>& co) {
        if (peer_first) {
            c.push_back(peer_run());
            co.push_back(g_before_close);
        }
        p.push_back(project());
        po.push_back(g_before_close);
        if (!peer_first) {
            c.push_back(peer_run());
            co.push_back(g_before_close);
        }
    };
    for (int k = 0; k < 2 * reps - 1; ++k) {
        const bool peer_first = k % 2 == 1;
        if (k < reps && job("cw"))
            write_pair(
                peer_first, [&] { return project_column_write(fits, x); },
                [&] { return peer_column_write(peerfits, x); }, pcw, ccw, pcwo, ccwo);
        if (k < reps && job("cr")) {
            pair(
                peer_first, [&] { return project_column_read(fits, ours); },
                [&] { return peer_column_read(peerfits, peer); }, pcr, ccr);
            if (k == 0) check(ours.same(peer), "whole columns: the same values on both sides");
        }
        if (job("ew"))
            write_pair(
                peer_first, [&] { return project_cell_write(fits, x); }, [&] { return peer_cell_write(peerfits, x); },
                pew, cew, pewo, cewo);
        if (job("er")) {
            pair(
                peer_first, [&] { return project_cell_read(fits, ours); },
                [&] { return peer_cell_read(peerfits, peer); }, per, cer);
            if (k == 0) check(ours.same(peer), "element calls: the same values on both sides");
        }
    }
    if (job("cw")) {
        bench::report("FITS write, whole columns", bench::median(pcw), "CFITSIO in chunks", bench::median(ccw), 1.2);
        bench::report("FITS write, whole columns, before the close", bench::median(pcwo), "CFITSIO in chunks",
                      bench::median(ccwo), 1.2);
    }
    if (job("cr"))
        bench::report("FITS read, whole columns", bench::median(pcr), "CFITSIO in chunks", bench::median(ccr), 1.2);
    if (job("ew")) {
        bench::report("FITS write, one element call per cell", bench::median(pew), "CFITSIO per cell",
                      bench::median(cew), 1.5);
        bench::report("FITS write, one element call per cell, before the close", bench::median(pewo),
                      "CFITSIO per cell", bench::median(cewo), 1.5);
    }
    if (job("er"))
        bench::report("FITS read, one element call per cell", bench::median(per), "CFITSIO per cell",
                      bench::median(cer), 1.5);
    std::filesystem::remove_all(dir);
    return 0;
}
