// Column lists opened through table names on row-ordered, column-ordered, text and FITS tables: which columns the
// view presents and in what order, alone and with selected rows, and the errors of the list.
#include <gtest/gtest.h>

#include "colselect_fixture.h"

using namespace tbl;
using namespace colsel_test;

namespace {

// Table row r's value of a column, as make_table wrote it (flux: its first element).
double value_of(const std::string& column, int r) {
    if (column == "wave") return 10.0 * r;
    if (column == "flux") return r + 0.5;
    if (column == "flux_err") return r / 10.0;
    if (column == "f*x") return 100.0 * r;
    if (column == "F*") return 1000.0 * r;
    return r;
}

struct ListCase {
    const char* list;
    const char* expected;  // the view's names, or "error <code>: <message>"
};

const ListCase kListCases[] = {
    {"flux wave", "flux wave"},
    {"flux, flux", "flux"},  // a repeated column is selected once
    {"FLUX,wave,,Flux", "flux wave"},  // names compare in lower case
    {"! flux", "wave flux_err f*x F* id"},
    {"~flux,id", "wave flux_err f*x F*"},  // ~ as !, and the token ends at the ~
    {"!", ""},  // ! alone selects nothing
    {" ", "wave flux flux_err f*x F* id"},  // a blank list: every column
    {"'f*x'", "f*x"},  // quoted: literal, no wildcard
    {"\"F*\" wave", "F* wave"},
    {"f*", "flux flux_err f*x F*"},  // table order, case folded
    {"f\\*", "F*"},  // escaped star: the plain name f*
    {"F?x", "f*x"},
    {"[fw]*", "wave flux flux_err f*x F*"},
    {"*_err flux", "flux_err flux"},
    {"id f* wave", "id flux flux_err f*x F* wave"},
    {"flux_err !", "flux_err"},  // ! after a name cancels the inversion
    {"! flux !", "flux"},
    {"! nosuch", "wave flux flux_err f*x F* id"},
    {"nosuch", ""},  // only unknown names: nothing selected
    {"nosuch id", "id"},
    {"#wave id", "id"},  // # begins a comment only in list files
    {"id(1) wave(*)", "id wave"},  // sections of scalar columns
    {"id(1),wave(1:1:1)", "id wave"},
    {"{", "error 1: Syntax error in wildcard pattern (^{$)"},
    {"id w[z-a]*", "error 1: Syntax error in wildcard pattern (^w[z-a]?*$)"},
    {"wave(2)", "error 1: Syntax error in array section"},
    {"wave(1,1)", "error 1: Dimension of section does not match column"},
    {"wave(1)x", "error 1: Dimension of section does not match column"},
    {"wave(1", "error 1: Syntax error in array section"},
    {"nosuch(7:1) id", "id"},  // an unknown name's section is not read
};

class ColumnLists : public ::testing::TestWithParam<Kind> {};

// Every case on the table of this kind, without and then with a row selector (table rows 2 and 3).
TEST_P(ColumnLists, SelectTheNamedColumnsInListOrder) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, GetParam());
    for (bool rows : {false, true}) {
        for (const ListCase& c : kListCases) {
            const std::string expected = c.expected;
            const std::string name = path + (rows ? "[r:row = 2:3]" : "") + "[c:" + c.list + "]";
            const std::string context = std::string(kind_name(GetParam())) + (rows ? " with rows " : " ") + name;
            if (expected.rfind("error", 0) == 0) {
                EXPECT_EQ(open_error(name), expected) << context;
                continue;
            }
            TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
            EXPECT_TRUE(tp->column_selector) << context;
            EXPECT_EQ(joined(view(tp)), expected) << context;
            const int ncols = tbpsta(tp, TBL_NCOLS);
            EXPECT_EQ(tbcnum(tp, 0), nullptr) << context;
            EXPECT_EQ(tbcnum(tp, ncols + 1), nullptr) << context;
            // Every column is still found by name; only the selected ones have a selector entry.
            for (const std::string& col : kColumns) {
                ColumnDescriptor* cp = nullptr;
                tbcfnd1(tp, col, cp);
                ASSERT_NE(cp, nullptr) << context << " " << col;
                const bool selected = (" " + expected + " ").find(" " + col + " ") != std::string::npos;
                EXPECT_EQ(tbcdes(tp, cp) != nullptr, selected) << context << " " << col;
                if (selected) { EXPECT_EQ(tcscolumn(tbcdes(tp, cp)), cp) << context; }
            }
            // Cells of the view: selected columns, selected rows.
            const int nrows = tbpsta(tp, TBL_NROWS);
            EXPECT_EQ(nrows, rows ? 2 : kRows) << context;
            for (int k = 1; k <= ncols; ++k)
                for (int r = 1; r <= nrows; ++r) {
                    double v = 0;
                    tbegtd(tp, tbcnum(tp, k), r, v);
                    EXPECT_DOUBLE_EQ(v, value_of(tbcnum(tp, k)->name, rows ? r + 1 : r)) << context;
                }
            tbtclo(tp);
        }
    }
}

