// Column-ordered binary tables.
// 1. 10^6 rows x 10 numeric columns written and read whole column by whole column through the
//    column family, against stdio fwrite/fread of the same bytes (big-endian, with the byte-order
//    encode and decode and the undefined-value test the library does) in the same run; the
//    library overwrites the rows of a table created with that allocation, the peer overwrites a
//    file of the same size.  Rounds alternate which side goes first; medians; goal: ratio <= 1.5.
//    (The same as a program meets it, fresh processes through the C interface, is
//    whole_column_bench's.)
// 2. Growth: a table built from 0 rows by appending one row at a time (one row call each), for
//    10^5 and 10^6 rows; goal: cost(10^6) / cost(10^5) <= 11.
// Usage: column_table_bench [rows] [rounds] [growth rows]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "tb_access.h"
#include "tbtables.h"

using namespace tbl;

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

using bench::median;

constexpr int kCols = 10;
constexpr int kTypes[kCols] = {TY_DOUBLE, TY_DOUBLE, TY_DOUBLE, TY_REAL,  TY_REAL,
                               TY_REAL,   TY_INT,    TY_INT,    TY_SHORT, TY_SHORT};

int bytes_of(int type) { return type == TY_DOUBLE ? 8 : type == TY_SHORT ? 2 : 4; }

// The caller's columns, one array per column of the column's own type.
struct Data {
    int rows;
    std::vector<std::vector<double>> d;
    std::vector<std::vector<float>> r;
    std::vector<std::vector<int>> i;
    std::vector<std::vector<short>> s;
    std::unique_ptr<bool[]> nul;
    explicit Data(int n) : rows(n), d(kCols), r(kCols), i(kCols), s(kCols), nul(new bool[n]) {
        for (int c = 0; c < kCols; ++c) {
            switch (kTypes[c]) {
            case TY_DOUBLE:
                d[c].resize(n);
                for (int k = 0; k < n; ++k) d[c][k] = k * 0.5 + c;
                break;
            case TY_REAL:
                r[c].resize(n);
                for (int k = 0; k < n; ++k) r[c][k] = static_cast<float>(k) + c;
                break;
            case TY_INT:
                i[c].resize(n);
                for (int k = 0; k < n; ++k) i[c][k] = k + c;
                break;
            default:
                s[c].resize(n);
                for (int k = 0; k < n; ++k) s[c][k] = static_cast<short>(k % 30000);
                break;
            }
        }
    }
};

// ---------------------------------------------------------------- the library
std::vector<ColumnDescriptor*> create_table(const std::string& path, int rows) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    std::vector<ColumnDescriptor*> cols(kCols);
    for (int c = 0; c < kCols; ++c) tbcdef1(tp, cols[c], "c" + std::to_string(c + 1), "", "", kTypes[c], 1);
    tbpset(tp, TBL_ALLROWS, rows);
    tbtcre(tp);
    tbtclo(tp);
    return cols;
}

double library_write(const std::string& path, Data& data) {
    auto t0 = Clock::now();
    TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
    const int n = data.rows;
    for (int c = 0; c < kCols; ++c) {
        ColumnDescriptor* cp = column_at(tp, c + 1);
        switch (kTypes[c]) {
        case TY_DOUBLE: tbcptd(tp, cp, data.d[c].data(), 1, n); break;
        case TY_REAL: tbcptr(tp, cp, data.r[c].data(), 1, n); break;
        case TY_INT: tbcpti(tp, cp, data.i[c].data(), 1, n); break;
        default: tbcpts(tp, cp, data.s[c].data(), 1, n); break;
        }
    }
    tbtclo(tp);
    return seconds_since(t0);
}

