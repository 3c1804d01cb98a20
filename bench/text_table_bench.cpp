// A text table of 10^6 rows (a double, an int, a 12-character string and a real column, with column
// definitions), written and read through the text back end's element routines, beside its peers in
// the same run: writing against a C loop fprintf-ing the same lines (the files are compared byte for
// byte; the library syncs a text table it wrote, so a peer that syncs runs beside one that does
// not), reading (open, then every cell) against astropy's fast reader on the same file, timed
// inside one python process that stays up for the whole run.  Runs alternate which side goes
// first; medians.  (The text table job of table_bench reads a 12-column table in fresh processes
// against a C parser.)
// Usage: text_table_bench [rows] [runs] [directory]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_report.h"
#include "tbtables.h"
#include "text_tables.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The cells of row r, the same on both sides.
bool flux_undefined(int r) { return r % 97 == 0; }
double flux_of(int r) { return r * 1.25e-3; }
bool count_undefined(int r) { return r % 89 == 0; }
int name_number(int r) { return r % 1000; }
float wave_of(int r) { return 1000.0f + static_cast<float>(r % 5000) * 0.5f; }

tbl::ColumnDescriptor* define(tbl::TableDescriptor* tp, const char* name, int type, const char* fmt) {
    auto* cp = new tbl::ColumnDescriptor;
    int dtype = 0, dlen = 0;
    tbl::tbbaln(type, dtype, dlen);
    cp->colnum = tp->ncols + 1;
    cp->datatype = cp->stored_type = dtype;
    cp->length = dlen;
    cp->nelem = 1;
    cp->name = name;
    cp->format = fmt;
    tp->columns.push_back(cp);
    tp->ncols += 1;
    tp->maxcols = tp->ncols;
    return cp;
}

void release(tbl::TableDescriptor* tp) {
    for (int c = 0; c < tp->ncols; ++c) delete tp->columns[c];
    delete tp;
}

void project_write(const std::string& path, int rows) {
    auto* tp = new tbl::TableDescriptor;
    tp->name = path;
    tp->type = tbl::TBL_TYPE_TEXT;
    tp->iomode = tbl::NEW_FILE;
    auto* flux = define(tp, "FLUX", tbl::TY_DOUBLE, "%15.7g");
    auto* count = define(tp, "COUNT", tbl::TY_INT, "%8d");
    auto* name = define(tp, "NAME", -12, "%-12s");
    auto* wave = define(tp, "WAVE", tbl::TY_REAL, "%10.3f");
    tbl::tbznew(tp);
    tp->open = true;
    tp->modified = true;
    std::string text;
    for (int r = 1; r <= rows; ++r) {
        if (r > tp->nrows) tbl::tbzwer(tp, r);
        tbl::tbzptd(tp, flux, r, flux_undefined(r) ? vos::INDEFD : flux_of(r));
        tbl::tbzpti(tp, count, r, count_undefined(r) ? vos::INDEFI : r);
        text = "star " + std::to_string(name_number(r));
        tbl::tbzptt(tp, name, r, text);
        tbl::tbzptr(tp, wave, r, wave_of(r));
    }
    tbl::tbzclo(tp);
    release(tp);
}

// The same bytes with one fprintf per line; synced before the close when sync.
void peer_write(const std::string& path, int rows, bool sync) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "#c FLUX d %%15.7g \n#c COUNT i %%8d \n#c NAME ch*12 %%-12s \n#c WAVE d %%10.3f \n");
    char name[32];
    for (int r = 1; r <= rows; ++r) {
        std::snprintf(name, sizeof name, "\"star %d\"", name_number(r));
        const double wave = wave_of(r);
        if (flux_undefined(r)) {
            if (count_undefined(r)) std::fprintf(f, "%15s %8s %-12s %10.3f\n", "INDEF", "INDEFI", name, wave);
            else std::fprintf(f, "%15s %8d %-12s %10.3f\n", "INDEF", r, name, wave);
        } else if (count_undefined(r)) {
            std::fprintf(f, "%15.7g %8s %-12s %10.3f\n", flux_of(r), "INDEFI", name, wave);
        } else {
            std::fprintf(f, "%15.7g %8d %-12s %10.3f\n", flux_of(r), r, name, wave);
        }
    }
    if (sync && (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0)) std::exit(1);
    std::fclose(f);
}

// Opens the table and reads every cell; returns the sum of the defined FLUX cells.
double project_read(const std::string& path, int& nrows, double& others) {
    auto* tp = new tbl::TableDescriptor;
    tp->name = path;
    tp->type = tbl::TBL_TYPE_TEXT;
    tp->iomode = tbl::READ_ONLY;
    tp->readonly = true;
    tp->open = true;
    tbl::tbzopn(tp);
    tbl::ColumnDescriptor* const* col = tp->columns.data();
    double sum = 0;
    others = 0;
    std::string text;
    for (int r = 1; r <= tp->nrows; ++r) {
        double d = 0;
        int i = 0;
        float w = 0;
        tbl::tbzgtd(tp, col[0], r, d);
        tbl::tbzgti(tp, col[1], r, i);
        tbl::tbzgtt(tp, col[2], r, text, 12);
        tbl::tbzgtr(tp, col[3], r, w);
        if (d != vos::INDEFD) sum += d;
        if (i != vos::INDEFI) others += i;
        others += static_cast<double>(text.size()) + w;
    }
    nrows = tp->nrows;
    tbl::tbzclo(tp);
    release(tp);
    return sum;
}

