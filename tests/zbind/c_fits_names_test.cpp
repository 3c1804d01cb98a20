// The name the C interface gives an open FITS table (c_tbtnam) follows its extension: when an
// earlier extension of the file is deleted through another table, the table moves up one, and so
// does the number in its name.
#include <gtest/gtest.h>

#include <string>

#include "c_tables.h"
#include "test_files.h"

namespace {

// Appends an extension of one int column n (rows 1..rows) to the FITS file at path.
void add_extension(const std::string& path, int rows) {
    c_table tp = c_tbtopn(path.c_str(), C_TBL_NEW_FILE, nullptr);
    c_column n = nullptr;
    c_tbcdef1(tp, &n, "n", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    for (int row = 1; row <= rows; ++row) c_tbepti(tp, n, row, row);
    c_tbtclo(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
}

std::string name_of(c_table tp) {
    char name[512] = "";
    c_tbtnam(tp, name, sizeof name - 1);
    return name;
}

}  // namespace

TEST(CFitsNames, TheNameFollowsTheExtensionWhenAnEarlierOneIsDeleted) {
    testfiles::TempDir dir;
    const std::string x = dir.path + "/x.fits";
    for (int rows : {2, 3, 4}) add_extension(x, rows);
    c_table third = c_tbtopn((x + "[3]").c_str(), C_TBL_READ_WRITE, nullptr);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    EXPECT_EQ(name_of(third), x + "[3]");
    c_tbtdel((x + "[1]").c_str());
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();
    EXPECT_EQ(name_of(third), x + "[2]");
    EXPECT_EQ(c_tbpsta(third, C_TBL_NROWS), 4);
    c_tbtclo(third);
    EXPECT_EQ(c_iraferr(), 0) << c_iraferrmsg();
}
