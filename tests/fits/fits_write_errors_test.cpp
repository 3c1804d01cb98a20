// A FITS table written onto a disk that fills up part-way: every run either reports the failure or
// leaves a file fitsverify accepts; a truncated file is never reported as written.  Rows whose
// write fails at the close leave the header at the old count, and an extension delete that cannot
// be written is reported and leaves the file as it was.  The disk is a
// small tmpfs mounted for the test (skipped where mounting is not permitted); the file-size limit
// gives the same fault everywhere.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "fits_fixture.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_table_copy.h"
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

// Runs f in a child process under a file-size limit of limit bytes (its signal ignored, so writes
// fail with EFBIG); the child's exit status is 0 when f raised nothing, 3 otherwise.
void expect_under_limit(rlim_t limit_bytes, const std::function<std::string()>& f, int code) {
    auto run_limited = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{limit_bytes, limit_bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::_Exit(f().empty() ? 0 : 3);
    };
    EXPECT_EXIT(run_limited(), testing::ExitedWithCode(code), "");
}

// Rows appended in the FITS library's buffers whose write fails only at the close (the limit is
// lowered to the file's size after the appends): the close reports it, and the file keeps its old
// row count, or the count of the rows written before, over rows that are all there.
TEST(FitsWriteErrors, RowsThatFailAtTheCloseLeaveTheOldCount) {
    TempDir dir;
    const std::string file = dir.file("t.fits");
    ASSERT_EQ(write_table(file), "");
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(file));
    expect_under_limit(
        RLIM_INFINITY,
        [&] {
            return error_of_change([&] { return tbl::tbtopn(file, tbl::READ_WRITE, nullptr); },
                                   [&](tbl::TableDescriptor* tp) {
                                       tbl::ColumnDescriptor* x = nullptr;
                                       tbl::tbcfnd1(tp, "x", x);
                                       for (int row = 3001; row <= 3200; ++row) tbl::tbeptd(tp, x, row, row * 0.5);
                                       rlimit limit{size, size};
                                       setrlimit(RLIMIT_FSIZE, &limit);
                                   });
        },
        3);
    EXPECT_EQ(fitsverify_problems(file), "");
    OpenTable t(file, tbl::READ_ONLY);
    // The first new row went to disk when the table's row template was made: it may be counted.
    EXPECT_GE(t->nrows, 3000);
    EXPECT_LE(t->nrows, 3001);
    double v = 0;
    tbl::tbfagd(t.get(), t.col(1), 3000, &v, 1, 1);
    EXPECT_EQ(v, 1500.0);
}

// Deleting an extension moves the later ones: under a limit below the file's size it cannot be
// written, and must say so, leaving the file as it was; without the limit it is done.
TEST(FitsWriteErrors, AnExtensionDeleteThatCannotBeWrittenIsReported) {
    TempDir dir;
    const std::string file = dir.file("three.fits");
    python(dir,
           "hdus = [fits.PrimaryHDU()]\n"
           "for k in range(3):\n"
           "    hdus.append(fits.BinTableHDU.from_columns([fits.Column(name='x', format='D', "
           "array=np.arange(2000.) + k)], name='T%d' % k))\n"
           "fits.HDUList(hdus).writeto('" +
               file + "')\n");
    const std::string before = testfiles::read_file(file);
    for (rlim_t limit : {before.size() - 2880, before.size() - 40000}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        expect_under_limit(
            limit,
            [&] {
                try {
                    tbl::tbtdel(file + "[1]");
                    return std::string();
                } catch (const vos::Error& e) { return std::string(e.what()); }
            },
            3);
        EXPECT_EQ(fitsverify_problems(file), "");
        EXPECT_TRUE(testfiles::read_file(file) == before) << "the file changed";
    }
    tbl::tbtdel(file + "[1]");
    EXPECT_EQ(fitsverify_problems(file), "");
    EXPECT_EQ(python(dir, "with fits.open('" + file +
                              "') as h:\n"
                              "    print([x.name for x in h[1:]], h[1].data['x'][0], h[2].data['x'][1999])\n"),
              "['T1', 'T2'] 1.0 2001.0\n");
}

// A structural change (a column added, header cards past the free ones) and a copy of an extension
// appended to its own file, on a disk that fills: what is reported names the table as the caller
// gave it (here by a name relative to the current directory), never a work file the change was
// made on.  (An extension delete with no room for a copy is made in place.)
TEST(FitsWriteErrors, AChangeOnAFullDiskNamesTheTableAsGiven) {
    SmallDisk disk("256k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    struct Cwd {
        std::string old = std::filesystem::current_path();
        ~Cwd() { std::filesystem::current_path(old); }
    } cwd;
    std::filesystem::current_path(disk.dir.path);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add a column",
         [] {
             tbl::TableDescriptor* tp = tbl::tbtopn("t.fits[1]", tbl::READ_WRITE, nullptr);
             tbl::ColumnDescriptor* y = nullptr;
             try {
                 tbl::tbcdef1(tp, y, "y", "", "", tbl::TY_DOUBLE, 1);
             } catch (const vos::Error&) {
                 tbl::tbtclo(tp);
                 throw;
             }
             tbl::tbtclo(tp);
         }},
        {"add parameters",
         [] {
             tbl::TableDescriptor* tp = tbl::tbtopn("t.fits[1]", tbl::READ_WRITE, nullptr);
             try {
                 for (int k = 1; k <= 80; ++k) tbl::tbhadt(tp, "NOTE" + std::to_string(k), "a parameter");
             } catch (const vos::Error&) {
                 tbl::tbtclo(tp);
                 throw;
             }
             tbl::tbtclo(tp);
         }},
        {"copy an extension to its own file", [] { tbl::tbtcpy("t.fits[1]", "t.fits"); }},
    };
    TempDir source;
    const std::string original = source.file("t.fits");
    python(source,
           "hdus = [fits.PrimaryHDU()]\n"
           "for k in range(2):\n"
           "    hdus.append(fits.BinTableHDU.from_columns([fits.Column(name='x', format='D', "
           "array=np.arange(6000.) + k)]))\n"
           "fits.HDUList(hdus).writeto('" +
               original + "')\n");
    for (const auto& [what, change] : changes) {
        int reported = 0;
        for (int room_kb : {0, 8, 24, 48}) {
            SCOPED_TRACE(std::string(what) + ", free kB about " + std::to_string(room_kb));
            std::filesystem::remove("t.fits");
            std::filesystem::remove("filler");
            std::filesystem::copy_file(original, "t.fits");
            const auto size_kb = static_cast<long>((std::filesystem::file_size("t.fits") + 4095) / 4096 * 4);
            {
                std::ofstream f("filler", std::ios::binary);
                std::string kb(1024, 'x');
                for (long k = 0; k < 256 - size_kb - room_kb; ++k) f << kb;
            }
            const fits_test::Raised e = fits_test::raised(change);
            vos::clear_error();
            if (e.code == 0) continue;
            ++reported;
            EXPECT_EQ(e.message.find(disk.dir.path + "/."), std::string::npos) << e.message;
            EXPECT_NE(e.message.find("t.fits"), std::string::npos) << e.message;
        }
        EXPECT_GT(reported, 0) << what << ": the disk never filled: the test does not test anything";
    }
}

}  // namespace
