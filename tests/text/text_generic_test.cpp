// Text tables through the table library's generic open, create, column definition, size and close
// routines: type detection, subtypes, the standard output, and failures that leave files alone.
#include "tb_element.h"
#include "tb_header_params.h"
#include "tbcore.h"
#include "text_fixture.h"

using namespace texttest;

namespace {

// Writes through the generic layer, which extends the table when the row lies past its end and
// converts the text to the column's type.
void put(tbl::TableDescriptor* tp, tbl::ColumnDescriptor* cp, int row, const std::string& value) {
    tbl::tbeptt(tp, cp, row, value);
}

}  // namespace

// The calls have a fixed order: open, choose the type, define columns, create, and only then write
// cells and keywords. The file's text is checked after closing, which is when it is written.
TEST(TextGeneric, CreateWriteAndReopen) {
    TempDir dir;
    const std::string path = dir.file("gen.txt");
    tbl::TableDescriptor* tp = tbl::tbtopn(path, tbl::NEW_FILE, nullptr);
    tbl::tbpset(tp, tbl::TBL_WHTYPE, tbl::TBL_TYPE_TEXT);
    tbl::ColumnDescriptor *name, *flux;
    tbl::tbcdef1(tp, name, "NAME", "", "", -10, 1);
    tbl::tbcdef1(tp, flux, "FLUX", "erg", "%8.2f", tbl::TY_REAL, 1);
    tbl::tbtcre(tp);
    put(tp, name, 1, "vega");
    put(tp, flux, 1, "1.5");
    put(tp, name, 2, "alpha cen");
    tbl::tbhadt(tp, "DATE", "2026-12-17");
    tbl::tbhadd(tp, "EXPTIME", 2.5);
    tbl::tbtclo(tp);
    // The real column is declared as d because text tables keep reals as doubles. "alpha cen" is
    // quoted, since its blank would otherwise split it into two words, and the FLUX cell never
    // written in row 2 appears as INDEF.
    EXPECT_EQ(read_file(path),
              "#c NAME ch*10 %-10s \n#c FLUX d %8.2f erg\n#k DATE = 2026-12-17\n"
              "#k EXPTIME = 2.5                      \n"
              "vega           1.50\n\"alpha cen\"    INDEF\n");

    bool exists = false;
    EXPECT_EQ(tbl::tbttyp(path, exists), tbl::TBL_TYPE_TEXT);
    tp = tbl::tbtopn(path, tbl::READ_ONLY, nullptr);
    EXPECT_EQ(tp->type, tbl::TBL_TYPE_TEXT);
    EXPECT_EQ(tbl::tbpsta(tp, tbl::TBL_SUBTYPE), tbl::TBL_SUBTYPE_EXPLICIT_TEXT);
    EXPECT_EQ(tbl::tbpsta(tp, tbl::TBL_NROWS), 2);
    EXPECT_EQ(tbl::tbpsta(tp, tbl::TBL_NCOLS), 2);
    EXPECT_EQ(tbl::tbpsta(tp, tbl::TBL_NPAR), 2);
    // Keyword names are found whatever their case, as are column names further down.
    EXPECT_EQ(tbl::tbhgtd(tp, "exptime"), 2.5);
    std::string date, cellname;
    tbl::tbhgtt(tp, "DATE", date, 80);
    EXPECT_EQ(date, "2026-12-17");
    tbl::tbegtt(tp, tbl::tbcnum(tp, 1), 2, cellname, 80);
    EXPECT_EQ(cellname, "alpha cen");
    tbl::ColumnDescriptor* cp = nullptr;
    tbl::tbcfnd1(tp, "flux", cp);
    ASSERT_NE(cp, nullptr);
    std::string units;
    tbl::tbcigt(cp, tbl::TBL_COL_UNITS, units, 79);
    EXPECT_EQ(units, "erg");
    // A column defined on a read-only table is refused.
    EXPECT_EQ(error_of([&] { tbl::tbcdef1(tp, cp, "X", "", "", tbl::TY_INT, 1); }).substr(0, 2), "3:");
    tbl::tbtclo(tp);
}

