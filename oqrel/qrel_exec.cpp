// Query execution: the fetch-step state machine, status, record counts, cancelling, closing.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstring>
#include <string>
#include <unistd.h>

// The module names this file's reports carry.
static const char* const SYB = "qrel_syb_interf";
static const char* const INTERF = "qrel_interf";
// Server errors the fetch step tells apart, and the seconds it waits before a deadlock retry.
enum { DEADLOCK = 1205, DUPLICATE_KEY = 2601, DEADLOCK_WAIT = 10 };

static void real_sleep(int seconds) { sleep((unsigned)seconds); }
// The wait before a deadlock retry; tests put in one that does not sleep.
static qrel_sleep_t deadlock_sleep = real_sleep;

qrel_sleep_t qrel_set_deadlock_sleep(qrel_sleep_t sleeper) {
    qrel_sleep_t old = deadlock_sleep;
    deadlock_sleep = sleeper ? sleeper : real_sleep;
    return old;
}

// Each state's step either ends the fetch call with its result (QREL_SUCCESS a row,
// QREL_NO_MORE_RESULTS, QREL_FAILURE) or gives GO_ON: the call goes on in the state the step set.
enum { GO_ON = 2 };

// The deadlock decision and, when granted, the wait before the batch (or call) is sent again.
// Gives GO_ON after the wait, QREL_FAILURE when no retry is granted.
static int after_deadlock(int conn, const char* exhausted) {
    ContextEntry& c = context[conn];
    switch (qrel_deadlock_decision(conn)) {
    case DeadlockDecision::Retry:
        qrel_report(SYB, QREL_STAT, " Deadlocked: WAIT ... query will be automatically retried in about %d seconds",
                    DEADLOCK_WAIT);
        deadlock_sleep(DEADLOCK_WAIT);
        ++c.deadlock_retries;
        c.status = 0;
        // A procedure call goes out again as a call with its parameters, a batch as its text.
        c.exec_state = c.stored_procedure ? ExecState::SendCall : ExecState::SendBatch;
        return GO_ON;
    case DeadlockDecision::RetriesExhausted: qrel_report("dummy", QREL_ERR, "%s", exhausted); return QREL_FAILURE;
    case DeadlockDecision::NoRetry: break;
    }
    qrel_report("dummy", QREL_ERR, "Query execution terminated.");
    return QREL_FAILURE;
}

// Before a batch or call goes out: a cancel asked for the last one is forgotten, and DB-Library
// polls this connection's interrupt flag while it waits for the server.
static void arm_interrupt(ContextEntry& c, QrelDbHandle* h) {
    c.interrupt = 0;
    c.cancel = 0;
    qdb().set_interrupt(h, qrel_syb_check_interrupt, qrel_syb_handle_interrupt);
}

// Throws away the rows still pending when a cancel was asked for.
static void discard_if_cancelled(const ContextEntry& c, QrelDbHandle* h, bool report_success) {
    if (!c.cancel) return;
    if (qdb().canquery(h) != QDB_SUCCEED) qrel_report(SYB, QREL_ERR, "dbcanquery failed");
    else if (report_success) qrel_report(SYB, QREL_INFO, "finished dbcanquery");
}

// ExecState::SendBatch: substitutes the parameters, follows the transaction keywords and sends
// the query text; a deadlock victim may be sent again.
static int send_batch(int conn) {
    ContextEntry& c = context[conn];
    ConnectionSlot& s = qrel_connection[conn];
    const QdbDriver& d = qdb();
    // The text as sent is reported as an argument, never as a format.
    std::string copy(c.query, strnlen(c.query, QREL_QUERY_BUFFER_SIZE - 1));
    c.start_time = qrel_time();
    qrel_report(SYB, QREL_INFO, "%s", copy.c_str());
    qrel_count_transactions(c.query, &s.transaction_depth);
    if (qrel_get_query(conn, c.query, s.marker) == -1) {
        qrel_report(SYB, QREL_ERR, "%s", copy.c_str());
        return QREL_FAILURE;
    }
    qrel_report(SYB, QREL_STAT, "Passing Query Buffer: \n%s", c.query);
    if (d.cmd(s.handle, c.query) != QDB_SUCCEED) return QREL_FAILURE;
    arm_interrupt(c, s.handle);
    if (d.sqlexec(s.handle) == QDB_SUCCEED) {
        qrel_report(SYB, QREL_INFO, "no error in query statement");
        c.exec_state = ExecState::NextResultSet;
        return GO_ON;
    }
    if (c.status == DEADLOCK) return after_deadlock(conn, "Query retries for deadlock all failed");
    qrel_report(SYB, QREL_ERR, "Syntax error encountered in this query:");
    qrel_report("dummy", QREL_ERR, "%s", copy.c_str());
    return QREL_FAILURE;
}

