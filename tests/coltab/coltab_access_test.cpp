// Column and row access on column-ordered tables through the generic families: the conversion
// cells where these families differ, null flags, whole columns in pieces, errors; on big- and
// little-endian files, with the blocks judged by the independent reader.
#include "coltab_fixture.h"

#include "tb_access.h"

#include <memory>

using namespace tbl;
using namespace coltest;
using tbtest::expect_error;

namespace {

// Columns i int, d double, s short, r real, b bool, t string of 8, u string of 4; allrows 10.
struct Wide {
    TableDescriptor* tp;
    ColumnDescriptor *i, *d, *s, *r, *b, *t, *u;
};

Wide make_wide(const tbtest::TempDir& dir, const std::string& path, bool little) {
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor* cp;
    const std::pair<const char*, int> cols[] = {{"i", TY_INT},  {"d", TY_DOUBLE}, {"s", TY_SHORT}, {"r", TY_REAL},
                                                {"b", TY_BOOL}, {"t", -8},        {"u", -4}};
    for (auto [name, type] : cols) tbcdef1(tp, cp, name, "", "", type, 1);
    tbpset(tp, TBL_ALLROWS, 10);
    tbtcre(tp);
    if (little) {
        tbtclo(tp);
        run_python(dir, kSwapper, path);
        tp = tbtopn(path, READ_WRITE, nullptr);
        EXPECT_TRUE(tp->little_endian);
    }
    return {tp,
            column_at(tp, 1),
            column_at(tp, 2),
            column_at(tp, 3),
            column_at(tp, 4),
            column_at(tp, 5),
            column_at(tp, 6),
            column_at(tp, 7)};
}

}  // namespace

TEST(ColumnOrderedAccess, ColumnFamilyConversionsAndNullFlags) {
    tbtest::TempDir dir;
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        Wide w = make_wide(dir, dir / (little ? "le.tab" : "be.tab"), little);
        bool nul[4];

        // Doubles: a stored 1.6e38 reads as the in-memory undefined value, flagged; writing 1.6e38
        // itself stores the undefined value.
        const double dv[3] = {1.5, 1.6e38, vos::INDEFD};
        tbcptd(w.tp, w.d, dv, 1, 3);
        double dout[3];
        tbcgtd(w.tp, w.d, dout, nul, 1, 3);
        EXPECT_EQ(dout[0], 1.5);
        EXPECT_FALSE(nul[0]);
        EXPECT_EQ(dout[1], vos::INDEFD);
        EXPECT_TRUE(nul[1]);
        EXPECT_EQ(dout[2], vos::INDEFD);
        EXPECT_TRUE(nul[2]);

        // A real column read as int rounds halves away from zero; 3e9 is beyond an int.
        const float rv[3] = {2.5f, -2.5f, 3.0e9f};
        tbcptr(w.tp, w.r, rv, 1, 3);
        int iout[3];
        tbcgti(w.tp, w.r, iout, nul, 1, 3);
        EXPECT_EQ(iout[0], 3);
        EXPECT_EQ(iout[1], -3);
        EXPECT_EQ(iout[2], vos::INDEFI);
        EXPECT_TRUE(nul[2]);
        EXPECT_FALSE(nul[0]);

        // Text cells read as Booleans and doubles.
        const std::string tv[4] = {"yes", "maybe", "", "INDEF"};
        tbcptt(w.tp, w.t, tv, 20, 1, 4);
        bool bout[4];
        tbcgtb(w.tp, w.t, bout, nul, 1, 3);
        EXPECT_TRUE(bout[0]);
        EXPECT_FALSE(nul[0]);
        EXPECT_FALSE(bout[1]);
        EXPECT_TRUE(nul[1]);
        EXPECT_FALSE(bout[2]);
        EXPECT_TRUE(nul[2]);
        tbcgtd(w.tp, w.t, dout, nul, 4, 4);
        EXPECT_EQ(dout[0], vos::INDEFD);
        EXPECT_TRUE(nul[0]);

        // Ints into a short column: undefined and out of range both store -32767.
        const int iv[3] = {-2147483647, 40000, -32767};
        tbcpti(w.tp, w.s, iv, 1, 3);
        short sout[3];
        tbcgts(w.tp, w.s, sout, nul, 1, 2);
        EXPECT_EQ(sout[0], vos::INDEFS);
        EXPECT_EQ(sout[1], vos::INDEFS);
        EXPECT_TRUE(nul[0] && nul[1]);

        // An undefined double printed into a string of width 8: "INDEF" and three blanks, no end.
        const double undef[1] = {vos::INDEFD};
        tbcptd(w.tp, w.t, undef, 5, 5);
        std::string text[1];
        tbcgtt(w.tp, w.t, text, nul, 20, 5, 5);
        EXPECT_EQ(text[0], "INDEF   ");
        EXPECT_FALSE(nul[0]);

        // A full string cell of width 4 has no terminator; read as a double it is no number.
        const std::string full[1] = {"abcd"};
        tbcptt(w.tp, w.u, full, 10, 1, 1);
        tbcgtt(w.tp, w.u, text, nul, 10, 1, 1);
        EXPECT_EQ(text[0], "abcd");
        tbcgtt(w.tp, w.u, text, nul, 2, 1, 1);
        EXPECT_EQ(text[0], "ab");
        tbcgtd(w.tp, w.u, dout, nul, 1, 1);
        EXPECT_EQ(dout[0], vos::INDEFD);
        EXPECT_TRUE(nul[0]);

        // Booleans from doubles: a magnitude of 0.5 or more is true, 3e9 included.
        const double bd[4] = {0.5, 0.49, 3.0e9, -0.5};
        tbcptd(w.tp, w.b, bd, 1, 4);
        tbcgtb(w.tp, w.b, bout, nul, 1, 4);
        EXPECT_TRUE(bout[0]);
        EXPECT_FALSE(bout[1]);
        EXPECT_TRUE(bout[2]);
        EXPECT_TRUE(bout[3]);

        // An int of -32767 is a value when a column of ints is read as shorts.
        const int minus[1] = {-32767};
        tbcpti(w.tp, w.i, minus, 1, 1);
        tbcgts(w.tp, w.i, sout, nul, 1, 1);
        EXPECT_EQ(sout[0], -32767);
        EXPECT_FALSE(nul[0]);

        // Writing past the last row extends the table, growing the file beyond allrows.
        std::vector<double> many(30);
        for (int k = 0; k < 30; ++k) many[k] = k;
        tbcptd(w.tp, w.d, many.data(), 1, 30);
        EXPECT_EQ(w.tp->nrows, 30);
        EXPECT_EQ(w.tp->allrows, 136);
        tbcgtd(w.tp, w.d, dout, nul, 29, 30);
        EXPECT_EQ(dout[1], 29.0);

        // A column of an invalid type is refused with the generic routine's name.
        ColumnDescriptor bad = *w.i;
        bad.datatype = 5;
        expect_error([&] { tbcgtd(w.tp, &bad, dout, nul, 1, 1); }, 82, "tbcgtd:  invalid data type");
        expect_error([&] { tbcpti(w.tp, &bad, iv, 1, 1); }, 82, "tbcpti:  invalid data type");
        tbtclo(w.tp);

        const std::string out = read_layout(dir, dir / (little ? "le.tab" : "be.tab"), little);
        EXPECT_NE(out.find("block u abcd,U*135\n"), std::string::npos) << out;
        EXPECT_NE(out.find("block s U*136\n"), std::string::npos) << out;
        EXPECT_NE(out.find("block b 1,0,1*2,0*132\n"), std::string::npos) << out;
    }
}

