// Query execution: the fetch-step state machine, status, record counts, cancelling, closing.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstring>
#include <string>
#include <unistd.h>

static const char *const SYB = "qrel_syb_interf";
static const char *const INTERF = "qrel_interf";
enum { DEADLOCK = 1205, DUPLICATE_KEY = 2601, DEADLOCK_WAIT = 10 };

static void real_sleep(int seconds) { sleep((unsigned)seconds); }
static qrel_sleep_t deadlock_sleep = real_sleep;

qrel_sleep_t qrel_set_deadlock_sleep(qrel_sleep_t sleeper) {
    qrel_sleep_t old = deadlock_sleep;
    deadlock_sleep = sleeper ? sleeper : real_sleep;
    return old;
}

// The deadlock decision and, when granted, the wait before the batch is sent again.
// Gives 1 to go on in state 0, -1 to fail.
static int after_deadlock(int conn, const char *exhausted) {
    ContextEntry &c = context[conn];
    switch (qrel_dead_retry(conn)) {
    case 1:
        qrel_report(SYB, QREL_STAT, " Deadlocked: WAIT ... query will be automatically retried in about %d seconds",
                    DEADLOCK_WAIT);
        deadlock_sleep(DEADLOCK_WAIT);
        ++c.deadlock_retries;
        c.status = 0;
        // A procedure call goes out again as a call with its parameters, a batch as its text.
        c.exec_state = c.stored_procedure ? 4 : 0;
        return 1;
    case 2:
        qrel_report("dummy", QREL_ERR, "%s", exhausted);
        return -1;
    default:
        qrel_report("dummy", QREL_ERR, "Query execution terminated.");
        return -1;
    }
}

int qrel_syb_get_exec(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry &c = context[conn];
    ConnectionSlot &s = qrel_connection[conn];
    QrelDbHandle *h = s.handle;
    const QdbDriver &d = qdb();
    if (c.closed == 1) {
        qrel_report(SYB, QREL_ERR, "cannot execute get_exec after query closed");
        return -1;
    }
    if (c.refused || (c.stored_procedure && c.exec_state == 0)) {
        // The query buffer holds the description of a call that could not be set up.
        qrel_report(SYB, QREL_ERR, "cannot execute get_exec: setting up this query's stored procedure call failed");
        return -1;
    }
    for (;;) {
        switch (c.exec_state) {
        case 0: {
            // The text as sent is reported as an argument, never as a format.
            std::string copy(c.query, strnlen(c.query, QREL_QUERY_BUFFER_SIZE - 1));
            c.start_time = qrel_time();
            qrel_report(SYB, QREL_INFO, "%s", copy.c_str());
            qrel_count_transactions(c.query, &s.transaction_depth);
            if (qrel_get_query(conn, c.query, s.marker) == -1) {
                qrel_report(SYB, QREL_ERR, "%s", copy.c_str());
                return -1;
            }
            qrel_report(SYB, QREL_STAT, "Passing Query Buffer: \n%s", c.query);
            if (d.cmd(h, c.query) != QDB_SUCCEED) return -1;
            c.interrupt = 0;
            c.cancel = 0;
            d.set_interrupt(h, qrel_syb_check_interrupt, qrel_syb_handle_interrupt);
            if (d.sqlexec(h) == QDB_SUCCEED) {
                qrel_report(SYB, QREL_INFO, "no error in query statement");
                c.exec_state = 1;
                break;
            }
            if (c.status == DEADLOCK) {
                if (after_deadlock(conn, "Query retries for deadlock all failed") < 0) return -1;
                break;
            }
            qrel_report(SYB, QREL_ERR, "Syntax error encountered in this query:");
            qrel_report("dummy", QREL_ERR, "%s", copy.c_str());
            return -1;
        }
        case 1: {
            c.rows_fetched = 0;
            int r = d.results(h);
            if (r == QDB_SUCCEED) {
                qrel_report(SYB, QREL_INFO, "finished qrel_sydb_dbresults call");
                if (c.cancel && d.canquery(h) != QDB_SUCCEED) qrel_report(SYB, QREL_ERR, "dbcanquery failed");
                if (c.stored_procedure && d.retstatus(h) != 0) return -1;
                if (!d.rows(h)) {
                    c.results_done = 1;
                    c.exec_state = 3;
                    break;
                }
                if (qrel_bind_vars(conn) != 0) return -1;
                qrel_report(SYB, QREL_INFO, "finished qrel_bind_vars");
                c.exec_state = 2;
                c.results_done = 0;
                break;
            }
            qrel_report(SYB, QREL_INFO, "no more results in qrel_sybs_dbresults...");
            c.results_done = 1;
            // A statement of the batch that failed is a failure, not the end of the results.
            if (r == QDB_FAIL) return -1;
            if (c.stored_procedure) {
                if (d.retstatus(h) != 0) return -1;
                if (!c.returns_copied) qrel_syb_get_ret_param(h);
                c.returns_copied = 1;
            }
            return 1;
        }
        case 2: {
            if (c.cancel) {
                if (d.canquery(h) == QDB_SUCCEED) qrel_report(SYB, QREL_INFO, "finished dbcanquery");
                else qrel_report(SYB, QREL_ERR, "dbcanquery failed");
            }
            int r = d.nextrow(h);
            if (r == QDB_FAIL && c.status == DEADLOCK && c.rows_fetched == 0) {
                if (after_deadlock(conn, "Query retries for deadlock all failed.") < 0) return -1;
                break;
            }
            if (r == QDB_NO_MORE_ROWS) {
                c.results_done = 1;
                if (c.stored_procedure && d.retstatus(h) != 0) return -1;
                qrel_report(SYB, QREL_INFO, "done with getting rows");
                c.exec_state = 3;
                break;
            }
            if (r == QDB_FAIL) return -1;
            if (c.special_count > 0 && qrel_syb_special_data(conn) == -1) return -1;
            qrel_report(SYB, QREL_INFO, "more rows available");
            ++c.rows_fetched;
            c.exec_state = 2;
            return 0;
        }
        case 3:
            c.exec_state = 1;
            break;
        default:   // 4: send the stored-procedure call
            c.interrupt = 0;
            c.cancel = 0;
            d.set_interrupt(h, qrel_syb_check_interrupt, qrel_syb_handle_interrupt);
            qrel_report(SYB, QREL_STAT, "passing stored procedure:");
            qrel_report(SYB, QREL_STAT, "%s", c.query);
            c.start_time = qrel_time();
            if (c.call_sent && qrel_syb_build_call(conn) != 0) return -1;
            c.call_sent = 1;
            if (d.rpcsend(h) != QDB_SUCCEED) {
                qrel_report(SYB, QREL_ERR, "get_exec:dbrpcsend failed.");
                return -1;
            }
            qrel_report(SYB, QREL_INFO, "finished dbrpcsend call");
            if (d.sqlok(h) != QDB_SUCCEED) {
                qrel_report(SYB, QREL_ERR, "get_exec:dbsqlok failed.");
                return -1;
            }
            qrel_report(SYB, QREL_INFO, "finished dbsqlok call");
            c.exec_state = 1;
            break;
        }
    }
}

