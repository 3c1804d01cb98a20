// A FITS table written onto a disk that fills up part-way: every run either reports the failure or
// leaves a file fitsverify accepts; a truncated file is never reported as written.  The disk is a
// small tmpfs mounted for the test (skipped where mounting is not permitted); the file-size limit
// gives the same fault everywhere.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "fits_fixture.h"
#include "tb_element.h"
#include "tbtables.h"

using namespace fits_test;

namespace {

// Writes a table of 3000 rows (about 120 KB) through the generic calls; returns the error raised,
// "" when every call, the close included, succeeded.
std::string write_table(const std::string& file) {
    return error_of_change([&] { return tbl::tbtopn(file, tbl::NEW_FILE, nullptr); },
                           [](tbl::TableDescriptor* tp) {
                               tbl::ColumnDescriptor *x, *s;
                               tbl::tbcdef1(tp, x, "x", "", "", tbl::TY_DOUBLE, 1);
                               tbl::tbcdef1(tp, s, "s", "", "", -32, 1);
                               tbl::tbtcre(tp);
                               for (int row = 1; row <= 3000; ++row) {
                                   tbl::tbeptd(tp, x, row, row * 0.5);
                                   tbl::tbeptt(tp, s, row, "row " + std::to_string(row));
                               }
                           });
}

TEST(FitsWriteErrors, FullDiskIsReportedOrTheFileIsWhole) {
    SmallDisk disk("128k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    int reported = 0;
    // Free room from none up to more than the table needs, so the disk fills in the header, in
    // the data, at the last block, or not at all.
    for (int room_kb : {0, 4, 8, 12, 40, 64, 96, 112, 116, 120, 124, 128}) {
        SCOPED_TRACE("free kB " + std::to_string(room_kb));
        const std::string file = disk.dir.file("t.fits");
        const std::string filler = disk.dir.file("filler");
        std::filesystem::remove(file);
        std::filesystem::remove(filler);
        {
            std::ofstream f(filler, std::ios::binary);
            std::string kb(1024, 'x');
            for (int k = 0; k < 128 - room_kb; ++k) f << kb;
        }
        const std::string error = write_table(file);
        if (!error.empty()) {
            ++reported;
        } else {
            EXPECT_EQ(fitsverify_problems(file), "") << "a truncated file was reported as written";
        }
    }
    EXPECT_GT(reported, 0) << "the disk never filled: the test does not test anything";
}

// The same with the file-size limit (its signal ignored, so the write fails with EFBIG).
TEST(FitsWriteErrors, FileSizeLimitIsReportedOrTheFileIsWhole) {
    TempDir dir;
    for (int limit_kb : {3, 6, 40, 100, 120}) {
        SCOPED_TRACE("limit kB " + std::to_string(limit_kb));
        const std::string file = dir.file("t" + std::to_string(limit_kb) + ".fits");
        auto run_limited = [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(limit_kb) * 1024, static_cast<rlim_t>(limit_kb) * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            const std::string error = write_table(file);
            std::_Exit(error.empty() ? 0 : 3);
        };
        EXPECT_EXIT(run_limited(), testing::ExitedWithCode(3), "");
    }
    // Without a limit the same table is written whole.
    const std::string whole = dir.file("whole.fits");
    EXPECT_EQ(write_table(whole), "");
    EXPECT_EQ(fitsverify_problems(whole), "");
}

}  // namespace
