// Whole-column reads of a FITS table long enough that its rows are held in memory between column
// calls: a read after any change (a cell or column written through the same table, through another
// table of the file opened under the same name or another one, rows deleted or shifted, a column
// added, a header keyword, a flush) gives what is in the file now, the same values the FITS library
// reads through its own routines.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fits_fixture.h"
#include "tb_access.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_row_edit.h"
#include "tbcore.h"
#include "tbtables.h"

using namespace tbl;
using fits_test::TempDir;

namespace {

constexpr int kRows = 20000;  // 16 bytes a row: far beyond the FITS library's buffers

struct Columns {
    ColumnDescriptor* d = nullptr;  // D
    ColumnDescriptor* j = nullptr;  // J
    ColumnDescriptor* e = nullptr;  // E
};

Columns find_columns(TableDescriptor* tp) {
    Columns c;
    tbcfnd1(tp, "d", c.d);
    tbcfnd1(tp, "j", c.j);
    tbcfnd1(tp, "e", c.e);
    return c;
}

std::string make_file(const TempDir& dir) {
    const std::string x = dir.file("x.fits");
    TableDescriptor* tp = tbtopn(x, NEW_FILE, nullptr);
    Columns c;
    tbcdef1(tp, c.d, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, c.j, "j", "", "", TY_INT, 1);
    tbcdef1(tp, c.e, "e", "", "", TY_REAL, 1);
    tbtcre(tp);
    std::vector<double> v(kRows);
    for (int r = 0; r < kRows; ++r) v[r] = r * 1.5;
    tbcptd(tp, c.d, v.data(), 1, kRows);
    tbcptd(tp, c.j, v.data(), 1, kRows);
    tbcptd(tp, c.e, v.data(), 1, kRows);
    tbtclo(tp);
    return x;
}

// Every row of a column read with one whole-column call.
std::vector<double> whole(TableDescriptor* tp, ColumnDescriptor* cp) {
    std::vector<double> v(tp->nrows);
    std::vector<char> nul(tp->nrows + 1);
    if (tp->nrows > 0) tbcgtd(tp, cp, v.data(), reinterpret_cast<bool*>(nul.data()), 1, tp->nrows);
    return v;
}

// The same column as the FITS library reads it through a handle of its own on the file name (which
// shares what the library holds of a file already open under that name).
std::vector<double> by_cfitsio(const std::string& name, const char* column) {
    fitsfile* f = nullptr;
    int status = 0, colnum = 0, anynul = 0;
    LONGLONG nrows = 0;
    fits_open_table(&f, name.c_str(), READONLY, &status);
    fits_get_colnum(f, CASEINSEN, const_cast<char*>(column), &colnum, &status);
    fits_get_num_rowsll(f, &nrows, &status);
    std::vector<double> v(static_cast<std::size_t>(nrows));
    const double nulval = vos::INDEFD;
    if (nrows > 0)
        fits_read_col(f, TDOUBLE, colnum, 1, 1, nrows, const_cast<double*>(&nulval), v.data(), &anynul, &status);
    int ignored = 0;
    fits_close_file(f, &ignored);
    EXPECT_EQ(status, 0) << name;
    return v;
}

// "" when a and b are equal, else their sizes and the first row where they differ.
std::string difference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a == b) return "";
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    std::string s =
        "sizes " + std::to_string(a.size()) + ", " + std::to_string(b.size()) + "; row " + std::to_string(k + 1);
    if (k < a.size() && k < b.size()) s += ": " + std::to_string(a[k]) + " against " + std::to_string(b[k]);
    return s;
}

}  // namespace