TEST(ColumnOrderedAccess, RowFamilyDiffersInNamedCells) {
    tbtest::TempDir dir;
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        Wide w = make_wide(dir, dir / (little ? "le.tab" : "be.tab"), little);
        bool nul[3];

        // An int of -32767 read as a short through the row family is flagged.
        ColumnDescriptor* is[2] = {w.i, w.s};
        const int iv[2] = {-32767, 5};
        tbrpti(w.tp, is, iv, 2, 1);
        short sv[2];
        tbrgts(w.tp, is, sv, nul, 2, 1);
        EXPECT_EQ(sv[0], -32767);
        EXPECT_TRUE(nul[0]);
        EXPECT_EQ(sv[1], 5);
        EXPECT_FALSE(nul[1]);

        // Beyond the int range a double or real is false in a Boolean cell through the row family,
        // true through the column family.
        ColumnDescriptor* bcol[1] = {w.b};
        const double big[1] = {3.0e9};
        tbrptd(w.tp, bcol, big, 1, 2);
        tbcptd(w.tp, w.b, big, 3, 3);
        const float edge[1] = {2147483648.0f};
        tbrptr(w.tp, bcol, edge, 1, 4);
        bool bv[3];
        tbcgtb(w.tp, w.b, bv, nul, 2, 4);
        EXPECT_FALSE(bv[0]);
        EXPECT_TRUE(bv[1]);
        EXPECT_FALSE(bv[2]);

        // A stored double undefined value and the text "INDEF", read as doubles.
        ColumnDescriptor* dt[2] = {w.d, w.t};
        const std::string texts[2] = {"INDEF", "INDEF"};
        tbrptt(w.tp, dt, texts, 10, 2, 5);
        double dv[2];
        tbrgtd(w.tp, dt, dv, nul, 2, 5);
        EXPECT_EQ(dv[0], vos::INDEFD);
        EXPECT_EQ(dv[1], vos::INDEFD);
        EXPECT_TRUE(nul[0] && nul[1]);

        // Numbers printed into string cells with the put formats.
        ColumnDescriptor* tcol[1] = {w.t};
        const double pi[1] = {3.25};
        tbrptd(w.tp, tcol, pi, 1, 6);
        std::string text[2];
        tbrgtt(w.tp, tcol, text, nul, 30, 1, 6);
        EXPECT_EQ(text[0], "3.25    ");

        // No columns: nothing.  An invalid column in the middle stops after the ones before it.
        tbrpti(w.tp, is, iv, 0, 7);
        ColumnDescriptor bad = *w.s;
        bad.datatype = 5;
        ColumnDescriptor* mixed[3] = {w.i, &bad, w.s};
        const int vals[3] = {11, 12, 13};
        expect_error([&] { tbrpti(w.tp, mixed, vals, 3, 7); }, 82, "tbrpti:  invalid data type");
        expect_error([&] { tbrgti(w.tp, mixed, const_cast<int*>(vals), nul, 3, 7); }, 82, "tbrgti:  invalid data type");
        int got[2];
        tbrgti(w.tp, is, got, nul, 2, 7);
        EXPECT_EQ(got[0], 11);
        EXPECT_EQ(got[1], vos::INDEFI);
        EXPECT_TRUE(nul[1]);
        tbtclo(w.tp);

        const std::string out = read_layout(dir, dir / (little ? "le.tab" : "be.tab"), little);
        EXPECT_NE(out.find("block i -32767,U*5,11,U*3\n"), std::string::npos) << out;
        EXPECT_NE(out.find("block b 0*2,1,0*7\n"), std::string::npos) << out;
    }
}

