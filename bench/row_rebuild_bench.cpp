// Rebuilding a 10^6-row row-ordered table (8 columns: double, int, real, short; strings of 26, 18,
// 50 and 68 characters) with a row 8 chars wider, in one process, against a stdio copy of its rows
// into the wider layout; the library syncs the new file before it replaces the old one, so a peer
// that syncs (fsync before its rename) runs beside one that does not.  Both sides start from the
// same bytes (checked once) and end with the same bytes (checked after the first rebuild); the
// runs alternate which side goes first; medians.
// Usage: row_rebuild_bench [rows [repetitions]]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_bytes.h"
#include "bench_report.h"
#include "c_tables.h"

namespace {

int g_rows = 1000000;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, c_iraferr(), c_iraferrmsg());
        std::exit(1);
    }
}

using bench::put_be;

// Everything before the first row of a table file, and where its columns lie in a row.
struct Layout {
    std::vector<unsigned char> head;
    int rowbytes = 0;
    std::vector<int> offset;  // bytes
};

Layout layout_of(const std::string& path, int ncols) {
    Layout l;
    FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char w[48];
    if (!f || std::fread(w, 1, 48, f) != 48) std::exit(1);
    auto be = [&](int k) { return (w[4 * k] << 24) | (w[4 * k + 1] << 16) | (w[4 * k + 2] << 8) | w[4 * k + 3]; };
    const int maxpar = be(1), maxcols = be(5), rowlen = be(7);
    l.rowbytes = rowlen * 2;
    const long start = 48 + 80L * maxpar + 64L * maxcols;
    l.head.resize(start);
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(l.head.data(), 1, start, f) != static_cast<size_t>(start)) std::exit(1);
    for (int c = 0; c < ncols; ++c) {
        const unsigned char* rec = &l.head[48 + 80L * maxpar + 64L * c];
        l.offset.push_back(2 * ((rec[4] << 24) | (rec[5] << 16) | (rec[6] << 8) | rec[7]));
    }
    std::fclose(f);
    return l;
}

std::string file_bytes(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    char buf[1 << 16];
    for (std::size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    if (f) std::fclose(f);
    return s;
}

// The same size record (the first 48 bytes) and the same rows (from the first row's byte on); the
// records of the columns between are not compared: a rebuild clears their unused slots, which the
// peer copies as they are.
bool same_table(const std::string& a, const std::string& b, std::size_t data_start) {
    const std::string x = file_bytes(a), y = file_bytes(b);
    return x.size() == y.size() && x.size() >= data_start && x.compare(0, 48, y, 0, 48) == 0 &&
           x.compare(data_start, std::string::npos, y, data_start, std::string::npos) == 0;
}

// ================================================================ whole columns and whole rows
const int kWidths[4] = {26, 18, 50, 68};
const char* kNames[8] = {"D", "I", "R", "S", "T26", "T18", "T50", "T68"};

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
            // Strings of varied lengths, some filling the cell.
            std::string t = "row " + std::to_string(k) + " col " + std::to_string(c) + " ";
            const int len = k % 3 == 0 ? kWidths[c] : kWidths[c] - 1 - k % (kWidths[c] / 2);
            while (static_cast<int>(t.size()) < len) t += static_cast<char>('a' + (t.size() + k) % 26);
            x.text[c][k] = t.substr(0, std::max(len, 1));
            x.ptr[c][k] = x.text[c][k].c_str();
        }
    }
    return x;
}