int qrel_get_exec(int conn) {
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_get_exec(conn));
}

int oqrel_set_status(int conn, int *alternate) {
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
    ContextEntry &c = context[conn];
    for (int i = 0; i < c.input_count; ++i) {
        InputParam &p = c.inputs[i];
        if ((p.type == QREL_TYPE_STRING || p.type == QREL_TYPE_BINARY) && !p.null_flag) {
            delete[] (char *)p.value.p;
            p.value.p = nullptr;
        }
    }
    c.input_count = 0;
    for (int i = 0; i < c.rpc_count; ++i) {
        delete[] (char *)c.rpc_buffers[i];
        c.rpc_buffers[i] = nullptr;
    }
    c.rpc_count = 0;
    c.call_param_count = 0;
}

int qrel_syb_close_query(int conn) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry &c = context[conn];
    QrelDbHandle *h = qrel_connection[conn].handle;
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

int qrel_syb_dbcount(QrelDbHandle *handle) {
    if (!qrel_valid_conn(db_current)) return -1;
    ContextEntry &c = context[db_current];
    if (c.results_done == 0) return c.rows_fetched;
    if (c.record_count != -1) return c.record_count;
    const QdbDriver &d = qdb();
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
    ContextEntry &c = context[conn];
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

int qrel_syb_check_interrupt(QrelDbHandle *) {
    if (qrel_valid_conn(db_current) && context[db_current].interrupt) {
        context[db_current].interrupt = 0;
        return 1;
    }
    return 0;
}

int qrel_syb_handle_interrupt(QrelDbHandle *) {
    qrel_report(SYB, QREL_INFO, "qrel_syb_handle_interrupt called");
    return QDB_INT_CANCEL;
}
