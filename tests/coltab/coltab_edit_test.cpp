// Row edits of column-ordered tables (null a range, shift, undefine cells) called directly, on big-
// and little-endian files; the file's blocks judged by the independent reader.  Row exchange
// judged on the file's bytes.
#include "coltab_fixture.h"

#include <cstring>

#include "tb_row_edit.h"
#include "column_tables.h"

using namespace tbl;
using namespace coltest;
using tbtest::expect_error;

namespace {

// The int column i of rows 1..nrows as "v v v" ("U" for undefined), read through the element routine.
std::string int_rows(TableDescriptor* tp) {
    std::string out;
    for (int k = 1; k <= tp->nrows; ++k) {
        int v;
        tbegti(tp, column_at(tp, 1), k, v);
        if (k > 1) out += ' ';
        out += v == vos::INDEFI ? "U" : std::to_string(v);
    }
    return out;
}

// Cells of fill_rows' row k, or undefined, for every column: the block lines the reader prints.
std::string blocks_from(const std::vector<int>& rows, int allrows) {
    std::string out;
    for (int col = 1; col <= 6; ++col) {
        std::vector<std::string> cells;
        for (int k = 1; k <= allrows; ++k) {
            int src = k <= static_cast<int>(rows.size()) ? rows[k - 1] : 0;
            cells.push_back(src > 0 ? cell_text(col, src) : col == 5 ? "0" : "U");
        }
        out += block_line(kNames[col], cells);
    }
    return out;
}

}  // namespace

TEST(ColumnEdits, ShiftNullAndUndefine) {
    // Each case starts from a 5-row table (allrows 10) holding fill_rows' rows 1..5.  `rows` gives,
    // for every allocated row, which original row's values it holds afterwards (0: undefined).
    struct Case {
        const char* what;
        int op;  // 0 shift, 1 null
        int a, b;
        int nrows, allrows;
        std::vector<int> rows;
    } cases[] = {
        {"row 3 by +2", 0, 3, 2, 7, 10, {1, 2, 3, 4, 3, 4, 5}},
        {"row 3 by -2", 0, 3, -2, 3, 10, {1, 2, 5}},
        {"row 2 by -10", 0, 2, -10, 1, 10, {1}},
        {"row 1 by -1", 0, 1, -1, 4, 10, {2, 3, 4, 5}},
        {"row 5 by -1", 0, 5, -1, 4, 10, {1, 2, 3, 4}},
        {"row 8 by +3 (beyond nrows)", 0, 8, 3, 5, 10, {1, 2, 3, 4, 5}},
        {"row 8 by +6 grows the file", 0, 8, 6, 5, 115, {1, 2, 3, 4, 5}},
        {"row 6 by -1 (beyond nrows)", 0, 6, -1, 5, 10, {1, 2, 3, 4, 5}},
        {"row 2 by +8 grows, then moves", 0, 2, 8, 13, 115, {1, 2, 3, 4, 5, 0, 0, 0, 0, 2, 3, 4, 5}},
        {"null 0 to 99", 1, 0, 99, 5, 10, {}},
        {"null 2 to 3", 1, 2, 3, 5, 10, {1, 0, 0, 4, 5}},
        {"null 4 to 2", 1, 4, 2, 5, 10, {1, 2, 3, 4, 5}},
    };
    tbtest::TempDir dir;
    int n = 0;
    for (Origin origin : kOrigins) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(origin_name(origin)) + ": " + c.what);
            const std::string path = dir / ("e" + std::to_string(++n) + ".tab");
            TableDescriptor* tp = make_table(dir, path, origin, 10, 5);
            tp->nrows = 5;
            if (c.op == 0) tbysft(tp, c.a, c.b);
            else tbynll(tp, c.a, c.b);
            EXPECT_EQ(tp->nrows, c.nrows);
            EXPECT_EQ(tp->allrows, c.allrows);
            tbtclo(tp);
            const std::string out = read_layout(dir, path, origin == Origin::LittleEndian);
            EXPECT_EQ(blocks_of(out), blocks_from(c.rows, c.allrows)) << out;
        }
    }
}

