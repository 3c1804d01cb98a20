// Values of a FITS table written by astropy, read through the element, column, row and array
// families: the most negative value of an integer column without a null value, a double beyond the
// binary tables' real bound, undefined numbers read as text, and logical bytes other than T and F.
// Every family must give the same value, and the column and row families the same null flag.
#include "access_fixture.h"

#include <cmath>
#include <functional>

#include "tb_sort.h"
#include "tb_table_copy.h"
#include "selectors.h"

using namespace tbl;
using namespace access_test;

namespace {

// Columns: s (I, no TNULL), j (J, no TNULL), sn (I, TNULL -32768), d (D), l (L).  The logical
// bytes are written raw: T, F, 't', 2 and 0 (undefined).
const char* kFixture = R"PY(
import sys
import numpy as np
from astropy.io import fits
out = sys.argv[1]
cols = [
  fits.Column(name='s', format='I', array=np.array([-32768, 32767, 5, 0, 0], dtype=np.int16)),
  fits.Column(name='j', format='J', array=np.array([-2147483648, 2147483647, 5, 0, 0], dtype=np.int32)),
  fits.Column(name='sn', format='I', null=-32768, array=np.array([-32768, 1, 2, 3, 4], dtype=np.int16)),
  fits.Column(name='d', format='D', array=np.array([1e37, -1e37, 2.5, np.nan, 1e39])),
  fits.Column(name='l', format='L', array=np.array([True, False, False, False, False])),
]
fits.BinTableHDU.from_columns(cols).writeto(out)
with fits.open(out) as h:
    start = h.fileinfo(1)['datLoc']
b = bytearray(open(out, 'rb').read())
for row, byte in enumerate(b'TFt\x02\x00'):
    b[start + 17 * row + 16] = byte
open(out, 'wb').write(b)
)PY";

enum { cS, cJ, cSN, cD, cL };

struct Fixture {
    TempDir dir;
    std::string path = dir.file("v.fits");
    TableDescriptor* tp = nullptr;
    ColumnDescriptor* col[5] = {};
    Fixture() {
        int status = 0;
        const std::string out = run_python(dir, kFixture, path, status);
        EXPECT_EQ(status, 0) << out;
        tp = tbtopn(path + "[1]", READ_ONLY, nullptr);
        for (int c = 0; c < 5; ++c) col[c] = tbcnum(tp, c + 1);
    }
    ~Fixture() { tbtclo(tp); }
};

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// One cell read as T through every family: the values must agree; the null flags of the column
// and row families must agree; the value and flag are given back.
template <class T> struct Read {
    T value{};
    bool null = false;
};

template <class T>
Read<T> read_all(TableDescriptor* tp, ColumnDescriptor* cp, int row, const std::function<void(T&)>& element,
                 const std::function<void(T*, bool*)>& column, const std::function<void(T*, bool*)>& rowread,
                 const std::function<void(T&)>& array) {
    Read<T> e, c, r, a;
    element(e.value);
    column(&c.value, &c.null);
    rowread(&r.value, &r.null);
    array(a.value);
    EXPECT_EQ(c.value, e.value) << "column family, column " << cp->name << " row " << row;
    EXPECT_EQ(r.value, e.value) << "row family, column " << cp->name << " row " << row;
    EXPECT_EQ(a.value, e.value) << "array family, column " << cp->name << " row " << row;
    EXPECT_EQ(r.null, c.null) << "null flags, column " << cp->name << " row " << row;
    (void)tp;
    return c;
}

