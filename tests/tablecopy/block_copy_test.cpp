// The table copy moves scalar columns in blocks of rows; its output must be the one the row copy
// makes (every row through tbrcsc), byte for byte: every column type on every pair of table types,
// undefined cells, texts with blanks, empty tables, row and column selectors, arrays beside scalars,
// and more rows than one block holds.  Also the raw copy of a little-endian file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tbtables/tb_test_util.h"
#include "tb_access.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_row_copy.h"
#include "tb_table_copy.h"
#include "tbtables.h"

using namespace tbl;
using tbtest::read_file;

namespace {

constexpr int kRows = 1900;  // more than two blocks of these rows

const char* const kTexts[] = {"ab  ", "  lead", "", "exactly12chr", "x y", "TRAIL   ", "ten chars!", "eleven  c "};

// An input of the given type: short, Boolean, int, real, double, 12- and 40-char string columns (and a
// 3-element double array where the type holds arrays), with undefined cells in every column,
// rows 1700-1750 never written and the last row written.
void make_input(const std::string& name, int type, bool arrays, int rows = kRows) {
    TableDescriptor* tp = tbtopn(name, NEW_FILE, nullptr);
    if (type == TBL_TYPE_TEXT) {
        tbpset(tp, TBL_WHTYPE, TBL_TYPE_TEXT);
        tbpset(tp, TBL_SUBTYPE, TBL_SUBTYPE_EXPLICIT_TEXT);
    }
    if (type == TBL_TYPE_S_COL) tbpset(tp, TBL_WHTYPE, TBL_TYPE_S_COL);
    ColumnDescriptor *h, *b, *i, *f, *d, *s, *l, *a = nullptr;
    tbcdef1(tp, h, "h", "", "", TY_SHORT, 1);
    tbcdef1(tp, b, "b", "", "", TY_BOOL, 1);
    tbcdef1(tp, i, "i", "counts", "", TY_INT, 1);
    tbcdef1(tp, f, "f", "", "%12.5g", TY_REAL, 1);
    tbcdef1(tp, d, "d", "m", "%25.17g", TY_DOUBLE, 1);
    tbcdef1(tp, s, "s", "", "", -12, 1);
    tbcdef1(tp, l, "l", "", "", -40, 1);
    if (arrays) tbcdef1(tp, a, "a", "", "", TY_DOUBLE, 3);
    tbtcre(tp);
    tbhadt(tp, "origin", "block copy test");
    for (int r = 1; r <= rows; ++r) {
        if (r >= 1700 && r <= 1750 && r != rows) continue;
        if (r % 7) tbepts(tp, h, r, static_cast<short>(r % 2 ? r : -r));
        tbeptb(tp, b, r, r % 3 == 0);
        if (r % 11) tbepti(tp, i, r, r * 1000 - 7);
        if (r % 13) tbeptr(tp, f, r, r * 0.25f - 100.0f);
        if (r % 5) tbeptd(tp, d, r, r * 1e-3 + 1.0 / 3.0);
        if (r % 17) tbeptt(tp, s, r, kTexts[r % 8]);
        // Texts ending anywhere in a 40-character cell, or filling it.
        if (r % 19) tbeptt(tp, l, r, std::string(r % 41, static_cast<char>('a' + r % 26)) + (r % 3 ? "" : " "));
        if (a && r % 4) {
            const double v[3] = {r + 0.5, vos::INDEFD, -r * 2.0};
            tbaptd(tp, a, r, v, 1, 3);
        }
    }
    tbtclo(tp);
}

// The copy as the row routine makes it: the output opened, typed, named and created as the table
// copy does, then every row through tbrcsc.
void copy_row_by_row(const std::string& in, const std::string& out) {
    TableDescriptor* itp = tbtopn(in, READ_ONLY, nullptr);
    TableDescriptor* otp = tbtopn(out, NEW_COPY, itp);
    bool exists = false;
    int m = tbttyp(out, exists);
    if (itp->type == TBL_TYPE_TEXT) m = out.ends_with(".tab") ? TBL_TYPE_S_ROW : m == TBL_TYPE_FITS ? m : TBL_TYPE_TEXT;
    if (m == TBL_TYPE_S_ROW && itp->type != TBL_TYPE_S_ROW) tbpset(otp, TBL_WHTYPE, TBL_TYPE_S_ROW);
    if (otp->type == TBL_TYPE_FITS) {
        bool has_extname = false;
        if (itp->type == TBL_TYPE_FITS) {
            try {
                std::string value;
                tbhgtt(itp, "EXTNAME", value, SZ_FNAME);
                has_extname = true;
            } catch (const vos::Error&) { vos::clear_error(); }
        }
        if (!has_extname) otp->extname = itp->name.substr(itp->name.rfind('/') + 1);
    }
    tbtcre(otp);
    const int ncols = tbpsta(itp, TBL_NCOLS), nrows = tbpsta(itp, TBL_NROWS);
    std::vector<ColumnDescriptor*> icp(ncols), ocp(ncols);
    for (int k = 0; k < ncols; ++k) {
        icp[k] = tbcnum(itp, k + 1);
        ocp[k] = tbcnum(otp, k + 1);
    }
    tbhcal(itp, otp);
    if (otp->type == TBL_TYPE_FITS && nrows > 0) tbtwer(otp, nrows);
    for (int r = 1; r <= nrows; ++r) tbrcsc(itp, otp, icp.data(), ocp.data(), r, r, ncols);
    tbtclo(otp);
    tbtclo(itp);
}

std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return " at byte " + std::to_string(k) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) +
           ": [" + a.substr(k - k % 80, 80) + "] vs [" + b.substr(k - k % 80, 80) + "]";
}

