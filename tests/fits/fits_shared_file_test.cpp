// Two tables of one FITS file open in one program: a change that rewrites the file through one of
// them (an extension overwritten or appended by a copy, header cards past the free ones, an
// extension deleted, a column added) keeps the other table whole.  Its rows put before and after
// the change are all in the file, it reads what is there, and fitsverify finds nothing wrong.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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

// How the other table reaches the file: the name it is opened by, and what happens to names once it
// is open (run after the open; it returns the name the change and the checks then use).
struct Naming {
    std::function<std::string(const TempDir&, const std::string& x)> other_name;
    std::function<std::string(const TempDir&, const std::string& x)> after_open =
        [](const TempDir&, const std::string& x) { return x; };
    // Only the changes that rewrite the whole file (an extension deleted, a column added).
    bool rewrites_only = false;
};

// The other table, holding extension 2 with a row put before the change and one after, keeps every
// row; deleting the extension it holds (wherever it is now) is still refused.
void other_read_write_table_keeps_rows(const Naming& naming) {
    for (const Change& c : changes()) {
        const std::string what = c.what;
        if (naming.rewrites_only && what != "extension 1 deleted" && what != "column added to extension 1") continue;
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string x = make_pair_file(dir);
        TableDescriptor* other = tbtopn(naming.other_name(dir, x) + "[2]", READ_WRITE, nullptr);
        ColumnDescriptor* n = nullptr;
        tbcfnd1(other, "n", n);
        tbepti(other, n, 4, 40);
        x = naming.after_open(dir, x);
        try {
            c.run(dir, x);
            tbepti(other, n, 5, 50);
            EXPECT_EQ(read_column(other), (std::vector<int>{10, 20, 30, 40, 50}));
            // Its name follows its extension.
            std::string shown;
            tbtnam(other, shown, SZ_LINE);
            const std::string at = std::string(c.first).empty() ? "[1]" : "[2]";
            EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), at.size())), at) << shown;
            const std::string held = x + "[" + std::to_string(other->extnum) + "]";
            const fits_test::Raised e = fits_test::raised([&] { tbtdel(held); });
            vos::clear_error();
            EXPECT_NE(e.message.find("open in another table"), std::string::npos) << held << ": " << e.message;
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
    other_read_write_table_keeps_rows({[](const TempDir&, const std::string& x) { return x; }});
}

TEST(FitsSharedFile, OtherTableOpenedByAnotherNameOfTheFile) {
    // The FITS library shares its handle only between equal names: the program's tables are found
    // by the file itself.
    other_read_write_table_keeps_rows({[](const TempDir& dir, const std::string& x) {
        const std::string link = dir.file("link.fits");
        fs::create_symlink(x, link);
        return link;
    }});
}

