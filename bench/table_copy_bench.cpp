// Copying a 10^6-row row-ordered table (double, real, int, short, Boolean and two string columns)
// to a new FITS table with tbtcpy, against a C program's CFITSIO column writes of the same data:
// the peer reads the same binary file with fread in chunks of rows (as many as CFITSIO advises
// moving at one time, fits_get_rowsize), decodes the big-endian cells and writes each column of
// the chunk with fits_write_col into a table it created with the same columns.  The copy syncs
// its output: a peer that syncs (fsync after its close) runs beside one that does not.  Both
// outputs are read back once with CFITSIO and must hold the same values.  Runs alternate which
// side goes first; medians; ratio project / peer.  Usage: table_copy_bench [rows [runs [project|peer]]];
// with "project" (or "peer") only the copy (or the peer) runs, for profiling.
#include <fcntl.h>
#include <fitsio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "tb_access.h"
#include "tb_table_copy.h"
#include "tbtables.h"

using namespace tbl;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

constexpr int kColumns = 7;
const char* kNames[kColumns] = {"d", "r", "i", "s", "b", "name", "comment"};
const char* kForms[kColumns] = {"1D", "1E", "1J", "1I", "1L", "16A", "40A"};
const int kTypes[kColumns] = {TY_DOUBLE, TY_REAL, TY_INT, TY_SHORT, TY_BOOL, -16, -40};

// The input table, written through the column family.
void make_table(const std::string& path, int rows) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor* cp[kColumns];
    for (int c = 0; c < kColumns; ++c) tbcdef1(tp, cp[c], kNames[c], "", "", kTypes[c], 1);
    tbtcre(tp);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    std::vector<double> d(rows);
    std::vector<float> r(rows);
    std::vector<int> i(rows);
    std::vector<short> s(rows);
    std::vector<bool> bits(rows);
    std::vector<std::string> name(rows), comment(rows);
    for (int k = 0; k < rows; ++k) {
        d[k] = u(rng);
        r[k] = static_cast<float>(u(rng));
        i[k] = static_cast<int>(rng() % 2000000000u) - 1000000000;
        s[k] = static_cast<short>(static_cast<int>(rng() % 60000u) - 30000);
        bits[k] = rng() & 1u;
        name[k] = "obj" + std::to_string(rng() % 100000000u);
        comment[k] = "row " + std::to_string(k) + std::string(rng() % 20u, 'x') + " end";
    }
    std::unique_ptr<bool[]> b(new bool[rows]);
    for (int k = 0; k < rows; ++k) b[k] = bits[k];
    tbcptd(tp, cp[0], d.data(), 1, rows);
    tbcptr(tp, cp[1], r.data(), 1, rows);
    tbcpti(tp, cp[2], i.data(), 1, rows);
    tbcpts(tp, cp[3], s.data(), 1, rows);
    tbcptb(tp, cp[4], b.get(), 1, rows);
    tbcptt(tp, cp[5], name.data(), 16, 1, rows);
    tbcptt(tp, cp[6], comment.data(), 40, 1, rows);
    tbtclo(tp);
}

double project(const std::string& in, const std::string& out) {
    std::remove(out.c_str());
    const double t0 = now();
    tbtcpy(in, out);
    return now() - t0;
}

