#include "tb_test_util.h"
#include "row_tables.h"

#include <sys/resource.h>

#include <csignal>

using namespace tbl;
using tbtest::expect_error;

namespace {

// A row-ordered table of two int columns a and b with rows 1..n holding a = k, b = -k.
TableDescriptor* make_table(const std::string& path, int nrows) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *a, *b;
    tbcdef1(tp, a, "a", "", "", TY_INT, 1);
    tbcdef1(tp, b, "b", "", "", TY_INT, 1);
    tbtcre(tp);
    for (int k = 1; k <= nrows; ++k) {
        int row;
        tbswer(tp, k, row);
        tbeppi(tp, a, tbxoff(tp, k) + a->offset, k, k);
        tbeppi(tp, b, tbxoff(tp, k) + b->offset, k, -k);
    }
    return tp;
}

int get(TableDescriptor* tp, int col, int row) {
    int v;
    ColumnDescriptor* cp = column_at(tp, col);
    tbegpi(tp, cp, tbxoff(tp, row) + cp->offset, row, v);
    return v;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(SizeChanges, RulesForNewSizes) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "p.tab", NEW_FILE, nullptr);
    tbtchs(tp, -1, -1, -1, -1);
    EXPECT_EQ(tp->maxpar, 5);
    EXPECT_EQ(tp->maxcols, 5);
    tbtchs(tp, 0, 0, 0, 0);
    EXPECT_EQ(tp->maxpar, 0);
    EXPECT_EQ(tp->maxcols, 1);
    EXPECT_EQ(tp->rowlen, 1);
    EXPECT_EQ(tp->allrows, 1);
    tbtchs(tp, 3, 8, 12, 50);
    EXPECT_EQ(tp->data_start, 40 * 3 + 32 * 8 + 25);  // a prepared table only records its sizes
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "s", "", "", -40, 1);  // 20 chars
    tbtchs(tp, -1, -1, 4, -1);
    EXPECT_EQ(tp->rowlen, 20);  // never below the used row length
    tp->npar = 2;
    tbtchs(tp, 0, -1, -1, -1);
    EXPECT_EQ(tp->maxpar, 2);  // never below the parameters in use
    tp->npar = 0;
    // A FITS table changes only maxcols.
    TableDescriptor fits;
    fits.type = TBL_TYPE_FITS;
    tbtchs(&fits, 20, 9, 30, 40);
    EXPECT_EQ(fits.maxpar, 5);
    EXPECT_EQ(fits.maxcols, 9);
    EXPECT_EQ(fits.rowlen, 0);
    EXPECT_EQ(fits.allrows, 100);
    tbtclo(tp);
}

// A few rows, and rows over many blocks of the file.
TEST(SizeChanges, RebuildKeepsEveryCellAndMovesRecords) {
    for (const int n : {50, 40000}) {
        SCOPED_TRACE(std::to_string(n) + " rows");
        tbtest::TempDir dir;
        const std::string path = dir / "r.tab";
        TableDescriptor* tp = make_table(path, n);
        write_par_slot(tp, 1, "KEY1    i 1");
        tp->npar = 1;
        tbtchs(tp, 8, 6, 10, -1);
        EXPECT_EQ(tp->maxpar, 8);
        EXPECT_EQ(tp->maxcols, 6);
        EXPECT_EQ(tp->rowlen, 10);
        EXPECT_EQ(tp->data_start, 40 * 8 + 32 * 6 + 25);
        for (int k = 1; k <= n; ++k) {
            ASSERT_EQ(get(tp, 1, k), k);
            ASSERT_EQ(get(tp, 2, k), -k);
        }
        // A row appended after the rebuild is undefined in every column and zero after them.
        int row;
        tbswer(tp, n + 1, row);
        EXPECT_EQ(get(tp, 1, n + 1), vos::INDEFI);
        tbtclo(tp);
        EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"r.tab"});

        const std::string bytes = tbtest::read_file(path);
        ASSERT_EQ(bytes.size(), 48u + 8 * 80 + 6 * 64 + (n + 1) * 20);
        EXPECT_EQ(bytes.substr(48, 11), "KEY1    i 1");
        for (int slot = 6; slot <= 8; ++slot) EXPECT_EQ(bytes.substr(48 + 80 * (slot - 1), 80), std::string(80, ' '));
        for (int slot = 3; slot <= 6; ++slot)
            EXPECT_EQ(bytes.substr(48 + 640 + 64 * (slot - 1), 64), std::string(64, '\0')) << slot;
        // Every old row keeps its cells, zeros after them.
        const std::size_t data = 48 + 640 + 384;
        for (int k = 1; k <= n; ++k) ASSERT_EQ(bytes.substr(data + (k - 1) * 20 + 8, 12), std::string(12, '\0')) << k;
        const std::size_t last = data + static_cast<std::size_t>(n) * 20;
        EXPECT_EQ(bytes.substr(last, 20), std::string("\x80\0\0\x01\x80\0\0\x01", 8) + std::string(12, '\0'));

        tp = tbtopn(path, READ_ONLY, nullptr);
        EXPECT_EQ(tp->nrows, n + 1);
        EXPECT_EQ(get(tp, 2, n), -n);
        tbtclo(tp);
    }
}

