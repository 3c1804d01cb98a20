// Writing text tables: the file layout, round trips of awkward values for both subtypes, writing
// back by rename, the standard output, and an independent reader (astropy) agreeing on the values.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include "text_fixture.h"

using namespace texttest;

namespace {

// Strings the writer must quote or escape so that they read back unchanged.
const std::vector<std::string> kAwkward = {
    "plain", "a b",        " lead",     "tab\there",   "#hash",
    "x#y",   "say \"hi\"", "O'Hara",    "back\\slash", "\\",
    ",",     ",x",         "new\nline", "cr\rx",       std::string("\x01\x7f", 2),
    "INDEF", "12",         "-1.5e3",    "10:30",       "'",
    "\"",    "",           "#c x d",    "  #k K = 1",  "end\\",
};

// Sorts the names because directory iteration has no fixed order. Comparing the whole list then
// also shows that a write left no extra file beside the table.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Pins the exact bytes of an explicit table. A definition line holds name, type, print format and
// units. A name or unit with a blank in it is quoted, and empty units still leave the blank after
// the format.
TEST(TextWriter, LayoutOfANewTable) {
    TempDir dir;
    const std::string path = dir.file("new.txt");
    Table t;
    t.prepare(path);
    t.define("flux", tbl::TY_DOUBLE, "%8.3f", "erg s");
    t.define("my col", tbl::TY_INT, "%5d");
    // Type -6 is a string of 6 characters. The empty format is filled in from it, giving ch*6 and
    // %-6s in the file.
    t.define("name", -6, "", "");
    t.create();
    EXPECT_TRUE(std::filesystem::exists(path));  // the file exists from creation on
    t.put_row(1, {"1.5", "7", "a b"});
    // Undefined and empty cells need words of their own to keep the row at three fields. The int
    // word INDEFI is six characters, so it overflows its %5d field instead of being cut, and the
    // empty string becomes a quoted pair padded to six.
    t.put_row(2, {"INDEF", "INDEF", ""});
    t.put_row(3, {"-2", "-3", "abc"});
    tbl::tbzkey(t.tp, "#k OBJECT = 'M 31'", 0);
    t.tp->comments->append("# made by a test\n");
    t.close();
    // Keywords come before comments and both before the rows, although here they were added after
    // the rows were put. Quotes count toward the field width: "a b" takes five characters and gets
    // one blank of padding.
    EXPECT_EQ(read_file(path),
              "#c flux d %8.3f \"erg s\"\n"
              "#c \"my col\" i %5d \n"
              "#c name ch*6 %-6s \n"
              "#k OBJECT = 'M 31'\n"
              "# made by a test\n"
              "   1.500     7 \"a b\" \n"
              "   INDEF INDEFI \"\"    \n"
              "  -2.000    -3 abc   \n");
}

TEST(TextWriter, RoundTripBothSubtypes) {
    // Runs the same values through both subtypes. The simple one must name its columns c1, c2, c3,
    // since other names would force definition lines into the file.
    for (int subtype : {tbl::TBL_SUBTYPE_EXPLICIT_TEXT, tbl::TBL_SUBTYPE_SIMPLE_TEXT}) {
        const bool simple = subtype == tbl::TBL_SUBTYPE_SIMPLE_TEXT;
        TempDir dir;
        const std::string path = dir.file("rt.txt");
        Table t;
        t.prepare(path, subtype);
        auto* s = t.define(simple ? "c1" : "text", -20);
        auto* d = t.define(simple ? "c2" : "value", tbl::TY_DOUBLE);
        auto* i = t.define(simple ? "c3" : "count", tbl::TY_INT);
        t.create();
        // These need full precision under the default format: 1.0 / 3.0 and 0.1 have no exact
        // decimal form, and they are compared with plain equality after reading back.
        const double doubles[] = {0.1, -1e-300, 6.02214076e23, vos::INDEFD, 1.0 / 3.0};
        const int ints[] = {0, -2147483646, 2147483647, vos::INDEFI, 42};
        std::vector<std::string> values = kAwkward;
        values.push_back("trail  ");  // blanks inside quotes stay, in both subtypes
        values.push_back("ab ");
        const int n = static_cast<int>(values.size());
        tbl::tbzwer(t.tp, n);
        // Rows count from 1 and the arrays from 0. Text uses values[r - 1], while numbers cycle by
        // r % 5: row 1 gets doubles[1], row 3 the undefined pair, row 5 doubles[0].
        for (int r = 1; r <= n; ++r) {
            tbl::tbzptt(t.tp, s, r, values[r - 1]);
            tbl::tbzptd(t.tp, d, r, doubles[r % 5]);
            tbl::tbzpti(t.tp, i, r, ints[r % 5]);
        }
        t.close();

        // There are 27 values, so 27 newlines in a simple file and 30 in an explicit one with its
        // three definition lines. A raw newline from the "new\nline" value would raise the count.
        const std::string text = read_file(path);
        // Every row stays one line of the file.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), n + (simple ? 0 : 3)) << text;
        Table back;
        // The subtype is not passed in here, so it has to be recognised from the file's content.
        back.open(path);
        EXPECT_EQ(back.tp->subtype, subtype);
        // Stops the test here on a mismatch, because the loop below addresses three columns and n
        // rows. A badly quoted blank would show up as an extra column.
        ASSERT_EQ(back.tp->ncols, 3) << text;
        ASSERT_EQ(back.tp->nrows, n) << text;
        for (int r = 1; r <= n; ++r) {
            EXPECT_EQ(back.cell(1, r), values[r - 1]) << "subtype " << subtype << " row " << r << "\n" << text;
            EXPECT_EQ(back.dcell(2, r), doubles[r % 5]) << "row " << r;
            int v = 0;
            tbl::tbzgti(back.tp, back.col(3), r, v);
            EXPECT_EQ(v, ints[r % 5]) << "row " << r;
        }
    }
}

// A string column of a simple text table (no "#c" lines) whose every cell reads as a number
// reopens as a string column with the same texts: the written words say they are text.
TEST(TextWriter, ASimpleTableKeepsNumbersInAStringColumnAsText) {
    // Each inner list is one column read downwards, so the first row of the file carries 12, 3.5,
    // 10:30, INDEF, INDEFI and then the row number.
    const std::vector<std::vector<std::string>> columns = {
        {"12", "-3", "+7", "0"},  // ints
        {"3.5", "-1e3", ".5", "1E-300"},  // doubles
        {"10:30", "-1:02:03.5", "12", "1.5"},  // sexagesimal and others
        {"INDEF", "INDEF", "INDEF", "INDEF"},  // the undefined word
        {"INDEFI", "12", "INDEFR", "7"},  // the int and real undefined words
    };
    TempDir dir;
    const std::string path = dir.file("numbers.txt");
    Table t;
    t.prepare(path, tbl::TBL_SUBTYPE_SIMPLE_TEXT);
    std::vector<tbl::ColumnDescriptor*> cols;
    for (std::size_t c = 0; c < columns.size(); ++c) cols.push_back(t.define("c" + std::to_string(c + 1), -12));
    // A real int column beside the string ones. It must come back as int, which shows that plain
    // numbers are still recognised and not simply all turned into text.
    auto* n = t.define("c" + std::to_string(columns.size() + 1), tbl::TY_INT);
    t.create();
    tbl::tbzwer(t.tp, 4);
    for (int r = 1; r <= 4; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) tbl::tbzptt(t.tp, cols[c], r, columns[c][r - 1]);
        tbl::tbzpti(t.tp, n, r, r);
    }
    t.close();

