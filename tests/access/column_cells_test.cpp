// Column-ordered tables read and written one cell at a time in row order, so that each row touches
// every column block: more columns than the file layer keeps windows, each column longer than
// several windows.  Cells read back as written, cell by cell and by whole columns, in the same open
// and after reopening; a writer killed at any point or meeting a full disk leaves a table that opens
// with its old rows (and perhaps some of the new ones), never a damaged one.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include "access_fixture.h"

using namespace access_test;
using namespace tbl;

namespace {

constexpr int kCols = 40;  // more than the windows of an open file
constexpr int kRows = 4000;

bool is_double(int c) { return c % 2 == 0; }
double value(int c, int r) { return c * 1e6 + r; }

std::vector<ColumnDescriptor*> columns(TableDescriptor* tp) {
    std::vector<ColumnDescriptor*> cols(kCols);
    for (int c = 0; c < kCols; ++c) cols[c] = tbcnum(tp, c + 1);
    return cols;
}

void make_table(const std::string& path, int rows) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    tbpset(tp, TBL_ALLROWS, std::max(rows, 1));
    for (int c = 0; c < kCols; ++c) {
        ColumnDescriptor* cp = nullptr;
        tbcdef1(tp, cp, "c" + std::to_string(c), "", "", is_double(c) ? TY_DOUBLE : TY_INT, 1);
    }
    tbtcre(tp);
    tbtclo(tp);
}

// Writes rows [from, to] of every column, a cell at a time in row order.
void write_cells(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& cols, int from, int to) {
    for (int r = from; r <= to; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (is_double(c)) tbeptd(tp, cols[c], r, value(c, r));
            else tbepti(tp, cols[c], r, static_cast<int>(value(c, r)));
        }
}

// The first cell of rows [from, to] that does not read as written, cell by cell in row order
// ("" when all do); with undefined_ok, a cell may also read as undefined (a row cut short).
std::string cell_problem(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& cols, int from, int to,
                         bool undefined_ok = false) {
    for (int r = from; r <= to; ++r)
        for (int c = 0; c < kCols; ++c) {
            double v = 0;
            if (is_double(c)) {
                tbegtd(tp, cols[c], r, v);
                if (v == value(c, r) || (undefined_ok && v == vos::INDEFD)) continue;
            } else {
                int i = 0;
                tbegti(tp, cols[c], r, i);
                v = i;
                if (i == static_cast<int>(value(c, r)) || (undefined_ok && i == vos::INDEFI)) continue;
            }
            return "row " + std::to_string(r) + " column " + std::to_string(c) + " reads " + std::to_string(v);
        }
    return "";
}

// The same by whole-column reads.
std::string column_problem(TableDescriptor* tp, const std::vector<ColumnDescriptor*>& cols, int rows) {
    std::vector<double> d(rows);
    std::vector<int> i(rows);
    std::vector<char> nulls(rows);
    auto* flags = reinterpret_cast<bool*>(nulls.data());
    for (int c = 0; c < kCols; ++c) {
        if (is_double(c)) tbcgtd(tp, cols[c], d.data(), flags, 1, rows);
        else tbcgti(tp, cols[c], i.data(), flags, 1, rows);
        for (int r = 1; r <= rows; ++r) {
            const double v = is_double(c) ? d[r - 1] : i[r - 1];
            if (v != value(c, r) || flags[r - 1])
                return "column " + std::to_string(c) + " row " + std::to_string(r) + " reads " + std::to_string(v);
        }
    }
    return "";
}

// Opens the table and checks it: rows_min..rows_max rows, rows 1..old as written, any later row
// as written or undefined.
std::string table_problem(const std::string& path, int old, int rows_max) {
    std::string problem;
    error_of(
        [&] {
            TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
            const auto cols = columns(tp);
            const int nrows = tp->nrows;
            if (nrows < old || nrows > rows_max) problem = "the table holds " + std::to_string(nrows) + " rows";
            if (problem.empty()) problem = cell_problem(tp, cols, 1, old);
            if (problem.empty()) problem = cell_problem(tp, cols, old + 1, nrows, true);
            tbtclo(tp);
        },
        &problem);
    vos::clear_error();
    return problem;
}

}  // namespace

