// Row edits on every table type: deletion, shifts, nulls, undefined cells and exchanges, checked
// after the table was closed and opened again; row-ordered bytes read back from the file itself.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_element.h"
#include "tb_row_edit.h"
#include "tbtables.h"

using namespace tbl;
using tbtest::expect_error;
using tbtest::TempDir;

namespace {

constexpr int U = vos::INDEFI;  // an undefined int cell in the expected values

std::string table_name(const TempDir& dir, int type) {
    switch (type) {
    case TBL_TYPE_TEXT: return dir / "t.txt";
    case TBL_TYPE_FITS: return dir / "t.fits";
    default: return dir / "t.tab";
    }
}

// A table of n rows with an int column "a" holding the row number, a double column "d" holding
// the row number / 4 and a string column "s" holding "r<row>"; allrows, when given, is the
// allocation a column-ordered table is created with.
std::string make_table(const TempDir& dir, int type, int n, int allrows = 0) {
    std::string name = table_name(dir, type);
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    if (type == TBL_TYPE_TEXT) {
        tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
        tbpset(tp, TBL_SUBTYPE, TBL_SUBTYPE_EXPLICIT_TEXT);
    }
    if (type == TBL_TYPE_S_COL) tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    if (allrows > 0) tbpset(tp, TBL_ALLROWS, allrows);
    ColumnDescriptor *a, *d, *s;
    tbcdef1(tp, a, "a", "", "", TY_INT, 1);
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -12, 1);
    tbtcre(tp);
    for (int r = 1; r <= n; ++r) {
        tbepti(tp, a, r, r);
        tbeptd(tp, d, r, r / 4.0);
        tbeptt(tp, s, r, "r" + std::to_string(r));
    }
    tbtclo(tp);
    return name;
}

struct Snapshot {
    int nrows = 0;
    std::vector<int> a;
    std::vector<double> d;
    std::vector<std::string> s;
};

Snapshot snapshot(const std::string& name) {
    Snapshot out;
    TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
    ColumnDescriptor *a, *d, *s;
    tbcfnd1(tp, "a", a);
    tbcfnd1(tp, "d", d);
    tbcfnd1(tp, "s", s);
    out.nrows = tp->nrows;
    for (int r = 1; r <= tp->nrows; ++r) {
        int iv;
        double dv;
        std::string sv;
        tbegti(tp, a, r, iv);
        tbegtd(tp, d, r, dv);
        tbegtt(tp, s, r, sv, 20);
        out.a.push_back(iv);
        out.d.push_back(dv);
        out.s.push_back(sv);
    }
    tbtclo(tp);
    return out;
}

// Checks that the table holds rows whose "a" is `expected` (U: an undefined row, every column).
void expect_rows(const std::string& name, const std::vector<int>& expected, const std::string& what) {
    Snapshot got = snapshot(name);
    ASSERT_EQ(got.nrows, static_cast<int>(expected.size())) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got.a[i], expected[i]) << what << " row " << i + 1;
        if (expected[i] == U) {
            EXPECT_EQ(got.d[i], vos::INDEFD) << what << " row " << i + 1;
            EXPECT_EQ(got.s[i], "") << what << " row " << i + 1;
        } else {
            EXPECT_EQ(got.d[i], expected[i] / 4.0) << what << " row " << i + 1;
            EXPECT_EQ(got.s[i], "r" + std::to_string(expected[i])) << what << " row " << i + 1;
        }
    }
}

