/*
 * Defines, finds and changes table columns and checks both the descriptors in memory and what a
 * reopened file holds. A table is prepared by tbtopn, receives columns, is created by tbtcre and
 * closed by tbtclo. Columns may also be added after creation, which can force the file to be
 * rebuilt. Values are addressed by the row's offset plus the column's offset, both in two-byte
 * units.
 */
#include "tb_test_util.h"
#include "row_tables.h"

using namespace tbl;
using tbtest::expect_error;

TEST(ColumnDefinition, PlacesColumnsAndGrowsSlots) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "c.tab", NEW_FILE, nullptr);
    std::vector<ColumnDescriptor*> cols;
    tbcdef(tp, cols, {"s", "str", "d"}, {"", "", ""}, {"", "F10.2", "%7.3f"}, {TY_SHORT, -10, TY_DOUBLE}, {1, 1, 1}, 3);
    ASSERT_EQ(cols.size(), 3u);
    // The short takes one unit and the ten characters take five, so the columns start at 0, 1 and
    // 6. The double's four units bring the row to 10.
    EXPECT_EQ(cols[0]->offset, 0);
    EXPECT_EQ(cols[1]->offset, 1);
    EXPECT_EQ(cols[2]->offset, 6);
    EXPECT_EQ(tp->colused, 10);
    EXPECT_EQ(tp->rowlen, 10);
    EXPECT_EQ(cols[1]->format, "%-10s");  // a format without "%" gets the type's default
    EXPECT_EQ(cols[2]->format, "%7.3f");
    EXPECT_EQ(cols[2]->colnum, 3);
    ColumnDescriptor* arr;
    tbcdef1(tp, arr, "arr", "", "", TY_INT, 3);
    // Three ints of two units each.
    EXPECT_EQ(arr->length, 6);
    EXPECT_EQ(arr->nelem, 3);
    tbcdef1(tp, arr, "e", "", "", TY_REAL, 0);
    // An element count of 0 is taken as a scalar.
    EXPECT_EQ(arr->nelem, 1);
    EXPECT_EQ(tp->maxcols, 5);
    ColumnDescriptor* sixth;
    tbcdef1(tp, sixth, "f", "", "", TY_BOOL, 1);
    // Five slots were full, so the sixth column makes the descriptor area grow to eleven.
    EXPECT_EQ(tp->maxcols, 11);
    EXPECT_EQ(tp->ncols, 6);

    ColumnDescriptor* bad = reinterpret_cast<ColumnDescriptor*>(1);
    for (int t : {2, 5, 0, 8})
        expect_error([&] { tbcdef1(tp, bad, "x", "", "", t, 1); }, 42, "invalid data type for a table column");
    expect_error([&] { tbcdef1(tp, bad, "x", "", "", -1023, 1); }, 42, "char string column can't be that wide");
    // The refused definitions above must not leave a partly added column behind.
    EXPECT_EQ(tp->ncols, 6);
    tbtclo(tp);

    // Arrays only in row-ordered (and FITS) tables.
    TableDescriptor* col = tbtopn(dir / "k.tab", NEW_FILE, nullptr);
    // The type has to be set before the column is defined, because array support depends on it.
    tbpset(col, TBL_WHTYPE, 12);
    expect_error([&] { tbcdef1(col, bad, "x", "", "", TY_INT, 3); }, 1, "This table type doesn't support arrays.");
    tbtclo(col);
}

