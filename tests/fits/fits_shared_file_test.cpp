// Two tables of one FITS file open in one program: a change that rewrites the file through one of
// them (an extension overwritten or appended by a copy, header cards past the free ones, an
// extension deleted, a column added) keeps the other table whole.  Its rows put before and after
// the change are all in the file, it reads what is there, and fitsverify finds nothing wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fits_fixture.h"
#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_table_copy.h"
#include "tbcore.h"
#include "tbtables.h"

using namespace tbl;
using fits_test::fitsverify_problems;
using fits_test::python;
using fits_test::TempDir;
namespace fs = std::filesystem;

namespace {

// x.fits: extension 1 "one" holds n = 1, 2; extension 2 "two" holds n = 10, 20, 30.
std::string make_pair_file(const TempDir& dir) {
    const std::string x = dir.file("x.fits");
    python(dir,
           "hdus = [fits.PrimaryHDU()]\n"
           "for name, vals in (('one', [1, 2]), ('two', [10, 20, 30])):\n"
           "    hdus.append(fits.BinTableHDU.from_columns([fits.Column(name='n', format='J', array=np.array(vals))], "
           "name=name))\n"
           "fits.HDUList(hdus).writeto('" +
               x + "')\n");
    return x;
}

// A row-ordered table r.tab with n = 7, 8, 9.
std::string make_row_table(const TempDir& dir) {
    const std::string r = dir.file("r.tab");
    TableDescriptor* tp = tbtopn(r, NEW_FILE, nullptr);
    ColumnDescriptor* n = nullptr;
    tbcdef1(tp, n, "n", "", "", TY_INT, 1);
    tbtcre(tp);
    for (int row = 1; row <= 3; ++row) tbepti(tp, n, row, row + 6);
    tbtclo(tp);
    return r;
}

// Every extension of the file as "EXTNAME:v1,v2,...;" (column n), read by astropy; a column other
// than n is shown as "+name=values" and keywords K* as "#count".
std::string contents(const TempDir& dir, const std::string& x) {
    return python(dir,
                  "out = ''\n"
                  "with fits.open('" +
                      x +
                      "') as hl:\n"
                      "    for h in hl[1:]:\n"
                      "        out += str(h.header.get('EXTNAME'))\n"
                      "        for c in h.columns.names:\n"
                      "            if c != 'n': out += '+' + c + '=' + ','.join(str(v) for v in h.data[c])\n"
                      "        k = sum(1 for key in h.header if key.startswith('K'))\n"
                      "        if k: out += '#' + str(k)\n"
                      "        out += ':' + ','.join(str(v) for v in h.data['n']) + ';'\n"
                      "print(out, end='')\n");
}

std::vector<int> read_column(TableDescriptor* tp) {
    ColumnDescriptor* n = nullptr;
    tbcfnd1(tp, "n", n);
    std::vector<int> v;
    for (int row = 1; row <= tp->nrows; ++row) {
        int value = 0;
        tbegti(tp, n, row, value);
        v.push_back(value);
    }
    return v;
}

struct Change {
    const char* what;
    std::function<void(const TempDir&, const std::string& x)> run;
    // Extension 1 afterwards, as contents() shows it ("" when it is gone); extension 2 follows.
    const char* first;
};

std::vector<Change> changes() {
    return {
        {"copy over extension 1",
         [](const TempDir& dir, const std::string& x) { tbtcpy(make_row_table(dir), x + "[1,overwrite]"); },
         "None:7,8,9;"},
        {"copy appended as a new extension",
         [](const TempDir& dir, const std::string& x) { tbtcpy(make_row_table(dir), x); }, "ONE:1,2;"},
        {"extension 1 copied to the end of its own file",
         [](const TempDir&, const std::string& x) { tbtcpy(x + "[1]", x); }, "ONE:1,2;"},
        {"header cards past the free ones",
         [](const TempDir&, const std::string& x) {
             TableDescriptor* tp = tbtopn(x + "[1]", READ_WRITE, nullptr);
             for (int k = 0; k < 60; ++k) tbhadi(tp, "K" + std::to_string(k), k);
             tbtclo(tp);
         },
         "ONE#60:1,2;"},
        {"extension 1 deleted", [](const TempDir&, const std::string& x) { tbtdel(x + "[1]"); }, ""},
        {"column added to extension 1",
         [](const TempDir&, const std::string& x) {
             TableDescriptor* tp = tbtopn(x + "[1]", READ_WRITE, nullptr);
             ColumnDescriptor* m = nullptr;
             tbcdef1(tp, m, "m", "", "", TY_DOUBLE, 1);
             tbeptd(tp, m, 2, 2.5);
             tbtclo(tp);
         },
         "ONE+m=nan,2.5:1,2;"},
    };
}

std::string expected_after(const Change& c) {
    std::string want = c.first;
    if (std::string(c.what) == "copy appended as a new extension") return want + "TWO:10,20,30,40,50;r.tab:7,8,9;";
    if (std::string(c.what) == "extension 1 copied to the end of its own file")
        return want + "TWO:10,20,30,40,50;ONE:1,2;";
    return want + "TWO:10,20,30,40,50;";
}

// The other table is opened by the name other(dir) gives the same file (the plain path, another
// spelling of it, a symbolic link).
void other_read_write_table_keeps_rows(
    const std::function<std::string(const TempDir&, const std::string&)>& other_name) {
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string x = make_pair_file(dir);
        TableDescriptor* other = tbtopn(other_name(dir, x) + "[2]", READ_WRITE, nullptr);
        ColumnDescriptor* n = nullptr;
        tbcfnd1(other, "n", n);
        tbepti(other, n, 4, 40);
        try {
            c.run(dir, x);
            tbepti(other, n, 5, 50);
            EXPECT_EQ(read_column(other), (std::vector<int>{10, 20, 30, 40, 50}));
            tbtclo(other);
        } catch (const vos::Error& e) {
            ADD_FAILURE() << e.code << " " << e.what();
            vos::clear_error();
            try {
                tbtclo(other);
            } catch (const vos::Error&) { vos::clear_error(); }
            continue;
        }
        EXPECT_EQ(contents(dir, x), expected_after(c));
        EXPECT_EQ(fitsverify_problems(x), "");
    }
}

