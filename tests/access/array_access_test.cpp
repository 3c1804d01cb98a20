// Array cells: counts, overruns refused for every table type, own-type appends, the array family's
// conversions, and the single-element path for every table type.
#include "access_fixture.h"

using namespace tbl;
using namespace access_test;

// Writes and reads runs of array elements, each given by a row, a first element and a count, and
// checks what is stored, returned or refused. The tables come from the fixture or are built
// directly where a test needs a reopened file, and error_of turns a thrown error into its code and
// message, with 0 for none. Here code 1 answers a run, row or element number that cannot be
// served, and code 3 a read-only table. Elements count from 1, so element k of a run starting at f
// lands in got[k - f].
TEST(ArrayAccess, CountsAndOverruns) {
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_FITS}) {
        Table t(type, 1);
        const double v[5] = {1, 2, 3, 4, 5};
        tbaptd(t.tp, t.col[AD], 1, v, 1, 5);
        double got[5] = {0, 0, 0, 0, 0};
        // Five elements are asked for from element 3 of a 5-element cell; only 3, 4 and 5 exist,
        // so the count returned is 3. A read is shortened, while a write that overruns is refused.
        EXPECT_EQ(tbagtd(t.tp, t.col[AD], 1, got, 3, 5), 3) << type;
        EXPECT_EQ(got[0], 3.0);
        EXPECT_EQ(got[2], 5.0);
        EXPECT_EQ(tbagtd(t.tp, t.col[AD], 1, got, 6, 2), 0) << type << " past the cell: 0, never negative";
        std::string msg;
        // Elements 4 to 6 would pass the end of the 5-element cell.
        EXPECT_EQ(error_of([&] { tbaptd(t.tp, t.col[AD], 1, v, 4, 3); }, &msg), 1) << type;
        EXPECT_EQ(msg, "tbaptd:  attempt to put too many elements");
        const std::string s[2] = {"a", "b"};
        // The 8 is the string width; the run is elements 4 and 5 of a 4-element cell.
        EXPECT_EQ(error_of([&] { tbaptt(t.tp, t.col[AT], 1, s, 8, 4, 2); }, &msg), 1) << type;
        EXPECT_EQ(msg, "tbaptt:  attempt to put too many elements");
        EXPECT_EQ(tbagtd(t.tp, t.col[AD], 1, got, 1, 5), 5);
        // A partial write would have put v[0], which is 1, into element 4.
        EXPECT_EQ(got[3], 4.0) << "nothing written by the refused run";
        // Row 0 is an error even though the count of 0 asks for no elements.
        EXPECT_EQ(error_of([&] { tbagtd(t.tp, t.col[AD], 0, got, 1, 0); }, &msg), 1);
        EXPECT_EQ(msg, "tbagtd:  invalid row or element number");
        EXPECT_EQ(error_of([&] { tbapts(t.tp, t.col[AS], 1, nullptr, 0, 1); }, &msg), 1);
        EXPECT_EQ(msg, "tbapts:  invalid row or element number");
        t.tp->readonly = true;
        EXPECT_EQ(error_of([&] { tbaptd(t.tp, t.col[AD], 1, v, 1, 2); }, &msg), 3);
        // Read-only is refused before the run is tested against the cell.
        EXPECT_EQ(error_of([&] { tbaptd(t.tp, t.col[AD], 1, v, 4, 3); }, &msg), 3) << type;
    }
    // Read-only is refused before the table type is: a run into a read-only text or column-ordered
    // table is error 3, like any other write into it.
    for (int type : {TBL_TYPE_TEXT, TBL_TYPE_S_COL}) {
        // The fixture gives these table types no array columns, so a one-column table is written,
        // closed and reopened read-only. The two-element run would also be unservable here, which
        // is why code 3 shows the order of the checks.
        TempDir dir;
        const std::string path = dir.file(type == TBL_TYPE_TEXT ? "t.txt" : "t.tab");
        TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
        tbpset(tp, TBL_WHTYPE, type);
        ColumnDescriptor* cp = nullptr;
        tbcdef1(tp, cp, "d", "", "", TY_DOUBLE, 1);
        tbtcre(tp);
        tbeptd(tp, cp, 1, 1.0);
        tbtclo(tp);
        tp = tbtopn(path, READ_ONLY, nullptr);
        const double v[2] = {1, 2};
        std::string msg;
        EXPECT_EQ(error_of([&] { tbaptd(tp, tbcnum(tp, 1), 1, v, 1, 2); }, &msg), 3) << type;
        EXPECT_EQ(msg, "can't write to table; it's readonly");
        tbtclo(tp);
    }
}

