/*
 * Follows tables from the detection of their type through opening, creation, closing and
 * reopening. Small files are made byte by byte or through the library, then opened under names
 * that may or may not agree with their contents. For an existing file the contents decide the
 * type, and for a new one the extension does. A descriptor from tbtopn has no file behind it for a
 * new table until tbtcre runs, and tbtclo must end its use in either state. Refusals are checked
 * by code and, where it is given, by message.
 */
#include "tb_test_util.h"
#include "tb_element.h"
#include "row_tables.h"

#include <fitsio.h>
#include <sys/stat.h>

#include <cstring>

using namespace tbl;
using tbtest::expect_error;

namespace {

// Builds a minimal FITS header of four 80-character cards, padded with blanks to one block of 2880
// bytes. The optional newline replaces a blank at byte 500, behind the cards, which end at byte
// 320, so the cards themselves stay valid.
std::string fits_header(bool newline) {
    auto card = [](std::string s) {
        s.resize(80, ' ');
        return s;
    };
    std::string h = card("SIMPLE  =                    T") + card("BITPIX  =                    8") +
                    card("NAXIS   =                    0") + card("END");
    h.resize(2880, ' ');
    if (newline) h[500] = '\n';
    return h;
}

// Builds the 48-byte record that starts a binary table: twelve 32-bit integers, with the type in
// word 8 and the version in word 9. The byte order is chosen by the caller, since detection has to
// accept both.
std::string size_record(int type, int version, bool little) {
    std::string r(48, '\0');
    int words[12] = {0, 0, 0, 0, 0, 0, 0, 0, type, version, 0, 0};
    for (int k = 0; k < 12; ++k) store_i32(&r[4 * k], words[k], little);
    return r;
}

// A complete empty row-ordered file without header slots or columns.
std::string empty_table(bool little) {
    std::string r(48, '\0');
    int words[12] = {0, 0, 0, 0, 0, 0, 0, 0, 11, 3, 0, 0};
    for (int k = 0; k < 12; ++k) store_i32(&r[4 * k], words[k], little);
    return r;
}

}  // namespace

// An existing file that fits no known pattern is taken as text, type 13. That covers a FITS header
// cut short, a record of 47 bytes instead of 48, a negative version, an unknown type word and an
// empty file. The name "x" finds x.tab through the default extension.
TEST(TypeDetection, ClassifiesFilesByContentsAndNewNamesByExtension) {
    tbtest::TempDir dir;
    struct Case {
        const char* file;
        std::string bytes;
        const char* name;
        int type;
        bool exists;
    } cases[] = {
        {"f.fits", fits_header(false), "f.fits", 14, true},
        {"fnl.fits", fits_header(true), "fnl.fits", 13, true},
        {"short.fits", fits_header(false).substr(0, 2000), "short.fits", 13, true},
        {"big.dat", size_record(11, 3, false), "big.dat", 11, true},
        {"col.dat", size_record(12, 0, false), "col.dat", 12, true},
        {"little.dat", size_record(11, 3, true), "little.dat", 11, true},
        {"lcol.dat", size_record(12, 3, true), "lcol.dat", 12, true},
        {"negver.dat", size_record(11, -1, false), "negver.dat", 13, true},
        {"type13.dat", size_record(13, 3, false), "type13.dat", 13, true},
        {"empty.dat", "", "empty.dat", 13, true},
        {"b47.dat", size_record(11, 3, false).substr(0, 47), "b47.dat", 13, true},
        {"text.txt", "# a text table\n1 2 3\n", "text.txt", 13, true},
        {"x.tab", empty_table(false), "x", 11, true},
        {"withbr.tab", empty_table(false), "withbr.tab[1]", 11, true},
    };
    for (auto& c : cases) tbtest::write_file(dir / c.file, c.bytes);
    for (auto& c : cases) {
        // The flag starts as the opposite of the expected value, so the call must set it.
        bool exists = !c.exists;
        EXPECT_EQ(tbttyp(dir / c.name, exists), c.type) << c.name;
        EXPECT_EQ(exists, c.exists) << c.name;
    }
    // None of these files exist, so the extension alone decides: fits, fit and abf give a FITS
    // table and the others a row-ordered one.
    struct New {
        const char* name;
        int type;
    } news[] = {
        {"n.fits", 14}, {"n.fit", 14}, {"n.abf", 14}, {"n", 11}, {"n.dat", 11}, {"n.tab", 11}, {"n.f", 11},
    };
    for (auto& c : news) {
        bool exists = true;
        EXPECT_EQ(tbttyp(dir / c.name, exists), c.type) << c.name;
        EXPECT_FALSE(exists) << c.name;
    }
    // A directory is no file: a FITS-like name of a directory is a new FITS table, and a directory
    // beside a table of its name with the default extension leaves that table.
    std::filesystem::create_directory(dir / "dir.fits");
    std::filesystem::create_directory(dir / "both");
    tbtest::write_file(dir / "both.tab", empty_table(false));
    bool exists = true;
    EXPECT_EQ(tbttyp(dir / "dir.fits", exists), 14);
    EXPECT_FALSE(exists);
    EXPECT_EQ(tbttyp(dir / "both", exists), 11);
    EXPECT_TRUE(exists);
    exists = false;
    // Standard output counts as an existing text table, while an empty name has no type at all.
    EXPECT_EQ(tbttyp("STDOUT", exists), 13);
    EXPECT_TRUE(exists);
    EXPECT_EQ(tbttyp("", exists), 0);
    EXPECT_FALSE(exists);
}

