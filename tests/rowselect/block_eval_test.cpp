// Block evaluation (trsrows) against the per-cell path (trseval row by row) on a table of every
// column type with undefined cells, NaN, values beyond the integer range and texts with blanks,
// long enough that candidate runs cross block boundaries, on row-ordered, text and FITS tables:
// every selector must select the same rows both ways, or raise the same error.
#include <cmath>
#include <limits>

#include "rowselect_fixture.h"

using namespace tbl;
using namespace rowselect_test;

namespace {

constexpr int kRows = 9000;

// Doubles with every mantissa byte in use (0.1 and the double after 2) among them; 14 values, so
// that each falls on rows of every position in a group of four.
const double kNumbers[] = {1, 2, -1, 0, 2.5, 7, 5, 1e30, -3.75, 13, 3, 4e9, 0.1, 2.0000000000000004};
constexpr int kNumberCount = static_cast<int>(std::size(kNumbers));
const char* const kTexts[] = {"m31", "M 31", "  m   31 ", "abc", "12", "", "zeta", "2.5", "caf\xc3\xa9", "INDEF", "b"};

// The value of column c in row r: a number from the list, or undefined.
bool undefined_at(int r, int c) { return (r * 5 + c) % 11 == 0; }
double number_at(int r, int c) { return kNumbers[(r * 9 + c * 3) % kNumberCount]; }
std::string text_at(int r) { return kTexts[(r * 3) % 11]; }

// little: a row-ordered table written in little-endian byte order, as on a host of that order.
std::string make_all_types(const TempDir& dir, Kind kind, bool little = false) {
    if (kind == TEXT) {
        std::string path = dir / "all.txt";
        std::string text = "#c s s\n#c r r\n#c d d\n#c i i\n#c t ch*12\n";
        for (int r = 1; r <= kRows; ++r) {
            auto num = [&](int c, bool whole) {
                if (undefined_at(r, c)) return std::string("INDEF");
                double v = number_at(r, c);
                if (whole) v = std::trunc(v);
                if (c == 0 && std::fabs(v) > 32767) v = 9;
                if (c == 3 && std::fabs(v) > 2147483647.0) v = 11;
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", v);
                return std::string(buf);
            };
            text += num(0, true) + " " + num(1, false) + " " + num(2, false) + " " + num(3, true) + " '" + text_at(r) +
                    "'\n";
        }
        write_file(path, text);
        return path;
    }
    std::string path = dir / (kind == FITS ? "all.fits" : little ? "little.tab" : "all.tab");
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *s, *rc, *d, *i, *t, *b;
    tbcdef1(tp, s, "s", "", "", TY_SHORT, 1);
    tbcdef1(tp, rc, "r", "", "", TY_REAL, 1);
    tbcdef1(tp, d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, i, "i", "", "", TY_INT, 1);
    tbcdef1(tp, t, "t", "", "", -12, 1);
    tbcdef1(tp, b, "b", "", "", TY_BOOL, 1);
    tbtcre(tp);
    if (little) {
        // The column records again in that order; the size record follows at close.
        tp->little_endian = true;
        for (ColumnDescriptor* cp : {s, rc, d, i, t, b}) tbcwcd(tp, cp);
    }
    for (int r = 1; r <= kRows; ++r) {
        if (undefined_at(r, 0)) tbepts(tp, s, r, vos::INDEFS);
        else tbepts(tp, s, r, static_cast<short>(std::fabs(number_at(r, 0)) > 32767 ? 9 : number_at(r, 0)));
        tbeptr(tp, rc, r, undefined_at(r, 1) ? vos::INDEFR : static_cast<float>(number_at(r, 1)));
        // Some doubles are NaN, some undefined.
        const double dv = r % 13 == 0 ? std::numeric_limits<double>::quiet_NaN() : number_at(r, 2);
        tbeptd(tp, d, r, undefined_at(r, 2) ? vos::INDEFD : dv);
        const double iv = number_at(r, 3);
        tbepti(tp, i, r, undefined_at(r, 3) ? vos::INDEFI : std::fabs(iv) > 2147483647.0 ? 11 : static_cast<int>(iv));
        tbeptt(tp, t, r, text_at(r));
        tbeptb(tp, b, r, r % 3 == 0);
    }
    tbtclo(tp);
    return path;
}

std::vector<std::string> selectors(bool has_bool) {
    std::vector<std::string> out;
    std::vector<std::string> cols = {"s", "r", "d", "i", "t"};
    if (has_bool) cols.push_back("b");
    const char* terms[] = {"1",
                           ":2",
                           "2:",
                           "-1:3",
                           "%5",
                           "%1",
                           "%0",
                           "%-1",
                           "INDEF",
                           "INDEF:",
                           "'1'",
                           "'INDEF'",
                           "a:z",
                           ":'2.5'",
                           "!(0:)",
                           "(1, 7, 2.5)",
                           "'m 31'",
                           "m31:n",
                           "1e30",
                           "%4000000000",
                           "0.1",
                           "2.0000000000000004",
                           "2:2.0000000000000004",
                           ":0.1"};
    for (const std::string& c : cols)
        for (const char* t : terms) out.push_back(c + " = " + t);
    const char* mixed[] = {
        "s = 1:, r = :3; d = %2",
        "row = 4090:4100, i = 1:",
        "row = (1:100, 4000:5000, 8190:8200), !t = m31",
        "!(row = 4000:4200, s = 1)",
        "t = ('M 31', abc), d = 2.5:, !(i = %1)",
        "(s = 1, r = 1); (d = 1, i = 1)",
        "!(s = 5:), !(t = :m)",
        "i = 1, (d = 2, (r = 3, (s = 4, (t = m31, (i = 2, d = 1)))))",
        "row = 8193:, i = (1, 2, 3)",
        "row = 0:4096, row = 4096:8192, t = ''",
        "1 = 1:2, 4 = 7",
    };
    for (const char* m : mixed) out.push_back(m);
    return out;
}

class BlockEvaluation : public ::testing::TestWithParam<Kind> {
protected:
    TempDir dir;
};

// Every selector selects the same rows through trsrows as through trseval row by row.
void expect_same_rows(TableDescriptor* tp, Kind kind, const std::string& what) {
    ASSERT_EQ(tbpsta(tp, TBL_NROWS), kRows);
    int nonempty = 0;
    for (const std::string& sel : selectors(kind != TEXT)) {
        std::vector<int> block, cell;
        const std::string block_error = error_of([&] { block = selected(tp, sel); });
        const std::string cell_error = error_of([&] { cell = selected_cell_by_cell(tp, sel); });
        EXPECT_EQ(block_error, cell_error) << what << " [" << sel << "]";
        EXPECT_TRUE(block == cell) << what << " [" << sel << "]: " << block.size() << " rows block by block, "
                                   << cell.size() << " cell by cell";
        EXPECT_EQ(block_error, "") << what << " [" << sel << "]";
        nonempty += !block.empty() && static_cast<int>(block.size()) < kRows;
    }
    // The cases are not trivial: most select some rows but not all.
    EXPECT_GT(nonempty, 70);
}

TEST_P(BlockEvaluation, SelectsTheRowsOfThePerCellPath) {
    const Kind kind = GetParam();
    TableDescriptor* tp = tbtopn(make_all_types(dir, kind), READ_ONLY, nullptr);
    expect_same_rows(tp, kind, kind_name(kind));
    tbtclo(tp);
}

// Cells tested straight from the stored bytes follow the file's byte order.
TEST(BlockEvaluationByteOrder, ALittleEndianRowOrderedTableSelectsTheRowsOfThePerCellPath) {
    TempDir dir;
    TableDescriptor* tp = tbtopn(make_all_types(dir, ROW_ORDERED, true), READ_ONLY, nullptr);
    ASSERT_TRUE(tp->little_endian);
    expect_same_rows(tp, ROW_ORDERED, "little-endian row-ordered");
    tbtclo(tp);
}

// A view opened through a row selector reads its rows by selected row number: a selector over the
// view counts those.
TEST_P(BlockEvaluation, ASelectorOverAViewCountsTheViewsRows) {
    const Kind kind = GetParam();
    const std::string path = make_all_types(dir, kind);
    TableDescriptor* tp = tbtopn(path + "[r:row = 3000:7000, i = 0:]", READ_ONLY, nullptr);
    const std::string sel = "row = 2000:3000, t = m31:zz, s = %1";
    std::vector<int> block, cell;
    block = selected(tp, sel);
    cell = selected_cell_by_cell(tp, sel);
    EXPECT_FALSE(block.empty());
    EXPECT_TRUE(block == cell);
    tbtclo(tp);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, BlockEvaluation, ::testing::Values(ROW_ORDERED, TEXT, FITS), [](const auto& info) {
    return std::string(info.param == ROW_ORDERED ? "RowOrdered" : info.param == TEXT ? "Text" : "Fits");
});

}  // namespace
