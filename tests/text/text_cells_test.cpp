// Cells of text tables in memory: conversions in every caller type, column reads with null flags,
// undefined rows, shifts, growth and keyword lines.
#include "text_fixture.h"

#include <cmath>

using namespace texttest;

namespace {

// A new table with an int, a double and a string column of width 2, and 3 rows.
struct CellTable {
    TempDir dir;
    Table t;
    // Owned by the table: release() deletes the descriptors along with it, so these pointers are
    // valid only while t is open.
    tbl::ColumnDescriptor *ic, *dc, *sc;
    CellTable() {
        t.prepare(dir.file("c.txt"));
        ic = t.define("i", tbl::TY_SHORT);  // kept as int
        dc = t.define("d", tbl::TY_REAL, "%6.2f");  // kept as double
        sc = t.define("s", -2);
        t.create();
        // Extends the table to three rows at once, so a test can write or read any of them in any
        // order; cells not yet written are undefined.
        tbl::tbzwer(t.tp, 3);
    }
};

}  // namespace

// The type asked for is not always the type kept. Callers must look at datatype after create()
// rather than rely on what they defined.
TEST(TextCells, StoredTypes) {
    CellTable c;
    EXPECT_EQ(c.ic->datatype, tbl::TY_INT);
    EXPECT_EQ(c.dc->datatype, tbl::TY_DOUBLE);
    EXPECT_EQ(c.sc->datatype, -2);
    Table t;
    t.prepare(c.dir.file("b.txt"));
    auto* b = t.define("flag", tbl::TY_BOOL);
    t.create();
    // A negative datatype is a string width, so a Boolean column is held as strings of up to 8
    // characters, enough for the words yes and no.
    EXPECT_EQ(b->datatype, -8);
}

// Conversion follows the column's stored type. Doubles going into an int column are rounded with
// halves away from zero, so 3.7 gives 4 and -2.5 gives -3, while 3e10 is beyond the int range and
// becomes undefined.
TEST(TextCells, WritesConvert) {
    CellTable c;
    auto* tp = c.t.tp;
    tbl::tbzptd(tp, c.ic, 1, 3.7);
    tbl::tbzptd(tp, c.ic, 2, 3e10);
    tbl::tbzptd(tp, c.ic, 3, vos::INDEFD);
    EXPECT_EQ(c.t.cell(1, 1), "          4");
    EXPECT_EQ(c.t.cell(1, 2), "INDEF");
    EXPECT_EQ(c.t.cell(1, 3), "INDEF");
    tbl::tbzptd(tp, c.ic, 1, -2.5);
    EXPECT_EQ(c.t.cell(1, 1), "         -3");
    // Text is not rounded as a double is: "7.9" gives 7, where the number 7.9 would give 8.
    tbl::tbzptt(tp, c.ic, 1, "7.9");
    EXPECT_EQ(c.t.cell(1, 1), "          7");

    // A leading number is enough: "12abc" stores 12, shown as " 12.00" by the column's %6.2f. Text
    // with no number at its start leaves the cell undefined.
    tbl::tbzptt(tp, c.dc, 1, "12abc");
    tbl::tbzptt(tp, c.dc, 2, "abc");
    tbl::tbzptr(tp, c.dc, 3, vos::INDEFR);
    EXPECT_EQ(c.t.cell(2, 1), " 12.00");
    EXPECT_EQ(c.t.cell(2, 2), "INDEF");
    EXPECT_EQ(c.t.cell(2, 3), "INDEF");

    // Everything put into a string column is turned into text first and then cut to the width of
    // 2, so "yes" becomes "ye", and an undefined int becomes "IN", which no longer reads as INDEF.
    tbl::tbzptb(tp, c.sc, 1, true);
    tbl::tbzpti(tp, c.sc, 2, vos::INDEFI);
    tbl::tbzptd(tp, c.sc, 3, 0.125);
    EXPECT_EQ(c.t.cell(3, 1), "ye");
    EXPECT_EQ(c.t.cell(3, 2), "IN");
    EXPECT_EQ(c.t.cell(3, 3), "0.");
}

