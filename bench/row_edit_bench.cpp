// Row edits of a 10^6-row row-ordered table against a plain C peer doing the same with stdio on a
// copy of the same file: delete the first 10 rows (the later rows move up, the last 10 become
// undefined rows) and exchange 10^5 random pairs of rows.  Both sides start from identical files,
// must end with identical files (checked after the first run), and alternate which runs first;
// medians of 5 runs, ratio project / peer.  The peer moves the rows with pread / pwrite: 1 MiB
// pieces for the deletion, 4 calls per exchange.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "tb_element.h"
#include "tb_row_edit.h"
#include "tbtables.h"

using namespace tbl;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Work {
    int ndel = 10;
    std::vector<std::pair<int, int>> swaps;  // rows after the deletion
};

// The peer: the same edits with pread / pwrite on the file, rows moved in 1 MiB pieces.
void peer(const std::string& path, long data_byte, long row_bytes, long nrows, const std::vector<char>& undefined_row,
          const Work& w) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    auto get = [&](char* p, long n, long at) {
        if (::pread(fd, p, static_cast<std::size_t>(n), at) != n) std::exit(1);
    };
    auto put = [&](const char* p, long n, long at) {
        if (::pwrite(fd, p, static_cast<std::size_t>(n), at) != n) std::exit(1);
    };
    std::vector<char> buf(1 << 20);
    long from = data_byte + w.ndel * row_bytes, to = data_byte;
    for (long left = (nrows - w.ndel) * row_bytes; left > 0;) {
        const long n = std::min<long>(left, static_cast<long>(buf.size()));
        get(buf.data(), n, from);
        put(buf.data(), n, to);
        from += n;
        to += n;
        left -= n;
    }
    std::vector<char> tail;
    for (int k = 0; k < w.ndel; ++k) tail.insert(tail.end(), undefined_row.begin(), undefined_row.end());
    put(tail.data(), static_cast<long>(tail.size()), data_byte + (nrows - w.ndel) * row_bytes);
    std::vector<char> a(row_bytes), b(row_bytes);
    for (auto [r1, r2] : w.swaps) {
        const long at1 = data_byte + (r1 - 1L) * row_bytes, at2 = data_byte + (r2 - 1L) * row_bytes;
        get(a.data(), row_bytes, at1);
        get(b.data(), row_bytes, at2);
        put(b.data(), row_bytes, at1);
        put(a.data(), row_bytes, at2);
    }
    // The size record's row counts (nrows, allrows: the third and fourth big-endian ints).
    const unsigned long n = static_cast<unsigned long>(nrows - w.ndel);
    const char c[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)};
    const char count[8] = {c[0], c[1], c[2], c[3], c[0], c[1], c[2], c[3]};
    put(count, 8, 8);
    ::close(fd);
}

void project(const std::string& path, const Work& w) {
    TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
    tbrdel(tp, 1, w.ndel);
    for (auto [r1, r2] : w.swaps) tbrswp(tp, r1, r2);
    tbtclo(tp);
}

std::string slurp(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

void copy(const std::string& from, const std::string& to) {
    std::string s = slurp(from);
    FILE* f = std::fopen(to.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int nswaps = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::string dir = vos::expand_vfn("tmp$");
    const std::string base = vos::make_temp_file(dir, "rowedit") + ".tab";
    const std::string mine = base + ".mine.tab", theirs = base + ".peer.tab";

    // Ten numeric columns, filled row by row.
    const int types[10] = {TY_DOUBLE, TY_DOUBLE, TY_DOUBLE, TY_DOUBLE, TY_INT,
                           TY_INT,    TY_INT,    TY_INT,    TY_REAL,   TY_REAL};
    TableDescriptor* tp = tbtopn(base, NEW_FILE, nullptr);
    std::vector<ColumnDescriptor*> cols(10);
    for (int c = 0; c < 10; ++c) tbcdef1(tp, cols[c], "c" + std::to_string(c), "", "", types[c], 1);
    tbtcre(tp);
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 10; ++c) tbeptd(tp, cols[c], r, r * 0.25 + c);
    const long data_byte = 2 * (tp->data_start - 1), row_bytes = 2L * tp->rowlen;
    std::vector<char> undefined_row(row_bytes);
    std::memcpy(undefined_row.data(), tp->row_template.data(), row_bytes);  // chars hold the file's bytes
    tbtclo(tp);

    Work w;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pick(1, rows - w.ndel);
    for (int k = 0; k < nswaps; ++k) w.swaps.emplace_back(pick(rng), pick(rng));

    std::vector<double> tm, tp_;
    for (int run = 0; run < 5; ++run) {
        copy(base, mine);
        copy(base, theirs);
        auto mine_run = [&] {
            const double t0 = now();
            project(mine, w);
            tm.push_back(now() - t0);
        };
        auto peer_run = [&] {
            const double t0 = now();
            peer(theirs, data_byte, row_bytes, rows, undefined_row, w);
            tp_.push_back(now() - t0);
        };
        if (run % 2 == 0) {
            mine_run();
            peer_run();
        } else {
            peer_run();
            mine_run();
        }
        if (run == 0 && slurp(mine) != slurp(theirs)) {
            std::printf("row_edit_bench: the two files differ\n");
            std::string a = slurp(mine), b = slurp(theirs);
            std::size_t k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
            std::printf("sizes %zu %zu, first difference at byte %zu\n", a.size(), b.size(), k);
            for (std::size_t j = k; j < k + 16 && j < a.size(); ++j) std::printf("%02x/%02x ", a[j] & 255, b[j] & 255);
            std::printf("\n");
            return 1;
        }
    }
    const double m = median(tm), p = median(tp_);
    bench::report("row edits: delete 10 of 10^6 rows, 10^5 row exchanges", m, "pread / pwrite on a copy", p, 2.0);
    std::remove(base.c_str());
    std::remove(mine.c_str());
    std::remove(theirs.c_str());
    return 0;
}
