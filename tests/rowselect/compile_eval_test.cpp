// Compiled row selectors (candidate rows from folded row-number conditions, the program and its
// jumps, trseval and trsclose) and tables opened through a row selector: row-ordered, text and FITS
// tables show the selected rows, and writes beyond the selection append rows and select them.
#include <cstdlib>

#include "rowselect_fixture.h"

using namespace tbl;
using namespace rowselect_test;

namespace {

// Holds one trsopen result for the length of a scope and hands it to trsclose at the end, also
// when an ASSERT returns early. Pass it by reference: a copy would close the same pointer again.
struct Compiled {
    RowSelectorCode* code = nullptr;
    explicit Compiled(TableDescriptor* tp, const std::string& selector) : code(trsopen(tp, selector)) {}
    ~Compiled() { trsclose(code); }
    // The rows left after the row-number conditions are folded, before any instruction runs.
    std::vector<int> candidates() const { return members(code->rows); }
    // Counts the closing TRS_END too, so a selector that folds away completely has length 1, not
    // 0.
    int length() const { return static_cast<int>(code->code.size()); }
};

// The second table holds the first five rows of the first, so one selector shows how the table's
// length bounds its candidates.
struct Tables : ::testing::Test {
    TempDir dir;
    TableDescriptor* ten = nullptr;
    TableDescriptor* five = nullptr;
    void SetUp() override {
        ten = tbtopn(make_table(dir, ROW_ORDERED, ten_rows(), "ten"), READ_ONLY, nullptr);
        std::vector<Row> rows(ten_rows().begin(), ten_rows().begin() + 5);
        five = tbtopn(make_table(dir, ROW_ORDERED, rows, "five"), READ_ONLY, nullptr);
    }
    void TearDown() override {
        tbtclo(ten);
        tbtclo(five);
    }
};

}  // namespace