// The names change while the other table is open: the table is still found by the file it has
// open, and goes back on the file the change leaves at the name it was made by.
TEST(FitsSharedFile, OtherTableWhoseNameNoLongerLeadsToTheFile) {
    const auto by_link = [](const TempDir& dir, const std::string& x) {
        const std::string link = dir.file("link.fits");
        fs::create_symlink(x, link);
        return link;
    };
    {
        SCOPED_TRACE("directory renamed");
        other_read_write_table_keeps_rows({[](const TempDir& dir, const std::string& x) {
                                               fs::create_directory(dir.file("d"));
                                               fs::rename(x, dir.file("d/x.fits"));
                                               return dir.file("d/x.fits");
                                           },
                                           [](const TempDir& dir, const std::string&) {
                                               fs::rename(dir.file("d"), dir.file("e"));
                                               return dir.file("e/x.fits");
                                           },
                                           true});
    }
    {
        SCOPED_TRACE("symbolic link pointed at another file");
        other_read_write_table_keeps_rows({by_link,
                                           [](const TempDir& dir, const std::string& x) {
                                               const std::string link = dir.file("link.fits"), y = dir.file("y.fits");
                                               fs::copy_file(x, y);
                                               fs::remove(link);
                                               fs::create_symlink(y, link);
                                               return x;
                                           },
                                           true});
    }
    {
        SCOPED_TRACE("symbolic link removed");
        other_read_write_table_keeps_rows({by_link,
                                           [](const TempDir& dir, const std::string& x) {
                                               fs::remove(dir.file("link.fits"));
                                               return x;
                                           },
                                           true});
    }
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

// Deleting, overwriting, renaming away or adding a column to the very extension another table has
// open is refused, the file unchanged, and the other table goes on.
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
        // Its close would write its own column count over the new header.
        [&] {
            TableDescriptor* tp = tbtopn(x + "[1]", READ_WRITE, nullptr);
            ColumnDescriptor* m = nullptr;
            try {
                tbcdef1(tp, m, "m", "", "", TY_DOUBLE, 1);
            } catch (const vos::Error&) {
                tbtclo(tp);
                throw;
            }
            tbtclo(tp);
        },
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

// A read-only table of a small file opened by a plain name (the FITS library reads it from the
// bytes read once at the open) is known by its file like any other: deleting its extension is
// refused, a change of the other extension (made under another name of the file) holds it, and it
// reads on.
TEST(FitsSharedFile, SmallFileReadOnlyTableIsKnownByItsFile) {
    TempDir dir;
    const std::string x = make_pair_file(dir);
    const std::string link = dir.file("link.fits");
    fs::create_symlink(x, link);
    TableDescriptor* reader = tbtopn(link, READ_ONLY, nullptr);
    try {
        const fits_test::Raised e = fits_test::raised([&] { tbtdel(x + "[1]"); });
        vos::clear_error();
        EXPECT_NE(e.message.find("open in another table"), std::string::npos) << e.message;
        TableDescriptor* tp = tbtopn(x + "[2]", READ_WRITE, nullptr);
        ColumnDescriptor* m = nullptr;
        tbcdef1(tp, m, "m", "", "", TY_DOUBLE, 1);
        tbeptd(tp, m, 2, 2.5);
        tbtclo(tp);
        EXPECT_EQ(read_column(reader), (std::vector<int>{1, 2}));
        std::string extname;
        tbhgtt(reader, "EXTNAME", extname, SZ_LINE);
        EXPECT_EQ(extname, "ONE");
    } catch (const vos::Error& e) {
        ADD_FAILURE() << e.code << " " << e.what();
        vos::clear_error();
    }
    tbtclo(reader);
    EXPECT_EQ(contents(dir, x), "ONE:1,2;TWO+m=nan,2.5,nan:10,20,30;");
    EXPECT_EQ(fitsverify_problems(x), "");
}

// A copy of an extension appended to its own file while another table of the program holds that
// extension with a row just put (under the same name and under another): the copy has every row.
TEST(FitsSharedFile, CopyOfAHeldExtensionIntoItsOwnFileHasTheRowsJustPut) {
    for (const bool by_link : {false, true}) {
        SCOPED_TRACE(by_link ? "held through a symbolic link" : "held under the same name");
        TempDir dir;
        const std::string x = make_pair_file(dir), link = dir.file("link.fits");
        fs::create_symlink(x, link);
        TableDescriptor* other = tbtopn((by_link ? link : x) + "[1]", READ_WRITE, nullptr);
        ColumnDescriptor* n = nullptr;
        tbcfnd1(other, "n", n);
        tbepti(other, n, 3, 3);
        try {
            tbtcpy(x + "[1]", x);
            tbepti(other, n, 4, 4);
            tbtclo(other);
        } catch (const vos::Error& e) {
            ADD_FAILURE() << e.code << " " << e.what();
            vos::clear_error();
            continue;
        }
        EXPECT_EQ(contents(dir, x), "ONE:1,2,3,4;TWO:10,20,30;ONE:1,2,3;");
        EXPECT_EQ(fitsverify_problems(x), "");
    }
}

// A child forked while the program has a FITS file open (rows just written) opens the file by its
// name, for writing, once the parent let go of it and another handle rewrote it (the pattern of a
// daemon): it reads the file as it is, not what the FITS library of the parent had buffered.
TEST(FitsSharedFile, ForkedChildOpensTheFileAfresh) {
    constexpr int kRows = 1010;
    TempDir dir;
    const std::string x = dir.file("d.fits");
    {
        TableDescriptor* tp = tbtopn(x, NEW_FILE, nullptr);
        ColumnDescriptor* n = nullptr;
        tbcdef1(tp, n, "n", "", "", TY_INT, 1);
        tbtcre(tp);
        for (int row = 1; row <= 10; ++row) tbepti(tp, n, row, -row);
        tbtclo(tp);
    }
    // The parent's rows at the fork are in the FITS library's buffers.
    TableDescriptor* parent = tbtopn(x, READ_WRITE, nullptr);
    {
        ColumnDescriptor* n = nullptr;
        tbcfnd1(parent, "n", n);
        for (int row = 1; row <= 20; ++row) tbepti(parent, n, row, -3 * row);
    }
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        char c = 0;
        int wrong = -1;
        if (::read(go[0], &c, 1) == 1) {
            try {
                TableDescriptor* tp = tbtopn(x, READ_WRITE, nullptr);
                const std::vector<int> v = read_column(tp);
                wrong = static_cast<int>(v.size()) == kRows ? 0 : 100000 + static_cast<int>(v.size());
                for (int row = 1; row <= static_cast<int>(v.size()); ++row) wrong += v[row - 1] != row * 7;
                tbtclo(tp);
            } catch (const vos::Error&) { wrong = -2; }
        }
        (void)!::write(done[1], &wrong, sizeof wrong);
        ::_exit(0);
    }
    tbtclo(parent);
    {
        TableDescriptor* tp = tbtopn(x, READ_WRITE, nullptr);
        ColumnDescriptor* n = nullptr;
        tbcfnd1(tp, "n", n);
        for (int row = 1; row <= kRows; ++row) tbepti(tp, n, row, row * 7);
        tbtclo(tp);
    }
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    pollfd p{done[0], POLLIN, 0};
    int wrong = -3;
    if (::poll(&p, 1, 15000) == 1 && ::read(done[0], &wrong, sizeof wrong) != sizeof wrong) wrong = -4;
    int st = 0;
    ::kill(child, SIGKILL);
    ::waitpid(child, &st, 0);
    for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
    EXPECT_EQ(wrong, 0) << "rows the child read wrong (100000 + rows: a wrong row count; -2: its open or read failed)";
}

}  // namespace
