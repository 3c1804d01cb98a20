// mkparttab from the command line on a fixture database whose throughput files are row-ordered
// tables: the written lookup table is read back by a reader of the file format of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "parttab_fixture.h"

namespace {

namespace fs = std::filesystem;
using parttab_test::data_root;
using parttab_test::make_table;
using parttab_test::write_catalogue;

using parttab_test::shell_quote;
using Result = parttab_test::CommandResult;
using parttab_test::run_command;

// Components lamp (two candidate columns), cal (the plain throughput column), bare (no candidate
// column), and a FITS file that the tab extension leaves out.
const std::string kDatabase = std::string(parttab_test::kCatalogueSchema) + R"SQL(
insert into fluxcalc_file values
 ('LAMP_001.TAB', '1999-01-01 00:00:00', '1999-02-01 09:05:00', 'THROUGHPUT', 'N', 'Lamp  on the red side'),
 ('CAL_001.TAB',  '1999-01-01 00:00:00', '1999-02-01 09:05:00', 'THROUGHPUT', 'N', NULL),
 ('OLD_001.TAB',  '1998-01-01 00:00:00', '1998-02-01 00:00:00', 'THROUGHPUT', 'N', 'superseded'),
 ('CAL_002.FITS', '1998-06-01 00:00:00', '1998-07-01 00:00:00', 'THROUGHPUT', 'N', 'older fits file');
insert into fluxcalc_row values
 ('LAMP_001.TAB', 'KVT,LAMP_RED'), ('CAL_001.TAB', 'KVT,CAL'), ('OLD_001.TAB', 'KVT,CAL'),
 ('CAL_002.FITS', 'KVT,CAL');
)SQL";

// Offsets, lengths and the row length are counted in 2-byte units, hence the factors of 2: TIME
// with length 13 fills 26 bytes. A text column stores its width as a negative type, so -26 is
// printed as 26. The column records start after all reserved 80-byte keyword slots (maxpar, not
// npar), and the rows after all reserved column records. The last line tells whether the file ends
// exactly where its last row does.
const char* kReader = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
npar, maxpar, nrows, allrows, ncols, maxcols, colused, rowlen, ttype, version = struct.unpack('>12i', data[:48])[:10]
print('type=%d nrows=%d ncols=%d npar=%d' % (ttype, nrows, ncols, npar))
print('keys ' + ' '.join(data[48 + 80 * n:56 + 80 * n].decode('latin-1').rstrip() for n in range(npar)))
base = 48 + 80 * maxpar
cols = []
for n in range(ncols):
    num, off, length, dtype = struct.unpack('>4i', data[base + 64 * n:base + 64 * n + 16])
    name = data[base + 64 * n + 16:base + 64 * n + 36].split(b'\0')[0].decode('latin-1')
    print('col %s %d' % (name, -dtype))
    cols.append((off, length))
start = base + 64 * maxcols
for row in range(nrows):
    at = start + 2 * rowlen * row
    print('row ' + '|'.join(data[at + 2 * o:at + 2 * (o + l)].split(b'\0')[0].decode('latin-1') for o, l in cols))
print('whole %s' % (len(data) == start + 2 * rowlen * nrows))
)PY";

// Gives each test a newly built database, a known environment and its two throughput tables; a
// test then writes the catalogue it needs and may replace or add tables before it runs the tool.
class PartTabRun : public ::testing::Test {
protected:
    // Commands run inside work, so a relative output name given to the tool is looked up there
    // afterwards.
    fs::path root, work;

