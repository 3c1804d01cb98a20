// Table copies and renames that run out of room: on a small tmpfs filled to several levels (skipped
// where mounting is not permitted) and under the file-size limit (its signal ignored, so writes
// fail with EFBIG).  Every call either succeeds, and then every row reads back from the output, or
// reports the error, and then the old output is byte for byte what it was (a FITS file still
// passes fitsverify), a renamed table is still there, and no work file is left in the directory.
// An output reached through a symbolic link stays a link, and an output keeps its mode.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../fits/fits_fixture.h"
#include "../tbtables/tb_test_util.h"
#include "c_tables.h"
#include "tb_access.h"
#include "tb_element.h"
#include "tb_table_copy.h"
#include "tbtables.h"

using namespace tbl;
using fits_test::fitsverify_problems;
using fits_test::SmallDisk;
using tbtest::read_file;

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 2000;  // the table copied: about 130 kB in any type
constexpr int kOldRows = 40;  // an old output

std::string text_of(int row, bool old) { return (old ? "old " : "new ") + std::to_string(row); }

// A table of n rows (int i, double d, string s) of the given type at path.
void write_table(const std::string& path, int type, int n, bool old) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    if (type == TBL_TYPE_TEXT) {
        tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
        tbpset(tp, TBL_SUBTYPE, TBL_SUBTYPE_EXPLICIT_TEXT);
    } else if (type != TBL_TYPE_FITS) {
        tbpset(tp, TBL_WHTYPE, type);
    }
    ColumnDescriptor *i, *d, *s;
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -40, 1);
    tbtcre(tp);
    std::vector<int> iv(n);
    std::vector<double> dv(n);
    std::vector<std::string> sv(n);
    for (int r = 1; r <= n; ++r) {
        iv[r - 1] = old ? -r : r;
        dv[r - 1] = r * 0.25;
        sv[r - 1] = text_of(r, old);
    }
    tbcpti(tp, i, iv.data(), 1, n);
    tbcptd(tp, d, dv.data(), 1, n);
    tbcptt(tp, s, sv.data(), 40, 1, n);
    tbtclo(tp);
}

// "" when the table holds exactly the n rows write_table wrote, else what differs.
std::string rows_problem(const std::string& name, int n, bool old) {
    std::string problem;
    try {
        TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
        ColumnDescriptor *i = nullptr, *d = nullptr, *s = nullptr;
        tbcfnd1(tp, "i", i);
        tbcfnd1(tp, "d", d);
        tbcfnd1(tp, "s", s);
        if (!i || !d || !s) problem = "a column is missing";
        else if (tp->nrows != n) problem = std::to_string(tp->nrows) + " rows";
        for (int r = 1; problem.empty() && r <= n; ++r) {
            int iv = 0;
            double dv = 0;
            std::string sv;
            tbegti(tp, i, r, iv);
            tbegtd(tp, d, r, dv);
            tbegtt(tp, s, r, sv, 40);
            if (iv != (old ? -r : r) || dv != r * 0.25 || sv != text_of(r, old))
                problem = "row " + std::to_string(r) + " reads " + sv;
        }
        tbtclo(tp);
    } catch (const vos::Error& e) {
        problem = std::string("does not open: ") + e.what();
        vos::clear_error();
    }
    return problem;
}

// The names in a directory, hidden ones included.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// One copy or rename: the input's type and name, the old output's type (0: no old output) and name.
struct Case {
    const char* what;
    int in_type;
    const char* in;
    int out_type;
    const char* out;
    bool rename;
    const char* brackets = "";  // of the output name
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"FITS over row-ordered", TBL_TYPE_FITS, "in.fits", TBL_TYPE_S_ROW, "out.tab", false},
        {"FITS over column-ordered", TBL_TYPE_FITS, "in.fits", TBL_TYPE_S_COL, "out.tab", false},
        {"row-ordered over column-ordered", TBL_TYPE_S_ROW, "in.tab", TBL_TYPE_S_COL, "out.tab", false},
        {"FITS over text", TBL_TYPE_FITS, "in.fits", TBL_TYPE_TEXT, "out.txt", false},
        {"row-ordered onto FITS", TBL_TYPE_S_ROW, "in.tab", TBL_TYPE_FITS, "out.fits", false},
        {"row-ordered raw", TBL_TYPE_S_ROW, "in.tab", TBL_TYPE_S_ROW, "out.tab", false},
        {"text raw", TBL_TYPE_TEXT, "in.txt", TBL_TYPE_TEXT, "out.txt", false},
        {"row-ordered to a new FITS file", TBL_TYPE_S_ROW, "in.tab", 0, "out.fits", false},
        {"FITS to a new row-ordered table", TBL_TYPE_FITS, "in.fits", 0, "out.tab", false},
        {"rename row-ordered over column-ordered", TBL_TYPE_S_ROW, "in.tab", TBL_TYPE_S_COL, "out.tab", true},
        {"rename row-ordered onto FITS", TBL_TYPE_S_ROW, "in.tab", TBL_TYPE_FITS, "out.fits", true},
        {"rename row-ordered raw", TBL_TYPE_S_ROW, "in.tab", TBL_TYPE_S_ROW, "out.tab", true},
        {"rename text over row-ordered", TBL_TYPE_TEXT, "in.txt", TBL_TYPE_S_ROW, "out.tab", true},
        {"rename to a new FITS file", TBL_TYPE_S_ROW, "in.tab", 0, "out.fits", true},
        {"row-ordered over a FITS extension", TBL_TYPE_S_ROW, "in.tab", TBL_TYPE_FITS, "out.fits", false,
         "[1,overwrite]"},
    };
    return all;
}