struct Input {
    const char* file;
    int type;
    bool arrays;
};

TEST(BlockCopy, EqualsTheRowCopyOnEveryTypePairAndSelection) {
    tbtest::TempDir dir;
    const std::vector<Input> inputs = {{"row.tab", TBL_TYPE_S_ROW, false}, {"arr.tab", TBL_TYPE_S_ROW, true},
                                       {"col.tab", TBL_TYPE_S_COL, false}, {"in.txt", TBL_TYPE_TEXT, false},
                                       {"in.fits", TBL_TYPE_FITS, false},  {"arr.fits", TBL_TYPE_FITS, true}};
    for (const Input& in : inputs) make_input(dir / in.file, in.type, in.arrays);
    std::filesystem::create_directory(dir / "fast");
    std::filesystem::create_directory(dir / "slow");
    const std::vector<std::string> selections = {"", "[r:row = 3:1800]", "[r:h = 1:2000]", "[c:s,d,b]",
                                                 "[r:i = 1:900000][c:f,s,h,i]"};
    for (const Input& in : inputs) {
        for (const std::string& sel : selections) {
            for (const char* ext : {".tab", ".fits", ".txt"}) {
                const std::string from = dir / in.file + (in.type == TBL_TYPE_FITS ? "[1]" : "") + sel;
                const std::string context = from + " -> " + ext;
                SCOPED_TRACE(context);
                // The raw copies (same type, no bracket part) are not the block copy's.
                if (sel.empty() && ((in.type == TBL_TYPE_S_ROW && std::string(ext) == ".tab") ||
                                    (in.type == TBL_TYPE_TEXT && std::string(ext) == ".txt")))
                    continue;
                const bool arrays_out = in.arrays && sel.find("[c:") == std::string::npos;
                if (arrays_out && std::string(ext) == ".txt") continue;  // text tables hold no arrays
                const std::string fast = dir / (std::string("fast/out") + ext),
                                  slow = dir / (std::string("slow/out") + ext);
                std::remove(fast.c_str());
                std::remove(slow.c_str());
                tbtcpy(from, fast);
                copy_row_by_row(from, slow);
                const std::string a = read_file(fast), b = read_file(slow);
                EXPECT_GT(a.size(), 0u);
                EXPECT_TRUE(a == b) << "the block copy differs from the row copy" << first_difference(a, b);
            }
        }
    }
}