TEST(ColumnEdits, ShiftMovesLongBlocksWhole) {
    // More rows than one transfer holds, moved both ways; wide string cells keep every byte.
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "long.tab", NEW_FILE, nullptr);
    tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor *v, *w;
    tbcdef1(tp, v, "v", "", "", TY_INT, 1);
    tbcdef1(tp, w, "w", "", "", -1022, 1);
    tbtcre(tp);
    const std::string wide(1022, 'x');
    for (int k = 1; k <= 3000; ++k) tbepti(tp, v, k, k);
    tbeptt(tp, w, 2000, wide);
    tbysft(tp, 10, 700);
    EXPECT_EQ(tp->nrows, 3700);
    int x;
    tbegti(tp, v, 3700, x);
    EXPECT_EQ(x, 3000);
    tbegti(tp, v, 710, x);
    EXPECT_EQ(x, 10);
    tbegti(tp, v, 709, x);
    EXPECT_EQ(x, 709);
    std::string t;
    tbegtt(tp, w, 2700, t, 2000);
    EXPECT_EQ(t, wide);
    tbysft(tp, 11, -700);
    EXPECT_EQ(tp->nrows, 3000);
    for (int k : {1, 10, 11, 1999, 3000}) {
        tbegti(tp, v, k, x);
        EXPECT_EQ(x, k) << k;
    }
    tbegtt(tp, w, 2000, t, 2000);
    EXPECT_EQ(t, wide);
    tbtclo(tp);
}

TEST(ColumnEdits, UndefineCellsOfOneRow) {
    tbtest::TempDir dir;
    for (Origin origin : kOrigins) {
        SCOPED_TRACE(origin_name(origin));
        const std::string path = dir / (std::string(origin_name(origin)) + ".tab");
        TableDescriptor* tp = make_table(dir, path, origin, 10, 5);
        Columns c = columns_of(tp);
        tbyudf(tp, {c.d, c.t, c.b}, 3, 3);
        tbyudf(tp, {c.i}, 0, 4);  // no columns: nothing
        EXPECT_EQ(int_rows(tp), "1 2 3 4 5");
        double d;
        tbegtd(tp, c.d, 3, d);
        EXPECT_EQ(d, vos::INDEFD);
        // A column of an invalid type stops the call with error 82 after the columns before it.
        ColumnDescriptor bad = *c.s;
        bad.datatype = 5;
        expect_error([&] { tbyudf(tp, {c.i, &bad, c.s}, 3, 3); }, 82, "tbyudf:  invalid datatype; table corrupted?");
        tbtclo(tp);
        const std::string out = read_layout(dir, path, origin == Origin::LittleEndian);
        for (const char* line : {"block i 1,2,U,4,5,U*5", "block d 1.5,2.5,U,4.5,5.5,U*5", "block s -1,-2,-3,-4,-5,U*5",
                                 "block b 1,0*3,1,0*5", "block t t1,t2,U,t4,t5,U*5"})
            EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << out;
    }
}

TEST(ColumnEdits, ShiftRefusesAColumnOfAnInvalidType) {
    tbtest::TempDir dir;
    TableDescriptor* tp = make_table(dir, dir / "bad.tab", Origin::New, 10, 5);
    column_at(tp, 3)->datatype = 5;
    expect_error([&] { tbysft(tp, 2, -1); }, 82, "tbysft:  table or memory corrupted?");
    column_at(tp, 3)->datatype = TY_SHORT;
    // The columns before it moved; nrows waits for the end of a deleting shift.
    EXPECT_EQ(tp->nrows, 5);
    EXPECT_EQ(int_rows(tp), "1 3 4 5 5");
    tbtclo(tp);
}

