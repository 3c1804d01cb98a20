// Booleans in a text table's Boolean column: a Boolean copied from a binary or FITS table, or
// written by the caller, is spelled the table's own way and reads back as the same truth value;
// a number written into the column keeps its own text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_element.h"
#include "tb_row_copy.h"
#include "tb_table_copy.h"
#include "tbtables.h"

using namespace tbl;

namespace {

// A table of one Boolean column "b" holding true, false, true, and an int column "n".
void write_flags(const std::string& name) {
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    ColumnDescriptor *b = nullptr, *n = nullptr;
    tbcdef1(tp, b, "b", "", "", TY_BOOL, 1);
    tbcdef1(tp, n, "n", "", "", TY_INT, 1);
    tbtcre(tp);
    const bool flags[] = {true, false, true};
    for (int row = 1; row <= 3; ++row) {
        tbeptb(tp, b, row, flags[row - 1]);
        tbepti(tp, n, row, row);
    }
    tbtclo(tp);
}

// The column's truth values and texts (without padding), row by row.
std::string truths(const std::string& name) {
    TableDescriptor* tp = tbtopn(name, READ_ONLY, nullptr);
    ColumnDescriptor* b = nullptr;
    tbcfnd1(tp, "b", b);
    std::string out;
    for (int row = 1; b && row <= tp->nrows; ++row) {
        bool v = false;
        std::string text;
        tbegtb(tp, b, row, v);
        tbegtt(tp, b, row, text, 20);
        text.erase(text.find_last_not_of(' ') + 1);
        text.erase(0, text.find_first_not_of(' '));
        out += (v ? "T:" : "F:") + text + " ";
    }
    tbtclo(tp);
    return out;
}

}  // namespace

TEST(TextBoolean, CopiedBooleansKeepTheirTruthValue) {
    tbtest::TempDir dir;
    for (const std::string source : {"flags.tab", "flags.fits"}) {
        write_flags(dir / source);
        std::string in = dir / source;
        if (source.find(".fits") != std::string::npos) in += "[1]";
        const std::string out = dir / ("from_" + source + ".txt");
        tbtcpy(in, out);
        EXPECT_EQ(truths(out), "T:yes F:no T:yes ") << source;
        // Row by row into a text table made beforehand.
        const std::string rows = dir / ("rows_" + source + ".txt");
        TableDescriptor* itp = tbtopn(in, READ_ONLY, nullptr);
        TableDescriptor* otp = tbtopn(rows, NEW_FILE, nullptr);
        tbpset(otp, TBL_WHTYPE, TBL_TYPE_TEXT);
        ColumnDescriptor *b = nullptr, *n = nullptr;
        tbcdef1(otp, b, "b", "", "", TY_BOOL, 1);
        tbcdef1(otp, n, "n", "", "", TY_INT, 1);
        tbtcre(otp);
        for (int row = 1; row <= 3; ++row) tbrcpy(itp, otp, row, row);
        tbtclo(otp);
        tbtclo(itp);
        EXPECT_EQ(truths(rows), "T:yes F:no T:yes ") << source;
        // And back into a binary table: still true, false, true.
        tbtcpy(out, dir / ("back_" + source + ".tab"));
        EXPECT_EQ(truths(dir / ("back_" + source + ".tab")), "T:yes F:no T:yes ") << source;
    }
}

// Numbers written into a Boolean column keep their own text ("%d", "%.16g"), as in any string
// column; only a Boolean is spelled yes or no.
TEST(TextBoolean, NumbersWrittenIntoTheColumnKeepTheirText) {
    tbtest::TempDir dir;
    const std::string name = dir / "t.txt";
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
    ColumnDescriptor* b = nullptr;
    tbcdef1(tp, b, "b", "", "", TY_BOOL, 1);
    tbtcre(tp);
    tbepts(tp, b, 1, 1);
    tbepti(tp, b, 2, -5);
    tbeptd(tp, b, 3, 1e300);
    tbeptd(tp, b, 4, 2.5);
    tbeptb(tp, b, 5, true);
    tbeptb(tp, b, 6, false);
    tbtclo(tp);
    EXPECT_EQ(truths(name), "F:1 F:-5 F:1e+300 F:2.5 T:yes F:no ");
}
