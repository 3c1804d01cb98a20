// Whole rows of a row-ordered table through the C interface, read straight into the caller's arrays
// and written straight from the caller's texts: every value, null flag and text must be what the
// element calls give for the same cells (plain and through a row selector with gaps), strings at
// their full width and cut, undefined cells, rows past the end, a file cut short, and writes of
// cells with and without gaps between them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "c_tables.h"
#include "row_selection.h"
#include "tbtables.h"
#include "test_files.h"

namespace {

using Dir = testfiles::TempDir;

enum { D, R, I, S, A, B, NCOLS };  // double, real, int, short, string of 8, string of 12

constexpr int kFarRow = 5000;  // a row past the file's first windows

c_table make_table(const std::string& path, c_column* col) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef1(tp, &col[D], "D", "", "", C_TBL_TY_DOUBLE, 1);
    c_tbcdef1(tp, &col[R], "R", "", "", C_TBL_TY_REAL, 1);
    c_tbcdef1(tp, &col[I], "I", "", "", C_TBL_TY_INT, 1);
    c_tbcdef1(tp, &col[S], "S", "", "", C_TBL_TY_SHORT, 1);
    c_tbcdef1(tp, &col[A], "A", "", "", -8, 1);
    c_tbcdef1(tp, &col[B], "B", "", "", -12, 1);
    c_tbtcre(tp);
    EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    return tp;
}

// Five rows through the element calls: row 3 never written (every cell undefined), full-width and
// empty strings, an undefined int, a double beyond the int range.
void fill(c_table tp, const c_column* col) {
    struct Row {
        int row;
        double d;
        float r;
        int i;
        short s;
        const char* a;
        const char* b;
    };
    const Row rows[] = {{1, 1.5, 2.5f, 7, 3, "12345678", "abc"},
                        {2, -1e300, 1e30f, C_INDEFI, -4, "", "twelve chars"},
                        {4, 4.25, -0.5f, 40, 400, "x", "yy"},
                        {5, 1e10, 3.75f, -9, C_INDEFS, "abcdefg", ""}};
    for (const Row& r : rows) {
        c_tbeptd(tp, col[D], r.row, r.d);
        c_tbeptr(tp, col[R], r.row, r.r);
        c_tbepti(tp, col[I], r.row, r.i);
        c_tbepts(tp, col[S], r.row, r.s);
        c_tbeptt(tp, col[A], r.row, r.a);
        c_tbeptt(tp, col[B], r.row, r.b);
    }
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    ASSERT_EQ(c_tbpsta(tp, C_TBL_NROWS), 5);
}

// Every row of the table (as the caller sees it) read whole in each caller type against the element
// calls of the same cells.
void expect_rows_as_elements(c_table tp, const c_column* col, int nrows, const std::string& what) {
    const c_column nums[4] = {col[D], col[R], col[I], col[S]};
    const c_column strs[2] = {col[A], col[B]};
    for (int row = 1; row <= nrows; ++row) {
        SCOPED_TRACE(what + " row " + std::to_string(row));
        double d[4];
        float r[4];
        int i[4], nd[4], nr[4], ni[4], ns[4];
        short s[4];
        c_tbrgtd(tp, nums, d, nd, 4, row);
        c_tbrgtr(tp, nums, r, nr, 4, row);
        c_tbrgti(tp, nums, i, ni, 4, row);
        c_tbrgts(tp, nums, s, ns, 4, row);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        for (int k = 0; k < 4; ++k) {
            double ed;
            float er;
            int ei;
            short es;
            c_tbegtd(tp, nums[k], row, &ed);
            c_tbegtr(tp, nums[k], row, &er);
            c_tbegti(tp, nums[k], row, &ei);
            c_tbegts(tp, nums[k], row, &es);
            ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
            EXPECT_EQ(d[k], ed) << k;
            EXPECT_EQ(r[k], er) << k;
            EXPECT_EQ(i[k], ei) << k;
            EXPECT_EQ(s[k], es) << k;
            EXPECT_EQ(nd[k], ed == C_INDEFD) << k;
            EXPECT_EQ(nr[k], er == C_INDEFR) << k;
            EXPECT_EQ(ni[k], ei == C_INDEFI) << k;
            EXPECT_EQ(ns[k], es == C_INDEFS) << k;
        }
        // Strings whole (room past their width) and cut to 5 characters; numbers as text.
        for (int maxch : {30, 5}) {
            char t0[32], t1[32];
            char* t[2] = {t0, t1};
            int nt[2];
            c_tbrgtt(tp, strs, t, nt, maxch, 2, row);
            ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
            for (int k = 0; k < 2; ++k) {
                char e[32];
                c_tbegtt(tp, strs[k], row, e, maxch);
                EXPECT_STREQ(t[k], e) << maxch;
                EXPECT_EQ(nt[k], e[0] == '\0') << maxch;
            }
        }
        const c_column mixed[2] = {col[D], col[A]};
        char m0[32], m1[32];
        char* m[2] = {m0, m1};
        int nm[2];
        c_tbrgtt(tp, mixed, m, nm, 30, 2, row);
        char e0[32], e1[32];
        c_tbegtt(tp, col[D], row, e0, 30);
        c_tbegtt(tp, col[A], row, e1, 30);
        EXPECT_STREQ(m0, e0);
        EXPECT_STREQ(m1, e1);
        // No null flags asked for.
        c_tbrgtd(tp, nums, d, nullptr, 4, row);
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    }
}

}  // namespace

