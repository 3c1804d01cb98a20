// FITS cell access and row operations, judged by astropy and fitsverify.
#include "fits_fixture.h"

#include <sstream>

using namespace fits_test;

namespace {

// These are compared with exact equality in the tests below, and they are also what the tests
// write to make a cell undefined.
const double D = vos::INDEFD;
const float R = vos::INDEFR;
const int I = vos::INDEFI;
const short S = vos::INDEFS;

// The tests address these columns by position, so the order matters. A negative type is a text
// column of that many characters, and the third value is the number of elements: "arr" holds 4
// doubles and "names" 3 strings of 4 characters.
std::vector<ColumnSpec> every_kind() {
    return {{"i", tbl::TY_INT},  {"s", tbl::TY_SHORT}, {"r", tbl::TY_REAL},        {"d", tbl::TY_DOUBLE},
            {"b", tbl::TY_BOOL}, {"t", -12},           {"arr", tbl::TY_DOUBLE, 4}, {"names", -4, 3}};
}

// Row 1 takes values of each column's own type, row 2 undefined values and row 3 values that need
// conversion. The table is closed before fitsverify and astropy look at the file, so the checks
// see what reached the disk.
TEST(FitsCells, WritesEveryKindAndAstropyAgrees) {
    TempDir dir;
    std::string f = dir.file("cells.fits");
    {
        NewTable t(f, every_kind());
        t.create();
        auto c = [&](int n) { return t.col(n); };
        // Row 1: plain values.
        int i = 7;
        short s = -3;
        float r = 1.5f;
        double d = 2.25;
        bool b = true;
        tbl::tbfapi(t.get(), c(1), 1, &i, 1, 1);
        tbl::tbfaps(t.get(), c(2), 1, &s, 1, 1);
        tbl::tbfapr(t.get(), c(3), 1, &r, 1, 1);
        tbl::tbfapd(t.get(), c(4), 1, &d, 1, 1);
        tbl::tbfapb(t.get(), c(5), 1, &b, 1, 1);
        std::string hello = "hello";
        tbl::tbfapt(t.get(), c(6), 1, &hello, 12, 1, 1);
        // The undefined second element must leave its neighbours alone: astropy shows [1.0, None,
        // 3.0, 4.0].
        double arr[] = {1, D, 3, 4};
        tbl::tbfapd(t.get(), c(7), 1, arr, 1, 4);
        // The three strings share one cell, padded with blanks to 4 characters, so astropy reads
        // them as the single text "a   bb  cccc".
        std::string names[] = {"a", "bb", "cccc"};
        tbl::tbfapt(t.get(), c(8), 1, names, 4, 1, 3);
        // Row 2: undefined everywhere.
        t.extend(3);
        // The first four columns get the undefined value of their own type. The Boolean and text
        // columns get the double one, which astropy then shows as False and as an empty string.
        tbl::tbfapi(t.get(), c(1), 2, &I, 1, 1);
        tbl::tbfaps(t.get(), c(2), 2, &S, 1, 1);
        tbl::tbfapr(t.get(), c(3), 2, &R, 1, 1);
        tbl::tbfapd(t.get(), c(4), 2, &D, 1, 1);
        tbl::tbfapd(t.get(), c(5), 2, &D, 1, 1);
        tbl::tbfapd(t.get(), c(6), 2, &D, 1, 1);
        double undef[] = {D, D, D, D};
        tbl::tbfapd(t.get(), c(7), 2, undef, 1, 4);
        std::string indef = "INDEF";
        // The cell is already undefined from the int write above. The text "INDEF" must leave it
        // so instead of failing as a word that is no number.
        tbl::tbfapt(t.get(), c(1), 2, &indef, 5, 1, 1);
        // Row 3: conversions.
        double d25 = 2.5, dm25 = -2.5, big = 1e37, d04 = 0.4;
        tbl::tbfapd(t.get(), c(1), 3, &d25, 1, 1);  // rounded: 3
        tbl::tbfapd(t.get(), c(2), 3, &dm25, 1, 1);  // -3
        // 1e37 is below the largest IEEE float, about 3.4e38, yet astropy is expected to find None
        // here, so the limit applied on writing is lower than that of the type.
        tbl::tbfapd(t.get(), c(3), 3, &big, 1, 1);  // beyond a real: undefined
        std::string t27 = "2.7", abc = "abc";
        // This replaces the 3 just written to the same cell, so the file ends up with 2. Text
        // written to an int column loses its fraction, whereas a double is rounded.
        tbl::tbfapt(t.get(), c(1), 3, &t27, 3, 1, 1);  // truncated: 2
        tbl::tbfapt(t.get(), c(4), 3, &abc, 3, 1, 1);  // no number: undefined
        tbl::tbfapd(t.get(), c(5), 3, &d04, 1, 1);  // rounds to 0: false
        int five = 5;
        tbl::tbfapi(t.get(), c(6), 3, &five, 1, 1);
        // The last two arguments are the first element and the number of elements. Element 2
        // starts at the fifth character, so a true written there gives four blanks and then "yes".
        tbl::tbfapb(t.get(), c(8), 3, &b, 2, 1);  // element 2 only
        int big_short = 40000;
        // The cell held -3 from the write above. A value out of range replaces it with the
        // undefined value and raises no error, so astropy finds None.
        tbl::tbfapi(t.get(), c(2), 3, &big_short, 1, 1);  // beyond a short: undefined
        EXPECT_EQ(t->nrows, 3);
        t->modified = true;
        t.close();
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    // Table gives undefined integers as masked values, while undefined reals may arrive as NaN.
    // The script prints both as None. Text columns are printed from the raw FITS data instead, so
    // blanks inside a cell stay visible.
    std::string out = python(dir, "from astropy.table import Table\nt = Table.read('" + f + R"(', hdu=1)
raw = fits.getdata(')" + f + R"(', 1)
for name in t.colnames:
    col = t[name]
    if raw[name].dtype.kind in 'US':
        print(name, [str(v) for v in raw[name]])
        continue
    vals = []
    for v, m in zip(col.tolist(), np.ma.getmaskarray(col).tolist()):
        if isinstance(v, list):
            vals.append([None if mm else (None if isinstance(vv, float) and np.isnan(vv) else vv) for vv, mm in zip(v, m)])
        else:
            vals.append(None if m or (isinstance(v, float) and np.isnan(v)) else v)
    print(name, vals)
)");
    EXPECT_EQ(out,
              "i [7, None, 2]\n"
              "s [-3, None, None]\n"
              "r [1.5, None, None]\n"
              "d [2.25, None, None]\n"
              "b [True, False, False]\n"
              "t ['hello', '', '5']\n"
              "arr [[1.0, None, 3.0, 4.0], [None, None, None, None], [None, None, None, None]]\n"
              "names ['a   bb  cccc', '', '    yes']\n");
}

// The file comes from astropy, so the reads are not judged by the library's own writes. Column
// numbers below follow the order of the list: s is 1, l 2, d 3, e 4, j 5 and v 6.
TEST(FitsCells, ReadsConvertLikeBinaryTables) {
    TempDir dir;
    std::string f = dir.file("read.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
cols = [
  fits.Column(name='s', format='12A', array=np.array(['12.5', 'letters', '2.5', 'Yes'])),
  fits.Column(name='l', format='L', array=np.array([True, False, True, False])),
  fits.Column(name='d', format='D', array=np.array([2.6, -2.5, 3.0e9, 0.4])),
  fits.Column(name='e', format='E', array=np.array([1.0e37, 0.6, -1.5, 7.0], dtype=np.float32)),
  fits.Column(name='j', format='J', null=-99, array=np.array([0, -5, -99, 70000], dtype=np.int32)),
  fits.Column(name='v', format='4J', array=np.array([[1, 2, 3, 4]] * 4, dtype=np.int32)),
]
fits.BinTableHDU.from_columns(cols).writeto(out)
)");
    // A null Boolean (astropy cannot write one): set it through CFITSIO.
    {
        // The arguments after the table are a pointer to the first column, the number of columns
        // and the row. The columns array counts from 0 while col() counts from 1, so columns[1] is
        // column 2, the Boolean one. The inner block ends the read-write use before the file is
        // opened again for reading.
        OpenTable w(f, tbl::READ_WRITE);
        tbl::tbfudf(w.get(), &w->columns[1], 1, 4);
    }
    OpenTable t(f, tbl::READ_ONLY);
    auto c = [&](int n) { return t.col(n); };
    auto gd = [&](int col, int row) {
        double v = 0;
        tbl::tbfagd(t.get(), c(col), row, &v, 1, 1);
        return v;
    };
    auto gr = [&](int col, int row) {
        float v = 0;
        tbl::tbfagr(t.get(), c(col), row, &v, 1, 1);
        return v;
    };
    auto gi = [&](int col, int row) {
        int v = 0;
        tbl::tbfagi(t.get(), c(col), row, &v, 1, 1);
        return v;
    };
    auto gs = [&](int col, int row) {
        short v = 0;
        tbl::tbfags(t.get(), c(col), row, &v, 1, 1);
        return v;
    };
    auto gb = [&](int col, int row) {
        // It starts as true, so a false result shows that the read really stored something.
        bool v = true;
        tbl::tbfagb(t.get(), c(col), row, &v, 1, 1);
        return v;
    };
    auto gt = [&](int col, int row, int maxch = 20) {
        std::string v;
        tbl::tbfagt(t.get(), c(col), row, &v, maxch, 1, 1);
        return v;
    };

    EXPECT_EQ(gd(1, 1), 12.5);
    EXPECT_EQ(gd(1, 2), D);  // letters
    // The text here is "2.5". Reading rounds it up to 3, unlike the write of the text "2.7" into
    // an int column in the test above, which cuts it to 2.
    EXPECT_EQ(gi(1, 3), 3);  // text read as int is rounded
    EXPECT_TRUE(gb(1, 4));  // "Yes"
    EXPECT_FALSE(gb(1, 1));
    // The same null Boolean looks different by the type asked for: undefined as an int, plain
    // false as a bool, which has no undefined value, and "INDEF" as text.
    EXPECT_EQ(gi(2, 4), I);  // null Boolean
    EXPECT_FALSE(gb(2, 4));
    EXPECT_EQ(gt(2, 4), "INDEF");
    EXPECT_EQ(gd(2, 1), 1.0);
    EXPECT_EQ(gi(3, 1), 3);  // 2.6 rounds to 3
    EXPECT_EQ(gi(3, 2), -3);  // halves away from zero
    // The condition is false, because 3.0e9 is larger than the int maximum 2147483647, so the
    // expected value is the undefined int.
    EXPECT_EQ(gi(3, 3), 2147483647 > 3.0e9 ? 0 : I);
    EXPECT_EQ(gs(3, 1), 3);
    EXPECT_FALSE(gb(3, 4));  // 0.4 rounds to 0
    EXPECT_TRUE(gb(3, 1));
    EXPECT_EQ(gr(4, 1), 1.0e37f);
    EXPECT_EQ(gi(4, 1), I);  // real beyond an int
    EXPECT_EQ(gr(3, 3), 3.0e9f);
    EXPECT_TRUE(gb(4, 2));  // 0.6 rounds to 1
    EXPECT_EQ(gi(5, 3), I);  // TNULL5 = -99
    EXPECT_EQ(gd(5, 3), D);
    // In this binary table a value out of range reads as undefined without an error. The ASCII
    // table column in the next test raises an error in the same situation.
    EXPECT_EQ(gs(5, 4), S);  // 70000 is beyond a short
    EXPECT_FALSE(gb(5, 1));
    EXPECT_TRUE(gb(5, 2));
    EXPECT_EQ(gt(5, 3), "      INDEF");  // the column's print format, %11d
    EXPECT_EQ(gt(5, 2), "         -5");
    EXPECT_EQ(gt(1, 2, 3), "let");
    // Five elements asked from element 3 of a 4-element cell: two read.
    int v[5] = {0, 0, 0, 0, 0};
    // The return value is the number of elements read. Elements 3 and 4 fill v[0] and v[1], and
    // the rest of the caller's array stays as it was, which the zero in v[2] checks.
    EXPECT_EQ(tbl::tbfagi(t.get(), c(6), 1, v, 3, 5), 2);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 4);
    EXPECT_EQ(v[2], 0);
    // Starting past the last element is no error: nothing is read and the count is 0.
    EXPECT_EQ(tbl::tbfagi(t.get(), c(6), 1, v, 5, 1), 0);
}

TEST(FitsCells, DoubleReadsKeepWhatTheColumnHolds) {
    // A scaled real column (a Julian date as an offset from TZERO), an ASCII table's E20.12 and its
    // I20 beyond the int range: the double read gives astropy's value, unchanged.
    TempDir dir;
    std::string f = dir.file("wide.fits");
    // The script prints the two jd values, then the two of e, then the two of i. The loops below
    // must collect theirs in the same order, since the two lists are compared position by
    // position.
    std::string want = python(dir, "out = '" + f +
                                       "'\n"
                                       R"(
b = fits.BinTableHDU.from_columns([fits.Column(name='jd', format='E', bzero=2450868.5,
                                               array=np.array([2450868.6, 2450900.123]))])
a = fits.TableHDU.from_columns([fits.Column(name='e', format='E20.12', array=np.array([1.23456789012, -2.5e-7])),
                                fits.Column(name='i', format='I20', array=np.array([3000000000, -7]))])
fits.HDUList([fits.PrimaryHDU(), b, a]).writeto(out)
with fits.open(out) as h:
    for v in list(h[1].data['jd']) + list(h[2].data['e']) + list(h[2].data['i']):
        print(repr(float(v)))
)");
    std::istringstream in(want);
    std::vector<double> expected;
    // Python's repr of a float has enough digits for stod to give back the identical double, so
    // the later comparison can be exact, without a tolerance.
    for (std::string line; std::getline(in, line);) expected.push_back(std::stod(line));
    ASSERT_EQ(expected.size(), 6u) << want;
    std::vector<double> got;
    {
        OpenTable t(f, tbl::READ_ONLY, 1);
        for (int row : {1, 2}) {
            double v = 0;
            tbl::tbfagd(t.get(), t.col(1), row, &v, 1, 1);
            got.push_back(v);
        }
    }
    OpenTable t(f, tbl::READ_ONLY, 2);
    for (int col : {1, 2})
        for (int row : {1, 2}) {
            double v = 0;
            tbl::tbfagd(t.get(), t.col(col), row, &v, 1, 1);
            got.push_back(v);
        }
    EXPECT_EQ(got, expected);

    // The I20 value beyond an int: int, short and text reads report CFITSIO's overflow; the
    // real read gives the value; the value that fits reads in every type.
    auto code = [](const std::function<void()>& f) {
        // Gives the code of the error raised by the call, or 0 when there was none. The error is
        // cleared here so that it does not carry over into the next read.
        try {
            f();
        } catch (const vos::Error& e) {
            vos::clear_error();
            return e.code;
        }
        return 0;
    };
    int i = 0;
    short s = 0;
    float r = 0;
    std::string text;
    EXPECT_EQ(code([&] { tbl::tbfagi(t.get(), t.col(2), 1, &i, 1, 1); }), 412);
    EXPECT_EQ(code([&] { tbl::tbfags(t.get(), t.col(2), 1, &s, 1, 1); }), 412);
    // The ten digits of 3000000000 would fit into the 20 characters asked for, but the text read
    // fails with the same overflow as the int read.
    EXPECT_EQ(code([&] { tbl::tbfagt(t.get(), t.col(2), 1, &text, 20, 1, 1); }), 412);
    EXPECT_EQ(code([&] { tbl::tbfagr(t.get(), t.col(2), 1, &r, 1, 1); }), 0);
    EXPECT_EQ(r, 3.0e9f);
    tbl::tbfagi(t.get(), t.col(2), 2, &i, 1, 1);
    EXPECT_EQ(i, -7);
    tbl::tbfags(t.get(), t.col(2), 2, &s, 1, 1);
    EXPECT_EQ(s, -7);
}

// A value a scaled integer column cannot hold (CFITSIO's overflow, 412), written into a cell, into
// an array element beside one it can, or first of a column write over rows: the write fails and no
// cell changes on disk (read by astropy).
TEST(FitsCells, AWriteThatOverflowsAScaledColumnChangesNothing) {
    TempDir dir;
    const std::string f = dir.file("scaled.fits");
    // The values are rounded because the scaling leaves noise in the last digits. The same script
    // runs before the writes and after each of them, so equal output means equal cells to the
    // digits printed.
    const std::string dump = "with fits.open('" + f +
                             "') as h:\n"
                             "    d = h[1].data\n"
                             "    print([round(float(v), 6) for v in d['s']], [round(float(v), 3) for v in d['j']],"
                             " [[round(float(v), 6) for v in c] for c in d['a']])\n";
    // Raw integers with placeholder cards patched into the scaling afterwards (astropy's own
    // scaling is not used to write them).
    python(dir,
           "t = fits.BinTableHDU.from_columns(["
           "fits.Column(name='s', format='I', array=np.array([1, 2, 3], dtype=np.int16)),"
           "fits.Column(name='j', format='J', array=np.array([1, 2, 3], dtype=np.int32)),"
           "fits.Column(name='a', format='2I', array=np.array([[1, 2]] * 3, dtype=np.int16))])\n"
           "for k in range(4): t.header['PLACE' + str(k)] = 0\n"
           "t.writeto('" +
               f +
               "')\n"
               "patch('" +
               f +
               "', 1, 'PLACE0', 'TSCAL1  =                0.001')\n"
               "patch('" +
               f +
               "', 1, 'PLACE1', 'TSCAL2  =                  0.5')\n"
               "patch('" +
               f +
               "', 1, 'PLACE2', 'TZERO2  =                 1000')\n"
               "patch('" +
               f + "', 1, 'PLACE3', 'TSCAL3  =                0.001')\n");
    const std::string before = python(dir, dump);
    // This confirms that the patched scaling took effect. In column j, for example, the raw
    // integer 1 becomes 1 * 0.5 + 1000 = 1000.5.
    ASSERT_EQ(before,
              "[0.001, 0.002, 0.003] [1000.5, 1001.0, 1001.5] [[0.001, 0.002], [0.001, 0.002], [0.001, 0.002]]\n");
    const std::vector<std::function<void(tbl::TableDescriptor*)>> writes = {
        [](tbl::TableDescriptor* tp) {
            const double v = 1000.0;  // 1000 / 0.001 is beyond a short
            tbl::tbfapd(tp, tp->columns[0], 1, &v, 1, 1);
        },
        [](tbl::TableDescriptor* tp) {
            // The raw value would be (-2e9 - 1000) / 0.5 = -4000002000, far below the int minimum
            // of -2147483648.
            const double v = -2e9;  // beyond an int after TZERO and TSCAL
            tbl::tbfapd(tp, tp->columns[1], 2, &v, 1, 1);
        },
        [](tbl::TableDescriptor* tp) {
            // The first element would fit, as 0.005 / 0.001 = 5, but the second needs 40000 and
            // the short maximum is 32767. The element that fits must not be stored either.
            const double v[2] = {0.005, 40.0};
            tbl::tbfapd(tp, tp->columns[2], 3, v, 1, 2);
        },
        [](tbl::TableDescriptor* tp) {
            // (A column write goes row by row: it stops at its first cell that fails.)
            const double v[3] = {99.0, 0.007, 0.008};
            // The first cell would need the raw value 99000, beyond a short. The values for rows 2
            // and 3 would fit as 7 and 8, but come after the failure and so must not be written.
            tbl::tbfcpd(tp, tp->columns[0], v, 1, 3);
        },
    };
    for (std::size_t k = 0; k < writes.size(); ++k) {
        SCOPED_TRACE("write " + std::to_string(k));
        {
            // The table lives in its own block, so it is gone before astropy reads the file again
            // and a late flush could not go unnoticed.
            OpenTable t(f, tbl::READ_WRITE, 1);
            int code = 0;
            try {
                // If the write raises nothing, code keeps its 0 and the check for 412 fails, so a
                // silent success is caught too.
                writes[k](t.get());
            } catch (const vos::Error& e) {
                code = e.code;
                vos::clear_error();
            }
            EXPECT_EQ(code, 412);
        }
        // Because the file must be unchanged after each write, the next one starts from the same
        // contents and the cases do not depend on each other.
        EXPECT_EQ(python(dir, dump), before);
    }
    EXPECT_EQ(fitsverify_problems(f), "");
}

TEST(FitsCells, UndefinedStringsReadEmpty) {
    TempDir dir;
    std::string f = dir.file("nullstr.fits");
    python(dir,
           "fits.BinTableHDU.from_columns([fits.Column(name='s', format='8A', array=np.array(['full', '', 'x'])),"
           "fits.Column(name='v', format='6A', array=np.array(['ab', 'cd', 'ef']))]).writeto('" +
               f + "')");
    {
        OpenTable w(f, tbl::READ_WRITE);
        // Strings are made undefined in two ways, through the routine that undefines whole cells
        // and through the undefined double written to a text column. Both must read back the same.
        tbl::tbfudf(w.get(), &w->columns[1], 1, 1);  // row 1 of v undefined
        const double undefined = D;
        tbl::tbfapd(w.get(), w.col(1), 3, &undefined, 1, 1);  // so is row 3 of s
    }
    OpenTable t(f, tbl::READ_ONLY);
    std::string out[3];
    for (int row = 1; row <= 3; ++row) tbl::tbfagt(t.get(), t.col(1), row, &out[row - 1], 20, 1, 1);
    EXPECT_EQ(out[0], "full");
    // Row 2 was stored as an empty string, and it reads the same as the undefined row 3. A reader
    // cannot tell the two apart, and neither gives "INDEF" as an undefined number or Boolean does.
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], "");
    tbl::tbfagt(t.get(), t.col(2), 1, &out[0], 20, 1, 1);
    EXPECT_EQ(out[0], "");
    // The neighbouring row still has its text, so undefining row 1 stayed within that row.
    tbl::tbfagt(t.get(), t.col(2), 2, &out[0], 20, 1, 1);
    EXPECT_EQ(out[0], "cd");
}

