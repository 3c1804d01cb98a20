// Long numeric columns read through the C interface straight into the caller's arrays go a chunk of
// rows at a time: the values and null flags must be those of one library call over the whole range,
// for every table type, through a row selector with gaps; a range past the rows is refused before
// anything moves; a failure in the middle hands back the chunks before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "c_tables.h"
#include "row_selection.h"
#include "tb_access.h"
#include "tbtables.h"
#include "test_files.h"

namespace {

constexpr int kRows = 140000;  // two chunks and a part of one

using Dir = testfiles::TempDir;

tbl::TableDescriptor* T(c_table tp) { return reinterpret_cast<tbl::TableDescriptor*>(tp); }
tbl::ColumnDescriptor* C(c_column cp) { return reinterpret_cast<tbl::ColumnDescriptor*>(cp); }

bool undefined_at(int row) { return row % 997 == 0 || row == 65536 || row == 65537; }

// A table of a double, real, int and short column, kRows rows, undefined at undefined_at.
c_table make_table(const std::string& path, int type, c_column* col) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    if (type != C_TBL_TYPE_S_ROW && type != C_TBL_TYPE_FITS) c_tbpset(tp, C_TBL_WHTYPE, type);
    c_tbcdef1(tp, &col[0], "D", "", "", C_TBL_TY_DOUBLE, 1);
    c_tbcdef1(tp, &col[1], "R", "", "", C_TBL_TY_REAL, 1);
    c_tbcdef1(tp, &col[2], "I", "", "", C_TBL_TY_INT, 1);
    c_tbcdef1(tp, &col[3], "S", "", "", C_TBL_TY_SHORT, 1);
    c_tbtcre(tp);
    std::vector<double> d(kRows);
    std::vector<float> r(kRows);
    std::vector<int> i(kRows);
    std::vector<short> s(kRows);
    for (int k = 0; k < kRows; ++k) {
        const bool undef = undefined_at(k + 1);
        d[k] = undef ? C_INDEFD : k * 0.25;
        r[k] = undef ? C_INDEFR : static_cast<float>(k) + 0.5f;
        i[k] = undef ? C_INDEFI : 3 * k - 7;
        s[k] = undef ? C_INDEFS : static_cast<short>(k % 30000);
    }
    c_tbcptd(tp, col[0], d.data(), 1, kRows);
    c_tbcptr(tp, col[1], r.data(), 1, kRows);
    c_tbcpti(tp, col[2], i.data(), 1, kRows);
    c_tbcpts(tp, col[3], s.data(), 1, kRows);
    EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    return tp;
}

// What one library call over rows first..last gives, against what the C call gave.
template <class V, class Lib, class Api>
void expect_one_call(c_table tp, c_column cp, int first, int last, Lib lib, Api api, const std::string& what) {
    const int n = last - first + 1;
    std::vector<V> want(n);
    std::unique_ptr<bool[]> want_null(new bool[n]);
    lib(T(tp), C(cp), want.data(), want_null.get(), first, last);
    std::vector<V> got(n, V(-9));
    std::vector<int> got_null(n, 7);
    api(tp, cp, got.data(), got_null.data(), first, last);
    ASSERT_EQ(c_iraferr(), 0) << what << ": " << c_iraferrmsg();
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(got[k], want[k]) << what << " row " << first + k;
        ASSERT_EQ(got_null[k], want_null[k] ? 1 : 0) << what << " row " << first + k;
    }
}

void expect_every_column(c_table tp, const c_column* col, int first, int last, const std::string& what) {
    expect_one_call<double>(tp, col[0], first, last, tbl::tbcgtd, c_tbcgtd, what + " D");
    expect_one_call<float>(tp, col[1], first, last, tbl::tbcgtr, c_tbcgtr, what + " R");
    expect_one_call<int>(tp, col[2], first, last, tbl::tbcgti, c_tbcgti, what + " I");
    expect_one_call<short>(tp, col[3], first, last, tbl::tbcgts, c_tbcgts, what + " S");
    // Read in another type than the column's, too.
    expect_one_call<double>(tp, col[2], first, last, tbl::tbcgtd, c_tbcgtd, what + " I as D");
}

}  // namespace

