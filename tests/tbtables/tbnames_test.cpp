/*
 * Checks how a table name is split into a file name, an extension given in brackets, and row and
 * column selectors. The full parser is run over tables of accepted and refused names, then the
 * smaller functions for splitting, selector extraction and bracket groups are called directly. The
 * last test feeds the expression inside the brackets straight to its own parser, mainly to settle
 * how overwrite takes a value. Refusals are compared by their exact message.
 */
#include "tb_test_util.h"

using tbtest::expect_error;

namespace {

// The order of the members matters, because the expected results below are written as plain
// initializer lists. An extver or hdu of -1 means that none was given.
struct Parsed {
    std::string file, extname, brackets, rowsel, colsel;
    int extver, hdu, overwrite, count;
};

Parsed parse(const std::string& name) {
    Parsed p{};
    // The value returned is the number of characters used, 0 for a blank name. The limit 255
    // applies to the file and extension texts and 1023 to the selectors.
    p.count =
        tbl::tbnparse(name, p.file, p.extname, p.brackets, 255, p.extver, p.hdu, p.overwrite, p.rowsel, p.colsel, 1023);
    return p;
}

}  // namespace

TEST(TableNames, ParsesFileExtensionAndSelectors) {
    // A bare number before a name is an extension number and one after it is a version, so
    // [3,sci,overwrite] gives hdu 3 and [sci,2] gives extver 2. Keywords may be shortened, as extv
    // and co show. A word that merely starts with a digit, 3sci, is a name. The group [9] after
    // the selectors is kept in the bracket text but leaves hdu at 1.
    struct Case {
        const char* name;
        Parsed want;
    } cases[] = {
        {"", {"", "", "", "", "", -1, -1, 0, 0}},
        {"  \t ", {"", "", "", "", "", -1, -1, 0, 0}},
        {"t.tab", {"t.tab", "", "", "", "", -1, -1, 0, 5}},
        {"t.fits[2]", {"t.fits", "", "[2]", "", "", -1, 2, 0, 9}},
        {"t.fits[0]", {"t.fits", "", "[0]", "", "", -1, 0, 0, 9}},
        {"t.fits[sci,2]", {"t.fits", "sci", "[sci,2]", "", "", 2, -1, 0, 13}},
        {"t.fits[extname=sci][extver=2]", {"t.fits", "sci", "[extname=sci][extver=2]", "", "", 2, -1, 0, 29}},
        {"t.fits[extension=4]", {"t.fits", "", "[extension=4]", "", "", -1, 4, 0, 19}},
        {"t.fits[3,sci,overwrite]", {"t.fits", "sci", "[3,sci,overwrite]", "", "", -1, 3, 1, 23}},
        {"t.fits[sci][r:a>1][c:x,y]", {"t.fits", "sci", "[sci][r:a>1][c:x,y]", "a>1", "x,y", -1, -1, 0, 25}},
        {"t.fits[1][r:a>1][c:x][9]", {"t.fits", "", "[1][r:a>1][c:x][9]", "a>1", "x", -1, 1, 0, 24}},
        {"t.fits[extv=2,sci]", {"t.fits", "sci", "[extv=2,sci]", "", "", 2, -1, 0, 18}},
        {"t.fits[Sci;3]", {"t.fits", "Sci", "[Sci;3]", "", "", 3, -1, 0, 13}},
        {"t.fits[\"my ext\"]", {"t.fits", "my ext", "[\"my ext\"]", "", "", -1, -1, 0, 15}},
        {"t.fits[3sci]", {"t.fits", "3sci", "[3sci]", "", "", -1, -1, 0, 12}},
        {"t.fits[sci,overwrite+]", {"t.fits", "sci", "[sci,overwrite+]", "", "", -1, -1, 1, 22}},
        {"t.fits[sci,overwrite=yes]", {"t.fits", "sci", "[sci,overwrite=yes]", "", "", -1, -1, 1, 25}},
        {"t.fits[sci,overwrite=no]", {"t.fits", "sci", "[sci,overwrite=no]", "", "", -1, -1, 0, 24}},
        {"t.fits[overwrite sci]", {"t.fits", "sci", "[overwrite sci]", "", "", -1, -1, 1, 20}},
        {"dir/x.tab[row:a > 1][column:c1 c2]",
         {"dir/x.tab", "", "[row:a > 1][column:c1 c2]", "a > 1", "c1 c2", -1, -1, 0, 31}},
        {"x.tab[co:b]", {"x.tab", "", "[co:b]", "", "b", -1, -1, 0, 11}},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.name);
        const Parsed& w = c.want;
        EXPECT_EQ(p.file, w.file) << c.name;
        EXPECT_EQ(p.extname, w.extname) << c.name;
        EXPECT_EQ(p.brackets, w.brackets) << c.name;
        EXPECT_EQ(p.rowsel, w.rowsel) << c.name;
        EXPECT_EQ(p.colsel, w.colsel) << c.name;
        EXPECT_EQ(p.extver, w.extver) << c.name;
        EXPECT_EQ(p.hdu, w.hdu) << c.name;
        EXPECT_EQ(p.overwrite, w.overwrite) << c.name;
        EXPECT_EQ(p.count, w.count) << c.name;
    }
}