    const std::string text = read_file(path);
    // Without definition lines, the column types on reopening can come from nothing but the data
    // rows.
    EXPECT_EQ(text.find("#c"), std::string::npos) << text;
    Table back;
    back.open(path);
    EXPECT_EQ(back.tp->subtype, tbl::TBL_SUBTYPE_SIMPLE_TEXT);
    ASSERT_EQ(back.tp->ncols, static_cast<int>(columns.size()) + 1) << text;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(columns[c][0]);
        // A negative datatype marks a string column, as in the -12 given to define.
        EXPECT_LT(back.col(static_cast<int>(c) + 1)->datatype, 0) << text;
        for (int r = 1; r <= 4; ++r) EXPECT_EQ(back.cell(static_cast<int>(c) + 1, r), columns[c][r - 1]) << text;
    }
    EXPECT_EQ(back.col(static_cast<int>(columns.size()) + 1)->datatype, tbl::TY_INT) << text;
}

TEST(TextWriter, WritingBackKeepsEverythingInItsOrder) {
    TempDir dir;
    const std::string path = dir.file("s.txt");
    // The keyword and the comment stand between rows on purpose. Writing back gathers them above
    // the rows, keeping the order within each kind.
    write_file(path, "1 xxx\n# between\n#k A = 1\n2 yyy\n");
    {
        Table t;
        t.open(path, tbl::READ_WRITE);
        tbl::tbzptt(t.tp, t.col(2), 2, "y y");
        t.close();
    }
    // Still simple: no definitions; keywords, then comments, then the rows.
    EXPECT_EQ(read_file(path), "#k A = 1\n# between\n 1 xxx\n 2 \"y y\"\n");
    {
        Table t;
        t.open(path, tbl::READ_WRITE);
        // The name is assigned straight into the descriptor, without a call that could note the
        // change, so the modified flag is set by hand before the close.
        t.col(1)->name = "flux";
        t.tp->modified = true;
        t.close();
    }
    // One name outside the c1, c2 pattern brings definitions for both columns. Their types and
    // formats come from the data as first read: ch*3 from xxx and yyy. The quoted "y y" is five
    // characters wide and runs past its %-3s field.
    EXPECT_EQ(read_file(path), "#c flux i %2d \n#c c2 ch*3 %-3s \n#k A = 1\n# between\n 1 xxx\n 2 \"y y\"\n");
    // Column names that no longer read back as c1, c2 ... also make definitions.
    {
        Table t;
        t.open(path, tbl::READ_WRITE);
        EXPECT_EQ(t.tp->subtype, tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
    }
    write_file(path, "1 2\n");
    {
        Table t;
        t.open(path, tbl::READ_WRITE);
        // Both names have the simple form but stand in the wrong places. Without definitions a
        // reader would number the columns by position and swap them.
        t.col(1)->name = "c2";
        t.col(2)->name = "c1";
        t.tp->modified = true;
        t.close();
    }
    // Six characters are enough to show that a definition line was written and that it names the
    // first column c2.
    EXPECT_EQ(read_file(path).substr(0, 6), "#c c2 ");
}

TEST(TextWriter, ReplacesTheFileByRenameAndKeepsItsMode) {
    TempDir dir;
    const std::string path = dir.file("m.txt");
    write_file(path, "#c a i\n1\n");
    ::chmod(path.c_str(), 0640);
    // Keeps the old inode number and mode for comparison. The inode tells a replaced file from one
    // rewritten in place.
    struct stat before {};
    ::stat(path.c_str(), &before);
    {
        Table t;
        t.open(path, tbl::READ_WRITE);
        tbl::tbzwer(t.tp, 2);
        tbl::tbzpti(t.tp, t.col(1), 2, 2);
        t.close();
    }
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The mask drops the file type bits and keeps the permission bits. A newly created file would
    // not get 0640 by itself under a usual umask, so the mode has to be carried over.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    // The file written before the rename must not remain under another name.
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"m.txt"});

    // Written through a symbolic link, the linked file changes and the link stays.
    const std::string link = dir.file("link.txt");
    std::filesystem::create_symlink(path, link);
    {
        Table t;
        t.open(link, tbl::READ_WRITE);
        tbl::tbzpti(t.tp, t.col(1), 1, 9);
        t.close();
    }
    // Renaming onto the link's own name would put a regular file in the link's place and leave the
    // target unchanged, so the link has to be resolved first.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Row 2 still holds the 2 stored by the earlier write. The definition had no format, and the
    // default %11d is now written out.
    EXPECT_EQ(read_file(path), "#c a i %11d \n          9\n          2\n");
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"link.txt", "m.txt"}));
}