TEST(ColumnDefinition, DuplicateNameWarnsAndAddsTheColumn) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "d.tab", NEW_FILE, nullptr);
    ColumnDescriptor *a, *b;
    tbcdef1(tp, a, "Flux", "", "", TY_REAL, 1);
    // The duplicate is reported on stderr and not raised as an error, so the output is captured
    // around this one call.
    testing::internal::CaptureStderr();
    tbcdef1(tp, b, "FLUX", "", "", TY_REAL, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning:  column `FLUX' already exists.\n");
    EXPECT_EQ(tp->ncols, 2);
    EXPECT_NE(a, b);
    tbtclo(tp);
}

// A few rows, and rows over many blocks of the file.
TEST(ColumnDefinition, NewColumnsOnAnOpenTableReadUndefined) {
    for (const int nrows : {20, 30000}) {
        SCOPED_TRACE(std::to_string(nrows) + " rows");
        tbtest::TempDir dir;
        const std::string path = dir / "o.tab";
        TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
        ColumnDescriptor *a, *b, *c, *d, *e, *f;
        tbcdef1(tp, a, "a", "", "", TY_INT, 1);
        tbtcre(tp);
        for (int k = 1; k <= nrows; ++k) {
            int row;
            tbswer(tp, k, row);
            // The value depends on the row, so a rebuild that moved rows wrongly would show up
            // when they are read back.
            tbeppi(tp, a, tbxoff(tp, k) + a->offset, k, 100 + k);
        }
        // Five new columns go beyond the five slots and the row length: the file is rebuilt first.
        tbcdef1(tp, b, "b", "", "", TY_DOUBLE, 1);
        tbcdef1(tp, c, "c", "", "", -3, 1);
        tbcdef1(tp, d, "d", "", "", TY_SHORT, 2);
        tbcdef1(tp, e, "e", "", "", TY_BOOL, 1);
        tbcdef1(tp, f, "f", "", "", TY_REAL, 1);
        EXPECT_EQ(tp->ncols, 6);
        EXPECT_EQ(tp->maxcols, 11);
        tbtclo(tp);

        tp = tbtopn(path, READ_ONLY, nullptr);
        ASSERT_EQ(tp->ncols, 6);
        for (int k = 1; k <= nrows; ++k) {
            int i;
            double dv;
            std::string s;
            short sv;
            bool bv;
            float fv;
            // The old column must survive the rebuild, and the new ones must hold the undefined
            // value of their type: 1.6e38 for a double, an empty string for text, false for a
            // bool.
            tbegpi(tp, column_at(tp, 1), tbxoff(tp, k) + column_at(tp, 1)->offset, k, i);
            ASSERT_EQ(i, 100 + k);
            tbegpd(tp, column_at(tp, 2), tbxoff(tp, k) + column_at(tp, 2)->offset, k, dv);
            ASSERT_EQ(dv, 1.6e38);
            tbegpt(tp, column_at(tp, 3), tbxoff(tp, k) + column_at(tp, 3)->offset, k, s, 10);
            ASSERT_EQ(s, "");
            // One unit past the column's offset is the second element of the two-element short
            // array, which must be filled as well.
            tbegps(tp, column_at(tp, 4), tbxoff(tp, k) + column_at(tp, 4)->offset + 1, k, sv);
            ASSERT_EQ(sv, vos::INDEFS);
            tbegpb(tp, column_at(tp, 5), tbxoff(tp, k) + column_at(tp, 5)->offset, k, bv);
            ASSERT_FALSE(bv);
            tbegpr(tp, column_at(tp, 6), tbxoff(tp, k) + column_at(tp, 6)->offset, k, fv);
            ASSERT_EQ(fv, vos::INDEFR);
        }
        ColumnDescriptor* x = reinterpret_cast<ColumnDescriptor*>(1);
        expect_error([&] { tbcdef1(tp, x, "g", "", "", TY_INT, 1); }, 3, "can't define new columns in readonly table");
        tbtclo(tp);
    }
}

// New columns on an open table of a type none of the four: error 81, and the table keeps the
// columns it had.
TEST(ColumnDefinition, AnUnknownTableTypeIsRefusedAndTheColumnsAreTakenBack) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "u.tab", NEW_FILE, nullptr);
    ColumnDescriptor* a;
    tbcdef1(tp, a, "a", "", "", TY_INT, 1);
    tbtcre(tp);
    // The type is spoiled after creation, so the failure comes while a column is being added to an
    // open table.
    tp->type = 99;
    ColumnDescriptor* b = nullptr;
    expect_error([&] { tbcdef1(tp, b, "b", "", "", TY_DOUBLE, 1); }, ERR_TABLE_TYPE,
                 "tbcdef:  table type is messed up");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(tp->ncols, 1);
    // The row is back to the two units of the int column, without the four that the double would
    // have taken.
    EXPECT_EQ(tp->colused, 2);
    // The real type is restored so that closing treats the file as the row-ordered table it is.
    tp->type = TBL_TYPE_S_ROW;
    tbtclo(tp);
}

TEST(ColumnLookup, FindsByNameCaseBlindFromTheLastMatch) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "l.tab", NEW_FILE, nullptr);
    std::vector<ColumnDescriptor*> cols;
    // The lists of units, formats and element counts may be empty.
    tbcdef(tp, cols, {"c", "a", "b", "wavelength"}, {}, {}, {TY_INT, TY_INT, TY_INT, TY_DOUBLE}, {}, 4);
    std::vector<ColumnDescriptor*> found;
    // Results come in the order of the names asked for, with null in the place of a name that is
    // not found.
    tbcfnd(tp, {"a", "b", "c", "none", "WAVELENGTH"}, found, 5);
    EXPECT_EQ(found[0], cols[1]);
    EXPECT_EQ(found[1], cols[2]);
    EXPECT_EQ(found[2], cols[0]);
    EXPECT_EQ(found[3], nullptr);
    EXPECT_EQ(found[4], cols[3]);
    ColumnDescriptor* cp;
    tbcfnd1(tp, "2", cp);  // a binary table looks numbers up as names
    EXPECT_EQ(cp, nullptr);
    // Columns are numbered from 1, so both 0 and 5 fall outside a table of four.
    EXPECT_EQ(tbcnum(tp, 0), nullptr);
    EXPECT_EQ(tbcnum(tp, 5), nullptr);
    EXPECT_EQ(tbcnum(tp, 4), cols[3]);
    EXPECT_EQ(tbcdes(tp, cols[0]), nullptr);

    // In a text table a whole number names a column by position.
    tp->type = TBL_TYPE_TEXT;
    // "2" gives the second column, "0" and "5" are out of range and give null, and a name that is
    // no number is still looked up as a name.
    tbcfnd(tp, {"2", "0", "5", "c"}, found, 4);
    EXPECT_EQ(found[0], cols[1]);
    EXPECT_EQ(found[1], nullptr);
    EXPECT_EQ(found[2], nullptr);
    EXPECT_EQ(found[3], cols[0]);
    tp->type = TBL_TYPE_S_ROW;
    tbtclo(tp);
}

TEST(ColumnInformation, ParametersAndChanges) {
    tbtest::TempDir dir;
    const std::string path = dir / "i.tab";
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    std::vector<ColumnDescriptor*> c;
    tbcdef(tp, c, {"g", "lg", "d", "s", "i", "str"}, {"", "", "", "", "", "km"},
           {"%15.7g", "%-15.7g", "%11d", "%s", "%d", ""}, {TY_REAL, TY_REAL, TY_INT, -10, TY_INT, -9},
           {1, 1, 1, 1, 4, 1}, 6);
    // The width comes from the print format and a minus sign is not counted. Without a width in
    // the format, the ten-character string gives 10 and the int gives 25.
    struct Case {
        int col, width;
    } widths[] = {{0, 15}, {1, 15}, {2, 11}, {3, 10}, {4, 25}, {5, 9}};
    for (auto w : widths) EXPECT_EQ(tbcigi(c[w.col], TBL_COL_FMTLEN), w.width) << w.col;
    EXPECT_EQ(tbcigi(c[4], TBL_COL_LENDATA), 4);
    EXPECT_EQ(tbcigi(c[4], TBL_COL_NUMBER), 5);
    EXPECT_EQ(tbcigi(c[5], TBL_COL_DATATYPE), -9);
    // A descriptor with the plain character type has no length in its type code, so it is derived
    // from the storage: 3 units of two characters give -6.
    ColumnDescriptor old;
    old.datatype = TY_CHAR;
    old.length = 3;
    EXPECT_EQ(tbcigi(&old, TBL_COL_DATATYPE), -6);
    expect_error([&] { tbcigi(c[0], 41); }, 34, "tbcigi:  unknown parameter");
    std::string text;
    expect_error([&] { tbcigt(c[0], 44, text, 79); }, 34, "tbcigt:  unknown parameter");
    // The text is cut at the length asked for, here from "km" to "k".
    tbcigt(c[5], TBL_COL_UNITS, text, 1);
    EXPECT_EQ(text, "k");
    int num, type, lendata, lenfmt;
    std::string name, units, fmt;
    tbcinf(c[5], num, name, units, fmt, type, lendata, lenfmt);
    EXPECT_EQ(num, 6);
    EXPECT_EQ(name, "str");
    EXPECT_EQ(units, "km");
    EXPECT_EQ(fmt, "%-9s");
    EXPECT_EQ(type, -9);
    EXPECT_EQ(lendata, 1);
    EXPECT_EQ(lenfmt, 9);

    int ndim;
    std::vector<int> axes;
    tbciga(tp, c[4], ndim, axes, 7);
    EXPECT_EQ(ndim, 1);
    EXPECT_EQ(axes[0], 4);
    // A new shape must keep the number of elements: 2 by 2 fits the four stored, 2 by 3 would need
    // six.
    tbcisa(tp, c[4], 2, {2, 2});
    expect_error([&] { tbcisa(tp, c[4], 2, {2, 3}); }, 1, "tbcisa:  column `i', actual array size=4, specified size=6");
    expect_error(
        [&] {
            // The product of these axes is 1, matching the scalar column, so it is the number of
            // dimensions that is refused.
            tbcisa(tp, c[0], 8, {1, 1, 1, 1, 1, 1, 1, 1});
        },
        1, "tbcisa:  column `g', dimension 8 is too large");

    // Changes on a prepared table stay in the descriptor and are written by the creation.
    tbcnam(tp, c[0], "gg");
    tbtcre(tp);
    tbcnam(tp, c[1], "renamed");
    tbcnit(tp, c[1], "erg");
    tbcfmt(tp, c[1], "E12.4");  // not a print format: the default of the type
    // The replacement is the default for a real, so the left-justified format given at definition
    // is lost too.
    EXPECT_EQ(c[1]->format, "%15.7g");
    tbcfmt(tp, c[2], "%5d");
    tbtclo(tp);

    tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(column_at(tp, 1)->name, "gg");
    EXPECT_EQ(column_at(tp, 2)->name, "renamed");
    EXPECT_EQ(column_at(tp, 2)->units, "erg");
    EXPECT_EQ(column_at(tp, 3)->format, "%5d");
    // A read-only table changes the descriptor only.
    tbcnam(tp, column_at(tp, 1), "mem");
    EXPECT_FALSE(tp->modified);
    tbtclo(tp);
    // Opening the file again shows that the name "mem" was not written to it.
    tp = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(column_at(tp, 1)->name, "gg");
    tbtclo(tp);
}
