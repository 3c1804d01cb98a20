// Row edits of a 10^6-row row-ordered table against a plain C peer doing the same with stdio on a
// copy of the same file: delete the first 10 rows (the later rows move up, the last 10 become
// undefined rows) and exchange 10^5 random pairs of rows.  Both sides start from identical files,
// must end with identical files, and run interleaved; medians of 5 runs, ratio project / peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// The peer: the same edits with fseek/fread/fwrite on the file, rows moved in 1 MiB pieces.
void peer(const std::string& path, long data_byte, long row_bytes, long nrows, const std::vector<char>& undefined_row,
          const Work& w) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<char> buf(1 << 20);
    long from = data_byte + w.ndel * row_bytes, to = data_byte;
    long left = (nrows - w.ndel) * row_bytes;
    while (left > 0) {
        long n = std::min<long>(left, static_cast<long>(buf.size()));
        std::fseek(f, from, SEEK_SET);
        if (std::fread(buf.data(), 1, n, f) != static_cast<std::size_t>(n)) std::exit(1);
        std::fseek(f, to, SEEK_SET);
        std::fwrite(buf.data(), 1, n, f);
        from += n;
        to += n;
        left -= n;
    }
    std::fseek(f, data_byte + (nrows - w.ndel) * row_bytes, SEEK_SET);
    for (int k = 0; k < w.ndel; ++k) std::fwrite(undefined_row.data(), 1, row_bytes, f);
    std::vector<char> a(row_bytes), b(row_bytes);
    for (auto [r1, r2] : w.swaps) {
        std::fseek(f, data_byte + (r1 - 1L) * row_bytes, SEEK_SET);
        if (std::fread(a.data(), 1, row_bytes, f) != static_cast<std::size_t>(row_bytes)) std::exit(1);
        std::fseek(f, data_byte + (r2 - 1L) * row_bytes, SEEK_SET);
        if (std::fread(b.data(), 1, row_bytes, f) != static_cast<std::size_t>(row_bytes)) std::exit(1);
        std::fseek(f, data_byte + (r1 - 1L) * row_bytes, SEEK_SET);
        std::fwrite(b.data(), 1, row_bytes, f);
        std::fseek(f, data_byte + (r2 - 1L) * row_bytes, SEEK_SET);
        std::fwrite(a.data(), 1, row_bytes, f);
    }
    // The size record's row counts (nrows, allrows: the third and fourth big-endian ints).
    const unsigned long n = static_cast<unsigned long>(nrows - w.ndel);
    const unsigned char count[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                    static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    std::fseek(f, 8, SEEK_SET);
    std::fwrite(count, 1, 4, f);
    std::fwrite(count, 1, 4, f);
    std::fclose(f);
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
        double t0 = now();
        project(mine, w);
        tm.push_back(now() - t0);
        t0 = now();
        peer(theirs, data_byte, row_bytes, rows, undefined_row, w);
        tp_.push_back(now() - t0);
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
    std::printf("%-58s %9s %9s %7s %6s\n", "job", "project", "peer", "ratio", "goal");
    std::printf("%-58s %8.3fs %8.3fs %6.2fx %6s\n", "delete 10 of 10^6 rows + 10^5 row swaps (stdio peer)", m, p, m / p,
                "<=2x");
    std::remove(base.c_str());
    std::remove(mine.c_str());
    std::remove(theirs.c_str());
    return 0;
}
