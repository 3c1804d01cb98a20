// A block of row-ordered rows read once and its columns decoded must give exactly what the column
// reads give for the same rows: every caller type against every column type (conversions, values
// out of the caller's range, undefined cells, texts that are numbers or not), both byte orders,
// ranges that start inside the table, and a row selector with gaps.  A file that ends inside a row
// makes the block read decline rather than decode garbage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_access.h"
#include "tbtables.h"
#include "tb_element.h"
#include "tbcore.h"
#include "row_tables.h"

using namespace tbl;

namespace {

constexpr int kRows = 300;

struct Fixture {
    TableDescriptor* tp = nullptr;
    std::vector<ColumnDescriptor*> cols;
};

// Columns of every type; numbers beyond a short's, an int's and a real's range, undefined cells,
// and texts holding numbers, INDEF, blanks and words.
void fill(TableDescriptor* tp, std::vector<ColumnDescriptor*>& cols) {
    const char* const texts[] = {"12", " -7.5", "INDEF", "", "word", "1e40", "  ", "3.5e9", "T", "no"};
    for (int r = 1; r <= kRows; ++r) {
        if (r % 7) tbepts(tp, cols[0], r, static_cast<short>(r % 2 ? r * 100 : -r));
        tbeptb(tp, cols[1], r, r % 3 == 0);
        if (r % 11) tbepti(tp, cols[2], r, r % 4 ? r * 1000 - 7 : (r % 8 ? 2000000000 : -40000));
        if (r % 13) tbeptr(tp, cols[3], r, r % 5 ? r * 0.25f - 40.0f : 3.0e20f);
        if (r % 5) tbeptd(tp, cols[4], r, r % 3 ? r * 1e-3 + 1.0 / 3.0 : (r % 2 ? 1e300 : -5e9));
        if (r % 17) tbeptt(tp, cols[5], r, texts[r % 10]);
        tbeptt(tp, cols[6], r, texts[(r + 3) % 10]);
    }
}

void define(TableDescriptor* tp, std::vector<ColumnDescriptor*>& cols) {
    cols.assign(7, nullptr);
    tbcdef1(tp, cols[0], "h", "", "", TY_SHORT, 1);
    tbcdef1(tp, cols[1], "b", "", "", TY_BOOL, 1);
    tbcdef1(tp, cols[2], "i", "", "", TY_INT, 1);
    tbcdef1(tp, cols[3], "f", "", "", TY_REAL, 1);
    tbcdef1(tp, cols[4], "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, cols[5], "s", "", "", -12, 1);
    tbcdef1(tp, cols[6], "w", "", "", -5, 1);
}

template <class T> bool same(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::string>) return a == b;
    else return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T> void column_read(TableDescriptor* tp, ColumnDescriptor* cp, T* v, bool* nul, int first, int last) {
    if constexpr (std::is_same_v<T, short>) tbcgts(tp, cp, v, nul, first, last);
    else if constexpr (std::is_same_v<T, int>) tbcgti(tp, cp, v, nul, first, last);
    else if constexpr (std::is_same_v<T, float>) tbcgtr(tp, cp, v, nul, first, last);
    else if constexpr (std::is_same_v<T, double>) tbcgtd(tp, cp, v, nul, first, last);
    else tbcgtt(tp, cp, v, nul, 8, first, last);  // shorter than some cells
}

template <class T> void block_read(TableDescriptor* tp, const RowBlock& b, ColumnDescriptor* cp, T* v, bool* nul) {
    if constexpr (std::is_same_v<T, std::string>) tbx_block_column(tp, b, cp, v, nul, 8);
    else tbx_block_column(tp, b, cp, v, nul);
}

// Every column of rows first..last as caller type T, both ways.
template <class T>
void expect_same_reads(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& cols, int first, int last) {
    const int n = last - first + 1;
    RowBlock b;
    ASSERT_TRUE(tbx_read_block(tp, first, last, b));
    ASSERT_EQ(b.nrows, n);
    for (ColumnDescriptor* cp : cols) {
        std::vector<T> want(n), got(n);
        std::unique_ptr<bool[]> want_null(new bool[n]), got_null(new bool[n]);
        column_read(tp, cp, want.data(), want_null.get(), first, last);
        block_read(tp, b, cp, got.data(), got_null.get());
        for (int j = 0; j < n; ++j) {
            ASSERT_TRUE(same(want[j], got[j])) << "column " << cp->name << " row " << first + j;
            ASSERT_EQ(want_null[j], got_null[j]) << "column " << cp->name << " row " << first + j;
        }
    }
}

void expect_same_reads_all_types(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& cols, int first, int last) {
    expect_same_reads<short>(tp, cols, first, last);
    expect_same_reads<int>(tp, cols, first, last);
    expect_same_reads<float>(tp, cols, first, last);
    expect_same_reads<double>(tp, cols, first, last);
    expect_same_reads<std::string>(tp, cols, first, last);
}

}  // namespace

TEST(RowBlock, DecodesWhatTheColumnReadsGiveInBothByteOrders) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        tbtest::TempDir dir;
        Fixture f;
        f.tp = tbtopn(dir / "t.tab", NEW_FILE, nullptr);
        define(f.tp, f.cols);
        tbtcre(f.tp);
        f.tp->little_endian = little;
        fill(f.tp, f.cols);
        for (auto [first, last] : {std::pair{1, kRows}, std::pair{37, 250}, std::pair{kRows, kRows}})
            expect_same_reads_all_types(f.tp, f.cols, first, last);
        tbtclo(f.tp);
    }
}

