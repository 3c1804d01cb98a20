// A column, row or array read through the C interface that fails leaves the caller's value and
// null-flag arrays as they were when refused before anything is read (a row number of 0).  A FITS
// double beyond the range of a real, read as real, does not fail the read: that row is undefined.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "c_tables.h"
#include "test_files.h"

namespace {

using Dir = testfiles::TempDir;

// A table of a double column (rows 1, 2, 1e39) and a 3-element int array column.
c_table make_table(const std::string& path, c_column* col) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef1(tp, &col[0], "D", "", "", C_TBL_TY_DOUBLE, 1);
    c_tbcdef1(tp, &col[1], "A", "", "", C_TBL_TY_INT, 3);
    c_tbtcre(tp);
    const double d[3] = {1, 2, 1e39};
    c_tbcptd(tp, col[0], d, 1, 3);
    const int a[3] = {4, 5, 6};
    c_tbapti(tp, col[1], 1, a, 1, 3);
    EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    return tp;
}

// Caller arrays filled with marks that no read gives.
struct Arrays {
    double d[3] = {-7, -7, -7};
    float r[3] = {-7, -7, -7};
    int i[3] = {-7, -7, -7};
    short s[3] = {-7, -7, -7};
    int b[3] = {-7, -7, -7};
    int nul[3] = {-7, -7, -7};
    bool untouched() const {
        for (int k = 0; k < 3; ++k)
            if (d[k] != -7 || r[k] != -7 || i[k] != -7 || s[k] != -7 || b[k] != -7 || nul[k] != -7) return false;
        return true;
    }
};

}  // namespace

TEST(CFailedReads, LeaveTheCallersArraysAsTheyWere) {
    Dir dir;
    for (const char* name : {"t.tab", "t.fits"}) {
        c_column col[2];
        c_table tp = make_table(dir.path + "/" + name, col);
        c_column both[2] = {col[0], col[0]};
        struct Case {
            const char* what;
            std::function<void(Arrays&)> call;
        };
        const std::vector<Case> cases = {
            {"c_tbcgtd row 0", [&](Arrays& a) { c_tbcgtd(tp, col[0], a.d, a.nul, 0, 2); }},
            {"c_tbcgtr row 0", [&](Arrays& a) { c_tbcgtr(tp, col[0], a.r, a.nul, 0, 2); }},
            {"c_tbcgti row 0", [&](Arrays& a) { c_tbcgti(tp, col[0], a.i, a.nul, 0, 2); }},
            {"c_tbcgts row 0", [&](Arrays& a) { c_tbcgts(tp, col[0], a.s, a.nul, 0, 2); }},
            {"c_tbcgtb row 0", [&](Arrays& a) { c_tbcgtb(tp, col[0], a.b, a.nul, 0, 2); }},
            {"c_tbrgtd row 0", [&](Arrays& a) { c_tbrgtd(tp, both, a.d, a.nul, 2, 0); }},
            {"c_tbrgtr row 0", [&](Arrays& a) { c_tbrgtr(tp, both, a.r, a.nul, 2, 0); }},
            {"c_tbrgti row 0", [&](Arrays& a) { c_tbrgti(tp, both, a.i, a.nul, 2, 0); }},
            {"c_tbrgts row 0", [&](Arrays& a) { c_tbrgts(tp, both, a.s, a.nul, 2, 0); }},
            {"c_tbrgtb row 0", [&](Arrays& a) { c_tbrgtb(tp, both, a.b, a.nul, 2, 0); }},
            {"c_tbrgtt row 0",
             [&](Arrays& a) {
                 char t0[8] = "", t1[8] = "";
                 char* t[2] = {t0, t1};
                 c_tbrgtt(tp, both, t, a.nul, 7, 2, 0);
             }},
            {"c_tbcgtt row 0",
             [&](Arrays& a) {
                 char t0[8] = "", t1[8] = "";
                 char* t[2] = {t0, t1};
                 c_tbcgtt(tp, col[0], t, a.nul, 7, 0, 1);
             }},
            {"c_tbagtd row 9", [&](Arrays& a) { c_tbagtd(tp, col[1], 9, a.d, 1, 3); }},
            {"c_tbagtr row 9", [&](Arrays& a) { c_tbagtr(tp, col[1], 9, a.r, 1, 3); }},
            {"c_tbagti row 9", [&](Arrays& a) { c_tbagti(tp, col[1], 9, a.i, 1, 3); }},
            {"c_tbagts row 9", [&](Arrays& a) { c_tbagts(tp, col[1], 9, a.s, 1, 3); }},
            {"c_tbagtb row 9", [&](Arrays& a) { c_tbagtb(tp, col[1], 9, a.b, 1, 3); }},
        };
        for (const Case& c : cases) {
            Arrays a;
            c.call(a);
            EXPECT_NE(c_iraferr(), 0) << name << ": " << c.what;
            EXPECT_TRUE(a.untouched()) << name << ": " << c.what;
        }
        if (std::string(name) == "t.fits") {
            // Row 3 (1e39) is undefined; the other rows read as themselves, through every path.
            Arrays a;
            c_tbcgtr(tp, col[0], a.r, a.nul, 1, 3);
            EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
            EXPECT_EQ(a.r[0], 1.0f);
            EXPECT_EQ(a.r[1], 2.0f);
            EXPECT_EQ(a.r[2], C_INDEFR);
            EXPECT_EQ(a.nul[0] + a.nul[1], 0);
            EXPECT_EQ(a.nul[2], 1);
            float e = 0;
            c_tbegtr(tp, col[0], 3, &e);
            EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
            EXPECT_EQ(e, C_INDEFR);
            float rv[2] = {0, 0};
            int rn[2] = {0, 0};
            c_tbrgtr(tp, both, rv, rn, 2, 3);
            EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
            EXPECT_EQ(rv[0], C_INDEFR);
            EXPECT_EQ(rn[0], 1);
        }
        c_tbtclo(tp);
    }
}
