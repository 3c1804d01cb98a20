// The table writer: a row-ordered binary table checked byte by byte with a reader of the file
// format written here in Python, the width checks, replacing an existing file, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mirnlib.h"
#include "parttab_fixture.h"
#include "other_user.h"
#include "parttab_steps.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Reads a row-ordered binary table file on its own (big-endian size record, 80-byte header slots,
// 64-byte column records, rows of packed characters) and prints what it finds.
const char* kReader = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
w = struct.unpack('>12i', data[:48])
npar, maxpar, nrows, allrows, ncols, maxcols, colused, rowlen, ttype, version = w[:10]
print('sizes npar=%d nrows=%d ncols=%d colused=%d rowlen=%d type=%d version=%d' %
      (npar, nrows, ncols, colused, rowlen, ttype, version))
for n in range(npar):
    rec = data[48 + 80 * n:48 + 80 * (n + 1)].split(b'\0')[0].decode('latin-1')
    print('par %s|%s|%s' % (rec[:8].rstrip(), rec[8], rec[9:].rstrip()))
base = 48 + 80 * maxpar
cols = []
for n in range(ncols):
    r = data[base + 64 * n:base + 64 * (n + 1)]
    num, off, length, dtype = struct.unpack('>4i', r[:16])
    name = r[16:36].split(b'\0')[0].decode('latin-1')
    print('col %d %s off=%d len=%d type=%d' % (num, name, off, length, dtype))
    cols.append((off, length))
start = base + 64 * maxcols
for row in range(nrows):
    at = start + 2 * rowlen * row
    print('row ' + '|'.join(data[at + 2 * off:at + 2 * (off + length)].split(b'\0')[0].decode('latin-1')
                             for off, length in cols))
print('bytes %d expected %d' % (len(data), start + 2 * rowlen * nrows))
)PY";

std::vector<std::string> read_with_python(const std::string& file) {
    const fs::path script = parttab_test::data_root() / "read_table.py";
    std::ofstream(script, std::ios::trunc) << kReader;
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + file + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::vector<std::string> lines;
    std::array<char, 4096> buf{};
    while (pipe && fgets(buf.data(), buf.size(), pipe.get())) {
        std::string line(buf.data());
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The tool's table: its four columns and five keywords, and the given rows.
CellTable* lookup_table(const std::vector<std::array<std::string, 4>>& rows) {
    CellTable* t = create_table();
    put_tab_key(t, "INSTRUME", "KVT");
    put_tab_key(t, "DBTABLE", "CRCOMPLIST");
    put_tab_key(t, "DESCRIP", "The lookup table for the KVT component throughputs");
    put_tab_key(t, "HISTORY", "Created on Dec 17 2026 3:30:00 am");
    put_tab_key(t, "USEAFTER", "Apr 1 2000 12:00:00 pm");
    const char* names[] = {"TIME", "COMPNAME", "FILENAME", "COMMENT"};
    for (const char* n : names) add_tab_col(t, n);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 4; ++c) put_tab_cell(t, names[c], static_cast<int>(r), rows[r][c].c_str());
    return t;
}

const int kWidths[] = {26, 18, 50, 68};

fs::path fresh_dir(const std::string& name) {
    fs::path d = parttab_test::data_root() / name;
    fs::create_directories(d);
    return d;
}

TEST(WriteLonqtab, RowOrderedTableLaidOutAsTheFormatSays) {
    const std::string comment100(100, 'c');
    CellTable* t = lookup_table({{"jan 1 2000 12:00am", "lamp_red", "thru$lamp_002.tab[lamp]", comment100},
                                 {"feb 2 2001", "o'brien", "", "short"}});
    const std::string out = (fresh_dir("layout") / "out.tab").string();
    write_lonqtab(t, 4, kWidths, out);
    free_table(t);

    const std::vector<std::string> expected = {
        "sizes npar=5 nrows=2 ncols=4 colused=81 rowlen=81 type=11 version=3",
        "par INSTRUME|t|'KVT'",
        "par DBTABLE|t|'CRCOMPLIST'",
        "par DESCRIP|t|'The lookup table for the KVT component throughputs'",
        "par HISTORY|t|Created on Dec 17 2026 3:30:00 am",
        "par USEAFTER|t|'Apr 1 2000 12:00:00 pm'",
        "col 1 TIME off=0 len=13 type=-26",
        "col 2 COMPNAME off=13 len=9 type=-18",
        "col 3 FILENAME off=22 len=25 type=-50",
        "col 4 COMMENT off=47 len=34 type=-68",
        "row jan 1 2000 12:00am|lamp_red|thru$lamp_002.tab[lamp]|" + std::string(68, 'c'),
        "row feb 2 2001|o'brien||short",
    };
    std::vector<std::string> got = read_with_python(out);
    ASSERT_EQ(got.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]);
    // The file holds exactly its records and rows.
    const std::string& bytes = got.back();
    const std::string sizes = bytes.substr(6);
    EXPECT_EQ(sizes.substr(0, sizes.find(' ')), sizes.substr(sizes.rfind(' ') + 1)) << bytes;
}

