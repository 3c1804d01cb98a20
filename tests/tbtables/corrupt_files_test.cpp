// Damaged binary table files: every one is refused with a table error when it is opened or read,
// never a crash or a read outside the file (also under the sanitizers).  Sizes and column records
// that do not fit each other or the file are refused at open; every layout the library writes opens.
#include "tb_test_util.h"
#include "row_tables.h"

#include <climits>
#include <cstring>
#include <filesystem>

using namespace tbl;

namespace {

// A valid table of 2 rows of an int, a double and a 6-character string column, as the bytes of its
// file: row-ordered with 2 header slots, or column-ordered with 4 rows allocated and no header slots.
std::string good_table(const tbtest::TempDir& dir, int type) {
    // The settings and column definitions come before tbtcre, which writes the file. The columns
    // take 2, 4 and 3 chars, so the used length is 9 and the offsets are 0, 2 and 6; the damage
    // cases count on these numbers.
    struct Layout {
        int type;
        const char* file;
        int maxpar, allrows;  // allrows 0: the library's choice
    };
    // The column-ordered table allocates 4 rows for its 2, so that allocated and used rows can be
    // damaged separately.
    static const Layout layouts[] = {{TBL_TYPE_S_ROW, "good.tab", 2, 0}, {TBL_TYPE_S_COL, "goodcol.tab", 0, 4}};
    const Layout* layout = nullptr;
    for (const Layout& l : layouts)
        if (l.type == type) layout = &l;
    if (layout == nullptr) throw std::invalid_argument("no good table of type " + std::to_string(type));
    const std::string path = dir / layout->file;
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, type);
    tbpset(tp, TBL_MAXPAR, layout->maxpar);
    if (layout->allrows > 0) tbpset(tp, TBL_ALLROWS, layout->allrows);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "i", "", "", TY_INT, 1);
    tbcdef1(tp, cp, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, cp, "s", "", "", -6, 1);
    tbtcre(tp);
    int row;
    // Writing row 2 of an empty table creates both rows with undefined cells; the tests need the
    // size of the data, not its values.
    tbswer(tp, 2, row);
    tbtclo(tp);
    return tbtest::read_file(path);
}

// Overwrites the four bytes at byte offset at with a big-endian word, leaving the file's length
// alone. In the size record the words are npar 0, maxpar 4, nrows 8, allrows 12, ncols 16, maxcols
// 20, used length 24 and row length 28. In a column record they are number 0, offset 4, length 8
// and type 12.
void put_word(std::string& bytes, std::size_t at, int value) { store_i32(&bytes[at], value, false); }

// Expects the file refused at open, read-only and read-write, with the library's corrupt-file error.
void expect_refused(const std::string& path, const std::string& what) {
    // Both modes are tried because a caller may open either way. The pending error is cleared
    // after each, so that one refusal does not carry over into the next open.
    for (int mode : {READ_ONLY, READ_WRITE}) {
        try {
            TableDescriptor* tp = tbtopn(path, mode, nullptr);
            tbtclo(tp);
            // An open that succeeds is recorded without ending the test, so the remaining cases
            // still run and are named.
            ADD_FAILURE() << what << ": opened";
        } catch (const vos::Error& e) {
            EXPECT_EQ(e.code, 1) << what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("corrupted?"), std::string::npos) << what << ": " << e.what();
        }
        vos::clear_error();
    }
}

// One way to spoil a file, with the name shown when it fails. The function changes the bytes in
// place and may also shorten them.
struct Damage {
    const char* what;
    std::function<void(std::string&)> damage;
};

// Each damage done to a copy of the good file is refused at open; the good file itself opens.
void expect_each_refused(const tbtest::TempDir& dir, const std::string& good, const std::vector<Damage>& cases) {
    for (const Damage& c : cases) {
        // Each case starts from a fresh copy, so that damages do not add up and a refusal can only
        // come from the one named.
        std::string bytes = good;
        c.damage(bytes);
        const std::string path = dir / "bad.tab";
        tbtest::write_file(path, bytes);
        expect_refused(path, c.what);
    }
    // If the undamaged bytes were refused as well, every case above would pass without proving
    // anything about its damage.
    tbtest::write_file(dir / "ok.tab", good);
    tbtclo(tbtopn(dir / "ok.tab", READ_WRITE, nullptr));
}

}  // namespace

