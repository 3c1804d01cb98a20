// Long string columns through the C interface go a chunk of rows at a time: the results must be
// those of one library call over the whole range (values, row selectors with gaps, growth of the
// table, a failure in the middle, what comes back for the rows never reached); string cells one at a
// time keep the same rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "c_tables.h"
#include "row_selection.h"
#include "tb_access.h"
#include "tbtables.h"
#include "test_files.h"

namespace {

constexpr int kRows = 10000;  // a few chunks and a part of one

using Dir = testfiles::TempDir;

std::string text_of(int row) { return "r" + std::to_string(row) + std::string(row % 37, 'x'); }

// A table of one string column of 30 characters and one int column (10 x row), kRows rows.
c_table make_table(const std::string& path, int type, c_column* col, bool fill = true) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    if (type != C_TBL_TYPE_S_ROW) c_tbpset(tp, C_TBL_WHTYPE, type);
    c_tbcdef1(tp, &col[0], "T", "", "", -30, 1);
    c_tbcdef1(tp, &col[1], "I", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    if (fill)
        for (int r = 1; r <= kRows; ++r) c_tbepti(tp, col[1], r, 10 * r);
    return tp;
}

struct Texts {
    std::vector<std::vector<char>> store;
    std::vector<char*> ptr;
    Texts(int n, int room) : store(n, std::vector<char>(room + 1)), ptr(n) {
        for (int k = 0; k < n; ++k) {
            std::strcpy(store[k].data(), "stale");
            ptr[k] = store[k].data();
        }
    }
};

}  // namespace

TEST(CTextChunks, WriteThenReadWholeColumnsAsOneCallWould) {
    Dir dir;
    for (int type : {C_TBL_TYPE_S_ROW, C_TBL_TYPE_S_COL}) {
        c_column col[2];
        const std::string path = dir.path + "/t" + std::to_string(type) + ".tab";
        c_table tp = make_table(path, type, col, false);
        std::vector<std::string> in(kRows);
        std::vector<const char*> ptr(kRows);
        for (int k = 0; k < kRows; ++k) {
            in[k] = text_of(k + 1);
            ptr[k] = k == 100 ? nullptr : in[k].c_str();  // a null string writes an empty one
        }
        c_tbcptt(tp, col[0], ptr.data(), 20, 1, kRows);  // cut at 20 characters
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        EXPECT_EQ(c_tbpsta(tp, C_TBL_NROWS), kRows);

        // The same writes in one library call make the same table (a column-ordered table grows
        // once, to the last row, so its allocation is the same too).
        const std::string path1 = dir.path + "/one" + std::to_string(type) + ".tab";
        c_column col1[2];
        c_table tp1 = make_table(path1, type, col1, false);
        std::vector<std::string> cut(kRows);
        for (int k = 0; k < kRows; ++k) cut[k] = k == 100 ? "" : in[k].substr(0, 20);
        tbl::tbcptt(reinterpret_cast<tbl::TableDescriptor*>(tp1), reinterpret_cast<tbl::ColumnDescriptor*>(col1[0]),
                    cut.data(), 20, 1, kRows);
        EXPECT_EQ(c_tbpsta(tp, C_TBL_ALLROWS), c_tbpsta(tp1, C_TBL_ALLROWS)) << type;
        c_tbtclo(tp1);

        Texts out(kRows, 25);
        std::vector<int> nul(kRows, 7);
        c_tbcgtt(tp, col[0], out.ptr.data(), nul.data(), 25, 1, kRows);
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        for (int k = 0; k < kRows; ++k) {
            ASSERT_EQ(std::string(out.ptr[k]), cut[k]) << type << " row " << k + 1;
            ASSERT_EQ(nul[k], k == 100 ? 1 : 0) << k + 1;
        }
        c_tbtclo(tp);
    }
}

TEST(CTextChunks, SelectedRowsWithGapsReadAsOneCallWould) {
    Dir dir;
    c_column col[2];
    c_table tp = make_table(dir.path + "/t.tab", C_TBL_TYPE_S_ROW, col);
    tbl::TableDescriptor* t = reinterpret_cast<tbl::TableDescriptor*>(tp);
    for (int r = 1; r <= kRows; ++r) c_tbeptt(tp, col[0], r, text_of(r).c_str());
    // Every third row, and a long run in the middle.
    const int selected = testfiles::select_rows(t, kRows, [](int r) { return r % 3 == 1 || (r > 4000 && r < 7000); });

    Texts out(selected, 30);
    std::vector<int> nul(selected);
    c_tbcgtt(tp, col[0], out.ptr.data(), nul.data(), 30, 1, selected);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    std::vector<std::string> want(selected);
    std::unique_ptr<bool[]> wnul(new bool[selected]);
    tbl::tbcgtt(t, reinterpret_cast<tbl::ColumnDescriptor*>(col[0]), want.data(), wnul.get(), 30, 1, selected);
    for (int k = 0; k < selected; ++k) ASSERT_EQ(std::string(out.ptr[k]), want[k]) << k + 1;

    // A range past the selected rows reads nothing: every slot comes back empty.
    Texts none(selected, 30);
    c_tbcgtt(tp, col[0], none.ptr.data(), nul.data(), 30, 2, selected + 1);
    EXPECT_EQ(c_iraferr(), 51);
    c_tbtclo(tp);
}

