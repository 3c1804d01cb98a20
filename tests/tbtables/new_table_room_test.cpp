// A new row- or column-ordered table written by whole columns takes just the room it fills: while
// it is open nothing is allocated past its file's end (so its close has no room to give back), and
// it reads back whole, a column never written holding undefined values.
#include "tb_test_util.h"
#include "tb_access.h"

#include <sys/stat.h>

#include <fstream>

using namespace tbl;

namespace {

constexpr int kRows = 1000;

long long blocks_past_end(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_blocks) * 512 - static_cast<long long>(st.st_size);
}

TEST(NewTableRoom, WrittenByWholeColumnsItHasNothingPastItsEnd) {
    tbtest::TempDir dir;
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        SCOPED_TRACE(type == TBL_TYPE_S_ROW ? "row-ordered" : "column-ordered");
        const std::string path = dir.file("new.tab");
        std::filesystem::remove(path);
        TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
        tbpset(tp, TBL_WHTYPE, type);
        if (type == TBL_TYPE_S_COL) tbpset(tp, TBL_ALLROWS, kRows);
        ColumnDescriptor *d, *i, *unwritten;
        tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
        tbcdef1(tp, i, "i", "", "", TY_INT, 1);
        tbcdef1(tp, unwritten, "u", "", "", TY_REAL, 1);
        tbtcre(tp);
        std::vector<double> dv(kRows);
        std::vector<int> iv(kRows);
        for (int k = 0; k < kRows; ++k) {
            dv[k] = k * 0.25;
            iv[k] = 3 * k;
        }
        tbcptd(tp, d, dv.data(), 1, kRows);
        tbcpti(tp, i, iv.data(), 1, kRows);
        tbtflu(tp);
        EXPECT_LE(blocks_past_end(path), 4096) << "room was taken ahead of the rows";
        tbtclo(tp);
        EXPECT_LE(blocks_past_end(path), 4096);

        tp = tbtopn(path, READ_ONLY, nullptr);
        EXPECT_EQ(tp->nrows, kRows);
        std::vector<double> dr(kRows);
        std::vector<int> ir(kRows);
        std::vector<float> ur(kRows);
        std::unique_ptr<bool[]> nulls(new bool[kRows]);
        tbcgtd(tp, tbcnum(tp, 1), dr.data(), nulls.get(), 1, kRows);
        EXPECT_EQ(dr, dv);
        tbcgti(tp, tbcnum(tp, 2), ir.data(), nulls.get(), 1, kRows);
        EXPECT_EQ(ir, iv);
        tbcgtr(tp, tbcnum(tp, 3), ur.data(), nulls.get(), 1, kRows);
        for (int k = 0; k < kRows; ++k) ASSERT_TRUE(nulls[k]) << "row " << k + 1 << " of the unwritten column";
        tbtclo(tp);
    }
}

// Bytes this process has written so far (write calls of any kind), or -1 when the system does not
// tell.
long long bytes_written() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

// A new column-ordered table written by whole columns, large enough for its column calls to go
// straight to the file, writes each byte about once: the undefined values its creation leaves for
// later are written only where no column call covers them (here one column never written).
TEST(NewTableRoom, ANewColumnOrderedTableIsWrittenOnce) {
    if (bytes_written() < 0) GTEST_SKIP() << "/proc/self/io does not tell the bytes written";
    tbtest::TempDir dir;
    constexpr int kManyRows = 40000;
    const std::string path = dir.file("once.tab");
    const long long before = bytes_written();
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    tbpset(tp, TBL_ALLROWS, kManyRows);
    ColumnDescriptor *d, *i, *unwritten;
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbcdef1(tp, unwritten, "u", "", "", TY_REAL, 1);
    tbtcre(tp);
    std::vector<double> dv(kManyRows, 1.5);
    std::vector<int> iv(kManyRows, 7);
    tbcptd(tp, d, dv.data(), 1, kManyRows);
    tbcpti(tp, i, iv.data(), 1, kManyRows);
    tbtclo(tp);
    const long long written = bytes_written() - before;
    const auto size = static_cast<long long>(std::filesystem::file_size(path));
    EXPECT_LE(written, size + size / 8) << "bytes written for a file of " << size;

    tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(tp->nrows, kManyRows);
    std::vector<double> dr(kManyRows);
    std::vector<float> ur(kManyRows);
    std::unique_ptr<bool[]> nulls(new bool[kManyRows]);
    tbcgtd(tp, tbcnum(tp, 1), dr.data(), nulls.get(), 1, kManyRows);
    EXPECT_EQ(dr, dv);
    tbcgtr(tp, tbcnum(tp, 3), ur.data(), nulls.get(), 1, kManyRows);
    for (int k = 0; k < kManyRows; ++k) ASSERT_TRUE(nulls[k]) << "row " << k + 1 << " of the unwritten column";
    tbtclo(tp);
}

}  // namespace