TEST(CWholeRows, ReadsGiveWhatTheElementCallsGive) {
    Dir dir;
    c_column col[NCOLS];
    c_table tp = make_table(dir.path + "/t.tab", col);
    fill(tp, col);
    expect_rows_as_elements(tp, col, 5, "plain");

    // The values themselves, once: full width, undefined cells, a double beyond the int range.
    const c_column cols[NCOLS] = {col[D], col[R], col[I], col[S], col[A], col[B]};
    double d[4];
    int nd[4];
    c_tbrgtd(tp, cols, d, nd, 4, 3);
    EXPECT_EQ(nd[0] + nd[1] + nd[2] + nd[3], 4) << "a row never written is undefined";
    EXPECT_EQ(d[0], C_INDEFD);
    int iv[1], ni[1];
    c_tbrgti(tp, cols, iv, ni, 1, 5);
    EXPECT_EQ(iv[0], C_INDEFI);
    EXPECT_EQ(ni[0], 1);
    char a[16], b[16];
    char* t[2] = {a, b};
    int nt[2];
    c_tbrgtt(tp, cols + A, t, nt, 15, 2, 1);
    EXPECT_STREQ(a, "12345678");
    EXPECT_STREQ(b, "abc");
    c_tbrgtt(tp, cols + A, t, nt, 15, 2, 2);
    EXPECT_STREQ(a, "");
    EXPECT_STREQ(b, "twelve chars");
    EXPECT_EQ(nt[0], 1);
    EXPECT_EQ(nt[1], 0);

    // Through a row selector with a gap: rows 1, 3, 4, 5.
    const int selected =
        testfiles::select_rows(reinterpret_cast<tbl::TableDescriptor*>(tp), 5, [](int r) { return r != 2; });
    ASSERT_EQ(selected, 4);
    expect_rows_as_elements(tp, col, selected, "selected");
    c_tbrgtt(tp, cols + A, t, nt, 15, 2, 3);
    EXPECT_STREQ(a, "x") << "selected row 3 is row 4";
    c_tbtclo(tp);
}