TEST(FitsSharedFile, OtherReadWriteTableKeepsRowsPutBeforeAndAfter) {
    other_read_write_table_keeps_rows([](const TempDir&, const std::string& x) { return x; });
}

TEST(FitsSharedFile, OtherTableOpenedByAnotherNameOfTheFile) {
    // The FITS library shares its handle only between equal names: the program's tables are found
    // by the file itself.
    other_read_write_table_keeps_rows([](const TempDir& dir, const std::string& x) {
        const std::string link = dir.file("link.fits");
        fs::create_symlink(x, link);
        return link;
    });
}

// A read-only table of the file reads the new file afterwards: extension "two" with its rows.  (The
// FITS library will not open a file for writing under the name by which it has it open read-only,
// so the reader uses another name.)
TEST(FitsSharedFile, OtherReadOnlyTableReadsTheNewFile) {
    for (const Change& c : changes()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string x = make_pair_file(dir);
        const std::string link = dir.file("link.fits");
        fs::create_symlink(x, link);
        TableDescriptor* reader = tbtopn(link + "[2]", READ_ONLY, nullptr);
        try {
            c.run(dir, x);
            EXPECT_EQ(read_column(reader), (std::vector<int>{10, 20, 30}));
            std::string extname;
            tbhgtt(reader, "EXTNAME", extname, SZ_LINE);
            EXPECT_EQ(extname, "TWO");
            tbtclo(reader);
        } catch (const vos::Error& e) {
            ADD_FAILURE() << e.code << " " << e.what();
            vos::clear_error();
            try {
                tbtclo(reader);
            } catch (const vos::Error&) { vos::clear_error(); }
            continue;
        }
        EXPECT_EQ(fitsverify_problems(x), "");
    }
}

// Deleting, overwriting or renaming away the very extension another table has open is refused,
// the file unchanged, and the other table goes on.
TEST(FitsSharedFile, ExtensionOpenInAnotherTableIsNeitherDeletedNorOverwritten) {
    TempDir dir;
    const std::string x = make_pair_file(dir);
    const std::string r = make_row_table(dir);
    const std::string before = fits_test::run("cat " + x);
    TableDescriptor* other = tbtopn(x + "[1]", READ_WRITE, nullptr);
    ColumnDescriptor* n = nullptr;
    tbcfnd1(other, "n", n);
    const std::vector<std::function<void()>> refused = {
        [&] { tbtdel(x + "[1]"); },
        [&] { tbtcpy(r, x + "[1,overwrite]"); },
        // The copy is made, the delete refused: the rename takes its new output away again, and
        // puts an output that was there back as it was.
        [&] { tbtren(x + "[1]", dir.file("new.tab")); },
        [&] { tbtren(x + "[1]", r); },
    };
    const std::string old_r = fits_test::run("cat " + r);
    for (const auto& f : refused) {
        const fits_test::Raised e = fits_test::raised(f);
        vos::clear_error();
        EXPECT_NE(e.code, 0);
        EXPECT_NE(e.message.find("open in another table"), std::string::npos) << e.message;
    }
    EXPECT_EQ(fits_test::run("cat " + x), before);
    EXPECT_FALSE(fs::exists(dir.file("new.tab"))) << "a failed rename left its new output";
    EXPECT_EQ(fits_test::run("cat " + r), old_r) << "a failed rename did not put the old output back";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().filename().string()[0] == '.') left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << "work files left: " << left.size();
    tbepti(other, n, 3, 3);
    tbtclo(other);
    EXPECT_EQ(contents(dir, x), "ONE:1,2,3;TWO:10,20,30;");
    EXPECT_EQ(fitsverify_problems(x), "");
}

}  // namespace
