/*
 * Drives tbpset and tbpsta by code through the life of one table: sizes and type are set before
 * tbtcre, then row counts and used lengths are read back once the table exists. The order matters,
 * because later expectations build on values left by earlier calls. Short checks of a FITS name
 * and a text table follow.
 */
#include "tb_test_util.h"

using namespace tbl;
using tbtest::expect_error;

TEST(TableParameters, ReadAndSetByCode) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "p.tab", NEW_FILE, nullptr);
    EXPECT_EQ(tbpsta(tp, TBL_DATA_SIZE), 0);  // not created yet
    expect_error([&] { tbpsta(tp, TBL_BUFSIZE); }, 32, "table must be open to get buffer size");
    expect_error([&] { tbpset(tp, TBL_ADVICE, 1); }, 32, "table must be open to set I/O advice");
    tbpset(tp, TBL_ROWLEN_CHAR, 5);
    // The length is held in chars, while TBL_ROWLEN counts units of two chars and rounds up, so 5
    // chars read as 3 units. Setting 4 units gives 8 chars, and an increment of 2 units adds 4
    // more to make 12.
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN), 3);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR), 5);
    tbpset(tp, TBL_ROWLEN, 4);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR), 8);
    tbpset(tp, TBL_INCR_ROWLEN, 2);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR), 12);
    tbpset(tp, TBL_ALLROWS, 300);  // row-ordered: no allocated rows
    EXPECT_EQ(tbpsta(tp, TBL_ALLROWS), 100);
    tbpset(tp, TBL_MAXPAR, 12);
    tbpset(tp, TBL_MAXCOLS, 9);
    EXPECT_EQ(tbpsta(tp, TBL_MAXPAR), 12);
    EXPECT_EQ(tbpsta(tp, TBL_MAXCOLS), 9);
    EXPECT_EQ(tbpsta(tp, TBL_VERSION), 3);
    EXPECT_EQ(tbpsta(tp, TBL_SUBTYPE), 1000);
    tbpset(tp, TBL_SUBTYPE, 1301);  // only text tables have subtypes
    EXPECT_EQ(tbpsta(tp, TBL_SUBTYPE), 1000);

    tbpset(tp, TBL_WHTYPE, 12);
    EXPECT_EQ(tbpsta(tp, TBL_WHTYPE), 12);
    // The request that was ignored above now takes effect, because type 12 is column-ordered.
    tbpset(tp, TBL_ALLROWS, 300);
    EXPECT_EQ(tbpsta(tp, TBL_ALLROWS), 300);
    tbpset(tp, TBL_INCR_ALLROWS, 20);
    EXPECT_EQ(tbpsta(tp, TBL_ALLROWS), 320);
    tbpset(tp, TBL_ROWLEN_CHAR, 40);  // column-ordered: no row length
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR), 12);
    tbpset(tp, TBL_WHTYPE, 11);
    tbpset(tp, TBL_WHTYPE, 14);  // no table becomes FITS this way
    EXPECT_EQ(tbpsta(tp, TBL_WHTYPE), 11);
    // Unlike 14, which is ignored quietly, these values raise an error.
    expect_error([&] { tbpset(tp, TBL_WHTYPE, 15); }, 1, "tbpset:  15 is not a valid table type");
    expect_error([&] { tbpset(tp, TBL_WHTYPE, 10); }, 1, "tbpset:  10 is not a valid table type");
    for (int code : {21, 22, 23, 24, 25, 26, 32, 34, 99})
        expect_error([&] { tbpset(tp, code, 1); }, 33, "invalid option for tbpset", std::to_string(code));
    for (int code : {2, 4, 31, 0, 99})
        expect_error([&] { tbpsta(tp, code); }, 34, "unknown parameter for tbpsta", std::to_string(code));

    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "x", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, cp, "y", "", "", -5, 1);
    tbtcre(tp);
    expect_error([&] { tbpset(tp, TBL_WHTYPE, 12); }, 31, "can't specify table type after opening table");
    int row;
    // Asking to write row 10 of an empty table is enough to extend it to ten rows; no cell is
    // written here.
    tbswer(tp, 10, row);
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 10);
    EXPECT_EQ(tbpsta(tp, TBL_NCOLS), 2);
    // The double takes 4 chars and the five-character text 3, so 7 are used, or 4 units after
    // rounding up. Ten rows of 7 give the data size of 70.
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_CHAR_USED), 7);
    EXPECT_EQ(tbpsta(tp, TBL_ROWLEN_USED), 4);
    EXPECT_EQ(tbpsta(tp, TBL_DATA_SIZE), 70);
    EXPECT_EQ(tbpsta(tp, TBL_NPAR), 0);
    EXPECT_GT(tbpsta(tp, TBL_BUFSIZE), 0);
    tbpset(tp, TBL_ADVICE, 1);
    tbtclo(tp);

    // A FITS name keeps its type.
    TableDescriptor* f = tbtopn(dir / "x.fits", NEW_FILE, nullptr);
    tbpset(f, TBL_WHTYPE, 11);
    EXPECT_EQ(tbpsta(f, TBL_WHTYPE), 14);
    tbtclo(f);
    // Text tables take the two text subtypes.
    TableDescriptor* t = tbtopn("STDOUT", NEW_FILE, nullptr);
    EXPECT_EQ(t->type, TBL_TYPE_TEXT);
    tbpset(t, TBL_SUBTYPE, 1301);
    EXPECT_EQ(tbpsta(t, TBL_SUBTYPE), 1301);
    expect_error([&] { tbpset(t, TBL_SUBTYPE, 1303); }, 1, "tbpset:  1303 is not a valid text table subtype");
    tbtclo(t);
}
