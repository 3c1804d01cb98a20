// Finding a table's HDU in a FITS file and reading its size.
#include "fits_fixture.h"

#include <limits>

#include "tb_element.h"
#include "tbtables.h"

using namespace fits_test;

namespace {

// primary, 1 image, 2 SCI v1 (binary), 3 SCI v2 (binary), 4 TXT (ASCII), 5 unnamed binary.
std::string make_layout(const TempDir& dir) {
    std::string f = dir.file("layout.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
img = fits.ImageHDU(np.zeros((2, 2), dtype=np.int16), name='IMG')
a = fits.BinTableHDU.from_columns([fits.Column(name='x', format='J', array=np.array([1, 2, 3]))], name='SCI', ver=1)
b = fits.BinTableHDU.from_columns([fits.Column(name='y', format='E', array=np.array([1.5]))], name='SCI', ver=2)
c = fits.TableHDU.from_columns([fits.Column(name='t', format='I6', array=np.array([7, 8]))], name='TXT')
d = fits.BinTableHDU.from_columns([fits.Column(name='z', format='D', array=np.array([0.5]))])
fits.HDUList([fits.PrimaryHDU(), img, a, b, c, d]).writeto(out)
)");
    return f;
}

TEST(FitsOpen, FindsExtensionsByNumberNameAndVersion) {
    TempDir dir;
    std::string f = make_layout(dir);
    struct Case {
        int extnum;
        std::string extname;
        int extver;
        int want_ext, want_subtype, want_rows;
        std::string want_extname;
        int want_extver;
    };
    const Case cases[] = {
        {0, "", -1, 0, tbl::TBL_SUBTYPE_IMAGE, 0, "", -1},  // [0]: the primary header
        {2, "", -1, 2, tbl::TBL_SUBTYPE_BINTABLE, 3, "", 1},  // by number, EXTVER read
        {3, "", -1, 3, tbl::TBL_SUBTYPE_BINTABLE, 1, "", 2},
        {-1, "sci", -1, 2, tbl::TBL_SUBTYPE_BINTABLE, 3, "SCI", -1},  // by name, any case
        {-1, "sci", 2, 3, tbl::TBL_SUBTYPE_BINTABLE, 1, "SCI", 2},  // version 1 skipped
        {-1, "", 2, 3, tbl::TBL_SUBTYPE_BINTABLE, 1, "", 2},  // version only
        {-1, "", 0, 2, tbl::TBL_SUBTYPE_BINTABLE, 3, "", 0},  // first table; the image is skipped
        {-1, "TXT", -1, 4, tbl::TBL_SUBTYPE_ASCII, 2, "TXT", -1},  // ASCII table
        {5, "", -1, 5, tbl::TBL_SUBTYPE_BINTABLE, 1, "", -1},  // no EXTNAME, no EXTVER
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extnum);
        SCOPED_TRACE(c.extname);
        OpenTable t(f, tbl::READ_ONLY, c.extnum, c.extname, c.extver);
        EXPECT_EQ(t->extnum, c.want_ext);
        EXPECT_EQ(t->subtype, c.want_subtype);
        EXPECT_EQ(t->nrows, c.want_rows);
        EXPECT_EQ(t->ncols, c.want_subtype == tbl::TBL_SUBTYPE_IMAGE ? 0 : 1);
        EXPECT_EQ(t->extname, c.want_extname);
        EXPECT_EQ(t->extver, c.want_extver);
        EXPECT_GT(t->npar, 0);
        EXPECT_GE(t->maxpar, t->npar);
    }
}