TEST(CWholeRows, FailedReadsLeaveTheCallersArrays) {
    Dir dir;
    const std::string path = dir.path + "/t.tab";
    c_column col[NCOLS];
    c_table tp = make_table(path, col);
    fill(tp, col);
    // Bytes from the end of the file to 6 bytes into column B's last cell.
    const int unused = c_tbpsta(tp, C_TBL_ROWLEN) - c_tbpsta(tp, C_TBL_ROWLEN_USED);
    const off_t cut_bytes = 2 * static_cast<off_t>(unused) + 6;
    const c_column nums[4] = {col[D], col[R], col[I], col[S]};
    const c_column strs[2] = {col[A], col[B]};
    auto expect_refused = [&](int row, int code, const std::string& what) {
        SCOPED_TRACE(what);
        double d[4] = {-7, -7, -7, -7};
        short s[4] = {-7, -7, -7, -7};
        int nul[4] = {-7, -7, -7, -7};
        c_tbrgtd(tp, nums, d, nul, 4, row);
        EXPECT_EQ(c_iraferr(), code);
        c_tbrgts(tp, nums, s, nul, 4, row);
        EXPECT_EQ(c_iraferr(), code);
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(d[k] == -7 && s[k] == -7 && nul[k] == -7) << k;
        // Texts come back empty, as from every failed text read; the null flags are the caller's.
        char t0[16] = "mark", t1[16] = "mark";
        char* t[2] = {t0, t1};
        c_tbrgtt(tp, strs, t, nul, 15, 2, row);
        EXPECT_EQ(c_iraferr(), code);
        EXPECT_STREQ(t0, "");
        EXPECT_STREQ(t1, "");
        EXPECT_TRUE(nul[0] == -7 && nul[1] == -7);
    };
    expect_refused(6, C_TBL_ERR_BEYOND_EOF, "past the last row");
    testfiles::select_rows(reinterpret_cast<tbl::TableDescriptor*>(tp), 5, [](int r) { return r > 3; });
    expect_refused(4, C_TBL_ERR_BEYOND_EOF, "past the last selected row");
    c_tbtclo(tp);

    // A file cut inside its last row by another program while the table is open: that row fails
    // where its cells are missing, and leaves the arrays; the cells before the cut read.  (The
    // last row lies far past the first rows, which the open may have read already.)
    const std::string big = dir.path + "/big.tab";
    tp = make_table(big, col);
    c_tbeptd(tp, col[D], kFarRow, 1e10);
    c_tbeptt(tp, col[B], kFarRow, "end");
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    c_tbtclo(tp);
    tp = c_tbtopn(big.c_str(), C_TBL_READ_ONLY, nullptr);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    c_column cut[NCOLS];
    for (int k = 0; k < NCOLS; ++k) c_tbcfnd1(tp, std::string(1, "DRISAB"[k]).c_str(), &cut[k]);
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(std::filesystem::file_size(big)) - cut_bytes), 0);
    const c_column last[2] = {cut[A], cut[B]};
    char t0[16] = "mark", t1[16] = "mark";
    char* t[2] = {t0, t1};
    int nul[2] = {-7, -7};
    c_tbrgtt(tp, last, t, nul, 15, 2, kFarRow);
    EXPECT_NE(c_iraferr(), 0);
    EXPECT_TRUE(nul[0] == -7 && nul[1] == -7);
    double d[2] = {-7, -7};
    const c_column dd[2] = {cut[D], cut[B]};
    c_tbrgtd(tp, dd, d, nul, 2, kFarRow);
    EXPECT_NE(c_iraferr(), 0);
    EXPECT_TRUE(d[0] == -7 && d[1] == -7 && nul[0] == -7);
    c_tbrgtd(tp, dd, d, nul, 1, kFarRow);
    EXPECT_EQ(c_iraferr(), 0) << "the cells before the cut read: " << c_iraferrmsg();
    EXPECT_EQ(d[0], 1e10);
    c_tbtclo(tp);
}

TEST(CWholeRows, TextWritesAtFullWidthCutAndPastTheEnd) {
    Dir dir;
    const std::string path = dir.path + "/t.tab";
    c_column col[NCOLS];
    c_table tp = make_table(path, col);
    fill(tp, col);
    const c_column strs[2] = {col[A], col[B]};
    auto element = [&](c_column c, int row) {
        char e[32];
        c_tbegtt(tp, c, row, e, 31);
        return std::string(e);
    };
    struct Case {
        const char* a;
        const char* b;
        int maxch;
        int row;
        std::string want_a, want_b;
    };
    const Case cases[] = {
        {"12345678", "twelve chars", 20, 1, "12345678", "twelve chars"},  // full width, an existing row
        {"123456789abc", "longer than twelve", 20, 2, "12345678", "longer than "},  // cut at the width
        {"abcdef", "ghijkl", 3, 6, "abc", "ghi"},  // cut at maxch, the row after the last (appended)
        {nullptr, "z", 20, 9, "", "z"},  // no string: empty; rows 7 and 8 undefined
        {"", "", -1, 4, "", ""},  // maxch below 0: nothing
    };
    for (const Case& c : cases) {
        const char* texts[2] = {c.a, c.b};
        c_tbrptt(tp, strs, texts, c.maxch, 2, c.row);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        EXPECT_EQ(element(col[A], c.row), c.want_a) << c.row;
        EXPECT_EQ(element(col[B], c.row), c.want_b) << c.row;
    }
    EXPECT_EQ(c_tbpsta(tp, C_TBL_NROWS), 9);
    for (int row : {7, 8}) {
        double d;
        c_tbegtd(tp, col[D], row, &d);
        EXPECT_EQ(d, C_INDEFD) << row;
        EXPECT_EQ(element(col[A], row), "") << row;
    }
    double d;
    c_tbegtd(tp, col[D], 6, &d);
    EXPECT_EQ(d, C_INDEFD) << "the appended row's other cells are undefined";
    c_tbegtd(tp, col[D], 2, &d);
    EXPECT_EQ(d, -1e300) << "the row's other cells are kept";

    // Numbers written from text, and a selected row.
    const c_column di[2] = {col[D], col[I]};
    const char* nums[2] = {"2.5", "17"};
    c_tbrptt(tp, di, nums, 10, 2, 4);
    int i;
    c_tbegtd(tp, col[D], 4, &d);
    c_tbegti(tp, col[I], 4, &i);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(i, 17);
    testfiles::select_rows(reinterpret_cast<tbl::TableDescriptor*>(tp), 9, [](int r) { return r == 5 || r == 9; });
    const char* sel[2] = {"sel", "selected"};
    c_tbrptt(tp, strs, sel, 20, 2, 2);  // selected row 2 is row 5
    c_tbrptt(tp, strs, sel, 20, 2, 4);  // past the selection: the table grows
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    EXPECT_EQ(element(col[B], 2), "selected");
    EXPECT_EQ(element(col[B], 4), "selected");
    c_tbtclo(tp);

    tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    for (int k = 0; k < NCOLS; ++k) c_tbcfnd1(tp, std::string(1, "DRISAB"[k]).c_str(), &col[k]);
    EXPECT_EQ(element(col[B], 5), "selected");
    EXPECT_EQ(element(col[A], 10), "sel");
    EXPECT_EQ(element(col[A], 1), "12345678");
    c_tbrptt(tp, strs, sel, 20, 2, 1);
    EXPECT_EQ(c_iraferr(), C_TBL_ERR_READONLY);
    EXPECT_EQ(element(col[A], 1), "12345678");
    c_tbtclo(tp);
}