Read<short> as_short(TableDescriptor* tp, ColumnDescriptor* cp, int row) {
    return read_all<short>(
        tp, cp, row, [&](short& v) { tbegts(tp, cp, row, v); },
        [&](short* v, bool* n) { tbcgts(tp, cp, v, n, row, row); },
        [&](short* v, bool* n) { tbrgts(tp, &cp, v, n, 1, row); }, [&](short& v) { tbagts(tp, cp, row, &v, 1, 1); });
}
Read<int> as_int(TableDescriptor* tp, ColumnDescriptor* cp, int row) {
    return read_all<int>(
        tp, cp, row, [&](int& v) { tbegti(tp, cp, row, v); }, [&](int* v, bool* n) { tbcgti(tp, cp, v, n, row, row); },
        [&](int* v, bool* n) { tbrgti(tp, &cp, v, n, 1, row); }, [&](int& v) { tbagti(tp, cp, row, &v, 1, 1); });
}
Read<float> as_real(TableDescriptor* tp, ColumnDescriptor* cp, int row) {
    return read_all<float>(
        tp, cp, row, [&](float& v) { tbegtr(tp, cp, row, v); },
        [&](float* v, bool* n) { tbcgtr(tp, cp, v, n, row, row); },
        [&](float* v, bool* n) { tbrgtr(tp, &cp, v, n, 1, row); }, [&](float& v) { tbagtr(tp, cp, row, &v, 1, 1); });
}
Read<bool> as_bool(TableDescriptor* tp, ColumnDescriptor* cp, int row) {
    return read_all<bool>(
        tp, cp, row, [&](bool& v) { tbegtb(tp, cp, row, v); },
        [&](bool* v, bool* n) { tbcgtb(tp, cp, v, n, row, row); },
        [&](bool* v, bool* n) { tbrgtb(tp, &cp, v, n, 1, row); }, [&](bool& v) { tbagtb(tp, cp, row, &v, 1, 1); });
}
// Text: values compared without the print format's padding.
Read<std::string> as_text(TableDescriptor* tp, ColumnDescriptor* cp, int row) {
    Read<std::string> r = read_all<std::string>(
        tp, cp, row,
        [&](std::string& v) {
            tbegtt(tp, cp, row, v, 30);
            v = trimmed(v);
        },
        [&](std::string* v, bool* n) {
            tbcgtt(tp, cp, v, n, 30, row, row);
            *v = trimmed(*v);
        },
        [&](std::string* v, bool* n) {
            tbrgtt(tp, &cp, v, n, 30, 1, row);
            *v = trimmed(*v);
        },
        [&](std::string& v) {
            tbagtt(tp, cp, row, &v, 30, 1, 1);
            v = trimmed(v);
        });
    return r;
}

}  // namespace

// The most negative value of an I or J column without TNULL is an ordinary value in every caller
// type; where TNULL names it, it is the undefined value.
TEST(FitsCellValues, MostNegativeIntegersWithoutANullValue) {
    Fixture f;
    struct Case {
        int col, row;
        short s;
        bool s_null;
        int i;
        bool i_null;
        const char* text;
        bool text_null;
    };
    const short US = vos::INDEFS;
    const int UI = vos::INDEFI;
    const Case cases[] = {
        {cS, 1, -32768, false, -32768, false, "-32768", false},
        {cS, 2, 32767, false, 32767, false, "32767", false},
        {cJ, 1, US, true, -2147483647 - 1, false, "-2147483648", false},
        {cJ, 2, US, true, 2147483647, false, "2147483647", false},
        {cSN, 1, US, true, UI, true, "INDEF", true},  // TNULL names -32768
        {cSN, 2, 1, false, 1, false, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(f.col[c.col]->name) + " row " + std::to_string(c.row));
        const Read<short> s = as_short(f.tp, f.col[c.col], c.row);
        EXPECT_EQ(s.value, c.s);
        EXPECT_EQ(s.null, c.s_null);
        const Read<int> i = as_int(f.tp, f.col[c.col], c.row);
        EXPECT_EQ(i.value, c.i);
        EXPECT_EQ(i.null, c.i_null);
        const Read<std::string> t = as_text(f.tp, f.col[c.col], c.row);
        EXPECT_EQ(t.value, c.text);
        EXPECT_EQ(t.null, c.text_null);
    }

    // Through the value: sorting, a text comparison in a row selector, and copies.
    std::vector<int> index = {3, 2, 1};
    ColumnDescriptor* s = f.col[cS];
    tbtsrt(f.tp, 1, &s, false, 3, index.data());
    EXPECT_EQ(index, (std::vector<int>{1, 3, 2}));
    RowSelectorCode* code = trsopen(f.tp, "s = '-32768'");
    std::vector<int> rows;
    for (int row = 1; row <= 5; ++row)
        if (trseval(f.tp, row, code)) rows.push_back(row);
    trsclose(code);
    EXPECT_EQ(rows, std::vector<int>{1});

    // FITS to a binary table and back into FITS: the values come back.
    tbtcpy(f.path + "[1]", f.dir.file("v.tab"));
    tbtcpy(f.dir.file("v.tab"), f.dir.file("w.fits"));
    TableDescriptor* back = tbtopn(f.dir.file("w.fits[1]"), READ_ONLY, nullptr);
    EXPECT_EQ(tbpsta(back, TBL_NROWS), 5);
    short sv[2];
    int jv[2];
    bool nul[2];
    tbcgts(back, tbcnum(back, 1), sv, nul, 1, 2);
    EXPECT_EQ(sv[0], -32768);
    EXPECT_FALSE(nul[0]);
    tbcgti(back, tbcnum(back, 2), jv, nul, 1, 2);
    EXPECT_EQ(jv[0], -2147483647 - 1);
    EXPECT_FALSE(nul[0]);
    tbtclo(back);
}

