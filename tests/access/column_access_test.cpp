// Column get and put on row-ordered, text and FITS tables: conversions and null flags, row-selector
// runs, extension and errors; the files judged by a reader of the binary format and by astropy.
#include "access_fixture.h"

#include <cmath>

using namespace tbl;
using namespace access_test;

namespace {

const int kTypes[] = {TBL_TYPE_S_ROW, TBL_TYPE_TEXT, TBL_TYPE_FITS};

}  // namespace

// The cells of the row-ordered back end's reading and writing tables that differ from the element
// family, written through the column family and read back by it.
TEST(ColumnAccess, RowOrderedConversionsAndNullFlags) {
    Table t(TBL_TYPE_S_ROW, 3);
    const double d[3] = {1.0e37, vos::INDEFD, -2147483647.0};
    tbcptd(t.tp, t.col[R], d, 1, 3);  // no range test: 1e37 stays a real
    tbcptd(t.tp, t.col[D], d, 1, 3);
    const int i[3] = {40000, -5, vos::INDEFI};
    tbcpti(t.tp, t.col[S], i, 1, 3);  // 40000 is no short
    tbcpti(t.tp, t.col[B], i, 1, 3);
    const std::string s[3] = {"12345678", "yes", ""};
    tbcptt(t.tp, t.col[T8], s, 20, 1, 3);
    const double half[3] = {2.5, -2.5, 0.1};
    tbcptd(t.tp, t.col[I], half, 1, 3);
    tbcptd(t.tp, t.col[T30], half, 1, 3);

    float r[3];
    bool nul[3];
    tbcgtr(t.tp, t.col[R], r, nul, 1, 3);
    EXPECT_EQ(r[0], 1.0e37f);
    EXPECT_FALSE(nul[0]);
    EXPECT_EQ(r[1], vos::INDEFR);
    EXPECT_TRUE(nul[1]);

    int iv[3];
    tbcgti(t.tp, t.col[D], iv, nul, 1, 3);
    EXPECT_EQ(iv[2], -2147483647);
    EXPECT_FALSE(nul[2]) << "a double of -2147483647 is a value";
    tbcgti(t.tp, t.col[I], iv, nul, 1, 3);
    EXPECT_EQ(iv[0], 3);
    EXPECT_EQ(iv[1], -3);

    short sv[3];
    tbcgts(t.tp, t.col[S], sv, nul, 1, 3);
    EXPECT_EQ(sv[0], vos::INDEFS);
    EXPECT_TRUE(nul[0]);
    EXPECT_EQ(sv[1], -5);

    bool bv[3];
    tbcgtb(t.tp, t.col[B], bv, nul, 1, 3);
    EXPECT_TRUE(bv[0] && bv[1]);
    EXPECT_FALSE(bv[2]) << "the undefined int writes false";
    EXPECT_FALSE(nul[2]) << "a Boolean cell is never null";
    tbcgtb(t.tp, t.col[T8], bv, nul, 1, 3);
    EXPECT_FALSE(bv[0]);
    EXPECT_TRUE(nul[0]) << "12345678 reads no Boolean";
    EXPECT_TRUE(bv[1]);
    EXPECT_FALSE(nul[1]);
    EXPECT_TRUE(nul[2]) << "an empty cell";

    double dv[3];
    tbcgtd(t.tp, t.col[T8], dv, nul, 1, 3);
    EXPECT_EQ(dv[0], 12345678.0) << "a full width-8 cell reads whole";
    EXPECT_TRUE(nul[1] && nul[2]);

    std::string text[3];
    tbcgtt(t.tp, t.col[D], text, nul, 40, 1, 3);
    EXPECT_EQ(text[1], "INDEF");
    EXPECT_TRUE(nul[1]);
    tbcgtt(t.tp, t.col[T30], text, nul, 40, 1, 3);
    EXPECT_EQ(text[2], "0.10000000000000001      ") << "doubles into strings with %-25.17g";
    tbcgtt(t.tp, t.col[T8], text, nul, 4, 1, 3);
    EXPECT_EQ(text[0], "1234") << "cut at lenstring";
    EXPECT_TRUE(nul[2]);
}

// A selection with gaps: the column family reads and writes exactly the selected rows, one back-end
// call per run, never past the caller's buffer (ASan checks the bound).
TEST(ColumnAccess, RowSelectorRunsTouchOnlySelectedRows) {
    for (int type : kTypes) {
        Table t(type, 8);
        t.select({2, 3, 6, 7});
        std::vector<int> got(4);
        std::unique_ptr<bool[]> nul(new bool[4]);
        tbcgti(t.tp, t.col[I], got.data(), nul.get(), 1, 4);
        EXPECT_EQ(got, (std::vector<int>{20, 30, 60, 70})) << type;
        const int put[3] = {-3, -6, -7};
        tbcpti(t.tp, t.col[I], put, 2, 4);
        // one past the selection grows the table and the selection once
        const int more[2] = {-8, -9};
        tbcpti(t.tp, t.col[I], more, 4, 5);
        EXPECT_EQ(t.tp->nrows, 9) << type;
        EXPECT_EQ(t.tp->selected_rows, 5) << type;
        t.tp->row_selector = false;
        std::vector<int> all(9);
        std::unique_ptr<bool[]> nul9(new bool[9]);
        tbcgti(t.tp, t.col[I], all.data(), nul9.get(), 1, 9);
        EXPECT_EQ(all, (std::vector<int>{10, 20, -3, 40, 50, -6, -8, 80, -9})) << type;
    }
}