TEST(DefaultExtension, AddsTabOnlyWhereNeeded) {
    tbtest::TempDir dir;
    tbtest::write_file(dir / "text.txt", "a b\n");
    // Only a dot in the last path component can start an extension, so dir.d/x still gets one, and
    // y_z with its underscore does not count as one. The extension goes in front of a selector.
    // That text.txt exists does not stop "text" from becoming text.tab.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"x", "x.tab"},
        {"x.dat", "x.dat"},
        {"x.tab", "x.tab"},
        {"dir.d/x", "dir.d/x.tab"},
        {"x_1.y_z", "x_1.y_z.tab"},
        {"x.fits", "x.fits"},
        {"x[r:a>1]", "x.tab[r:a>1]"},
        {"STDOUT", "STDOUT"},
        {dir / "text", dir / "text.tab"},
        {dir / "text.txt", dir / "text.txt"},
    };
    for (auto& c : cases) {
        std::string out;
        tbtext(c.in, out, 255);
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::string out;
    expect_error([&] { tbtext("abcdef", out, 5); }, 1, "table name is too long");
    // The limit applies to the result: five characters and ".tab" make nine, one more than
    // allowed.
    expect_error([&] { tbtext("abcde", out, 8); }, 1, "table name is too long");
    expect_error([&] { tbtext("   ", out, 8); }, 1, "no table name given");
    // The input may be the output.
    std::string same = "y";
    // Input and output are the same string here, so the function must not clear its output before
    // it has read the name.
    tbtext(same, same, 255);
    EXPECT_EQ(same, "y.tab");
}