    void SetUp() override {
        root = data_root();
        fs::create_directories(root / "db" / "mirn");
        // The unnamed stream is closed at the end of this statement, so the script is fully on
        // disk before sqlite3 reads it below.
        std::ofstream(root / "db.sql") << kDatabase;
        const fs::path db = root / "db" / "mirn" / "mirn_ops.db";
        // A database left under the same root would otherwise receive the script on top of its old
        // rows.
        fs::remove(db);
        // With -bail sqlite3 stops at the first SQL error and returns non-zero; the failed
        // assertion then keeps the test body from running on a half-filled database.
        ASSERT_EQ(run_command("sqlite3 -batch -bail " + shell_quote(db.string()) + " < " +
                              shell_quote((root / "db.sql").string()) + " 2>&1")
                      .status,
                  0);
        std::ofstream(root / "reader.py") << kReader;
        // Child processes inherit these settings; the last argument 1 overwrites values from the
        // caller's environment. The unset calls below keep a developer's own driver, user or debug
        // setting from changing the output, which the tests compare literally.
        setenv("MIRN_SERVER_2", "MIRN", 1);
        setenv("MIRN_DB", "mirn_ops", 1);
        unsetenv("QREL_EMBEDDED_ROOT");
        unsetenv("QREL_DBLIB");
        unsetenv("MIRN_USER");
        unsetenv("MIRN_DEBUG");
        work = root / "work";
        fs::create_directories(work);
        const std::string thru = (root / "thru").string() + "/";
        // LAMP and RED are the candidates, as the wavelength and error columns are skipped. For
        // lamp_red, lamp scores 4 common characters against 3 for red, so the tests expect [lamp].
        make_table(thru + "lamp_001.tab", {"WAVELENGTH", "LAMP", "LAMP_ERR", "RED"});
        make_table(thru + "cal_001.tab", {"WAVELENGTH", "THROUGHPUT", "ERROR"});
    }

    // The arguments go to the shell unquoted so that they split into words. Standard error is
    // merged into the output, so an empty out means that neither stream had any text.
    Result mkparttab(const std::string& args) {
        return run_command("cd " + shell_quote(work.string()) + " && " + shell_quote(MKPARTTAB_EXE) + " " + args +
                           " 2>&1");
    }
    // A good read gives 7 lines plus one per row: sizes, keywords, four columns, the rows, then
    // the length check. The reader's status is not looked at, so callers check the line count
    // before they index; a table that can't be read shows up there.
    std::vector<std::string> read_table(const std::string& name) {
        Result r = run_command("/usr/bin/python3 " + shell_quote((root / "reader.py").string()) + " " +
                               shell_quote((work / name).string()));
        std::vector<std::string> lines;
        std::size_t at = 0, nl;
        // Only text ended by a newline becomes a line; a remainder without one is dropped.
        while ((nl = r.out.find('\n', at)) != std::string::npos) {
            lines.push_back(r.out.substr(at, nl - at));
            at = nl + 1;
        }
        return lines;
    }
};

TEST_F(PartTabRun, WritesTheLookupTableAsARowOrderedBinaryTable) {
    write_catalogue("*.tab thru$\n");
    // The date lies after all fixture files. For kvt,cal the 1999 file is expected over the older
    // OLD_001.TAB, which leaves one row for each of the two components.
    Result r = mkparttab("out.tab date=Jan-1-2001 ext=tab");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");

    const std::vector<std::string> got = read_table("out.tab");
    ASSERT_EQ(got.size(), 9u) << r.out;
    EXPECT_EQ(got[0], "type=11 nrows=2 ncols=4 npar=5");
    EXPECT_EQ(got[1], "keys INSTRUME DBTABLE DESCRIP HISTORY USEAFTER");
    EXPECT_EQ(got[2], "col TIME 26");
    EXPECT_EQ(got[3], "col COMPNAME 18");
    EXPECT_EQ(got[4], "col FILENAME 50");
    EXPECT_EQ(got[5], "col COMMENT 68");
    // Rows in component order; the date text is the database library's, lower-cased.
    EXPECT_TRUE(got[6].starts_with("row feb 1 1999 ")) << got[6];
    // The NULL comment becomes an empty cell, hence the closing bar. The plain throughput column
    // adds no brackets to the file name.
    EXPECT_TRUE(got[6].ends_with("|kvt,cal|thru$cal_001.tab|")) << got[6];
    // The double space in the database comment comes out as one, and the text in lower case.
    EXPECT_TRUE(got[7].ends_with("|kvt,lamp_red|thru$lamp_001.tab[lamp]|lamp on the red side")) << got[7];
    EXPECT_EQ(got[8], "whole True");

    // A second run replaces the file whole.
    r = mkparttab("out.tab date=Jan-1-2001 ext=tab");
    EXPECT_EQ(r.status, 0) << r.out;
    // The reader prints keyword names without their values, so a creation time in the header can't
    // make the two runs differ.
    EXPECT_EQ(read_table("out.tab"), got);
}