TEST(CorruptFiles, AreRefusedWithATableError) {
    tbtest::TempDir dir;
    const std::string good = good_table(dir, TBL_TYPE_S_ROW);
    // The record of column n starts at cols + 64 * (n - 1), so cols + 64 * 2 + 4 is the offset
    // word of the string column.
    const std::size_t cols = 48 + 2 * 80;  // first column record
    expect_each_refused(
        dir, good,
        {
            {"npar above maxpar", [](std::string& b) { put_word(b, 0, 3); }},
            {"negative npar", [](std::string& b) { put_word(b, 0, -1); }},
            {"negative maxpar", [](std::string& b) { put_word(b, 4, -5); }},
            {"huge maxpar", [](std::string& b) { put_word(b, 4, 0x7FFFFFFF); }},
            {"nrows beyond the file", [](std::string& b) { put_word(b, 8, 3); }},
            {"negative nrows", [](std::string& b) { put_word(b, 8, -1); }},
            {"ncols above maxcols", [](std::string& b) { put_word(b, 16, 6); }},
            {"huge maxcols",
             [](std::string& b) {
                 // Raising ncols and maxcols together keeps ncols within maxcols, so the refusal
                 // has to come from the size of the records themselves.
                 put_word(b, 16, 0x7FFFFFF0);
                 put_word(b, 20, 0x7FFFFFF0);
             }},
            {"colused above rowlen", [](std::string& b) { put_word(b, 24, 12); }},
            {"negative colused", [](std::string& b) { put_word(b, 24, -2); }},
            {"column beyond the row", [cols](std::string& b) { put_word(b, cols + 64 * 2 + 4, 9); }},
            {"columns overlap", [cols](std::string& b) { put_word(b, cols + 64 + 4, 1); }},
            {"string type wider than its column", [cols](std::string& b) { put_word(b, cols + 64 * 2 + 12, -255); }},
            {"int one char wide", [cols](std::string& b) { put_word(b, cols + 8, 1); }},
            {"double array of 1.5 elements", [cols](std::string& b) { put_word(b, cols + 64 + 8, 6); }},
            {"used length below the columns", [](std::string& b) { put_word(b, 24, 7); }},
            {"used length beyond the columns",
             [](std::string& b) {
                 // The sizes are chosen to agree with each other and with the file: one row of 10
                 // chars needs 20 bytes and the data have 36. With two rows the 40 bytes needed
                 // would already be too many. What remains wrong is a used length of 10 where the
                 // columns end at 9.
                 put_word(b, 24, 10);
                 put_word(b, 28, 10);
                 put_word(b, 8, 1);
             }},
            {"row length 2^31-1 without rows",
             [](std::string& b) {
                 // Without rows no data are needed, so comparing the file's length with the rows
                 // cannot catch this row length.
                 put_word(b, 8, 0);
                 put_word(b, 28, 0x7FFFFFFF);
             }},
            {"negative offset", [cols](std::string& b) { put_word(b, cols + 4, -4); }},
            {"zero length", [cols](std::string& b) { put_word(b, cols + 8, 0); }},
            {"bad data type", [cols](std::string& b) { put_word(b, cols + 12, 5); }},
            {"zero data type", [cols](std::string& b) { put_word(b, cols + 12, 0); }},
            {"data type -2^31", [cols](std::string& b) { put_word(b, cols + 12, INT_MIN); }},
            {"data type -2^31+1", [cols](std::string& b) { put_word(b, cols + 12, INT_MIN + 1); }},
            {"type 2 of length 0",
             [cols](std::string& b) {
                 // Type 2 is a string whose width comes from the column's length, as
                 // OldStringColumnsAreRead shows, so length 0 would make a string of no
                 // characters.
                 put_word(b, cols + 12, 2);
                 put_word(b, cols + 8, 0);
             }},
            {"wrong column number", [cols](std::string& b) { put_word(b, cols, 40); }},
            {"cut in the records", [cols](std::string& b) { b.resize(cols + 20); }},
            {"cut in the data", [](std::string& b) { b.resize(b.size() - 3); }},
            {"last byte missing", [](std::string& b) { b.resize(b.size() - 1); }},
            {"only the size record", [](std::string& b) { b.resize(48); }},
        });
    // Cut below its size record, the file is no binary table and holds NULs: no text table either.
    tbtest::write_file(dir / "cut.tab", good.substr(0, 40));
    tbtest::expect_error([&] { tbtclo(tbtopn(dir / "cut.tab", READ_ONLY, nullptr)); }, 1,
                         "tbtopn:  file contains a NUL character; not a text table");
}

