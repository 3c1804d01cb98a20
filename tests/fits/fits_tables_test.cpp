// FITS tables through the table core: names with extension brackets, creating, deleting an
// extension and starting a file with another's primary header.
#include "fits_fixture.h"
#include "tbcore.h"
#include "tb_table_copy.h"

using namespace fits_test;

namespace {

// A file of three table extensions, SCI 1, SCI 2 and ERR, after an image primary array-less header.
std::string make_three(const TempDir& dir, const std::string& name = "three.fits") {
    // Each table holds a single cell whose value (1, 2 or 3) is also its extension number, so
    // reading that cell tells which extension a name opened. TELESCOP marks the primary header so
    // that a copy of it can be recognised.
    std::string f = dir.file(name);
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
def t(name, ver, v):
    return fits.BinTableHDU.from_columns([fits.Column(name='v', format='J', array=np.array([v], dtype=np.int32))],
                                         name=name, ver=ver)
p = fits.PrimaryHDU()
p.header['NEXTEND'] = 3
p.header['TELESCOP'] = 'KVT'
fits.HDUList([p, t('SCI', 1, 1), t('SCI', 2, 2), t('ERR', 1, 3)]).writeto(out)
)");
    return f;
}

// Closes the table at the end of the scope, also when a failed ASSERT returns early. A destructor
// must not let an exception out, so an error from the close is dropped here; the tests that write
// look at the file afterwards instead.
struct Closer {
    tbl::TableDescriptor* tp;
    ~Closer() {
        try {
            tbl::tbtclo(tp);
        } catch (const vos::Error&) {}
    }
};