TEST_F(PartTabRun, NoCandidateColumnWarnsAndExitsWithStatus1) {
    // Replaces the table from SetUp with one whose columns are all skipped as wavelength or error.
    // This is a warning: the table is still written with both rows, and only the exit status tells
    // of it.
    make_table((root / "thru" / "cal_001.tab").string(), {"WAVELENGTH", "ERROR"});
    write_catalogue("*.tab thru$\n");
    Result r = mkparttab("warned.tab date=Jan-1-2001 ext=tab");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "No throughput column found in table (thru$cal_001.tab)\n");
    const std::vector<std::string> got = read_table("warned.tab");
    ASSERT_EQ(got.size(), 9u);
    EXPECT_TRUE(got[6].ends_with("|kvt,cal|thru$cal_001.tab[]|")) << got[6];
}

TEST_F(PartTabRun, FileMissingFromTheCatalogueIsError30) {
    // The pattern covers lamp_001.tab but not cal_001.tab, so the lookup for kvt,cal finds no
    // directory.
    write_catalogue("lamp* thru$\n");
    Result r = mkparttab("none.tab date=Jan-1-2001 ext=tab");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Match not found in throughput catalog (cal_001.tab)\n");
    EXPECT_FALSE(fs::exists(work / "none.tab"));
}

TEST_F(PartTabRun, UnwritableOutputIsError15) {
    write_catalogue("*.tab thru$\n");
    Result r = mkparttab("no_such_dir/out.tab date=Jan-1-2001 ext=tab");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with("Cannot write to file (no_such_dir/out.tab: ")) << r.out;
}

// A throughput file whose name holds a backslash is found by that name, and the name is kept.
TEST_F(PartTabRun, ABackslashInAThroughputFileNameIsPartOfTheName) {
    write_catalogue("*.tab thru$\n");
    // The C++ literal turns each double backslash into one. Inside the shell's double quotes a
    // backslash before S is kept, and SQL string literals give it no special meaning, so the
    // stored name has exactly one.
    ASSERT_EQ(run_command("sqlite3 -batch -bail " + shell_quote((root / "db" / "mirn" / "mirn_ops.db").string()) +
                          " \"insert into fluxcalc_file values ('BACK\\SLASH_001.TAB', '1999-01-01 00:00:00', "
                          "'1999-02-01 09:05:00', 'THROUGHPUT', 'N', 'x'); insert into fluxcalc_row values "
                          "('BACK\\SLASH_001.TAB', 'KVT,LAMP_BLUE');\" 2>&1")
                  .status,
              0);
    // The table is made under a plain name and then renamed, so the backslash plays no part in
    // creating it.
    make_table((root / "thru" / "plain.tab").string(), {"WAVELENGTH", "RED", "BLUE"});
    fs::rename(root / "thru" / "plain.tab", root / "thru" / "back\\slash_001.tab");
    Result r = mkparttab("bs.tab date=Jan-1-2001 ext=tab");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> got = read_table("bs.tab");
    ASSERT_EQ(got.size(), 10u) << r.out;
    EXPECT_TRUE(got[6].ends_with("|kvt,cal|thru$cal_001.tab|")) << got[6];
    // The new component sorts between the other two. Its column is blue, which shares a run of
    // four characters with lamp_blue, where red shares only the e.
    EXPECT_TRUE(got[7].ends_with("|kvt,lamp_blue|thru$back\\slash_001.tab[blue]|x")) << got[7];
}

// A FITS output that cannot be written: the output as given and the system's reason.
TEST_F(PartTabRun, FitsOutputThatCannotBeWrittenSaysWhy) {
    write_catalogue("*.tab thru$\n");
    // A directory under the output's name makes opening fail, while the other case fails because
    // the parent directory is missing.
    fs::create_directories(work / "d.fits");
    const struct {
        const char* output;
        const char* out;
    } cases[] = {
        {"nodir/o.fits",
         "Cannot write to file (nodir/o.fits: Cannot create FITS file (nodir/o.fits): No such file or "
         "directory)\n"},
        {"d.fits", "Cannot write to file (d.fits: Cannot open FITS file (d.fits): Is a directory)\n"},
    };
    for (const auto& c : cases) {
        Result r = mkparttab(std::string(c.output) + " date=Jan-1-2001 ext=tab");
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_EQ(r.out, c.out) << c.output;
    }
    EXPECT_FALSE(fs::exists(work / "nodir"));
    // The failed run must also leave no temporary file inside the directory that stood in its way.
    EXPECT_TRUE(fs::is_empty(work / "d.fits"));
}

