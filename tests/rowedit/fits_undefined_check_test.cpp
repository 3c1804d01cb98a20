// Nulling rows or undefining cells of a FITS table whose columns cannot all hold an undefined value
// (an integer column without TNULLn in a binary table, a number without TNULLn in an ASCII table)
// fails before any cell is changed; with such columns left out the edit goes through.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_element.h"
#include "tb_row_edit.h"
#include "tbtables.h"

using namespace tbl;
using tbtest::expect_error;
using tbtest::TempDir;

namespace {

// Extension 1 (binary): d (D), t (8A), j (J, no TNULL).  Extension 2 (ASCII): e (E10.3, TNULL),
// i (I6, no TNULL).  Two rows each.
const char* kFixture = R"PY(
import sys
import numpy as np
from astropy.io import fits
b = fits.BinTableHDU.from_columns([
    fits.Column(name='d', format='D', array=np.array([1.5, 2.5])),
    fits.Column(name='t', format='8A', array=np.array(['a', 'b'])),
    fits.Column(name='j', format='J', array=np.array([3, 4], dtype=np.int32))])
a = fits.TableHDU.from_columns([
    fits.Column(name='e', format='E10.3', null='*', array=np.array([1.5, 2.5])),
    fits.Column(name='i', format='I6', array=np.array([3, 4]))])
fits.HDUList([fits.PrimaryHDU(), b, a]).writeto(sys.argv[1])
)PY";

std::string make_fixture(const TempDir& dir) {
    const std::string script = dir / "make.py", file = dir / "t.fits";
    std::ofstream(script) << kFixture;
    int status = 0;
    const std::string out = tbtest::run_command("/usr/bin/python3 " + script + " " + file + " 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    return file;
}

double dval(TableDescriptor* tp, int col, int row) {
    double v = 0;
    tbegtd(tp, tbcnum(tp, col), row, v);
    return v;
}

}  // namespace

TEST(FitsUndefinedCheck, RowEditsFailBeforeChangingAnyCell) {
    TempDir dir;
    const std::string file = make_fixture(dir);
    TableDescriptor* tp = tbtopn(file + "[1]", READ_WRITE, nullptr);
    ColumnDescriptor* d = tbcnum(tp, 1);
    ColumnDescriptor* t = tbcnum(tp, 2);
    ColumnDescriptor* j = tbcnum(tp, 3);

    expect_error([&] { tbrnll(tp, 1, 2); }, 314, "", "tbrnll");
    ColumnDescriptor* all[3] = {d, t, j};
    expect_error([&] { tbrudf(tp, all, 3, 2); }, 314, "", "tbrudf");
    for (int row : {1, 2}) {
        EXPECT_EQ(dval(tp, 1, row), row == 1 ? 1.5 : 2.5) << row;
        std::string text;
        tbegtt(tp, t, row, text, 8);
        EXPECT_EQ(text, row == 1 ? "a" : "b") << row;
    }
    // Without the int column the cells are made undefined.
    tbrudf(tp, all, 2, 2);
    EXPECT_EQ(dval(tp, 1, 2), vos::INDEFD);
    EXPECT_EQ(dval(tp, 3, 2), 4.0);
    tbtclo(tp);

    tp = tbtopn(file + "[2]", READ_WRITE, nullptr);
    ColumnDescriptor* ascii[2] = {tbcnum(tp, 1), tbcnum(tp, 2)};
    expect_error([&] { tbrnll(tp, 1, 1); }, 314, "", "tbrnll, ASCII");
    expect_error([&] { tbrudf(tp, ascii, 2, 1); }, 314, "", "tbrudf, ASCII");
    EXPECT_EQ(dval(tp, 1, 1), 1.5);
    tbrudf(tp, ascii, 1, 1);
    EXPECT_EQ(dval(tp, 1, 1), vos::INDEFD);
    tbtclo(tp);
}
