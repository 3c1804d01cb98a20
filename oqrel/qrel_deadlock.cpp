// The deadlock retry decision (at most two retries, none inside a transaction) and the row each
// deadlock writes into the database's table qrel_deadlock, when it has one.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstring>
#include <string>
#include <unistd.h>

// The module name this file's reports carry.
static const char* const DEAD = "qrel_deadlock_pkg";
// The connection whose database was last asked whether it has qrel_deadlock (the answer is in
// its context's deadlock_table); none at start.
static int last_checked_conn = -1000;

char* qrel_get_nodename(char* buffer, int size) {
    if (size <= 0) return buffer;
    // The whole name first: gethostname fails rather than cut a name longer than its buffer.
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    size_t n = strnlen(host, (size_t)size);
    memcpy(buffer, host, n);
    buffer[n] = '\0';
    buffer[size] = '\0';
    return buffer;
}

static std::string quote_doubled(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\'') out += '\'';
        out += *p;
    }
    return out;
}

// Writes the log row of a deadlock of the current connection's query; 0 when that fails, 1 when
// it is written or the database has no log table.
int qrel_report_dead(QrelDbHandle* handle, int retry) {
    const QdbDriver& d = qdb();
    if (!qrel_valid_conn(db_current)) return 0;
    ContextEntry& c = context[db_current];
    if (db_current != last_checked_conn) {
        last_checked_conn = db_current;
        int id = 0;
        if (d.cmd(handle, "select object_id('qrel_deadlock') obj_id") != QDB_FAIL && d.sqlexec(handle) == QDB_SUCCEED) {
            if (d.results(handle) == QDB_SUCCEED) {
                d.bind(handle, 1, QREL_TYPE_INT, 0, &id);
                while (d.nextrow(handle) == QDB_REG_ROW) {}
            }
            while (d.results(handle) == QDB_SUCCEED) {}
        }
        c.deadlock_table = id != 0;
    }
    if (!c.deadlock_table) return 1;
    char date[12], time_text[9], user[64], node[17];
    qrel_get_system_time(date, time_text);
    qrel_get_username(user);
    qrel_get_nodename(node, 15);
    char tail[64];
    std::string statement = "insert into qrel_deadlock ";
    statement += "(date_time, module, cmd, relname, dbuser, node, dead_retry)";
    statement += " values (";
    statement += "'" + std::string(date) + " " + time_text + " ', '" + quote_doubled(c.module) + "', ";
    snprintf(tail, sizeof tail, "%d, 'UNKNOWN', '", c.query_number);
    statement += tail + quote_doubled(user) + "', '" + quote_doubled(node) + "', ";
    snprintf(tail, sizeof tail, "%d)", retry);
    statement += tail;
    qrel_report(DEAD, QREL_INFO, "report deadlock");
    qrel_report(DEAD, QREL_INFO, "%s", statement.c_str());
    if (d.cmd(handle, statement.c_str()) == QDB_FAIL || d.sqlexec(handle) == QDB_FAIL) return 0;
    int r = d.results(handle);
    while (d.results(handle) == QDB_SUCCEED) {}
    return r == QDB_FAIL ? 0 : 1;
}

DeadlockDecision oqrel::qrel_deadlock_decision(int conn) {
    if (!qrel_check_slot(conn, DEAD)) return DeadlockDecision::NoRetry;
    QrelDbHandle* h = qrel_connection[conn].handle;
    ContextEntry& c = context[conn];
    if (qrel_connection[conn].transaction_depth != 0) {
        qrel_report(DEAD, QREL_ERR, "Database deadlock encountered in transaction. QREL cannot retry the query.");
        if (!qrel_report_dead(h, 0))
            qrel_report(DEAD, QREL_WARN, "Couldn't append deadlock record to qrel_deadlock table");
        return DeadlockDecision::NoRetry;
    }
    if (c.deadlock_retries >= 2) {
        if (!qrel_report_dead(h, 2))
            qrel_report(DEAD, QREL_INFO, "Couldn't append a deadlock record to qrel_deadlock table.");
        return DeadlockDecision::RetriesExhausted;
    }
    if (!qrel_report_dead(h, c.deadlock_retries))
        qrel_report(DEAD, QREL_INFO, "Couldn't append a deadlock record to qrel_deadlock table.");
    return DeadlockDecision::Retry;
}

int qrel_dead_retry(int conn) { return static_cast<int>(qrel_deadlock_decision(conn)); }
