// Reports, the error buffer, the callbacks, the failure signal and the default error handler.
#include "oqrel_test_support.h"
#include "qrel_internal.h"

using namespace oqrel_test;

namespace {

// Regression mode is decided at the first report of the process: make every report of this
// program carry the fixed time stamp.
const int regress_mode = setenv("QREL_REGRESS", "1", 1);

// Text is cut at a blank or comma where one is in reach, and the separator stays at the end of its
// line: 49 letters and a blank give 50, then 60. Without one the cut falls at 80, so 200 letters
// give 80, 80 and 40. Joining the lines must restore the text exactly.
TEST(QrelReports, LinesOfAtMostEightyCharacters) {
    struct Case {
        std::string text;
        std::vector<size_t> lengths;
    };
    std::string plain(200, 'x');
    std::string blank_at_50 = std::string(49, 'a') + " " + std::string(60, 'b');
    std::string blank_at_80 = std::string(79, 'a') + " " + std::string(10, 'b');
    std::string comma_at_79 = std::string(78, 'a') + "," + std::string(10, 'b');
    const Case cases[] = {
        {plain, {80, 80, 40}}, {blank_at_50, {50, 60}}, {blank_at_80, {80, 10}}, {comma_at_79, {79, 10}}, {"", {}},
        {"short", {5}},
    };
    // Each row holds 80 characters and the closing zero. The cases share the array, and resetting
    // count makes each start at the first row.
    static char lines[QREL_MSG_LINES][81];
    for (const Case& c : cases) {
        int count = 0;
        qrel_insert_msg(lines, &count, c.text.c_str());
        std::vector<size_t> got;
        std::string joined;
        for (int i = 0; i < count; ++i) {
            got.push_back(strlen(lines[i]));
            joined += lines[i];
        }
        EXPECT_EQ(c.lengths, got) << c.text;
        EXPECT_EQ(c.text, joined);
    }
}

TEST(QrelReports, BufferOverflowKeepsTwoThousandLinesAndANotice) {
    static char lines[QREL_MSG_LINES][81];
    int count = 0;
    for (int i = 0; i < 2100; ++i) qrel_insert_msg(lines, &count, ("line " + std::to_string(i)).c_str());
    EXPECT_EQ(2001, count);
    EXPECT_STREQ("line 1999", lines[1999]);
    EXPECT_STREQ("***** Error message buffer overflow. Messages will be truncated *****", lines[2000]);
}

TEST(QrelReports, BannerOnlyBeforeTheFirstPrintedReport) {
    // The banner is once per process: the reports run in a fresh run of this program.
    if (getenv("OQREL_FRESH_PROCESS")) {
        // This branch runs in the second process. The information report is below the level in
        // force, so it must print neither its text nor the banner.
        db_current = 1;
        qrel_report("qrel_interf", QREL_INFO, "not shown");
        qrel_report("qrel_interf", QREL_ERR, "first error %d", 1);
        qrel_report("qrel_interf", QREL_ERR, "second error");
        return;
    }
    std::string dir = make_temp_dir();
    // A new program run is needed because a fork would inherit a banner already printed by an
    // earlier test. The path names this process by number, since /proc/self would mean the shell's
    // side; the filter keeps the new run to this one test.
    int rc = run_shell("OQREL_FRESH_PROCESS=1 /proc/" + std::to_string(getpid()) +
                       "/exe --gtest_filter=QrelReports.BannerOnlyBeforeTheFirstPrintedReport > /dev/null 2> " + dir +
                       "/err");
    EXPECT_EQ(0, rc);
    EXPECT_EQ("QREL database access library, revision 1.0\n\nfirst error 1\nsecond error\n", read_file(dir + "/err"));
    run_shell("rm -rf " + shell_quote(dir));
}

// A header goes into the buffer when the query differs from that of the last buffered report.
// "continued" and "two" therefore share the first header, while returning from connection 3 to 2
// repeats the header of query 7.
TEST(QrelReports, HeadersPerQueryNumberAndRegressStamp) {
    ChildResult r = run_child([] {
        // Null destinations silence the printing, so standard error holds just what is drained
        // from the buffer at the end.
        qrel_set_report_destination(nullptr, nullptr);
        strcpy(context[2].module, "mod_a");
        context[2].query_number = 7;
        strcpy(context[3].module, "mod_b");
        context[3].query_number = 8;
        db_current = 2;
        qrel_report("qrel_interf", QREL_ERR, "one");
        qrel_report("dummy", QREL_ERR, "continued");
        qrel_report("qrel_interf", QREL_ERR, "two");
        db_current = 3;
        qrel_report("qrel_interf", QREL_ERR, "three");
        db_current = 2;
        qrel_report("qrel_interf", QREL_ERR, "four");
        qrel_report("qrel_interf", QREL_WARN, "a warning is not buffered");
        // With no current connection there is no context to buffer for, so this text must be
        // missing from the drained lines.
        db_current = -100;
        qrel_report("qrel_interf", QREL_ERR, "no connection: printed only");
        fputs(drain_messages().c_str(), stderr);
    });
    EXPECT_EQ(
        "-- Module: mod_a,     Query: 7,  <Regress TimeStamp>\none\ncontinued\ntwo\n"
        "-- Module: mod_b,     Query: 8,  <Regress TimeStamp>\nthree\n"
        "-- Module: mod_a,     Query: 7,  <Regress TimeStamp>\nfour\n",
        r.err);
}

// Suppression works while the report level is QREL_ERR; once the level is QREL_WARN the same kind
// of error is both printed and buffered, although suppression is still on.
TEST(QrelReports, SuppressionDropsErrorsOnlyAtTheErrorLevel) {
    ChildResult r = run_child([] {
        db_current = 1;
        context[1].query_number = 3;
        qrel_suppress(1);
        // The call returns the previous setting, here the 1 set just before.
        EXPECT_EQ(1, qrel_suppress(2));
        qrel_report("qrel_interf", QREL_ERR, "vanishes");
        fprintf(stderr, "[%s]", drain_messages().c_str());
        qrel_set_report_level(QREL_WARN);
        db_current = 1;  // setting the level first may leave no current connection
        qrel_report("qrel_interf", QREL_ERR, "kept");
        fprintf(stderr, "[%s]", drain_messages().c_str());
        // The failure signal does nothing while suppressed.
        fprintf(stderr, "[%d]", qrel_sig(-1));
    });
    // Status 0 shows that qrel_sig came back with -1 instead of entering the default handler,
    // which would have ended the child with 1.
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.err.find("[]")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("kept\n[")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("\nkept\n]")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("[-1]")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("vanishes")) << r.err;
}