double library_read(const std::string& path, Data& data, double& sum) {
    auto t0 = Clock::now();
    TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
    const int n = data.rows;
    for (int c = 0; c < kCols; ++c) {
        ColumnDescriptor* cp = column_at(tp, c + 1);
        switch (kTypes[c]) {
        case TY_DOUBLE:
            tbcgtd(tp, cp, data.d[c].data(), data.nul.get(), 1, n);
            sum += data.d[c][n - 1];
            break;
        case TY_REAL:
            tbcgtr(tp, cp, data.r[c].data(), data.nul.get(), 1, n);
            sum += data.r[c][n - 1];
            break;
        case TY_INT:
            tbcgti(tp, cp, data.i[c].data(), data.nul.get(), 1, n);
            sum += data.i[c][n - 1];
            break;
        default:
            tbcgts(tp, cp, data.s[c].data(), data.nul.get(), 1, n);
            sum += data.s[c][n - 1];
            break;
        }
    }
    tbtclo(tp);
    return seconds_since(t0);
}

// ---------------------------------------------------------------- the peer: stdio
template <class U> U big(U v) {
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(v));
        else if constexpr (sizeof(U) == 4) return __builtin_bswap32(v);
        else return __builtin_bswap64(v);
    }
    return v;
}

// The same bytes as the library's blocks, written over an existing file from the data start.
double stdio_write(const std::string& path, long data_start, Data& data, std::vector<unsigned char>& buf) {
    auto t0 = Clock::now();
    FILE* f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, data_start, SEEK_SET);
    const int n = data.rows;
    for (int c = 0; c < kCols; ++c) {
        const int w = bytes_of(kTypes[c]);
        unsigned char* p = buf.data();
        for (int k = 0; k < n; ++k, p += w) {
            switch (kTypes[c]) {
            case TY_DOUBLE: {
                double v = data.d[c][k] == vos::INDEFD ? kStoredIndefD : data.d[c][k];
                std::uint64_t u = big(std::bit_cast<std::uint64_t>(v));
                std::memcpy(p, &u, 8);
                break;
            }
            case TY_REAL: {
                std::uint32_t u = big(std::bit_cast<std::uint32_t>(data.r[c][k]));
                std::memcpy(p, &u, 4);
                break;
            }
            case TY_INT: {
                std::uint32_t u = big(static_cast<std::uint32_t>(data.i[c][k]));
                std::memcpy(p, &u, 4);
                break;
            }
            default: {
                std::uint16_t u = big(static_cast<std::uint16_t>(data.s[c][k]));
                std::memcpy(p, &u, 2);
                break;
            }
            }
        }
        std::fwrite(buf.data(), 1, static_cast<std::size_t>(n) * w, f);
    }
    std::fclose(f);
    return seconds_since(t0);
}

double stdio_read(const std::string& path, long data_start, Data& data, std::vector<unsigned char>& buf, double& sum) {
    auto t0 = Clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, data_start, SEEK_SET);
    const int n = data.rows;
    bool* nul = data.nul.get();
    for (int c = 0; c < kCols; ++c) {
        const int w = bytes_of(kTypes[c]);
        const std::size_t want = static_cast<std::size_t>(n) * w;
        if (std::fread(buf.data(), 1, want, f) != want) std::abort();
        const unsigned char* p = buf.data();
        for (int k = 0; k < n; ++k, p += w) {
            switch (kTypes[c]) {
            case TY_DOUBLE: {
                std::uint64_t u;
                std::memcpy(&u, p, 8);
                double v = std::bit_cast<double>(big(u));
                nul[k] = v == kStoredIndefD;
                data.d[c][k] = nul[k] ? vos::INDEFD : v;
                break;
            }
            case TY_REAL: {
                std::uint32_t u;
                std::memcpy(&u, p, 4);
                data.r[c][k] = std::bit_cast<float>(big(u));
                nul[k] = data.r[c][k] == vos::INDEFR;
                break;
            }
            case TY_INT: {
                std::uint32_t u;
                std::memcpy(&u, p, 4);
                data.i[c][k] = static_cast<int>(big(u));
                nul[k] = data.i[c][k] == vos::INDEFI;
                break;
            }
            default: {
                std::uint16_t u;
                std::memcpy(&u, p, 2);
                data.s[c][k] = static_cast<short>(big(u));
                nul[k] = data.s[c][k] == vos::INDEFS;
                break;
            }
            }
        }
        switch (kTypes[c]) {
        case TY_DOUBLE: sum += data.d[c][n - 1]; break;
        case TY_REAL: sum += data.r[c][n - 1]; break;
        case TY_INT: sum += data.i[c][n - 1]; break;
        default: sum += data.s[c][n - 1]; break;
        }
    }
    std::fclose(f);
    return seconds_since(t0);
}

