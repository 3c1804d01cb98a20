// The short element path of a row- or column-ordered table without a row selector, and whole rows
// read and written as one span of the row: both against the general path (the same table seen
// through a selector of every row) and against an independent reader of the file's bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "rowset.h"
#include "tb_access.h"
#include "tb_element.h"
#include "tbcells_fixture.h"

using namespace tbl;
using tbcells_test::TempDir;

namespace {

constexpr int kRows = 40;
constexpr int kTextChars = 30;  // a string column of 30 characters: 15 chars, no terminator when full
enum Col { D, R, I, S, B, T, NCOLS };

struct Table {
    TableDescriptor* tp = nullptr;
    ColumnDescriptor* col[NCOLS] = {};
    std::string path;

    // A column-ordered table starts with room for half the rows: the rest make it grow.
    explicit Table(const std::string& p, int type = TBL_TYPE_S_ROW) : path(p) {
        tp = tbtopn(path, NEW_FILE, nullptr);
        if (type == TBL_TYPE_S_COL) {
            tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
            tbpset(tp, TBL_ALLROWS, kRows / 2);
        }
        const char* names[] = {"D", "R", "I", "S", "B", "T"};
        const int types[] = {TY_DOUBLE, TY_REAL, TY_INT, TY_SHORT, TY_BOOL, -kTextChars};
        for (int k = 0; k < NCOLS; ++k) tbcdef1(tp, col[k], names[k], "", "", types[k], 1);
        tbtcre(tp);
    }
    ~Table() {
        if (tp) close();
    }
    void close() {
        tbtclo(tp);
        tp = nullptr;
    }
    // Every row seen through a selector: the general path (row map, back-end dispatch).
    void select_all() {
        int lo = 1, hi = tp->nrows;
        tp->rowset = rstcre(lo, hi);
        tp->row_selector = true;
        tp->selected_rows = tp->nrows;
    }
    void select_none() {
        rstfre(tp->rowset);
        tp->rowset = nullptr;
        tp->row_selector = false;
        tp->selected_rows = 0;
    }
};

bool undefined_row(int row) { return row % 5 == 0; }
std::string text_of(int row) {
    if (undefined_row(row)) return "";
    std::string s = "row " + std::to_string(row) + " ";
    while (s.size() < kTextChars) s += static_cast<char>('a' + s.size() % 26);  // full length
    return row % 3 == 0 ? s.substr(0, 7) : s;
}

// Row `row`'s cells, each in its column's own type; every fifth row undefined in every column.
void put_row_cells(TableDescriptor* tp, ColumnDescriptor* const* col, int row, double bias) {
    const bool u = undefined_row(row);
    tbeptd(tp, col[D], row, u ? vos::INDEFD : row * 1.25 + bias);
    tbeptr(tp, col[R], row, u ? vos::INDEFR : static_cast<float>(row) * 0.5f + static_cast<float>(bias));
    tbepti(tp, col[I], row, u ? vos::INDEFI : row * 1000 + static_cast<int>(bias));
    tbepts(tp, col[S], row, u ? vos::INDEFS : static_cast<short>(row - 20 + static_cast<int>(bias)));
    tbeptb(tp, col[B], row, !u && row % 2 == 1);
    tbeptt(tp, col[T], row, text_of(row));
}

// Every cell read in every caller type, as one string for comparison.
std::string read_all(TableDescriptor* tp, ColumnDescriptor* const* col) {
    std::string out;
    for (int row = 1; row <= tp->nrows; ++row) {
        for (int c = 0; c < NCOLS; ++c) {
            double dv = 0;
            float rv = 0;
            int iv = 0;
            short sv = 0;
            bool bv = false;
            std::string tv;
            tbegtd(tp, col[c], row, dv);
            tbegtr(tp, col[c], row, rv);
            tbegti(tp, col[c], row, iv);
            tbegts(tp, col[c], row, sv);
            if (c != T) tbegtb(tp, col[c], row, bv);
            tbegtt(tp, col[c], row, tv, c == T ? kTextChars : 40);
            char line[160];
            std::snprintf(line, sizeof line, "%d %d %.17g %.9g %d %d %d ", row, c, dv, static_cast<double>(rv), iv, sv,
                          bv ? 1 : 0);
            out += line + tv + "|\n";
        }
    }
    return out;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An independent reader: big-endian cells, in chars of two bytes counted from 1, at data_start +
// (row - 1) * rowlen + offset in a row-ordered table, at data_start + offset * allrows + (row - 1)
// * length in a column-ordered one.
struct FileReader {
    std::string bytes;
    int type;
    std::int64_t data_start, rowlen, allrows;
    std::uint64_t be(std::size_t at, int n) const {
        std::uint64_t v = 0;
        for (int k = 0; k < n; ++k) v = v << 8 | static_cast<unsigned char>(bytes.at(at + k));
        return v;
    }
    std::size_t at(int row, const ColumnDescriptor* cp) const {
        if (type == TBL_TYPE_S_COL)
            return static_cast<std::size_t>((data_start - 1 + cp->offset * allrows + (row - 1) * cp->length) * 2);
        return static_cast<std::size_t>((data_start - 1 + (row - 1) * rowlen + cp->offset) * 2);
    }
};

void expect_file_holds(const FileReader& f, const ColumnDescriptor* layout, int row, double bias) {
    SCOPED_TRACE(row);
    const bool u = undefined_row(row);
    const ColumnDescriptor* c = layout;
    EXPECT_EQ(std::bit_cast<double>(f.be(f.at(row, &c[D]), 8)), u ? 1.6e38 : row * 1.25 + bias);
    EXPECT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(f.be(f.at(row, &c[R]), 4))),
              u ? vos::INDEFR : static_cast<float>(row) * 0.5f + static_cast<float>(bias));
    EXPECT_EQ(static_cast<std::int32_t>(f.be(f.at(row, &c[I]), 4)), u ? vos::INDEFI : row * 1000 + int(bias));
    EXPECT_EQ(static_cast<std::int16_t>(f.be(f.at(row, &c[S]), 2)), u ? vos::INDEFS : row - 20 + int(bias));
    EXPECT_EQ(f.be(f.at(row, &c[B]), 4), !u && row % 2 == 1 ? 1u : 0u);
    std::string text = f.bytes.substr(f.at(row, &c[T]), kTextChars);
    EXPECT_EQ(text.substr(0, text.find('\0')), text_of(row));
    EXPECT_EQ(text.find_first_not_of('\0', text_of(row).size()), std::string::npos);
}