TEST(SizeChanges, GrowingRowLengthOfEmptyTableRebuildsNothing) {
    tbtest::TempDir dir;
    TableDescriptor* tp = make_table(dir / "e.tab", 0);
    const std::string before = tbtest::read_file(dir / "e.tab");
    tbcchg(tp, 40);
    EXPECT_EQ(tp->rowlen, 40);
    EXPECT_EQ(tp->maxcols, 2 + (40 - 4) / 2);  // room for columns in the new row length
    // tbcchg asked for more column slots, so the records moved.
    EXPECT_NE(tbtest::read_file(dir / "e.tab"), before);
    tbtclo(tp);

    tp = make_table(dir / "f.tab", 0);
    tbtflu(tp);
    const std::string flushed = tbtest::read_file(dir / "f.tab");
    tbtchs(tp, -1, -1, 30, -1);
    EXPECT_EQ(tbtest::read_file(dir / "f.tab"), flushed);
    EXPECT_EQ(static_cast<int>(tp->row_template.size()), 30);
    tbtclo(tp);
}

TEST(SizeChanges, FailedRebuildRollsBackAndLeavesTheTableWhole) {
    tbtest::TempDir dir;
    const std::string path = dir / "full.tab";
    TableDescriptor* tp = make_table(path, 200);
    tbtflu(tp);
    const std::string before = tbtest::read_file(path);

    // The file-size limit lets the table be rewritten in place but not copied at its new size.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = before.size() + 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        tbtchs(tp, 100, -1, -1, -1);
    } catch (const vos::Error& e) {
        raised = true;
        EXPECT_EQ(e.code, 1) << e.what();
    }
    vos::clear_error();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(raised);
    EXPECT_EQ(tp->maxpar, 5);
    EXPECT_EQ(tp->data_start, 40 * 5 + 32 * 5 + 25);
    EXPECT_EQ(tbtest::read_file(path), before);
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"full.tab"});

    // The table still works at its old size.
    int row;
    tbswer(tp, 201, row);
    tbeppi(tp, column_at(tp, 1), tbxoff(tp, 201) + column_at(tp, 1)->offset, 201, 201);
    tbtclo(tp);
    tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(tp->nrows, 201);
    EXPECT_EQ(get(tp, 1, 201), 201);
    EXPECT_EQ(get(tp, 2, 200), -200);
    tbtclo(tp);
}

TEST(SizeChanges, ReadOnlyTablesRefuseSizeChanges) {
    tbtest::TempDir dir;
    tbtclo(make_table(dir / "ro.tab", 3));
    TableDescriptor* tp = tbtopn(dir / "ro.tab", READ_ONLY, nullptr);
    expect_error([&] { tbtchs(tp, 10, -1, -1, -1); }, 3, "");
    expect_error([&] { tbpset(tp, TBL_MAXCOLS, 10); }, 3, "");
    EXPECT_EQ(tp->maxpar, 5);
    tbtchs(tp, -1, -1, -1, -1);  // no change is no error
    tbtclo(tp);
}

TEST(RowExtension, WritesExtendAndReadsMapRows) {
    tbtest::TempDir dir;
    TableDescriptor* tp = make_table(dir / "w.tab", 10);
    int row = 0;
    tbswer1(tp, 11, row);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(tp->nrows, 10);  // the caller appends row 11 itself
    tbswer1(tp, 12, row);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(tp->nrows, 12);
    tbswer(tp, 5, row);
    EXPECT_EQ(tp->nrows, 12);
    expect_error([&] { tbswer(tp, 0, row); }, 1, "row number less than one is invalid");
    expect_error([&] { tbswer1(tp, 0, row); }, 1, "row number less than one is invalid");
    expect_error([&] { tbsirow(tp, 0, row); }, 1, "row number less than one is invalid");
    expect_error([&] { tbsirow(tp, 13, row); }, 51, "input row is beyond EOF");
    tbsirow(tp, 12, row);
    EXPECT_EQ(row, 12);
    // Nothing is ever written into the records: a position before the data is refused.
    expect_error([&] { tbeppi(tp, column_at(tp, 1), tbxoff(tp, 0), 0, 5); }, 1, "row number less than one is invalid");
    expect_error([&] { tbeppt(tp, column_at(tp, 1), 1, 0, "x"); }, 1, "row number less than one is invalid");

    // With a row set in effect, reads count through it and writes beyond it append and select.
    int lo = 3, hi = 5;
    tp->rowset = rstcre(lo, hi);
    tp->row_selector = true;
    tp->selected_rows = 3;
    tbsirow(tp, 1, row);
    EXPECT_EQ(row, 3);
    expect_error([&] { tbsirow(tp, 4, row); }, 51, "input row is beyond EOF");
    tbswer(tp, 5, row);
    EXPECT_EQ(row, 14);
    EXPECT_EQ(tp->nrows, 14);
    EXPECT_EQ(tp->selected_rows, 5);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 5);
    tbtclo(tp);
}