// A QREL_DBLIB that names no driver is refused before any connection (a failure to start
// DB-Library: status 255) and names the accepted values; no output is written.
TEST_F(PartTabRun, UnknownDriverNameIsRefusedBeforeAnyConnection) {
    write_catalogue("*.tab thru$\n");
    // The assignment before the command applies to that one run, so the test's own environment
    // stays unset. Quoting keeps the leading space of " freetds" and passes an empty name as an
    // empty value.
    auto with_driver = [&](const std::string& name) {
        return run_command("cd " + shell_quote(work.string()) + " && QREL_DBLIB=" + shell_quote(name) + " " +
                           shell_quote(MKPARTTAB_EXE) + " drv.tab date=Jan-1-2001 ext=tab 2>&1");
    };
    // Misspellings, other letter case and a leading space are all refused: the name must match
    // exactly.
    for (const std::string name : {"freetsd", "FREETDS", "embeded", "Embedded", " freetds"}) {
        Result r = with_driver(name);
        EXPECT_EQ(r.status, 255) << name;
        EXPECT_EQ(r.out, "%ERROR: Failed to initialize DB-Library: QREL_DBLIB is '" + name +
                             "', which names no driver: set it to 'embedded' or 'freetds' (or leave it unset for "
                             "'embedded')\n")
            << name;
        EXPECT_FALSE(fs::exists(work / "drv.tab")) << name;
    }
    // An empty value counts as unset. This loop has to come after the refusals, since its runs
    // succeed with the same output name that the loop above expects to be absent.
    for (const char* name : {"embedded", ""}) {
        Result r = with_driver(name);
        EXPECT_EQ(r.status, 0) << name << ": " << r.out;
    }
}

// A file that can't be opened gives an empty string, not an error, so the caller asserts that the
// saved bytes are not empty before comparing with them.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A mistyped or unknown option is reported and ends the run before the output is touched: an old
// table (here one for 1998, which a run for today would replace by one with other rows) stays
// byte for byte, and no new output appears.
TEST_F(PartTabRun, UnknownOptionsEndTheRunAndKeepTheOldOutput) {
    write_catalogue("*.tab thru$\n");
    // With date=Jun-1-1998 the 1999 files are too new and OLD_001.TAB is the one left, so its
    // table must exist for the first run to succeed.
    make_table((root / "thru" / "old_001.tab").string(), {"WAVELENGTH", "THROUGHPUT"});
    ASSERT_EQ(mkparttab("keep.tab date=Jun-1-1998 ext=tab").status, 0);
    const std::string before = file_bytes(work / "keep.tab");
    ASSERT_FALSE(before.empty());
    const struct {
        const char* args;
        const char* out;
    } cases[] = {
        {"dat=Jun-1-1998", "Option name not recognized (dat)\n"},
        {"date=Jun-1-1998 foo=bar", "Option name not recognized (foo)\n"},
        {"bogus+ date=Jun-1-1998 x-", "Option name not recognized (bogus)\nOption name not recognized (x)\n"},
    };
    // Each bad option is tried against an existing and a new output. The third case shows that all
    // unknown names are reported, in the order given and without their + or - sign, before the run
    // ends.
    for (const auto& c : cases) {
        for (const char* output : {"keep.tab", "new.tab"}) {
            Result r = mkparttab(std::string(output) + " ext=tab " + c.args);
            EXPECT_EQ(r.status, 1) << c.args;
            EXPECT_EQ(r.out, c.out) << c.args;
        }
        EXPECT_EQ(file_bytes(work / "keep.tab"), before) << c.args;
        EXPECT_FALSE(fs::exists(work / "new.tab")) << c.args;
    }
    // date= (empty: now) and a repeated option, whose first value wins, are no faults: the run
    // for now with ext=tab finds the 1999 files, where ext=fits first would find none.
    Result r = mkparttab("now.tab date= ext=tab ext=fits");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> got = read_table("now.tab");
    // Two rows again: for kvt,cal the 1999 file is chosen, although old_001.tab now exists too.
    ASSERT_EQ(got.size(), 9u) << r.out;
    EXPECT_TRUE(got[6].ends_with("|kvt,cal|thru$cal_001.tab|")) << got[6];
}

}  // namespace