TEST_F(Tables, RowConditionsFoldIntoTheCandidateRows) {
    struct FoldCase {
        std::string selector;
        std::vector<int> ten_rows, five_rows;
    };
    // Bounds may be fractional, reversed or outside the table: 1.5:3.5 takes rows 2 and 3, and 9:
    // takes 9 and 10 of ten rows but none of five. A negation is taken within the table, so !(2:9)
    // leaves 1 and 10, or just 1.
    const std::vector<FoldCase> cases = {
        {"row = 3:7", {3, 4, 5, 6, 7}, {3, 4, 5}},
        {"row = 7:3", {3, 4, 5, 6, 7}, {3, 4, 5}},
        {"row = 20:30", {}, {}},
        {"row = 0", {}, {}},
        {"row = 0:3", {1, 2, 3}, {1, 2, 3}},
        {"row = -2:2", {1, 2}, {1, 2}},
        {"row = 2.5", {}, {}},
        {"row = 1.5:3.5", {2, 3}, {2, 3}},
        {"row = :2.5", {1, 2}, {1, 2}},
        {"row = 9:", {9, 10}, {}},
        {"row = 1e300:", {}, {}},
        {"row = INDEF", {}, {}},
        {"row = (1, 5:6)", {1, 5, 6}, {1, 5}},
        {"row = !(2:9)", {1, 10}, {1}},
        {"!row = 2:9", {1, 10}, {1}},
        {"row = 2:9, row = (1, 3, 10)", {3}, {3}},
        {"row = 2:9; (row = 4:)", {4, 5, 6, 7, 8, 9}, {4, 5}},
    };
    for (const FoldCase& c : cases) {
        Compiled on_ten(ten, c.selector), on_five(five, c.selector);
        // Only TRS_END remains, so the candidate rows alone decide the selection.
        EXPECT_EQ(on_ten.length(), 1) << c.selector;
        EXPECT_EQ(on_ten.candidates(), c.ten_rows) << c.selector;
        EXPECT_EQ(on_five.candidates(), c.five_rows) << c.selector;
        EXPECT_EQ(selected(ten, c.selector), c.ten_rows) << c.selector;
    }
    // A negation over a row condition and another condition keeps the row number in the program.
    Compiled kept(ten, "!(row = 1, a = 1)");
    // No set of rows can stand for this negation, because it also depends on a; every row
    // therefore stays a candidate.
    EXPECT_EQ(kept.candidates(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_GT(kept.length(), 1);
    // Rows 1 and 6 have a = 1, but only row 1 also meets the row condition, so it alone drops out.
    EXPECT_EQ(selected(ten, "!(row = 1, a = 1)"), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Inside the program the row number can be compared as text or by mask, which folding refuses.
    // 'abc' equals no row number, so the negation holds everywhere; %2 has its bit in 6 (binary
    // 110) but not in 1, so row 6 drops out.
    EXPECT_EQ(selected(ten, "!(row = '1', a = 1)"), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(selected(ten, "!(row = 'abc', a = 1)"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(selected(ten, "!(row = %2, a = 1)"), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10}));
    // Folded, strings and masks have no meaning for the row number.
    EXPECT_EQ(error_of([&] { selected(ten, "row = 'abc'"); }), "trs_roweval: bad instruction");
    EXPECT_EQ(error_of([&] { selected(ten, "row = %3"); }), "trs_roweval: bad instruction");
    // The AND that lost its row operand must not jump past the condition after it.
    EXPECT_EQ(selected(ten, "row = 1:6, a = 1, x = 100"), std::vector<int>{6});
    // Here the row condition is the second operand of its AND. Rows 1 and 6 pass the first two
    // conditions and x = 1.5 leaves row 1.
    EXPECT_EQ(selected(ten, "a = 1, row = 1:6, x = 1.5"), std::vector<int>{1});
    Compiled mixed(ten, "row = 2:8, a = 2");
    EXPECT_EQ(mixed.candidates(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    // The comparison, its column instruction and TRS_END; the row condition and its AND have left
    // no code.
    EXPECT_EQ(mixed.length(), 3);
}

TEST_F(Tables, ProgramsJumpsAndTheMachine) {
    Compiled both(ten, "a = 1, x = 2");
    // A comparison and a column instruction for each condition, then the AND and the end.
    ASSERT_EQ(both.length(), 6);
    const std::vector<TrsInstruction>& p = both.code->code;
    EXPECT_EQ(p[0].op, TRS_EQ_NUM);
    EXPECT_EQ(p[1].op, TRS_COLUMN);
    EXPECT_EQ(p[1].on_false, 4);  // a false AND needs no second condition
    EXPECT_EQ(p[4].op, TRS_AND);
    EXPECT_EQ(p[5].op, TRS_END);
    Compiled either(ten, "a = (1, 2)");
    // Both comparisons and their OR come before the single column instruction. When the first
    // value matches, the jump to 2 passes over the second comparison and lands on the OR.
    ASSERT_EQ(either.length(), 5);
    EXPECT_EQ(either.code->code[0].on_true, 2);
    EXPECT_EQ(either.code->code[2].op, TRS_OR);
    Compiled negated(ten, "!a = 1");  // the negation moves under the column condition
    ASSERT_EQ(negated.length(), 4);
    EXPECT_EQ(negated.code->code[1].op, TRS_NOT);
    EXPECT_EQ(negated.code->code[2].op, TRS_COLUMN);
    Compiled range(ten, "name = m:a");
    // The bounds are stored in ascending order whatever the spelling, so operand a of the range
    // m:a refers to "a".
    EXPECT_EQ(range.code->values.text[range.code->code[0].a], "a");
    EXPECT_EQ(range.code->code[0].col, ten->columns[3]);

    Compiled sel(ten, "row = 3:7, a = 3");
    EXPECT_TRUE(trseval(ten, 3, sel.code));
    EXPECT_FALSE(trseval(ten, 8, sel.code));  // a = 3 there, but not a candidate
    // Row 4 is a candidate, but its a is undefined.
    EXPECT_FALSE(trseval(ten, 4, sel.code));

    // Built by hand rather than by trsopen. It goes to trsclose only while the magic number is
    // wrong and the call raises an error; with the right number only trscalc sees it.
    RowSelectorCode bogus;
    bogus.magic = 0;
    EXPECT_EQ(error_of([&] { trseval(ten, 1, &bogus); }), "trseval: not pointer to code");
    EXPECT_EQ(error_of([&] { trsclose(&bogus); }), "trsclose: not pointer to code");
    bogus.magic = kTrsMagic;
    bogus.code = {TrsInstruction{99}};
    EXPECT_EQ(error_of([&] { trscalc(ten, 1, &bogus); }), "trscalc: bad instruction");
    // TRS_NOT needs a value on the stack and nothing has pushed one.
    bogus.code = {TrsInstruction{TRS_NOT}, TrsInstruction{TRS_END}};
    EXPECT_EQ(error_of([&] { trscalc(ten, 1, &bogus); }), "trscalc: stack underflow");
    bogus.code = {TrsInstruction{TRS_END}};
    // An empty program yields true, which is what lets a fully folded selector accept its
    // candidates.
    EXPECT_TRUE(trscalc(ten, 1, &bogus));
}

class Views : public ::testing::TestWithParam<Kind> {
protected:
    TempDir dir;
};

TEST_P(Views, ATableOpenedThroughARowSelectorShowsTheSelectedRows) {
    const std::string path = make_table(dir, GetParam(), ten_rows());
    TableDescriptor* tp = tbtopn(path + "[r:a = 1:5, name = m31]", READ_ONLY, nullptr);
    EXPECT_TRUE(tp->row_selector);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 2);
    EXPECT_EQ(view_ids(tp), (std::vector<int>{1, 7}));
    ColumnDescriptor* x = nullptr;
    tbcfnd1(tp, "x", x);
    double value = 0;
    // View row 2 is table row 7, whose x is 12.
    tbegtd(tp, x, 2, value);
    EXPECT_EQ(value, 12);
    int code = 0;
    // The end of a view is its count of selected rows: row 3 is refused although the table has
    // ten.
    EXPECT_EQ(error_of([&] { tbegtd(tp, x, 3, value); }, &code), "input row is beyond EOF");
    EXPECT_EQ(code, 51);
    tbtclo(tp);

    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"row = 3:5", {3, 4, 5}},
        {"x = 12:", {3, 6, 7, 8}},
        {"name = 'M 31'", {2}},
        {"name = caf\xc3\xa9", {4}},
        {"flags = %5", {1, 2, 6, 8, 9}},
        {"a = INDEF", {4, 9}},
        {"!row = 2:9, a = 1", {1}},
        {"3 = -1:2.5, 2 = (1, 2)", {1, 2}},
        {"row = 20", {}},
    };
    for (const auto& [selector, ids] : cases) {
        tp = tbtopn(path + "[r:" + selector + "]", READ_ONLY, nullptr);
        EXPECT_EQ(view_ids(tp), ids) << kind_name(GetParam()) << ": " << selector;
        tbtclo(tp);
    }
    // The selector is compiled while the table is opened, so an unknown column already fails in
    // tbtopn.
    EXPECT_EQ(error_of([&] { tbtopn(path + "[r:zz = 1]", READ_ONLY, nullptr); }),
              selector_error("column not found", "zz = 1"));
    // Column numbers in the row selector count the table's own columns, not the column selector's.
    tp = tbtopn(path + "[r:2 = 1][c:name id]", READ_ONLY, nullptr);
    EXPECT_EQ(tbpsta(tp, TBL_NCOLS), 2);
    ASSERT_NE(tbcnum(tp, 2), nullptr);
    EXPECT_EQ(tbcnum(tp, 2)->name, "id");
    // Rows 1 and 6 have a = 1: the 2 meant the table's second column, although the view's second
    // column is id.
    EXPECT_EQ(view_ids(tp), (std::vector<int>{1, 6}));
    tbtclo(tp);
    // Texts with "]" reach the selector through an include file.
    write_file(dir / "bracket.sel", "name = ('a]b', zeta)");
    tp = tbtopn(path + "[r:@" + (dir / "bracket.sel") + "]", READ_ONLY, nullptr);
    EXPECT_EQ(view_ids(tp), std::vector<int>{8});
    tbtclo(tp);
}

TEST_P(Views, WritesBeyondTheSelectionAppendRowsAndSelectThem) {
    const std::string path = make_table(dir, GetParam(), ten_rows());
    TableDescriptor* tp = tbtopn(path + "[r:row = 3:5]", READ_WRITE, nullptr);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 3);
    ColumnDescriptor* id = nullptr;
    tbcfnd1(tp, "id", id);
    int v = 0;
    tbegti(tp, id, 1, v);
    EXPECT_EQ(v, 3);
    tbepti(tp, id, 2, 40);  // view row 2 is table row 4
    tbepti(tp, id, 5, 120);  // appends table rows 11 and 12
    // Rows 11 and 12 do not satisfy row = 3:5, yet they join the view because they were written
    // through it.
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 5);
    // View row 4 was appended only to reach row 5 and never written, so its id is undefined.
    EXPECT_EQ(view_ids(tp), (std::vector<int>{3, 40, 5, vos::INDEFI, 120}));
    tbtclo(tp);

    // A selection of no rows: writing its row 1 appends one table row and selects it.
    tp = tbtopn(path + "[r:row = 20]", READ_WRITE, nullptr);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 0);
    tbcfnd1(tp, "id", id);
    tbepti(tp, id, 1, 130);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 1);
    EXPECT_EQ(view_ids(tp), std::vector<int>{130});
    tbtclo(tp);

    // Opened without a selector, the table shows where the writes landed: row 4 changed, row 11
    // undefined, 120 in row 12 and 130 in row 13.
    tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(view_ids(tp), (std::vector<int>{1, 2, 3, 40, 5, 6, 7, 8, 9, 10, vos::INDEFI, 120, 130}));
    tbtclo(tp);
    if (GetParam() == FITS) {
        write_file(dir / "check.py",
                   "import sys\nfrom astropy.io import fits\n"
                   "d = fits.open(sys.argv[1])[1].data\n"
                   "assert len(d) == 13, len(d)\n"
                   "assert list(d['id'][:10]) == [1, 2, 3, 40, 5, 6, 7, 8, 9, 10], d['id']\n"
                   "assert d['id'][11] == 120 and d['id'][12] == 130, d['id']\n");
        // An independent reader checks the FITS file, which needs astropy under /usr/bin/python3;
        // a failed assert gives a nonzero exit status. The script counts from 0, so index 10, the
        // undefined row 11, is the one it leaves out.
        EXPECT_EQ(std::system(("/usr/bin/python3 " + (dir / "check.py") + " " + path).c_str()), 0);
    }
}

// GoogleTest accepts only letters, digits and underscores in these name suffixes.
INSTANTIATE_TEST_SUITE_P(AllKinds, Views, ::testing::Values(ROW_ORDERED, TEXT, FITS), [](const auto& info) {
    return std::string(info.param == ROW_ORDERED ? "RowOrdered" : info.param == TEXT ? "Text" : "Fits");
});
