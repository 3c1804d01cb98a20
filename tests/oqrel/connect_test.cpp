// Logins, password files, server and database names, text size.
#include "oqrel_test_support.h"
#include "qrel_internal.h"
#include "other_user.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace oqrel_test;

namespace {

// Logs in to the embedded driver on various connection slots and checks the return codes, the slot
// states and the collected messages. Failing logins use returning_handler so that control comes
// back to the test, except in the last test, where the process is expected to exit. Messages
// gather until drained, so they are drained before a step whose text is examined. Environment
// settings, report destination and level are shared by the whole process, which is why tests unset
// or restore them or work in a child process.
class Connect : public EmbeddedDb {};

TEST_F(Connect, FetchesRowsOfASimpleSelect) {
    connect();
    open_query(1, "select id, name from t order by id");
    int id = 0;
    char name[31];
    ASSERT_EQ(0, qrel_bind_int(1, "id", &id));
    ASSERT_EQ(0, qrel_bind_string(1, "name", name, sizeof name));
    std::vector<std::pair<int, std::string>> rows;
    int r;
    while ((r = oqrel_get_exec(1)) == 0) rows.emplace_back(id, name);
    EXPECT_EQ(1, r);
    EXPECT_EQ(1, oqrel_get_exec(1));  // again after the end
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(std::make_pair(1, std::string("Alpha")), rows[0]);
    EXPECT_EQ(std::make_pair(2, std::string("Beta  two")), rows[1]);
    EXPECT_EQ(0, qrel_close_query(1));
    EXPECT_EQ(0, qrel_close_query(1));  // closing twice does nothing
}

TEST_F(Connect, SlotNumbersAndStates) {
    // Slot numbers on both sides of the table give -1, which is distinct from the state of a free
    // slot.
    EXPECT_EQ(-1, qrel_connected(11));
    EXPECT_EQ(-1, qrel_connected(-1));
    EXPECT_EQ(QREL_SLOT_FREE, qrel_connected(2));
    EXPECT_EQ(-1, oqrel_connect(11, QREL_SYBASE, server, database, returning_handler));
    connect(2);
    EXPECT_EQ(QREL_SLOT_IN_USE, qrel_connected(2));
    EXPECT_EQ(1, qrel_is_demand_connection(2));
    drain_messages();
    // A second login on a slot in use is refused and must leave the first connection as it was.
    EXPECT_EQ(-1, oqrel_connect(2, QREL_SYBASE, server, database, returning_handler));
    EXPECT_NE(std::string::npos, drain_text().find("connection already exists"));
    EXPECT_EQ(QREL_SLOT_IN_USE, qrel_connected(2));
    EXPECT_EQ(0, qrel_disconnect_dbms(2));
    EXPECT_EQ(QREL_SLOT_FREE, qrel_connected(2));
    EXPECT_EQ(0, qrel_is_demand_connection(2));
    // Option calls with numbers outside the table change nothing and do not fail.
    EXPECT_EQ(42, oqrel_setup(42, QREL_OPT_USER, "nobody"));
    EXPECT_EQ(0, qrel_is_demand_connection(42));
}

TEST_F(Connect, UnknownServerOrDatabaseFailsThroughTheCallbacks) {
    // Each entry of messages is a fragment that must occur somewhere in the collected text; their
    // order is not checked.
    struct Case {
        const char *server, *database;
        std::vector<std::string> messages;
    };
    // The messages name the directory or file looked for and the setting that gives it.
    const std::string from = "(server directories are in " + root + "/, from QREL_EMBEDDED_ROOT)";
    // Two things that exist under a database file's name but cannot serve as one: a directory and
    // a file of plain text.
    mkdir((server_dir + "/dir.db").c_str(), 0755);
    run_shell("echo 'not a database file at all, just some text to fill a page' > " +
              shell_quote(server_dir + "/notdb.db"));
    // Names are lower-cased before the lookup, so NOSUCH is sought as nosuch/. A name with a path
    // in it is refused as a name, even when the path would lead back to the real database, as
    // ../testsrv/testdb does.
    const Case cases[] = {
        {"NOSUCH",
         database,
         {"*** DBDEAD or dbproc is NULL ***",
          "(20009) Unable to connect: server is unavailable or does not exist: no server directory " + root +
              "/nosuch/ " + from,
          "Couldn't connect with server <NOSUCH>"}},
        {server,
         "nosuchdb",
         {"Msg 911, Level 11", "Attempt to locate entry in sysdatabases for database 'nosuchdb'",
          "Looked for: no database file " + server_dir + "/nosuchdb.db " + from + ".",
          "Cannot access database <nosuchdb> on server <TESTSRV>"}},
        {server, "dir", {"Looked for: " + server_dir + "/dir.db is not a regular file."}},
        {server, "notdb", {"Looked for: " + server_dir + "/notdb.db cannot be used as a database: "}},
        {server,
         "../testsrv/testdb",
         {"Looked for: '../testsrv/testdb' is not a database name",
          "Cannot access database <../testsrv/testdb> on server <TESTSRV>"}},
        {"../TESTSRV",
         database,
         {"server is unavailable or does not exist: '../testsrv' is not a server name",
          "Couldn't connect with server <../TESTSRV>"}},
    };
    for (const Case& c : cases) {
        // An empty password on the slot lets the login get as far as the server and database
        // checks without a password file.
        oqrel_setup(3, QREL_OPT_EMPTY_PASSWORD, "");
        drain_messages();
        EXPECT_EQ(-1, oqrel_connect(3, QREL_SYBASE, c.server, c.database, returning_handler)) << c.database;
        std::string text = drain_text();
        for (const std::string& m : c.messages) EXPECT_NE(std::string::npos, text.find(m)) << m << "\n" << text;
        EXPECT_NE(std::string::npos, text.find("Unable to QREL connect to:")) << text;
        // A failed login has to give the slot back; the next case logs in on slot 3 again.
        EXPECT_EQ(QREL_SLOT_FREE, qrel_connected(3));
    }
}

// A server directory or database file the user may not read is said to be unreadable, with the
// system's reason, not reported as missing.
TEST_F(Connect, UnreadableServerDirectoryOrDatabaseIsSaidToBeUnreadable) {
    // The text must hold expected and must not hold not_expected, the wording used for something
    // missing.
    struct Case {
        mode_t root_mode, server_mode;
        std::string expected, not_expected;
    };
    // With 0700 on the server directory another user can reach the directory but not the file in
    // it. With 0700 on the root even the server directory is out of reach, so the message names
    // the directory instead.
    const Case cases[] = {
        {0755, 0700, "Looked for: database file " + db_path + " cannot be read: Permission denied.",
         "no database file"},
        {0700, 0755,
         "server is unavailable or does not exist: server directory " + server_dir +
             "/ cannot be read: Permission denied",
         "no server directory"},
    };
    for (const Case& c : cases) {
        chmod(root.c_str(), c.root_mode);
        chmod(server_dir.c_str(), c.server_mode);
        // The owner would pass these modes, so the login is tried as another user. Its result and
        // messages come back as one string and are checked here.
        const testusers::ChildReport r = testusers::as_other_user([] {
            oqrel_setup(3, QREL_OPT_EMPTY_PASSWORD, "");
            const int result = oqrel_connect(3, QREL_SYBASE, server, database, returning_handler);
            return "result " + std::to_string(result) + "\n" + drain_text();
        });
        if (r.status == testusers::kCannotSwitch) GTEST_SKIP() << "cannot run as another user";
        EXPECT_NE(std::string::npos, r.text.find("result -1\n")) << r.text;
        EXPECT_NE(std::string::npos, r.text.find(c.expected)) << r.text;
        EXPECT_EQ(std::string::npos, r.text.find(c.not_expected)) << r.text;
    }
    chmod(root.c_str(), 0700);
    chmod(server_dir.c_str(), 0755);
}

// Without QREL_EMBEDDED_ROOT the server directories are db/ of the data root: the message says so,
// and names the setting to use when neither is set.
TEST_F(Connect, MissingServerDirectoryNamesTheDataRootSetting) {
    // QREL_EMBEDDED_ROOT has to be absent, or it would be the setting named in the message.
    unsetenv("QREL_EMBEDDED_ROOT");
    struct Case {
        const char* mirn_root;
        std::string expected;
    };
    // The first two cases look for two parts of the same message, with MIRN_ROOT unset. In the
    // third the string "set" is only a marker: any non-null value makes the loop use root as
    // MIRN_ROOT.
    const Case cases[] = {
        {nullptr, "db/mirnx/ (server directories are in "},
        {nullptr, "db/, db/ of the default data root: set MIRN_ROOT or QREL_EMBEDDED_ROOT)"},
        {"set", "no server directory " + root + "/db/mirnx/ (server directories are in " + root +
                    "/db/, db/ of the data root MIRN_ROOT)"},
    };
    for (const Case& c : cases) {
        // In a child: the failed login leaves process-wide report state behind.
        const std::string mirn_root = c.mirn_root ? root : "";
        // The child changes its own copy of the environment and reports through stderr, which
        // run_child hands back in err.
        ChildResult r = run_child([&mirn_root] {
            if (!mirn_root.empty()) setenv("MIRN_ROOT", mirn_root.c_str(), 1);
            else unsetenv("MIRN_ROOT");
            oqrel_setup(3, QREL_OPT_EMPTY_PASSWORD, "");
            int result = oqrel_connect(3, QREL_SYBASE, "MIRNX", database, returning_handler);
            fprintf(stderr, "result %d\n%s", result, drain_text().c_str());
        });
        EXPECT_NE(std::string::npos, r.err.find("result -1\n")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.expected)) << r.err;
    }
}