TEST(FitsCells, StringReadsStayWithinTheCallersLength) {
    TempDir dir;
    std::string f = dir.file("wide.fits");
    std::string wide(60, 'w');
    // The cell is 60 times "w", then "x" with 59 blanks, then "y". The patched TFORM1 of 180A60
    // divides it into three strings of 60 characters, so they begin with "w", "x" and "y".
    python(dir, "fits.BinTableHDU.from_columns([fits.Column(name='w', format='180A', array=np.array(['" + wide +
                    "x' + ' ' * 59 + 'y']))]).writeto('" + f + "')\npatch('" + f +
                    "', 1, 'TFORM1', \"TFORM1  = '180A60'\")");
    OpenTable t(f, tbl::READ_ONLY);
    std::string out[3];
    // The limit of 8 is below the stored width of 60, so the first string is cut to 8 characters,
    // while the other two lose their trailing blanks. The count returned is of strings.
    EXPECT_EQ(tbl::tbfagt(t.get(), t.col(1), 1, out, 8, 1, 3), 3);
    EXPECT_EQ(out[0], "wwwwwwww");
    EXPECT_EQ(out[1], "x");
    EXPECT_EQ(out[2], "y");
    double d = 0;
    tbl::tbfagd(t.get(), t.col(1), 1, &d, 1, 1);
    EXPECT_EQ(d, D);
}

