// Damaged binary table files: every one is refused with a table error when it is opened or read,
// never a crash or a read outside the file (also under the sanitizers).
#include "tb_test_util.h"

#include <climits>
#include <cstring>

using namespace tbl;

namespace {

// A valid table: 2 rows of an int, a double and a 6-character string column, 2 header slots.
std::string good_table(const tbtest::TempDir& dir) {
    const std::string path = dir / "good.tab";
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    tbpset(tp, TBL_MAXPAR, 2);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "i", "", "", TY_INT, 1);
    tbcdef1(tp, cp, "d", "", "", TY_DOUBLE, 1);
    tbcdef1(tp, cp, "s", "", "", -6, 1);
    tbtcre(tp);
    int row;
    tbswer(tp, 2, row);
    tbtclo(tp);
    return tbtest::read_file(path);
}

void put_word(std::string& bytes, std::size_t at, int value) { store_i32(&bytes[at], value, false); }

}  // namespace

TEST(CorruptFiles, AreRefusedWithATableError) {
    tbtest::TempDir dir;
    const std::string good = good_table(dir);
    const std::size_t cols = 48 + 2 * 80;  // first column record
    struct Case { const char* what; std::function<void(std::string&)> damage; } cases[] = {
        {"npar above maxpar", [](std::string& b) { put_word(b, 0, 3); }},
        {"negative npar", [](std::string& b) { put_word(b, 0, -1); }},
        {"negative maxpar", [](std::string& b) { put_word(b, 4, -5); }},
        {"huge maxpar", [](std::string& b) { put_word(b, 4, 0x7FFFFFFF); }},
        {"nrows beyond the file", [](std::string& b) { put_word(b, 8, 3); }},
        {"negative nrows", [](std::string& b) { put_word(b, 8, -1); }},
        {"ncols above maxcols", [](std::string& b) { put_word(b, 16, 6); }},
        {"huge maxcols", [](std::string& b) { put_word(b, 16, 0x7FFFFFF0); put_word(b, 20, 0x7FFFFFF0); }},
        {"colused above rowlen", [](std::string& b) { put_word(b, 24, 12); }},
        {"negative colused", [](std::string& b) { put_word(b, 24, -2); }},
        {"column beyond the row", [cols](std::string& b) { put_word(b, cols + 64 * 2 + 4, 9); }},
        {"negative offset", [cols](std::string& b) { put_word(b, cols + 4, -4); }},
        {"zero length", [cols](std::string& b) { put_word(b, cols + 8, 0); }},
        {"bad data type", [cols](std::string& b) { put_word(b, cols + 12, 5); }},
        {"zero data type", [cols](std::string& b) { put_word(b, cols + 12, 0); }},
        {"data type -2^31", [cols](std::string& b) { put_word(b, cols + 12, INT_MIN); }},
        {"data type -2^31+1", [cols](std::string& b) { put_word(b, cols + 12, INT_MIN + 1); }},
        {"type 2 of length 0", [cols](std::string& b) { put_word(b, cols + 12, 2); put_word(b, cols + 8, 0); }},
        {"wrong column number", [cols](std::string& b) { put_word(b, cols, 40); }},
        {"cut in the records", [cols](std::string& b) { b.resize(cols + 20); }},
        {"cut in the data", [](std::string& b) { b.resize(b.size() - 3); }},
        {"last byte missing", [](std::string& b) { b.resize(b.size() - 1); }},
        {"only the size record", [](std::string& b) { b.resize(48); }},
    };
    for (auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const std::string path = dir / "bad.tab";
        tbtest::write_file(path, bytes);
        for (int mode : {READ_ONLY, READ_WRITE}) {
            try {
                TableDescriptor* tp = tbtopn(path, mode, nullptr);
                tbtclo(tp);
                ADD_FAILURE() << c.what << ": opened";
            } catch (const vos::Error& e) {
                EXPECT_EQ(e.code, 1) << c.what << ": " << e.what();
                EXPECT_NE(std::string(e.what()).find("corrupted?"), std::string::npos) << c.what << ": " << e.what();
            }
            vos::clear_error();
        }
    }
    // Cut below its size record, the file is no binary table and holds NULs: no text table either.
    tbtest::write_file(dir / "cut.tab", good.substr(0, 40));
    tbtest::expect_error([&] { tbtclo(tbtopn(dir / "cut.tab", READ_ONLY, nullptr)); }, 1,
                         "tbtopn:  file contains a NUL character; not a text table");
    // The untouched file opens.
    tbtest::write_file(dir / "ok.tab", good);
    tbtclo(tbtopn(dir / "ok.tab", READ_WRITE, nullptr));
}

TEST(CorruptFiles, EmptyAndUnknownFilesByRecordReaders) {
    tbtest::TempDir dir;
    TableDescriptor td;
    td.type = TBL_TYPE_S_ROW;
    tbtest::write_file(dir / "empty", "");
    td.file = vos::open_binary(dir / "empty", vos::READ_ONLY);
    tbtest::expect_error([&] { tbtrsi(&td); }, 83, "table data file is empty");
    ColumnDescriptor cd;
    tbtest::expect_error([&] { tbcrcd(&td, &cd, 1); }, 84, "tbcrcd:  EOF while reading column info for table");
    vos::close_binary(td.file);
    std::string rec(48, '\0');
    store_i32(&rec[32], 13, false);
    tbtest::write_file(dir / "t13", rec);
    td.file = vos::open_binary(dir / "t13", vos::READ_ONLY);
    tbtest::expect_error([&] { tbtrsi(&td); }, 81, "unknown table type");
    vos::close_binary(td.file);
    td.file = nullptr;
    td.type = TBL_TYPE_TEXT;
    tbtest::expect_error([&] { tbcrcd(&td, &cd, 1); }, 1, "tbcrcd:  internal error");
}

TEST(CorruptFiles, OldStringColumnsAreRead) {
    // Type 2 of length 10: a string of 20 characters, one element.
    tbtest::TempDir dir;
    std::string b(48, '\0');
    int words[12] = {0, 0, 1, 1, 2, 2, 11, 11, 11, 3, 0, 0};
    for (int k = 0; k < 12; ++k) store_i32(&b[4 * k], words[k], false);
    auto col = [&](int num, int off, int len, int type, const char* name) {
        std::string r(64, '\0');
        store_i32(&r[0], num, false);
        store_i32(&r[4], off, false);
        store_i32(&r[8], len, false);
        store_i32(&r[12], type, false);
        r.replace(16, std::strlen(name), name);
        return r;
    };
    b += col(1, 0, 10, 2, "old") + col(2, 10, 1, 3, "s");
    std::string row = "twenty characters ok";
    row += std::string("\x00\x05", 2);
    b += row;
    tbtest::write_file(dir / "old.tab", b);
    TableDescriptor* tp = tbtopn(dir / "old.tab", READ_ONLY, nullptr);
    ColumnDescriptor* cp = column_at(tp, 1);
    EXPECT_EQ(cp->datatype, -20);
    EXPECT_EQ(cp->nelem, 1);
    EXPECT_EQ(tbcigi(cp, TBL_COL_DATATYPE), -20);
    EXPECT_EQ(column_at(tp, 2)->nelem, 1);
    std::string s;
    tbegpt(tp, cp, tbxoff(tp, 1), 1, s, 100);
    EXPECT_EQ(s, "twenty characters ok");
    tbtclo(tp);
}
