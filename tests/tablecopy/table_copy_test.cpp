// Copying, renaming and deleting whole tables: copies onto the input's own file refused with the
// file unchanged, raw copies byte for byte, copies between types keeping every value (FITS read
// back by astropy), FITS extensions deleted and named, and selector names refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../fits/fits_fixture.h"
#include "../tbtables/tb_test_util.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_table_copy.h"
#include "tbtables.h"

using namespace tbl;
using tbtest::expect_error;
using tbtest::read_file;

namespace {

// Three rows of (int i, double d, string s[10], real r, short h, bool b); row 2 undefined throughout.
void fill(const std::string& name, int subtype = 0, int type = 0) {
    // The type and the columns are set on the descriptor before tbtcre makes the table; the header
    // keyword and the cells follow it.
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    // A text subtype goes together with the text table type. With subtype and type both 0 neither
    // is set, and the same code serves x.tab and f.fits by name alone.
    if (subtype) {
        tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
        tbpset(tp, TBL_SUBTYPE, subtype);
    }
    if (type) tbpset(tp, TBL_WHTYPE, type);
    ColumnDescriptor *i, *d, *s, *r, *h, *b;
    tbcdef1(tp, i, "i", "m", "", TY_INT, 1);
    // Seventeen significant digits bring any double back exactly, so 0.1 and 1e300 can pass
    // through a text table and still compare equal.
    tbcdef1(tp, d, "d", "", "%25.17g", TY_DOUBLE, 1);
    // A string type is given as its negated length.
    tbcdef1(tp, s, "s", "", "", -10, 1);
    tbcdef1(tp, r, "r", "", "", TY_REAL, 1);
    tbcdef1(tp, h, "h", "", "", TY_SHORT, 1);
    tbcdef1(tp, b, "b", "", "", TY_BOOL, 1);
    tbtcre(tp);
    tbhadt(tp, "origin", "copy test");
    tbepti(tp, i, 1, 7);
    tbeptd(tp, d, 1, 0.1);
    tbeptt(tp, s, 1, "seven");
    tbeptr(tp, r, 1, 2.5f);
    tbepts(tp, h, 1, -3);
    tbeptb(tp, b, 1, true);
    // Row 2 is skipped: writing row 3 extends the table past it, which gives every copy undefined
    // cells to carry.
    tbepti(tp, i, 3, -9);
    tbeptd(tp, d, 3, 1e300);
    tbeptt(tp, s, 3, "nine");
    tbeptr(tp, r, 3, -0.125f);
    tbepts(tp, h, 3, 300);
    tbeptb(tp, b, 3, false);
    tbtclo(tp);
}

// The values of a table as text, one line per row, undefined numbers as INDEF.
std::string dump(const std::string& name) {
    TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
    // The row count leads the text, so a copy that drops or adds a row differs at once.
    std::string out = std::to_string(tp->nrows) + " rows\n";
    for (int row = 1; row <= tp->nrows; ++row) {
        // Columns are looked up by name in a fixed order, and one that is missing leaves a mark
        // such as "h? " in the text instead of stopping the dump.
        for (const char* col : {"i", "d", "s", "r", "h", "b"}) {
            ColumnDescriptor* cp = nullptr;
            tbcfnd1(tp, col, cp);
            if (!cp) {
                out += std::string(col) + "? ";
                continue;
            }
            std::string text;
            double v;
            // Both getters run on every cell, but only one result is used: the text for s, the
            // number for the rest.
            tbegtd(tp, cp, row, v);
            tbegtt(tp, cp, row, text, 30);
            if (std::string(col) == "s") out += "[" + text + "] ";
            else out += (v == vos::INDEFD ? std::string("INDEF") : std::to_string(v)) + " ";
        }
        out += "\n";
    }
    std::string origin;
    // Including the keyword makes each comparison cover the header as well as the cells.
    tbhgtt(tp, "origin", origin, 80);
    out += "origin=" + origin + "\n";
    tbtclo(tp);
    return out;
}

TEST(TableCopy, OntoItselfIsRefusedAndTheFileStays) {
    tbtest::TempDir dir;
    fill(dir / "x.tab");
    fill(dir / "t.txt", TBL_SUBTYPE_EXPLICIT_TEXT);
    fill(dir / "f.fits");
    // The link is a second name for the same file, so comparing the two names as strings is not
    // enough to refuse the copy.
    std::filesystem::create_symlink(dir / "x.tab", dir / "link.tab");
    const std::string x = read_file(dir / "x.tab"), t = read_file(dir / "t.txt"), f = read_file(dir / "f.fits");
    struct Case {
        std::string in, out;
    };
    // An extension may be left off either name, and in the FITS pair the overwrite option would
    // replace the very extension being read.
    const std::vector<Case> cases = {
        {dir / "x.tab", dir / "x.tab"}, {dir / "x.tab", dir / "x"},
        {dir / "x", dir / "x.tab"},     {dir / "x.tab", dir / "link.tab"},
        {dir / "t.txt", dir / "t.txt"}, {dir / "f.fits[1]", dir / "f.fits[1,overwrite]"},
    };
    for (const Case& c : cases) {
        // Copy and rename get the same pairs, so a refusal present in only one of them fails here.
        expect_error([&] { tbtcpy(c.in, c.out); }, ERR_GENERAL, "", "copy " + c.in + " -> " + c.out);
        expect_error([&] { tbtren(c.in, c.out); }, ERR_GENERAL, "", "rename " + c.in + " -> " + c.out);
    }
    // The files are compared once, after all attempts, against the bytes read before the first.
    // Using == inside EXPECT_TRUE keeps a failure from printing whole binary files.
    EXPECT_TRUE(read_file(dir / "x.tab") == x);
    EXPECT_TRUE(read_file(dir / "t.txt") == t);
    EXPECT_TRUE(read_file(dir / "f.fits") == f);
}

TEST(TableCopy, SameTypeCopiesAreTheFilesBytes) {
    tbtest::TempDir dir;
    fill(dir / "x.tab");
    fill(dir / "t.txt", TBL_SUBTYPE_EXPLICIT_TEXT);
    tbtcpy(dir / "x.tab", dir / "y");  // the default extension is added
    // Equal bytes cover what dump leaves out, such as units, print formats and the layout of the
    // file.
    EXPECT_TRUE(read_file(dir / "y.tab") == read_file(dir / "x.tab"));
    tbtcpy(dir / "t.txt", dir / "u.txt");
    EXPECT_TRUE(read_file(dir / "u.txt") == read_file(dir / "t.txt"));
}

TEST(TableCopy, EveryTypeToEveryTypeKeepsTheValues) {
    tbtest::TempDir dir;
    fill(dir / "src.tab");
    const std::string expected = dump(dir / "src.tab");
    // Starting from src.tab, the six steps go through each ordered pair of different types once:
    // tab to text, text to FITS, FITS to tab, tab to FITS, FITS to text, text to tab.
    const std::vector<std::string> chain = {"a.txt", "b.fits", "c.tab", "d.fits", "e.txt", "f.tab"};
    std::string from = dir / "src.tab";
    for (const std::string& step : chain) {
        tbtcpy(from, dir / step);
        std::string to = dir / step;
        // The copy is given the bare file name, but reading needs the extension number: the table
        // is extension 1, after the primary header.
        if (step.find(".fits") != std::string::npos) to += "[1]";
        // Each step reads the previous output yet is compared with the first table, so small
        // losses cannot add up unnoticed.
        EXPECT_EQ(dump(to), expected) << from << " -> " << step;
        from = to;
    }
}

TEST(TableCopy, ColumnOrderedTablesCopyToEveryType) {
    tbtest::TempDir dir;
    fill(dir / "col.tab", 0, TBL_TYPE_S_COL);
    const std::string expected = dump(dir / "col.tab");
    // A new .tab output is row-ordered, whatever the input's type.
    tbtcpy(dir / "col.tab", dir / "row.tab");
    bool exists = false;
    EXPECT_EQ(tbttyp(dir / "row.tab", exists), TBL_TYPE_S_ROW);
    EXPECT_EQ(dump(dir / "row.tab"), expected);
    for (const char* out : {"c.txt", "c.fits"}) {
        tbtcpy(dir / "col.tab", dir / out);
        std::string to = dir / out;
        if (to.find(".fits") != std::string::npos) to += "[1]";
        EXPECT_EQ(dump(to), expected) << out;
    }
    // Back into a new column-ordered table through a copy of its layout.
    TableDescriptor* tmpl = tbtopn(dir / "col.tab", READ_ONLY, nullptr);
    // NEW_COPY takes the layout from tmpl, which stays open until tp is closed. No tbtcre follows,
    // because only the inherited type is checked.
    TableDescriptor* tp = tbtopn(dir / "back.tab", NEW_COPY, tmpl);
    EXPECT_EQ(tp->type, TBL_TYPE_S_COL);
    tbtclo(tp);
    tbtclo(tmpl);
}

TEST(TableCopy, FitsOutputsAreNamedAfterTheInputAndReadByAstropy) {
    fits_test::TempDir dir;
    fill(dir.file("obs,overwrite.tab"));  // a name that would be syntax inside brackets
    tbtcpy(dir.file("obs,overwrite.tab"), dir.file("out.fits"));
    // An empty table copies too.
    TableDescriptor* tp = tbtopn(dir.file("empty.tab"), NEW_FILE, nullptr);
    ColumnDescriptor* c;
    tbcdef1(tp, c, "c", "", "", TY_DOUBLE, 1);
    tbtcre(tp);
    tbtclo(tp);
    // A second copy to the same FITS name adds an extension and keeps the first, so the script
    // finds this table at h[2].
    tbtcpy(dir.file("empty.tab"), dir.file("out.fits"));
    // The raw string is closed before the path and reopened after it, which puts the path between
    // the Python quotes.
    std::string out = fits_test::python(dir, R"(
h = fits.open(')" + dir.file("out.fits") + R"(')
d = h[1].data
print(h[1].header['EXTNAME'], h[1].header.get('TNULL1'), d['i'].tolist(), [x.strip() for x in d['s']], d['d'][0])
print(h[2].header['EXTNAME'], h[2].header['NAXIS2'])
)");
    // The undefined int of row 2 must equal the declared TNULL1, or astropy would see an ordinary
    // number. Python prints the shortest text that identifies a double, so 0.1 means the value is
    // exact.
    EXPECT_EQ(out, "obs,overwrite.tab -2147483647 [7, -2147483647, -9] ['seven', '', 'nine'] 0.1\nempty.tab 0\n");
    EXPECT_EQ(fits_test::fitsverify_problems(dir.file("out.fits")), "");
}

TEST(TableDelete, ExtensionsFilesAndRefusals) {
    fits_test::TempDir dir;
    fill(dir.file("x.tab"));
    // The bracketed word becomes the extension's name, which later tells which of the two survived
    // the delete.
    tbtcpy(dir.file("x.tab"), dir.file("f.fits[first]"));
    tbtcpy(dir.file("x.tab"), dir.file("f.fits[second]"));
    const std::string x = read_file(dir.file("x.tab"));
    expect_error([&] { tbtdel(dir.file("f.fits")); }, ERR_GENERAL,
                 "can't delete entire FITS file `" + dir.file("f.fits") + "'; specify extension");
    expect_error([&] { tbtdel("  "); }, ERR_GENERAL, "name of table to delete is blank");
    // A row or column selector names part of a table, while delete and rename act on the whole of
    // it, so such names must be refused.
    expect_error([&] { tbtdel(dir.file("x.tab[r:i = 7]")); }, ERR_GENERAL, "");
    expect_error([&] { tbtdel(dir.file("x.tab[c:i]")); }, ERR_GENERAL, "");
    expect_error([&] { tbtren(dir.file("x.tab[c:i]"), dir.file("y.tab")); }, ERR_GENERAL, "");
    expect_error([&] { tbtren(dir.file("f.fits"), dir.file("g.fits")); }, ERR_GENERAL, "");
    // A refused rename must leave no output behind and, as the next checks show, must not touch
    // its input.
    EXPECT_FALSE(std::filesystem::exists(dir.file("y.tab")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("g.fits")));
    EXPECT_TRUE(read_file(dir.file("x.tab")) == x);

    tbtdel(dir.file("f.fits[1]"));
    std::string out = fits_test::python(dir, R"(
h = fits.open(')" + dir.file("f.fits") + R"(')
print(len(h), h[1].header['EXTNAME'])
)");
    // The length counts the primary header, so 2 means one table is left; the second extension has
    // moved up to number 1.
    EXPECT_EQ(out, "2 second\n");
    tbtren(dir.file("x.tab"), dir.file("z.tab"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.tab")));
    EXPECT_TRUE(read_file(dir.file("z.tab")) == x);
    // Delete adds the default extension too: "z" removes z.tab.
    tbtdel(dir.file("z"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("z.tab")));
}

TEST(TableCopy, ToTheStandardOutputWritesNoFile) {
    tbtest::TempDir dir;
    fill(dir / "x.tab");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working directory belongs to the whole process. Moving into the temporary directory
    // makes a stray file named STDOUT land there, and the old directory must be restored for later
    // tests.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    testing::internal::CaptureStdout();
    tbtcpy("x.tab", "STDOUT");
    std::string printed = testing::internal::GetCapturedStdout();
    // This name is relative, so it has to be checked before the directory is changed back.
    EXPECT_FALSE(std::filesystem::exists("STDOUT"));
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(printed.find("seven"), std::string::npos) << printed;
}

}  // namespace