// In a column-ordered table the cells of one column stand together for all allocated rows, so the
// column offsets must follow each other without gap or overlap. These cases break that rule, or
// the sizes that go with it.
TEST(CorruptFiles, ColumnOrderedLayoutsThatDoNotFitAreRefused) {
    tbtest::TempDir dir;
    const std::string good = good_table(dir, TBL_TYPE_S_COL);
    const std::size_t cols = 48;  // no header slots: the first column record follows the size record
    expect_each_refused(
        dir, good,
        {
            {"blocks overlap", [cols](std::string& b) { put_word(b, cols + 64 + 4, 1); }},
            {"gap between blocks", [cols](std::string& b) { put_word(b, cols + 64 + 4, 3); }},
            {"blocks out of column order",
             [cols](std::string& b) {
                 // The double at 0 to 3 and the int at 4 to 5 still fill the chars before the
                 // string exactly, so only their order is wrong.
                 put_word(b, cols + 4, 4);
                 put_word(b, cols + 64 + 4, 0);
             }},
            {"int column eight chars wide", [cols](std::string& b) { put_word(b, cols + 8, 8); }},
            {"string type wider than its column", [cols](std::string& b) { put_word(b, cols + 64 * 2 + 12, -255); }},
            {"used length below the columns", [](std::string& b) { put_word(b, 24, 8); }},
            {"used length beyond the columns",
             [](std::string& b) {
                 // Three allocated rows of 10 chars need 30 and the four good rows of 9 need 36,
                 // so the file is long enough. The two used rows also fit in three, which leaves
                 // the used length as the fault.
                 put_word(b, 24, 10);
                 put_word(b, 28, 10);
                 put_word(b, 12, 3);
             }},
            {"allrows below nrows", [](std::string& b) { put_word(b, 12, 1); }},
            {"allrows beyond the file", [](std::string& b) { put_word(b, 12, 0x7FFFFFFF); }},
            {"row length 2^30", [](std::string& b) { put_word(b, 28, 1 << 30); }},
            {"no columns, allrows 2^31-1",
             [](std::string& b) {
                 // With neither columns nor used length, no column check applies and the row
                 // allocation has to be refused by itself.
                 put_word(b, 16, 0);
                 put_word(b, 24, 0);
                 put_word(b, 12, 0x7FFFFFFF);
             }},
        });
}

TEST(CorruptFiles, FuzzRegressionInputsAreRefusedAtOpen) {
    // Inputs that made a later call that reported success write gigabytes or leave a table that
    // no longer reads whole.
    const std::string from = std::string(MIRN_SOURCE_DIR) + "/fuzz/regress/binary_table_rw_fuzz/";
    tbtest::TempDir dir;
    for (const char* name : {"row-length-2e31", "allrows-2e31", "string-type-wider-than-its-column",
                             "column-blocks-overlap-and-leave-a-gap", "used-row-length-below-the-columns",
                             "int-column-eight-chars-wide", "column-ordered-row-length-2e30"}) {
        // A missing input stops the test here, before a failed copy could hide which name was
        // wanted.
        ASSERT_TRUE(std::filesystem::exists(from + name)) << name;
        const std::string path = dir / (std::string(name) + ".tab");
        // The test works on a copy because expect_refused also opens the file for writing.
        std::filesystem::copy_file(from + name, path);
        expect_refused(path, name);
    }
}