TEST(OpenCreateClose, ErrorsOfOpeningAndCreating) {
    tbtest::TempDir dir;
    expect_error([] { tbtopn("  ", READ_ONLY, nullptr); }, 1, "tbtopn:  Table name is null or blank.");
    expect_error([] { tbtopn("", NEW_FILE, nullptr); }, 1, "tbtopn:  Table name is null or blank.");
    // A selector picks from rows and columns that exist, so it is refused for a new table.
    expect_error([&] { tbtopn(dir / "n.tab[r:a>1]", NEW_FILE, nullptr); }, 1,
                 "tbtopn:  Row and column selectors may only be used with existing tables.");
    // The message names the file as given and the system's reason.
    expect_error([&] { tbtopn(dir / "missing.tab", READ_ONLY, nullptr); }, 1,
                 "tbtopn:  Table file does not exist or cannot be opened: " + dir / "missing.tab" +
                     ": No such file or directory");
    expect_error([&] { tbtopn(dir / "nodir/missing.tab", READ_WRITE, nullptr); }, 1,
                 "tbtopn:  Table file does not exist or cannot be opened: " + dir / "nodir/missing.tab" +
                     ": No such file or directory");
    expect_error([&] { tbtopn(dir / "n.tab", 3, nullptr); }, 2,
                 "tbtopn:  the specified I/O mode is not supported for a table");
    expect_error([&] { tbtopn(dir / "n.tab[1", NEW_FILE, nullptr); }, 1, "No closing bracket (" + dir / "n.tab[1)");

    TableDescriptor* tp = tbtopn(dir / "twice", NEW_FILE, nullptr);
    tbtcre(tp);
    EXPECT_EQ(tp->name, dir / "twice.tab");
    // The refused second creation leaves the table open, and it is closed normally below.
    expect_error([&] { tbtcre(tp); }, 1, "tbtcre:  table is already open");
    tbtclo(tp);

    tp = tbtopn(dir / "bad", NEW_FILE, nullptr);
    // With a bad type the creation fails and the table stays unopened; tbtclo must still accept
    // the descriptor.
    tp->type = 99;
    expect_error([&] { tbtcre(tp); }, 81, "tbtcre:  table type is messed up");
    EXPECT_FALSE(tp->open);
    tbtclo(tp);

    // A selector that fails is refused cleanly on an existing table; the handle is released.
    tbtest::write_file(dir / "e.tab", empty_table(false));
    expect_error([&] { tbtopn(dir / "e.tab[r:a>1]", READ_ONLY, nullptr); }, 1,
                 "Error in table row selector, syntax error. Last read: a>1");
    expect_error([&] { tbtopn(dir / "e.tab[c:{]", READ_ONLY, nullptr); }, 1, "Syntax error in wildcard pattern (^{$)");
    // Empty selectors are accepted and do not stop the table from opening.
    tp = tbtopn(dir / "e.tab[r:][c:]", READ_ONLY, nullptr);
    tbtclo(tp);
    // A column-ordered file is recognised by its type word.
    std::string col = empty_table(false);
    // Byte 32 is word 8, the type, in the twelve integers of the first record.
    store_i32(&col[32], 12, false);
    tbtest::write_file(dir / "c.tab", col);
    tp = tbtopn(dir / "c.tab", READ_ONLY, nullptr);
    EXPECT_EQ(tp->type, TBL_TYPE_S_COL);
    tbtclo(tp);
    // Closing a null table must be harmless.
    tbtclo(nullptr);
}

// A name of a FITS file is opened by the FITS library while its type is detected; what that library
// refuses, or what lacks the FITS signature, is detected from its bytes as any other file, and the
// attempt leaves no message of the FITS library behind.
TEST(OpenCreateClose, FitsNamedFilesOpenByTheirContents) {
    // Three kinds of content are placed under FITS names: a real FITS table, a row-ordered binary
    // table and plain text.
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "f.fits", NEW_FILE, nullptr);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "flux", "", "", TY_REAL, 1);
    tbtcre(tp);
    tbtclo(tp);
    tbtest::write_file(dir / "row.fits", empty_table(false));
    tbtest::write_file(dir / "text.fits", "1 2\n3 4\n");
    tbtest::write_file(dir / "newline.fits", fits_header(true));
    struct Case {
        const char* name;
        int type;
        int ncols;
    } cases[] = {
        {"f.fits", TBL_TYPE_FITS, 1},
        {"row.fits", TBL_TYPE_S_ROW, 0},
        {"text.fits", TBL_TYPE_TEXT, 2},
    };
    char message[FLEN_ERRMSG];
    // Detection has to give the same answer whether the file is opened for reading or for update.
    for (int mode : {READ_ONLY, READ_WRITE}) {
        for (const Case& c : cases) {
            tp = tbtopn(dir / c.name, mode, nullptr);
            EXPECT_EQ(tp->type, c.type) << c.name << " mode " << mode;
            EXPECT_EQ(tp->ncols, c.ncols) << c.name;
            tbtclo(tp);
            // ffgmsg takes the oldest message off the FITS library's error stack and returns 0
            // when the stack is empty, so this shows that a failed attempt to open left nothing
            // there.
            EXPECT_EQ(ffgmsg(message), 0) << c.name << ": " << message;
        }
        // A FITS header with a newline in its first half block is a text table, which the text
        // reader refuses; the file is left as it was.
        expect_error([&] { tbtopn(dir / "newline.fits", mode, nullptr); }, 1, "file is an image header, not a table");
        EXPECT_EQ(ffgmsg(message), 0) << message;
        EXPECT_EQ(tbtest::read_file(dir / "newline.fits"), fits_header(true));
    }
    // The extension asked for is still checked against the file opened during detection.
    expect_error([&] { tbtopn(dir / "f.fits[2]", READ_ONLY, nullptr); }, 107, "");
}