// The call itself; the error raised, "" when none.
std::string run_case(const Case& c, const std::string& dir) {
    const std::string in = dir + "/" + c.in + (c.in_type == TBL_TYPE_FITS ? "[1]" : "");
    const std::string out = dir + "/" + c.out + c.brackets;
    try {
        if (c.rename) tbtren(in, out);
        else tbtcpy(in, out);
    } catch (const vos::Error& e) {
        std::string message = e.what();
        vos::clear_error();
        return message.empty() ? "error without a message" : message;
    }
    return "";
}

// The files of one case before the call, and the checks after it.
struct Scene {
    const Case& c;
    std::string dir, in_path, out_path, old_in, old_out;
    std::set<std::string> names;

    Scene(const Case& cs, const std::string& d) : c(cs), dir(d), in_path(d + "/" + cs.in), out_path(d + "/" + cs.out) {
        write_table(in_path, c.in_type, kRows, false);
        if (c.out_type != 0) {
            write_table(out_path, c.out_type, kOldRows, true);
            ::chmod(out_path.c_str(), 0640);
        }
        old_in = read_file(in_path);
        old_out = c.out_type != 0 ? read_file(out_path) : "";
    }
    void snapshot_names() { names = names_in(dir); }

    bool overwrites() const { return *c.brackets != '\0'; }

    // The output read back after a success: a FITS file gains its new extension at the end, or in
    // the place of the one it overwrites.
    std::string new_output() const {
        if (c.out_type == TBL_TYPE_FITS && !overwrites()) return out_path + "[2]";
        if (std::string(c.out).find(".fits") != std::string::npos) return out_path + "[1]";
        return out_path;
    }

    void check(const std::string& error) const {
        SCOPED_TRACE(error.empty() ? "the call succeeded" : "the call failed: " + error);
        std::set<std::string> expected = names;
        if (error.empty()) {
            EXPECT_EQ(rows_problem(new_output(), kRows, false), "");
            if (c.out_type == TBL_TYPE_FITS && !overwrites()) {
                EXPECT_EQ(rows_problem(out_path + "[1]", kOldRows, true), "");
            }
            if (c.out_type != 0) {
                struct stat st {};
                ASSERT_EQ(::stat(out_path.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0640u) << "the output's mode changed";
            }
            if (c.rename) {
                EXPECT_FALSE(fs::exists(in_path)) << "renamed, yet the old table is still there";
                expected.erase(c.in);
            }
            expected.insert(c.out);  // a new output
        } else {
            if (c.out_type != 0) {
                EXPECT_TRUE(read_file(out_path) == old_out) << "the old output changed";
            } else {
                EXPECT_FALSE(fs::exists(out_path)) << "a failed copy left a new output";
            }
            EXPECT_TRUE(read_file(in_path) == old_in) << "the input changed";
        }
        if (std::string(c.out).find(".fits") != std::string::npos && fs::exists(out_path)) {
            EXPECT_EQ(fitsverify_problems(out_path), "");
        }
        EXPECT_EQ(names_in(dir), expected) << "a work file was left, or a file went missing";
    }
};

// Bytes taken on disk by the files of a directory, in kB.
long used_kb(const std::string& dir) {
    long kb = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0) kb += static_cast<long>(st.st_blocks) / 2;
    }
    return kb;
}

