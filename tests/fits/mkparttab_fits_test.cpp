// mkparttab on the sample data root writes its lookup table as FITS: fitsverify finds nothing,
// astropy sees the keywords, the columns and one row per component the database selects, with the
// chosen throughput column in brackets; a second run replaces the file with the same contents.
#include "fits_fixture.h"

using namespace fits_test;

namespace {

TEST(MkparttabFits, WritesTheLookupTableAsFits) {
    TempDir dir;
    const std::string root = dir.file("sample");
    int status = 0;
    std::string made = run("bash " MIRN_SOURCE_DIR "/scripts/make-sample.sh " + root + " 2>&1", &status);
    ASSERT_EQ(status, 0) << made;

    const std::string out = dir.file("out.fits");
    const std::string command = "cd " + dir.path +
                                " && env -u MIRN_USER -u MIRN_SERVER_2 -u MIRN_DB MIRN_ROOT=" + root +
                                " " MKPARTTAB_EXE " out.fits date=Jan-1-2004 2>&1";
    std::string err = run(command, &status);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(fitsverify_problems(out), "");

    // The database's own selection: per component the files of the latest use-after date before
    // the run date (rejected files and other types aside).
    const std::string sql =
        "select lower(b.compname) || ' ' || lower(a.file_name) from fluxcalc_file a, fluxcalc_row b"
        " where a.file_name = b.file_name and a.reference_file_type = 'THROUGHPUT' and a.reject_flag = 'N'"
        " and a.file_name like '%.FITS' and a.useafter_date = (select max(c.useafter_date)"
        " from fluxcalc_file c, fluxcalc_row d where c.file_name = d.file_name and d.compname = b.compname"
        " and c.reference_file_type = 'THROUGHPUT' and c.reject_flag = 'N' and c.useafter_date < '2004-01-01')"
        " order by 1;";
    std::string expected = run("sqlite3 -batch " + root + "/db/mirn/mirn_ops.db \"" + sql + "\"", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(expected,
              "kvt,ccd kvt_ccd_002_thr.fits\n"
              "kvt,ccd kvt_ccd_002b_thr.fits\n"
              "kvt,clear kvt_clear_001_thr.fits\n"
              "kvt,f555w kvt_f555w_002_thr.fits\n"
              "kvt,f814w kvt_f814w_002_thr.fits\n"
              "ota ota_002_thr.fits\n");

    const std::string report = "h = fits.open('" + out + R"(')
p = h[0].header
print(len(h), [k for k in ['INSTRUME', 'DBTABLE', 'DESCRIP', 'HISTORY', 'USEAFTER'] if k in p])
x = h[1].header
print([(x['TTYPE%d' % i], x['TFORM%d' % i]) for i in range(1, 5)])
for r in sorted(zip(h[1].data['COMPNAME'], h[1].data['FILENAME'])):
    print(r[0], r[1])
)";
    std::string seen = python(dir, report);
    EXPECT_EQ(seen,
              "2 ['INSTRUME', 'DBTABLE', 'DESCRIP', 'HISTORY', 'USEAFTER']\n"
              "[('TIME', '26A'), ('COMPNAME', '18A'), ('FILENAME', '50A'), ('COMMENT', '68A')]\n"
              "kvt,ccd kvtthru$kvt_ccd_002_thr.fits[ccd_warm]\n"
              "kvt,ccd kvtthru$kvt_ccd_002b_thr.fits[ccd_cold]\n"
              "kvt,clear kvtthru$kvt_clear_001_thr.fits[clear#]\n"
              "kvt,f555w kvtthru$kvt_f555w_002_thr.fits[f555w]\n"
              "kvt,f814w kvtthru$kvt_f814w_002_thr.fits[f814w]\n"
              "ota otathru$ota_002_thr.fits\n");

    // A second run replaces the file: one extension again, and the same contents aside from the
    // HISTORY cards (which carry the time of the run).
    fs::copy_file(out, dir.file("first.fits"));
    err = run(command, &status);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(fitsverify_problems(out), "");
    std::string same = python(dir, "a = fits.open('" + dir.file("first.fits") + "')\nb = fits.open('" + out + R"(')
print(len(a), len(b))
for i in range(len(a)):
    ca = [str(c) for c in a[i].header.cards if c.keyword != 'HISTORY']
    cb = [str(c) for c in b[i].header.cards if c.keyword != 'HISTORY']
    print(i, ca == cb, (a[i].data is None and b[i].data is None) or a[i].data.tobytes() == b[i].data.tobytes())
)");
    EXPECT_EQ(same, "2 2\n0 True True\n1 True True\n");
}

// The sample data root is self-contained: a copy of it, with the original gone, reads its own
// throughput files.
TEST(MkparttabFits, ACopiedSampleRootReadsItsOwnFiles) {
    TempDir dir;
    const std::string root = dir.file("sample"), copy = dir.file("elsewhere/copy");
    int status = 0;
    std::string made = run("bash " MIRN_SOURCE_DIR "/scripts/make-sample.sh " + root + " 2>&1", &status);
    ASSERT_EQ(status, 0) << made;
    fs::create_directories(dir.file("elsewhere"));
    fs::copy(root, copy, fs::copy_options::recursive);
    fs::remove_all(root);

    const std::string command = "cd " + dir.path + " && env -u MIRN_USER -u MIRN_SERVER_2 -u MIRN_DB " +
                                "-u QREL_EMBEDDED_ROOT MIRN_ROOT=" + copy +
                                " " MKPARTTAB_EXE " out.fits date=Jan-1-2004 2>&1";
    std::string err = run(command, &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(fitsverify_problems(dir.file("out.fits")), "");
    std::string rows = python(dir, "print(len(fits.open('" + dir.file("out.fits") + "')[1].data))");
    EXPECT_EQ(rows, "6\n");
}

}  // namespace