TEST(CWholeRows, NumberWritesKeepTheCellsBetween) {
    Dir dir;
    c_column col[NCOLS];
    c_table tp = make_table(dir.path + "/t.tab", col);
    fill(tp, col);
    // Adjacent cells in order (written without reading the row), the same cells in the other order,
    // cells with others between them, and a column named twice (the last value stays).
    const c_column ri[2] = {col[R], col[I]}, ir[2] = {col[I], col[R]}, ds[2] = {col[D], col[S]},
                   ii[2] = {col[I], col[I]};
    const double v1[2] = {11, 12};
    c_tbrptd(tp, ri, v1, 2, 1);
    const double v2[2] = {21, 22};
    c_tbrptd(tp, ir, v2, 2, 4);
    const double v3[2] = {31, 32};
    c_tbrptd(tp, ds, v3, 2, 5);
    const int v4[2] = {41, 42};
    c_tbrpti(tp, ii, v4, 2, 2);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    const c_column all[4] = {col[D], col[R], col[I], col[S]};
    struct Want {
        int row;
        double d[4];
    };
    const Want want[] = {{1, {1.5, 11, 12, 3}},
                         {4, {4.25, 22, 21, 400}},
                         {5, {31, 3.75, -9, 32}},
                         {2, {-1e300, static_cast<double>(1e30f), 42, -4}}};
    for (const Want& w : want) {
        double d[4];
        int nul[4];
        c_tbrgtd(tp, all, d, nul, 4, w.row);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(d[k], w.d[k]) << w.row << " " << k;
    }
    char a[16];
    c_tbegtt(tp, col[A], 5, a, 15);
    EXPECT_STREQ(a, "abcdefg") << "the strings after the cells are kept";
    c_tbtclo(tp);
}

TEST(CWholeRows, AColumnOfNoValidTypeIsRefusedWhereTheCallMeetsIt) {
    Dir dir;
    c_column col[NCOLS];
    c_table tp = make_table(dir.path + "/t.tab", col);
    fill(tp, col);
    reinterpret_cast<tbl::ColumnDescriptor*>(col[B])->datatype = 0;
    const c_column ab[2] = {col[A], col[B]};
    const char* texts[2] = {"new", "new"};
    c_tbrptt(tp, ab, texts, 10, 2, 6);
    EXPECT_EQ(c_iraferr(), 82);
    EXPECT_STREQ(c_iraferrmsg(), "tbrptt:  bad data type; table or memory corrupted?");
    EXPECT_EQ(c_tbpsta(tp, C_TBL_NROWS), 5) << "an appended row with an invalid column is not written";
    c_tbrptt(tp, ab, texts, 10, 2, 1);
    EXPECT_EQ(c_iraferr(), 82);
    char a[16];
    c_tbegtt(tp, col[A], 1, a, 15);
    EXPECT_STREQ(a, "new") << "the columns before the invalid one are written";
    char t0[16] = "mark", t1[16] = "mark";
    char* t[2] = {t0, t1};
    int nul[2] = {-7, -7};
    c_tbrgtt(tp, ab, t, nul, 15, 2, 1);
    EXPECT_EQ(c_iraferr(), 82);
    EXPECT_STREQ(c_iraferrmsg(), "tbrgtt:  invalid data type");
    EXPECT_TRUE(nul[0] == -7 && nul[1] == -7);
    reinterpret_cast<tbl::ColumnDescriptor*>(col[B])->datatype = -12;
    c_tbtclo(tp);
}