TEST(TextWriter, FailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.file("big.txt");
    const std::string text = "#c a ch*100\nfirst\n";
    write_file(path, text);
    // In a child whose files may not grow beyond 4096 bytes, write back a larger table.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The size limit cannot be raised again once the hard limit is lowered, so it is set in a
    // child process. Test assertions there would not reach the parent, so the outcome travels in
    // the exit status.
    if (pid == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write past the limit fail
        // with an error that the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &rl);
        Table t;
        t.open(path, tbl::READ_WRITE);
        // 500 rows of 90 characters make at least 45000 bytes, far beyond the 4096 allowed.
        tbl::tbzwer(t.tp, 500);
        for (int r = 1; r <= 500; ++r) tbl::tbzptt(t.tp, t.col(1), r, std::string(90, 'x'));
        // The rfind call with position 0 tests for a prefix. Leaving through _exit skips
        // destructors, so the child's copy of dir does nothing to the files the parent checks
        // next.
        std::string err = error_of([&] { t.close(); });
        ::_exit(err.rfind("1: tbzwrt:  can't write", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFEXITED is false if a signal ended the child, so a crash is not taken for success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"big.txt"});

    // A name that is now a directory is not replaced: the write fails, reports, leaves no file behind.
    const std::string p2 = dir.file("d.txt");
    write_file(p2, "#c a i\n1\n");
    Table t;
    t.open(p2, tbl::READ_WRITE);
    tbl::tbzpti(t.tp, t.col(1), 1, 5);
    // The table is already open when its path changes from a file to a directory. A regular file
    // cannot be renamed over a directory, and the file inside makes this one impossible to remove
    // as an empty directory.
    std::filesystem::remove(p2);
    std::filesystem::create_directory(p2);
    write_file(p2 + "/keep", "k");
    EXPECT_EQ(error_of([&] { t.close(); }).rfind("1: tbzwrt:  can't write `" + p2 + "'", 0), 0u);
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"big.txt", "d.txt"}));
}