TEST(TextCells, ReadsConvert) {
    CellTable c;
    auto* tp = c.t.tp;
    struct BoolCase {
        tbl::ColumnDescriptor* cp;
        std::string value;
        bool expected;
    };
    // Numbers count as true when they round to something other than zero, hence 0.4 is false and
    // 0.5 is true. An undefined number is false. "Tr" is false because the whole word is needed.
    for (auto bc : std::vector<BoolCase>{{c.ic, "INDEF", false},
                                         {c.ic, "0", false},
                                         {c.ic, "5", true},
                                         {c.dc, "0.4", false},
                                         {c.dc, "0.5", true},
                                         {c.sc, "Tr", false}}) {
        tbl::tbzptt(tp, bc.cp, 1, bc.value);
        // Starts as the opposite of the expected value, so a read that leaves its output untouched
        // fails the check.
        bool b = !bc.expected;
        tbl::tbzgtb(tp, bc.cp, 1, b);
        EXPECT_EQ(b, bc.expected) << bc.value;
    }
    // String cells read as Boolean: the first word, lower-cased, is yes or true.
    Table t;
    t.prepare(c.dir.file("w.txt"));
    auto* w = t.define("w", -20);
    t.create();
    for (auto [value, expected] : std::vector<std::pair<std::string, bool>>{
             {"True", true}, {"yes please", true}, {"  YES", true}, {"y", false}, {"", false}, {"1", false}}) {
        tbl::tbzptt(t.tp, w, 1, value);
        bool b = !expected;
        tbl::tbzgtb(t.tp, w, 1, b);
        EXPECT_EQ(b, expected) << value;
    }
    // Narrowing reads.
    tbl::tbzptd(tp, c.dc, 1, 40000.0);
    // Values outside the range of the caller's type come back as that type's undefined value
    // instead of wrapping. A short ends at 32767, so both 40000.0 and 32768 are refused.
    short s = 0;
    int i = 0;
    float r = 0;
    tbl::tbzgts(tp, c.dc, 1, s);
    EXPECT_EQ(s, vos::INDEFS);
    tbl::tbzpti(tp, c.ic, 1, 32768);
    tbl::tbzgts(tp, c.ic, 1, s);
    EXPECT_EQ(s, vos::INDEFS);
    // A float could hold 1e37, since its maximum is near 3.4e38, but the back end's own limit for
    // reals is lower and the value reads as undefined.
    tbl::tbzptd(tp, c.dc, 1, 1e37);
    tbl::tbzgtr(tp, c.dc, 1, r);
    EXPECT_EQ(r, vos::INDEFR);
    tbl::tbzptt(tp, c.sc, 1, "42");
    tbl::tbzgti(tp, c.sc, 1, i);
    EXPECT_EQ(i, 42);
}

// Converting NaN to an integer is undefined behaviour in C++, and NaN fails ordinary range
// comparisons, so the conversions have to test for it explicitly.
TEST(TextCells, NaNIsUndefinedInIntAndShort) {
    CellTable c;
    auto* tp = c.t.tp;
    // Written into the int column, from a double or a real.
    tbl::tbzptd(tp, c.ic, 1, NAN);
    tbl::tbzptr(tp, c.ic, 2, NAN);
    for (int row : {1, 2}) {
        int i = 0;
        tbl::tbzgti(tp, c.ic, row, i);
        EXPECT_EQ(i, vos::INDEFI) << row;
    }
    // Read from the double column as int, short and Boolean.
    tbl::tbzptd(tp, c.dc, 1, NAN);
    int i = 0;
    short s = 0;
    bool b = true;
    tbl::tbzgti(tp, c.dc, 1, i);
    tbl::tbzgts(tp, c.dc, 1, s);
    tbl::tbzgtb(tp, c.dc, 1, b);
    EXPECT_EQ(i, vos::INDEFI);
    EXPECT_EQ(s, vos::INDEFS);
    EXPECT_FALSE(b);
    // Column reads must agree with the single-cell reads above and also raise the null flag for
    // the row.
    std::vector<int> ints(1);
    std::vector<short> shorts(1);
    bool nul[1] = {false};
    tbl::tbzcgi(tp, c.dc, ints.data(), nul, 1, 1);
    EXPECT_EQ(ints[0], vos::INDEFI);
    EXPECT_TRUE(nul[0]);
    tbl::tbzcgs(tp, c.dc, shorts.data(), nul, 1, 1);
    EXPECT_EQ(shorts[0], vos::INDEFS);
    EXPECT_TRUE(nul[0]);
}