TEST(ColumnOrderedAccess, WholeColumnsInPiecesOfManyRows) {
    // More rows than one transfer holds, every type, the first row other than 1.
    tbtest::TempDir dir;
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        Wide w = make_wide(dir, dir / (little ? "le.tab" : "be.tab"), little);
        const int n = 70000;
        std::vector<double> d(n);
        std::vector<int> iv(n);
        std::vector<short> sv(n);
        std::vector<float> rv(n);
        std::unique_ptr<bool[]> bv(new bool[n]), nul(new bool[n]);
        std::vector<std::string> tv(n);
        for (int k = 0; k < n; ++k) {
            d[k] = k * 0.5;
            iv[k] = k % 7 == 0 ? vos::INDEFI : -k;
            sv[k] = static_cast<short>(k % 30000);
            rv[k] = static_cast<float>(k);
            bv[k] = k % 3 == 0;
            tv[k] = std::to_string(k);
        }
        tbcptd(w.tp, w.d, d.data(), 2, n + 1);
        tbcpti(w.tp, w.i, iv.data(), 2, n + 1);
        tbcpts(w.tp, w.s, sv.data(), 2, n + 1);
        tbcptr(w.tp, w.r, rv.data(), 2, n + 1);
        tbcptb(w.tp, w.b, bv.get(), 2, n + 1);
        tbcptt(w.tp, w.t, tv.data(), 20, 2, n + 1);
        tbtclo(w.tp);
        TableDescriptor* tp = tbtopn(dir / (little ? "le.tab" : "be.tab"), READ_ONLY, nullptr);
        Columns c = {column_at(tp, 1), column_at(tp, 2), column_at(tp, 3),
                     column_at(tp, 4), column_at(tp, 5), column_at(tp, 6)};
        std::vector<double> d2(n);
        std::vector<int> i2(n);
        std::vector<short> s2(n);
        std::vector<float> r2(n);
        std::unique_ptr<bool[]> b2(new bool[n]);
        std::vector<std::string> t2(n);
        tbcgtd(tp, c.d, d2.data(), nul.get(), 2, n + 1);
        EXPECT_EQ(d2, d);
        tbcgti(tp, c.i, i2.data(), nul.get(), 2, n + 1);
        EXPECT_EQ(i2, iv);
        EXPECT_TRUE(nul[7]);
        EXPECT_FALSE(nul[8]);
        tbcgts(tp, c.s, s2.data(), nul.get(), 2, n + 1);
        EXPECT_EQ(s2, sv);
        tbcgtr(tp, c.r, r2.data(), nul.get(), 2, n + 1);
        EXPECT_EQ(r2, rv);
        tbcgtb(tp, c.b, b2.get(), nul.get(), 2, n + 1);
        EXPECT_TRUE(std::equal(b2.get(), b2.get() + n, bv.get()));
        tbcgtt(tp, c.t, t2.data(), nul.get(), 20, 2, n + 1);
        EXPECT_EQ(t2, tv);
        // Nothing is read past the rows in use.
        expect_error([&] { tbcgtd(tp, c.d, d2.data(), nul.get(), n, n + 2); }, 51, "input row is beyond EOF");
        tbtclo(tp);
    }
}
