// Deadlock retry with its pause and log rows; query statistics.
#include "oqrel_test_support.h"
#include "qrel_embedded.h"
#include "qrel_internal.h"

#include <algorithm>
#include <regex>
#include <sched.h>

using namespace oqrel_test;

namespace {

// Makes the embedded driver report deadlocks on chosen statements and checks how often a query is
// sent again, how long it waits and what is logged in qrel_deadlock. A test injects a number of
// deadlocks, runs a query, then compares the result, the pause counter and the log. The pause
// function is replaced by one that only counts, so no test really waits; pauses is reset for each
// test. Query statistics and the cutting of host names are tested at the end, in separate
// processes.
int pauses = 0;
int last_pause = 0;
void count_pause(int seconds) {
    ++pauses;
    last_pause = seconds;
}

class Deadlock : public EmbeddedDb {
protected:
    // The base set-up comes first because the log table is created in the database it makes.
    void SetUp() override {
        EmbeddedDb::SetUp();
        sqlite(
            "create table qrel_deadlock (date_time varchar(30), module varchar(100), cmd int, relname varchar(30),"
            " dbuser varchar(30), node varchar(30), dead_retry int);");
        pauses = 0;
        qrel_set_deadlock_sleep(count_pause);
    }
    // A count of 0 clears injections that a failed test left unused, at both points, so that they
    // cannot hit the next test.
    void TearDown() override {
        qrel_embedded_inject_deadlock(0, QREL_DEADLOCK_AT_EXEC, "where id = 2");
        qrel_embedded_inject_deadlock(0, QREL_DEADLOCK_AT_FETCH, "where id = 2");
        qrel_set_deadlock_sleep(nullptr);
        EmbeddedDb::TearDown();
    }
    // Gives the id fetched, which is 2, or else the fetch's own result, 1 or -1; the values cannot
    // be confused. The 4 passed to open_query is the command number that appears in the log rows.
    int run_select(int conn = 1) {
        open_query(conn, "select id from t where id = 2", 4);
        int id = 0;
        qrel_bind_int(conn, "id", &id);
        int r = oqrel_get_exec(conn);
        int result = r == 0 ? id : r;
        qrel_close_query(conn);
        return result;
    }
    // Date, user and node are left out because they differ from run to run.
    std::string log() { return sqlite("select module, cmd, relname, dead_retry from qrel_deadlock order by rowid;"); }
};

TEST_F(Deadlock, RetriedTwiceThenGivenUp) {
    connect();
    qrel_embedded_inject_deadlock(2, QREL_DEADLOCK_AT_EXEC, "where id = 2");
    // Two deadlocks use up both retries and the third attempt succeeds. Each deadlock writes a row
    // with the number of retries made so far, 0 and then 1.
    EXPECT_EQ(2, run_select());  // the row after two waits
    EXPECT_EQ(2, pauses);
    EXPECT_EQ(10, last_pause);
    EXPECT_EQ("test|4|UNKNOWN|0\ntest|4|UNKNOWN|1\n", log());

    // A third deadlock finds no retry left: two more pauses make four in all, and the last row,
    // with dead_retry 2, is logged without a pause after it.
    qrel_embedded_inject_deadlock(3, QREL_DEADLOCK_AT_EXEC, "where id = 2");
    drain_messages();
    EXPECT_EQ(-1, run_select());
    EXPECT_EQ(4, pauses);
    // The status is still readable after run_select has closed the query.
    EXPECT_EQ(1205, qrel_get_status(1));
    EXPECT_NE(std::string::npos, drain_text().find("Query retries for deadlock all failed"));
    EXPECT_EQ("test|4|UNKNOWN|0\ntest|4|UNKNOWN|1\ntest|4|UNKNOWN|0\ntest|4|UNKNOWN|1\ntest|4|UNKNOWN|2\n", log());
    std::string row = sqlite("select date_time, dbuser, node from qrel_deadlock limit 1;");
    char user[64];
    qrel_get_username(user);
    EXPECT_NE(std::string::npos, row.find(std::string("|") + user + "|")) << row;
}

TEST_F(Deadlock, BeforeTheFirstRowIsRetriedAfterRowsIsNot) {
    connect();
    // The deadlock comes at the fetch, before a row has been handed over, so sending the query
    // again cannot repeat rows.
    qrel_embedded_inject_deadlock(1, QREL_DEADLOCK_AT_FETCH, "where id = 2");
    EXPECT_EQ(2, run_select());
    EXPECT_EQ(1, pauses);
    EXPECT_EQ("test|4|UNKNOWN|0\n", log());
}

TEST_F(Deadlock, AProcedureCallIsSentAgainWithItsParameters) {
    sqlite(
        "create table qrel_procedure (name text primary key, body text not null);\n"
        "insert into qrel_procedure values ('name_of', 'select name from t where id = @id "
        " update qrel_output set value = @id * 10 where name = ''@n''');\n");
    connect();
    // The fragment matches the select inside the procedure's body, not the call, which holds no
    // such text.
    qrel_embedded_inject_deadlock(1, QREL_DEADLOCK_AT_FETCH, "where id = ");
    ASSERT_EQ(0, qrel_query_setup(1, "test", 5));
    ASSERT_EQ(0, qrel_stored_command(1, "name_of"));
    ASSERT_EQ(0, qrel_int_param(1, "id", 2));
    // Starting from 7 shows that n is really written. The procedure sets it to @id * 10, so the
    // parameter 2 must have survived the second sending to give 20. It is checked after the fetch
    // that reports the end of the rows.
    int n = 7;
    char name[31] = "";
    ASSERT_EQ(0, qrel_int_ret_param(1, "n", &n));
    qrel_bind_string(1, "name", name, sizeof name);
    EXPECT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(1, pauses);
    EXPECT_STREQ("Beta  two", name);
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(20, n);
    EXPECT_EQ(0, qrel_close_query(1));
    EXPECT_EQ("test|5|UNKNOWN|0\n", log());
}

TEST_F(Deadlock, NotRetriedInsideATransaction) {
    connect();
    open_query(1, "begin tran");
    EXPECT_EQ(1, oqrel_get_exec(1));
    qrel_close_query(1);
    qrel_embedded_inject_deadlock(1, QREL_DEADLOCK_AT_EXEC, "where id = 2");
    drain_messages();
    EXPECT_EQ(-1, run_select());
    // Inside a transaction the deadlock is logged with retry 0, but there is neither a pause nor a
    // second attempt.
    EXPECT_EQ(0, pauses);
    std::string text = drain_text();
    EXPECT_NE(std::string::npos,
              text.find("Database deadlock encountered in transaction. QREL cannot retry the query."));
    EXPECT_NE(std::string::npos, text.find("Query execution terminated."));
    EXPECT_EQ("test|4|UNKNOWN|0\n", log());
    // No commit or rollback was sent, so the depth is put back by hand before the fixture is taken
    // down.
    qrel_connection[1].transaction_depth = 0;
}

TEST_F(Deadlock, WithoutTheLogTableTheSameDecisions) {
    sqlite("drop table qrel_deadlock;");
    connect(3);  // another connection than the one checked last
    qrel_embedded_inject_deadlock(1, QREL_DEADLOCK_AT_EXEC, "where id = 2");
    drain_messages();
    EXPECT_EQ(2, run_select(3));
    EXPECT_EQ(1, pauses);
    std::string text = drain_text();
    EXPECT_NE(std::string::npos, text.find("Msg 1205"));
    // A missing log table must not stop the retry or add a message of its own.
    EXPECT_EQ(std::string::npos, text.find("qrel_deadlock table"));
}

TEST_F(Deadlock, StatisticsFile) {
    // The statistics decision is taken once per process: each case runs in a fresh run of this
    // program with its own environment.
    if (const char* mode = getenv("OQREL_FRESH_PROCESS")) {
        // This branch runs in the processes started by fresh below, which do the work and leave
        // the checks to the parent.
        if (std::string(mode) == "queries") {
            connect();
            EXPECT_EQ(2, run_select());
            open_query(1, "select nosuch from t", 5);
            oqrel_get_exec(1);
            qrel_close_query(1);
        } else {
            qrel_perf_rpt(1, 0.5);
        }
        return;
    }
    std::string stats = root + "/stats.txt";
    // The program is started through /proc with this process's number, since /proc/self would mean
    // the shell's own process. The filter selects this same test, and stderr goes to a file that
    // the later cases read.
    auto fresh = [&](const std::string& mode, const std::string& env) {
        return run_shell("OQREL_FRESH_PROCESS=" + mode + " " + env + " /proc/" + std::to_string(getpid()) +
                         "/exe --gtest_filter=Deadlock.StatisticsFile > /dev/null 2> " + root + "/err");
    };
    EXPECT_EQ(0, fresh("queries", "QREL_STAT_ON=true QREL_STAT_OUT=" + stats));
    std::istringstream lines(read_file(stats));
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ("date-time/image/module/cmd#/wall/rec/hash/err/stored", header);
    // The three groups are the command number, the record count and the error flag.
    std::regex line(
        "@@\\t[0-3][0-9]-[A-Z][a-z]{2}-[0-9]{4}\\t[0-9:]{8}\\tUNKNOWN\\ttest\\t([0-9]+)\\t *[0-9]+\\.[0-9]{3}"
        "\\t(-?[0-9]+)\\t0\\t([01])\\t0");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, line)) << first;
    EXPECT_EQ("4", m[1].str());
    EXPECT_EQ("1", m[2].str());
    EXPECT_EQ("0", m[3].str());
    ASSERT_TRUE(std::regex_match(second, m, line)) << second;
    EXPECT_EQ("5", m[1].str());
    EXPECT_EQ("1", m[3].str());  // the failed query has err 1

    // A second run truncates the file first.
    EXPECT_EQ(0, fresh("queries", "QREL_STAT_ON=t QREL_STAT_OUT=" + stats));
    std::string again = read_file(stats);
    // A header and two queries make three lines; appending to the old file would give six.
    EXPECT_EQ(3, std::count(again.begin(), again.end(), '\n'));

    // The value "yes" does not turn statistics on, so the output file is not even created.
    EXPECT_EQ(0, fresh("report", "QREL_STAT_ON=yes QREL_STAT_OUT=" + stats + ".off"));
    EXPECT_NE(0, access((stats + ".off").c_str(), F_OK));
    EXPECT_EQ(0, fresh("report", "QREL_STAT_ON=T"));
    EXPECT_EQ(
        "QREL_STAT_OUT not defined, even though QREL_STAT_ON is.\n"
        "Query performance statistics will NOT be collected.\n",
        read_file(root + "/err"));
    EXPECT_EQ(0, fresh("report", "QREL_STAT_ON=True QREL_STAT_OUT=" + root + "/no/such/dir/stats"));
    EXPECT_EQ("Failed to open query performance statistics file " + root +
                  "/no/such/dir/stats\n"
                  "Query performance statistics will NOT be collected.\n",
              read_file(root + "/err"));
}

}  // namespace

TEST(DeadlockNode, LongHostNamesAreCutTo15Characters) {
    // In a child with a host name of its own (a UTS namespace); skipped where that is not allowed.
    for (const char* name : {"short", "fifteen-chars-x", "a-host-name-of-thirty-chars-xx"}) {
        // The child exits with 77 when it may not have its own host name, which the parent turns
        // into a skip.
        ChildResult r = run_child([name] {
            if (unshare(CLONE_NEWUTS) != 0 || sethostname(name, strlen(name)) != 0) _exit(77);
            char node[17];
            // The filler shows that byte 15 is really set to zero: the 30-character name must give
            // the 15 characters "a-host-name-of-" and then the end byte.
            memset(node, 'z', sizeof node);
            qrel_get_nodename(node, 15);
            fprintf(stderr, "%s|%d", node, node[15]);
            fflush(stderr);
            _exit(0);
        });
        if (r.status == 77) GTEST_SKIP() << "no UTS namespace here";
        ASSERT_EQ(0, r.status);
        EXPECT_EQ(std::string(name).substr(0, 15) + "|0", r.err);
    }
}