TEST(ArrayAccess, OwnTypeAppendAndConversions) {
    Table t(TBL_TYPE_S_ROW, 1);
    const double two[2] = {7, 8};
    tbaptd(t.tp, t.col[AD], 2, two, 2, 2);  // appends row 2
    EXPECT_EQ(t.tp->nrows, 2);
    double got[5];
    // The run wrote elements 2 and 3 of the new row, so reading 1 to 4 gives undefined, 7, 8,
    // undefined.
    tbagtd(t.tp, t.col[AD], 2, got, 1, 4);
    EXPECT_EQ(got[0], vos::INDEFD);
    EXPECT_EQ(got[1], 7.0);
    EXPECT_EQ(got[3], vos::INDEFD);
    int i = 0;
    tbegti(t.tp, t.col[I], 2, i);
    EXPECT_EQ(i, vos::INDEFI);

    // Rounded to an integer first, 0.3 would become 0 and read as false.
    const double r[2] = {0.3, 1.0e37};
    tbaptd(t.tp, t.col[AR], 1, r, 1, 2);
    bool b[2];
    tbagtb(t.tp, t.col[AR], 1, b, 1, 2);
    EXPECT_TRUE(b[0]) << "0.3 is true without rounding";
    float rv[2];
    tbagtr(t.tp, t.col[AR], 1, rv, 1, 2);
    EXPECT_EQ(rv[1], vos::INDEFR) << "1e37 is beyond the array family's real bound";
    const std::string s[2] = {"2.5", "-2.5"};
    tbaptt(t.tp, t.col[AS], 1, s, 8, 1, 2);
    short sv[2];
    tbagts(t.tp, t.col[AS], 1, sv, 1, 2);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even would
    // give 2 and -2.
    EXPECT_EQ(sv[0], 3);
    EXPECT_EQ(sv[1], -3);
    // The first string fills all 8 characters of the column's width, so it must come back whole
    // with nothing after it to mark its end.
    const std::string full[2] = {"12345678", "abc"};
    tbaptt(t.tp, t.col[AT], 1, full, 20, 2, 2);
    std::string text[3];
    EXPECT_EQ(tbagtt(t.tp, t.col[AT], 1, text, 20, 1, 3), 3);
    EXPECT_EQ(text[0], "");
    EXPECT_EQ(text[1], "12345678");
    EXPECT_EQ(text[2], "abc");
    double dv[1];
    tbagtd(t.tp, t.col[AT], 1, dv, 2, 1);
    EXPECT_EQ(dv[0], 12345678.0);
    // Goes into elements 3 and 4, replacing "abc"; the undefined integer must become the text
    // INDEF, not its digits.
    const int n[2] = {42, vos::INDEFI};
    tbapti(t.tp, t.col[AT], 1, n, 3, 2);
    tbagtt(t.tp, t.col[AT], 1, text, 20, 3, 2);
    EXPECT_EQ(text[0], "42") << "ints into strings with %d";
    EXPECT_EQ(text[1], "INDEF");
}

TEST(ArrayAccess, SingleElementsForEveryTypeAndRunsOnlyWhereServed) {
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_TEXT, TBL_TYPE_FITS}) {
        Table t(type, 1);
        const int v = 17;
        tbapti(t.tp, t.col[I], 1, &v, 1, 1);
        int got = 0;
        EXPECT_EQ(tbagti(t.tp, t.col[I], 1, &got, 1, 1), 1) << type;
        EXPECT_EQ(got, 17);
        EXPECT_EQ(tbagti(t.tp, t.col[I], 1, &got, 1, 0), 0);
    }
    // A run that is not the first element alone is refused where cells hold one element, and for a
    // table type none of the four.
    for (int type : {int{TBL_TYPE_S_COL}, int{TBL_TYPE_TEXT}, 99}) {
        // No table can be created as type 99, so a row-ordered one is built and its type field
        // changed afterwards.
        Table t(type == 99 ? TBL_TYPE_S_ROW : type, 1);
        if (type == 99) t.tp->type = 99;
        int got = 0;
        std::string msg;
        // One element is not enough to be served: it must also be element 1. The string read below
        // starts at 1 but asks for two.
        EXPECT_EQ(error_of([&] { tbagti(t.tp, t.col[I], 1, &got, 2, 1); }, &msg), 1) << type;
        EXPECT_EQ(msg, "can't read an array from this type of table");
        std::string text;
        EXPECT_EQ(error_of([&] { tbagtt(t.tp, t.col[T8], 1, &text, 8, 1, 2); }, &msg), 1) << type;
        EXPECT_EQ(msg, "can't read an array from this type of table");
        EXPECT_EQ(error_of([&] { tbapti(t.tp, t.col[I], 1, &got, 2, 1); }, &msg), 1) << type;
        EXPECT_EQ(msg, "can't write an array to this type of table");
        EXPECT_EQ(t.tp->nrows, 1);
        // Puts the real type back before the fixture's destructor closes the table.
        t.tp->type = type == 99 ? TBL_TYPE_S_ROW : type;
    }
}

// astropy reads the array cells the FITS back end wrote through the array family.
TEST(ArrayAccess, FitsArraysReadByAstropy) {
    Table t(TBL_TYPE_FITS);
    const double v[3] = {1.5, vos::INDEFD, 3.5};
    // The table starts with no rows, so this write creates row 1. It fills elements 2 to 4, which
    // Python sees as a[1] to a[3], and the undefined one must arrive as NaN.
    tbaptd(t.tp, t.col[AD], 1, v, 2, 3);
    const short s[4] = {1, 2, 3, 4};
    tbapts(t.tp, t.col[AS], 1, s, 1, 4);
    // Closed before the script runs, so that it reads a finished file.
    t.close();
    int status = 0;
    std::string out = run_python(t.dir,
                                 "import sys, math\nfrom astropy.io import fits\n"
                                 "d = fits.open(sys.argv[1])[1].data\n"
                                 "a = d['AD'][0]\n"
                                 "assert a[1] == 1.5 and math.isnan(a[2]) and a[3] == 3.5, a\n"
                                 "assert list(d['AS'][0]) == [1, 2, 3, 4], d['AS']\n",
                                 t.path, status);
    EXPECT_EQ(status, 0) << out;
}
