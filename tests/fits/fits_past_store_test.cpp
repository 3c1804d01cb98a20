// FITS tables larger than the rows held in memory between column calls (the limit lowered for the
// test, so that a few hundred kB stand for a table past the machine's share): whole columns written,
// read and copied to a row-ordered table block by block give the cells and null flags the FITS
// library reads itself, and a column write that meets the file-size limit is reported and leaves
// the table with its old rows.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fits_fixture.h"
#include "fits_row_store.h"
#include "tb_access.h"
#include "tb_table_copy.h"
#include "tbcore.h"
#include "tbtables.h"

using namespace tbl;
using fits_test::TempDir;

namespace {

constexpr int kRows = 48000;  // 30 bytes a row: 1.4 MB, past a MiB window of a copy's output
constexpr long long kLimit = 32 << 10;  // bytes of rows held at most

// The limit lowered for one test, and the machine's share put back after it.
struct LowStoreLimit {
    LowStoreLimit() { fits_set_store_limit(kLimit); }
    ~LowStoreLimit() { fits_set_store_limit(0); }
};

// The columns' cells as the caller has them: numbers (undefined where the row says so) and texts
// (empty: undefined).
struct Cells {
    std::vector<double> d;
    std::vector<float> e;
    std::vector<int> j;
    std::vector<short> s;
    std::vector<std::string> t;
};

Cells expected_cells(int first, int rows, int salt) {
    Cells c;
    for (int r = first; r < first + rows; ++r) {
        c.d.push_back(r % 7 == 0 ? vos::INDEFD : r * 1.25 + salt);
        c.e.push_back(r % 11 == 0 ? vos::INDEFR : static_cast<float>(r) * 0.5f - salt);
        c.j.push_back(r % 13 == 0 ? vos::INDEFI : r * 3 - 7 + salt);
        c.s.push_back(r % 17 == 0 ? vos::INDEFS : static_cast<short>(r % 30000 - salt));
        c.t.push_back(r % 19 == 0 ? "" : "t" + std::to_string(r + salt));
    }
    return c;
}

const char* const kNames[] = {"d", "e", "j", "s", "t"};

struct Columns {
    ColumnDescriptor* c[5] = {};
};

Columns find(TableDescriptor* tp) {
    Columns c;
    for (int k = 0; k < 5; ++k) tbcfnd1(tp, kNames[k], c.c[k]);
    return c;
}

void put_columns(TableDescriptor* tp, const Columns& c, const Cells& v, int first) {
    const int last = first + static_cast<int>(v.d.size()) - 1;
    tbcptd(tp, c.c[0], v.d.data(), first, last);
    tbcptr(tp, c.c[1], v.e.data(), first, last);
    tbcpti(tp, c.c[2], v.j.data(), first, last);
    tbcpts(tp, c.c[3], v.s.data(), first, last);
    tbcptt(tp, c.c[4], v.t.data(), 12, first, last);
}

std::string make_table(const TempDir& dir, const Cells& v) {
    const std::string x = dir.file("x.fits");
    TableDescriptor* tp = tbtopn(x, NEW_FILE, nullptr);
    Columns c;
    tbcdef1(tp, c.c[0], "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, c.c[1], "e", "", "", TY_REAL, 1);
    tbcdef1(tp, c.c[2], "j", "", "", TY_INT, 1);
    tbcdef1(tp, c.c[3], "s", "", "", TY_SHORT, 1);
    tbcdef1(tp, c.c[4], "t", "", "", -12, 1);
    tbtcre(tp);
    put_columns(tp, c, v, 1);
    tbtclo(tp);
    return x;
}

// Every cell as printed text with its null flag ("-" for undefined), one column after another.
using Dump = std::vector<std::string>;

std::string number(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The cells as the FITS library reads them through a handle of its own, undefined where it flags
// them (NaN for floating point, TNULLn for integers; a blank string).
Dump by_cfitsio(const std::string& file) {
    fitsfile* f = nullptr;
    int status = 0;
    LONGLONG nrows = 0;
    fits_open_table(&f, file.c_str(), READONLY, &status);
    fits_get_num_rowsll(f, &nrows, &status);
    EXPECT_EQ(status, 0);
    Dump out;
    const auto n = static_cast<std::size_t>(nrows);
    for (int k = 0; k < 4; ++k) {
        int colnum = 0, anynul = 0;
        fits_get_colnum(f, CASEINSEN, const_cast<char*>(kNames[k]), &colnum, &status);
        std::vector<double> v(n);
        std::vector<char> nul(n);
        fits_read_colnull(f, TDOUBLE, colnum, 1, 1, nrows, v.data(), nul.data(), &anynul, &status);
        for (std::size_t r = 0; r < n; ++r) out.push_back(nul[r] ? "-" : number(v[r]));
    }
    int colnum = 0, anynul = 0;
    fits_get_colnum(f, CASEINSEN, const_cast<char*>("t"), &colnum, &status);
    std::vector<std::string> texts(n);
    for (std::size_t r = 0; r < n; ++r) {
        char buf[32] = {};
        char* p = buf;
        fits_read_col(f, TSTRING, colnum, static_cast<LONGLONG>(r) + 1, 1, 1, const_cast<char*>(""), &p, &anynul,
                      &status);
        const std::string text = buf;
        out.push_back(text.find_first_not_of(' ') == std::string::npos ? "-" : text);
    }
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
    return out;
}

// The same through the table library's whole-column reads.
Dump by_library(const std::string& file) {
    TableDescriptor* tp = tbtopn(file, READ_ONLY, nullptr);
    const Columns c = find(tp);
    const int n = tp->nrows;
    const auto size = static_cast<std::size_t>(n);
    Dump out;
    std::vector<char> nul(size + 1);
    bool* null = reinterpret_cast<bool*>(nul.data());
    auto add = [&](auto& v) {
        for (std::size_t r = 0; r < size; ++r) out.push_back(nul[r] ? "-" : number(static_cast<double>(v[r])));
    };
    std::vector<double> d(size);
    tbcgtd(tp, c.c[0], d.data(), null, 1, n);
    add(d);
    std::vector<float> e(size);
    tbcgtr(tp, c.c[1], e.data(), null, 1, n);
    add(e);
    std::vector<int> j(size);
    tbcgti(tp, c.c[2], j.data(), null, 1, n);
    add(j);
    std::vector<short> s(size);
    tbcgts(tp, c.c[3], s.data(), null, 1, n);
    add(s);
    std::vector<std::string> t(size);
    tbcgtt(tp, c.c[4], t.data(), null, 12, 1, n);
    for (std::size_t r = 0; r < size; ++r) out.push_back(nul[r] ? "-" : t[r]);
    tbtclo(tp);
    return out;
}

// What the caller's cells should read back as.
Dump dump_of(const Cells& v) {
    Dump out;
    for (double x : v.d) out.push_back(x == vos::INDEFD ? "-" : number(x));
    for (float x : v.e) out.push_back(x == vos::INDEFR ? "-" : number(x));
    for (int x : v.j) out.push_back(x == vos::INDEFI ? "-" : number(x));
    for (short x : v.s) out.push_back(x == vos::INDEFS ? "-" : number(x));
    for (const std::string& x : v.t) out.push_back(x.empty() ? "-" : x);
    return out;
}

// The first difference of two dumps, "" when they agree.
std::string difference(const Dump& a, const Dump& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return "cell " + std::to_string(k) + ": " + a[k] + " / " + b[k];
    return "";
}

TEST(FitsPastStore, ColumnsWrittenReadAndCopiedAsTheFitsLibraryReadsThem) {
    LowStoreLimit low;
    TempDir dir;
    const Cells v = expected_cells(1, kRows, 0);
    const std::string x = make_table(dir, v);
    ASSERT_GT(static_cast<long long>(std::filesystem::file_size(x)), 10 * kLimit);
    const Dump cfitsio = by_cfitsio(x);
    EXPECT_EQ(difference(dump_of(v), cfitsio), "");
    EXPECT_EQ(difference(by_library(x), cfitsio), "");

    // Columns written over existing rows, every column of a range of rows (a window's edge inside).
    const Cells w = expected_cells(5001, 7000, 3);
    {
        TableDescriptor* tp = tbtopn(x, READ_WRITE, nullptr);
        put_columns(tp, find(tp), w, 5001);
        tbtclo(tp);
    }
    Cells all = v;
    for (int r = 0; r < 7000; ++r) {
        all.d[5000 + r] = w.d[r];
        all.e[5000 + r] = w.e[r];
        all.j[5000 + r] = w.j[r];
        all.s[5000 + r] = w.s[r];
        all.t[5000 + r] = w.t[r];
    }
    const Dump rewritten = by_cfitsio(x);
    EXPECT_EQ(difference(dump_of(all), rewritten), "");
    EXPECT_EQ(difference(by_library(x), rewritten), "");
    EXPECT_EQ(fits_test::fitsverify_problems(x), "");

    // Copied to a row-ordered table block by block, and back to FITS.
    const std::string copy = dir.file("copy.tab"), back = dir.file("back.fits");
    tbtcpy(x, copy);
    EXPECT_EQ(difference(by_library(copy), rewritten), "");
    tbtcpy(copy, back);
    EXPECT_EQ(difference(by_cfitsio(back), rewritten), "");
}

// Rows added past the end by whole-column writes meet the file-size limit in the middle: the
// failure is reported (at the call or at the close) and the file keeps its old rows, unchanged.
TEST(FitsPastStore, ColumnWritesBeyondTheFileSizeLimitLeaveTheOldRows) {
    LowStoreLimit low;
    TempDir dir;
    const Cells v = expected_cells(1, kRows / 2, 0);
    const std::string x = make_table(dir, v);
    const Dump old = by_cfitsio(x);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(x));
    auto run_limited = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{size + 100000, size + 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = fits_test::error_of_change(
            [&] { return tbtopn(x, READ_WRITE, nullptr); },
            [&](TableDescriptor* tp) {
                put_columns(tp, find(tp), expected_cells(kRows / 2 + 1, kRows, 1), kRows / 2 + 1);
            });
        std::_Exit(error.empty() ? 0 : 3);
    };
    EXPECT_EXIT(run_limited(), testing::ExitedWithCode(3), "");
    EXPECT_EQ(fits_test::fitsverify_problems(x), "");
    EXPECT_EQ(difference(by_cfitsio(x), old), "");
    EXPECT_EQ(difference(by_library(x), old), "");
}

}  // namespace
