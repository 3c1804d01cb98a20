// Row edits, row copy and table copy on tables opened with a column selector: a shift, delete or
// swap moves every column of the table; a row copy pairs columns through both tables' selectors;
// a table copy takes the selected columns only.
#include <gtest/gtest.h>

#include "colselect_fixture.h"
#include "tb_row_copy.h"
#include "tb_row_edit.h"
#include "tb_table_copy.h"

using namespace tbl;
using namespace colsel_test;

namespace {

// The whole table as text: one line per row, every column's first element.
std::string rows_of(const std::string& path) {
    TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
    std::string out;
    for (int r = 1; r <= tbpsta(tp, TBL_NROWS); ++r) {
        for (int k = 1; k <= tbpsta(tp, TBL_NCOLS); ++k) {
            std::string cell;
            tbegtt(tp, tbcnum(tp, k), r, cell, 40);
            out += (k > 1 ? " " : "") + cell;
        }
        out += "\n";
    }
    tbtclo(tp);
    return out;
}

// Line r (from 1) of rows_of.
std::string line(const std::string& rows, int r) {
    std::size_t p = 0;
    for (int i = 1; i < r; ++i) p = rows.find('\n', p) + 1;
    return rows.substr(p, rows.find('\n', p) - p);
}

class ColumnEdits : public ::testing::TestWithParam<Kind> {};

TEST_P(ColumnEdits, RowEditsMoveEveryColumn) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, GetParam());
    const std::string before = rows_of(path);

    TableDescriptor* tp = tbtopn(path + "[c:wave]", READ_WRITE, nullptr);
    tbrswp(tp, 1, 3);
    tbtclo(tp);
    std::string after = rows_of(path);
    EXPECT_EQ(line(after, 1), line(before, 3));
    EXPECT_EQ(line(after, 2), line(before, 2));
    EXPECT_EQ(line(after, 3), line(before, 1));

    tp = tbtopn(path + "[c:id]", READ_WRITE, nullptr);
    tbrdel(tp, 1, 1);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 2);
    tbtclo(tp);
    after = rows_of(path);
    EXPECT_EQ(line(after, 1), line(before, 2));
    EXPECT_EQ(line(after, 2), line(before, 1));

    tp = tbtopn(path + "[c:f* !]", READ_WRITE, nullptr);
    tbrsft(tp, 1, 1);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 3);
    tbtclo(tp);
    after = rows_of(path);
    EXPECT_EQ(line(after, 2), line(before, 2));
    EXPECT_EQ(line(after, 3), line(before, 1));
}

TEST_P(ColumnEdits, RowCopyPairsColumnsThroughBothSelectors) {
    tbtest::TempDir dir;
    const std::string in = make_table(dir, GetParam());
    tbtest::TempDir outdir;
    const std::string out = make_table(outdir, GetParam());
    const std::string before = rows_of(out);

    TableDescriptor* itp = tbtopn(in + "[c:id wave]", READ_ONLY, nullptr);
    TableDescriptor* otp = tbtopn(out + "[c:'F*' flux_err]", READ_WRITE, nullptr);
    tbrcpy(itp, otp, 2, 1);  // id -> F*, wave -> flux_err
    tbtclo(otp);
    tbtclo(itp);
    const std::string after = rows_of(out);
    // Columns: wave flux flux_err f*x F* id; row 2 of the input has id 2 and wave 20.
    TableDescriptor* tp = tbtopn(out, READ_ONLY, nullptr);
    double v = 0;
    tbegtd(tp, tbcnum(tp, 5), 1, v);
    EXPECT_EQ(v, 2);
    tbegtd(tp, tbcnum(tp, 3), 1, v);
    EXPECT_EQ(v, 20);
    tbegtd(tp, tbcnum(tp, 1), 1, v);  // unselected columns keep their values
    EXPECT_EQ(v, 10);
    tbegtd(tp, tbcnum(tp, 6), 1, v);
    EXPECT_EQ(v, 1);
    tbtclo(tp);
    EXPECT_EQ(line(after, 2), line(before, 2));
}

TEST_P(ColumnEdits, TableCopyTakesTheSelectedColumns) {
    tbtest::TempDir dir;
    const std::string in = make_table(dir, GetParam());
    const std::string out = dir / file_name(GetParam(), "copy");
    tbtcpy(in + "[c:id wave]", out);
    EXPECT_EQ(rows_of(out), rows_of(in + "[c:id wave]"));
    TableDescriptor* tp = tbtopn(out, READ_ONLY, nullptr);
    EXPECT_EQ(joined(view(tp)), "id wave");
    tbtclo(tp);
    if (GetParam() == Kind::fits) {
        int status = 0;
        const std::string text =
            tbtest::run_command("/usr/bin/python3 -c \"from astropy.io import fits; d = fits.getdata('" + out +
                                    "', 1); print(d.columns.names, list(d['id']), list(d['wave']))\" 2>&1",
                                status);
        EXPECT_EQ(text, "['id', 'wave'] [1, 2, 3] [10.0, 20.0, 30.0]\n");
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ColumnEdits, ::testing::Values(Kind::row, Kind::col, Kind::text, Kind::fits),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

}  // namespace