TEST(WriteLonqtab, OneRowOfEmptyCells) {
    CellTable* t = lookup_table({});
    const std::string out = (fresh_dir("empty") / "out.tab").string();
    write_lonqtab(t, 4, kWidths, out);
    free_table(t);
    std::vector<std::string> got = read_with_python(out);
    ASSERT_GE(got.size(), 12u);
    EXPECT_EQ(got[0], "sizes npar=5 nrows=1 ncols=4 colused=81 rowlen=81 type=11 version=3");
    EXPECT_EQ(got[10], "row |||");
}

TEST(WriteLonqtab, ReplacesAnExistingFile) {
    const std::string out = (fresh_dir("replace") / "out.tab").string();
    CellTable* big = lookup_table({{"a", "b", "c", "d"}, {"e", "f", "g", "h"}, {"i", "j", "k", "l"}});
    write_lonqtab(big, 4, kWidths, out);
    free_table(big);
    CellTable* small = lookup_table({{"new", "row", "", ""}});
    write_lonqtab(small, 4, kWidths, out);
    free_table(small);

    std::vector<std::string> got = read_with_python(out);
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[0], "sizes npar=5 nrows=1 ncols=4 colused=81 rowlen=81 type=11 version=3");
    EXPECT_EQ(got[10], "row new|row||");
    const std::string sizes = got[11].substr(6);
    EXPECT_EQ(sizes.substr(0, sizes.find(' ')), sizes.substr(sizes.rfind(' ') + 1)) << got[11];
}

TEST(WriteLonqtab, WidthCountMismatchIsError24) {
    CellTable* t = lookup_table({});
    const std::string out = (fresh_dir("mismatch") / "out.tab").string();
    EXPECT_EXIT(write_lonqtab(t, 3, kWidths, out), testing::ExitedWithCode(1),
                "^Number of widths does not match columns \\(3\\)\n$");
    EXPECT_FALSE(fs::exists(out));
    free_table(t);
}

TEST(WriteLonqtab, FailedCallIsError15WithTheLibraryMessage) {
    CellTable* t = lookup_table({{"a", "b", "c", "d"}});
    const std::string out = (parttab_test::data_root() / "no_such_dir" / "out.tab").string();
    EXPECT_EXIT(write_lonqtab(t, 4, kWidths, out), testing::ExitedWithCode(1),
                "^Cannot write to file \\(" + out + ": .+\\)\n$");
    // A width the library refuses fails the column definition the same way.
    const int bad[] = {26, 18, 5000, 68};
    const std::string out2 = (fresh_dir("badwidth") / "out.tab").string();
    EXPECT_EXIT(write_lonqtab(t, 4, bad, out2), testing::ExitedWithCode(1),
                "^Cannot write to file \\(" + out2 + ": .*can't be that wide\\)\n$");
    free_table(t);
}

// A write that fails after the file was made (here: the file-size limit is reached while the rows
// go out) removes the partial file, so no broken table is left where the lookup table belongs.
TEST(WriteLonqtab, FailureAfterCreationRemovesThePartialFile) {
    std::vector<std::array<std::string, 4>> rows(
        4000, {"may 20 2003 9:05:00:000am", "kvt,ccd", "kvtthru$kvt_ccd_002_thr.fits[ccd_warm]", "comment"});
    CellTable* t = lookup_table(rows);
    const std::string out = (fresh_dir("partial") / "out.tab").string();
    auto write_with_small_limit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        write_lonqtab(t, 4, kWidths, out);
    };
    EXPECT_EXIT(write_with_small_limit(), testing::ExitedWithCode(1), "^Cannot write to file \\(" + out + ": .+\\)\n$");
    EXPECT_FALSE(fs::exists(out));
    free_table(t);
}

}  // namespace