// astropy's fast reader, in one python process for the whole run: it reads a path per line on its
// standard input and answers "seconds rows flux-sum" for each.
const char* kPeerScript =
    "import sys, time\n"
    "from astropy.io import ascii\n"
    "for path in sys.stdin:\n"
    "    path = path.strip()\n"
    "    names = []\n"
    "    with open(path) as f:\n"
    "        for line in f:\n"
    "            if not line.startswith('#'): break\n"
    "            if line.startswith('#c '): names.append(line.split()[1])\n"
    "    t0 = time.perf_counter()\n"
    "    t = ascii.read(path, format='no_header', names=names, guess=False, comment='#',\n"
    "                   fast_reader=True, fill_values=[('INDEF', '0'), ('INDEFI', '0')])\n"
    "    s = time.perf_counter() - t0\n"
    "    print('%.6f %d %.17g' % (s, len(t), float(t['FLUX'].sum())), flush=True)\n";

struct Peer {
    pid_t pid = -1;
    std::FILE* to = nullptr;
    std::FILE* from = nullptr;
};

bool start_python(Peer& p) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    p.pid = ::fork();
    if (p.pid < 0) return false;
    if (p.pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/usr/bin/python3", "python3", "-c", kPeerScript, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    p.to = ::fdopen(in[1], "w");
    p.from = ::fdopen(out[0], "r");
    return p.to && p.from;
}

bool python_read(Peer& p, const std::string& path, double& seconds, int& rows, double& sum) {
    std::fprintf(p.to, "%s\n", path.c_str());
    std::fflush(p.to);
    return std::fscanf(p.from, "%lf %d %lf", &seconds, &rows, &sum) == 3;
}

void stop_python(Peer& p) {
    if (p.to) std::fclose(p.to);
    if (p.from) std::fclose(p.from);
    if (p.pid > 0) ::waitpid(p.pid, nullptr, 0);
}

bool same_bytes(const std::string& a, const std::string& b) {
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string dir = argc > 3 ? argv[3] : "/tmp";
    const std::string stem = dir + "/text_table_bench_" + std::to_string(::getpid());
    const std::string path = stem + ".txt", peer_path = stem + "_peer.txt";

    Peer py;
    const bool have_python = start_python(py);
    std::vector<double> write_s, fprintf_s, fsync_s, read_s, astropy_s;
    int status = 0;
    for (int run = 0; run < runs; ++run) {
        const bool project_first = run % 2 == 0;
        auto time_write = [&](std::vector<double>& into, auto write) {
            const auto t0 = std::chrono::steady_clock::now();
            write();
            into.push_back(seconds_since(t0));
        };
        auto mine = [&] { time_write(write_s, [&] { project_write(path, rows); }); };
        auto theirs = [&](bool sync) {
            time_write(sync ? fsync_s : fprintf_s, [&] { peer_write(peer_path, rows, sync); });
        };
        if (project_first) {
            mine();
            theirs(false);
            theirs(true);
        } else {
            theirs(true);
            theirs(false);
            mine();
        }
        if (run == 0 && !same_bytes(path, peer_path)) {
            std::printf("text table write: the fprintf peer's file differs from the table's\n");
            status = 1;
        }

        int nrows = 0;
        double others = 0, sum = 0;
        auto read_mine = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            sum = project_read(path, nrows, others);
            read_s.push_back(seconds_since(t0));
        };
        double peer_s = 0, peer_sum = 0;
        int peer_rows = 0;
        bool peer_ok = false;
        auto read_theirs = [&] { peer_ok = have_python && python_read(py, path, peer_s, peer_rows, peer_sum); };
        if (project_first) {
            read_mine();
            read_theirs();
        } else {
            read_theirs();
            read_mine();
        }
        if (peer_ok) {
            astropy_s.push_back(peer_s);
            if (run == 0)
                std::printf("rows %d, flux sum %.10g (astropy: rows %d, flux sum %.10g), other cells %.10g\n", nrows,
                            sum, peer_rows, peer_sum, others);
            if (peer_rows != nrows || std::abs(peer_sum - sum) > 1e-9 * std::abs(sum)) status = 1;
        }
    }
    stop_python(py);
    std::remove(path.c_str());
    std::remove(peer_path.c_str());

    bench::report("text table: open and read every cell", bench::median(read_s), "astropy fast reader",
                  bench::median(astropy_s), 0.5);
    bench::report("text table: write", bench::median(write_s), "C fprintf of the same lines", bench::median(fprintf_s),
                  1.0);
    bench::report("text table: write, peer syncing", bench::median(write_s), "C fprintf + fsync",
                  bench::median(fsync_s), 1.0);
    if (astropy_s.empty()) std::printf("astropy fast reader: not available\n");
    return status;
}
