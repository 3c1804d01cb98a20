// Column-ordered files: creation, growth, rebuilds in a new layout and their failure, judged by the
// independent reader of the format, on big- and little-endian files alike.
#include "coltab_fixture.h"

#include "tb_access.h"
#include "column_tables.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

using namespace tbl;
using namespace coltest;
using tbtest::expect_error;

namespace {

// Directory iteration order is unspecified, so the names are sorted to let callers compare the
// result with a fixed vector. Names starting with a dot are included, which the search for
// leftover .tbl files depends on.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The appended newline pins the end of the line but not its start: "par 1" cannot match inside
// "par 10 blank", while a match may begin in the middle of a longer line. The last line of the
// text needs its newline too.
bool has_line(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// Bytes of the data area: 48 + 80 maxpar + 64 maxcols.
std::size_t data_start_bytes(int maxpar, int maxcols) { return 48u + 80u * maxpar + 64u * maxcols; }

// Width of one row over all six columns, in units of 2 bytes: 14 units, so 28 bytes. Callers
// multiply by 2 and by the allocated rows to get the size of the data area.
constexpr int kColused = 2 + 4 + 1 + 2 + 2 + 3;  // i d s r b t(5)

}  // namespace

// With 5 parameter slots and 11 column slots the data starts at 48 + 400 + 704 = 1152 bytes. A
// hundred allocated rows of 28 bytes add 2800, so the file must be 3952 bytes long although no row
// is in use.
TEST(ColumnFiles, NewTableHoldsUndefinedRowsInEveryColumn) {
    tbtest::TempDir dir;
    for (Origin origin : kOrigins) {
        SCOPED_TRACE(origin_name(origin));
        const std::string path = dir / (std::string(origin_name(origin)) + ".tab");
        TableDescriptor* tp = make_table(dir, path, origin);
        EXPECT_EQ(tp->allrows, 100);
        EXPECT_EQ(tp->nrows, 0);
        EXPECT_TRUE(tp->row_template.empty());
        tbtclo(tp);
        const bool le = origin == Origin::LittleEndian;
        const std::string out = read_layout(dir, path, le);
        const std::size_t expected = data_start_bytes(5, 11) + 2u * kColused * 100;
        EXPECT_TRUE(has_line(out, "length " + std::to_string(expected) + " expected " + std::to_string(expected)))
            << out;
        EXPECT_TRUE(has_line(out, "size 0 5 0 100 6 11 14 14 12 3 0 0")) << out;
        EXPECT_TRUE(has_line(out, "par 5 blank")) << out;
        EXPECT_TRUE(has_line(out, "col 2 2 4 7 d")) << out;
        // The fields are column number, offset, length, type and name. Offset 11 is the sum of the
        // five widths before it, 2 + 4 + 1 + 2 + 2, and the 5-character string takes 3 units, or 6
        // bytes.
        EXPECT_TRUE(has_line(out, "col 6 11 3 -5 t")) << out;
        // A new file numbers its spare slots; a rebuilt one (the column definitions grew the slots
        // from 5 to 11 on the prepared table, so none here) would zero them.
        EXPECT_TRUE(has_line(out, "spare 11 11 0 0 0")) << out;
        EXPECT_EQ(blocks_of(out), expected_blocks(0, 100)) << out;
    }
    // The bytes of an undefined cell, big-endian.
    const std::string bytes = tbtest::read_file(dir / "new.tab");
    const std::size_t start = data_start_bytes(5, 11);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(bytes.substr(start, 4), std::string("\x80\0\0\x01", 4));
    // The int column is 2 units wide, so its block of 100 rows fills 2 * 2 * 100 = 400 bytes and
    // the double block begins right after it.
    EXPECT_EQ(bytes.substr(start + 2 * 2 * 100, 8), std::string("\x47\xDE\x17\xB8\x43\x57\x69\x1B", 8));
}

// Each block holds the allocated rows of one column, so a larger allocation shifts every block
// after the first. Reading d at row 50 through the still open descriptor shows that offsets were
// recomputed along with the file.
TEST(ColumnFiles, WritingPastTheAllocationGrowsAndMovesEveryBlock) {
    tbtest::TempDir dir;
    for (Origin origin : kOrigins) {
        SCOPED_TRACE(origin_name(origin));
        const std::string path = dir / (std::string(origin_name(origin)) + ".tab");
        // An allocation argument of 0 leaves the default of 100 rows, which the 100 filled rows
        // use up exactly. Row 101 is therefore the first write that has to grow the table.
        TableDescriptor* tp = make_table(dir, path, origin, 0, 100);
        EXPECT_EQ(tp->allrows, 100);
        fill_rows(tp, 101, 101);
        EXPECT_EQ(tp->allrows, 221);
        EXPECT_EQ(tp->nrows, 101);
        // The new file took the table's name; nothing else is left beside it.
        for (const std::string& f : files_in(dir.path)) EXPECT_NE(f.substr(0, 4), ".tbl") << f;
        double d;
        tbegtd(tp, column_at(tp, 2), 50, d);
        EXPECT_EQ(d, 50.5);
        tbtclo(tp);
        const bool le = origin == Origin::LittleEndian;
        const std::string out = read_layout(dir, path, le);
        const std::size_t expected = data_start_bytes(5, 11) + 2u * kColused * 221;
        EXPECT_TRUE(has_line(out, "length " + std::to_string(expected) + " expected " + std::to_string(expected)))
            << out;
        EXPECT_TRUE(has_line(out, "size 0 5 101 221 6 11 14 14 12 3 0 0")) << out;
        EXPECT_EQ(blocks_of(out), expected_blocks(101, 221)) << out;

        // Rows 102 to 221 are taken into use by raising nrows, and read as undefined.
        tp = tbtopn(path, READ_WRITE, nullptr);
        EXPECT_EQ(tp->little_endian, le);
        tbepti(tp, column_at(tp, 1), 221, 7);
        EXPECT_EQ(tp->allrows, 221);
        // The three variables start with values that differ from the undefined ones, so a read
        // that stored nothing would fail the checks below.
        int i = 0;
        short s = 0;
        std::string t = "x";
        tbegti(tp, column_at(tp, 1), 150, i);
        tbegts(tp, column_at(tp, 3), 220, s);
        tbegtt(tp, column_at(tp, 6), 102, t, 10);
        EXPECT_EQ(i, vos::INDEFI);
        EXPECT_EQ(s, vos::INDEFS);
        EXPECT_EQ(t, "");
        tbtclo(tp);
    }
}

// The rule is 1.2 times the row plus 100, cut to an integer: row 101 gives 221.2 and so 221, row
// 222 gives 366.4 and so 366. For row 1789569622 exact arithmetic would give 2147483646, which
// still fits an int, but single precision rounds it to 2147483648, one past the largest int.
TEST(ColumnFiles, GrowthRuleInSinglePrecision) {
    struct Case {
        int row, allrows;
    } cases[] = {
        {101, 221}, {1000, 1300}, {10000, 12100}, {1, 101}, {222, 366}, {1000000, 1200100},
    };
    for (const Case& c : cases) EXPECT_EQ(tbygrw(c.row), c.allrows) << c.row;
    // Beyond the int range the growth is refused, never converted.
    expect_error([] { tbygrw(1789569622); }, 1, "tbywer:  too many rows for a column-ordered table");
    expect_error([] { tbygrw(2147483647); }, 1, "tbywer:  too many rows for a column-ordered table");

    tbtest::TempDir dir;
    TableDescriptor* tp = make_table(dir, dir / "big.tab", Origin::New, 0, 3);
    // Row 2000000000 would need about 2.4 billion allocated rows. The refusal has to come before
    // the descriptor changes, which is why both row counts are checked afterwards.
    expect_error([&] { tbepti(tp, column_at(tp, 1), 2000000000, 1); }, 1, "");
    EXPECT_EQ(tp->nrows, 3);
    EXPECT_EQ(tp->allrows, 100);
    tbtclo(tp);
}

TEST(ColumnFiles, RebuildForHeaderRoomMovesEveryBlockAndKeepsValues) {
    tbtest::TempDir dir;
    for (Origin origin : kOrigins) {
        SCOPED_TRACE(origin_name(origin));
        const std::string path = dir / (std::string(origin_name(origin)) + ".tab");
        TableDescriptor* tp = make_table(dir, path, origin, 0, 40);
        write_par_slot(tp, 1, "KEY1    i 1");
        // The slot is written directly, so the parameter count is set by hand. The flush then
        // brings the file up to date before its bytes are taken for comparison.
        tp->npar = 1;
        tbtflu(tp);
        const std::string before = tbtest::read_file(path);
        tbpset(tp, TBL_MAXPAR, 10);
        EXPECT_EQ(tp->maxpar, 10);
        // This offset counts 2-byte units from 1: 400 + 352 + 25 = 777, and (777 - 1) * 2 = 1552
        // bytes, the same as data_start_bytes(10, 11).
        EXPECT_EQ(tp->data_start, 40 * 10 + 32 * 11 + 25);
        int i;
        tbegti(tp, column_at(tp, 1), 40, i);
        EXPECT_EQ(i, 40);
        tbtclo(tp);
        const bool le = origin == Origin::LittleEndian;
        const std::string out = read_layout(dir, path, le);
        const std::size_t expected = data_start_bytes(10, 11) + 2u * kColused * 100;
        EXPECT_TRUE(has_line(out, "length " + std::to_string(expected) + " expected " + std::to_string(expected)))
            << out;
        EXPECT_TRUE(has_line(out, "par 1 'KEY1    i 1'")) << out;
        for (int n = 6; n <= 10; ++n) EXPECT_TRUE(has_line(out, "par " + std::to_string(n) + " blank")) << out;
        EXPECT_EQ(blocks_of(out), expected_blocks(40, 100)) << out;
        // Every block moved by the 400 bytes of the new slots.
        const std::string after = tbtest::read_file(path);
        const std::size_t old_start = data_start_bytes(5, 11);
        EXPECT_EQ(after.substr(old_start + 400), before.substr(old_start));
    }
}

TEST(ColumnFiles, ChangingTheAllocation) {
    tbtest::TempDir dir;
    for (Origin origin : kOrigins) {
        SCOPED_TRACE(origin_name(origin));
        const std::string path = dir / (std::string(origin_name(origin)) + ".tab");
        TableDescriptor* tp = make_table(dir, path, origin, 300, 120);
        EXPECT_EQ(tp->allrows, 300);
        // Lowering the allocation keeps the rows that fit, in every column.
        tbpset(tp, TBL_ALLROWS, 150);
        EXPECT_EQ(tp->allrows, 150);
        tbtclo(tp);
        const bool le = origin == Origin::LittleEndian;
        std::string out = read_layout(dir, path, le);
        EXPECT_EQ(blocks_of(out), expected_blocks(120, 150)) << out;
        const std::size_t expected = data_start_bytes(5, 11) + 2u * kColused * 150;
        EXPECT_TRUE(has_line(out, "length " + std::to_string(expected) + " expected " + std::to_string(expected)))
            << out;
        // Never below the rows in use; raising it adds undefined rows.
        tp = tbtopn(path, READ_WRITE, nullptr);
        tbpset(tp, TBL_ALLROWS, 50);
        EXPECT_EQ(tp->allrows, 120);
        // Increments count from the current allocation, not from the last value asked for: the
        // request for 50 became 120, then 120 + 30 = 150 and 150 + 10 = 160.
        tbpset(tp, TBL_INCR_ALLROWS, 30);
        EXPECT_EQ(tp->allrows, 150);
        tbpset(tp, TBL_INCR_ALLROWS, 10);
        tbtclo(tp);
        out = read_layout(dir, path, le);
        EXPECT_EQ(blocks_of(out), expected_blocks(120, 160)) << out;
    }

    // Only the allocation of a table without columns changes: nothing is rebuilt.
    TableDescriptor* tp = tbtopn(dir / "empty.tab", NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    tbtcre(tp);
    tbtflu(tp);
    const std::string before = tbtest::read_file(dir / "empty.tab");
    // Without columns a row takes no bytes, so the file is header and slots only: 48 + 400 + 320 =
    // 768 bytes. Changing the allocation leaves it byte for byte as it was, while the descriptor
    // already holds 500.
    EXPECT_EQ(before.size(), data_start_bytes(5, 5));
    tbpset(tp, TBL_ALLROWS, 500);
    EXPECT_EQ(tp->allrows, 500);
    EXPECT_EQ(tbtest::read_file(dir / "empty.tab"), before);
    tbtclo(tp);
}

TEST(ColumnFiles, ColumnsDefinedOnAnOpenTable) {
    tbtest::TempDir dir;
    for (Origin origin : kOrigins) {
        SCOPED_TRACE(origin_name(origin));
        const std::string path = dir / (std::string(origin_name(origin)) + ".tab");
        TableDescriptor* tp = make_table(dir, path, origin, 0, 30);
        // Five more fit the slots; the sixth rebuilds the file with more slots.
        ColumnDescriptor* cp = nullptr;
        // Six columns occupy 6 of the 11 slots, so x5 takes the last one and x6 forces the
        // rebuild. After the loop cp points to x6, which receives the value in row 2.
        for (int n = 1; n <= 6; ++n) tbcdef1(tp, cp, "x" + std::to_string(n), "", "", TY_INT, 1);
        EXPECT_EQ(tp->ncols, 12);
        EXPECT_GT(tp->maxcols, 12);
        tbepti(tp, cp, 2, 22);
        expect_error([&] { tbcdef1(tp, cp, "arr", "", "", TY_INT, 3); }, 1, "This table type doesn't support arrays.");
        tbtclo(tp);
        const bool le = origin == Origin::LittleEndian;
        const std::string out = read_layout(dir, path, le);
        std::string blocks = blocks_of(out);
        // New columns come after the existing ones, so the original six blocks must form an
        // unchanged prefix of the reader's block lines.
        EXPECT_EQ(blocks.substr(0, expected_blocks(30, 100).size()), expected_blocks(30, 100)) << out;
        EXPECT_TRUE(has_line(out, "block x1 U*100")) << out;
        EXPECT_TRUE(has_line(out, "block x6 U,22,U*98")) << out;
        EXPECT_NE(out.find("length "), std::string::npos);
    }
}

// A rebuild replaces the file under an open temporary table. The table must stay writable and keep
// its temporary nature: the one file is there while the table is open and gone after the close.
TEST(ColumnFiles, TemporaryTableSurvivesItsRebuilds) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "tmp.tab", TEMP_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "v", "", "", TY_DOUBLE, 1);
    tbtcre(tp);
    for (int k = 1; k <= 250; ++k) tbeptd(tp, cp, k, k * 2.0);  // two rebuilds: 221, then 366
    EXPECT_EQ(tp->allrows, 366);
    EXPECT_FALSE(tp->readonly);
    double d;
    tbegtd(tp, cp, 1, d);
    EXPECT_EQ(d, 2.0);
    tbegtd(tp, cp, 250, d);
    EXPECT_EQ(d, 500.0);
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"tmp.tab"});
    tbtclo(tp);
    EXPECT_TRUE(files_in(dir.path).empty());
}

