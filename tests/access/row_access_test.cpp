// Row get and put: appending through the template, extension, the two double formats of string
// cells, invalid types, and text and FITS tables read column by column.
#include "access_fixture.h"

using namespace tbl;
using namespace access_test;

// The row count climbs 2, 3, 6, 7 as the test runs, and each put picks its row relative to that
// count, so the calls can't be reordered.
TEST(RowAccess, AppendFillsUnnamedCellsFromTheTemplate) {
    Table t(TBL_TYPE_S_ROW, 2);
    ColumnDescriptor* one[1] = {t.col[D]};
    const double v = 4.5;
    tbrptd(t.tp, one, &v, 1, 3);  // appended: every other cell undefined
    EXPECT_EQ(t.tp->nrows, 3);
    ColumnDescriptor* cols[4] = {t.col[D], t.col[I], t.col[B], t.col[T8]};
    std::string text[4];
    bool nul[4];
    tbrgtt(t.tp, cols, text, nul, 40, 4, 3);
    EXPECT_NE(text[0].find("4.5"), std::string::npos) << text[0];
    // An unset Boolean is the odd one out: int and text cells come back null, while B reports not
    // null and reads as "no".
    EXPECT_TRUE(!nul[0] && nul[1] && !nul[2] && nul[3]);
    EXPECT_NE(text[2].find("no"), std::string::npos) << text[2];
    EXPECT_EQ(text[3], "");

    // nrows + 3: two undefined rows, then the written one
    const double w[2] = {0.1, 0.1};
    ColumnDescriptor* strs[2] = {t.col[T30], t.col[D]};
    tbrptd(t.tp, strs, w, 2, 6);
    EXPECT_EQ(t.tp->nrows, 6);
    double dv[6];
    bool dn[6];
    tbcgtd(t.tp, t.col[D], dv, dn, 1, 6);
    // Index is row minus 1: dn[3] and dn[4] are the skipped rows 4 and 5, dn[5] is the written row
    // 6.
    EXPECT_TRUE(dn[3] && dn[4] && !dn[5]);

    // 0.1 into a string cell: "%-25.16g" on an appended row, "%-25.17g" on an existing one
    ColumnDescriptor* s1[1] = {t.col[T30]};
    tbrptd(t.tp, s1, &w[0], 1, 7);
    tbrptd(t.tp, s1, &w[0], 1, 1);
    ColumnDescriptor* same[2] = {t.col[T30], t.col[T30]};
    tbrgtt(t.tp, same, text, nul, 40, 2, 7);
    // Sixteen digits round to 0.1, padded to 25 characters; seventeen expose 0.10000000000000001,
    // 19 characters plus 6 blanks.
    EXPECT_EQ(text[0], "0.1                      ");
    EXPECT_EQ(text[1], text[0]) << "a column named twice fills both slots";
    tbrgtt(t.tp, same, text, nul, 40, 1, 1);
    EXPECT_EQ(text[0], "0.10000000000000001      ");
}

TEST(RowAccess, InvalidTypesAndErrors) {
    Table t(TBL_TYPE_S_ROW, 1);
    t.col[S]->datatype = 0;
    ColumnDescriptor* cols[2] = {t.col[I], t.col[S]};
    const int v[2] = {1, 2};
    std::string msg;
    EXPECT_EQ(error_of([&] { tbrpti(t.tp, cols, v, 2, 2); }, &msg), 82);
    EXPECT_EQ(msg, "tbrpti:  bad data type; table or memory corrupted?");
    EXPECT_EQ(t.tp->nrows, 1) << "an appended row with an invalid column is not written";
    // Row 1 exists, so this put changes cells in place and stops midway, unlike the append above.
    EXPECT_EQ(error_of([&] { tbrpti(t.tp, cols, v, 2, 1); }, &msg), 82);
    int got[2];
    bool nul[2];
    tbegti(t.tp, t.col[I], 1, got[0]);
    EXPECT_EQ(got[0], 1) << "the columns before the invalid one are written";
    EXPECT_EQ(error_of([&] { tbrgti(t.tp, cols, got, nul, 2, 1); }, &msg), 82);
    EXPECT_EQ(msg, "tbrgti:  invalid data type");
    // Restored so that the next two errors can only come from the row number: 0, then 2 in a table
    // still holding one row.
    t.col[S]->datatype = TY_SHORT;
    EXPECT_EQ(error_of([&] { tbrgti(t.tp, cols, got, nul, 2, 0); }, &msg), 1);
    EXPECT_EQ(error_of([&] { tbrgti(t.tp, cols, got, nul, 2, 2); }, &msg), 51);
    t.tp->readonly = true;
    EXPECT_EQ(error_of([&] { tbrpti(t.tp, cols, v, 2, 1); }, &msg), 3);
}

TEST(RowAccess, TextAndFitsTablesColumnByColumn) {
    for (int type : {TBL_TYPE_TEXT, TBL_TYPE_FITS}) {
        Table t(type, 1);
        ColumnDescriptor* cols[3] = {t.col[T8], t.col[D], t.col[B]};
        const std::string in[3] = {"INDEF", "2.25", "yes"};
        tbrptt(t.tp, cols, in, 10, 3, 2);
        EXPECT_EQ(t.tp->nrows, 2);
        std::string text[3];
        bool nul[3];
        tbrgtt(t.tp, cols, text, nul, 40, 3, 2);
        // The word INDEF put into a text column reads back as null.
        EXPECT_TRUE(nul[0]) << type << " INDEF text";
        EXPECT_NE(text[1].find("2.25"), std::string::npos) << type << text[1];
        bool b[3];
        // The list starts at B, so its value and flag land in slot 0, replacing the true flag T8
        // left there.
        tbrgtb(t.tp, cols + 2, b, nul, 1, 2);
        EXPECT_TRUE(b[0]) << type;
        EXPECT_FALSE(nul[0]) << type;
        // numcols 0 reads nothing; writes only set the modified flag
        tbrgtt(t.tp, cols, text, nul, 10, 0, 1);
        // Cleared because the append above may have set it; only the empty put can turn it on
        // again.
        t.tp->modified = false;
        tbrptt(t.tp, cols, in, 10, 0, 1);
        EXPECT_TRUE(t.tp->modified) << type;
    }
}
