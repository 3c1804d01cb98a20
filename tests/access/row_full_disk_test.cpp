// Whole-column writes that grow a row-ordered table on a disk that fills up.  Long column writes
// store through a mapping of the file; a store into a page the disk has no room for would end the
// process with a bus error.  Every attempt must instead either succeed or report the write error,
// and the table must then still open with its old rows unchanged (and all new ones when it
// succeeded).  The disk is a small tmpfs mounted for the test (skipped where that is not permitted).
#include <cerrno>
#include <cstring>
#include <fstream>

#include "access_fixture.h"

using namespace access_test;
using namespace tbl;

namespace {

constexpr int kOldRows = 100, kNewRows = 6000;

void write_old_table(const std::string& path) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *x, *s;
    tbcdef1(tp, x, "x", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -100, 1);
    tbtcre(tp);
    for (int r = 1; r <= kOldRows; ++r) {
        tbeptd(tp, x, r, r * 0.5);
        tbeptt(tp, s, r, "old " + std::to_string(r));
    }
    tbtclo(tp);
}

// Grows the table to kNewRows through whole-column writes; the error raised, "" when none.
std::string grow(const std::string& path) {
    TableDescriptor* tp = nullptr;
    std::string message;
    error_of(
        [&] {
            tp = tbtopn(path, READ_WRITE, nullptr);
            ColumnDescriptor *x = tbcnum(tp, 1), *s = tbcnum(tp, 2);
            std::vector<double> v(kNewRows);
            std::vector<std::string> t(kNewRows);
            for (int r = 1; r <= kNewRows; ++r) {
                v[r - 1] = r * 0.5;
                t[r - 1] = r <= kOldRows ? "old " + std::to_string(r) : "new " + std::to_string(r);
            }
            tbcptd(tp, x, v.data(), 1, kNewRows);
            tbcptt(tp, s, t.data(), 100, 1, kNewRows);
        },
        &message);
    if (tp) error_of([&] { tbtclo(tp); }, message.empty() ? &message : nullptr);
    vos::clear_error();
    return message;
}

// The cells read back: every row of the row count the file claims, and that count.
std::string table_problem(const std::string& path, int& nrows) {
    std::string problem;
    error_of(
        [&] {
            TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
            nrows = tp->nrows;
            ColumnDescriptor *x = tbcnum(tp, 1), *s = tbcnum(tp, 2);
            for (int r = 1; problem.empty() && r <= nrows; ++r) {
                double v = 0;
                std::string t;
                tbegtd(tp, x, r, v);
                tbegtt(tp, s, r, t, 100);
                const std::string want = r <= kOldRows ? "old " + std::to_string(r) : "new " + std::to_string(r);
                if (v != r * 0.5 || t != want) problem = "row " + std::to_string(r) + " reads " + t;
            }
            tbtclo(tp);
        },
        &problem);
    vos::clear_error();
    return problem;
}

}  // namespace

TEST(RowFullDisk, AColumnWriteThatGrowsTheTableFailsCleanly) {
    SmallDisk disk("2m");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string file = disk.dir.file("t.tab"), filler = disk.dir.file("filler");
    int reported = 0, done = 0;
    // The grown table takes about 1.2 MB: some rooms hold the rows but not the strings' pass, some
    // hold everything.
    for (int room_kb : {0, 8, 64, 300, 700, 1100, 1250, 1400, 1800}) {
        SCOPED_TRACE("free kB about " + std::to_string(room_kb));
        std::filesystem::remove(file);
        std::filesystem::remove(filler);
        write_old_table(file);
        const auto used_kb = static_cast<long>((std::filesystem::file_size(file) + 4095) / 4096 * 4);
        {
            std::ofstream f(filler, std::ios::binary);
            const std::string kb(1024, 'x');
            for (long k = 0; k < 2048 - used_kb - room_kb; ++k) f << kb;
        }
        const std::string error = grow(file);
        int nrows = 0;
        EXPECT_EQ(table_problem(file, nrows), "");
        if (error.empty()) {
            ++done;
            EXPECT_EQ(nrows, kNewRows);
        } else {
            ++reported;
            EXPECT_NE(error.find("Cannot write file"), std::string::npos) << error;
            EXPECT_EQ(nrows, kOldRows);
        }
    }
    EXPECT_GT(reported, 0) << "the disk never filled: the test does not test anything";
    EXPECT_GT(done, 0) << "the table never had room";
}