// The file size limit makes the rebuild run out of room. Growing from 100 to 221 rows adds 121 *
// 28 = 3388 bytes, while the limit allows only 512 beyond the present size, so the new file cannot
// be completed.
TEST(ColumnFiles, FailedRebuildLeavesTheOldFileAndDescriptorWhole) {
    tbtest::TempDir dir;
    const std::string path = dir / "full.tab";
    TableDescriptor* tp = make_table(dir, path, Origin::Reopened, 0, 100);
    tbtflu(tp);
    const std::string before = tbtest::read_file(path);

    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the table code can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again afterwards.
    small.rlim_cur = before.size() + 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        tbepti(tp, column_at(tp, 1), 101, 101);
    } catch (const vos::Error& e) {
        raised = true;
        // A non-fatal check, because a fatal one would return from the test with the small limit
        // still in force.
        EXPECT_EQ(e.code, 1) << e.what();
    }
    vos::clear_error();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(raised);
    EXPECT_EQ(tp->allrows, 100);
    EXPECT_EQ(tp->nrows, 100);
    EXPECT_EQ(tbtest::read_file(path), before);
    // The partly written replacement must be gone as well, not just the old file intact.
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"full.tab"});

    // The table goes on working, and grows once the limit is gone.
    fill_rows(tp, 101, 102);
    EXPECT_EQ(tp->allrows, 221);
    tbtclo(tp);
    EXPECT_EQ(blocks_of(read_layout(dir, path, false)), expected_blocks(102, 221));
}