// Into a row-ordered table, whole output rows are built a block of about 1 MiB at a time: more
// rows than two such blocks hold, from every input type whose pairs all move in blocks, through a
// selection too, are still the row copy's bytes.
TEST(BlockCopy, WholeRowBlocksEqualTheRowCopyPastSeveralBlocks) {
    tbtest::TempDir dir;
    constexpr int kManyRows = 32000;  // a row of these tables takes 74 bytes
    const std::vector<Input> inputs = {
        {"row.tab", TBL_TYPE_S_ROW, false}, {"in.txt", TBL_TYPE_TEXT, false}, {"in.fits", TBL_TYPE_FITS, false}};
    std::filesystem::create_directory(dir / "fast");
    std::filesystem::create_directory(dir / "slow");
    for (const Input& in : inputs) {
        make_input(dir / in.file, in.type, in.arrays, kManyRows);
        for (const std::string sel : {"[c:l,d,s,h,i,f,b]", "[r:row = 2:31000]"}) {
            const std::string from = dir / in.file + (in.type == TBL_TYPE_FITS ? "[1]" : "") + sel;
            SCOPED_TRACE(from);
            const std::string fast = dir / "fast/out.tab", slow = dir / "slow/out.tab";
            std::remove(fast.c_str());
            std::remove(slow.c_str());
            tbtcpy(from, fast);
            copy_row_by_row(from, slow);
            const std::string a = read_file(fast), b = read_file(slow);
            EXPECT_GT(a.size(), 74u * 30000);
            EXPECT_TRUE(a == b) << "the block copy differs from the row copy" << first_difference(a, b);
        }
    }
}

// Bytes after a text's end mark in a stored string cell (as another writer may leave them) are
// not part of the text: the copy into FITS blanks them as the row copy does.
TEST(BlockCopy, BytesAfterATextsEndAreNotCopied) {
    tbtest::TempDir dir;
    const std::string path = dir / "row.tab";
    make_input(path, TBL_TYPE_S_ROW, false, 300);
    TableDescriptor* tp = tbtopn(path, READ_ONLY, nullptr);
    ColumnDescriptor *l = nullptr, *s = nullptr;
    tbcfnd1(tp, "l", l);
    tbcfnd1(tp, "s", s);
    ASSERT_TRUE(l && s);
    const std::int64_t data_byte = (tp->data_start - 1) * 2, row_bytes = tp->rowlen * 2;
    const std::int64_t l_byte = l->offset * 2, s_byte = s->offset * 2;
    tbtclo(tp);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        for (int r = 1; r <= 300; r += 7) {
            // The end mark anywhere in the 40-character cell, letters after it to the cell's end.
            std::string cell = std::string(r % 40, 'k') + '\0';
            cell += std::string(40 - cell.size(), 'G');
            f.seekp(data_byte + (r - 1) * row_bytes + l_byte);
            f.write(cell.data(), 40);
            std::string small = std::string(r % 12, 'q') + '\0';
            small += std::string(12 - small.size(), 'G');
            f.seekp(data_byte + (r - 1) * row_bytes + s_byte);
            f.write(small.data(), 12);
        }
    }
    std::filesystem::create_directory(dir / "fast");
    std::filesystem::create_directory(dir / "slow");
    tbtcpy(path, dir / "fast/out.fits");
    copy_row_by_row(path, dir / "slow/out.fits");
    const std::string a = read_file(dir / "fast/out.fits"), b = read_file(dir / "slow/out.fits");
    EXPECT_EQ(b.find("GG"), std::string::npos);
    EXPECT_TRUE(a == b) << "the block copy differs from the row copy" << first_difference(a, b);
}

