// Row edits judged outside the library: the bytes of a row-ordered file (rows moved, exchanged or
// set undefined exactly as a freshly appended undefined row), a text table's stored cells through
// an exchange, and FITS array rows exchanged as astropy reads them.
#include <gtest/gtest.h>

#include <string>

#include "../fits/fits_fixture.h"
#include "../tbtables/tb_test_util.h"
#include "tb_element.h"
#include "tb_row_edit.h"
#include "tbtables.h"

using namespace tbl;

namespace {

struct Layout {
    std::int64_t data_byte = 0;  // byte offset of row 1
    int row_bytes = 0;
};

// An int column "a", a 3-element real array "v" and a 10-character string "s".
std::string make_binary(const std::string& name, int nrows, Layout& layout) {
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    ColumnDescriptor *a, *v, *s;
    tbcdef1(tp, a, "a", "", "", TY_INT, 1);
    tbcdef1(tp, v, "v", "", "", TY_REAL, 3);
    tbcdef1(tp, s, "s", "", "", -10, 1);
    tbtcre(tp);
    for (int r = 1; r <= nrows; ++r) {
        tbepti(tp, a, r, 100 + r);
        tbeptt(tp, s, r, "row" + std::to_string(r));
    }
    layout.data_byte = 2 * (tp->data_start - 1);
    layout.row_bytes = 2 * tp->rowlen;
    tbtclo(tp);
    return name;
}

std::string row_of(const std::string& bytes, const Layout& l, int row) {
    return bytes.substr(static_cast<std::size_t>(l.data_byte + static_cast<std::int64_t>(row - 1) * l.row_bytes),
                        static_cast<std::size_t>(l.row_bytes));
}

TEST(RowOrderedBytes, ShiftSwapAndNullMoveWholeRows) {
    tbtest::TempDir dir;
    Layout l;
    const std::string name = make_binary(dir / "t.tab", 10, l);
    const std::string before = tbtest::read_file(name);

    // The bytes of an undefined row: a row appended to an empty table of the same layout.
    Layout l2;
    const std::string blank_name = make_binary(dir / "blank.tab", 0, l2);
    TableDescriptor* bp = tbtopn(blank_name, READ_WRITE, nullptr);
    ColumnDescriptor* ba = tbcnum(bp, 1);
    tbrudf(bp, &ba, 1, 1);
    tbtclo(bp);
    const std::string undefined_row = row_of(tbtest::read_file(blank_name), l2, 1);

    TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
    tbrsft(tp, 3, -2);
    tbtclo(tp);
    std::string after = tbtest::read_file(name);
    for (int r = 1; r <= 2; ++r) EXPECT_EQ(row_of(after, l, r), row_of(before, l, r)) << r;
    for (int r = 3; r <= 8; ++r) EXPECT_EQ(row_of(after, l, r), row_of(before, l, r + 2)) << r;
    for (int r = 9; r <= 10; ++r) EXPECT_EQ(row_of(after, l, r), undefined_row) << r;

    tp = tbtopn(name, READ_WRITE, nullptr);
    tbrswp(tp, 1, 3);
    tbrnll(tp, 2, 2);
    tbtclo(tp);
    std::string swapped = tbtest::read_file(name);
    EXPECT_EQ(row_of(swapped, l, 1), row_of(after, l, 3));
    EXPECT_EQ(row_of(swapped, l, 3), row_of(after, l, 1));
    EXPECT_EQ(row_of(swapped, l, 2), undefined_row);
}

TEST(TextCells, ExchangeKeepsStoredValuesWhole) {
    tbtest::TempDir dir;
    const std::string name = dir / "t.txt";
    // Cells as a file may hold them: more digits than a real keeps, a short column beyond 32767.
    tbtest::write_file(name, "#c r r %25.17g\n#c s s\n0.12345678901234567 40000\n2.5 7\n");
    TableDescriptor* tp = tbtopn(name, READ_WRITE, nullptr);
    ColumnDescriptor *r, *s;
    tbcfnd1(tp, "r", r);
    tbcfnd1(tp, "s", s);
    tbrswp(tp, 1, 2);
    double d;
    int i;
    tbegtd(tp, r, 2, d);
    tbegti(tp, s, 2, i);
    EXPECT_EQ(d, 0.12345678901234567);
    EXPECT_EQ(i, 40000);
    tbegtd(tp, r, 1, d);
    EXPECT_EQ(d, 2.5);
    tbtclo(tp);
}

TEST(FitsRows, ExchangeMovesEveryElementOfArrayCells) {
    fits_test::TempDir dir;
    const std::string name = dir.file("a.fits");
    fits_test::python(dir, R"(
import numpy as np
from astropy.io import fits
c1 = fits.Column(name='v', format='3E', array=np.array([[1,2,3],[4,5,6],[7,8,9]], dtype='f4'))
c2 = fits.Column(name='k', format='2J', array=np.array([[10,11],[20,21],[30,31]], dtype='i4'), null=-99)
c3 = fits.Column(name='s', format='5A', array=np.array(['one','two','three']))
c4 = fits.Column(name='x', format='L', array=np.array([True,False,False]))
fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns([c1,c2,c3,c4])]).writeto(')" +
                               name + R"(')
)");
    TableDescriptor* tp = tbtopn(name + "[1]", READ_WRITE, nullptr);
    tbrswp(tp, 1, 3);
    tbtclo(tp);
    std::string out = fits_test::python(dir, R"(
from astropy.io import fits
d = fits.open(')" + name + R"(')[1].data
for r in d: print(list(r['v']), list(r['k']), r['s'], r['x'])
)");
    EXPECT_EQ(out,
              "[7.0, 8.0, 9.0] [30, 31] three False\n"
              "[4.0, 5.0, 6.0] [20, 21] two False\n"
              "[1.0, 2.0, 3.0] [10, 11] one True\n");
}

}  // namespace