TEST(ColumnCells, RowOrderCellsPastManyWindowsReadBackByCellAndByColumn) {
    TempDir dir;
    const std::string path = dir.file("cells.tab");
    make_table(path, kRows);
    TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
    // Windows of 2 KiB: a double column spans about 16 of them, and each row touches 40 blocks.
    tbtfst(tp, FIO_BUFSIZE, 1024);
    auto cols = columns(tp);
    write_cells(tp, cols, 1, kRows);
    // In the same open: the buffered cells read back, by cell and by whole column.
    EXPECT_EQ(cell_problem(tp, cols, 1, kRows), "");
    EXPECT_EQ(column_problem(tp, cols, kRows), "");
    // Interleaved with whole-column reads, every seventh row rewritten (with a different value,
    // then the right one again), cell by cell.
    for (int r = 7; r <= kRows; r += 7) {
        for (int c = 0; c < kCols; ++c) tbeptd(tp, cols[c], r, -1.0);
        if (r % 700 == 0) {
            double v = 0;
            std::vector<double> d(kRows);
            std::vector<char> nulls(kRows);
            tbcgtd(tp, cols[0], d.data(), reinterpret_cast<bool*>(nulls.data()), 1, kRows);
            EXPECT_EQ(d[r - 1], -1.0);
            EXPECT_EQ(d[r], value(0, r + 1));
            tbegtd(tp, cols[kCols - 1], r, v);
            EXPECT_EQ(v, -1.0);
        }
    }
    for (int r = 7; r <= kRows; r += 7) write_cells(tp, cols, r, r);
    tbtclo(tp);
    // Reopened: everything reached the file.
    tp = tbtopn(path, READ_ONLY, nullptr);
    tbtfst(tp, FIO_BUFSIZE, 1024);
    cols = columns(tp);
    EXPECT_EQ(tp->nrows, kRows);
    EXPECT_EQ(cell_problem(tp, cols, 1, kRows), "");
    EXPECT_EQ(column_problem(tp, cols, kRows), "");
    tbtclo(tp);
}

// A child appends rows cell by cell (and rewrites the old ones with their own values) and is
// killed at a random point; the table opens with its old rows or more.
TEST(ColumnCells, AWriterKilledAnywhereLeavesTheOldRowsOrMore) {
    TempDir dir;
    const std::string path = dir.file("kill.tab");
    constexpr int kOld = 1500, kAll = 6000;
    make_table(path, kOld);
    {
        TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
        write_cells(tp, columns(tp), 1, kOld);
        tbtclo(tp);
    }
    std::mt19937 rng(42);
    for (int round = 0; round < 8; ++round) {
        const int delay_us = static_cast<int>(rng() % 60000);
        SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            try {
                TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
                const auto cols = columns(tp);
                write_cells(tp, cols, 1, kOld / 2);
                write_cells(tp, cols, tp->nrows + 1, std::min(tp->nrows + 1500, kAll));
                tbtclo(tp);
            } catch (...) { status = 3; }
            std::_Exit(status);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) { EXPECT_EQ(WEXITSTATUS(status), 0); }
        EXPECT_EQ(table_problem(path, kOld, kAll), "");
    }
}

// Rows appended cell by cell on a disk that fills up: the error comes at a call or at the close,
// and the table opens with its old rows (and perhaps some of the new ones).
TEST(ColumnCells, AFullDiskInTheMiddleLeavesTheOldRows) {
    SmallDisk disk("4m");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string path = disk.dir.file("full.tab");
    constexpr int kOld = 1500, kAll = 5000;
    int reported = 0, done = 0;
    for (long room_kb : {0, 40, 400, 1200, 3600}) {
        SCOPED_TRACE("free kB about " + std::to_string(room_kb));
        std::filesystem::remove(disk.dir.file("filler"));
        std::filesystem::remove(path);
        make_table(path, kOld);
        {
            TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
            write_cells(tp, columns(tp), 1, kOld);
            tbtclo(tp);
        }
        disk.fill(room_kb);
        std::string message;
        TableDescriptor* tp = nullptr;
        error_of(
            [&] {
                tp = tbtopn(path, READ_WRITE, nullptr);
                write_cells(tp, columns(tp), kOld + 1, kAll);
            },
            &message);
        if (tp) error_of([&] { tbtclo(tp); }, message.empty() ? &message : nullptr);
        vos::clear_error();
        if (message.empty()) {
            ++done;
            EXPECT_EQ(table_problem(path, kAll, kAll), "");
        } else {
            ++reported;
            EXPECT_NE(message.find("Cannot write file"), std::string::npos) << message;
            EXPECT_EQ(table_problem(path, kOld, kAll), "");
        }
    }
    EXPECT_GT(reported, 0) << "the disk never filled";
    EXPECT_GT(done, 0) << "the table never had room";
}