TEST(FitsOpen, RefusesWhatIsNotATable) {
    TempDir dir;
    std::string f = make_layout(dir);
    // No selection opens extension 1, here an image.
    Raised r = raised([&] { OpenTable t(f, tbl::READ_ONLY); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "extension 1 in " + f + " is not a table");

    r = raised([&] { OpenTable t(f, tbl::READ_ONLY, -1, "nosuch"); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "table not found in FITS file `" + f + "'");

    r = raised([&] { OpenTable t(f, tbl::READ_ONLY, -1, "sci", 7); });
    EXPECT_EQ(r.message, "table not found in FITS file `" + f + "'");

    // Past the last HDU: CFITSIO's own status and messages, also for numbers far beyond the file.
    for (int extnum : {9, 2147483645, std::numeric_limits<int>::max()}) {
        r = raised([&] { OpenTable t(f, tbl::READ_ONLY, extnum); });
        EXPECT_EQ(r.code, 107) << extnum;
        EXPECT_FALSE(r.message.empty()) << extnum;
    }
    r = raised([&] { tbl::tbtclo(tbl::tbtopn(f + "[2147483647]", tbl::READ_ONLY, nullptr)); });
    EXPECT_EQ(r.code, 107);

    r = raised([&] { OpenTable t(dir.file("missing.fits"), tbl::READ_ONLY); });
    EXPECT_EQ(r.code, 104);

    auto tp = descriptor(f, tbl::NEW_FILE);
    r = raised([&] { tbl::tbfopn(tp.get()); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "tbfopn:  invalid iomode");
    EXPECT_EQ(tp->fits, nullptr);
}

// A column name card with an unquoted value of 69 or more characters makes the FITS library overrun
// a buffer (the process aborts): such a file is refused before that library reads it.  A quoted name
// of 68 characters and a short unquoted one still open.
TEST(FitsOpen, RefusesAColumnNameCardTheFitsLibraryCannotRead) {
    TempDir dir;
    std::string f = dir.file("t.fits");
    python(dir, "fits.BinTableHDU.from_columns([fits.Column(name='x', format='D', array=np.array([1.5]))]).writeto('" +
                    f + "')");
    auto with_ttype = [&](const std::string& card) {
        std::string copy = dir.file("c.fits");
        std::string bytes = testfiles::read_file(f);
        std::size_t at = bytes.find("TTYPE1  = ");
        bytes.replace(at, 80, (card + std::string(80, ' ')).substr(0, 80));
        std::ofstream(copy, std::ios::binary) << bytes;
        return copy;
    };
    for (const std::string& card : {"TTYPE1  =" + std::string(71, 'g'), "TTYPE1  = " + std::string(70, 'g'),
                                    "TTYPE1  =  " + std::string(69, 'g')}) {
        Raised r = raised([&] { OpenTable t(with_ttype(card), tbl::READ_ONLY); });
        EXPECT_EQ(r.code, 205) << card;
        EXPECT_NE(r.message.find("TTYPE1"), std::string::npos) << r.message;
    }
    for (const std::string& card : {"TTYPE1  = '" + std::string(68, 'g') + "'", std::string("TTYPE1  = short")}) {
        Raised r = raised([&] { OpenTable t(with_ttype(card), tbl::READ_ONLY); });
        EXPECT_EQ(r.code, 0) << card << ": " << r.message;
    }
}

TEST(FitsOpen, NamesAreLiteralFilesNeverCfitsioSyntax) {
    TempDir dir;
    std::string f = make_layout(dir);
    // CFITSIO's extended syntax would read these as filters or other files; we only open names
    // exactly as given.
    for (const std::string& name : std::vector<std::string>{f + "[2]", f + "+2", "-", "mem://" + f, "!" + f}) {
        SCOPED_TRACE(name);
        Raised r = raised([&] { OpenTable t(name, tbl::READ_ONLY, 2); });
        EXPECT_NE(r.code, 0);
    }
    EXPECT_TRUE(fs::exists(f));
}

// Opened read-only by name, every file reads the same whichever way it is read: a small file (read
// once and given to the FITS library from memory), one that is gzip-compressed (which the FITS library
// opens itself), one whose name the FITS library's name parser would not take as it is, and one
// larger than the first piece the header check reads.
TEST(FitsOpen, FilesReadTheSameHoweverTheyAreOpened) {
    TempDir dir;
    const std::vector<std::string> files = {dir.file("small.fits"), dir.file("a+b 1.fits"), dir.file("large.fits"),
                                            dir.file("packed.fits")};
    // The script is written into the directory: it makes the files beside itself.
    python(dir,
           "import gzip, os\n"
           "os.chdir(os.path.dirname(os.path.abspath(__file__)))\n"
           "for name, rows in (('small.fits', 5), ('a+b 1.fits', 5), ('large.fits', 20000), ('packed.tmp', 5)):\n"
           "    fits.BinTableHDU.from_columns([fits.Column(name='n', format='J', "
           "array=np.arange(rows, dtype=np.int32) * 3)]).writeto(name)\n"
           "open('packed.fits', 'wb').write(gzip.compress(open('packed.tmp', 'rb').read()))\n");
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        tbl::TableDescriptor* tp = nullptr;
        const Raised r = raised([&] { tp = tbl::tbtopn(f, tbl::READ_ONLY, nullptr); });
        ASSERT_EQ(r.code, 0) << r.message;
        EXPECT_EQ(tp->type, tbl::TBL_TYPE_FITS);
        tbl::ColumnDescriptor* n = nullptr;
        tbl::tbcfnd1(tp, "n", n);
        ASSERT_NE(n, nullptr);
        int last = -1;
        for (int row = 1; row <= tp->nrows; ++row) {
            int value = -1;
            tbl::tbegti(tp, n, row, value);
            if (value != 3 * (row - 1)) ADD_FAILURE() << "row " << row << ": " << value;
            last = value;
        }
        EXPECT_EQ(last, 3 * (tp->nrows - 1));
        EXPECT_TRUE(tp->nrows == 5 || tp->nrows == 20000) << tp->nrows;
        tbl::tbtclo(tp);
    }
}

TEST(FitsOpen, SizeOfAnOddRowWidth) {
    TempDir dir;
    std::string f = dir.file("odd.fits");
    python(dir,
           "fits.BinTableHDU.from_columns([fits.Column(name='a', format='7A', array=np.array(['abc', 'defg']))])"
           ".writeto('" +
               f + "')");
    OpenTable t(f, tbl::READ_ONLY);
    EXPECT_EQ(t->rowlen, 4);  // (NAXIS1 + 1) / 2 chars
    EXPECT_EQ(t->colused, 4);
    EXPECT_EQ(t->nrows, 2);
    EXPECT_EQ(t->data_start, 0);
    int size = tbl::tbfsiz(t.get());
    EXPECT_GT(size, 0);
    EXPECT_EQ(size % 3, 0);  // NAXIS1 / 2 = 3 chars times CFITSIO's rows per transfer

    OpenTable p(f, tbl::READ_ONLY, 0);
    EXPECT_EQ(tbl::tbfsiz(p.get()), 0);
}

TEST(FitsOpen, ClosingTwiceIsHarmless) {
    TempDir dir;
    std::string f = make_layout(dir);
    OpenTable t(f, tbl::READ_ONLY, 2);
    tbl::tbfclo(t.get());
    EXPECT_EQ(t->fits, nullptr);
    tbl::tbfclo(t.get());
}

}  // namespace