// The row selector is evaluated before the column selector is in effect: the columns it names, by
// name or by number, are the table's own, selected or not.
TEST_P(ColumnLists, RowSelectorsSeeEveryColumn) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, GetParam());
    for (const std::string rows : {"6 = 2:3", "id = 2:3", "flux_err = 0.15:"}) {
        const std::string name = path + "[r:" + rows + "][c:wave]";
        TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
        EXPECT_EQ(joined(view(tp)), "wave") << name;
        ASSERT_EQ(tbpsta(tp, TBL_NROWS), 2) << name;
        double v = 0;
        tbegtd(tp, tbcnum(tp, 1), 1, v);
        EXPECT_EQ(v, 20) << name;
        tbtclo(tp);
    }
    // Both groups fail cleanly, whichever is at fault.
    EXPECT_NE(open_error(path + "[r:7 = 1][c:wave]").find("column not found"), std::string::npos);
    EXPECT_EQ(open_error(path + "[r:id = 1][c:wave(2)]"), "error 1: Syntax error in array section");
}

// Without a selector group, or with an empty one, the table presents all its columns.
TEST_P(ColumnLists, AnEmptySelectorIsNone) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, GetParam());
    for (const std::string& name : {path, path + "[c:]"}) {
        TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
        EXPECT_FALSE(tp->column_selector);
        EXPECT_EQ(joined(view(tp)), joined(kColumns));
        EXPECT_EQ(tbcdes(tp, tbcnum(tp, 1)), nullptr);
        tbtclo(tp);
    }
}

// List files: # comments, nesting, the limit on nesting, and files that cannot be read.
TEST_P(ColumnLists, ListFilesAreReadInPlaceOfTheirName) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, GetParam());
    tbtest::write_file(dir / "inner.lis", "id\n# wave\n");
    tbtest::write_file(dir / "cols.lis", "# columns wanted\nflux_err, 'f*x' #wave\n  @" + (dir / "inner.lis") + "\n");
    tbtest::write_file(dir / "comments.lis", "# nothing but\n#comments\n");
    tbtest::write_file(dir / "self.lis", "id @" + (dir / "self.lis") + "\n");
    tbtest::write_file(dir / "deep.lis", "id\n");
    for (int level = 5; level >= 1; --level)  // nest5 includes nest4 ... nest1 includes deep.lis
        tbtest::write_file(dir / ("nest" + std::to_string(level) + ".lis"),
                           "@" + (level == 1 ? dir / "deep.lis" : dir / ("nest" + std::to_string(level - 1) + ".lis")));
    tbtest::write_file(dir / "nest6.lis", "@" + (dir / "nest5.lis"));
    tbtest::write_file(dir / "nest7.lis", "@" + (dir / "nest6.lis"));
    const struct {
        std::string list, expected;
    } cases[] = {
        {"wave @" + (dir / "cols.lis") + " flux", "wave flux_err f*x id flux"},
        {"! @" + (dir / "cols.lis"), "wave flux F*"},
        {"@" + (dir / "comments.lis"), joined(kColumns)},  // no name read: every column
        {"f*x @" + (dir / "cols.lis"), "flux f*x flux_err id"},  // unquoted, f*x is a pattern
        {"@" + (dir / "nest6.lis"), "id"},  // the list text and 7 files
        {"@" + (dir / "nest7.lis"), "error 1: Column list has too many nested files"},
        {"@" + (dir / "self.lis"), "error 1: Column list has too many nested files"},
    };
    for (const auto& c : cases) {
        const std::string name = path + "[c:" + c.list + "]";
        if (c.expected.rfind("error", 0) == 0) {
            EXPECT_EQ(open_error(name), c.expected) << c.list;
            continue;
        }
        TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
        EXPECT_EQ(joined(view(tp)), c.expected) << c.list;
        tbtclo(tp);
    }
    // A missing file raises the runtime's open error; a directory or a standard stream is no list.
    EXPECT_EQ(open_error(path + "[c:@" + (dir / "missing.lis") + "]").rfind("error 1: Cannot open file (", 0), 0u);
    EXPECT_EQ(open_error(path + "[c:@" + dir.path + "]"),
              "error 1: Cannot open file (" + dir.path + "): not a regular file");
    EXPECT_EQ(open_error(path + "[c:id @STDIN]"), "error 1: Cannot open file (STDIN): not a regular file");
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ColumnLists, ::testing::Values(Kind::row, Kind::col, Kind::text, Kind::fits),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

}  // namespace
