// A table file that cannot be created or opened: the message names the table as the caller gave it
// and the system's reason, for FITS tables created through c_tbtcre and for tables opened through
// c_tbtopn; the codes stay as they were (the FITS library's status, 1 for the open).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "c_tables.h"
#include "other_user.h"
#include "test_files.h"

namespace {

using Dir = testfiles::TempDir;

// The error of creating a FITS table of one int column under `name`, as "code: message".
std::string create_error(const std::string& name) {
    c_column col = nullptr;
    c_table tp = c_tbtopn(name.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef1(tp, &col, "N", "", "", C_TBL_TY_INT, 1);
    c_tbtcre(tp);
    const std::string error = std::to_string(c_iraferr()) + ": " + c_iraferrmsg();
    c_tbtclo(tp);
    return error;
}

std::string open_error(const std::string& name, int mode) {
    c_table tp = c_tbtopn(name.c_str(), mode, nullptr);
    const std::string error = std::to_string(c_iraferr()) + ": " + c_iraferrmsg();
    if (tp) c_tbtclo(tp);
    return error;
}

TEST(CFileMessages, FitsCreationNamesTheTableAndTheSystemsReason) {
    Dir dir;
    c_irafinit();
    std::filesystem::create_directory(dir.path + "/d.fits");
    std::filesystem::create_directory(dir.path + "/ro");
    ::chmod(dir.path.c_str(), 0755);
    ::chmod((dir.path + "/ro").c_str(), 0755);
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {dir.path + "/nodir/o.fits",
         "105: Cannot create FITS file (" + dir.path + "/nodir/o.fits): No such file or directory"},
        {dir.path + "/d.fits", "104: Cannot open FITS file (" + dir.path + "/d.fits): Is a directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(create_error(c.name), c.error);
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/nodir"));

    // A directory the caller may not write: as another user.
    const std::string denied = dir.path + "/ro/o.fits";
    const testusers::ChildReport r = testusers::as_other_user([&] { return create_error(denied); });
    if (r.status == testusers::kCannotSwitch) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "105: Cannot create FITS file (" + denied + "): Permission denied");
    EXPECT_FALSE(std::filesystem::exists(denied));
}

TEST(CFileMessages, OpenOfAMissingOrUnreadableTableNamesItAndTheReason) {
    Dir dir;
    c_irafinit();
    std::filesystem::create_directory(dir.path + "/d.tab");
    const std::string head = "1: tbtopn:  Table file does not exist or cannot be opened: ";
    const struct {
        std::string name;
        int mode;
        std::string error;
    } cases[] = {
        {dir.path + "/none.tab", C_TBL_READ_ONLY, head + dir.path + "/none.tab: No such file or directory"},
        {dir.path + "/none.fits", C_TBL_READ_ONLY, head + dir.path + "/none.fits: No such file or directory"},
        {dir.path + "/none.fits", C_TBL_READ_WRITE, head + dir.path + "/none.fits: No such file or directory"},
        {dir.path + "/d.tab", C_TBL_READ_WRITE, head + dir.path + "/d.tab: Is a directory"},
        {dir.path + "/no/t.txt", C_TBL_READ_ONLY, head + dir.path + "/no/t.txt: No such file or directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(open_error(c.name, c.mode), c.error) << c.mode;

    // A text table the caller may not read: as another user.
    const std::string secret = dir.path + "/secret.txt";
    testfiles::write_file(secret, "1 2\n");
    ::chmod(secret.c_str(), 0600);
    ::chmod(dir.path.c_str(), 0755);
    const testusers::ChildReport r = testusers::as_other_user([&] { return open_error(secret, C_TBL_READ_ONLY); });
    if (r.status == testusers::kCannotSwitch) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(r.text, head + secret + ": Permission denied");
}

}  // namespace
