// Elements and header parameters of FITS tables go to the FITS back end; astropy reads the result.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tb_element.h"
#include "tb_header_params.h"
#include "tb_header_records.h"
#include "tbcells_fixture.h"

using namespace tbl;
using tbcells_test::TempDir;

namespace {

// Runs a check script with astropy's Python on the written file; the exit status of the script,
// -1 when it could not be written.
int run_python(const TempDir& dir, const char* script_text, const std::string& path) {
    // The script is written beside the table in the test's own directory, so tests do not share a
    // check.py.
    const std::string script = dir.file("check.py");
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return -1;
    std::fputs(script_text, f);
    std::fclose(f);
    const std::string cmd = "/usr/bin/python3 " + script + " " + path;
    // system() gives back the raw wait status, so on Linux a failed assert (exit 1) shows as 256.
    // Callers should compare with 0 only. A missing interpreter or astropy is also non-zero and
    // fails the test.
    return std::system(cmd.c_str());
}

}  // namespace

TEST(FitsDispatch, ElementsReachTheFitsBackEnd) {
    TempDir dir;
    std::string path = dir.file("cells.fits");
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor *cd = nullptr, *ct = nullptr;
    tbcdef1(tp, cd, "FLUX", "Jy", "", TY_DOUBLE, 1);
    tbcdef1(tp, ct, "NAME", "", "", -8, 1);
    tbtcre(tp);
    // No type is set by hand, so the back end must have been chosen from the path. The ASSERT
    // stops the test before the element calls run against another table type.
    ASSERT_EQ(tp->type, TBL_TYPE_FITS);
    tbeptd(tp, cd, 1, 2.5);
    tbeptt(tp, ct, 1, "alpha");
    // An undefined double has to read back as INDEFD here and appear as NaN to astropy below.
    tbeptd(tp, cd, 2, vos::INDEFD);
    tbeptt(tp, ct, 2, "beta");
    double x = 0;
    tbegtd(tp, cd, 1, x);
    EXPECT_EQ(x, 2.5);
    tbegtd(tp, cd, 2, x);
    EXPECT_EQ(x, vos::INDEFD);
    std::string text;
    tbegtt(tp, ct, 2, text, 80);
    EXPECT_EQ(text, "beta");
    // The table is closed first because another process reads the file next; tp must not be used
    // after this.
    tbtclo(tp);

    // Rows count from 1 in the library and from 0 in astropy, so row 2 is checked as index 1.
    EXPECT_EQ(run_python(dir,
                         "import sys, math\nfrom astropy.io import fits\n"
                         "h = fits.open(sys.argv[1])[1]\n"
                         "d = h.data\n"
                         "assert d['FLUX'][0] == 2.5 and math.isnan(d['FLUX'][1]), d['FLUX']\n"
                         "assert list(d['NAME']) == ['alpha', 'beta'], d['NAME']\n",
                         path),
              0);
}

TEST(FitsDispatch, HeaderParametersReachTheFitsBackEnd) {
    TempDir dir;
    std::string path = dir.file("pars.fits");
    TableDescriptor* tp = tbtopn(path, NEW_FILE, nullptr);
    ColumnDescriptor* cp = nullptr;
    tbcdef1(tp, cp, "FLUX", "", "", TY_DOUBLE, 1);
    tbtcre(tp);
    tbhadd(tp, "EXPTIME", 12.5);
    tbhadt(tp, "OBSERVER", "O'Brien");
    tbhadi(tp, "NCOMB", 3);
    tbhadb(tp, "FLAT", true);
    tbhpcm(tp, "NCOMB", "frames");
    // The value is put after the comment was set; finding both 4 and 'frames' in the file shows
    // that a put keeps the comment.
    tbhpti(tp, "NCOMB", 4);
    EXPECT_EQ(tbhgtd(tp, "EXPTIME"), 12.5);
    EXPECT_EQ(tbhgti(tp, "ncomb"), 4);
    EXPECT_TRUE(tbhgtb(tp, "FLAT"));
    std::string text;
    tbhgtt(tp, "OBSERVER", text, 80);
    EXPECT_EQ(text, "O'Brien");
    std::string comment;
    tbhgcm(tp, "NCOMB", comment, 80);
    EXPECT_EQ(comment, "frames");
    int parnum = 0;
    tbhfkw(tp, "NCOMB", parnum);
    EXPECT_GT(parnum, 0);
    EXPECT_TRUE(tp->modified);
    tbtclo(tp);

    // "is True" accepts only a logical card; an integer 1 for FLAT would fail it.
    EXPECT_EQ(run_python(dir,
                         "import sys\nfrom astropy.io import fits\n"
                         "h = fits.open(sys.argv[1])[1].header\n"
                         "assert h['EXPTIME'] == 12.5, h['EXPTIME']\n"
                         "assert h['OBSERVER'] == \"O'Brien\", h['OBSERVER']\n"
                         "assert h['NCOMB'] == 4 and h.comments['NCOMB'] == 'frames', repr(h)\n"
                         "assert h['FLAT'] is True\n",
                         path),
              0);
}