TEST(CopyFullDisk, ACopyEitherSucceedsOrLeavesTheOldOutput) {
    constexpr long kDiskKb = 1024;
    SmallDisk disk(std::to_string(kDiskKb) + "k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string dir = disk.dir.path;
    for (const Case& c : cases()) {
        int reported = 0, done = 0;
        for (long room_kb : {0, 12, 48, 96, 160, 260, 500}) {
            SCOPED_TRACE(std::string(c.what) + ", free kB about " + std::to_string(room_kb));
            for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
            Scene scene(c, dir);
            {
                std::ofstream f(dir + "/filler", std::ios::binary);
                const std::string kb(1024, 'x');
                for (long k = used_kb(dir) + room_kb; k < kDiskKb - 8; ++k) f << kb;
            }
            scene.snapshot_names();
            const std::string error = run_case(c, dir);
            (error.empty() ? done : reported)++;
            scene.check(error);
        }
        EXPECT_GT(reported, 0) << c.what << ": the disk never filled: the test does not test anything";
        EXPECT_GT(done, 0) << c.what << ": the copy never had room";
    }
}

// The file-size limit, with its signal ignored (the call reports the failure, and everything a
// failed call must keep is kept) or left to end the process (whatever the copy left behind has a
// hidden name, and the old output is as it was).
TEST(CopyFullDisk, ACopyPastTheFileSizeLimitLeavesTheOldOutput) {
    struct Ending {
        const char* what;
        void (*disposition)(int);
    };
    const Ending endings[] = {{"signal ignored", SIG_IGN}, {"signal left to end the process", SIG_DFL}};
    for (const Ending& ending : endings) {
        const bool killable = ending.disposition == SIG_DFL;
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(ending.what) + ", " + c.what);
            tbtest::TempDir tmp;
            Scene scene(c, tmp.path);
            scene.snapshot_names();
            // Room for the old files, not for the new output.
            const auto limit = static_cast<rlim_t>(std::max(scene.old_in.size(), scene.old_out.size()) / 2 + 4096);
            auto run_limited = [&] {
                std::signal(SIGXFSZ, ending.disposition);
                rlimit r{limit, limit};
                setrlimit(RLIMIT_FSIZE, &r);
                std::_Exit(run_case(c, tmp.path).empty() ? 0 : 3);
            };
            auto ended = [killable](int status) {
                return (WIFEXITED(status) && WEXITSTATUS(status) == 3) ||
                       (killable && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
            };
            EXPECT_EXIT(run_limited(), ended, "");
            if (!killable) {
                scene.check("reported by the child");
                continue;
            }
            if (c.out_type != 0) {
                EXPECT_TRUE(read_file(scene.out_path) == scene.old_out) << "the old output changed";
            }
            for (const std::string& name : names_in(tmp.path)) {
                EXPECT_TRUE(name[0] == '.' || scene.names.count(name)) << "left a visible file " << name;
            }
        }
    }
}

// The call interface's copy and rename give the same guarantee, reported through its error code.
TEST(CopyFullDisk, TheCallInterfaceKeepsTheOldOutputToo) {
    for (bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "c_tbtren" : "c_tbtcpy");
        for (const char* out : {"out.tab", "out.fits"}) {
            SCOPED_TRACE(out);
            const Case c{"",  TBL_TYPE_S_ROW, "in.tab", std::string(out) == "out.tab" ? TBL_TYPE_S_COL : TBL_TYPE_FITS,
                         out, rename};
            tbtest::TempDir tmp;
            Scene scene(c, tmp.path);
            scene.snapshot_names();
            const auto limit = static_cast<rlim_t>(std::max(scene.old_in.size(), scene.old_out.size()) / 2 + 4096);
            auto run_limited = [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit r{limit, limit};
                setrlimit(RLIMIT_FSIZE, &r);
                c_irafinit();
                const std::string in = scene.in_path, to = scene.out_path;
                if (rename) c_tbtren(in.c_str(), to.c_str());
                else c_tbtcpy(in.c_str(), to.c_str());
                std::_Exit(c_iraferr() != 0 ? 3 : 0);
            };
            EXPECT_EXIT(run_limited(), testing::ExitedWithCode(3), "");
            scene.check("reported by the child");
        }
    }
}

TEST(CopyFullDisk, AnOutputReachedThroughALinkStaysALink) {
    tbtest::TempDir tmp;
    const std::string dir = tmp.path;
    fs::create_directory(dir + "/data");
    for (const char* out : {"out.tab", "out.txt", "out.fits"}) {
        SCOPED_TRACE(out);
        const std::string real = dir + "/data/" + out, link = dir + "/" + out;
        write_table(real,
                    std::string(out).find(".fits") != std::string::npos  ? TBL_TYPE_FITS
                    : std::string(out).find(".txt") != std::string::npos ? TBL_TYPE_TEXT
                                                                         : TBL_TYPE_S_COL,
                    kOldRows, true);
        ::chmod(real.c_str(), 0604);
        fs::create_symlink("data/" + std::string(out), link);
        write_table(dir + "/in.tab", TBL_TYPE_S_ROW, kRows, false);
        tbtren(dir + "/in.tab", link);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(rows_problem(link + (std::string(out) == "out.fits" ? "[2]" : ""), kRows, false), "");
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
        for (const std::string& name : names_in(dir + "/data")) EXPECT_NE(name[0], '.') << "work file " << name;
        for (const std::string& name : names_in(dir)) EXPECT_NE(name[0], '.') << "work file " << name;
    }
}

