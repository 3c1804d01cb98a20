// Growing an existing FITS table on a disk that fills up: adding a column (every row widens),
// adding header parameters until the header needs another block, and adding rows at the end of
// the file (appends, a shift, an exchange, copy or undefine past the end, a column write past the
// end).  A failure part-way must not leave a table that no longer reads or a header counting rows
// the file does not hold.  Every attempt either succeeds with every row reading back, or reports
// the failure (at the latest at the close) leaving a valid file whose old cells read back
// unchanged.  The disk is a small tmpfs mounted for the test (skipped where mounting is not
// permitted); the file-size limit gives the same fault everywhere.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "fits_fixture.h"
#include "tb_access.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_row_copy.h"
#include "tb_row_edit.h"
#include "tbtables.h"

using namespace fits_test;

namespace {

constexpr int kRows = 1500;

std::string cell_text(int row) { return "row " + std::to_string(row); }

void write_table(const std::string& file) {
    tbl::TableDescriptor* tp = tbl::tbtopn(file, tbl::NEW_FILE, nullptr);
    tbl::ColumnDescriptor *x, *s;
    tbl::tbcdef1(tp, x, "x", "", "", tbl::TY_DOUBLE, 1);
    tbl::tbcdef1(tp, s, "s", "", "", -12, 1);
    tbl::tbtcre(tp);
    for (int row = 1; row <= kRows; ++row) {
        tbl::tbeptd(tp, x, row, row * 0.5);
        tbl::tbeptt(tp, s, row, cell_text(row));
    }
    tbl::tbtclo(tp);
}

// Opens the table read-write and applies the change; returns the error raised ("" for none).
std::string try_change(const std::string& file, const std::function<void(tbl::TableDescriptor*)>& change) {
    return error_of_change([&] { return tbl::tbtopn(file, tbl::READ_WRITE, nullptr); }, change);
}

// The value column x as a growth leaves it: the expected value of a row, kSkip where not checked.
constexpr double kSkip = -1;
using Expected = std::function<double(int row)>;
double unchanged(int row) { return row <= kRows ? row * 0.5 : kSkip; }

// The cells read back through the library: rows rows, x as expected and the text of the old rows
// where x is theirs.
std::string cells_problem(const std::string& file, int rows = kRows, const Expected& x_at = unchanged) {
    try {
        tbl::TableDescriptor* tp = tbl::tbtopn(file, tbl::READ_ONLY, nullptr);
        tbl::ColumnDescriptor *x = nullptr, *s = nullptr;
        tbl::tbcfnd1(tp, "x", x);
        tbl::tbcfnd1(tp, "s", s);
        std::string problem;
        if (x == nullptr || s == nullptr) problem = "a column is missing";
        else if (tbl::tbpsta(tp, tbl::TBL_NROWS) != rows)
            problem = "the table has " + std::to_string(tbl::tbpsta(tp, tbl::TBL_NROWS)) + " rows";
        for (int row = 1; problem.empty() && row <= rows; ++row) {
            double v = 0;
            std::string t;
            tbl::tbegtd(tp, x, row, v);
            tbl::tbegtt(tp, s, row, t, 20);
            const double want = x_at(row);
            // The old row whose cells these are, when x is one of theirs.
            const int old = want >= 0.5 && want <= kRows * 0.5 ? static_cast<int>(want * 2) : 0;
            if (want != kSkip && (v != want || (old >= 1 && old <= kRows && t != cell_text(old))))
                problem = "row " + std::to_string(row) + " is wrong";
        }
        tbl::tbtclo(tp);
        return problem;
    } catch (const vos::Error& e) {
        std::string message = e.what();
        vos::clear_error();
        return "the table no longer opens: " + message;
    }
}
std::string old_cells_problem(const std::string& file) { return cells_problem(file); }

void add_column(tbl::TableDescriptor* tp) {
    tbl::ColumnDescriptor* y;
    tbl::tbcdef1(tp, y, "y", "", "", tbl::TY_DOUBLE, 2);
}

void add_parameters(tbl::TableDescriptor* tp) {
    for (int k = 1; k <= 80; ++k) tbl::tbhadt(tp, "NOTE" + std::to_string(k), "a parameter that needs header room");
}

struct Change {
    const char* what;
    std::function<void(tbl::TableDescriptor*)> apply;
};

TEST(FitsGrowFullDisk, AFailedGrowLeavesTheOldTable) {
    SmallDisk disk("256k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string file = disk.dir.file("t.fits");
    const std::string filler = disk.dir.file("filler");
    for (const Change& change : {Change{"add a column", add_column}, Change{"add parameters", add_parameters}}) {
        int reported = 0, done = 0;
        for (int room_kb : {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 64, 96, 128}) {
            SCOPED_TRACE(std::string(change.what) + ", free kB about " + std::to_string(room_kb));
            std::filesystem::remove(file);
            std::filesystem::remove(filler);
            write_table(file);
            const auto size_kb = static_cast<long>((std::filesystem::file_size(file) + 4095) / 4096 * 4);
            {
                std::ofstream f(filler, std::ios::binary);
                std::string kb(1024, 'x');
                for (long k = 0; k < 256 - size_kb - room_kb; ++k) f << kb;
            }
            const std::string error = try_change(file, change.apply);
            if (error.empty()) {
                ++done;
                // The room allocated for the change is given back when the file closes.
                struct stat st {};
                ASSERT_EQ(::stat(file.c_str(), &st), 0);
                EXPECT_LE(st.st_blocks * 512, st.st_size + 4096);
            } else {
                ++reported;
            }
            EXPECT_EQ(fitsverify_problems(file), "");
            EXPECT_EQ(old_cells_problem(file), "");
        }
        EXPECT_GT(reported, 0) << change.what << ": the disk never filled: the test does not test anything";
        EXPECT_GT(done, 0) << change.what << ": the change never had room";
    }
}

// The same with the file-size limit (its signal ignored, so the write fails with EFBIG).
TEST(FitsGrowFullDisk, AGrowBeyondTheFileSizeLimitLeavesTheOldTable) {
    TempDir dir;
    const std::string file = dir.file("t.fits");
    write_table(file);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(file));
    for (const Change& change : {Change{"add a column", add_column}, Change{"add parameters", add_parameters}}) {
        SCOPED_TRACE(change.what);
        const std::string copy = dir.file(std::to_string(std::strlen(change.what)) + ".fits");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        auto run_limited = [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{size + 100, size + 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::_Exit(try_change(copy, change.apply).empty() ? 0 : 3);
        };
        EXPECT_EXIT(run_limited(), testing::ExitedWithCode(3), "");
        EXPECT_EQ(fitsverify_problems(copy), "");
        EXPECT_EQ(old_cells_problem(copy), "");
    }
}

}  // namespace

namespace {

// Rows added at the end of the only extension, by each call that can add them.
struct RowGrowth {
    const char* what;
    int rows;  // the row count after success
    Expected x_at;  // x after success
    std::function<void(tbl::TableDescriptor*)> apply;
};

tbl::ColumnDescriptor* column(tbl::TableDescriptor* tp, const char* name) {
    tbl::ColumnDescriptor* cp = nullptr;
    tbl::tbcfnd1(tp, name, cp);
    return cp;
}

constexpr int kMore = 720;
constexpr double kIndef = 1.6e308;

const std::vector<RowGrowth>& row_growths() {
    static const std::vector<RowGrowth> growths = {
        {"rows appended one by one", kRows + kMore, [](int row) { return row * 0.5; },
         [](tbl::TableDescriptor* tp) {
             for (int row = kRows + 1; row <= kRows + kMore; ++row) {
                 tbl::tbeptd(tp, column(tp, "x"), row, row * 0.5);
                 tbl::tbeptt(tp, column(tp, "s"), row, cell_text(row));
             }
         }},
        {"a column written past the end", kRows + kMore, [](int row) { return row * 0.5; },
         [](tbl::TableDescriptor* tp) {
             std::vector<double> v;
             for (int row = kRows + 1; row <= kRows + kMore; ++row) v.push_back(row * 0.5);
             tbl::tbcptd(tp, column(tp, "x"), v.data(), kRows + 1, kRows + kMore);
         }},
        {"a whole column rewritten and written past the end", kRows + kMore, [](int row) { return row * 0.5; },
         [](tbl::TableDescriptor* tp) {
             std::vector<double> v;
             for (int row = 1; row <= kRows + kMore; ++row) v.push_back(row * 0.5);
             tbl::tbcptd(tp, column(tp, "x"), v.data(), 1, kRows + kMore);
         }},
        {"rows shifted down", kRows + 50, [](int row) { return row <= 50 ? row * 0.5 : (row - 50) * 0.5; },
         [](tbl::TableDescriptor* tp) { tbl::tbrsft(tp, 1, 50); }},
        {"rows exchanged past the end", kRows + 50,
         [](int row) {
             return row == 1 ? kSkip : row == kRows + 50 ? 0.5 : row > kRows ? kIndef : row * 0.5;
         },
         [](tbl::TableDescriptor* tp) { tbl::tbrswp(tp, 1, kRows + 50); }},
        {"a row copied past the end", kRows + 50,
         [](int row) { return row == kRows + 50 ? 0.5
                              : row > kRows     ? kIndef
                                                : row * 0.5; },
         [](tbl::TableDescriptor* tp) { tbl::tbrcpy(tp, tp, 1, kRows + 50); }},
        {"a row undefined past the end", kRows + 50, [](int row) { return row > kRows ? kIndef : row * 0.5; },
         [](tbl::TableDescriptor* tp) {
             tbl::ColumnDescriptor* cols[] = {column(tp, "x"), column(tp, "s")};
             tbl::tbrudf(tp, cols, 2, kRows + 50);
         }},
    };
    return growths;
}

int rows_in(const std::string& file) {
    try {
        tbl::TableDescriptor* tp = tbl::tbtopn(file, tbl::READ_ONLY, nullptr);
        const int rows = tbl::tbpsta(tp, tbl::TBL_NROWS);
        tbl::tbtclo(tp);
        return rows;
    } catch (const vos::Error&) {
        vos::clear_error();
        return -1;
    }
}

// After a growth: the new table whole when it was reported done.  Else the old table whole, with
// the rows of the calls reported done before the failing one (appends one by one) and no more.
void expect_whole(const std::string& file, const RowGrowth& g, const std::string& error) {
    EXPECT_EQ(fitsverify_problems(file), "") << (error.empty() ? "reported done" : error);
    if (error.empty()) {
        EXPECT_EQ(cells_problem(file, g.rows, g.x_at), "");
        return;
    }
    const int rows = rows_in(file);
    EXPECT_TRUE(rows >= kRows && rows < g.rows) << rows << " rows after: " << error;
    EXPECT_EQ(cells_problem(file, rows, rows == kRows ? unchanged : g.x_at), "") << error;
}

// Each row growth on the disk of dir at several free-space levels (the rest filled up).
void grow_rows_at_free_levels(const TempDir& dir) {
    const std::string file = dir.file("t.fits");
    const std::string filler = dir.file("filler");
    for (const RowGrowth& g : row_growths()) {
        int reported = 0, done = 0;
        for (int room_kb : {0, 4, 8, 16, 64}) {
            SCOPED_TRACE(std::string(g.what) + ", free kB about " + std::to_string(room_kb));
            std::filesystem::remove(file);
            std::filesystem::remove(filler);
            write_table(file);
            struct statvfs vfs {};
            ASSERT_EQ(::statvfs(dir.path.c_str(), &vfs), 0);
            const long free_kb = static_cast<long>(vfs.f_bavail * vfs.f_frsize / 1024);
            {
                std::ofstream f(filler, std::ios::binary);
                std::string kb(1024, 'x');
                for (long k = 0; k < free_kb - room_kb; ++k) f << kb;
            }
            const std::string error = try_change(file, g.apply);
            (error.empty() ? done : reported)++;
            expect_whole(file, g, error);
        }
        EXPECT_GT(reported, 0) << g.what << ": the disk never filled: the test does not test anything";
        EXPECT_GT(done, 0) << g.what << ": the rows never had room";
    }
}

TEST(FitsGrowFullDisk, RowsAddedOnAFullDiskAreWrittenOrTheOldTableStays) {
    SmallDisk disk("256k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    grow_rows_at_free_levels(disk.dir);
}

// The same on a file system that cannot allocate room ahead.
TEST(FitsGrowFullDisk, RowsAddedOnAFullDiskWithoutAllocationAreWrittenOrTheOldTableStays) {
    SmallExt2Disk disk(1024);
    if (!disk.mounted) GTEST_SKIP() << "mounting an ext2 image is not permitted here";
    grow_rows_at_free_levels(disk.dir);
}

// The same at the file-size limit (its signal ignored, so the write fails with EFBIG): a limit
// just above the old file, and one the new rows fit under.
TEST(FitsGrowFullDisk, RowsAddedBeyondTheFileSizeLimitAreWrittenOrTheOldTableStays) {
    TempDir dir;
    const std::string file = dir.file("t.fits");
    write_table(file);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(file));
    int n = 0;
    for (const RowGrowth& g : row_growths()) {
        for (rlim_t limit_bytes : {size + 100, size + 64 * 1024}) {
            SCOPED_TRACE(std::string(g.what) + ", limit " + std::to_string(limit_bytes));
            const std::string copy = dir.file(std::to_string(++n) + ".fits");
            std::filesystem::copy_file(file, copy);
            auto run_limited = [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{limit_bytes, limit_bytes};
                setrlimit(RLIMIT_FSIZE, &limit);
                std::_Exit(try_change(copy, g.apply).empty() ? 0 : 3);
            };
            const bool fits = limit_bytes > size + 1000;
            EXPECT_EXIT(run_limited(), testing::ExitedWithCode(fits ? 0 : 3), "");
            expect_whole(copy, g, fits ? "" : "reported");
        }
    }
}

}  // namespace