// An empty string is null in a string column, as INDEF is in a numeric one. The last three
// arguments of the text read are the longest text wanted, then the first and last row.
TEST(TextCells, ColumnReadsFlagNulls) {
    CellTable c;
    auto* tp = c.t.tp;
    tbl::tbzptt(tp, c.sc, 1, "ab");
    tbl::tbzptt(tp, c.sc, 2, "");
    tbl::tbzptt(tp, c.sc, 3, "INDEF");
    std::string texts[3];
    bool nulls[3];
    tbl::tbzcgt(tp, c.sc, texts, nulls, 10, 1, 3);
    EXPECT_EQ(texts[0], "ab");
    EXPECT_FALSE(nulls[0]);
    EXPECT_TRUE(nulls[1]);
    EXPECT_EQ(texts[2], "IN");  // cut to the width of 2 when stored
    double d[3] = {1.5, vos::INDEFD, -2};
    tbl::tbzcpd(tp, c.dc, d, 1, 3);
    double back[3];
    tbl::tbzcgd(tp, c.dc, back, nulls, 1, 3);
    EXPECT_EQ(back[0], 1.5);
    EXPECT_TRUE(nulls[1]);
    EXPECT_EQ(back[2], -2);
    // The stored double 1.5 is rounded to 2 on its way out, the same rule as for writing.
    int ib[3];
    tbl::tbzcgi(tp, c.dc, ib, nulls, 1, 3);
    EXPECT_EQ(ib[0], 2);
    EXPECT_TRUE(nulls[1]);
}

TEST(TextCells, ShiftGrowAndUndefine) {
    TempDir dir;
    Table t;
    t.prepare(dir.file("s.txt"));
    auto* cp = t.define("n", tbl::TY_INT);
    auto* sp = t.define("s", -4);
    t.create();
    auto fill = [&] {
        tbl::tbzwer(t.tp, 10);
        for (int r = 1; r <= 10; ++r) {
            tbl::tbzpti(t.tp, cp, r, r);
            tbl::tbzptt(t.tp, sp, r, "r" + std::to_string(r));
        }
        // Set outright because the shifts below change the row count: after the first one the
        // table has 12 rows, and asking for 10 would not shrink it.
        t.tp->nrows = 10;
    };
    auto ints = [&] {
        std::string s;
        for (int r = 1; r <= t.tp->nrows; ++r) {
            int v = 0;
            tbl::tbzgti(t.tp, cp, r, v);
            s += (v == vos::INDEFI ? std::string("U") : std::to_string(v)) + " ";
        }
        return s;
    };
    fill();
    // Rows 3 to 10 move down to 5 to 12. The gap is not cleared: rows 3 and 4 keep their old
    // values, so the caller has to overwrite or undefine them.
    tbl::tbzsft(t.tp, 3, 2);
    EXPECT_EQ(t.tp->nrows, 12);
    EXPECT_EQ(ints(), "1 2 3 4 3 4 5 6 7 8 9 10 ");
    EXPECT_EQ(t.cell(2, 12), "r10");
    fill();
    // A negative shift deletes: rows 3 and 4 are overwritten by the rows from 5 on, and the count
    // drops by 2.
    tbl::tbzsft(t.tp, 3, -2);
    EXPECT_EQ(t.tp->nrows, 8);
    EXPECT_EQ(ints(), "1 2 5 6 7 8 9 10 ");
    fill();
    // A shift larger than the rows available removes only rows 8 to 10, leaving the 7 rows before
    // the starting row.
    tbl::tbzsft(t.tp, 8, -20);
    EXPECT_EQ(t.tp->nrows, 7);

    tbl::ColumnDescriptor* both[] = {cp, sp};
    // The first call undefines the listed columns in row 2, the second undefines whole rows, here
    // 4 to 5.
    tbl::tbzudf(t.tp, both, 2, 2);
    tbl::tbznll(t.tp, 4, 5);
    EXPECT_EQ(ints(), "1 U 3 U U 6 7 ");
    EXPECT_EQ(t.cell(2, 2), "");

    // Growth: row 101 of a table with 100 allocated rows makes 1101.
    Table g;
    g.prepare(dir.file("g.txt"));
    g.define("x", tbl::TY_DOUBLE);
    g.create();
    EXPECT_EQ(g.tp->allrows, 100);
    tbl::tbzwer(g.tp, 101);
    EXPECT_EQ(g.tp->allrows, 1101);
    EXPECT_EQ(g.tp->nrows, 101);
    // Row 1101 lies past nrows but within the allocated rows; growth has to fill new slots with
    // undefined values, or later extensions would expose garbage.
    EXPECT_EQ(g.cell(1, 1101), "INDEF");
}