TEST(ColumnAccess, ExtensionAndErrors) {
    for (int type : kTypes) {
        Table t(type, 2);
        const double v[5] = {1, 2, 3, 4, 5};
        tbcptd(t.tp, t.col[D], v, 3, 7);
        EXPECT_EQ(t.tp->nrows, 7) << type;
        double got[7];
        bool nul[7];
        tbcgtd(t.tp, t.col[D], got, nul, 1, 7);
        EXPECT_TRUE(nul[0] && nul[1] && !nul[2]) << type;
        EXPECT_EQ(got[6], 5.0);

        std::string msg;
        EXPECT_EQ(error_of([&] { tbcptd(t.tp, t.col[D], v, 3, 2); }, &msg), 1);
        EXPECT_EQ(msg, "tbcptd:  lastrow is less than firstrow");
        EXPECT_EQ(error_of([&] { tbcgtd(t.tp, t.col[D], got, nul, 0, 2); }, &msg), 1);
        EXPECT_EQ(msg, "row number less than one is invalid");
        EXPECT_EQ(error_of([&] { tbcgtd(t.tp, t.col[D], got, nul, 7, 8); }, &msg), 51);
        t.tp->readonly = true;
        EXPECT_EQ(error_of([&] { tbcptt(t.tp, t.col[T8], nullptr, 8, 1, 1); }, &msg), 3);
        t.tp->readonly = false;
        t.tp->type = 99;
        EXPECT_EQ(error_of([&] { tbcgts(t.tp, t.col[S], nullptr, nullptr, 1, 1); }, &msg), 81);
        EXPECT_EQ(msg, "tbcgts:  table type is messed up");
        t.tp->type = type;
    }
    Table t(TBL_TYPE_S_ROW, 1);
    t.col[D]->datatype = 5;
    double x = 0;
    bool n = false;
    std::string msg;
    EXPECT_EQ(error_of([&] { tbcgtd(t.tp, t.col[D], &x, &n, 1, 1); }, &msg), 82);
    EXPECT_EQ(msg, "tbcgtd:  invalid data type");
    EXPECT_EQ(error_of([&] { tbcptb(t.tp, t.col[D], &n, 1, 1); }, &msg), 82);
    EXPECT_EQ(msg, "tbcptb:  invalid data type");
    t.col[D]->datatype = TY_DOUBLE;
}

// FITS: null flags of the loop over cells, Booleans of logical columns, and astropy reading what the
// column family wrote.
TEST(ColumnAccess, FitsCellsReadByAstropy) {
    Table t(TBL_TYPE_FITS);
    const double d[3] = {2.5, vos::INDEFD, -1.0};
    tbcptd(t.tp, t.col[D], d, 1, 3);
    const bool b[3] = {true, false, true};
    tbcptb(t.tp, t.col[B], b, 1, 3);
    const std::string s[3] = {"alpha", "", "a text longer than eight"};
    tbcptt(t.tp, t.col[T8], s, 30, 1, 3);
    const short sh[3] = {7, vos::INDEFS, -7};
    tbcpts(t.tp, t.col[S], sh, 1, 3);

    double dv[3];
    bool nul[3];
    tbcgtd(t.tp, t.col[D], dv, nul, 1, 3);
    EXPECT_TRUE(!nul[0] && nul[1] && !nul[2]);
    bool bv[3];
    tbcgtb(t.tp, t.col[B], bv, nul, 1, 3);
    EXPECT_TRUE(bv[0] && !bv[1] && bv[2]);
    EXPECT_FALSE(nul[0] || nul[1] || nul[2]);
    tbcgtb(t.tp, t.col[S], bv, nul, 1, 3);  // a numeric column read as Boolean
    EXPECT_TRUE(bv[0] && !bv[1] && bv[2]);
    EXPECT_TRUE(!nul[0] && nul[1] && !nul[2]);
    std::string text[3];
    tbcgtt(t.tp, t.col[T8], text, nul, 30, 1, 3);
    EXPECT_EQ(text[0], "alpha");
    EXPECT_EQ(text[2], "a text l");
    t.close();

    int status = 0;
    std::string out = run_python(t.dir,
                                 "import sys, math\nfrom astropy.io import fits\n"
                                 "d = fits.open(sys.argv[1])[1].data\n"
                                 "assert d['D'][0] == 2.5 and math.isnan(d['D'][1]) and d['D'][2] == -1\n"
                                 "assert list(d['B']) == [True, False, True], d['B']\n"
                                 "assert list(d['T8']) == ['alpha', '', 'a text l'], d['T8']\n"
                                 "assert d['S'][0] == 7 and d['S'][2] == -7\n",
                                 t.path, status);
    EXPECT_EQ(status, 0) << out;
}

// The bytes the row-ordered back end wrote, judged by a reader of the format written here.
TEST(ColumnAccess, RowOrderedBytesByAnIndependentReader) {
    Table t(TBL_TYPE_S_ROW);
    const double d[2] = {0.5, vos::INDEFD};
    tbcptd(t.tp, t.col[D], d, 1, 2);
    tbcptd(t.tp, t.col[T30], d, 1, 2);
    const bool b[2] = {true, false};
    tbcptb(t.tp, t.col[T8], b, 1, 2);
    const std::string s[2] = {"2.7", "x"};
    tbcptt(t.tp, t.col[S], s, 10, 1, 2);
    t.close();
    int status = 0;
    std::string out = run_python(t.dir, kBinaryReader, t.path, status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("D 1 : 0.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("D 2 : 1.6e+38\n"), std::string::npos) << out;
    EXPECT_NE(out.find("T30 2 : INDEF                    \n"), std::string::npos) << out;
    EXPECT_NE(out.find("T8 1 : yes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("T8 2 : no \n"), std::string::npos) << out;
    EXPECT_NE(out.find("S 1 : 3\n"), std::string::npos) << out << "text into a short column rounds";
    EXPECT_NE(out.find("S 2 : -32767\n"), std::string::npos) << out;
}
