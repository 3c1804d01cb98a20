/*
 * Checks the message table and the calls that report through it as information, warning, error or
 * debug output. The reporting calls run in child processes, because an error exits and because the
 * warning flag, the handler and the remembered debug setting belong to the whole process and would
 * carry over into later tests. What the child wrote to its two streams and its exit status are
 * then compared in the parent.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mirnlib.h"
#include "test_support.h"

using testsupport::run_child;

TEST(Messages, TableHasEveryCodeAndText) {
    // A sample across the table, first and last included.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "Unrecognized error code"},
        {1, "Cannot open file"},
        {12, "Error in date format"},
        {21, "String too long for internal buffer"},
        {23, "Wrong number of arguments to task"},
        {24, "Number of widths does not match columns"},
        {25, "No throughput column found in table"},
        {26, "Recursive logical name translation"},
        {27, "No translation for logical name"},
        {30, "Match not found in throughput catalog"},
        {41, "No rows matched in database table"},
        {42, "MIRN task installation date"},
        {43, "Option name not recognized"},
        {44, "Could not parse option"},
        {47, "Syntax error in query format"},
        {64, "Invalid keyword value"},
    };
    for (const Case& c : cases) EXPECT_STREQ(error_msg[c.code], c.text) << c.code;
    // The sample above leaves gaps, so this pass makes sure that no code below the limit has a
    // null text.
    for (int code = 0; code < MIRN_NUM_MESSAGES; ++code) ASSERT_NE(error_msg[code], nullptr) << code;
}

TEST(Messages, ErrorPrintsItsLineAndExitsWithStatus1) {
    auto o = run_child([] { mirn_error(30, "%s", "crcomp.fits"); });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Match not found in throughput catalog (crcomp.fits)\n");
}

TEST(Messages, WarningSetsTheFlagAndGoesOn) {
    auto o = run_child([] {
        std::printf("flag=%d ", mirn_errorflag);
        // The call stands in its own statement because the order in which printf's arguments are
        // evaluated is unspecified, and the flag must be read after the warning.
        int r = mirn_warn(25, "%s", "t.fits");
        std::printf("r=%d flag=%d", r, mirn_errorflag);
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "flag=0 r=25 flag=1");
    EXPECT_EQ(o.err, "No throughput column found in table (t.fits)\n");
}

TEST(Messages, InformationLeavesTheFlag) {
    auto o = run_child([] {
        int r = mirn_info(9, "%d files", 3);
        std::printf("r=%d flag=%d", r, mirn_errorflag);
    });
    EXPECT_EQ(o.out, "r=9 flag=0");
    EXPECT_EQ(o.err, "Wrote file (3 files)\n");
}

TEST(Messages, CodeOutsideTheTableIsAnErrorWhateverTheSeverity) {
    // 65 is the first code past the table. The message then takes the heading of code 0 and shows
    // the number in place of the caller's detail, and the process exits with 1 even for a warning
    // or information.
    struct Case {
        std::function<void()> call;
        const char* want;
    } cases[] = {
        {[] { mirn_warn(65, "x"); }, "Unrecognized error code (65)\n"},
        {[] { mirn_info(-1, "x"); }, "Unrecognized error code (-1)\n"},
        {[] { mirn_error(100, "x"); }, "Unrecognized error code (100)\n"},
    };
    for (const Case& c : cases) {
        auto o = run_child(c.call);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.want);
    }
}

TEST(Messages, EmptyDetailAndLongDetail) {
    auto empty = run_child([] { mirn_warn(12, "%s", ""); });
    EXPECT_EQ(empty.err, "Error in date format ()\n");

    std::string detail(600, 'd');
    auto cut = run_child([&] { mirn_warn(12, "%s", detail.c_str()); });
    std::string heading = "Error in date format (";
    // A message holds at most 511 characters. The heading takes 22, so 489 of the 600 letters
    // remain and the closing ")\n" is lost.
    EXPECT_EQ(cut.err.size(), 511u);
    EXPECT_EQ(cut.err, heading + std::string(511 - heading.size(), 'd'));

    // A detail that just fits keeps its closing parenthesis and line end.
    std::string fits(511 - heading.size() - 2, 'f');
    auto whole = run_child([&] { mirn_warn(12, "%s", fits.c_str()); });
    EXPECT_EQ(whole.err, heading + fits + ")\n");
}

TEST(Messages, SinkReceivesSeverityAndText) {
    auto o = run_child([] {
        // Once a handler is set, the text goes to it and nothing reaches the error stream.
        // Severities arrive as 0 for information, 1 for warnings and 2 for errors. An error still
        // ends the process, but only after the handler has had its text, which is why the flag is
        // printed before that call.
        mirn_errhandler = [](int severity, const char* text) { std::printf("<%d:%s>", severity, text); };
        mirn_info(42, "%s", "i");
        mirn_warn(44, "%s", "w");
        mirn_message(0, "plain\n");
        std::printf("flag=%d", mirn_errorflag);
        mirn_error(43, "%s", "e");
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out,
              "<0:MIRN task installation date (i)\n><1:Could not parse option (w)\n><0:plain\n>flag=1"
              "<2:Option name not recognized (e)\n>");
}

TEST(Messages, MessageDeliversComposedText) {
    // The severity is passed as a number and the text goes out without heading or added line end.
    // Severity 1 acts like a warning and sets the flag; severity 2 exits with status 1.
    auto warn = run_child([] {
        int r = mirn_message(1, "as is\n");
        std::printf("r=%d flag=%d", r, mirn_errorflag);
    });
    EXPECT_EQ(warn.status, 0);
    EXPECT_EQ(warn.err, "as is\n");
    EXPECT_EQ(warn.out, "r=1 flag=1");
    auto error = run_child([] { mirn_message(2, "fatal\n"); });
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.err, "fatal\n");
}

TEST(Messages, DebugFollowsTheEnvironmentLookedUpOnce) {
    auto body = [] {
        mirn_debug("%s %d", "step", 1);
        unsetenv("MIRN_DEBUG");  // looked up once: later changes do not count
        mirn_debug("%s", "again");
        std::printf("flag=%d", mirn_errorflag);
    };
    // The variable must be removed before the first mirn_debug call, since that call settles the
    // answer for the rest of the process.
    auto unset = run_child([&] {
        unsetenv("MIRN_DEBUG");
        body();
    });
    EXPECT_EQ(unset.err, "");
    // Being set is what counts: an empty value turns debug output on just as "1" does.
    auto empty = run_child(body, {{"MIRN_DEBUG", ""}});
    EXPECT_EQ(empty.err, "-DEBUG- (step 1)\n-DEBUG- (again)\n");
    EXPECT_EQ(empty.out, "flag=0");
    auto set = run_child(body, {{"MIRN_DEBUG", "1"}});
    EXPECT_EQ(set.err, "-DEBUG- (step 1)\n-DEBUG- (again)\n");
}
