// Array sections in column lists: what tbcdes reports for each section, and the section errors.
#include <gtest/gtest.h>

#include "colselect_fixture.h"

using namespace tbl;
using namespace colsel_test;

namespace {

struct Section {
    std::vector<int> first, last, inc;
    int ndim;
};

// The selector entry of a column of a table opened with a list, or the error the open raised.
std::string describe(const std::string& path, const std::string& list, const std::string& column, Section& out) {
    TableDescriptor* tp = nullptr;
    try {
        tp = tbtopn(path + "[c:" + list + "]", READ_ONLY, nullptr);
    } catch (const vos::Error& e) {
        vos::clear_error();
        return "error " + std::to_string(e.code) + ": " + e.what();
    }
    ColumnDescriptor* cp = nullptr;
    tbcfnd1(tp, column, cp);
    const ColumnSelectorDescriptor* d = cp ? tbcdes(tp, cp) : nullptr;
    if (d) out = {d->first, d->last, d->inc, d->ndim};
    tbtclo(tp);
    return d ? "ok" : "not selected";
}

class ColumnSections : public ::testing::TestWithParam<Kind> {};

// flux has 100 elements on row-ordered and FITS tables (text tables have no arrays; their scalar
// sections are among the list cases), wave is a scalar.
TEST_P(ColumnSections, SectionsOfAOneAxisColumn) {
    tbtest::TempDir dir;
    const std::string path = make_table(dir, GetParam());
    const std::string syntax = "error 1: Syntax error in array section";
    const std::string mismatch = "error 1: Dimension of section does not match column";
    const struct {
        std::string list;
        std::string result;
        Section expected;
    } cases[] = {
        {"flux", "ok", {{1}, {100}, {1}, 1}},
        {"flux(1:10)", "ok", {{1}, {10}, {1}, 1}},
        {"flux(5)", "ok", {{5}, {5}, {1}, 1}},  // one number: that element alone
        {"flux(1)", "ok", {{1}, {1}, {1}, 1}},
        {"flux(100)", "ok", {{100}, {100}, {1}, 1}},
        {"flux(*)", "ok", {{1}, {100}, {1}, 1}},
        {"flux(1:10:2)", "ok", {{1}, {10}, {2}, 1}},
        {"FLUX(3:3:7)", "ok", {{3}, {3}, {7}, 1}},
        {"f*(2:4) wave", "error 1: Syntax error in array section", {}},  // flux_err has one element
        {"wave flux(10:1)", syntax, {}},
        {"flux(1:10,1)", mismatch, {}},
        {"flux(0:3)", syntax, {}},
        {"flux(-1:3)", syntax, {}},
        {"flux(1:101)", syntax, {}},
        {"flux(99999999999)", syntax, {}},
        {"flux(1:10:0)", syntax, {}},
        {"flux(1:2:3:4)", syntax, {}},
        {"flux(a)", syntax, {}},
        {"flux()", syntax, {}},
        {"flux(*:2)", syntax, {}},
        {"flux(1:)", syntax, {}},
        {"flux(1:10", syntax, {}},  // no closing parenthesis
        {"flux(1:10)x", mismatch, {}},  // text after the section
        {"flux(1:10)(2)", mismatch, {}},
        {"flux(1, 2)", mismatch, {}},  // a blank ends the token: "flux(1," has a further dim
    };
    for (const auto& c : cases) {
        Section got{};
        EXPECT_EQ(describe(path, c.list, "flux", got), c.result) << c.list;
        if (c.result != "ok") continue;
        EXPECT_EQ(got.first, c.expected.first) << c.list;
        EXPECT_EQ(got.last, c.expected.last) << c.list;
        EXPECT_EQ(got.inc, c.expected.inc) << c.list;
        EXPECT_EQ(got.ndim, c.expected.ndim) << c.list;
    }
    // A scalar column keeps no dimension.
    Section wave{};
    ASSERT_EQ(describe(path, "wave(1)", "wave", wave), "ok");
    EXPECT_EQ(wave.ndim, 0);
    EXPECT_EQ(wave.last, std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(ArrayTypes, ColumnSections, ::testing::Values(Kind::row, Kind::fits),
                         [](const auto& info) { return std::string(kind_name(info.param)); });

// FITS columns have as many axes as their TDIM: one dim per axis, trailing axes of 1 not counted.
TEST(ColumnSectionsFits, OneDimPerAxis) {
    tbtest::TempDir dir;
    const std::string path = dir / "img.fits";
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *img = nullptr, *vec = nullptr;
    tbcdef1(tp, img, "img", "", "", TY_REAL, 6);
    tbcdef1(tp, vec, "vec", "", "", TY_REAL, 3);
    tbtcre(tp);
    tbcisa(tp, img, 2, {2, 3});
    tbcisa(tp, vec, 2, {3, 1});
    tbeptr(tp, img, 1, 1.0f);
    tbtclo(tp);

    const std::string mismatch = "error 1: Dimension of section does not match column";
    const struct {
        std::string list, column, result;
        Section expected;
    } cases[] = {
        {"img", "img", "ok", {{1, 1}, {2, 3}, {1, 1}, 2}},
        {"img(1:2,2:3)", "img", "ok", {{1, 2}, {2, 3}, {1, 1}, 2}},
        {"img(2,*)", "img", "ok", {{2, 1}, {2, 3}, {1, 1}, 2}},
        {"img(*,1:3:2)", "img", "ok", {{1, 1}, {2, 3}, {1, 2}, 2}},
        {"vec", "vec", "ok", {{1, 1}, {3, 1}, {1, 1}, 1}},
        {"vec(2:3,1)", "vec", "ok", {{2, 1}, {3, 1}, {1, 1}, 1}},
        {"img(1:2)", "img", mismatch, {}},  // fewer dims than axes
        {"img(1:2,1:3,1)", "img", mismatch, {}},
        {"vec(2:3)", "vec", mismatch, {}},
        {"img(1:3,1)", "img", "error 1: Syntax error in array section", {}},
    };
    for (const auto& c : cases) {
        Section got{};
        EXPECT_EQ(describe(path, c.list, c.column, got), c.result) << c.list;
        if (c.result != "ok") continue;
        EXPECT_EQ(got.first, c.expected.first) << c.list;
        EXPECT_EQ(got.last, c.expected.last) << c.list;
        EXPECT_EQ(got.inc, c.expected.inc) << c.list;
        EXPECT_EQ(got.ndim, c.expected.ndim) << c.list;
    }
}

}  // namespace
