// A row or column selector that fails: one message, given through the library's error (code 1),
// with no line end of its own, and nothing printed on standard error by the library.
#include <gtest/gtest.h>

#include <string>

#include "c_tables.h"
#include "test_files.h"

namespace {

// Builds a small table with columns A and V and closes it, then reopens it once for each bad
// selector appended to its file name. Each open runs with standard error captured, and the
// library's error state is read straight afterwards and compared with the expected code and
// message start.
TEST(CSelectorMessages, OneMessageThroughTheErrorAndNothingOnStandardError) {
    testfiles::TempDir dir;
    c_irafinit();
    const std::string name = dir.path + "/s.tab";
    c_column col = nullptr;
    c_table tp = c_tbtopn(name.c_str(), C_TBL_NEW_FILE, nullptr);
    c_tbcdef1(tp, &col, "A", "", "", C_TBL_TY_INT, 1);
    c_tbcdef1(tp, &col, "V", "", "", C_TBL_TY_DOUBLE, 3);
    c_tbtcre(tp);
    // The second define replaced the handle in col, so this writes to V, and row 1 exists for the
    // selectors to act on.
    c_tbepti(tp, col, 1, 1);
    c_tbtclo(tp);
    ASSERT_EQ(c_iraferr(), 0) << c_iraferrmsg();

    // 70 + 5 + 70 = 145 characters: valid syntax, so only the nesting depth can make it fail.
    const std::string deep = std::string(70, '(') + "a = 1" + std::string(70, ')');
    const struct {
        std::string selector;
        std::string message;  // the start of the message
    } cases[] = {
        {"[r:a = ]", "Error in table row selector, syntax error. Last read: a = "},
        {"[r:a = 1, 2]", "Error in table row selector, syntax error. Last read: a = 1, 2"},
        {"[r:nosuch = 1]", "Error in table row selector, column not found. Last read: nosuch = 1"},
        {"[r:a = 'x]", "Error in table row selector, trailing quote not found. Last read: a = 'x"},
        {"[r:" + deep + "]", "Error in table row selector, expression nested too deep. Last read: "},
        {"[c:v(1:]", "Syntax error in array section"},
        {"[c:@" + dir.path + "/none.lis]", "Cannot open file (" + dir.path + "/none.lis)"},
        {"[r:a = 1][r:a = 2]", "Unrecognized selector (" + name + "[r:a = 1][r:a = 2])"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        c_table t = c_tbtopn((name + c.selector).c_str(), C_TBL_READ_ONLY, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c_iraferr(), 1) << c.selector;
        const std::string message = c_iraferrmsg();
        // Only the leading part is compared; a message shorter than expected still fails, since
        // substr stops at its end.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.selector << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.selector << ": " << message;
        EXPECT_EQ(err, "") << c.selector;
        // Closing comes last because a successful call clears the error state read above.
        if (t) c_tbtclo(t);
    }
}

}  // namespace