// Files named with the default extension open by their contents too, whether a whole first block
// long or shorter; a directory of that name is no table.
TEST(OpenCreateClose, TabNamedFilesOpenByTheirContents) {
    // The reverse of the test above: FITS, binary and text contents all carry the default
    // extension of a row-ordered table.
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "f.fits", NEW_FILE, nullptr);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "flux", "", "", TY_REAL, 1);
    tbtcre(tp);
    tbtclo(tp);
    std::filesystem::copy_file(dir / "f.fits", dir / "fits.tab");
    tp = tbtopn(dir / "big.tab", NEW_FILE, nullptr);
    tbcdef1(tp, cp, "x", "", "", TY_DOUBLE, 1);
    tbtcre(tp);
    // A thousand doubles take 8000 bytes, which puts the file well past one block of 2880 bytes.
    for (int r = 1; r <= 1000; ++r) tbeptd(tp, cp, r, r * 0.5);
    tbtclo(tp);
    ASSERT_GT(std::filesystem::file_size(dir / "big.tab"), 2880u);
    tbtest::write_file(dir / "small.tab", empty_table(false));
    std::string text;
    for (int r = 1; r <= 700; ++r) text += std::to_string(r) + " " + std::to_string(2 * r) + "\n";
    // The size assertions make sure that these files really cover the case of a full first block,
    // with small.tab as the shorter one.
    ASSERT_GT(text.size(), 2880u);
    tbtest::write_file(dir / "text.tab", text);
    std::filesystem::create_directory(dir / "d.tab");
    struct Case {
        const char* name;
        int type;
        int ncols;
        int nrows;
    } cases[] = {
        {"fits.tab", TBL_TYPE_FITS, 1, 0},
        {"big.tab", TBL_TYPE_S_ROW, 1, 1000},
        {"small.tab", TBL_TYPE_S_ROW, 0, 0},
        {"text.tab", TBL_TYPE_TEXT, 2, 700},
    };
    for (int mode : {READ_ONLY, READ_WRITE}) {
        for (const Case& c : cases) {
            tp = tbtopn(dir / c.name, mode, nullptr);
            EXPECT_EQ(tp->type, c.type) << c.name << " mode " << mode;
            EXPECT_EQ(tp->ncols, c.ncols) << c.name;
            EXPECT_EQ(tbpsta(tp, TBL_NROWS), c.nrows) << c.name;
            tbtclo(tp);
        }
        // The directory exists, so the error must carry the system's reason for it and not that of
        // a missing file.
        expect_error([&] { tbtopn(dir / "d.tab", mode, nullptr); }, 1,
                     "tbtopn:  Table file does not exist or cannot be opened: " + dir / "d.tab" + ": Is a directory");
    }
    // Opening the text table for update and closing it unchanged must not rewrite it, since a
    // rewrite could alter the spacing.
    EXPECT_EQ(tbtest::read_file(dir / "text.tab"), text);
    tp = tbtopn(dir / "big.tab[r:x = 100:101]", READ_ONLY, nullptr);
    // x is half the row number and both ends of the range count, so rows 200, 201 and 202 match
    // with 100, 100.5 and 101.
    EXPECT_EQ(tbpsta(tp, TBL_NROWS), 3);
    tbtclo(tp);
}

