// Growing an existing FITS table on a disk that fills up: adding a column (every row widens) or
// adding header parameters until the header needs another block.  Both move data that is already
// in the file, so a failure part-way would leave a table that no longer reads.  Every attempt must
// either succeed or fail before it touches the file: afterwards the file is valid and its old
// cells read back unchanged.  The disk is a small tmpfs mounted for the test (skipped where
// mounting is not permitted); the file-size limit gives the same fault everywhere.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "fits_fixture.h"
#include "tb_element.h"
#include "tb_header_params.h"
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

// The old cells, all of them, read back through the library.
std::string old_cells_problem(const std::string& file) {
    try {
        tbl::TableDescriptor* tp = tbl::tbtopn(file, tbl::READ_ONLY, nullptr);
        tbl::ColumnDescriptor *x = nullptr, *s = nullptr;
        tbl::tbcfnd1(tp, "x", x);
        tbl::tbcfnd1(tp, "s", s);
        std::string problem;
        if (x == nullptr || s == nullptr) problem = "a column is missing";
        else if (tbl::tbpsta(tp, tbl::TBL_NROWS) != kRows) problem = "the row count changed";
        for (int row = 1; problem.empty() && row <= kRows; ++row) {
            double v = 0;
            std::string t;
            tbl::tbegtd(tp, x, row, v);
            tbl::tbegtt(tp, s, row, t, 20);
            if (v != row * 0.5 || t != cell_text(row)) problem = "row " + std::to_string(row) + " changed";
        }
        tbl::tbtclo(tp);
        return problem;
    } catch (const vos::Error& e) {
        std::string message = e.what();
        vos::clear_error();
        return "the table no longer opens: " + message;
    }
}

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
        for (int room_kb : {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 64}) {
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