TEST(TextWriter, StandardOutputGetsTheTableDirectly) {
    TempDir dir;
    Table t;
    t.prepare("STDOUT");
    t.define("NAME", -8);
    t.define("N", tbl::TY_INT, "%3d");
    t.create();
    t.put_row(1, {"acs", "1"});
    t.put_row(2, {"wfc 3", "2"});
    // Capturing starts after the rows are put, so the expected text has to come out entirely
    // during the close.
    testing::internal::CaptureStdout();
    t.close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "#c NAME ch*8 %-8s \n#c N i %3d \nacs        1\n\"wfc 3\"    2\n");
}

TEST(TextWriter, TemporaryTableDisappearsAtClose) {
    TempDir dir;
    const std::string path = dir.file("tmp.txt");
    Table t;
    t.prepare(path);
    // Set between prepare and create. The file still appears on disk at creation, and the close
    // removes it.
    t.tp->iomode = tbl::TEMP_FILE;
    t.define("a", tbl::TY_INT);
    t.create();
    EXPECT_TRUE(std::filesystem::exists(path));
    t.put_row(1, {"1"});
    t.close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// astropy reads the data lines with the names of the #c lines and agrees on every value.
TEST(TextWriter, AstropyReadsTheWrittenTable) {
    // The same values go into the table and into a JSON file. A Python script then reads both and
    // compares them cell by cell.
    TempDir dir;
    const std::string path = dir.file("astro.txt");
    Table t;
    t.prepare(path);
    auto* name = t.define("NAME", -12);
    auto* flux = t.define("FLUX", tbl::TY_DOUBLE);
    auto* n = t.define("N", tbl::TY_INT);
    auto* r = t.define("R", tbl::TY_REAL, "%12.5e");
    t.create();
    const std::vector<std::string> names = {"a b",   "x#y",     "O'Hara",
                                            "plain", "tab\tin", "semi;colon"};  // (astropy strips blanks inside quotes)
    const double fluxes[] = {1.5, vos::INDEFD, -2.25e-10, 6.02214076e23, 0.1, 3};
    const int counts[] = {1, 2, vos::INDEFI, -7, 2147483647, 0};
    const double reals[] = {1.25, 2.5e30, -3.0, vos::INDEFD, 0, 7};
    std::string expected = "[";
    // Escapes just the characters these names can need: quote, backslash and tab. Other control
    // characters would give invalid JSON.
    auto json_str = [](const std::string& s) {
        std::string o = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') o += '\\';
            if (c == '\t') {
                o += "\\t";
                continue;
            }
            o += c;
        }
        return o + "\"";
    };
    tbl::tbzwer(t.tp, 6);
    for (int row = 1; row <= 6; ++row) {
        tbl::tbzptt(t.tp, name, row, names[row - 1]);
        tbl::tbzptd(t.tp, flux, row, fluxes[row - 1]);
        tbl::tbzpti(t.tp, n, row, counts[row - 1]);
        tbl::tbzptd(t.tp, r, row, reals[row - 1]);
        char buf[200];
        // Seventeen significant digits carry a double through text unchanged. The undefined value
        // becomes null, which Python loads as None and the script expects to find masked.
        auto num = [&buf](double v) {
            if (v == vos::INDEFD) return std::string("null");
            std::snprintf(buf, sizeof buf, "%.17g", v);
            return std::string(buf);
        };
        // Row 1 becomes ["a b", 1.5, 1, 1.25], and later rows start with a comma. An undefined int
        // is tested against its own marker, INDEFI.
        expected += std::string(row > 1 ? "," : "") + "[" + json_str(names[row - 1]) + ", " + num(fluxes[row - 1]) +
                    ", " + (counts[row - 1] == vos::INDEFI ? std::string("null") : std::to_string(counts[row - 1])) +
                    ", " + num(reals[row - 1]) + "]";
    }
    expected += "]";
    t.close();
    write_file(dir.file("expected.json"), expected);
    // The script takes column names from the #c lines, splitting them as a shell would, and hands
    // astropy the data lines alone. INDEF and INDEFI are declared as fill values so those cells
    // come back masked. R is written with six significant digits, hence its looser tolerance.
    const std::string script = R"PY(
import json, math, shlex, sys
from astropy.io import ascii
path, exp_path = sys.argv[1], sys.argv[2]
names, data = [], []
for line in open(path):
    if line.startswith('#c '):
        names.append(shlex.split(line[3:])[0])
    elif not line.lstrip().startswith('#'):
        data.append(line.rstrip('\n'))
t = ascii.read(data, format='no_header', names=names, guess=False, fast_reader=True,
               fill_values=[('INDEF', '0'), ('INDEFI', '0')])
expected = json.load(open(exp_path))
bad = 0
for i, row in enumerate(expected):
    for name, want in zip(names, row):
        got = t[name][i]
        masked = got is __import__('numpy').ma.masked
        if want is None:
            ok = masked
        elif isinstance(want, str):
            ok = not masked and str(got) == want
        else:
            ok = not masked and math.isclose(float(got), want, rel_tol=1e-6 if name == 'R' else 1e-15)
        if not ok:
            bad += 1
            print('row', i + 1, name, repr(got), '!=', repr(want))
sys.exit(1 if bad else 0)
)PY";
    write_file(dir.file("check.py"), script);
    const std::string cmd = "/usr/bin/python3 " + dir.file("check.py") + " " + path + " " + dir.file("expected.json") +
                            " > " + dir.file("out.log") + " 2>&1";
    // The result is zero if Python ran and found no mismatch. A missing interpreter or astropy
    // also fails the test, and the log printed below tells which.
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << read_file(dir.file("out.log")) << "\n" << read_file(path);
}