// The counterpart of the refusals: a check at open that is too strict would lock users out of
// tables the library itself wrote, and would fail here.
TEST(CorruptFiles, LayoutsTheLibraryWritesOpen) {
    // Tables with no rows, rows and columns allocated but unused, room reserved in the row, spare
    // header and column slots, arrays, wide strings, and files in the other byte order.
    tbtest::TempDir dir;
    // Makes and closes one table and returns its path. The set function runs before tbtcre, so its
    // sizes and columns shape the file as first written; with nrows 0 no row is written at all.
    auto make = [&](const std::string& name, int type, const std::function<void(TableDescriptor*)>& set, int nrows) {
        const std::string path = dir / name;
        TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
        tbpset(tp, TBL_WHTYPE, type);
        set(tp);
        tbtcre(tp);
        int row;
        if (nrows > 0) tbswer(tp, nrows, row);
        tbtclo(tp);
        return path;
    };
    // A mix of widths. The odd string of 5 takes 6 bytes, and the 1022-character string makes the
    // row long. Arrays are asked for only in row-ordered tables; column-ordered ones get one
    // element per cell.
    auto columns = [](TableDescriptor* tp, bool arrays) {
        ColumnDescriptor* cp;
        tbcdef1(tp, cp, "b", "", "", TY_BOOL, arrays ? 3 : 1);
        tbcdef1(tp, cp, "h", "", "", TY_SHORT, 1);
        tbcdef1(tp, cp, "s", "", "", -1022, arrays ? 2 : 1);
        tbcdef1(tp, cp, "r", "", "", TY_REAL, 1);
        tbcdef1(tp, cp, "odd", "", "", -5, 1);
        tbcdef1(tp, cp, "d", "", "", TY_DOUBLE, arrays ? 4 : 1);
    };
    std::vector<std::string> paths;
    for (int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        const bool row = type == TBL_TYPE_S_ROW;
        const std::string t = row ? "row" : "col";
        paths.push_back(make(
            t + "-empty.tab", type, [](TableDescriptor*) {}, 0));
        paths.push_back(make(
            t + "-norows.tab", type, [&](TableDescriptor* tp) { columns(tp, row); }, 0));
        paths.push_back(make(
            t + "-rows.tab", type, [&](TableDescriptor* tp) { columns(tp, row); }, 7));
        paths.push_back(make(
            t + "-room.tab", type,
            [&](TableDescriptor* tp) {
                tbpset(tp, TBL_MAXPAR, 30);
                tbpset(tp, TBL_MAXCOLS, 40);
                // The columns need about a thousand chars at most, so a row length of 5000 leaves
                // a large unused part that the checks must accept.
                tbpset(tp, TBL_ROWLEN, 5000);
                tbpset(tp, TBL_ALLROWS, 3000);
                columns(tp, row);
            },
            0));
        paths.push_back(make(
            t + "-room-rows.tab", type,
            [&](TableDescriptor* tp) {
                tbpset(tp, TBL_ROWLEN, 5000);
                columns(tp, row);
            },
            2));
    }
    // Columns added to an open table, and the row length and allocation raised there.
    const std::string grown = dir / "grown.tab";
    // The copy keeps row-rows.tab as it was, so both the original and the grown layout are opened
    // at the end.
    std::filesystem::copy_file(dir / "row-rows.tab", grown);
    TableDescriptor* tp = tbtopn(grown, READ_WRITE, nullptr);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "late", "", "", TY_INT, 2);
    tbpset(tp, TBL_INCR_ROWLEN, 100);
    tbtclo(tp);
    paths.push_back(grown);
    const std::string grown_col = dir / "grown-col.tab";
    std::filesystem::copy_file(dir / "col-rows.tab", grown_col);
    tp = tbtopn(grown_col, READ_WRITE, nullptr);
    tbcdef1(tp, cp, "late", "", "", TY_INT, 1);
    tbpset(tp, TBL_INCR_ALLROWS, 50);
    int row;
    // The table had 7 rows, so this goes far beyond them and the blocks of all columns must be
    // laid out for the larger allocation.
    tbswer(tp, 500, row);
    tbtclo(tp);
    paths.push_back(grown_col);
    // A file in the other byte order, written by an independent writer.
    int status = 0;
    const std::string le = dir / "le.tab";
    tbtest::write_file(dir / "le.py", tbtest::kLittleEndianTableWriter);
    tbtest::run_command("/usr/bin/python3 " + (dir / "le.py") + " " + le, status);
    // Without the other writer's file the last layout would be missing, so the test stops.
    ASSERT_EQ(status, 0);
    paths.push_back(le);
    for (const std::string& path : paths) {
        for (int mode : {READ_ONLY, READ_WRITE}) {
            // A refusal is recorded with its path and mode and the loop goes on, so one run lists
            // all layouts that fail.
            try {
                tbtclo(tbtopn(path, mode, nullptr));
            } catch (const vos::Error& e) {
                ADD_FAILURE() << path << " mode " << mode << ": " << e.what();
                vos::clear_error();
            }
        }
    }
}