TEST(FitsThroughCore, TableNamesSelectTheExtension) {
    TempDir dir;
    std::string f = make_three(dir);
    struct Case {
        std::string suffix;
        int value;  // the table's only cell, -1 for the primary header
        std::string name;  // tbtnam
    };
    // With no brackets the first extension is opened, not the primary header, which needs [0].
    // Names match in any case and are reported in capitals. [sci] finds version 1, and the version
    // appears in the reported name only when the caller gave one.
    const Case cases[] = {
        {"", 1, f + "[1]"},        {"[0]", -1, f + "[0]"},        {"[2]", 2, f + "[2]"},
        {"[sci]", 1, f + "[SCI]"}, {"[sci,2]", 2, f + "[SCI,2]"}, {"[ERR]", 3, f + "[ERR]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        tbl::TableDescriptor* tp = tbl::tbtopn(f + c.suffix, tbl::READ_ONLY, nullptr);
        Closer close{tp};
        EXPECT_EQ(tp->type, tbl::TBL_TYPE_FITS);
        std::string name;
        tbl::tbtnam(tp, name, 255);
        EXPECT_EQ(name, c.name);
        // The primary header has no columns, so the cell read below must be skipped; Closer still
        // runs on continue.
        if (c.value < 0) {
            EXPECT_EQ(tp->subtype, tbl::TBL_SUBTYPE_IMAGE);
            EXPECT_EQ(tp->ncols, 0);
            continue;
        }
        // This has to be an ASSERT, because columns[0] is used next.
        ASSERT_EQ(tp->ncols, 1);
        int v = 0;
        tbl::tbfagi(tp, tp->columns[0], 1, &v, 1, 1);
        EXPECT_EQ(v, c.value);
    }
    // The message is expected to carry the file name without the bracketed part.
    Raised r = raised([&] { tbl::tbtopn(f + "[nosuch]", tbl::READ_ONLY, nullptr); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "table not found in FITS file `" + f + "'");
}

TEST(FitsThroughCore, CreatesThroughTheCore) {
    TempDir dir;
    std::string f = dir.file("core.fits");
    tbl::TableDescriptor* tp = tbl::tbtopn(f, tbl::NEW_FILE, nullptr);
    {
        // The block ends before the checks, so the table is closed by the time fitsverify and
        // astropy read the file.
        Closer close{tp};
        tbl::ColumnDescriptor *n = nullptr, *s = nullptr, *a = nullptr;
        tbl::tbcdef1(tp, n, "NUMBER", "count", "", tbl::TY_INT, 1);
        // A negative type is a text width: -12 is a string of 12 characters.
        tbl::tbcdef1(tp, s, "LABEL", "", "", -12, 1);
        // Three elements of 8 characters make 3 * 8 = 24, hence the TFORM3 of 24A8 expected below.
        // No value is ever put in this column.
        tbl::tbcdef1(tp, a, "WORDS", "", "%-8s", -8, 3);
        tbl::tbtcre(tp);
        for (int row = 1; row <= 3; ++row) {
            tbl::tbfwer(tp, tp->nrows, row);
            int v = row * 10;
            tbl::tbfapi(tp, n, row, &v, 1, 1);
            std::string text = "row " + std::to_string(row);
            tbl::tbfapt(tp, s, row, &text, 12, 1, 1);
        }
        tp->modified = true;
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    std::string out = python(dir, "h = fits.open('" + f + R"(')
print(h[0].header['FILENAME'], h[0].header['NEXTEND'], h[1].header['TFORM1'], h[1].header['TFORM3'], h[1].header['TUNIT1'])
print(list(h[1].data['NUMBER']), list(h[1].data['LABEL']), list(h[1].data['WORDS']))
)");
    // The three empty strings are one for each row of WORDS, not the three elements of one row.
    EXPECT_EQ(out,
              "core.fits 1 1J 24A8 count\n"
              "[10, 20, 30] ['row 1', 'row 2', 'row 3'] ['', '', '']\n");
}

TEST(FitsThroughCore, DeletingAnExtension) {
    TempDir dir;
    std::string f = make_three(dir);
    // There is no Closer here: tbfdel releases the descriptor, and a Closer would then close it a
    // second time.
    tbl::TableDescriptor* tp = tbl::tbtopn(f + "[sci,2]", tbl::READ_WRITE, nullptr);
    tbl::tbfdel(tp);  // closes and releases the table
    EXPECT_EQ(fitsverify_problems(f), "");
    std::string out = python(dir, "h = fits.open('" + f + R"(')
print(len(h), h[0].header['NEXTEND'], [(x.name, x.ver) for x in h[1:]])
)");
    // Three HDUs remain, the primary and two tables, and NEXTEND has gone down from 3 to 2 with
    // them.
    EXPECT_EQ(out, "3 2 [('SCI', 1), ('ERR', 1)]\n");
}

TEST(FitsThroughCore, StartingAFileWithAnotherPrimaryHeader) {
    TempDir dir;
    std::string in = make_three(dir);
    std::string out = dir.file("copy.fits");
    bool copied = false;
    // Both names carry extension brackets, yet it is the primary header that is copied, whichever
    // extension is named.
    tbl::tbfpri(in + "[2]", out + "[1]", copied);
    EXPECT_TRUE(copied);
    // The table then goes after the copied header.
    {
        tbl::TableDescriptor* tp = tbl::tbtopn(out, tbl::NEW_FILE, nullptr);
        Closer close{tp};
        tbl::ColumnDescriptor* c = nullptr;
        tbl::tbcdef1(tp, c, "X", "", "", tbl::TY_DOUBLE, 1);
        tbl::tbtcre(tp);
        EXPECT_EQ(tp->extnum, 1);
    }
    EXPECT_EQ(fitsverify_problems(out), "");
    // TELESCOP comes from the source, while FILENAME and NEXTEND describe the new file: copy.fits
    // and 1, not the source's 3.
    EXPECT_EQ(python(dir, "h = fits.open('" + out + R"(')
print(len(h), h[0].header['TELESCOP'], h[0].header['FILENAME'], h[0].header['NEXTEND'], h[1].columns.names)
)"),
              "2 KVT copy.fits 1 ['X']\n");

    // Nothing is written for an existing output, a non-FITS output or a non-FITS input.
    std::string text = dir.file("in.txt");
    std::ofstream(text) << "1 2\n";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{in, out}, {in, dir.file("out.tab")}, {text, dir.file("new.fits")}};
    for (const Case& c : cases) {
        // Set to true before each call, so that a false afterwards can only come from tbfpri.
        copied = true;
        tbl::tbfpri(c.in, c.out, copied);
        EXPECT_FALSE(copied) << c.in << " -> " << c.out;
    }
    // Only these two outputs can be tested for absence; the first case's output was already
    // written above.
    EXPECT_FALSE(fs::exists(dir.file("out.tab")));
    EXPECT_FALSE(fs::exists(dir.file("new.fits")));
    // An input whose primary header has a data array is not copied.
    std::string img = dir.file("img.fits");
    python(dir, "fits.PrimaryHDU(np.zeros((2, 2), dtype=np.int16)).writeto('" + img + "')");
    tbl::tbfpri(img, dir.file("fromimg.fits"), copied);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(fs::exists(dir.file("fromimg.fits")));
}

}  // namespace

namespace {

TEST(FitsThroughCore, ColumnsAddedToAnOpenTable) {
    TempDir dir;
    std::string f = dir.file("add.fits");
    python(dir, "out = '" + f +
                    "'\n"
                    R"(
b = fits.BinTableHDU.from_columns([fits.Column(name='a', format='E', array=np.arange(100, dtype=np.float32))])
b.header.comments['TTYPE1'] = 'first column'
c = fits.TableHDU.from_columns([fits.Column(name='t', format='I6', array=np.array([1, 2, 3]))], name='ASC')
fits.HDUList([fits.PrimaryHDU(), b, c]).writeto(out)
)");
    {
        // With no brackets this opens extension 1, the binary table of 100 rows. The block closes
        // it before the ASCII table of the same file is opened.
        tbl::TableDescriptor* tp = tbl::tbtopn(f, tbl::READ_WRITE, nullptr);
        Closer close{tp};
        tbl::ColumnDescriptor *n = nullptr, *s = nullptr;
        tbl::tbcdef1(tp, n, "N", "m", "", tbl::TY_INT, 1);
        tbl::tbcdef1(tp, s, "S", "", "", -6, 1);
        int seven = 7;
        // Only row 50 gets a value, so the other 99 rows of N must read as null; astropy finds the
        // 7 at index 49.
        tbl::tbfapi(tp, n, 50, &seven, 1, 1);
        tbl::tbcnam(tp, tp->columns[0], "alpha");  // keeps TTYPE1's comment
        tbl::tbcnit(tp, tp->columns[0], "nm");
        tbl::tbcfmt(tp, tp->columns[0], "%8.2f");
    }
    {
        tbl::TableDescriptor* tp = tbl::tbtopn(f + "[asc]", tbl::READ_WRITE, nullptr);
        Closer close{tp};
        tbl::ColumnDescriptor *d = nullptr, *b = nullptr;
        tbl::tbcdef1(tp, d, "D", "", "%12.5e", tbl::TY_DOUBLE, 1);
        double v = 2.5;
        // Only row 2 is set; rows 1 and 3 are expected to hold the null string, an asterisk.
        tbl::tbfapd(tp, d, 2, &v, 1, 1);
        Raised r = raised([&] { tbl::tbcdef1(tp, b, "B", "", "", tbl::TY_BOOL, 1); });
        EXPECT_EQ(r.message, "Boolean column not supported in FITS ASCII table");
        // The refused column must leave the table usable: its old column still reads 3 in row 3.
        int t = 0;
        tbl::tbfagi(tp, tp->columns[0], 3, &t, 1, 1);
        EXPECT_EQ(t, 3);
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    // For the ASCII table the script cuts the second field out of the raw bytes. TBCOL2 counts
    // from 1, hence the - 1, and row i starts i * NAXIS1 bytes into the data.
    std::string out = python(dir, "from astropy.table import Table\nh = fits.open('" + f + R"(')
x = h[1].header
print(x['TTYPE1'], x.comments['TTYPE1'], x['TUNIT1'], x['TDISP1'], x['TFORM2'], x['TUNIT2'], x['TNULL2'], x['TFORM3'])
t = Table.read(h, hdu=1)
m = np.ma.getmaskarray(t['N'])
print(int(m.sum()), int(t['N'][49]), repr(h[1].data['S'][0]))
# The ASCII rows as written: astropy does not mask ASCII null fields itself.
a = h[2].header
raw = open(h.filename(), 'rb').read()
loc, w, c = h[2].fileinfo()['datLoc'], a['NAXIS1'], a['TBCOL2'] - 1
print(a['TFORM2'], a['TNULL2'], [raw[loc + i * w + c:loc + (i + 1) * w].decode().strip() for i in range(3)],
      list(h[2].data['t']))
)");
    // The print formats come back as FITS ones: %8.2f as F8.2 and %12.5e as D12.5, in which 2.5 is
    // written 2.50000E+00.
    EXPECT_EQ(out,
              "alpha first column nm F8.2 1J m -2147483647 6A\n"
              "99 7 ''\n"
              "D12.5 * ['*', '2.50000E+00', '*'] [1, 2, 3]\n");
}

}  // namespace