TEST_F(Connect, DatabaseNamesTranslateThroughTheEnvironment) {
    // The id 99 is not among the rows of the usual table t, so reading it proves that the other
    // database was opened. The file name is lower case while the variable says OtherDB, so the
    // translated name is lower-cased too.
    sqlite_shell(server_dir + "/otherdb.db", "create table t (id int); insert into t values (99);");
    setenv("TESTDB", "OtherDB", 1);  // the upper-case spelling of the name given
    connect();
    // The name is translated during login, so the variable can go once connect has returned.
    unsetenv("TESTDB");
    open_query(1, "select id from t");
    int id = 0;
    qrel_bind_int(1, "id", &id);
    ASSERT_EQ(0, oqrel_get_exec(1));
    EXPECT_EQ(99, id);
}

TEST_F(Connect, DefaultServerFromDsquery) {
    struct Case {
        const char* server;
        bool uses_dsquery;
    };
    // The prefix test is on the name as given, before it is upper-cased.
    const Case cases[] = {{"", true}, {"SYBASE_10", true}, {"SYBASE_1", true}, {"sybase_1", false}};
    // An empty name and names that begin with SYBASE_ are replaced by DSQUERY. The lower-case
    // sybase_1 fails that test, is taken as a server of its own, and the login fails because there
    // is none.
    for (const Case& c : cases) {
        setenv("DSQUERY", server, 1);
        oqrel_setup(4, QREL_OPT_EMPTY_PASSWORD, "");
        int conn = 4;
        // This test calls qrel_connect_dbms directly, so it first marks slot 4 as a demand
        // connection and stores the error handler itself.
        qrel_demand_connection(4);
        qrel_establish_error_handler(&conn, returning_handler);
        char db[32] = "testdb", srv[32];
        strcpy(srv, c.server);
        drain_messages();
        int r = qrel_connect_dbms(QREL_SYBASE, db, srv, "", "", &conn);
        EXPECT_EQ(c.uses_dsquery ? 0 : -1, r) << c.server << drain_messages();
        if (r == 0) qrel_disconnect_dbms(4);
    }
    unsetenv("DSQUERY");
    drain_messages();
    // With DSQUERY unset there is nothing to replace an empty server name with, so the login
    // fails.
    EXPECT_EQ(-1, oqrel_connect(4, QREL_SYBASE, "", database, returning_handler));
    EXPECT_NE(std::string::npos,
              drain_text().find("Couldn't translate default server name environment variable (DSQUERY)"));
}