TEST(RowBlock, FollowsARowSelectorWithGaps) {
    tbtest::TempDir dir;
    Fixture f;
    f.tp = tbtopn(dir / "t.tab", NEW_FILE, nullptr);
    define(f.tp, f.cols);
    tbtcre(f.tp);
    fill(f.tp, f.cols);
    tbtclo(f.tp);
    // Rows whose short cell is defined and positive: runs of a few rows with gaps between.
    TableDescriptor* tp = tbtopn(dir / "t.tab[r:h = 1:30000]", READ_ONLY, nullptr);
    std::vector<ColumnDescriptor*> cols;
    for (int k = 1; k <= 7; ++k) cols.push_back(tbcnum(tp, k));
    const int n = tbpsta(tp, TBL_NROWS);
    ASSERT_GT(n, 50);
    ASSERT_LT(n, kRows / 2);
    expect_same_reads_all_types(tp, cols, 1, n);
    expect_same_reads_all_types(tp, cols, 5, n - 3);
    tbtclo(tp);
}

TEST(RowBlock, DeclinesRowsPastTheFileEnd) {
    tbtest::TempDir dir;
    Fixture f;
    f.tp = tbtopn(dir / "t.tab", NEW_FILE, nullptr);
    define(f.tp, f.cols);
    tbtcre(f.tp);
    fill(f.tp, f.cols);
    tbtclo(f.tp);
    TableDescriptor* tp = tbtopn(dir / "t.tab", READ_ONLY, nullptr);
    tbtfst(tp, FIO_BUFSIZE, 256);  // the open's buffer window would hold the whole file
    const std::int64_t data_byte = (tp->data_start - 1) * 2, row_bytes = tp->rowlen * 2;
    // Cut behind the open table's back, 3 bytes into row 200.
    ASSERT_EQ(truncate((dir / "t.tab").c_str(), data_byte + 199 * row_bytes + 3), 0);
    RowBlock b;
    EXPECT_TRUE(tbx_read_block(tp, 1, 199, b));
    EXPECT_EQ(b.nrows, 199);
    EXPECT_FALSE(tbx_read_block(tp, 150, 200, b));
    EXPECT_EQ(b.nrows, 0);
    // Where the column reads fail.
    int v[51];
    bool nul[51];
    EXPECT_THROW(tbcgti(tp, tbcnum(tp, 3), v, nul, 150, 200), vos::Error);
    vos::clear_error();
    tbtclo(tp);
}