TEST(TextWriter, BooleanAndShortColumns) {
    TempDir dir;
    const std::string path = dir.file("b.txt");
    Table t;
    t.prepare(path);
    auto* flag = t.define("flag", tbl::TY_BOOL);
    auto* s = t.define("s", tbl::TY_SHORT);
    t.create();
    tbl::tbzwer(t.tp, 2);
    tbl::tbzptb(t.tp, flag, 1, true);
    tbl::tbzptb(t.tp, flag, 2, false);
    tbl::tbzpts(t.tp, s, 1, 12);
    tbl::tbzpts(t.tp, s, 2, vos::INDEFS);
    t.close();
    // The file has no boolean or short type: the flag becomes a ch*8 column holding yes or no, the
    // short an int column, and its undefined value is written as INDEFI.
    EXPECT_EQ(read_file(path), "#c flag ch*8 %6b \n#c s i %11d \n   yes          12\n    no      INDEFI\n");
    Table back;
    back.open(path);
    // Starts as false so the first read has to change it, and the second has to change it back.
    bool b = false;
    short v = 0;
    tbl::tbzgtb(back.tp, back.col(1), 1, b);
    EXPECT_TRUE(b);
    tbl::tbzgtb(back.tp, back.col(1), 2, b);
    EXPECT_FALSE(b);
    // The cell is now an undefined int and must arrive as the short marker, not as a truncated
    // number.
    tbl::tbzgts(back.tp, back.col(2), 2, v);
    EXPECT_EQ(v, vos::INDEFS);
}