// The end of a batch's results (r is what dbresults gave): a failed statement fails the call;
// a procedure's non-zero return status too; else its return variables are written once.
static int end_of_results(int conn, int r) {
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    qrel_report(SYB, QREL_INFO, "no more results in qrel_sybs_dbresults...");
    c.results_done = 1;
    // A statement of the batch that failed is a failure, not the end of the results.
    if (r == QDB_FAIL) return QREL_FAILURE;
    if (c.stored_procedure) {
        if (qdb().retstatus(h) != 0) return QREL_FAILURE;
        if (!c.returns_copied) qrel_syb_get_ret_param(h);
        c.returns_copied = 1;
    }
    return QREL_NO_MORE_RESULTS;
}

// ExecState::NextResultSet: a result set with rows gets its columns bound and is read row by
// row; one without rows is passed over.
static int next_result_set(int conn) {
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    const QdbDriver& d = qdb();
    c.rows_fetched = 0;
    int r = d.results(h);
    if (r != QDB_SUCCEED) return end_of_results(conn, r);
    qrel_report(SYB, QREL_INFO, "finished qrel_sydb_dbresults call");
    discard_if_cancelled(c, h, false);
    if (c.stored_procedure && d.retstatus(h) != 0) return QREL_FAILURE;
    if (!d.rows(h)) {
        c.results_done = 1;
        c.exec_state = ExecState::ResultSetDone;
        return GO_ON;
    }
    if (qrel_bind_vars(conn) != 0) return QREL_FAILURE;
    qrel_report(SYB, QREL_INFO, "finished qrel_bind_vars");
    c.exec_state = ExecState::NextRow;
    c.results_done = 0;
    return GO_ON;
}

// ExecState::NextRow: one row into the bound variables; a deadlock before the first row of the
// result set may send the batch again.
static int next_row(int conn) {
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    const QdbDriver& d = qdb();
    discard_if_cancelled(c, h, true);
    int r = d.nextrow(h);
    if (r == QDB_FAIL && c.status == DEADLOCK && c.rows_fetched == 0)
        return after_deadlock(conn, "Query retries for deadlock all failed.");
    if (r == QDB_NO_MORE_ROWS) {
        c.results_done = 1;
        if (c.stored_procedure && d.retstatus(h) != 0) return QREL_FAILURE;
        qrel_report(SYB, QREL_INFO, "done with getting rows");
        c.exec_state = ExecState::ResultSetDone;
        return GO_ON;
    }
    if (r == QDB_FAIL) return QREL_FAILURE;
    if (c.special_count > 0 && qrel_syb_special_data(conn) == -1) return QREL_FAILURE;
    qrel_report(SYB, QREL_INFO, "more rows available");
    ++c.rows_fetched;
    c.exec_state = ExecState::NextRow;
    return QREL_SUCCESS;
}

// ExecState::SendCall: sends the stored-procedure call, built again when it went out before.
static int send_call(int conn) {
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    const QdbDriver& d = qdb();
    arm_interrupt(c, h);
    qrel_report(SYB, QREL_STAT, "passing stored procedure:");
    qrel_report(SYB, QREL_STAT, "%s", c.query);
    c.start_time = qrel_time();
    if (c.call_sent && qrel_syb_build_call(conn) != 0) return QREL_FAILURE;
    c.call_sent = 1;
    if (d.rpcsend(h) != QDB_SUCCEED) {
        qrel_report(SYB, QREL_ERR, "get_exec:dbrpcsend failed.");
        return QREL_FAILURE;
    }
    qrel_report(SYB, QREL_INFO, "finished dbrpcsend call");
    if (d.sqlok(h) != QDB_SUCCEED) {
        qrel_report(SYB, QREL_ERR, "get_exec:dbsqlok failed.");
        return QREL_FAILURE;
    }
    qrel_report(SYB, QREL_INFO, "finished dbsqlok call");
    c.exec_state = ExecState::NextResultSet;
    return GO_ON;
}

// One step of the state machine, from the query's current state.
static int exec_step(int conn) {
    ContextEntry& c = context[conn];
    switch (c.exec_state) {
    case ExecState::SendBatch: return send_batch(conn);
    case ExecState::NextResultSet: return next_result_set(conn);
    case ExecState::NextRow: return next_row(conn);
    case ExecState::ResultSetDone: c.exec_state = ExecState::NextResultSet; return GO_ON;
    case ExecState::SendCall: return send_call(conn);
    }
    return QREL_FAILURE;
}

// A query that may not run: closed, or a stored-procedure call that could not be set up.
static bool refuses_to_run(const ContextEntry& c) {
    if (c.closed == 1) {
        qrel_report(SYB, QREL_ERR, "cannot execute get_exec after query closed");
        return true;
    }
    if (c.refused || (c.stored_procedure && c.exec_state == ExecState::SendBatch)) {
        // The query buffer holds the description of a call that could not be set up.
        qrel_report(SYB, QREL_ERR, "cannot execute get_exec: setting up this query's stored procedure call failed");
        return true;
    }
    return false;
}