// The same cells written through the short path (no selector) and through the general path (a
// selector of every row) give the same file byte for byte, an independent reader finds every value
// and undefined value where it belongs, and every cell reads the same both ways in every type.
void short_path_agrees(int type) {
    TempDir dir;
    Table fast(dir.file("fast.tab"), type), general(dir.file("general.tab"), type);
    // Growth: each new row is made by its first cell; the cells after it take the short path on
    // the fast table and the general one on the other.
    for (int row = 1; row <= kRows; ++row) {
        put_row_cells(fast.tp, fast.col, row, 0);
        if (general.tp->nrows >= 1) general.select_all();
        put_row_cells(general.tp, general.col, row, 0);
        if (general.tp->row_selector) general.select_none();
    }
    // Existing rows written again: the short path straight into them.
    for (int row = 2; row <= kRows; row += 2) {
        put_row_cells(fast.tp, fast.col, row, 7);
        general.select_all();
        put_row_cells(general.tp, general.col, row, 7);
        general.select_none();
    }
    // Caller types other than the column's own, through both paths (the files are compared below).
    auto cross = [](Table& t) {
        for (int row = 7; row <= kRows; row += 7) {
            tbeptt(t.tp, t.col[D], row, "12.5");
            tbeptt(t.tp, t.col[I], row, "INDEF");
            tbeptd(t.tp, t.col[S], row, 1e9);  // out of range for a short
            tbepti(t.tp, t.col[R], row, vos::INDEFI);
            tbeptr(t.tp, t.col[B], row, 2.0f);
            tbeptd(t.tp, t.col[T], row, 0.125);
        }
    };
    cross(fast);
    general.select_all();
    cross(general);
    general.select_none();
    const std::string fast_cells = read_all(fast.tp, fast.col);
    fast.select_all();
    EXPECT_EQ(read_all(fast.tp, fast.col), fast_cells);
    fast.select_none();
    EXPECT_NE(fast_cells.find("1.6e+308"), std::string::npos);  // undefined doubles map back

    ColumnDescriptor layout[NCOLS];
    for (int k = 0; k < NCOLS; ++k) layout[k] = *fast.col[k];
    FileReader reader{"", type, fast.tp->data_start, fast.tp->rowlen, fast.tp->allrows};
    fast.close();
    general.close();
    reader.bytes = file_bytes(fast.path);
    EXPECT_EQ(reader.bytes, file_bytes(general.path));
    for (int row = 1; row <= kRows; ++row)
        if (row % 7 != 0) expect_file_holds(reader, layout, row, row % 2 == 0 ? 7 : 0);
}

}  // namespace

TEST(ElementPaths, ShortPathAgreesWithTheGeneralPathAndTheFile) {
    for (const int type : {TBL_TYPE_S_ROW, TBL_TYPE_S_COL}) {
        SCOPED_TRACE(type == TBL_TYPE_S_ROW ? "row-ordered" : "column-ordered");
        short_path_agrees(type);
    }
}