// Changing the level is itself reported as information, so the switch to QREL_STAT leaves no line.
// A value outside the known levels, such as 7, is announced as QREL_UNKNOWN!!.
TEST(QrelReports, ReportLevelMessages) {
    ChildResult r = run_child([] {
        qrel_set_report_level(QREL_INFO);
        qrel_set_report_level(QREL_STAT);
        qrel_set_report_level(QREL_INFO);
        qrel_set_report_level(7);
    });
    EXPECT_NE(std::string::npos, r.err.find("report level set to QREL_INFO\n")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("QREL_STAT\n")) << "below the level of the time" << r.err;
    EXPECT_NE(std::string::npos, r.err.find("report level set to QREL_UNKNOWN!!\n")) << r.err;
}

// Runs in a child because the default handler ends the process. The reports print nothing
// themselves, so the exact comparison covers the handler's own output, with the buffered lines
// between its two messages, and proves that the line after qrel_sig is never reached.
TEST(QrelReports, DefaultErrorHandlerPrintsTheBufferAndExitsWithOne) {
    ChildResult r = run_child([] {
        qrel_set_report_destination(nullptr, nullptr);
        strcpy(context[1].module, "parttab_qry");
        context[1].query_number = 3;
        db_current = 1;
        qrel_report("qrel_syb_interf", QREL_ERR, "Syntax error encountered in this query:");
        qrel_report("dummy", QREL_ERR, " select nothing");
        qrel_sig(-1);  // no handler on the connection: the default one
        fputs("not reached\n", stderr);
    });
    std::string dashes(80, '-');
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\n" + dashes +
                  "\nQREL_DEFAULT_ERROR_HANDLER has been entered.\n\n"
                  "-- Module: parttab_qry,     Query: 3,  <Regress TimeStamp>\n"
                  "Syntax error encountered in this query:\n select nothing\n"
                  "\nQREL_DEFAULT_ERROR_HANDLER exiting. Program will be terminated due to DB error.\n" +
                  dashes + "\n\n",
              r.err);
}

// The first server error fixes the status: 2601 survives both the later 208 and the general error
// 20018. Severity 10 leaves it at 0, and an operating-system error number replaces what is there,
// so 20009 becomes 111.
TEST(QrelReports, MessageAndErrorCallbacksSetTheStatus) {
    ChildResult r = run_child([] {
        qrel_set_report_destination(nullptr, nullptr);
        // The handlers get a null handle in several calls, so the current connection tells them
        // whose status to set.
        db_current = 4;
        context[4].status = 0;
        qrel_msg_handler(nullptr, 5701, 1, 10, "Changed database context", "SRV", "", 0);
        fprintf(stderr, "a %d\n", context[4].status);
        qrel_msg_handler(nullptr, 2601, 1, 14, "duplicate key", "SRV", "", 1);
        qrel_msg_handler(nullptr, 208, 1, 16, "later error", "", "", 0);
        fprintf(stderr, "b %d\n", context[4].status);
        // The DB-Library error that follows a server message keeps the message's number.
        QrelDbHandle* live = reinterpret_cast<QrelDbHandle*>(&context[4]);
        // The address serves as a non-null handle, since a null one is reported as DBDEAD.
        qrel_error_handler(live, 16, 20018, -1, "General SQL Server error", "");
        fprintf(stderr, "c %d\n", context[4].status);
        // Cleared so that 20009 can be recorded; with 2601 still in place it would show nothing
        // about this call.
        context[4].status = 0;
        qrel_error_handler(nullptr, 9, 20009, 0, "Unable to connect", "");
        fprintf(stderr, "d %d\n", context[4].status);
        qrel_error_handler(live, 9, 20004, 111, "Read from server failed", "Connection refused");
        fprintf(stderr, "e %d\n", context[4].status);
        fputs(drain_messages().c_str(), stderr);
    });
    EXPECT_NE(std::string::npos, r.err.find("a 0\n"));
    EXPECT_NE(std::string::npos, r.err.find("b 2601\n"));
    EXPECT_NE(std::string::npos, r.err.find("c 2601\n"));
    EXPECT_NE(std::string::npos, r.err.find("d 20009\n"));
    EXPECT_NE(std::string::npos, r.err.find("e 111\n"));
    // The handler takes state before severity, but the text gives the level first: arguments 1 and
    // 14 print as Level 14, State 1.
    EXPECT_NE(std::string::npos,
              r.err.find("Msg 2601, Level 14, State 1\nServer 'SRV', \nLine 1\n     duplicate key\n"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Msg 5701")) << "severity 10 is information" << r.err;
    EXPECT_NE(std::string::npos, r.err.find("*** DBDEAD or dbproc is NULL ***\n     (20009) Unable to connect\n"));
    EXPECT_NE(std::string::npos, r.err.find("*** Operating-system error ***\n     (111) Connection refused\n"));
}

}  // namespace