namespace {

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A run that fails (the file-size limit reached, reported as error 15) or is killed (the same limit
// with its signal's default action) part-way through leaves the old output byte for byte, binary
// or FITS; a failed run also leaves nothing else behind.
TEST(WriteLonqtab, FailedOrKilledRunLeavesTheOldOutputWhole) {
    std::vector<std::array<std::string, 4>> rows(
        4000, {"may 20 2003 9:05:00:000am", "kvt,ccd", "kvtthru$kvt_ccd_002_thr.fits[ccd_warm]", "comment"});
    CellTable* big = lookup_table(rows);
    for (const std::string name : {"out.tab", "out.fits"})
        for (bool killed : {false, true}) {
            SCOPED_TRACE(name + (killed ? " killed" : " failed"));
            const fs::path dir = fresh_dir(std::string(killed ? "old_killed_" : "old_failed_") + name);
            const std::string out = (dir / name).string();
            CellTable* old = lookup_table({{"old", "row", "", ""}});
            write_lonqtab(old, 4, kWidths, out);
            free_table(old);
            const std::string before = testfiles::read_file(out);
            auto run = [&] {
                std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
                rlimit limit{64 * 1024, 64 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
                write_lonqtab(big, 4, kWidths, out);
            };
            if (killed) {
                // Writers that check the limit before they grow a file fail with the error instead.
                auto killed_or_failed = [](int status) {
                    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ||
                           (WIFEXITED(status) && WEXITSTATUS(status) == 1);
                };
                EXPECT_EXIT(run(), killed_or_failed, "");
            } else {
                EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^Cannot write to file \\(" + out + ": .+\\)\n$");
            }
            EXPECT_TRUE(testfiles::read_file(out) == before) << "the old output changed";
            if (!killed) { EXPECT_EQ(names_in(dir), std::vector<std::string>{name}); }
        }
    free_table(big);
}

// An output name that is a symbolic link replaces the file the link names; the link stays.
TEST(WriteLonqtab, OutputThroughALinkReplacesItsTarget) {
    const fs::path dir = fresh_dir("linked");
    fs::create_directories(dir / "data");
    CellTable* old = lookup_table({{"old", "row", "", ""}});
    write_lonqtab(old, 4, kWidths, (dir / "data" / "real.tab").string());
    free_table(old);
    fs::remove(dir / "out.tab");
    fs::create_symlink("data/real.tab", dir / "out.tab");
    CellTable* t = lookup_table({{"new", "row", "", ""}});
    write_lonqtab(t, 4, kWidths, (dir / "out.tab").string());
    free_table(t);
    EXPECT_TRUE(fs::is_symlink(dir / "out.tab"));
    std::vector<std::string> got = read_with_python((dir / "data" / "real.tab").string());
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[10], "row new|row||");
    EXPECT_EQ(names_in(dir / "data"), std::vector<std::string>{"real.tab"});
}

// The output as a second user (uid/gid 65534) who may write the file but not its directory, or
// who may not write the file at all; through a hard link.  The exit status of the child, or 77
// when it cannot drop privileges.
int write_as_other_user(const std::string& out) {
    return testusers::as_other_user([&] {
               CellTable* t = lookup_table({{"other", "user", "", ""}});
               write_lonqtab(t, 4, kWidths, out);
               return std::string();
           })
        .status;
}

TEST(WriteLonqtab, OutputKeepsItsLinksAndNeedsNoMoreRightsThanWritingIt) {
    for (const char* name : {"out.tab", "out.fits"}) {
        SCOPED_TRACE(name);
        chmod(parttab_test::data_root().c_str(), 0755);  // the second user must reach dir
        const fs::path dir = fresh_dir(std::string("rights_") + name);
        const std::string out = (dir / name).string(), alias = (dir / "alias").string();
        fs::remove(out);
        fs::remove(alias);
        fs::permissions(dir, fs::perms::all);
        CellTable* old = lookup_table({{"old", "row", "", ""}});
        write_lonqtab(old, 4, kWidths, out);
        free_table(old);
        ASSERT_EQ(link(out.c_str(), alias.c_str()), 0);
        struct stat before {};
        stat(out.c_str(), &before);

        // A file of root's, 0644: refused, unchanged.
        chmod(out.c_str(), 0644);
        const std::string old_bytes = testfiles::read_file(out);
        int rc = write_as_other_user(out);
        if (rc == 77) GTEST_SKIP() << "cannot switch to uid 65534 here";
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(testfiles::read_file(out), old_bytes);

        // Writable file, directory not writable: written in place, both names see it.
        chmod(out.c_str(), 0666);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        EXPECT_EQ(write_as_other_user(out), 0);
        fs::permissions(dir, fs::perms::all);
        struct stat after {};
        stat(out.c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_NE(testfiles::read_file(out), old_bytes);
        EXPECT_EQ(testfiles::read_file(alias), testfiles::read_file(out));
        if (std::string(name) == "out.tab") {
            std::vector<std::string> got = read_with_python(out);
            ASSERT_EQ(got.size(), 12u);
            EXPECT_EQ(got[10], "row other|user||");
        }
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"alias", name}));
    }
}

// Failures name the output, never the private directory the table is written in.
TEST(WriteLonqtab, MessagesNameTheOutput) {
    CellTable* t = lookup_table({{"a", "b", "c", "d"}});
    const std::string out = (fresh_dir("msg") / "d.fits").string();
    EXPECT_EXIT(write_lonqtab(t, 4, kWidths, out + "[3]"), testing::ExitedWithCode(1),
                "^Cannot write to file \\(" + out + "\\[3\\]: extension number in new FITS file \\(" + out +
                    "\\) can't be greater than one\\)\n$");
    free_table(t);
}

}  // namespace
