// The fetch step over batches, status and alternate status, record counts, close.
#include "oqrel_test_support.h"
#include "other_user.h"
#include "qrel_internal.h"

using namespace oqrel_test;

namespace {

class Exec : public EmbeddedDb {};

TEST_F(Exec, BatchesWithSeveralResultSets) {
    connect();
    // An insert (no rows), then a select: the first call passes the insert and gives a row.
    open_query(1, "insert into t (id, name) values (4, 'delta') select id from t where id >= 3 order by id");
    int id = 0;
    qrel_bind_int(1, "id", &id);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(3, id);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(4, id);
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(2, qrel_record_count(1));
    qrel_close_query(1);

    // Two selects with the same column: the bind serves both result sets.
    open_query(1, "select id from t where id = 1; select id from t where id = 2 select id from t where id = 99");
    qrel_bind_int(1, "id", &id);
    std::vector<int> ids;
    while (oqrel_get_exec(1) == 0) ids.push_back(id);
    EXPECT_EQ((std::vector<int>{1, 2}), ids);
    qrel_close_query(1);

    // A select without rows gives 1 at once, and again.
    open_query(1, "select id from t where id = 99");
    qrel_bind_int(1, "id", &id);
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(0, qrel_current_record_count(1));
    qrel_close_query(1);
}

TEST_F(Exec, FailuresCarryServerNumbersAndStatus) {
    sqlite("create unique index t_id on t (id);");
    connect();
    struct Case {
        const char* text;
        int status, alternate;
        const char* message;
    };
    const Case cases[] = {
        {"insert into t (id) values (1)", 2601, QREL_DUPLICATE_KEY, "Msg 2601, Level 14"},
        {"select nosuch from t", 207, -1, "Invalid column name 'nosuch'"},
        {"select id from nosuch", 208, -1, "Invalid object name 'nosuch'"},
        {"select id frm t", 102, -1, "Incorrect syntax near"},
        // A failing statement after a good one is a failure too, not the end of the results.
        {"insert into t (id) values (50) insert into t (id) values (1)", 2601, QREL_DUPLICATE_KEY,
         "Attempt to insert duplicate key row"},
    };
    for (const Case& c : cases) {
        open_query(1, c.text);
        drain_messages();
        int r = oqrel_get_exec(1);
        while (r == 0) r = oqrel_get_exec(1);
        EXPECT_EQ(-1, r) << c.text;
        EXPECT_EQ(c.status, qrel_get_status(1)) << c.text;
        EXPECT_EQ(c.alternate, oqrel_get_status(1)) << c.text;
        std::string text = drain_text();
        EXPECT_NE(std::string::npos, text.find(c.message)) << c.text << "\n" << text;
        qrel_close_query(1);
    }
    open_query(1, "select id frm t");
    drain_messages();
    oqrel_get_exec(1);
    std::string text = drain_messages();
    EXPECT_NE(std::string::npos, text.find("Syntax error encountered in this query:\n select id frm t\n")) << text;
    qrel_close_query(1);
    // After a clean query the status is back to 0.
    open_query(1, "update t set name = 'x' where id = 2");
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(0, oqrel_get_status(1));
    EXPECT_EQ(1, qrel_record_count(1));  // asked from the server: @@rowcount
    qrel_close_query(1);
    EXPECT_EQ(0, qrel_set_alternate_status(1, 5));
    EXPECT_EQ(5, qrel_get_alternate_status(1));
}

TEST_F(Exec, DefaultHandlerEndsTheProcessOnAFailedQuery) {
    ChildResult r = run_child([this] {
        oqrel_setup(1, QREL_OPT_EMPTY_PASSWORD, "");
        oqrel_connect(1, QREL_SYBASE, server, database, nullptr);
        qrel_query_setup(1, "child", 9);
        qrel_query(1, "select nosuch from t");
        oqrel_get_exec(1);
        fputs("not reached\n", stderr);
    });
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos,
              r.err.find("QREL_DEFAULT_ERROR_HANDLER has been entered.\n\n-- Module: child,     Query: 9,"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Invalid column name 'nosuch'")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Syntax error encountered in this query:\n select nosuch from t\n"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("not reached"));
}

TEST_F(Exec, CancelDiscardsPendingRows) {
    connect();
    open_query(1, "select id from t order by id");
    int id = 0;
    qrel_bind_int(1, "id", &id);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(0, qrel_cancel(1));
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(0, qrel_close_query(1));
    // The connection is usable afterwards.
    open_query(1, "select count(*) as n from t");
    qrel_bind_int(1, "n", &id);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(3, id);
    qrel_close_query(1);
}

TEST_F(Exec, TemporaryTablesBelongToTheirConnection) {
    connect(1);
    connect(2);
    open_query(1, "select id, name into #mine from t where id < 3");
    EXPECT_EQ(1, oqrel_get_exec(1));
    EXPECT_EQ(2, qrel_record_count(1));
    qrel_close_query(1);
    open_query(2, "select count(*) as n from #mine");
    drain_messages();
    EXPECT_EQ(-1, oqrel_get_exec(2));
    EXPECT_NE(std::string::npos, drain_text().find("Invalid object name '#mine'"));
    qrel_close_query(2);
    open_query(1, "create unique nonclustered index i on #mine(id) select count(*) as n from #mine drop table #mine");
    int n = 0;
    qrel_bind_int(1, "n", &n);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(2, n);
    EXPECT_EQ(1, oqrel_get_exec(1));
    qrel_close_query(1);
    // Nothing of it reached the database file.
    EXPECT_EQ("t\n", sqlite("select name from sqlite_master where type = 'table';"));
}

TEST_F(Exec, DateLiteralsCompareAsDates) {
    connect();
    struct Case {
        const char* condition;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"born < \"Sep 9 2000\"", {1}},
        {"born < \"Sep 9 2000 09:05:00 am\"", {1}},
        {"born <= 'Sep 9 2000 9:05:00AM'", {1, 2}},
        {"born > \"Apr 1 2000 12:00:00 pm\"", {2}},
        {"born = \"Apr 1 2000 12:00:00:000PM\"", {1}},
        {"born between 'Jan 1 2000' and 'Dec 31 2000'", {1, 2}},
        {"\"Jan 1 2001\" > born", {1, 2}},
        {"name like 'A%'", {1}},
        {"name like 'a%'", {}},  // like is case-sensitive
    };
    for (const Case& c : cases) {
        open_query(1, std::string("select id from t where ") + c.condition + " order by id");
        int id;
        qrel_bind_int(1, "id", &id);
        std::vector<int> ids;
        while (oqrel_get_exec(1) == 0) ids.push_back(id);
        EXPECT_EQ(c.ids, ids) << c.condition;
        qrel_close_query(1);
    }
    // A string that is not compared is kept as written.
    open_query(1, "insert into t (id, name) values (8, \"Jan 1 2000\")");
    oqrel_get_exec(1);
    qrel_close_query(1);
    EXPECT_EQ("Jan 1 2000\n", sqlite("select name from t where id = 8;"));
}