// Growth puts a new file in place of the old one, so the permissions have to be carried over and
// the link resolved first. Otherwise the link itself would be replaced by a regular file and its
// target would keep the old rows.
TEST(ColumnFiles, RebuildKeepsTheFileModeAndFollowsALink) {
    tbtest::TempDir dir;
    const std::string path = dir / "mode.tab";
    tbtclo(make_table(dir, path, Origin::New, 0, 5));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::filesystem::create_symlink(path, dir / "link.tab");
    TableDescriptor* tp = tbtopn(dir / "link.tab", READ_WRITE, nullptr);
    fill_rows(tp, 6, 101);  // grows to 221 rows
    EXPECT_EQ(tp->allrows, 221);
    tbtclo(tp);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.tab"));
    EXPECT_EQ(blocks_of(read_layout(dir, path, false)), expected_blocks(101, 221));
}

// The undefined cells of a new table reach the file however its columns are then written: whole,
// in part, in the middle, or not at all; seen by the table itself while it is open and after its
// close.
TEST(ColumnFiles, NewTableCellsNotWrittenStayUndefined) {
    tbtest::TempDir dir;
    const std::string path = dir / "partly.tab";
    constexpr int kRows = 300000;  // blocks of many transfers
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor *d, *i, *s, *r;
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbcdef1(tp, s, "s", "", "", TY_SHORT, 1);
    tbcdef1(tp, r, "r", "", "", TY_REAL, 1);
    // Set before the table is created, so the file starts with all 300000 rows and needs no
    // rebuild.
    tbpset(tp, TBL_ALLROWS, kRows);
    tbtcre(tp);
    std::vector<double> dv(kRows);
    for (int k = 0; k < kRows; ++k) dv[k] = k + 0.25;
    std::vector<int> iv(kRows);
    for (int k = 0; k < kRows; ++k) iv[k] = k;
    std::vector<short> sv(100, 7);
    tbcptd(tp, d, dv.data(), 1, kRows);  // whole
    tbcpti(tp, i, iv.data(), 1, 120000);  // the first rows
    tbcpts(tp, s, sv.data(), 150001, 150100);  // rows in the middle; r not at all
    // Run on the table while it is open and again after reopening. Rows count from 1 and k from 0,
    // so the written rows 150001 to 150100 are k = 150000 to 150099. A failed fatal check leaves
    // only this lambda, not the test.
    auto check = [&](TableDescriptor* t) {
        std::vector<double> d2(kRows);
        std::vector<int> i2(kRows);
        std::vector<short> s2(kRows);
        std::vector<float> r2(kRows);
        // A plain bool array, since std::vector<bool> packs its bits and has no bool pointer to
        // hand out.
        std::unique_ptr<bool[]> nul(new bool[kRows]);
        tbcgtd(t, column_at(t, 1), d2.data(), nul.get(), 1, kRows);
        for (int k = 0; k < kRows; ++k) ASSERT_TRUE(d2[k] == dv[k] && !nul[k]) << "d " << k;
        tbcgti(t, column_at(t, 2), i2.data(), nul.get(), 1, kRows);
        for (int k = 0; k < kRows; ++k) ASSERT_EQ(nul[k], k >= 120000) << "i " << k;
        tbcgts(t, column_at(t, 3), s2.data(), nul.get(), 1, kRows);
        for (int k = 0; k < kRows; ++k) ASSERT_EQ(nul[k], k < 150000 || k >= 150100) << "s " << k;
        tbcgtr(t, column_at(t, 4), r2.data(), nul.get(), 1, kRows);
        for (int k = 0; k < kRows; ++k) ASSERT_TRUE(nul[k]) << "r " << k;
    };
    // tbyoff counts 2-byte units from 1, hence the subtraction and the doubling to get a byte
    // position from 0. It is taken here because tp cannot be used once the table is closed.
    const auto real_block = static_cast<std::size_t>(tbyoff(tp, r, 1) - 1) * 2;
    check(tp);
    tbtclo(tp);
    TableDescriptor* again = tbtopn(path, READ_ONLY, nullptr);
    check(again);
    tbtclo(again);
    // The stored bytes of an undefined real, big-endian, at the start of its block.
    const std::string bytes = tbtest::read_file(path);
    // The real column is the last, so the file ends exactly with its block of 4 * 300000 bytes.
    // Being fatal, the check also ensures that the substr below starts inside the file.
    ASSERT_EQ(bytes.size(), real_block + 4u * kRows);
    EXPECT_EQ(bytes.substr(real_block, 4), std::string("\x7E\xF0\xBD\xC2", 4));
}