TEST_F(Connect, PasswordFiles) {
    std::string dir = root + "/pw/";
    mkdir(dir.c_str(), 0700);
    // The server name is matched without regard to case and words after the password are ignored:
    // for TESTSRV the second line gives mixedcase, and the third is not used.
    std::ofstream(dir + "alice.dat") << "OTHERSRV secretA\nTestSrv  MixedCase extra\ntestsrv second\n";
    std::ofstream(dir + "bob.dat") << "testsrv null\n";
    std::ofstream(dir + "carol.dat") << "testsrv\n";
    std::ofstream(dir + "dave.dat") << "othersrv x\n";
    // This file lies one level above the password directory, exactly where the user name
    // ../outside would lead. The case below expects that name to be refused although the file
    // exists.
    std::ofstream(root + "/outside.dat") << "testsrv stolen\n";
    struct Case {
        const char* user;
        int result;
        const char* password;
        const char* message;
    };
    const Case cases[] = {
        {"alice", 0, "mixedcase", nullptr},  // the first matching line, lower-cased
        {"ALICE", 0, "mixedcase", nullptr},
        {"bob", 0, "", nullptr},  // "null" is the empty password
        {"carol", 0, "", nullptr},  // a line with a server name only
        {"dave", -1, "", "Couldn't find password in password file for user (dave) on this server (testsrv)"},
        {"erin", -1, "", "Couldn't open password file for user (erin)."},
        {"../outside", -1, "", "Couldn't open password file for user (../outside)."},
        {".hidden", -1, "", "Couldn't open password file for user (.hidden)."},
    };
    setenv("ACAREA", dir.c_str(), 1);
    for (const Case& c : cases) {
        // The buffer starts with text in it so that the failing cases show that it is emptied and
        // not left as it was.
        char password[64] = "unchanged";
        drain_messages();
        db_current = 1;
        EXPECT_EQ(c.result, qrel_authenticate("TESTSRV", c.user, password)) << c.user;
        EXPECT_STREQ(c.password, password) << c.user;
        std::string text = drain_text();
        if (c.message) { EXPECT_NE(std::string::npos, text.find(c.message)) << c.user << ": " << text; }
    }
    unsetenv("ACAREA");
    char password[64];
    drain_messages();
    // The user alice has a password file, so this failure comes from the missing ACAREA alone.
    EXPECT_EQ(-1, qrel_authenticate("TESTSRV", "alice", password));
    std::string text = drain_text();
    EXPECT_NE(std::string::npos, text.find("Couldn't translate logical name for password files directory.")) << text;
    // The message names the setting and the way to log in without a password file.
    EXPECT_NE(std::string::npos, text.find("Set ACAREA to the directory of password files")) << text;
    EXPECT_NE(std::string::npos, text.find("oqrel_setup(conn, QREL_OPT_EMPTY_PASSWORD, \"\")")) << text;
}