TEST(BlockCopy, EmptyTablesEqualTheRowCopy) {
    tbtest::TempDir dir;
    std::filesystem::create_directory(dir / "fast");
    std::filesystem::create_directory(dir / "slow");
    for (const Input& in : {Input{"row.tab", TBL_TYPE_S_ROW, true}, Input{"col.tab", TBL_TYPE_S_COL, false},
                            Input{"in.txt", TBL_TYPE_TEXT, false}, Input{"in.fits", TBL_TYPE_FITS, true}}) {
        make_input(dir / in.file, in.type, in.arrays, 0);
        const std::string from = dir / in.file + (in.type == TBL_TYPE_FITS ? "[1]" : "[r:row = 1:10]");
        for (const char* ext : {".tab", ".fits", ".txt"}) {
            SCOPED_TRACE(from + " -> " + ext);
            if (in.arrays && std::string(ext) == ".txt") continue;
            const std::string fast = dir / (std::string("fast/out") + ext),
                              slow = dir / (std::string("slow/out") + ext);
            std::remove(fast.c_str());
            std::remove(slow.c_str());
            tbtcpy(from, fast);
            copy_row_by_row(from, slow);
            EXPECT_TRUE(read_file(fast) == read_file(slow)) << "the block copy differs from the row copy";
            TableDescriptor* tp = tbtopn(std::string(ext) == ".fits" ? fast + "[1]" : fast, READ_ONLY, nullptr);
            EXPECT_EQ(tp->nrows, 0);
            tbtclo(tp);
        }
    }
}

// A row-ordered file in little-endian order, written by an independent writer: its raw copy is the
// same bytes, still little-endian; a copy through a selector keeps the values; a copy into FITS is
// the row copy's.
TEST(BlockCopy, RawCopyOfALittleEndianFileKeepsItsBytes) {
    tbtest::TempDir dir;
    const std::string path = dir / "le.tab";
    tbtest::write_file(dir / "writer.py", tbtest::kLittleEndianTableWriter);
    int status = 0;
    tbtest::run_command("/usr/bin/python3 " + dir / "writer.py" + " " + path, status);
    ASSERT_EQ(status, 0);
    const std::string original = read_file(path);

    tbtcpy(path, dir / "copy.tab");
    tbtcpy(dir / "le", dir / "copy2");  // default extensions on both names
    EXPECT_TRUE(read_file(dir / "copy.tab") == original);
    EXPECT_TRUE(read_file(dir / "copy2.tab") == original);
    EXPECT_TRUE(read_file(path) == original);
    TableDescriptor* tp = tbtopn(dir / "copy.tab", READ_ONLY, nullptr);
    EXPECT_TRUE(tp->little_endian);
    tbtclo(tp);

    tbtcpy(path + "[r:row = 1:2]", dir / "sel.tab");
    tp = tbtopn(dir / "sel.tab", READ_ONLY, nullptr);
    ColumnDescriptor *id = nullptr, *val = nullptr, *tag = nullptr;
    tbcfnd1(tp, "id", id);
    tbcfnd1(tp, "val", val);
    tbcfnd1(tp, "tag", tag);
    ASSERT_TRUE(id && val && tag);
    int i = 0;
    double d = 0;
    std::string s;
    tbegti(tp, id, 1, i);
    tbegtd(tp, val, 1, d);
    tbegtt(tp, tag, 2, s, 10);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(s, "wxyz");
    tbegti(tp, id, 2, i);
    tbegtd(tp, val, 2, d);
    EXPECT_EQ(i, vos::INDEFI);
    EXPECT_EQ(d, vos::INDEFD);
    tbtclo(tp);

    // Into FITS, where the copy decodes the little-endian cells itself: the row copy's file.
    std::filesystem::create_directory(dir / "slow");
    for (const std::string sel : {"", "[r:row = 2:9]"}) {
        SCOPED_TRACE(sel);
        std::remove((dir / "le.fits").c_str());
        std::remove((dir / "slow/le.fits").c_str());
        tbtcpy(path + sel, dir / "le.fits");
        copy_row_by_row(path + sel, dir / "slow/le.fits");
        const std::string a = read_file(dir / "le.fits"), b = read_file(dir / "slow/le.fits");
        EXPECT_GT(a.size(), 0u);
        EXPECT_TRUE(a == b) << "the block copy differs from the row copy" << first_difference(a, b);
    }
}

}  // namespace