int qrel_syb_get_exec(int conn) {
    if (!qrel_check_slot(conn, SYB)) return QREL_FAILURE;
    if (refuses_to_run(context[conn])) return QREL_FAILURE;
    int r;
    do r = exec_step(conn);
    while (r == GO_ON);
    return r;
}

int qrel_get_exec(int conn) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_get_exec(conn));
}

int oqrel_set_status(int conn, int* alternate) {
    int status = qrel_valid_conn(conn) ? context[conn].status : 0;
    int value = status == DUPLICATE_KEY ? QREL_DUPLICATE_KEY : status != 0 ? -1 : 0;
    if (alternate) *alternate = value;
    if (qrel_valid_conn(conn)) context[conn].alternate_status = value;
    return 0;
}

int oqrel_get_exec(int conn) {
    int r = qrel_get_exec(conn);
    int alternate;
    oqrel_set_status(conn, &alternate);
    return r;
}

int oqrel_get_status(int conn) { return qrel_get_alternate_status(conn); }

int qrel_get_status(int conn) {
    db_current = conn;
    return qrel_valid_conn(conn) ? context[conn].status : 0;
}

int qrel_get_alternate_status(int conn) {
    db_current = conn;
    return qrel_valid_conn(conn) ? context[conn].alternate_status : 0;
}

int qrel_set_alternate_status(int conn, int value) {
    db_current = conn;
    if (qrel_valid_conn(conn)) context[conn].alternate_status = value;
    return 0;
}

void oqrel::qrel_free_query_copies(int conn) {
    ContextEntry& c = context[conn];
    for (int i = 0; i < c.input_count; ++i) {
        InputParam& p = c.inputs[i];
        if ((p.type == QREL_TYPE_STRING || p.type == QREL_TYPE_BINARY) && !p.null_flag) {
            delete[](char*) p.value.p;
            p.value.p = nullptr;
        }
    }
    c.input_count = 0;
    for (int i = 0; i < c.rpc_count; ++i) {
        delete[](char*) c.rpc_buffers[i];
        c.rpc_buffers[i] = nullptr;
    }
    c.rpc_count = 0;
    c.call_param_count = 0;
}

int qrel_syb_close_query(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    qrel_free_query_copies(conn);
    if (qdb().cancel(h) != QDB_SUCCEED) return -1;
    qdb().freebuf(h);
    qrel_syb_cur_stat(conn);
    c.closed = 1;
    qrel_report(SYB, QREL_INFO, "query closed");
    return 0;
}

int qrel_close_query(int conn) {
    db_current = conn;
    if (qrel_valid_conn(conn) && context[conn].closed == 1) return 0;
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_close_query(conn));
}

int qrel_syb_dbcount(QrelDbHandle* handle) {
    if (!qrel_valid_conn(db_current)) return -1;
    ContextEntry& c = context[db_current];
    if (c.results_done == 0) return c.rows_fetched;
    if (c.record_count != -1) return c.record_count;
    const QdbDriver& d = qdb();
    int count = -1;
    if (d.cmdrow(handle) == QDB_SUCCEED) {
        count = d.count(handle);
    } else if (d.cmd(handle, "select @@rowcount num_row") == QDB_SUCCEED && d.sqlexec(handle) == QDB_SUCCEED) {
        while (d.results(handle) == QDB_SUCCEED) {
            if (d.rows(handle)) {
                d.bind(handle, 1, QREL_TYPE_INT, 0, &count);
                while (d.nextrow(handle) == QDB_REG_ROW) {}
            }
        }
    }
    c.record_count = count;
    return count;
}

int qrel_syb_record_count(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    return qrel_syb_dbcount(qrel_connection[conn].handle);
}

int qrel_record_count(int conn) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    int count = qrel_syb_record_count(conn);
    if (count == -1) return qrel_sig(-1);
    return count;
}

int qrel_syb_cur_cnt(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    return c.record_count != -1 && c.record_count != 0 ? c.record_count : c.rows_fetched;
}

int qrel_current_record_count(int conn) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_syb_cur_cnt(conn);
}

int qrel_syb_cancel(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    qrel_report(SYB, QREL_INFO, "qrel_syb_cancel called");
    context[conn].interrupt = 1;
    context[conn].cancel = 1;
    return 0;
}

int qrel_cancel(int conn) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_cancel(conn));
}

int qrel_syb_check_interrupt(QrelDbHandle*) {
    if (qrel_valid_conn(db_current) && context[db_current].interrupt) {
        context[db_current].interrupt = 0;
        return 1;
    }
    return 0;
}

int qrel_syb_handle_interrupt(QrelDbHandle*) {
    qrel_report(SYB, QREL_INFO, "qrel_syb_handle_interrupt called");
    return QDB_INT_CANCEL;
}