TEST_F(Connect, LoginChoosesUserAndPasswordAndNeverReportsThePassword) {
    std::string dir = root + "/pw/";
    mkdir(dir.c_str(), 0700);
    // The file holds a usable password for this server, so a login that wrongly preferred it would
    // not go unnoticed in the checks below.
    std::ofstream(dir + "filed.dat") << "testsrv fromfile\n";
    setenv("ACAREA", dir.c_str(), 1);
    std::string log = root + "/report.txt";
    FILE* out = fopen(log.c_str(), "w");
    // Reports go to a file at the QREL_INFO level, so that the login's own progress lines are
    // there to be searched for passwords.
    qrel_set_report_destination(out, nullptr);
    qrel_set_report_level(QREL_INFO);
    // A password given to the connection wins over the password file; a user given wins over option 1.
    oqrel_setup(5, QREL_OPT_USER, "Somebody  ");
    oqrel_setup(5, QREL_OPT_PASSWORD, "Sekr1t-Option");
    char db[] = "testdb", srv[] = "TESTSRV";
    int conn = 5;
    qrel_demand_connection(5);
    qrel_establish_error_handler(&conn, returning_handler);
    EXPECT_EQ(0, qrel_connect_dbms(QREL_SYBASE, db, srv, "FILED", "", &conn));
    EXPECT_EQ(5, conn);
    EXPECT_STREQ("Somebody", qrel_connection[5].user);  // option 1 keeps its case
    qrel_disconnect_dbms(5);
    // Empty strings ask for the values to be filled in. The option password keeps its case, unlike
    // one read from a password file.
    char user[100] = "", password[33] = "";
    EXPECT_EQ(0, qrel_get_username_password(5, "testsrv", user, password));
    EXPECT_STREQ("Somebody", user);
    EXPECT_STREQ("Sekr1t-Option", password);
    // Without a password of the connection the password file of the user is read.
    qrel_connection[5].password[0] = '\0';
    strcpy(user, "filed");
    password[0] = '\0';
    EXPECT_EQ(0, qrel_get_username_password(5, "testsrv", user, password));
    EXPECT_STREQ("fromfile", password);
    qrel_set_report_level(QREL_ERR);
    // Reports must be pointed away from the file before it is closed, or a later message would be
    // written to a closed stream. Closing also flushes the file, so it can be read back below.
    qrel_set_report_destination(stderr, nullptr);
    fclose(out);
    unsetenv("ACAREA");
    std::string text = read_file(log);
    EXPECT_NE(std::string::npos, text.find("about to call dbopen")) << text;
    // The password is searched for in both spellings, since a lower-cased copy would give it away
    // just as well.
    EXPECT_EQ(std::string::npos, text.find("Sekr1t")) << text;
    EXPECT_EQ(std::string::npos, text.find("sekr1t")) << text;
    EXPECT_EQ(std::string::npos, text.find("fromfile")) << text;
}