// A database file the user may read but not write: reads pass, a write is refused.  Root may write
// any file, so as root the check runs in a child that has dropped to another user.
TEST_F(Exec, DatabaseFilePermissionsAreTheAccess) {
    chmod(db_path.c_str(), 0444);
    chmod(root.c_str(), 0755);  // the other user must reach the file
    // What went wrong, one line each ("" when nothing did; "skip: why" when it cannot be checked).
    const auto check = [&]() -> std::string {
        if (access(db_path.c_str(), W_OK) == 0) return "skip: running with rights over every file";
        oqrel_setup(1, QREL_OPT_EMPTY_PASSWORD, "");
        if (oqrel_connect(1, QREL_SYBASE, server, database, returning_handler) != 0)
            return "the connection failed: " + drain_text();
        std::string wrong;
        int n = 0;
        if (qrel_query_setup(1, "test", 1) != 0 || qrel_query(1, "select count(*) as n from t") != 0 ||
            qrel_bind_int(1, "n", &n) != 0 || oqrel_get_exec(1) != 0)
            wrong += "the read failed: " + drain_text() + "\n";
        else if (n != 3) wrong += "the read counted " + std::to_string(n) + " rows, not 3\n";
        qrel_close_query(1);
        qrel_query_setup(1, "test", 2);
        qrel_query(1, "delete from t");
        drain_messages();
        if (oqrel_get_exec(1) != -1) {
            wrong += "the delete was not refused\n";
        } else {
            const std::string refusal = drain_text();
            if (refusal.find("Permission denied") == std::string::npos)
                wrong += "the refusal does not say \"Permission denied\": " + refusal + "\n";
        }
        qrel_close_query(1);
        qrel_disconnect_dbms(1);
        return wrong;
    };
    std::string wrong;
    if (geteuid() == 0) {
        const testusers::ChildReport child = testusers::as_other_user(check);
        if (child.status == testusers::kCannotSwitch) GTEST_SKIP() << "cannot switch to uid 65534 here";
        ASSERT_EQ(0, child.status) << child.text;
        wrong = child.text;
    } else {
        wrong = check();
    }
    if (wrong.starts_with("skip: ")) GTEST_SKIP() << wrong.substr(6);
    EXPECT_EQ("", wrong);
}

}  // namespace
