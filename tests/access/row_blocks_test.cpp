// Row-ordered column access moves many rows per transfer: ranges that cross several blocks and start
// or end inside one, the other columns' bytes in the blocks left as they were, a file that ends in
// the middle of a cell, and the file's byte order in the cells a block writes.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "access_fixture.h"

using namespace access_test;
using namespace tbl;

namespace {

// Far more rows than one block holds (a block is a few hundred KiB; a row here is 156 bytes).
constexpr int kRows = 5000;

}  // namespace

TEST(RowBlocks, RangesAcrossBlocksKeepTheOtherColumns) {
    Table t(TBL_TYPE_S_ROW, kRows);  // column I holds 10 x row
    // Ranges starting and ending inside blocks, and one of a single row.
    const std::pair<int, int> ranges[] = {{1, kRows}, {7, kRows - 7}, {1699, 1699}};
    for (auto [first, last] : ranges) {
        const int n = last - first + 1;
        std::vector<double> d(n);
        std::vector<std::string> s(n);
        for (int k = 0; k < n; ++k) {
            d[k] = (first + k) * 0.5 + first;
            s[k] = "row " + std::to_string(first + k) + std::string(k % 40, 'x');  // some fill the cell
        }
        tbcptd(t.tp, t.col[D], d.data(), first, last);
        tbcptt(t.tp, t.col[T30], s.data(), 60, first, last);

        std::vector<double> gd(kRows);
        std::vector<int> gi(kRows);
        std::vector<std::string> gs(kRows);
        std::unique_ptr<bool[]> nul(new bool[kRows]);
        tbcgtd(t.tp, t.col[D], gd.data(), nul.get(), 1, kRows);
        tbcgtt(t.tp, t.col[T30], gs.data(), nul.get(), 60, 1, kRows);
        tbcgti(t.tp, t.col[I], gi.data(), nul.get(), 1, kRows);
        for (int r = 1; r <= kRows; ++r) {
            ASSERT_EQ(gi[r - 1], 10 * r) << "row " << r << " of " << first << "-" << last;
            if (r < first || r > last) continue;
            ASSERT_EQ(gd[r - 1], d[r - first]) << r;
            ASSERT_EQ(gs[r - 1], s[r - first].substr(0, 30)) << r;
        }
        // The element family reads the same cells.
        double x = 0;
        tbegtd(t.tp, t.col[D], last, x);
        EXPECT_EQ(x, d[n - 1]);
    }
    EXPECT_EQ(t.tp->nrows, kRows);
}

TEST(RowBlocks, WritePastTheEndGrowsTheTableWithUndefinedCells) {
    Table t(TBL_TYPE_S_ROW, 3);
    std::vector<int> v(kRows, 5);
    tbcpti(t.tp, t.col[S], v.data(), 11, kRows + 10);
    EXPECT_EQ(t.tp->nrows, kRows + 10);
    t.close();
    t.reopen(READ_ONLY);
    std::vector<short> s(kRows + 10);
    std::vector<double> d(kRows + 10);
    std::unique_ptr<bool[]> nul(new bool[kRows + 10]);
    tbcgts(t.tp, t.col[S], s.data(), nul.get(), 1, kRows + 10);
    for (int r = 1; r <= kRows + 10; ++r) ASSERT_EQ(nul[r - 1], r <= 10) << r;
    EXPECT_EQ(s[10], 5);
    tbcgtd(t.tp, t.col[D], d.data(), nul.get(), 1, kRows + 10);
    for (int r = 1; r <= kRows + 10; ++r) ASSERT_TRUE(nul[r - 1]) << r;
}

TEST(RowBlocks, FileEndingInsideACellFillsTheRowsBeforeIt) {
    Table t(TBL_TYPE_S_ROW, kRows);
    const std::int64_t data_byte = (t.tp->data_start - 1) * 2, row_bytes = t.tp->rowlen * 2;
    const std::int64_t i_byte = t.col[I]->offset * 2;
    t.close();
    // The open table's file is cut 2 bytes into the int cell of row 4000 (an open refuses a file
    // shorter than its rows, so it is cut behind the table's back).
    const int cut_row = 4000;
    t.reopen(READ_ONLY);
    ASSERT_EQ(truncate(t.path.c_str(), data_byte + (cut_row - 1) * row_bytes + i_byte + 2), 0);
    ASSERT_EQ(t.tp->nrows, kRows);
    std::vector<int> v(kRows, 7);
    std::unique_ptr<bool[]> nul(new bool[kRows]);
    std::string msg;
    EXPECT_EQ(error_of([&] { tbcgti(t.tp, t.col[I], v.data(), nul.get(), 1, kRows); }, &msg), 1);
    EXPECT_EQ(msg, "tbcgti:  unexpected end of file");
    for (int r = 1; r < cut_row; ++r) ASSERT_EQ(v[r - 1], 10 * r) << r;
    for (int r = cut_row; r <= kRows; ++r) ASSERT_EQ(v[r - 1], 7) << r;
    // A range that starts past the end reads nothing.
    v.assign(kRows, 7);
    EXPECT_EQ(error_of([&] { tbcgti(t.tp, t.col[I], v.data(), nul.get(), cut_row + 1, kRows); }, &msg), 1);
    EXPECT_EQ(v[0], 7);
}

TEST(RowBlocks, CellsFollowTheFileByteOrder) {
    for (bool little : {false, true}) {
        Table t(TBL_TYPE_S_ROW, 3);
        t.tp->little_endian = little;
        const double d[3] = {1.5, -2.25, 1e300};
        const short s[3] = {1, -2, 300};
        tbcptd(t.tp, t.col[D], d, 1, 3);
        tbcpts(t.tp, t.col[S], s, 1, 3);
        const std::int64_t data_byte = (t.tp->data_start - 1) * 2, row_bytes = t.tp->rowlen * 2;
        const std::int64_t d_byte = t.col[D]->offset * 2, s_byte = t.col[S]->offset * 2;
        double back[3];
        bool nul[3];
        tbcgtd(t.tp, t.col[D], back, nul, 1, 3);
        EXPECT_EQ(back[2], 1e300);
        vos::flush(t.tp->file);
        const std::vector<unsigned char> bytes = testfiles::read_bytes(t.path);
        for (int r = 0; r < 3; ++r) {
            unsigned char cell[8];
            std::memcpy(cell, &bytes[data_byte + r * row_bytes + d_byte], 8);
            if (!little) std::reverse(cell, cell + 8);
            double v;
            std::memcpy(&v, cell, 8);
            EXPECT_EQ(v, d[r]) << little << " row " << r + 1;
            unsigned char sc[2] = {bytes[data_byte + r * row_bytes + s_byte],
                                   bytes[data_byte + r * row_bytes + s_byte + 1]};
            if (!little) std::swap(sc[0], sc[1]);
            short w;
            std::memcpy(&w, sc, 2);
            EXPECT_EQ(w, s[r]) << little << " row " << r + 1;
        }
    }
}