TEST(CorruptFiles, EmptyAndUnknownFilesByRecordReaders) {
    tbtest::TempDir dir;
    // The descriptor is filled by hand instead of by tbtopn, which lets the record readers be
    // called directly on files that a normal open might turn away earlier.
    TableDescriptor td;
    td.type = TBL_TYPE_S_ROW;
    tbtest::write_file(dir / "empty", "");
    td.file = vos::open_binary(dir / "empty", vos::READ_ONLY);
    tbtest::expect_error([&] { tbtrsi(&td); }, 83, "table data file is empty");
    ColumnDescriptor cd;
    tbtest::expect_error([&] { tbcrcd(&td, &cd, 1); }, 84, "tbcrcd:  EOF while reading column info for table");
    vos::close_binary(td.file);
    std::string rec(48, '\0');
    // Byte 32 holds the table type. Row-ordered files have 11 there and column-ordered ones 12, so
    // 13 stands for neither.
    store_i32(&rec[32], 13, false);
    tbtest::write_file(dir / "t13", rec);
    td.file = vos::open_binary(dir / "t13", vos::READ_ONLY);
    tbtest::expect_error([&] { tbtrsi(&td); }, 81, "unknown table type");
    vos::close_binary(td.file);
    td.file = nullptr;
    // A text table has no column records. The call must fail on the type alone, as there is no
    // open file left to read.
    td.type = TBL_TYPE_TEXT;
    tbtest::expect_error([&] { tbcrcd(&td, &cd, 1); }, 1, "tbcrcd:  internal error");
}

TEST(CorruptFiles, OldStringColumnsAreRead) {
    // Type 2 of length 10: a string of 20 characters, one element.
    tbtest::TempDir dir;
    std::string b(48, '\0');
    // No header slots, one row, two columns and two slots, then a used length and row length of 11
    // chars: 10 for the string and 1 for the short.
    int words[12] = {0, 0, 1, 1, 2, 2, 11, 11, 11, 3, 0, 0};
    for (int k = 0; k < 12; ++k) store_i32(&b[4 * k], words[k], false);
    auto col = [&](int num, int off, int len, int type, const char* name) {
        std::string r(64, '\0');
        store_i32(&r[0], num, false);
        store_i32(&r[4], off, false);
        store_i32(&r[8], len, false);
        store_i32(&r[12], type, false);
        // Replaces as many zero bytes as the name has, so the record stays 64 bytes long and the
        // rest of the field remains NUL.
        r.replace(16, std::strlen(name), name);
        return r;
    };
    b += col(1, 0, 10, 2, "old") + col(2, 10, 1, 3, "s");
    std::string row = "twenty characters ok";
    // The length is given because the text starts with a NUL and would otherwise end there. The
    // two bytes are the short 5, high byte first, and bring the row to 22 bytes, its 11 chars.
    row += std::string("\x00\x05", 2);
    b += row;
    tbtest::write_file(dir / "old.tab", b);
    TableDescriptor* tp = tbtopn(dir / "old.tab", READ_ONLY, nullptr);
    ColumnDescriptor* cp = column_at(tp, 1);
    // The descriptor holds the old type in the present form, a negative width: 10 chars of two
    // bytes give -20. The second column keeps its own type, so the change touches type 2 only.
    EXPECT_EQ(cp->datatype, -20);
    EXPECT_EQ(cp->nelem, 1);
    EXPECT_EQ(tbcigi(cp, TBL_COL_DATATYPE), -20);
    EXPECT_EQ(column_at(tp, 2)->nelem, 1);
    std::string s;
    // The string column has offset 0, so the start of the row is also the position of its cell.
    tbegpt(tp, cp, tbxoff(tp, 1), 1, s, 100);
    EXPECT_EQ(s, "twenty characters ok");
    tbtclo(tp);
}