TEST(FitsCells, BitAndByteColumnsKeepToTheirCells) {
    TempDir dir;
    std::string f = dir.file("bits.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
bits = np.zeros((3, 10), dtype=bool)
bits[0, 0] = bits[0, 9] = bits[2, 3] = True
cols = [fits.Column(name='x', format='10X', array=bits),
        fits.Column(name='b', format='B', array=np.array([1, 200, 3], dtype=np.uint8))]
fits.BinTableHDU.from_columns(cols).writeto(out)
)");
    {
        OpenTable t(f, tbl::READ_WRITE);
        // Each bit counts as an element, although the ten bits of a row take up two bytes in the
        // file.
        ASSERT_EQ(t.col(1)->nelem, 10);
        short bits[10];
        EXPECT_EQ(tbl::tbfags(t.get(), t.col(1), 1, bits, 1, 10), 10);
        EXPECT_EQ(std::vector<short>(bits, bits + 10), (std::vector<short>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
        // Write all ten bits of row 2 and an undefined one: rows 1 and 3 keep theirs.
        int ones[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, I};
        // A bit has no way to be undefined, so the undefined tenth element is stored as 0. That is
        // the final 0 of the second row in the expected output.
        tbl::tbfapi(t.get(), t.col(1), 2, ones, 1, 10);
        short b = 0;
        // The byte column directly follows the two bytes of bits in the row, so this would show a
        // bit write that ran over its cell. The value 200 also checks that the byte is read as
        // unsigned.
        EXPECT_EQ(tbl::tbfags(t.get(), t.col(2), 2, &b, 1, 1), 1);
        EXPECT_EQ(b, 200);
        // A byte column takes 0..255; anything else is undefined, which needs a null value that
        // fits a byte: new rows give it one.
        tbl::tbfwer(t.get(), 3, 4);
        t->nrows = 4;
        int big = 300;
        // The order matters: extending the table has just given this column its null value, 255 in
        // the expected output, and 300 can now be stored as that null.
        tbl::tbfapi(t.get(), t.col(2), 1, &big, 1, 1);
        t->modified = true;
        tbl::tbfwsi(t.get());
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    std::string out = python(dir, "from astropy.table import Table\nh = fits.open('" + f + R"(')
print(h[1].header['TNULL2'], 'TNULL1' in h[1].header, len(h[1].data))
print([list(map(int, r)) for r in h[1].data['x']])
t = Table.read(h, hdu=1)
print([None if m else int(v) for v, m in zip(t['b'].tolist(), np.ma.getmaskarray(t['b']).tolist())])
)");
    // The bit column gets no TNULL1 and its new row is all zeros. In the byte column, row 1 is
    // undefined because of the 300 and row 4 because it was added by the extension.
    EXPECT_EQ(out,
              "255 False 4\n"
              "[[1, 0, 0, 0, 0, 0, 0, 0, 0, 1], [1, 1, 1, 1, 1, 1, 1, 1, 1, 0], [0, 0, 0, 1, 0, 0, 0, 0, 0, 0], "
              "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]\n"
              "[None, 200, 3, None]\n");
}

TEST(FitsRows, ExtendingAddsNullValuesAndUndefinedRows) {
    TempDir dir;
    std::string f = dir.file("ext.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
cols = [fits.Column(name='j', format='J', array=np.array([5], dtype=np.int32)),
        fits.Column(name='i', format='2I', array=np.array([[1, 2]], dtype=np.int16)),
        fits.Column(name='e', format='E', array=np.array([1.5], dtype=np.float32)),
        fits.Column(name='a', format='6A', array=np.array(['abc'])),
        fits.Column(name='l', format='L', array=np.array([True]))]
fits.BinTableHDU.from_columns(cols).writeto(out)
)");
    {
        OpenTable t(f, tbl::READ_WRITE);
        // The arguments are the old and the new row count. The test then sets nrows itself, before
        // tbfwsi brings the header up to date.
        tbl::tbfwer(t.get(), 1, 4);
        t->nrows = 4;
        t->modified = true;
        tbl::tbfwsi(t.get());
        int v = 0;
        // This read uses the table as it is still open, so the null value added for the new rows
        // must already be in effect without reopening the file.
        tbl::tbfagi(t.get(), t.col(1), 3, &v, 1, 1);
        EXPECT_EQ(v, I);
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    std::string out = python(dir, "from astropy.table import Table\nh = fits.open('" + f + R"(')
x = h[1].header
print(x['TNULL1'], x['TNULL2'], x['NAXIS2'], x.comments['TNULL1'])
t = Table.read(h, hdu=1)
for n in t.colnames:
    print(n, np.ma.getmaskarray(t[n]).tolist(), [str(v).rstrip() for v in t[n].tolist()])
)");
    // Undefined cells depend on the type: integers use the TNULL values and real numbers appear
    // masked, but new text and Boolean cells show up as empty and False, not masked.
    EXPECT_EQ(out,
              "-2147483647 -32767 4 undefined value for column\n"
              "j [False, True, True, True] ['5', 'None', 'None', 'None']\n"
              "i [[False, False], [True, True], [True, True], [True, True]] ['[1, 2]', '[None, None]', '[None, None]', "
              "'[None, None]']\n"
              "e [False, True, True, True] ['1.5', 'None', 'None', 'None']\n"
              "a [False, False, False, False] ['abc', '', '', '']\n"
              "l [False, False, False, False] ['True', 'False', 'False', 'False']\n");
}

// Rows 1..6 hold 10, 20, ...; returns the int column as the table now has it.
std::vector<int> column_after(const std::function<void(tbl::TableDescriptor*)>& op, int* nrows = nullptr) {
    TempDir dir;
    std::string f = dir.file("rows.fits");
    {
        // The text column repeats each number of the int column. Row operations have to move both
        // together, and the reads at the end compare them row by row, with undefined cells
        // comparing equal as undefined ints.
        NewTable t(f, {{"n", tbl::TY_INT}, {"s", -4}});
        t.create();
        for (int r = 1; r <= 6; ++r) {
            int v = 10 * r;
            tbl::tbfapi(t.get(), t.col(1), r, &v, 1, 1);
            tbl::tbfapi(t.get(), t.col(2), r, &v, 1, 1);
        }
        op(t.get());
        t->modified = true;
        t.close();
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    OpenTable t(f, tbl::READ_ONLY);
    // The count comes from the reopened file, so it is the one the operation left on disk and not
    // a value kept in memory.
    if (nrows) *nrows = t->nrows;
    std::vector<int> out;
    for (int r = 1; r <= t->nrows; ++r) {
        int v = 0, w = 0;
        tbl::tbfagi(t.get(), t.col(1), r, &v, 1, 1);
        tbl::tbfagi(t.get(), t.col(2), r, &w, 1, 1);
        EXPECT_EQ(v, w) << "row " << r;
        out.push_back(v);
    }
    return out;
}

TEST(FitsRows, ShiftChopNullAndUndefine) {
    using V = std::vector<int>;
    // A negative shift deletes rows from the given one on: from row 3 by -2 removes 30 and 40, and
    // the rows behind them close up.
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfsft(tp, 3, -2); }), (V{10, 20, 50, 60}));
    // A shift larger than what is left deletes up to the end, here rows 5 and 6.
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfsft(tp, 5, -9); }), (V{10, 20, 30, 40}));
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfsft(tp, 2, 0); }), (V{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfsft(tp, 5, 2); }),
              (V{10, 20, 30, 40, 50, 60, 50, 60}));
    // Rows 2 to 6 are copied to rows 5 to 9. The gap is not blanked, so rows 2 to 4 keep their old
    // 20, 30 and 40, and callers must fill or undefine them.
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfsft(tp, 2, 3); }),
              (V{10, 20, 30, 40, 20, 30, 40, 50, 60}));
    // Row 7 is past the last row, so there is nothing to shift and no rows are added.
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfsft(tp, 7, 3); }), (V{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfchp(tp, 2); }), (V{10, 20, 30, 40}));
    int n = -1;
    // Chopping more rows than exist empties the table. n starts at -1, so the 0 checked next must
    // have come from the file.
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfchp(tp, 60); }, &n), V{});
    EXPECT_EQ(n, 0);
    // A row range that goes beyond the table is cut to it: 5 to 99 affects rows 5 and 6, and -1 to
    // 1 below affects row 1.
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfnll(tp, 5, 99); }), (V{10, 20, 30, 40, I, I}));
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfnll(tp, -1, 1); }), (V{I, 20, 30, 40, 50, 60}));
    // Here 2 is the number of columns and 3 the row. Both columns must be undefined together, or
    // the comparison in column_after would fail.
    EXPECT_EQ(column_after([](tbl::TableDescriptor* tp) { tbl::tbfudf(tp, tp->columns.data(), 2, 3); }),
              (V{10, 20, I, 40, 50, 60}));
}