// Copying an extension of a FITS file to the end of the same file, named with and without its
// extension: the file only gains the new extension.
TEST(CopyFullDisk, AnExtensionCopiedIntoItsOwnFileIsAppended) {
    tbtest::TempDir tmp;
    const std::string file = tmp / "f.fits";
    write_table(file, TBL_TYPE_FITS, kRows, false);
    tbtcpy(file + "[1]", file);
    tbtcpy(file, file);
    for (const char* ext : {"[1]", "[2]", "[3]"}) EXPECT_EQ(rows_problem(file + ext, kRows, false), "") << ext;
    EXPECT_EQ(fitsverify_problems(file), "");
    EXPECT_EQ(names_in(tmp.path), std::set<std::string>{"f.fits"});
}

// A rename on a full disk: the copy may fit while the delete of the input cannot be written.  The
// rename is then either done (new output whole, input gone, the FITS file's other extension intact)
// or undone (no new output, the input byte for byte); the delete of an extension for which no
// room for a copy of the file is left is made in place.
TEST(CopyFullDisk, ARenameOnAFullDiskIsDoneOrUndone) {
    constexpr long kDiskKb = 1024;
    SmallDisk disk(std::to_string(kDiskKb) + "k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string dir = disk.dir.path;
    for (const bool fits : {true, false}) {
        const std::string in_file = dir + (fits ? "/in.fits" : "/in.txt");
        const std::string out = dir + (fits ? "/new.tab" : "/new.txt");
        int reported = 0, done = 0;
        for (long room_kb : {0, 12, 48, 96, 160, 200, 260, 330, 500}) {
            SCOPED_TRACE(std::string(fits ? "in.fits[1] to new.tab" : "in.txt to new.txt") + ", free kB about " +
                         std::to_string(room_kb));
            for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
            write_table(in_file, fits ? TBL_TYPE_FITS : TBL_TYPE_TEXT, kRows, false);
            if (fits) write_table(in_file, TBL_TYPE_FITS, kOldRows, true);  // a second extension
            {
                std::ofstream f(dir + "/filler", std::ios::binary);
                const std::string kb(1024, 'x');
                for (long k = used_kb(dir) + room_kb; k < kDiskKb - 8; ++k) f << kb;
            }
            const std::set<std::string> names = names_in(dir);
            const std::string old_in = read_file(in_file);
            std::string error;
            try {
                tbtren(in_file + (fits ? "[1]" : ""), out);
            } catch (const vos::Error& e) {
                error = e.what();
                vos::clear_error();
            }
            SCOPED_TRACE(error.empty() ? "the rename succeeded" : "the rename failed: " + error);
            if (error.empty()) {
                ++done;
                EXPECT_EQ(rows_problem(out, kRows, false), "");
                if (fits) {
                    EXPECT_EQ(rows_problem(in_file + "[1]", kOldRows, true), "");
                    EXPECT_EQ(fitsverify_problems(in_file), "");
                } else {
                    EXPECT_FALSE(fs::exists(in_file));
                }
            } else {
                ++reported;
                EXPECT_FALSE(fs::exists(out)) << "a failed rename left its new output";
                EXPECT_TRUE(read_file(in_file) == old_in) << "the input changed";
                EXPECT_EQ(names_in(dir), names) << "a work file was left, or a file went missing";
            }
        }
        EXPECT_GT(done, 0) << "the rename never had room";
        EXPECT_GT(reported, 0) << "the disk never filled";
    }
}

// With less room left than a copy of the file takes, an extension is still deleted (in place).
TEST(CopyFullDisk, AnExtensionIsDeletedWithoutRoomForACopy) {
    SmallDisk disk("1024k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    const std::string dir = disk.dir.path;
    const std::string file = dir + "/in.fits";
    write_table(file, TBL_TYPE_FITS, kRows, false);
    write_table(file, TBL_TYPE_FITS, kOldRows, true);
    {
        std::ofstream f(dir + "/filler", std::ios::binary);
        const std::string kb(1024, 'x');
        for (long k = used_kb(dir) + 24; k < 1024 - 8; ++k) f << kb;
    }
    ASSERT_LT(fs::space(dir).available, fs::file_size(file)) << "the disk has room for a copy";
    const std::set<std::string> names = names_in(dir);
    tbtdel(file + "[1]");
    EXPECT_EQ(rows_problem(file + "[1]", kOldRows, true), "");
    EXPECT_EQ(fitsverify_problems(file), "");
    EXPECT_EQ(names_in(dir), names);
}

}  // namespace