// Follows one table through creation, a read-only reopening and a reopening for update, checking
// the descriptor at each stage.
TEST(OpenCreateClose, CreateCloseReopenKeepsEverything) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "t", NEW_FILE, nullptr);
    EXPECT_EQ(tp->type, 11);
    EXPECT_FALSE(tp->open);
    EXPECT_EQ(tp->maxpar, 5);
    EXPECT_EQ(tp->maxcols, 5);
    EXPECT_EQ(tp->allrows, 100);
    // The data position counts two-byte units from 1: 24 units of size record, five 80-byte header
    // parameters and five 64-byte column slots come first, so the data starts at 385.
    EXPECT_EQ(tp->data_start, 40 * 5 + 32 * 5 + 25);
    ColumnDescriptor *a, *b;
    tbcdef1(tp, a, "a", "m", "%8.3f", TY_DOUBLE, 1);
    tbcdef1(tp, b, "b", "", "", -10, 1);
    tbtcre(tp);
    EXPECT_TRUE(tp->open);
    EXPECT_TRUE(tp->modified);
    int row;
    // Asking for row 2 of an empty table extends it to two rows. Row 1 is not written by the test
    // and must read back as undefined further down.
    tbswer(tp, 2, row);
    EXPECT_EQ(row, 2);
    tbeppd(tp, a, tbxoff(tp, 2) + a->offset, 2, 3.25);
    tbtclo(tp);

    // The access check also applies the default extension, so both spellings find the file.
    EXPECT_TRUE(tbtacc(dir / "t"));
    EXPECT_TRUE(tbtacc(dir / "t.tab"));
    EXPECT_FALSE(tbtacc(dir / "nothing"));

    tp = tbtopn(dir / "t", READ_ONLY, nullptr);
    EXPECT_EQ(tp->name, dir / "t.tab");
    EXPECT_EQ(tp->nrows, 2);
    EXPECT_EQ(tp->ncols, 2);
    EXPECT_TRUE(tp->row_template.empty());  // read-only: no template
    ColumnDescriptor* cp = tbcnum(tp, 1);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->name, "a");
    EXPECT_EQ(cp->units, "m");
    EXPECT_EQ(cp->format, "%8.3f");
    EXPECT_EQ(tbcnum(tp, 2)->format, "%-10s");
    double d;
    tbegpd(tp, cp, tbxoff(tp, 2) + cp->offset, 2, d);
    EXPECT_EQ(d, 3.25);
    // Row 1 was created as filler, and its double holds the undefined value.
    tbegpd(tp, cp, tbxoff(tp, 1) + cp->offset, 1, d);
    EXPECT_EQ(d, 1.6e38);
    expect_error([&] { tbtflu(tp); }, 3, "tbtflu:  table is readonly");
    // Extending the table is refused as well; the code 3 is checked without its message.
    expect_error([&] { tbswer(tp, 3, row); }, 3, "");
    tbtclo(tp);

    // Opened read-write, the template is rebuilt from the columns.
    tp = tbtopn(dir / "t.tab", READ_WRITE, nullptr);
    // The template is as long as a row, and column a is the first in the row, so the comparison
    // below covers exactly the eight bytes of that double.
    ASSERT_EQ(static_cast<int>(tp->row_template.size()), tp->rowlen);
    EXPECT_EQ(std::memcmp(tp->row_template.data(), "\x47\xde\x17\xb8\x43\x57\x69\x1b", 8), 0);
    tbtflu(tp);
    tbtclo(tp);
}