TEST(FitsRows, ArrayDimensions) {
    TempDir dir;
    std::string f = dir.file("dims.fits");
    NewTable t(f, {{"m", tbl::TY_REAL, 6}});
    int ndim = 0, ax[7] = {0};
    tbl::tbfiga(t.get(), t.col(1), ndim, ax, 7);  // not created yet
    // Before the file exists, the answer is a single dimension with the column's 6 elements.
    EXPECT_EQ(ndim, 1);
    EXPECT_EQ(ax[0], 6);
    t.create();
    int want[] = {2, 3};
    // The product of the dimensions, 2 * 3, matches the 6 elements of the column.
    tbl::tbfisa(t.get(), t.col(1), 2, want);
    tbl::tbfiga(t.get(), t.col(1), ndim, ax, 7);
    EXPECT_EQ(ndim, 2);
    EXPECT_EQ(ax[0], 2);
    EXPECT_EQ(ax[1], 3);
    float vals[6] = {1, 2, 3, 4, 5, 6};
    tbl::tbfapr(t.get(), t.col(1), 1, vals, 1, 6);
    t->modified = true;
    t.close();
    EXPECT_EQ(fitsverify_problems(f), "");
    // FITS names the fastest varying dimension first and numpy names it last, so TDIM1 of (2,3)
    // appears as the shape (1, 3, 2), with the single row in front.
    EXPECT_EQ(python(dir, "print(fits.getdata('" + f + "', 1)['m'].shape, fits.getheader('" + f + "', 1)['TDIM1'])"),
              "(1, 3, 2) (2,3)\n");
}

}  // namespace