TEST(ColumnEdits, ExchangeMovesWideCellsWhole) {
    // A file as an older writer made it: an int column and a string column of type 2 whose length,
    // 1200 chars, holds 2400 characters; 3 rows allocated and used.
    tbtest::TempDir dir;
    const std::string path = dir / "wide.tab";
    constexpr int kWide = 1200, kCell = 2 * kWide;
    std::string b(48, '\0');
    const int words[12] = {0, 0, 3, 3, 2, 2, 2 + kWide, 2 + kWide, TBL_TYPE_S_COL, 3, 0, 0};
    for (int k = 0; k < 12; ++k) store_i32(&b[4 * k], words[k], false);
    auto col = [](int num, int off, int len, int type, const char* name) {
        std::string r(64, '\0');
        store_i32(&r[0], num, false);
        store_i32(&r[4], off, false);
        store_i32(&r[8], len, false);
        store_i32(&r[12], type, false);
        r.replace(16, std::strlen(name), name);
        return r;
    };
    b += col(1, 0, 2, TY_INT, "n") + col(2, 2, kWide, TY_CHAR, "text");
    const std::size_t start = b.size();
    for (int r = 1; r <= 3; ++r) {
        std::string cell(4, '\0');
        store_i32(&cell[0], r, false);
        b += cell;
    }
    std::vector<std::string> texts;
    for (char c : {'a', 'b', 'c'}) {
        std::string t(kCell, c);
        t[0] = '<';
        t[kCell - 1] = '>';  // the last byte of the cell, beyond what one element read moves
        texts.push_back(t);
        b += t;
    }
    tbtest::write_file(path, b);
    // Cells read straight from the file, allrows rows per block.
    auto int_cell = [&](const std::string& bytes, int row) { return load_i32(&bytes[start + 4 * (row - 1)], false); };
    auto text_cell = [&](const std::string& bytes, int allrows, int row) {
        return bytes.substr(start + 4 * allrows + kCell * (row - 1), kCell);
    };

    TableDescriptor* tp = tbtopn(path, READ_WRITE, nullptr);
    tbrswp(tp, 1, 3);
    tbtclo(tp);
    std::string after = tbtest::read_file(path);
    EXPECT_EQ(text_cell(after, 3, 1), texts[2]);
    EXPECT_EQ(text_cell(after, 3, 2), texts[1]);
    EXPECT_EQ(text_cell(after, 3, 3), texts[0]);
    EXPECT_EQ(int_cell(after, 1), 3);
    EXPECT_EQ(int_cell(after, 3), 1);

    // Past the allocation: the table grows to 106 rows first, then row 2 and the new row 5 exchange.
    tp = tbtopn(path, READ_WRITE, nullptr);
    tbrswp(tp, 2, 5);
    EXPECT_EQ(tp->nrows, 5);
    ASSERT_EQ(tp->allrows, 106);
    tbtclo(tp);
    after = tbtest::read_file(path);
    EXPECT_EQ(text_cell(after, 106, 5), texts[1]);
    EXPECT_EQ(text_cell(after, 106, 2), std::string(kCell, '\0'));
    EXPECT_EQ(text_cell(after, 106, 1), texts[2]);
    EXPECT_EQ(int_cell(after, 5), 2);
    EXPECT_EQ(int_cell(after, 2), vos::INDEFI);

    // Through a row selector: selected rows 1 and 2 are the table's rows 3 and 5.
    tp = tbtopn(path + "[r:n = 1:2]", READ_WRITE, nullptr);
    tbrswp(tp, 1, 2);
    tbtclo(tp);
    after = tbtest::read_file(path);
    EXPECT_EQ(text_cell(after, 106, 3), texts[1]);
    EXPECT_EQ(text_cell(after, 106, 5), texts[0]);
    EXPECT_EQ(text_cell(after, 106, 1), texts[2]);
    EXPECT_EQ(int_cell(after, 3), 2);
    EXPECT_EQ(int_cell(after, 5), 1);
}