// Reads and writes the short path must not take: rows beyond the end, row 0, a read-only table.
TEST(ElementPaths, EdgesKeepTheirErrors) {
    TempDir dir;
    Table table(dir.file("edges.tab"));
    put_row_cells(table.tp, table.col, 1, 0);
    double x = 42;
    std::string msg;
    EXPECT_EQ(tbcells_test::error_code_of([&] { tbegtd(table.tp, table.col[D], 2, x); }, &msg), ERR_BEYOND_EOF);
    EXPECT_EQ(msg, "input row is beyond EOF");
    EXPECT_EQ(tbcells_test::error_code_of([&] { tbegtd(table.tp, table.col[D], 0, x); }, &msg), 1);
    EXPECT_EQ(msg, "row number less than one is invalid");
    EXPECT_EQ(x, 42);
    // A write three rows past the end: the rows between are undefined.
    tbepti(table.tp, table.col[I], 4, 5);
    EXPECT_EQ(table.tp->nrows, 4);
    int iv = 0;
    tbegti(table.tp, table.col[I], 3, iv);
    EXPECT_EQ(iv, vos::INDEFI);
    const std::string path = table.path;
    table.close();
    TableDescriptor* ro = tbtopn(path, READ_ONLY, nullptr);
    EXPECT_EQ(tbcells_test::error_code_of([&] { tbeptd(ro, column_at(ro, 1), 1, 1.0); }, &msg), ERR_READONLY);
    EXPECT_EQ(msg, "can't write to table; it's readonly");
    EXPECT_FALSE(ro->modified);
    tbtclo(ro);
}

// Whole rows read and written as one span of the row: columns in any order, repeated, a span
// within the row, and the row after the last; the cells agree with the element reads.
TEST(ElementPaths, WholeRowsAsOneSpan) {
    TempDir dir;
    Table table(dir.file("rows.tab"));
    for (int row = 1; row <= 6; ++row) put_row_cells(table.tp, table.col, row, 0);
    ColumnDescriptor* numbers[] = {table.col[S], table.col[D], table.col[I], table.col[D]};
    const double put[] = {-3, 2.5, 77, 4.5};  // D given twice: the later value stands
    tbrptd(table.tp, numbers, put, 4, 3);
    ColumnDescriptor* texts[] = {table.col[T], table.col[R]};
    const std::string tput[] = {std::string(kTextChars, 'z'), "INDEF"};
    tbrptt(table.tp, texts, tput, kTextChars, 2, 4);
    tbrptd(table.tp, numbers, put, 2, 7);  // the row after the last
    EXPECT_EQ(table.tp->nrows, 7);

    double dv[NCOLS];
    bool nulls[NCOLS];
    ColumnDescriptor* all[] = {table.col[B], table.col[T], table.col[R], table.col[I], table.col[S], table.col[D]};
    for (int row = 1; row <= 7; ++row) {
        SCOPED_TRACE(row);
        std::string tv[NCOLS];
        bool tnulls[NCOLS];
        tbrgtd(table.tp, all + 2, dv, nulls, 4, row);
        tbrgtt(table.tp, all, tv, tnulls, kTextChars, NCOLS, row);
        for (int k = 0; k < 4; ++k) {
            double e = 0;
            tbegtd(table.tp, all[k + 2], row, e);
            EXPECT_EQ(dv[k], e) << k;
            EXPECT_EQ(nulls[k], e == vos::INDEFD) << k;
            std::string et;
            tbegtt(table.tp, all[k + 2], row, et, kTextChars);
            EXPECT_EQ(tv[k + 2], et) << k;
        }
        std::string et;
        tbegtt(table.tp, table.col[T], row, et, kTextChars);
        EXPECT_EQ(tv[1], et);
    }
    double e = 0;
    tbegtd(table.tp, table.col[D], 3, e);
    EXPECT_EQ(e, 4.5);
    short sv = 0;
    tbegts(table.tp, table.col[S], 3, sv);
    EXPECT_EQ(sv, -3);
    std::string t4;
    tbegtt(table.tp, table.col[T], 4, t4, kTextChars);
    EXPECT_EQ(t4, std::string(kTextChars, 'z'));
    float rv = 0;
    tbegtr(table.tp, table.col[R], 4, rv);
    EXPECT_EQ(rv, vos::INDEFR);
    int iv = 0;
    tbegti(table.tp, table.col[I], 7, iv);
    EXPECT_EQ(iv, vos::INDEFI);  // not among the two columns written to row 7
    tbegtd(table.tp, table.col[D], 7, e);
    EXPECT_EQ(e, 2.5);
    // Cells not named are unchanged by the span written back.
    tbegti(table.tp, table.col[I], 4, iv);
    EXPECT_EQ(iv, 4000);
    tbegts(table.tp, table.col[S], 4, sv);
    EXPECT_EQ(sv, -16);
}