TEST(FitsColumnMemory, ReadsAfterEveryChangeGiveTheFile) {
    struct Case {
        const char* what;
        // The row count stays: the FITS library's own handle, which counts rows from the header,
        // reads every row while the table is open.
        bool same_rows;
        // Changes the file while t (open read-write on x) has read its columns once; the expected
        // column d afterwards is built by the change.
        std::function<void(TableDescriptor* t, const std::string& x, const TempDir& dir, std::vector<double>& d)>
            change;
    };
    const std::vector<Case> cases = {
        {"a cell of the same table", true,
         [](TableDescriptor* t, const std::string&, const TempDir&, std::vector<double>& d) {
             tbeptd(t, find_columns(t).d, 7, -3.0);
             d[6] = -3.0;
         }},
        {"a whole column of the same table", true,
         [](TableDescriptor* t, const std::string&, const TempDir&, std::vector<double>& d) {
             for (double& v : d) v = -v;
             tbcptd(t, find_columns(t).d, d.data(), 1, kRows);
         }},
        {"another table of the file under the same name", true,
         [](TableDescriptor*, const std::string& x, const TempDir&, std::vector<double>& d) {
             TableDescriptor* u = tbtopn(x, READ_WRITE, nullptr);
             tbeptd(u, find_columns(u).d, kRows, 42.0);
             d[kRows - 1] = 42.0;
             std::vector<double> part(100, 5.0);
             tbcptd(u, find_columns(u).d, part.data(), 1000, 1099);
             std::fill(d.begin() + 999, d.begin() + 1099, 5.0);
             tbtclo(u);
         }},
        {"another table of the file under another name, still open", true,
         [](TableDescriptor*, const std::string&, const TempDir& dir, std::vector<double>& d) {
             TableDescriptor* u = tbtopn(dir.path + "/./x.fits", READ_WRITE, nullptr);
             tbeptd(u, find_columns(u).d, 2, 8.0);
             d[1] = 8.0;
             tbtflu(u);
             tbtclo(u);
         }},
        {"rows deleted", false,
         [](TableDescriptor* t, const std::string&, const TempDir&, std::vector<double>& d) {
             tbrdel(t, 1, 10);
             d.erase(d.begin(), d.begin() + 10);
         }},
        {"rows shifted down", false,
         [](TableDescriptor* t, const std::string&, const TempDir&, std::vector<double>& d) {
             // Rows 1 to 3 keep their values; the table grows by 3.
             tbrsft(t, 1, 3);
             d.insert(d.begin(), d.begin(), d.begin() + 3);
         }},
        {"a column added", true,
         [](TableDescriptor* t, const std::string&, const TempDir&, std::vector<double>&) {
             ColumnDescriptor* k = nullptr;
             tbcdef1(t, k, "k", "", "", TY_SHORT, 1);
         }},
        {"a header keyword, then a flush", true,
         [](TableDescriptor* t, const std::string&, const TempDir&, std::vector<double>& d) {
             tbhadi(t, "KEY", 5);
             tbeptd(t, find_columns(t).d, 3, 9.0);
             d[2] = 9.0;
             tbtflu(t);
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string x = make_file(dir);
        TableDescriptor* t = tbtopn(x, READ_WRITE, nullptr);
        std::vector<double> d = whole(t, find_columns(t).d);
        ASSERT_EQ(d, by_cfitsio(x, "d")) << c.what;
        whole(t, find_columns(t).j);
        c.change(t, x, dir, d);
        Columns after = find_columns(t);
        EXPECT_EQ(difference(whole(t, after.d), d), "") << c.what;
        if (c.same_rows) {
            EXPECT_EQ(difference(whole(t, after.d), by_cfitsio(x, "d")), "") << c.what;
            // The other columns read as the FITS library reads them too.
            EXPECT_EQ(difference(whole(t, after.j), by_cfitsio(x, "j")), "") << c.what;
            EXPECT_EQ(difference(whole(t, after.e), by_cfitsio(x, "e")), "") << c.what;
        }
        const std::vector<double> j = whole(t, after.j), e = whole(t, after.e);
        tbtclo(t);
        EXPECT_EQ(difference(by_cfitsio(x, "j"), j), "") << c.what << " (closed)";
        EXPECT_EQ(difference(by_cfitsio(x, "e"), e), "") << c.what << " (closed)";
        EXPECT_EQ(difference(by_cfitsio(x, "d"), d), "") << c.what << " (closed)";
    }
}

// A read-only table sees what another table of the file under the same name writes, and the rows
// held for it never outlive its close: a table opened again afterwards reads the file.
TEST(FitsColumnMemory, ReaderSeesAWriterOfTheSameFile) {
    TempDir dir;
    const std::string x = make_file(dir);
    // (The FITS library opens a file read-write only before it opens it read-only.)
    TableDescriptor* w = tbtopn(x, READ_WRITE, nullptr);
    TableDescriptor* r = tbtopn(x, READ_ONLY, nullptr);
    EXPECT_EQ(difference(whole(r, find_columns(r).d), by_cfitsio(x, "d")), "");
    std::vector<double> v(kRows, 2.5);
    tbcptd(w, find_columns(w).d, v.data(), 1, kRows);
    EXPECT_EQ(difference(whole(r, find_columns(r).d), v), "");
    EXPECT_EQ(difference(whole(w, find_columns(w).d), v), "");
    v[0] = 1.0;
    tbeptd(w, find_columns(w).d, 1, 1.0);
    EXPECT_EQ(difference(whole(r, find_columns(r).d), by_cfitsio(x, "d")), "");
    tbtclo(w);
    tbtclo(r);
    TableDescriptor* again = tbtopn(x, READ_ONLY, nullptr);
    EXPECT_EQ(difference(whole(again, find_columns(again).d), v), "");
    EXPECT_EQ(difference(by_cfitsio(x, "d"), v), "");
    tbtclo(again);
}
