// Row copy: raw between row-ordered tables of one layout, column by column with conversion
// otherwise, array cells through the array family, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_access.h"
#include "tb_element.h"
#include "tb_row_copy.h"
#include "tbtables.h"

using namespace tbl;
using tbtest::expect_error;

namespace {

// Copies single rows between small tables built on the spot and reads the output cells back
// through typed getters. Each test describes its tables as lists of Col, has create() open them,
// fills row 1 of the input, and then calls tbrcpy with the input row followed by the output row.
// Tables stay open until the test closes them, while the temporary directory lasts for the whole
// test.
struct Col {
    const char* name;
    int type;
    int nelem;
};

// The returned table is still open for writing and the caller must close it. The type settings go
// in after tbtopn but before tbtcre, which creates the table from them; type 0 sets nothing. A
// negative column type is a string of that many characters, so -6 holds six.
TableDescriptor* create(const std::string& name, const std::vector<Col>& cols, int type = 0) {
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    if (type == TBL_TYPE_TEXT) {
        tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
        tbpset(tp, TBL_SUBTYPE, TBL_SUBTYPE_EXPLICIT_TEXT);
    }
    if (type == TBL_TYPE_S_COL) tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    for (const Col& c : cols) {
        ColumnDescriptor* cp;
        tbcdef1(tp, cp, c.name, "", "", c.type, c.nelem);
    }
    tbtcre(tp);
    return tp;
}

TEST(RowCopy, DifferentLayoutsConvertEveryValue) {
    tbtest::TempDir dir;
    TableDescriptor* in = create(dir / "in.tab", {{"a", TY_INT, 1}, {"b", TY_DOUBLE, 1}, {"c", TY_BOOL, 1}});
    tbepti(in, tbcnum(in, 1), 1, 41);
    tbeptd(in, tbcnum(in, 2), 1, 2.75);
    tbeptb(in, tbcnum(in, 3), 1, true);
    // The names differ from the input's on purpose: columns pair by position, so a goes to x, b to
    // y and c to z.
    TableDescriptor* swapped = create(dir / "out.tab", {{"x", TY_DOUBLE, 1}, {"y", TY_INT, 1}, {"z", -4, 1}});
    TableDescriptor* narrow = create(dir / "narrow.txt", {{"only", TY_REAL, 1}}, TBL_TYPE_TEXT);
    // Writing row 2 of an empty table extends it, which is why nrows is 2 below.
    tbrcpy(in, swapped, 1, 2);
    tbrcpy(in, narrow, 1, 1);
    double x;
    int y;
    std::string z;
    float only;
    tbegtd(swapped, tbcnum(swapped, 1), 2, x);
    tbegti(swapped, tbcnum(swapped, 2), 2, y);
    tbegtt(swapped, tbcnum(swapped, 3), 2, z, 10);
    tbegtr(narrow, tbcnum(narrow, 1), 1, only);
    EXPECT_EQ(x, 41.0);
    EXPECT_EQ(y, 3);  // 2.75 rounds to the nearest int
    // Trailing blanks are cut before comparing. For an all-blank cell find_last_not_of gives npos,
    // and npos + 1 wraps to 0, leaving an empty string.
    EXPECT_EQ(z.substr(0, z.find_last_not_of(" ") + 1), "1");  // a Boolean travels as a short
    EXPECT_EQ(only, 41.0f);  // only the paired column
    EXPECT_EQ(swapped->nrows, 2);
    tbtclo(narrow);
    tbtclo(swapped);
    tbtclo(in);
}

TEST(RowCopy, SameLayoutMovesTheRawRow) {
    tbtest::TempDir dir;
    const std::vector<Col> cols = {{"a", TY_INT, 1}, {"v", TY_REAL, 3}, {"s", -6, 1}};
    TableDescriptor* in = create(dir / "in.tab", cols);
    TableDescriptor* out = create(dir / "out.tab", cols);
    // The undefined middle element shows that a raw copy carries the undefined marker through
    // unchanged, without disturbing its neighbours.
    const float v[3] = {1.5f, vos::INDEFR, -2.0f};
    tbepti(in, tbcnum(in, 1), 1, 5);
    tbaptr(in, tbcnum(in, 2), 1, v, 1, 3);
    tbeptt(in, tbcnum(in, 3), 1, "abc");
    tbrcpy(in, out, 1, 3);
    tbrcpy(in, in, 1, 2);  // the same table always copies raw
    EXPECT_EQ(out->nrows, 3);
    float got[3];
    // The getter returns how many elements it read, so 3 confirms the whole array cell arrived.
    EXPECT_EQ(tbagtr(out, tbcnum(out, 2), 3, got, 1, 3), 3);
    EXPECT_EQ(got[0], 1.5f);
    EXPECT_EQ(got[1], vos::INDEFR);
    EXPECT_EQ(got[2], -2.0f);
    int a = 0;
    tbegti(out, tbcnum(out, 1), 1, a);
    EXPECT_EQ(a, vos::INDEFI);  // rows opened before the copied row are undefined
    tbegti(in, tbcnum(in, 1), 2, a);
    EXPECT_EQ(a, 5);
    tbtclo(out);
    tbtclo(in);
}

TEST(RowCopy, ArrayCellsGrowWithUndefinedElementsAndAreRefusedWhereTheyCannotGo) {
    tbtest::TempDir dir;
    TableDescriptor* in = create(dir / "in.fits", {{"v", TY_INT, 3}, {"t", -5, 3}});
    const int v[3] = {1, 2, 3};
    const std::string t[3] = {"x", "yy", "zzz"};
    tbapti(in, tbcnum(in, 1), 1, v, 1, 3);
    tbaptt(in, tbcnum(in, 2), 1, t, 5, 1, 3);
    // Five elements receive three: elements 4 and 5 must come back undefined, as INDEFD for
    // numbers and as empty strings for text.
    TableDescriptor* wide = create(dir / "wide.tab", {{"v", TY_DOUBLE, 5}, {"t", -5, 5}});
    TableDescriptor* short_ = create(dir / "short.tab", {{"v", TY_INT, 2}, {"t", -5, 2}});
    // These two outputs declare one element per column, yet the copy is refused for the table type
    // and not for the length as with short_.
    TableDescriptor* text = create(dir / "t.txt", {{"v", TY_INT, 1}, {"t", -5, 1}}, TBL_TYPE_TEXT);
    TableDescriptor* col = create(dir / "c.tab", {{"v", TY_INT, 1}, {"t", -5, 1}}, TBL_TYPE_S_COL);
    tbrcpy(in, wide, 1, 1);
    double d[5];
    std::string s[5];
    EXPECT_EQ(tbagtd(wide, tbcnum(wide, 1), 1, d, 1, 5), 5);
    EXPECT_EQ(tbagtt(wide, tbcnum(wide, 2), 1, s, 5, 1, 5), 5);
    EXPECT_EQ(std::vector<double>(d, d + 5), (std::vector<double>{1, 2, 3, vos::INDEFD, vos::INDEFD}));
    EXPECT_EQ(std::vector<std::string>(s, s + 5), (std::vector<std::string>{"x", "yy", "zzz", "", ""}));
    expect_error([&] { tbrcpy(in, short_, 1, 1); }, ERR_GENERAL, "tbrcsc:  output array is shorter than input array");
    expect_error([&] { tbrcpy(in, text, 1, 1); }, ERR_GENERAL, "Output table type does not support columns of arrays.",
                 "text");
    expect_error([&] { tbrcpy(in, col, 1, 1); }, ERR_GENERAL, "Output table type does not support columns of arrays.",
                 "col");
    for (TableDescriptor* tp : {col, text, short_, wide, in}) tbtclo(tp);
}

// Row 5 does not exist in the empty input, so getting the read-only error shows that the access
// check comes before any look at the input row. The column-list routine tbrcsc is called directly
// as well, since it has to refuse by itself.
TEST(RowCopy, ReadOnlyOutputIsRefusedFirst) {
    tbtest::TempDir dir;
    TableDescriptor* tp = create(dir / "a.tab", {{"a", TY_INT, 1}});
    tbepti(tp, tbcnum(tp, 1), 1, 1);
    tbtclo(tp);
    const std::string before = tbtest::read_file(dir / "a.tab");
    TableDescriptor* ro = tbtopn(dir / "a.tab", READ_ONLY, nullptr);
    TableDescriptor* in = create(dir / "b.txt", {{"a", TY_INT, 1}}, TBL_TYPE_TEXT);
    ColumnDescriptor* ic = tbcnum(in, 1);
    ColumnDescriptor* oc = tbcnum(ro, 1);
    expect_error([&] { tbrcpy(in, ro, 5, 1); }, ERR_READONLY, "can't write to table; it's readonly");
    expect_error([&] { tbrcsc(in, ro, &ic, &oc, 5, 1, 1); }, ERR_READONLY, "can't write to table; it's readonly");
    tbtclo(in);
    tbtclo(ro);
    // Compared after both tables are closed, so a write delayed until closing would show too.
    // EXPECT_TRUE keeps raw table bytes out of the failure message.
    EXPECT_TRUE(tbtest::read_file(dir / "a.tab") == before);
}

}  // namespace