// A double column read as real: 1e37 is a value (the binary tables' 9.9e36 bound does not apply);
// beyond a float it is undefined with its null flag set, and the read does not fail.
TEST(FitsCellValues, DoublesReadAsRealKeepTheirValue) {
    Fixture f;
    for (int row : {1, 2}) {
        const Read<float> r = as_real(f.tp, f.col[cD], row);
        EXPECT_EQ(r.value, row == 1 ? 1e37f : -1e37f);
        EXPECT_FALSE(r.null);
    }
    const Read<float> nan = as_real(f.tp, f.col[cD], 4);
    EXPECT_EQ(nan.value, vos::INDEFR);
    EXPECT_TRUE(nan.null);
    float v = 0;
    EXPECT_EQ(error_of([&] { tbegtr(f.tp, f.col[cD], 5, v); }), 0);
    EXPECT_EQ(v, vos::INDEFR);
    const Read<float> beyond = as_real(f.tp, f.col[cD], 5);
    EXPECT_EQ(beyond.value, vos::INDEFR);
    EXPECT_TRUE(beyond.null);
}

// An undefined number read as text has its null flag set whatever padding its print format gives
// "INDEF".
TEST(FitsCellValues, UndefinedNumbersReadAsTextAreFlagged) {
    Fixture f;
    for (int c : {cSN, cD}) {
        const int row = c == cSN ? 1 : 4;
        std::string text;
        bool nul = false;
        tbcgtt(f.tp, f.col[c], &text, &nul, 30, row, row);
        EXPECT_NE(text, "INDEF") << "the print format pads the text";
        const Read<std::string> t = as_text(f.tp, f.col[c], row);
        EXPECT_EQ(t.value, "INDEF");
        EXPECT_TRUE(t.null) << f.col[c]->name;
    }
}

// A logical byte is true exactly when it is T; 't' and 2 are false, 0 is undefined.
TEST(FitsCellValues, LogicalBytesOtherThanTAreFalse) {
    Fixture f;
    struct Case {
        int row;
        bool value, null;
        int as_int;
    };
    const Case cases[] = {{1, true, false, 1},
                          {2, false, false, 0},
                          {3, false, false, 0},
                          {4, false, false, 0},
                          {5, false, true, vos::INDEFI}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        const Read<bool> b = as_bool(f.tp, f.col[cL], c.row);
        EXPECT_EQ(b.value, c.value);
        EXPECT_EQ(b.null, c.null);
        EXPECT_EQ(as_int(f.tp, f.col[cL], c.row).value, c.as_int);
    }
}