// A temporary table is an ordinary file while it is open and is removed by tbtclo.
TEST(OpenCreateClose, TemporaryTablesVanishAtClose) {
    tbtest::TempDir dir;
    TableDescriptor* tp = tbtopn(dir / "tmp.tab", TEMP_FILE, nullptr);
    ColumnDescriptor* cp;
    tbcdef1(tp, cp, "v", "", "", TY_INT, 1);
    tbtcre(tp);
    EXPECT_TRUE(vos::file_exists(dir / "tmp.tab"));
    int row;
    // The rows must exist before the rebuild, so that there is data to carry over.
    tbswer(tp, 4, row);
    // A rebuild keeps the temporary table alive until it is closed.
    tbpset(tp, TBL_MAXPAR, 9);
    EXPECT_TRUE(vos::file_exists(dir / "tmp.tab"));
    // Writing and reading after the rebuild shows that the descriptor refers to the new file.
    tbeppi(tp, cp, tbxoff(tp, 4) + cp->offset, 4, 17);
    int v;
    tbegpi(tp, cp, tbxoff(tp, 4) + cp->offset, 4, v);
    EXPECT_EQ(v, 17);
    tbtclo(tp);
    EXPECT_FALSE(vos::file_exists(dir / "tmp.tab"));
}

TEST(OpenCreateClose, NamesAndNewCopies) {
    tbtest::TempDir dir;
    // The descriptor is filled in by hand, without a file, because the name is put together from
    // its fields.
    TableDescriptor td;
    td.name = "name.fits";
    td.type = TBL_TYPE_FITS;
    // A named extension wins over a number, and its version is added when it is positive: SCI with
    // version 0 and number 4 gives [SCI]. Without a name a number from 0 upwards is used, and -1
    // leaves the file name bare.
    struct Case {
        const char* extname;
        int extver, extnum;
        const char* out;
    } cases[] = {
        {"SCI", 2, -1, "name.fits[SCI,2]"}, {"SCI", -1, -1, "name.fits[SCI]"}, {"SCI", 0, 4, "name.fits[SCI]"},
        {"", -1, 3, "name.fits[3]"},        {"", -1, 0, "name.fits[0]"},       {"", -1, -1, "name.fits"},
    };
    for (auto c : cases) {
        td.extname = c.extname;
        td.extver = c.extver;
        td.extnum = c.extnum;
        std::string out;
        tbtnam(&td, out, 255);
        EXPECT_EQ(out, c.out);
    }
    std::string cut;
    // The descriptor still holds the last case, "name.fits", and the result is cut to four
    // characters.
    tbtnam(&td, cut, 4);
    EXPECT_EQ(cut, "name");

    TableDescriptor* src = tbtopn(dir / "src.tab", NEW_FILE, nullptr);
    tbpset(src, TBL_MAXPAR, 7);
    ColumnDescriptor* cp;
    tbcdef1(src, cp, "p", "", "", TY_SHORT, 1);
    tbcdef1(src, cp, "q", "u", "", -7, 2);
    tbtcre(src);
    // The new table takes its columns and header room from the source, and its mode becomes
    // NEW_FILE, so from here on it is prepared and created like any other new table.
    TableDescriptor* copy = tbtopn(dir / "copy.tab", NEW_COPY, src);
    EXPECT_EQ(copy->iomode, NEW_FILE);
    EXPECT_EQ(copy->ncols, 2);
    EXPECT_EQ(copy->maxpar, 7);
    EXPECT_EQ(copy->colused, src->colused);
    EXPECT_EQ(tbcnum(copy, 2)->units, "u");
    EXPECT_EQ(tbcnum(copy, 2)->nelem, 2);
    // The copy has column descriptors of its own, so changing or closing one table does not affect
    // the columns of the other.
    EXPECT_NE(tbcnum(copy, 2), tbcnum(src, 2));
    tbtcre(copy);
    tbtclo(copy);
    tbtclo(src);
    // Without a source table there is nothing to copy the layout from.
    expect_error([&] { tbtopn(dir / "c2.tab", NEW_COPY, nullptr); }, 1, "");
    // The copied columns must also be in the file, not just in the descriptor.
    TableDescriptor* back = tbtopn(dir / "copy.tab", READ_ONLY, nullptr);
    EXPECT_EQ(back->ncols, 2);
    EXPECT_EQ(tbcnum(back, 2)->name, "q");
    tbtclo(back);
}