std::vector<int> seq(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

enum Op { DEL, SHIFT, NLL };
struct EditCase {
    const char* what;
    int nrows;
    Op op;
    int x, y;
    std::vector<int> expected;
};

const std::vector<EditCase>& edit_cases() {
    static const std::vector<EditCase> cases = {
        {"delete 3-5 of 10", 10, DEL, 3, 5, cat(seq(1, 2), seq(6, 10))},
        {"delete 8-20 of 10", 10, DEL, 8, 20, seq(1, 7)},
        {"delete 12-15 of 10", 10, DEL, 12, 15, seq(1, 10)},
        {"delete 1-1 of 1", 1, DEL, 1, 1, {}},
        {"shift row 3 by -2", 10, SHIFT, 3, -2, cat(seq(1, 2), seq(5, 10))},
        {"shift row 9 by -5", 10, SHIFT, 9, -5, seq(1, 8)},
        {"shift row 1 by -2147483647", 10, SHIFT, 1, -2147483647, {}},
        {"shift row 3 of 5 by +2", 5, SHIFT, 3, 2, {1, 2, 3, 4, 3, 4, 5}},
        {"shift row 3 of 5 by +10", 5, SHIFT, 3, 10, cat(cat(seq(1, 5), std::vector<int>(7, U)), seq(3, 5))},
        {"shift row 11 of 10 by +3", 10, SHIFT, 11, 3, seq(1, 10)},
        {"shift row 11 of 10 by -3", 10, SHIFT, 11, -3, seq(1, 10)},
        {"null rows 0-3", 10, NLL, 0, 3, cat({U, U, U}, seq(4, 10))},
        {"null rows 12-15", 10, NLL, 12, 15, seq(1, 10)},
        {"null rows 9-40", 10, NLL, 9, 40, cat(seq(1, 8), {U, U})},
    };
    return cases;
}

class RowEdits : public ::testing::TestWithParam<int> {};

TEST_P(RowEdits, DeleteShiftAndNullTablesOfCases) {
    for (const EditCase& c : edit_cases()) {
        TempDir dir;
        std::string name = make_table(dir, GetParam(), c.nrows);
        TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
        if (c.op == DEL) tbrdel(tp, c.x, c.y);
        else if (c.op == SHIFT) tbrsft(tp, c.x, c.y);
        else tbrnll(tp, c.x, c.y);
        EXPECT_EQ(tp->nrows, static_cast<int>(c.expected.size())) << c.what;
        tbtclo(tp);
        expect_rows(name, c.expected, c.what);
    }
}

TEST_P(RowEdits, ErrorsAndReadOnlyRefusalsLeaveTheFileAsItWas) {
    TempDir dir;
    std::string name = make_table(dir, GetParam(), 5);
    const std::string before = tbtest::read_file(name);
    TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
    ColumnDescriptor* a = tbcnum(tp, 1);
    expect_error([&] { tbrdel(tp, 1, 2); }, ERR_READONLY, "", "tbrdel");
    expect_error([&] { tbrsft(tp, 1, -1); }, ERR_READONLY, "", "tbrsft");
    expect_error([&] { tbrnll(tp, 1, 2); }, ERR_READONLY, "", "tbrnll");
    expect_error([&] { tbrswp(tp, 1, 2); }, ERR_READONLY, "", "tbrswp");
    expect_error([&] { tbrudf(tp, &a, 1, 1); }, ERR_READONLY, "tbrudf:  can't delete entries in readonly table");
    tbrsft(tp, 1, 0);  // a shift of 0 is no edit
    tbtclo(tp);
    EXPECT_EQ(tbtest::read_file(name), before);

    tp = tbtopn(name, READ_WRITE, nullptr);
    expect_error([&] { tbrdel(tp, 0, 2); }, ERR_GENERAL, "tbrdel:  Row number less than one is invalid.");
    expect_error([&] { tbrnll(tp, 5, 3); }, ERR_GENERAL, "tbrnll:  lastrow is less than firstrow");
    expect_error([&] { tbrsft(tp, 0, 1); }, ERR_GENERAL, "row number less than one is invalid");
    expect_error([&] { tbrsft(tp, 1, 2147483647); }, ERR_GENERAL, "", "shift beyond the int range");
    expect_error([&] { tbrudf(tp, &a, 1, 0); }, ERR_GENERAL, "tbrudf:  row number must be > 0");
    tbrdel(tp, 4, 2);  // lastrow < firstrow: nothing
    tbtclo(tp);
    expect_rows(name, seq(1, 5), "after refused edits");
}

// A row set on the descriptor stands for a row selector.
void select_rows(TableDescriptor* tp, const std::vector<int>& rows) {
    int lo = 0, hi = 0;
    tp->rowset = rstcre(lo, hi);
    for (int r : rows) rstadl(tp->rowset, r);
    tp->row_selector = true;
    tp->selected_rows = rstnem(tp->rowset);
}

TEST_P(RowEdits, UnderARowSelector) {
    {  // the selection is the last 4 rows: deleting selected 2-4 removes the last 3 rows
        TempDir dir;
        std::string name = make_table(dir, GetParam(), 10);
        TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
        select_rows(tp, {7, 8, 9, 10});
        expect_error([&] { tbrdel(tp, 2, 3); }, ERR_GENERAL,
                     "Can't delete rows in the middle of a table that uses a row selector.");
        expect_error([&] { tbrsft(tp, 2, 1); }, ERR_GENERAL,
                     "Can't shift rows in a table with row selector in effect.");
        tbrsft(tp, 2, 0);
        tbrdel(tp, 2, 4);
        EXPECT_EQ(tp->nrows, 7);
        EXPECT_EQ(tp->selected_rows, 1);  // the deleted rows left the selection
        int r = 0;
        expect_error([&] { tbsirow(tp, 2, r); }, ERR_BEYOND_EOF, "");
        tbtclo(tp);
        expect_rows(name, seq(1, 7), "selected delete");
    }
    {  // selected rows 3 and 4 are table rows 7 and 9: row 8 and 10 are not selected
        TempDir dir;
        std::string name = make_table(dir, GetParam(), 10);
        TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
        select_rows(tp, {1, 2, 7, 9});
        expect_error([&] { tbrdel(tp, 3, 4); }, ERR_GENERAL,
                     "tbrdel:  Range of rows to delete includes non-selected rows.");
        // Nulling selected rows 2-9 touches the selected rows 2, 7 and 9 only.
        tbrnll(tp, 2, 9);
        tbtclo(tp);
        expect_rows(name, {1, U, 3, 4, 5, 6, U, 8, U, 10}, "selected null");
    }
}

TEST_P(RowEdits, UndefineCellsAndExtendWithTbrudf) {
    TempDir dir;
    std::string name = make_table(dir, GetParam(), 4);
    TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
    ColumnDescriptor* cols[2] = {tbcnum(tp, 1), tbcnum(tp, 3)};
    tbrudf(tp, cols, 2, 2);
    tbrudf(tp, cols, 2, 6);  // two rows past the end: the table grows, every new cell undefined
    EXPECT_EQ(tp->nrows, 6);
    ColumnDescriptor* none[1] = {nullptr};
    expect_error([&] { tbrudf(tp, none, 1, 1); }, ERR_GENERAL, "tbrudf:  column pointer is null");
    tbtclo(tp);
    Snapshot s = snapshot(name);
    ASSERT_EQ(s.nrows, 6);
    EXPECT_EQ(s.a[1], U);
    EXPECT_EQ(s.s[1], "");
    EXPECT_EQ(s.d[1], 0.5);  // the column not listed keeps its value
    for (int r = 4; r < 6; ++r) {
        EXPECT_EQ(s.a[r], U);
        EXPECT_EQ(s.d[r], vos::INDEFD);
    }
}

TEST_P(RowEdits, ExchangeRowsMovesEveryColumn) {
    TempDir dir;
    std::string name = make_table(dir, GetParam(), 5);
    TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
    tbrswp(tp, 1, 3);
    tbrswp(tp, 2, 2);
    tbrswp(tp, 7, 4);  // past the end: the table grows to 7 rows first
    EXPECT_EQ(tp->nrows, 7);
    tbtclo(tp);
    expect_rows(name, {3, 2, 1, U, 5, U, 4}, "swaps");
}

// A descriptor whose type is none of the four is refused with error 81 and the routine's own
// message before anything changes.
TEST(RowEditTypes, AnUnknownTableTypeIsRefusedByEveryEdit) {
    struct Case {
        const char* message;
        std::function<void(TableDescriptor*)> edit;
    };
    const std::vector<Case> cases = {
        {"tbrsft:  table type is messed up", [](TableDescriptor* tp) { tbrsft(tp, 2, 1); }},
        {"tbrnll:  table type is messed up", [](TableDescriptor* tp) { tbrnll(tp, 2, 3); }},
        {"tbrudf:  table type is messed up",
         [](TableDescriptor* tp) {
             ColumnDescriptor* cols[1] = {tbcnum(tp, 1)};
             tbrudf(tp, cols, 1, 2);
         }},
        {"tbrswp:  table type is messed up", [](TableDescriptor* tp) { tbrswp(tp, 1, 2); }},
        {"tbrdel:  invalid table type",
         [](TableDescriptor* tp) {
             select_rows(tp, {4, 5});
             tbrdel(tp, 1, 2);
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string name = make_table(dir, TBL_TYPE_S_ROW, 5);
        TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
        tp->type = 99;
        expect_error([&] { c.edit(tp); }, ERR_TABLE_TYPE, c.message);
        EXPECT_EQ(tp->nrows, 5) << c.message;
        tp->type = TBL_TYPE_S_ROW;
        tbtclo(tp);
        expect_rows(name, seq(1, 5), c.message);
    }
}

// A shift that starts past the last row moves nothing, but the column-ordered and text tables
// grow their allocation to hold the rows it reaches (the column-ordered growth rule: 1.2 times the
// row, plus 100).
TEST(RowShift, PastTheLastRowStillGrowsTheAllocation) {
    struct Case {
        int type;
        int allrows;
        int row, shift;
        int expected_allrows;
    };
    const std::vector<Case> cases = {
        {TBL_TYPE_S_COL, 10, 8, 10, 120},  // room for row 17
        {TBL_TYPE_S_COL, 10, 8, -3, 10},  // an upward shift needs no room
        {TBL_TYPE_TEXT, 0, 0, 10, 0},  // row and allocation from the table as opened
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string name = make_table(dir, c.type, 5, c.allrows);
        TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
        const int allrows = tp->allrows;
        const int row = c.row > 0 ? c.row : allrows + 3;
        const int expected = c.expected_allrows > 0 ? c.expected_allrows : row + c.shift - 1;
        if (c.allrows > 0) { EXPECT_EQ(allrows, c.allrows); }
        tbrsft(tp, row, c.shift);
        EXPECT_EQ(tp->nrows, 5);
        EXPECT_EQ(tp->allrows, expected) << "row " << row << " shift " << c.shift;
        tbtclo(tp);
        expect_rows(name, seq(1, 5), "after the shift past the end");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, RowEdits,
                         ::testing::Values(static_cast<int>(TBL_TYPE_S_ROW), static_cast<int>(TBL_TYPE_S_COL),
                                           static_cast<int>(TBL_TYPE_TEXT), static_cast<int>(TBL_TYPE_FITS)),
                         [](const auto& info) {
                             return info.param == TBL_TYPE_S_ROW   ? std::string("RowOrdered")
                                    : info.param == TBL_TYPE_S_COL ? std::string("ColumnOrdered")
                                    : info.param == TBL_TYPE_TEXT  ? std::string("Text")
                                                                   : std::string("Fits");
                         });

}  // namespace