TEST(TextGeneric, SimpleSubtypeChosenBeforeCreation) {
    TempDir dir;
    const std::string path = dir.file("simple.txt");
    write_file(path, "old contents\n");
    tbl::TableDescriptor* tp = tbl::tbtopn(path, tbl::NEW_FILE, nullptr);
    tbl::tbpset(tp, tbl::TBL_WHTYPE, tbl::TBL_TYPE_TEXT);
    // The subtype has to be set before tbtcre.
    tbl::tbpset(tp, tbl::TBL_SUBTYPE, tbl::TBL_SUBTYPE_SIMPLE_TEXT);
    tbl::ColumnDescriptor *c1, *c2;
    tbl::tbcdef1(tp, c1, "c1", "", "%3d", tbl::TY_INT, 1);
    tbl::tbcdef1(tp, c2, "c2", "", "%-4s", -4, 1);
    tbl::tbtcre(tp);
    EXPECT_EQ(read_file(path), "old contents\n");  // the old file stays until the table is written
    put(tp, c1, 1, "7");
    put(tp, c2, 1, "ab");
    tbl::tbtclo(tp);
    // A simple table has no column or keyword lines. Each field is printed in its own format with
    // a blank between them: "  7", a blank, then "ab" padded to 4.
    EXPECT_EQ(read_file(path), "  7 ab  \n");
}

TEST(TextGeneric, StandardOutputTable) {
    tbl::TableDescriptor* tp = tbl::tbtopn("STDOUT", tbl::NEW_FILE, nullptr);
    // The name alone makes this a text table, so no type is set before creation.
    EXPECT_EQ(tp->type, tbl::TBL_TYPE_TEXT);
    tbl::ColumnDescriptor* cp;
    tbl::tbcdef1(tp, cp, "TIME", "", "", -12, 1);
    tbl::tbtcre(tp);
    put(tp, cp, 1, "2026-12-17");
    // Capturing can start this late because the rows stay in memory until tbtclo prints them.
    testing::internal::CaptureStdout();
    tbl::tbtclo(tp);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#c TIME ch*12 %-12s \n2026-12-17  \n");
}

TEST(TextGeneric, FailedOpenLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = dir.file("bad.txt");
    const std::string text = "#k A = 1\n1 2\n3 4 5\n";
    write_file(path, text);
    EXPECT_EQ(error_of([&] { tbl::tbtopn(path, tbl::READ_WRITE, nullptr); }),
              "1: column found in line 3 that was not defined in first row");
    EXPECT_EQ(read_file(path), text);
}

TEST(TextGeneric, GrowthThroughTheTableSpaceChange) {
    TempDir dir;
    const std::string path = dir.file("grow.txt");
    write_file(path, "#c a i\n1\n");
    tbl::TableDescriptor* tp = tbl::tbtopn(path, tbl::READ_WRITE, nullptr);
    tbl::tbtchs(tp, 300, -1, -1, 5000);
    // An explicit request is taken exactly, without the spare rows added when a write forces
    // growth.
    EXPECT_EQ(tp->allrows, 5000);
    // Repeated HISTORY keywords each add a line instead of replacing the last, so 200 of them
    // remain after reopening.
    for (int k = 0; k < 200; ++k) tbl::tbhadt(tp, "HISTORY", "step " + std::to_string(k));
    // Skips from row 1 to row 4000. The rows between count as part of the table, are written as
    // undefined, and read back that way, as row 2 shows below.
    put(tp, tp->columns[0], 4000, "9");
    EXPECT_EQ(tp->nrows, 4000);
    tbl::tbtclo(tp);
    tp = tbl::tbtopn(path, tbl::READ_ONLY, nullptr);
    EXPECT_EQ(tp->nrows, 4000);
    EXPECT_EQ(tp->npar, 200);
    int v = 0;
    tbl::tbzgti(tp, tp->columns[0], 4000, v);
    EXPECT_EQ(v, 9);
    tbl::tbzgti(tp, tp->columns[0], 2, v);
    EXPECT_EQ(v, vos::INDEFI);
    tbl::tbtclo(tp);
}
