// The view a column selector gives of an open table: columns defined while it is in effect join
// it, row lengths count the selected columns, a new copy takes only the selected columns, and the
// descriptor array's limit.
#include <gtest/gtest.h>

#include "colselect_fixture.h"

using namespace tbl;
using namespace colsel_test;

namespace {

class ColumnView : public ::testing::TestWithParam<Kind> {};

TEST_P(ColumnView, ColumnsDefinedThroughASelectorJoinIt) {
    const int nelem = has_arrays(GetParam()) ? 4 : 1;
    const struct {
        std::string list, before, after;
    } cases[] = {
        {"*", joined(kColumns), joined(kColumns) + " extra spec"},
        {"id wave", "id wave", "id wave extra spec"},
        {"!", "", "extra spec"},  // nothing selected, no room reserved: the array grows
    };
    for (const auto& c : cases) {
        tbtest::TempDir dir;
        const std::string path = make_table(dir, GetParam());
        TableDescriptor* tp = tbtopn(path + "[c:" + c.list + "]", READ_WRITE, nullptr);
        EXPECT_EQ(joined(view(tp)), c.before) << c.list;
        ColumnDescriptor *extra = nullptr, *spec = nullptr;
        tbcdef1(tp, extra, "extra", "", "", TY_INT, 1);
        tbcdef1(tp, spec, "spec", "", "", TY_REAL, nelem);
        EXPECT_EQ(joined(view(tp)), c.after) << c.list;
        const int n = tbpsta(tp, TBL_NCOLS);
        EXPECT_EQ(tbcnum(tp, n), spec);
        EXPECT_EQ(tbcnum(tp, n + 1), nullptr);
        const ColumnSelectorDescriptor* d = tbcdes(tp, spec);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->first, std::vector<int>{1});
        EXPECT_EQ(d->last, std::vector<int>{nelem});
        EXPECT_EQ(d->ndim, nelem > 1 ? 1 : 0);
        // The new columns are written through the view, and the table holds them afterwards.
        tbepti(tp, extra, 2, 7);
        tbtclo(tp);
        tp = tbtopn(path, READ_ONLY, nullptr);
        EXPECT_EQ(joined(view(tp)), joined(kColumns) + " extra spec") << c.list;
        int v = 0;
        tbegti(tp, tbcnum(tp, 7), 2, v);
        EXPECT_EQ(v, 7);
        tbtclo(tp);
    }
}

// A new table made from a template with a column selector has the selected columns only, in the
// selector's order, packed one after another.
TEST_P(ColumnView, ANewCopyTakesTheSelectedColumns) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, GetParam());
    TableDescriptor* templ = tbtopn(path + "[c:id flux_err]", READ_ONLY, nullptr);
    const std::string copy = dir / file_name(GetParam(), "copy");
    TableDescriptor* tp = tbtopn(copy, NEW_COPY, templ);
    tbtcre(tp);
    for (int r = 1; r <= kRows; ++r) {
        int id = 0;
        double err = 0;
        tbegti(templ, tbcnum(templ, 1), r, id);
        tbegtd(templ, tbcnum(templ, 2), r, err);
        tbepti(tp, tbcnum(tp, 1), r, id);
        tbeptd(tp, tbcnum(tp, 2), r, err);
    }
    tbtclo(tp);
    tbtclo(templ);
    tp = tbtopn(copy, READ_ONLY, nullptr);
    EXPECT_EQ(joined(view(tp)), "id flux_err");
    EXPECT_EQ(tbcnum(tp, 2)->colnum, 2);
    double err = 0;
    tbegtd(tp, tbcnum(tp, 2), 3, err);
    EXPECT_DOUBLE_EQ(err, 0.3);
    tbtclo(tp);
    if (GetParam() == Kind::fits) {
        int status = 0;
        const std::string out =
            tbtest::run_command("/usr/bin/python3 -c \"from astropy.io import fits; d = fits.getdata('" + copy +
                                    "', 1); print(d.columns.names, list(d['id']), list(d['flux_err']))\" 2>&1",
                                status);
        EXPECT_EQ(out, "['id', 'flux_err'] [1, 2, 3] [0.1, 0.2, 0.3]\n");
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ColumnView, ::testing::Values(Kind::row, Kind::col, Kind::text, Kind::fits),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

// Row lengths count the selected columns only (chars: a double is 4, flux holds 100 of them).
TEST(ColumnViewLengths, RowLengthsThroughTheSelector) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, Kind::row);
    TableDescriptor* tp = tbtopn(path + "[c:wave flux]", READ_ONLY, nullptr);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR), 404);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR_USED), 404);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN), 202);
    tbtclo(tp);
    tp = tbtopn(path + "[c:!]", READ_ONLY, nullptr);
    EXPECT_EQ(tbpsta(tp, TBL_NCOLS), 0);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR), 0);
    EXPECT_EQ(tbcnum(tp, 1), nullptr);
    tbtclo(tp);
}

TEST(ColumnViewArray, AppendingBeyondTheCapacityIsAnOverflow) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(make_table(dir, Kind::row), READ_ONLY, nullptr);
    std::vector<ColumnSelectorDescriptor*> descrip;
    int count = 0;
    tcsopen(tp, "id", descrip, count, 2);
    ASSERT_EQ(count, 1);
    tcsaddcol(tp, tbcnum(tp, 1), descrip, count, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tcscolumn(descrip[1]), tbcnum(tp, 1));
    tbtest::expect_error([&] { tcsaddcol(tp, tbcnum(tp, 2), descrip, count, 2); }, 1, "Overflow in descriptor array");
    EXPECT_EQ(count, 2);
    tcsclose(descrip, count);
    // Only the capacity's worth of columns is kept, silently.
    tcsopen(tp, "id wave flux", descrip, count, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(tcscolumn(descrip[1])->name, "wave");
    tcsclose(descrip, count);
    tbtclo(tp);
}

}  // namespace