TEST(TextCells, KeywordLines) {
    CellTable c;
    auto* tp = c.t.tp;
    // Position 0 appends a line; a positive position replaces an existing one and must not exceed
    // npar.
    for (int k = 1; k <= 3; ++k) tbl::tbzkey(tp, "#k K" + std::to_string(k) + " = " + std::to_string(k), 0);
    EXPECT_EQ(tp->npar, 3);
    EXPECT_EQ(error_of([&] { tbl::tbzkey(tp, "#k K5 = 5", 5); }), "1: tbzkey:  keyword number is out of range");
    // One trailing newline is accepted and dropped, unlike a newline inside the text.
    tbl::tbzkey(tp, "#k K2 = two\n", 2);
    EXPECT_EQ(tbl::text_keyword_line(tp, 2), "#k K2 = two");
    tbl::tbzkey(tp, "", 0);
    EXPECT_EQ(tp->npar, 3);
    // Many lines grow the slots.
    for (int k = 4; k <= 300; ++k) tbl::tbzkey(tp, "#k K = " + std::to_string(k), 0);
    EXPECT_EQ(tp->npar, 300);
    EXPECT_EQ(tbl::text_keyword_line(tp, 300), "#k K = 300");
    // A value can never add a line to the file.
    for (std::string bad : {std::string("#k A = 'x\ny'"), std::string("#k A = x\ry"), std::string("#k A = \0x", 9)})
        EXPECT_EQ(error_of([&] { tbl::tbzkey(tp, bad, 0); }), "1: tbzkey:  control character in keyword line");
    // Refused lines leave the count as it was. The NUL case is built with an explicit length of 9,
    // as the string would otherwise end at the NUL.
    EXPECT_EQ(tp->npar, 300);
}

// Each editing routine checks for itself, so a new one needs the same check and a line here.
TEST(TextCells, ReadOnlyTableRefusesEdits) {
    TempDir dir;
    const std::string path = dir.file("ro.txt");
    const std::string text = "#c a i\n#c b ch*3\n1 x\n";
    write_file(path, text);
    Table t;
    t.open(path, tbl::READ_ONLY);
    auto* a = t.col(1);
    auto* b = t.col(2);
    tbl::ColumnDescriptor* cols[] = {a};
    const std::string refused = "3: can't write to table; it's readonly";
    EXPECT_EQ(error_of([&] { tbl::tbzpti(t.tp, a, 1, 5); }), refused);
    EXPECT_EQ(error_of([&] { tbl::tbzptt(t.tp, b, 1, "y"); }), refused);
    EXPECT_EQ(error_of([&] { tbl::tbzkey(t.tp, "#k A = 1", 0); }), refused);
    EXPECT_EQ(error_of([&] { tbl::tbzsft(t.tp, 1, 1); }), refused);
    EXPECT_EQ(error_of([&] { tbl::tbznll(t.tp, 1, 1); }), refused);
    EXPECT_EQ(error_of([&] { tbl::tbzudf(t.tp, cols, 1, 1); }), refused);
    EXPECT_EQ(error_of([&] { tbl::tbzwer(t.tp, 2); }), refused);
    EXPECT_EQ(t.cell(1, 1), "          1");
    t.tp->modified = true;  // even a table marked changed is never written back
    // Uses close() because release() clears the modified flag first and would hide a write-back.
    t.close();
    EXPECT_EQ(read_file(path), text);
}
