// Creating FITS tables: new files, appended and overwritten extensions; every file is judged by
// fitsverify and read back by astropy.
#include "fits_fixture.h"

using namespace fits_test;

namespace {

TEST(FitsCreate, NewFileHeaders) {
    TempDir dir;
    std::string f = dir.file("new.fits");
    {
        // The constructor only fills descriptors in memory; create() passes them to tbfnew. A
        // negative datatype is a string length: -12 is one string of 12 characters, and -8 with a
        // count of 3 is an array of three strings of 8.
        NewTable t(f,
                   {{"count", tbl::TY_INT, 1, "", "s"},
                    {"label", -12},
                    {"words", -8, 3},
                    {"flag", tbl::TY_BOOL},
                    {"small", tbl::TY_SHORT},
                    {"x", tbl::TY_REAL, 1, "%12.3h"},
                    {"y", tbl::TY_DOUBLE, 2}},
                   -1, "RESULT", 2);
        t.create();
        // The table was requested with extnum -1, so the 1 seen here was filled in during
        // create().
        EXPECT_EQ(t->extnum, 1);
        EXPECT_EQ(t->subtype, tbl::TBL_SUBTYPE_BINTABLE);
        // The block ends before the checks because fitsverify and astropy need the closed file.
        // The destructor calls tbfclo a second time, so closing twice has to stay harmless.
        t.close();
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    std::string out = python(dir, "h = fits.open('" + f + R"(')
p, x = h[0].header, h[1].header
print(p['ORIGIN'], '|', p.comments['ORIGIN'], '|', p['FILENAME'], '|', p['NEXTEND'], p['EXTEND'])
for k in ['TFORM1', 'TFORM2', 'TFORM3', 'TFORM4', 'TFORM5', 'TFORM6', 'TFORM7', 'TNULL1', 'TNULL5', 'TDISP1',
          'TDISP2', 'TDISP4', 'TDISP6', 'TUNIT1', 'EXTNAME', 'EXTVER', 'NAXIS2']:
    print(k, x[k])
print('TNULL2' in x, 'TNULL7' in x, 'TSCAL1' in x)
print(h[1].columns.names)
)");
    // 24A8 is 3 * 8 characters split into strings of 8. TNULLn appears for the integer columns
    // only, and NAXIS2 is 0 because no row was written. The default formats give I11 from %11d,
    // A12 from %-12s and L6 from %6b.
    EXPECT_EQ(out,
              "Vanto-PELROD/TABLES | Tables version 1999-09-07 | new.fits | 1 True\n"
              "TFORM1 1J\nTFORM2 12A\nTFORM3 24A8\nTFORM4 1L\nTFORM5 1I\nTFORM6 1E\nTFORM7 2D\n"
              "TNULL1 -2147483647\nTNULL5 -32767\nTDISP1 I11\nTDISP2 A12\nTDISP4 L6\nTDISP6 F16.7\n"
              "TUNIT1 s\nEXTNAME RESULT\nEXTVER 2\nNAXIS2 0\n"
              "False False False\n"
              "['count', 'label', 'words', 'flag', 'small', 'x', 'y']\n");
}

TEST(FitsCreate, ScaledColumnGetsNullScaleAndZero) {
    TempDir dir;
    std::string f = dir.file("scaled.fits");
    {
        NewTable t(f, {{"v", tbl::TY_REAL}});
        // These three fields must be set between construction, which makes stored_type equal to
        // datatype, and create(), which writes them to the header.
        t.col(1)->stored_type = tbl::TY_SHORT;
        t.col(1)->scale = 0.5;
        t.col(1)->zero = 100;
        t.create();
        float vals[] = {101.5f, vos::INDEFR, 90.0f};
        for (int r = 0; r < 3; ++r) tbl::tbfapr(t.get(), t.col(1), r + 1, &vals[r], 1, 1);
        // close() calls tbfwsi only when modified is set, so a test that writes cells through the
        // back end sets it by hand.
        t->modified = true;
        t.close();
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    // The raw bytes are read as big-endian shorts to get past astropy's own scaling. Stored value
    // = (value - zero) / scale: (101.5 - 100) / 0.5 = 3 and (90 - 100) / 0.5 = -20.
    std::string out = python(dir, "h = fits.open('" + f + R"(')
x = h[1].header
print(x['TFORM1'], x['TNULL1'], x['TSCAL1'], x['TZERO1'])
print(list(np.frombuffer(h[1].data.tobytes(), dtype='>i2')))
)");
    // The undefined value is stored as TNULL1 in the stored (short) type.
    EXPECT_EQ(out, "1I -32767 0.5 100.0\n[3, -32767, -20]\n");
    // A fresh descriptor knows the column only from the file, so the real datatype must be worked
    // out from a header that says 1I. Exact comparison works because 3 * 0.5 + 100 and -20 * 0.5 +
    // 100 have exact float values.
    OpenTable t(f, tbl::READ_ONLY);
    EXPECT_EQ(t.col(1)->datatype, tbl::TY_REAL);
    float back[3];
    for (int r = 0; r < 3; ++r) tbl::tbfagr(t.get(), t.col(1), r + 1, &back[r], 1, 1);
    EXPECT_EQ(back[0], 101.5f);
    EXPECT_EQ(back[1], vos::INDEFR);
    EXPECT_EQ(back[2], 90.0f);
}

TEST(FitsCreate, AppendingAndOverwritingExtensions) {
    TempDir dir;
    std::string f = dir.file("multi.fits");
    for (const char* name : {"ONE", "TWO", "THREE"}) {
        NewTable t(f, {{"n", tbl::TY_INT}}, -1, name);
        t.create();
        // The cell holds the length of the extension's name, so ONE stores 3, which is read back
        // at the end to show that extension 1 survived.
        int v = static_cast<int>(std::string(name).size());
        tbl::tbfapi(t.get(), t.col(1), 1, &v, 1, 1);
        t->modified = true;
        t.close();
    }
    // Asking for an extension that is not the next one changes nothing in the file.
    std::string before = run("cmp -s " + f + " " + f + " && md5sum < " + f);
    {
        NewTable t(f, {{"n", tbl::TY_INT}}, 5);
        Raised r = raised([&] { t.create(); });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, "extension 5 was specified, but " + f + " currently has 3 extensions");
    }
    // md5sum reads standard input, so its output holds no file name. The failed table's destructor
    // has already run, so the comparison covers its close as well.
    EXPECT_EQ(run("md5sum < " + f), before);
    // Overwriting extension 2 keeps the others in their places.
    {
        NewTable t(f, {{"m", tbl::TY_DOUBLE}}, 2, "NEW", -1, true);
        t.create();
        EXPECT_EQ(t->extnum, 2);
        double d = 2.5;
        tbl::tbfapd(t.get(), t.col(1), 1, &d, 1, 1);
        t->modified = true;
        t.close();
    }
    // Overwriting by name.
    {
        // The lower-case name has to match THREE, so the lookup ignores case. No row is written,
        // hence the length 0 expected below.
        NewTable t(f, {{"k", tbl::TY_SHORT}}, -1, "three", -1, true);
        t.create();
        EXPECT_EQ(t->extnum, 3);
        t.close();
    }
    {
        NewTable t(f, {{"k", tbl::TY_SHORT}}, -1, "nosuch", -1, true);
        Raised r = raised([&] { t.create(); });
        EXPECT_EQ(r.message, "table not found in FITS file `" + f + "'");
    }
    {
        // Extension 0 is the primary header, which can't hold a table.
        NewTable t(f, {{"k", tbl::TY_SHORT}}, 0, "", -1, true);
        Raised r = raised([&] { t.create(); });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, "can't overwrite the primary header of `" + f + "'");
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    // len(h) counts the primary header too, so three extensions give 4 while NEXTEND stays 3.
    std::string out = python(dir, "h = fits.open('" + f + R"(')
print(len(h), h[0].header['NEXTEND'])
print([x.name for x in h[1:]])
print(h[1].data['n'][0], h[2].data['m'][0], h[3].columns.names, len(h[3].data))
)");
    // The replacement takes the name as it was asked for.
    EXPECT_EQ(out, "4 3\n['ONE', 'NEW', 'three']\n3 2.5 ['k'] 0\n");
}

TEST(FitsCreate, NewFileRefusesExtensionAboveOne) {
    TempDir dir;
    std::string f = dir.file("n.fits");
    NewTable t(f, {{"n", tbl::TY_INT}}, 2);
    Raised r = raised([&] { t.create(); });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, "extension number in new FITS file (" + f + ") can't be greater than one");
    // Checked while t is still alive, so the refusal itself must leave no file behind.
    EXPECT_FALSE(fs::exists(f));
    // In a new file both 0 and -1 end up as extension 1. The ext + 1 in the name gives each turn
    // its own file, e1.fits and then e0.fits.
    for (int ext : {0, -1}) {
        std::string g = dir.file("e" + std::to_string(ext + 1) + ".fits");
        NewTable u(g, {{"n", tbl::TY_INT}}, ext);
        u.create();
        EXPECT_EQ(u->extnum, 1);
    }
}

TEST(FitsCreate, AppendToImageFileKeepsItsNextend) {
    TempDir dir;
    std::string f = dir.file("img.fits");
    // The primary header made here has image data and no NEXTEND. Appending must set EXTEND
    // without adding NEXTEND, unlike a file created by tbfnew, which has both.
    python(dir, "fits.PrimaryHDU(np.zeros((3, 4), dtype=np.int16)).writeto('" + f + "')");
    {
        NewTable t(f, {{"n", tbl::TY_INT}});
        t.create();
        EXPECT_EQ(t->extnum, 1);
        t.close();
    }
    EXPECT_EQ(fitsverify_problems(f), "");
    std::string out = python(
        dir, "h = fits.open('" + f + "')\nprint(h[0].header['EXTEND'], 'NEXTEND' in h[0].header, h[0].data.shape)");
    EXPECT_EQ(out, "True False (3, 4)\n");
}

TEST(FitsCreate, RootNames) {
    // Both / and $ end the directory part. A trailing dot is dropped, but inner dots stay.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/out.fits", "out.fits"}, {"out", "out"}, {"dir$x.tab", "x.tab"}, {"a/b.", "b"}, {"a.b.c", "a.b.c"}};
    for (const auto& [in, want] : cases) {
        std::string root;
        tbl::tbfrot(in, root, 255);
        EXPECT_EQ(root, want) << in;
    }
    std::string root;
    // The length limit applies after the directory is removed: abcdef.fits is cut to its first 3
    // characters.
    tbl::tbfrot("/x/abcdef.fits", root, 3);
    EXPECT_EQ(root, "abc");
}

}  // namespace