TEST(TableNames, RefusesBadNamesWithTheirMessages) {
    // Near misses of the accepted forms. [3,sci] fails because a number and a name go together
    // only with overwrite on, a second row selector is not recognised, an upper-case ROW is no
    // selector, and ext could stand for more than one keyword.
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"[1]", "tbnparse:  no file name specified"},
        {"t.fits]", "tbnparse:  unmatched ] in file name"},
        {"t.fits[a", "No closing bracket (t.fits[a)"},
        {"t.fits[extension=0]", "extension number must be positive"},
        {"t.fits[extension=2,extension=3]", "can't specify extension number twice"},
        {"t.fits[extension]", "table name syntax:  [extension=<n>]"},
        {"t.fits[extension=x]", "tbnparse:  can't read extension number"},
        {"t.fits[extname]", "table name syntax:  [extname=<n>]"},
        {"t.fits[extname=]", "tbnparse:  missing EXTNAME string"},
        {"t.fits[extver=x]", "tbnparse:  invalid EXTVER number"},
        {"t.fits[3,sci]", "can't give extension number and EXTNAME or EXTVER"},
        {"t.fits[-1]", "tbnparse:  extension number can't be negative"},
        {"t.fits[extver=2,3]", "tbnparse:  ambiguous number in table name"},
        {"t.tab[r:a>1][row:b<2]", "Unrecognized selector (t.tab[r:a>1][row:b<2])"},
        {"t.fits[ROW:a>1]", "syntax error:  `[ROW:a>1]'"},
        {"t.fits[ext=1]", "`ext=1' is ambiguous"},
        {"t.fits[overwrite=+]", "syntax error:  `[overwrite=+]'"},
        {"t.fits[\"sci]", "tbnparse:  unmatched quote in table name"},
        {"t.fits['a']", "unrecognized character in table name"},
        {"t[a[b]]", "tbnparse:  nested brackets not allowed"},
    };
    // The name is passed as context, so a failure tells which entry of the table it came from.
    for (const Case& c : cases) expect_error([&] { parse(c.name); }, 1, c.message, c.name);
}