TEST_F(Connect, TextSizeIsRecordedOnlyWhenAccepted) {
    connect();
    // Before a text size has been accepted the connection holds -1.
    EXPECT_EQ(-1, qrel_connection[1].text_size);
    EXPECT_EQ(0, qrel_set_textsize(1, 4));
    EXPECT_EQ(4, qrel_connection[1].text_size);
    open_query(1, "select note from t where id = 1");
    char note[16] = {0};
    int length = -1;
    qrel_bind_text(1, "note", note, &length);
    ASSERT_EQ(0, oqrel_get_exec(1));
    // The stored note is "first", five characters, and the text size of 4 cuts it to "firs" with a
    // length of 4.
    EXPECT_EQ(4, length);
    EXPECT_EQ("firs", std::string(note, 4));
    EXPECT_EQ('\0', note[4]);  // nothing past the text size is written
    qrel_close_query(1);
    // Messages are held back around a call that is meant to fail, then let through again.
    qrel_suppress(1);
    EXPECT_EQ(-1, qrel_set_textsize(7, 100));  // not connected
    qrel_suppress(0);
}

TEST_F(Connect, ChecksOfQueryLanguageAndConnection) {
    connect();
    drain_messages();
    EXPECT_EQ(0, qrel_set_ql(1, 2));
    EXPECT_EQ(-1, qrel_set_ql(1, -1));
    int six = 6;
    // Slot 6 is marked and has a handler but has not logged in, so setting its query language must
    // fail.
    qrel_demand_connection(6);
    qrel_establish_error_handler(&six, returning_handler);
    EXPECT_EQ(-1, qrel_set_ql(6, 2));
    std::string text = drain_text();
    EXPECT_NE(std::string::npos, text.find("Invalid query type"));
    EXPECT_NE(std::string::npos, text.find("Invalid DBMS Query Language"));
    EXPECT_EQ(0, qrel_backend_cpu_time(1));
    // The calls for slot 6 have not changed the current connection, which is still 1.
    EXPECT_EQ(1, qrel_get_current_process());
}

}  // namespace

namespace {

// A standard error text that holds `wanted` and none of `unwanted`.
class HoldsAndLacks : public testing::MatcherInterface<const std::string&> {
public:
    HoldsAndLacks(std::string wanted, std::vector<std::string> unwanted)
        : wanted_(std::move(wanted)), unwanted_(std::move(unwanted)) {}
    // The search is for plain substrings, so dots and other pattern characters in the texts need
    // no escaping.
    bool MatchAndExplain(const std::string& text, testing::MatchResultListener*) const override {
        if (text.find(wanted_) == std::string::npos) return false;
        for (const std::string& u : unwanted_)
            if (text.find(u) != std::string::npos) return false;
        return true;
    }
    // Googletest prints this as the expectation when the match fails.
    void DescribeTo(std::ostream* os) const override {
        *os << "holds \"" << wanted_ << "\" and none of";
        for (const std::string& u : unwanted_) *os << " \"" << u << "\"";
    }

private:
    std::string wanted_;
    std::vector<std::string> unwanted_;
};

}  // namespace

TEST_F(Connect, FailedFirstLoginNamesNoModule) {
    // A process in which no connection has existed and no error header was stored: a fresh run of
    // this program (not a fork of this one, whose earlier tests stored headers), so the error
    // header has an empty module and query 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With a null handler the failed login ends the process with status 1, so the line after it
    // must not run; "not reached" is among the unwanted texts to prove that. The other, "unknown",
    // must not stand in for the empty module name. MakeMatcher takes ownership of the matcher made
    // with new.
    EXPECT_EXIT(
        {
            oqrel_setup(2, QREL_OPT_EMPTY_PASSWORD, "");
            oqrel_connect(2, QREL_SYBASE, "NOSUCH", "testdb", nullptr);
            fputs("not reached\n", stderr);
        },
        testing::ExitedWithCode(1),
        testing::MakeMatcher(new HoldsAndLacks("-- Module: ,     Query: 0,", {"unknown", "not reached"})));
}