// ---------------------------------------------------------------- the peer
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
template <class T> T get_be(const unsigned char* p) {
    unsigned char b[sizeof(T)];
    for (std::size_t k = 0; k < sizeof(T); ++k) b[k] = p[sizeof(T) - 1 - k];
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

double peer(const std::string& in, const std::string& out, bool sync = false) {
    std::remove(out.c_str());
    const double t0 = now();
    // The file's size record gives the row length and the data start; each column's descriptor
    // record its offset (in 2-byte chars).
    FILE* f = std::fopen(in.c_str(), "rb");
    unsigned char w[48];
    if (!f || std::fread(w, 1, 48, f) != 48) std::exit(1);
    const long maxpar = be32(w + 4), nrows = be32(w + 8), maxcols = be32(w + 20), rowbytes = 2L * be32(w + 28);
    const long start = 48 + 80 * maxpar + 64 * maxcols;
    std::vector<unsigned char> cols(64 * kColumns);
    std::fseek(f, 48 + 80 * maxpar, SEEK_SET);
    if (std::fread(cols.data(), 1, cols.size(), f) != cols.size()) std::exit(1);
    long offset[kColumns];
    for (int c = 0; c < kColumns; ++c) offset[c] = 2L * be32(&cols[64 * c + 4]);
    std::fseek(f, start, SEEK_SET);

    fitsfile* ff = nullptr;
    int status = 0;
    char* ttype[kColumns];
    char* tform[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        ttype[c] = const_cast<char*>(kNames[c]);
        tform[c] = const_cast<char*>(kForms[c]);
    }
    fits_create_file(&ff, out.c_str(), &status);
    fits_create_tbl(ff, BINARY_TBL, 0, kColumns, ttype, tform, nullptr, "in.tab", &status);
    // Chunks of the number of rows CFITSIO recommends moving at one time (what fits its buffers).
    long chunk = 0;
    fits_get_rowsize(ff, &chunk, &status);
    chunk = std::max(chunk, 1L);
    std::vector<unsigned char> rows(static_cast<std::size_t>(chunk * rowbytes));
    std::vector<double> d(chunk);
    std::vector<float> r(chunk);
    std::vector<int> i(chunk);
    std::vector<short> s(chunk);
    std::vector<char> b(chunk);
    std::vector<char> name(chunk * 17), comment(chunk * 41);
    std::vector<char*> np(chunk), cp(chunk);
    for (long k = 0; k < chunk; ++k) {
        np[k] = &name[k * 17];
        cp[k] = &comment[k * 41];
    }
    for (long first = 0; first < nrows; first += chunk) {
        const long n = std::min(chunk, nrows - first);
        if (std::fread(rows.data(), rowbytes, n, f) != static_cast<std::size_t>(n)) std::exit(1);
        for (long k = 0; k < n; ++k) {
            const unsigned char* row = &rows[k * rowbytes];
            d[k] = get_be<double>(row + offset[0]);
            r[k] = get_be<float>(row + offset[1]);
            i[k] = get_be<int>(row + offset[2]);
            s[k] = get_be<short>(row + offset[3]);
            b[k] = get_be<int>(row + offset[4]) != 0;
            std::size_t len = strnlen(reinterpret_cast<const char*>(row + offset[5]), 16);
            std::memcpy(np[k], row + offset[5], len);
            np[k][len] = '\0';
            len = strnlen(reinterpret_cast<const char*>(row + offset[6]), 40);
            std::memcpy(cp[k], row + offset[6], len);
            cp[k][len] = '\0';
        }
        fits_write_col(ff, TDOUBLE, 1, first + 1, 1, n, d.data(), &status);
        fits_write_col(ff, TFLOAT, 2, first + 1, 1, n, r.data(), &status);
        fits_write_col(ff, TINT, 3, first + 1, 1, n, i.data(), &status);
        fits_write_col(ff, TSHORT, 4, first + 1, 1, n, s.data(), &status);
        fits_write_col(ff, TLOGICAL, 5, first + 1, 1, n, b.data(), &status);
        fits_write_col(ff, TSTRING, 6, first + 1, 1, n, np.data(), &status);
        fits_write_col(ff, TSTRING, 7, first + 1, 1, n, cp.data(), &status);
    }
    std::fclose(f);
    fits_close_file(ff, &status);
    if (status) {
        fits_report_error(stderr, status);
        std::exit(1);
    }
    if (sync) {
        // CFITSIO gives no descriptor: the file is opened again to sync it.
        const int fd = ::open(out.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0) std::exit(1);
        ::close(fd);
    }
    return now() - t0;
}

// ---------------------------------------------------------------- same values in both outputs
struct Columns {
    std::vector<double> d;
    std::vector<float> r;
    std::vector<int> i;
    std::vector<short> s;
    std::vector<char> b;
    std::vector<std::string> name, comment;
};

Columns read_back(const std::string& path) {
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    fits_open_table(&f, path.c_str(), READONLY, &status);
    long n = 0;
    fits_get_num_rows(f, &n, &status);
    Columns x;
    x.d.resize(n);
    x.r.resize(n);
    x.i.resize(n);
    x.s.resize(n);
    x.b.resize(n);
    fits_read_col(f, TDOUBLE, 1, 1, 1, n, nullptr, x.d.data(), &anynul, &status);
    fits_read_col(f, TFLOAT, 2, 1, 1, n, nullptr, x.r.data(), &anynul, &status);
    fits_read_col(f, TINT, 3, 1, 1, n, nullptr, x.i.data(), &anynul, &status);
    fits_read_col(f, TSHORT, 4, 1, 1, n, nullptr, x.s.data(), &anynul, &status);
    fits_read_col(f, TLOGICAL, 5, 1, 1, n, nullptr, x.b.data(), &anynul, &status);
    for (int c = 6; c <= 7; ++c) {
        const int width = c == 6 ? 16 : 40;
        std::vector<char> store(n * (width + 1));
        std::vector<char*> ptr(n);
        for (long k = 0; k < n; ++k) ptr[k] = &store[k * (width + 1)];
        char empty[] = "";
        fits_read_col(f, TSTRING, c, 1, 1, n, empty, ptr.data(), &anynul, &status);
        auto& v = c == 6 ? x.name : x.comment;
        v.assign(ptr.begin(), ptr.end());
    }
    fits_close_file(f, &status);
    if (status) {
        fits_report_error(stderr, status);
        std::exit(1);
    }
    return x;
}

bool same_values(const std::string& a, const std::string& b, long rows) {
    const Columns x = read_back(a), y = read_back(b);
    return static_cast<long>(x.d.size()) == rows && std::memcmp(x.d.data(), y.d.data(), rows * sizeof(double)) == 0 &&
           x.r == y.r && x.i == y.i && x.s == y.s && x.b == y.b && x.name == y.name && x.comment == y.comment;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string dir = vos::expand_vfn("tmp$");
    const std::string base = vos::make_temp_file(dir, "copybench");
    const std::string in = base + ".tab", ours = base + "_ours.fits", theirs = base + "_peer.fits";
    make_table(in, rows);
    if (argc > 3 && (std::string(argv[3]) == "project" || std::string(argv[3]) == "peer")) {
        const bool mine_only = std::string(argv[3]) == "project";
        for (int run = 0; run < runs; ++run)
            std::printf("%s %.4f s\n", mine_only ? "tbtcpy" : "peer", mine_only ? project(in, ours) : peer(in, theirs));
        for (const std::string& x : {in, ours, theirs, base}) std::remove(x.c_str());
        return 0;
    }

    project(in, ours);
    peer(in, theirs);
    if (!same_values(ours, theirs, rows)) {
        std::printf("tbtcpy and the CFITSIO peer wrote different values\n");
        return 1;
    }
    std::vector<double> mine, peers, synced;
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            mine.push_back(project(in, ours));
            peers.push_back(peer(in, theirs));
            synced.push_back(peer(in, theirs, true));
        } else {
            synced.push_back(peer(in, theirs, true));
            peers.push_back(peer(in, theirs));
            mine.push_back(project(in, ours));
        }
    }
    bench::report("copy 10^6 rows x 7 columns, row-ordered -> FITS (tbtcpy)", bench::median(mine),
                  "CFITSIO column writes", bench::median(peers), 1.3);
    bench::report("copy 10^6 rows x 7 columns, row-ordered -> FITS, peer syncing", bench::median(mine),
                  "CFITSIO column writes + fsync", bench::median(synced), 1.3);
    for (const std::string& x : {in, ours, theirs, base}) std::remove(x.c_str());
    return 0;
}
