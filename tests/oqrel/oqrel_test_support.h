// Fixtures of the database library tests: a fresh embedded server directory per test with
// databases made by the sqlite3 shell, and helpers to run a query and read its rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "oqrel.h"
#include "test_files.h"

namespace oqrel_test {

inline std::string make_temp_dir() { return testfiles::make_temp_dir("oqrel_test_"); }

inline int run_shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Runs SQL through the sqlite3 shell on a database file; gives its standard output.
inline std::string sqlite_shell(const std::string& db, const std::string& sql) {
    std::string script = db + ".sql.in";
    std::ofstream(script) << sql;
    std::string out_file = db + ".out";
    int rc = run_shell("sqlite3 -batch " + shell_quote(db) + " < " + shell_quote(script) + " > " +
                       shell_quote(out_file) + " 2>&1");
    std::ifstream in(out_file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(script.c_str());
    std::remove(out_file.c_str());
    if (rc != 0) ADD_FAILURE() << "sqlite3 failed: " << ss.str();
    return ss.str();
}

using testfiles::read_file;

// A handler that returns, so that a failure can be looked at instead of ending the process.
inline void returning_handler() {}

// Each test gets its own server root (QREL_EMBEDDED_ROOT), server "TESTSRV" and database
// "testdb", and connection 1 is closed again afterwards.
class EmbeddedDb : public ::testing::Test {
protected:
    std::string root, server_dir, db_path;
    static constexpr const char* server = "TESTSRV";
    static constexpr const char* database = "testdb";

    void SetUp() override {
        root = make_temp_dir();
        server_dir = root + "/testsrv";
        mkdir(server_dir.c_str(), 0755);
        db_path = server_dir + "/testdb.db";
        setenv("QREL_EMBEDDED_ROOT", root.c_str(), 1);
        unsetenv("QREL_DBLIB");
        sqlite(
            "create table t (id integer, name varchar(30), note text, born datetime, "
            "score float);\n"
            "insert into t values (1, 'Alpha', 'first', '2000-04-01 12:00:00', 1.5);\n"
            "insert into t values (2, 'Beta  two', NULL, '2000-09-09 09:05:00', NULL);\n"
            "insert into t values (3, 'gamma', '', NULL, 3.25);\n");
        const char* line;
        while (qrel_get_msg(&line) == 0) {}
    }
    void TearDown() override {
        for (int conn = 0; conn < QREL_NUM_CONNECTIONS; ++conn) {
            if (qrel_connected(conn) == QREL_SLOT_IN_USE) {
                qrel_close_query(conn);
                qrel_disconnect_dbms(conn);
            }
        }
        qrel_suppress(0);
        run_shell("rm -rf " + shell_quote(root));
    }
    std::string sqlite(const std::string& sql) { return sqlite_shell(db_path, sql); }

    // Connects connection conn to the test database with a handler that returns.
    void connect(int conn = 1) {
        oqrel_setup(conn, QREL_OPT_EMPTY_PASSWORD, "");
        ASSERT_EQ(0, oqrel_connect(conn, QREL_SYBASE, server, database, returning_handler));
    }
    // Opens query (module "test", number) on conn with the given text.
    void open_query(int conn, const std::string& text, int number = 1) {
        ASSERT_EQ(0, qrel_query_setup(conn, "test", number));
        ASSERT_EQ(0, qrel_query(conn, text.c_str()));
    }
};

}  // namespace oqrel_test

namespace oqrel_test {

struct ChildResult {
    int status = -1;  // exit status, -1 when it did not exit
    std::string err;  // what it wrote on standard error
};

// Runs body in a child process with standard error captured, so that process-wide state
// (banner, report level, statistics decision) starts fresh and exits can be observed.
template <class F> ChildResult run_child(F body) {
    std::string dir = make_temp_dir();
    std::string err_path = dir + "/stderr";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(err_path.c_str(), "w", stderr)) _exit(99);
        body();
        fflush(stderr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_file(err_path);
    run_shell("rm -rf " + shell_quote(dir));
    return r;
}

// Drains the error buffer into one text, a line per buffered line.
inline std::string drain_messages() {
    std::string all;
    const char* line;
    while (qrel_get_msg(&line) == 0) all += std::string(line) + "\n";
    return all;
}

}  // namespace oqrel_test

namespace oqrel_test {
// The buffered error lines joined back into one text (lines are cut at 80 characters).
inline std::string drain_text() {
    std::string all;
    const char* line;
    while (qrel_get_msg(&line) == 0) all += line;
    return all;
}
}  // namespace oqrel_test