TEST(TableNames, LimitsAndShortForms) {
    // The file name may not exceed maxch; the bracket text of tbparse is cut at maxch.
    std::string f, e, b, r, c;
    int extver, hdu, ow;
    expect_error([&] { tbl::tbnparse("abcdefgh.tab", f, e, b, 5, extver, hdu, ow, r, c, 255); }, 1,
                 "tbnparse:  file name is too long");
    std::string file, brackets;
    // The count covers the whole name of 20 characters although the bracket text is cut to four.
    EXPECT_EQ(tbl::tbparse("t.fits[sci,2][r:x>1]", file, brackets, 4, hdu), 20);
    EXPECT_EQ(file, "t.fits");
    EXPECT_EQ(brackets, "[sci");
    EXPECT_EQ(hdu, -1);

    // rdselect keeps the extension groups on the file name.
    std::string fn, rs, cs;
    // The selectors may come in either order; both are taken off the name.
    tbl::rdselect("a.fits[2][c:x][r:y]", fn, rs, cs, 255);
    EXPECT_EQ(fn, "a.fits[2]");
    EXPECT_EQ(rs, "y");
    EXPECT_EQ(cs, "x");
    // An escaped bracket is part of the file name.
    tbl::rdselect("a\\[1].tab", fn, rs, cs, 255);
    EXPECT_EQ(fn, "a\\[1].tab");

    // The position is both input and output. The group opened at 0 closes at 6, because the inner
    // pair is matched first, so the position moves to 7.
    std::size_t pos = 0;
    std::string group;
    EXPECT_EQ(tbl::nextbk("[a[b]c]x", pos, group, 255), 1);
    EXPECT_EQ(group, "a[b]c");
    EXPECT_EQ(pos, 7u);
    // At the x no group starts, so the result is 0 and the text of the previous call is cleared.
    EXPECT_EQ(tbl::nextbk("[a[b]c]x", pos, group, 255), 0);
    EXPECT_EQ(group, "");
}

// The value read after overwrite: a word of the value list (abbreviated), after "=" or not; a
// punctuation mark; the end; or a token that is no value, which turns overwrite on and is read
// again as the next item.
TEST(TableNames, ExtensionExpressionOverwriteValues) {
    // A token that is no value is read again as an item: in "overwrite 3 sci" the 3 becomes the
    // extension number. When overwrite appears twice the last one decides, which lets "3 sci
    // overwrite=no overwrite" pass. A newline ends the expression, so the 7 after it is not read.
    struct Case {
        const char* expression;
        const char* extname;
        int extver, hdu, overwrite;
    } cases[] = {
        {"sci overwrite", "sci", -1, -1, 1},     {"sci overwrite=t", "sci", -1, -1, 1},
        {"sci overwrite y", "sci", -1, -1, 1},   {"sci overwrite=f", "sci", -1, -1, 0},
        {"sci overwrite n", "sci", -1, -1, 0},   {"sci overwrite -", "sci", -1, -1, 0},
        {"overwrite ; sci", "sci", -1, -1, 1},   {"overwrite 3 sci", "sci", -1, 3, 1},
        {"overwrite other", "other", -1, -1, 1}, {"3 sci overwrite=no overwrite", "sci", -1, 3, 1},
        {"sci 2 \n 7", "sci", 2, -1, 0},
    };
    for (const Case& c : cases) {
        // The outputs start with values that no case expects together, so an output the parser
        // forgets to reset is noticed.
        std::string extname = "old";
        int extver = 0, hdu = 0, overwrite = 7;
        tbl::tbnexr(c.expression, extname, 255, extver, hdu, overwrite);
        EXPECT_EQ(extname, c.extname) << c.expression;
        EXPECT_EQ(extver, c.extver) << c.expression;
        EXPECT_EQ(hdu, c.hdu) << c.expression;
        EXPECT_EQ(overwrite, c.overwrite) << c.expression;
    }
    // "=-" is one token: no value follows it, so it is read again as an item, out of place.
    std::string extname;
    int extver, hdu, overwrite;
    expect_error([&] { tbl::tbnexr("sci overwrite=-", extname, 255, extver, hdu, overwrite); }, 1,
                 "syntax error:  `[sci overwrite=-]'", "overwrite=-");
    // With overwrite off, a number and a name together are refused again.
    expect_error([&] { tbl::tbnexr("3 sci overwrite=no", extname, 255, extver, hdu, overwrite); }, 1,
                 "can't give extension number and EXTNAME or EXTVER", "overwrite=no");
}