TEST(CTextChunks, FailureInTheMiddleHandsBackTheRowsBeforeIt) {
    Dir dir;
    c_column col[2];
    const std::string path = dir.path + "/t.tab";
    c_table tp = make_table(path, C_TBL_TYPE_S_ROW, col);
    for (int r = 1; r <= kRows; ++r) c_tbeptt(tp, col[0], r, text_of(r).c_str());
    tbl::TableDescriptor* t = reinterpret_cast<tbl::TableDescriptor*>(tp);
    const long data_byte = (t->data_start - 1) * 2, row_bytes = t->rowlen * 2;
    c_tbtclo(tp);
    tp = c_tbtopn(path.c_str(), C_TBL_READ_ONLY, nullptr);
    c_column tcol = c_tbcnum(tp, 1);
    // The file ends inside the string cell of row 6000.
    ASSERT_EQ(truncate(path.c_str(), data_byte + 5999 * row_bytes + 4), 0);
    Texts out(kRows, 30);
    std::vector<int> nul(kRows);
    c_tbcgtt(tp, tcol, out.ptr.data(), nul.data(), 30, 1, kRows);
    EXPECT_EQ(c_iraferr(), 1);
    EXPECT_STREQ(c_iraferrmsg(), "tbcgtt:  unexpected end of file");
    for (int r = 1; r < 6000; ++r) ASSERT_EQ(std::string(out.ptr[r - 1]), text_of(r).substr(0, 30)) << r;
    for (int r = 6000; r <= kRows; ++r) ASSERT_STREQ(out.ptr[r - 1], "") << r << ": never stale";
    c_tbtclo(tp);
}

// String cells one at a time (c_tbeptt / c_tbegtt), which go straight between the caller's bytes
// and the file's window: texts longer than the cell are cut at its width, a full cell has no
// terminator in the file, a null text is empty, each read ends at maxch (none below 0); a numeric
// column read as text and a row past the end take the general path.
TEST(CTextChunks, StringCellsOneAtATime) {
    for (const int type : {C_TBL_TYPE_S_ROW, C_TBL_TYPE_S_COL}) {
        SCOPED_TRACE(type);
        Dir dir;
        c_column col[2];
        c_table tp = make_table(dir.file("cells.tab"), type, col, false);
        const std::string full(30, 'f'), longer = std::string(40, 'L');
        const char* texts[] = {"short", full.c_str(), longer.c_str(), "", nullptr, "a\tb c"};
        for (int r = 1; r <= 6; ++r) {
            c_tbeptt(tp, col[0], r, texts[r - 1]);
            c_tbepti(tp, col[1], r, 10 * r);
        }
        ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
        for (int pass = 0; pass < 2; ++pass) {
            for (int r = 1; r <= 6; ++r) {
                const std::string stored = std::string(texts[r - 1] ? texts[r - 1] : "").substr(0, 30);
                for (int maxch : {-1, 0, 5, 30, 40}) {
                    char buf[64];
                    std::memset(buf, '#', sizeof buf);
                    c_tbegtt(tp, col[0], r, buf, maxch);
                    EXPECT_EQ(c_iraferr(), 0);
                    EXPECT_EQ(std::string(buf), stored.substr(0, static_cast<std::size_t>(std::max(maxch, 0))))
                        << "row " << r << " maxch " << maxch;
                }
                c_tbegtt(tp, col[0], r, nullptr, 10);
                EXPECT_EQ(c_iraferr(), 0);
                char number[16];
                c_tbegtt(tp, col[1], r, number, 15);
                const std::string shown = number;  // in the column's print format
                EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), std::to_string(10 * r));
            }
            char past[8] = "x";
            c_tbegtt(tp, col[0], 7, past, 7);
            EXPECT_EQ(c_iraferr(), C_TBL_ERR_BEYOND_EOF);
            EXPECT_STREQ(past, "");
            // Again after reopening: what reached the file.
            c_tbtclo(tp);
            tp = c_tbtopn(dir.file("cells.tab").c_str(), C_TBL_READ_ONLY, nullptr);
            c_tbcfnd1(tp, "T", &col[0]);
            c_tbcfnd1(tp, "I", &col[1]);
        }
        c_tbtclo(tp);
        EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    }
}