TEST(CColumnChunks, WholeColumnsReadAsOneCallWould) {
    Dir dir;
    const struct {
        int type;
        const char* name;
    } kinds[] = {{C_TBL_TYPE_S_ROW, "r.tab"},
                 {C_TBL_TYPE_S_COL, "c.tab"},
                 {C_TBL_TYPE_TEXT, "t.txt"},
                 {C_TBL_TYPE_FITS, "f.fits"}};
    for (const auto& kind : kinds) {
        c_column col[4];
        const std::string path = dir.path + "/" + kind.name;
        c_table tp = make_table(path, kind.type, col);
        c_tbtclo(tp);
        tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        for (int c = 0; c < 4; ++c) col[c] = c_tbcnum(tp, c + 1);
        expect_every_column(tp, col, 1, kRows, kind.name);
        expect_every_column(tp, col, 65530, kRows - 3, std::string(kind.name) + " middle");
        // The values read are the values written (one call agreeing with itself proves little).
        std::vector<double> d(kRows);
        std::vector<int> nul(kRows);
        c_tbcgtd(tp, col[0], d.data(), nul.data(), 1, kRows);
        for (int k = 0; k < kRows; ++k) {
            ASSERT_EQ(nul[k], undefined_at(k + 1) ? 1 : 0) << kind.name << " row " << k + 1;
            if (!nul[k]) { ASSERT_EQ(d[k], k * 0.25) << kind.name << " row " << k + 1; }
        }
        c_tbtclo(tp);
    }
}

TEST(CColumnChunks, SelectedRowsWithGapsAndRangesPastThem) {
    Dir dir;
    for (int type : {C_TBL_TYPE_S_ROW, C_TBL_TYPE_FITS}) {
        c_column col[4];
        c_table tp = make_table(dir.path + (type == C_TBL_TYPE_FITS ? "/t.fits" : "/t.tab"), type, col);
        tbl::TableDescriptor* t = T(tp);
        // Every third row, and a long run in the middle.
        const int selected =
            testfiles::select_rows(t, kRows, [](int r) { return r % 3 == 1 || (r > 30000 && r < 110000); });
        ASSERT_GT(selected, 65536);
        expect_every_column(tp, col, 1, selected, "selected");

        // A range past the selected rows is refused before anything is read: the caller's arrays
        // stay as they were.
        std::vector<double> d(selected, -9);
        std::vector<int> nul(selected, 7);
        c_tbcgtd(tp, col[0], d.data(), nul.data(), 2, selected + 1);
        EXPECT_EQ(c_iraferr(), 51);
        for (int k = 0; k < selected; ++k) {
            ASSERT_EQ(d[k], -9) << k;
            ASSERT_EQ(nul[k], 7) << k;
        }
        c_tbtclo(tp);
    }
}

TEST(CColumnChunks, FailureInTheMiddleHandsBackTheChunksBeforeIt) {
    Dir dir;
    c_column col[4];
    const std::string path = dir.path + "/t.tab";
    c_table tp = make_table(path, C_TBL_TYPE_S_ROW, col);
    const long data_byte = (T(tp)->data_start - 1) * 2, row_bytes = T(tp)->rowlen * 2;
    c_tbtclo(tp);
    tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    c_column d_col = c_tbcnum(tp, 1);
    // The file ends inside row 100000.
    ASSERT_EQ(truncate(path.c_str(), data_byte + 99999 * row_bytes + 4), 0);
    std::vector<double> d(kRows, -9);
    std::vector<int> nul(kRows, 7);
    c_tbcgtd(tp, d_col, d.data(), nul.data(), 1, kRows);
    EXPECT_EQ(c_iraferr(), 1);
    EXPECT_STREQ(c_iraferrmsg(), "tbcgtd:  unexpected end of file");
    for (int r = 1; r <= 65536; ++r) {
        ASSERT_EQ(nul[r - 1], undefined_at(r) ? 1 : 0) << r;
        if (!undefined_at(r)) { ASSERT_EQ(d[r - 1], (r - 1) * 0.25) << r; }
    }
    // No flag past the failing chunk was touched.
    for (int r = 131073; r <= kRows; ++r) ASSERT_EQ(nul[r - 1], 7) << r;
    c_tbtclo(tp);
}