// ---------------------------------------------------------------- growth
double grow(const std::string& path, int rows) {
    auto t0 = Clock::now();
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    std::vector<ColumnDescriptor*> cols(kCols);
    for (int c = 0; c < kCols; ++c) tbcdef1(tp, cols[c], "c" + std::to_string(c + 1), "", "", kTypes[c], 1);
    tbtcre(tp);
    double values[kCols];
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < kCols; ++c) values[c] = r + c;
        tbrptd(tp, cols.data(), values, kCols, r);
    }
    tbtclo(tp);
    const double t = seconds_since(t0);
    vos::delete_file(path);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int growth_rows = argc > 3 ? std::atoi(argv[3]) : rows;
    const std::string dir = vos::expand_vfn("tmp$");
    const std::string base = vos::make_temp_file(dir, "tbycol");
    const std::string path = base + ".tab", peer = base + ".raw";

    Data data(rows);
    create_table(path, rows);
    vos::copy_file(path, peer);
    long data_start = 0;
    {
        TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
        data_start = static_cast<long>(2 * (tp->data_start - 1));
        tbtclo(tp);
    }
    std::vector<unsigned char> buf(static_cast<std::size_t>(rows) * 8);
    std::vector<double> lw, pw, lr, pr;
    double sum_lib = 0, sum_peer = 0;
    for (int k = 0; k < rounds; ++k) {
        if (k % 2 == 0) {
            lw.push_back(library_write(path, data));
            pw.push_back(stdio_write(peer, data_start, data, buf));
            lr.push_back(library_read(path, data, sum_lib));
            pr.push_back(stdio_read(peer, data_start, data, buf, sum_peer));
        } else {
            pw.push_back(stdio_write(peer, data_start, data, buf));
            lw.push_back(library_write(path, data));
            pr.push_back(stdio_read(peer, data_start, data, buf, sum_peer));
            lr.push_back(library_read(path, data, sum_lib));
        }
    }
    // Both files hold the same data bytes.
    std::string a, b;
    for (auto [name, out] : {std::pair{&path, &a}, {&peer, &b}}) {
        FILE* f = std::fopen(name->c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        out->resize(static_cast<std::size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(out->data(), 1, out->size(), f) != out->size()) std::abort();
        std::fclose(f);
    }
    const bool same =
        a.size() == b.size() && a.compare(data_start, std::string::npos, b, data_start, std::string::npos) == 0;
    vos::delete_file(path);
    vos::delete_file(peer);
    vos::delete_file(base);

    auto t0 = Clock::now();
    create_table(path, rows);
    const double create = seconds_since(t0);
    vos::delete_file(path);

    const int small = std::max(growth_rows / 10, 1);
    std::vector<double> g_small, g_large;
    for (int k = 0; k < 3; ++k) g_small.push_back(grow(path, small));
    g_large.push_back(grow(path, growth_rows));

    const double cells = double(rows) * kCols;
    std::printf("column-ordered table, %d rows x %d numeric columns, medians of %d interleaved rounds\n", rows, kCols,
                rounds);
    std::printf("  same data bytes as the peer: %s; checksums %.1f %.1f\n", same ? "yes" : "NO", sum_lib, sum_peer);
    bench::report("column-ordered whole columns write (C++, in one process)", median(lw), "stdio fwrite + encode",
                  median(pw), 1.5);
    bench::report("column-ordered whole columns read (C++, in one process)", median(lr), "stdio fread + decode",
                  median(pr), 1.5);
    std::printf("  create with %d undefined rows: %.3f s (%.1f ns per cell)\n", rows, create, 1e9 * create / cells);
    std::printf("  growth by one row at a time: %d rows %.3f s, %d rows %.3f s\n", small, median(g_small), growth_rows,
                median(g_large));
    bench::report_value("column-ordered grown one row at a time, cost(10 n) / cost(n)",
                        median(g_large) / median(g_small), "x", 11);
    return same ? 0 : 1;
}