c_table wide_create(const std::string& path, c_column* col) {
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

double column_write(const std::string& path, const Data& x) {
    const double t0 = now();
    c_column col[8];
    c_table tp = wide_create(path, col);
    c_tbcptd(tp, col[0], x.d.data(), 1, g_rows);
    c_tbcpti(tp, col[1], x.i.data(), 1, g_rows);
    c_tbcptr(tp, col[2], x.r.data(), 1, g_rows);
    c_tbcpts(tp, col[3], x.s.data(), 1, g_rows);
    for (int c = 0; c < 4; ++c) c_tbcptt(tp, col[4 + c], x.ptr[c].data(), kWidths[c], 1, g_rows);
    check(c_iraferr() == 0, "column write");
    c_tbtclo(tp);
    return now() - t0;
}

const int kBlock = 10000;

double wide_write_stdio(const std::string& path, const Layout& l, const Data& x) {
    const double t0 = now();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<unsigned char> head = l.head;
    put_be(&head[8], static_cast<int>(g_rows));
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<unsigned char> rows(static_cast<std::size_t>(l.rowbytes) * kBlock);
    for (int first = 0; first < g_rows; first += kBlock) {
        const int n = std::min(kBlock, g_rows - first);
        std::fill(rows.begin(), rows.end(), 0);
        for (int j = 0; j < n; ++j) {
            unsigned char* row = &rows[static_cast<std::size_t>(j) * l.rowbytes];
            const int k = first + j;
            put_be(row + l.offset[0], x.d[k]);
            put_be(row + l.offset[1], x.i[k]);
            put_be(row + l.offset[2], x.r[k]);
            put_be(row + l.offset[3], x.s[k]);
            for (int c = 0; c < 4; ++c) std::memcpy(row + l.offset[4 + c], x.ptr[c][k], x.text[c][k].size());
        }
        std::fwrite(rows.data(), 1, static_cast<std::size_t>(n) * l.rowbytes, f);
    }
    std::fclose(f);
    return now() - t0;
}

// The rebuild with a row 8 chars wider (the library syncs the new file before it replaces the old
// one), against a stdio copy of the rows into the wider layout, synced before its rename when sync.
double rebuild(const std::string& path) {
    const double t0 = now();
    c_table tp = c_tbtopn(path.c_str(), C_TBL_READ_WRITE, nullptr);
    c_tbpset(tp, C_TBL_ROWLEN_CHAR, c_tbpsta(tp, C_TBL_ROWLEN_CHAR) + 8);
    check(c_iraferr() == 0, "rebuild");
    c_tbtclo(tp);
    return now() - t0;
}

double rebuild_stdio(const std::string& from, const std::string& to, const Layout& l, bool sync) {
    const double t0 = now();
    FILE* f = std::fopen(from.c_str(), "rb");
    FILE* g = std::fopen(to.c_str(), "wb");
    std::vector<unsigned char> head(l.head.size());
    if (std::fread(head.data(), 1, head.size(), f) != head.size()) std::exit(1);
    put_be(&head[28], l.rowbytes / 2 + 8);
    std::fwrite(head.data(), 1, head.size(), g);
    const std::size_t wide = static_cast<std::size_t>(l.rowbytes) + 16;
    std::vector<unsigned char> in(static_cast<std::size_t>(l.rowbytes) * kBlock), out(wide * kBlock, 0);
    for (int first = 0; first < g_rows; first += kBlock) {
        const int n = std::min(kBlock, g_rows - first);
        if (std::fread(in.data(), 1, static_cast<std::size_t>(n) * l.rowbytes, f) !=
            static_cast<std::size_t>(n) * l.rowbytes)
            std::exit(1);
        for (int j = 0; j < n; ++j)
            std::memcpy(&out[j * wide], &in[static_cast<std::size_t>(j) * l.rowbytes], l.rowbytes);
        std::fwrite(out.data(), 1, n * wide, g);
    }
    std::fclose(f);
    std::fflush(g);
    if (sync && ::fsync(fileno(g)) != 0) std::exit(1);
    std::fclose(g);
    std::rename(to.c_str(), from.c_str());
    return now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_rows = std::max(1, std::atoi(argv[1]));
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    c_irafinit();
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/row_rebuild_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::printf("row-ordered rebuild: %d rows, %d alternating runs, medians\n", g_rows, reps);
    const Data x = make_data(g_rows);
    const std::string ours = dir + "/wide.tab", peer = dir + "/wide_peer.tab", tmp = dir + "/wide_tmp.tab";
    column_write(ours, x);
    const Layout l = layout_of(ours, 8);
    wide_write_stdio(peer, l, x);
    int status = 0;
    if (file_bytes(ours) != file_bytes(peer)) {
        std::printf("row_rebuild_bench: the tables to rebuild differ\n");
        status = 1;
    }
    std::vector<double> rb, pb, pbs;
    for (int k = 0; k < reps; ++k) {
        auto mine = [&] { rb.push_back(rebuild(ours)); };
        auto theirs = [&](bool sync) {
            (sync ? pbs : pb).push_back(rebuild_stdio(peer, tmp, l, sync));
            wide_write_stdio(peer, l, x);
        };
        if (k % 2 == 0) {
            mine();
            if (k == 0) {
                rebuild_stdio(peer, tmp, l, false);
                if (!same_table(ours, peer, l.head.size())) {
                    std::printf("row_rebuild_bench: the rebuilt tables differ\n");
                    status = 1;
                }
                wide_write_stdio(peer, l, x);
            }
            theirs(false);
            theirs(true);
        } else {
            theirs(true);
            theirs(false);
            mine();
        }
        column_write(ours, x);
    }
    using bench::median;
    bench::report("row-ordered rebuild with a wider row", median(rb), "fread + fwrite rows", median(pb), 1.5);
    bench::report("row-ordered rebuild with a wider row, peer syncing", median(rb), "fread + fwrite rows + fsync",
                  median(pbs), 1.5);
    std::filesystem::remove_all(dir);
    return status;
}
