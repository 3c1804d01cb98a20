// The FreeTDS driver: the library's DB-Library calls mapped onto FreeTDS's DB-Library, for a
// real server named through FreeTDS's own configuration.
#include "dblib.h"

#include <sybdb.h>
#include <sybfront.h>

namespace {

// P, Q and L only change the pointer's type; the handle is the FreeTDS object itself, so a null
// stays null and nothing extra has to be freed.
DBPROCESS* P(QrelDbHandle* h) { return reinterpret_cast<DBPROCESS*>(h); }
QrelDbHandle* Q(DBPROCESS* p) { return reinterpret_cast<QrelDbHandle*>(p); }
LOGINREC* L(QdbLogin* l) { return reinterpret_cast<LOGINREC*>(l); }

// The FreeTDS bind type of a ValueTypeCode; -1 for one it cannot bind.
int bind_type(int code) {
    switch (code) {
    case QREL_TYPE_SHORT: return SMALLBIND;
    case QREL_TYPE_INT: return INTBIND;
    case QREL_TYPE_CHAR: return CHARBIND;
    case QREL_TYPE_BINARY: return BINARYBIND;
    case QREL_TYPE_DOUBLE: return FLT8BIND;
    case QREL_TYPE_STRING: return NTBSTRINGBIND;
    case QREL_TYPE_REAL: return REALBIND;
    default: return -1;
    }
}

// The library's callbacks; FreeTDS calls the trampolines below, which hand them the library's
// handle and map their answers onto FreeTDS's codes.
QdbErrHandler app_err = nullptr;
// One set of callbacks serves the whole process, not one per connection; the trampolines pass the
// handle so that the callback can tell connections apart.
QdbMsgHandler app_msg = nullptr;
QdbInterruptFn app_poll = nullptr;
QdbInterruptFn app_interrupt = nullptr;

int err_trampoline(DBPROCESS* p, int severity, int dberr, int oserr, char* dberrstr, char* oserrstr) {
    // An operating-system error number of 0 or below means there is none.
    int answer = app_err ? app_err(Q(p), severity, dberr, oserr > 0 ? oserr : -1, dberrstr, oserrstr) : QDB_INT_CANCEL;
    // Only QDB_INT_CANCEL maps to INT_CANCEL; any other answer becomes INT_CONTINUE. With no
    // handler installed the answer is cancel.
    return answer == QDB_INT_CANCEL ? INT_CANCEL : INT_CONTINUE;
}

int msg_trampoline(DBPROCESS* p, DBINT msgno, int state, int severity, char* text, char* server, char* proc, int line) {
    return app_msg ? app_msg(Q(p), (int)msgno, state, severity, text, server, proc, line) : 0;
}

// With no poll function the answer is 0, meaning no interrupt is waiting, so the interrupt handler
// is not asked.
int poll_trampoline(void* p) { return app_poll ? app_poll(Q((DBPROCESS*)p)) : 0; }
int interrupt_trampoline(void* p) {
    return app_interrupt && app_interrupt(Q((DBPROCESS*)p)) == QDB_INT_CANCEL ? INT_CANCEL : INT_CONTINUE;
}

// For calls with a plain yes-or-no result. f_results and f_nextrow map their codes themselves,
// because here "no more" would turn into a failure.
int ret(RETCODE r) { return r == SUCCEED ? QDB_SUCCEED : QDB_FAIL; }

int f_init() { return ret(dbinit()); }
void f_set_version() { dbsetversion(DBVERSION_100); }
void f_err_handle(QdbErrHandler h) {
    // The callback is stored before the trampoline is installed, so an error raised from then on
    // finds it. A null h leaves the trampoline in place with its default answer.
    app_err = h;
    dberrhandle(err_trampoline);
}
void f_msg_handle(QdbMsgHandler h) {
    app_msg = h;
    dbmsghandle(msg_trampoline);
}
QdbLogin* f_login() { return reinterpret_cast<QdbLogin*>(dblogin()); }
int f_set_login_name(QdbLogin* l, const char* value, int field) {
    // Any field other than user or password is taken as the application name.
    int which = field == QDB_LOGIN_USER ? DBSETUSER : field == QDB_LOGIN_PASSWORD ? DBSETPWD : DBSETAPP;
    return ret(dbsetlname(L(l), value, which));
}
int f_set_login_bool(QdbLogin* l, int value, int field) {
    (void)field;
    // FreeTDS's DB-Library refuses this login flag: whether the password (and the session)
    // travels encrypted is decided by the "encryption" setting of the server's entry in its
    // configuration file. The request is passed on and its refusal is not a failure.
    dbsetlbool(L(l), value, DBSETENCRYPT);
    return QDB_SUCCEED;
}
void f_login_free(QdbLogin* l) { dbloginfree(L(l)); }
// The login record is not freed here; it stays with the caller until f_login_free. A failed dbopen
// gives null, which Q passes on.
QrelDbHandle* f_open(QdbLogin* l, const char* server) { return Q(dbopen(L(l), server)); }
int f_use(QrelDbHandle* h, const char* db) { return ret(dbuse(P(h), db)); }
void f_close(QrelDbHandle* h) { dbclose(P(h)); }
int f_dead(QrelDbHandle* h) { return DBDEAD(P(h)) ? 1 : 0; }
int f_cmd(QrelDbHandle* h, const char* text) { return ret(dbcmd(P(h), text)); }
int f_sqlexec(QrelDbHandle* h) { return ret(dbsqlexec(P(h))); }
int f_results(QrelDbHandle* h) {
    RETCODE r = dbresults(P(h));
    // The end of the results has its own code, so that a caller looping over a batch can tell it
    // from an error.
    return r == SUCCEED ? QDB_SUCCEED : r == NO_MORE_RESULTS ? QDB_NO_MORE_RESULTS : QDB_FAIL;
}
int f_rows(QrelDbHandle* h) { return DBROWS(P(h)) == SUCCEED ? 1 : 0; }
int f_nextrow(QrelDbHandle* h) {
    STATUS r = dbnextrow(P(h));
    if (r == NO_MORE_ROWS) return QDB_NO_MORE_ROWS;
    // BUF_FULL can arise only with row buffering turned on; it is reported as a failure, not as
    // the end of the rows.
    if (r == FAIL || r == BUF_FULL) return QDB_FAIL;
    return QDB_REG_ROW;  // regular or compute row
}
int f_numcols(QrelDbHandle* h) { return dbnumcols(P(h)); }
const char* f_colname(QrelDbHandle* h, int col) { return dbcolname(P(h), col); }
int f_bind(QrelDbHandle* h, int col, int code, int varlen, void* var) {
    int type = bind_type(code);
    // An unknown code is refused before FreeTDS sees it, since -1 is no bind type.
    if (type < 0) return QDB_FAIL;
    return ret(dbbind(P(h), col, type, varlen, (BYTE*)var));
}
int f_set_null(QrelDbHandle* h, int code, int length, const void* value) {
    // Uses the same mapping as f_bind, so a null value set for a code applies to the columns bound
    // with that code.
    int type = bind_type(code);
    if (type < 0) return QDB_FAIL;
    return ret(dbsetnull(P(h), type, length, (BYTE*)value));
}
int f_datlen(QrelDbHandle* h, int col) { return dbdatlen(P(h), col); }
const void* f_data(QrelDbHandle* h, int col) { return dbdata(P(h), col); }
int f_datecrack(QrelDbHandle* h, int col, QrelDateRec* out) {
    DBPROCESS* p = P(h);
    DBDATETIME value;
    // dbdatecrack takes only a DBDATETIME, so a column of another type is first converted to one;
    // a conversion that yields no bytes fails the call.
    int type = dbcoltype(p, col);
    if (type == SYBDATETIME) {
        value = *(const DBDATETIME*)dbdata(p, col);
    } else if (dbconvert(p, type, dbdata(p, col), dbdatlen(p, col), SYBDATETIME, (BYTE*)&value, sizeof value) <= 0) {
        return QDB_FAIL;
    }
    DBDATEREC r;
    if (dbdatecrack(p, &r, &value) != SUCCEED) return QDB_FAIL;
    *out = QrelDateRec{r.dateyear, r.datemonth,  r.datedmonth, r.datedyear,   r.datedweek,
                       r.datehour, r.dateminute, r.datesecond, r.datemsecond, r.datetzone};
    return QDB_SUCCEED;
}
int f_count(QrelDbHandle* h) { return (int)dbcount(P(h)); }
int f_cmdrow(QrelDbHandle* h) { return ret(dbcmdrow(P(h))); }
int f_cancel(QrelDbHandle* h) { return ret(dbcancel(P(h))); }
// Drops only the rows of the current result, so later results of the batch can still be read;
// f_cancel gives up the whole batch.
int f_canquery(QrelDbHandle* h) { return ret(dbcanquery(P(h))); }
void f_freebuf(QrelDbHandle* h) { dbfreebuf(P(h)); }
int f_set_option(QrelDbHandle* h, int option, const char* value) {
    // Any option other than QDB_OPT_TEXTSIZE is sent as DBSTAT.
    return ret(dbsetopt(P(h), option == QDB_OPT_TEXTSIZE ? DBTEXTSIZE : DBSTAT, value, 0));
}
void f_set_interrupt(QrelDbHandle* h, QdbInterruptFn poll, QdbInterruptFn handler) {
    // The two functions are shared by the process although dbsetinterrupt works on one connection:
    // the pair given last answers for all connections set up here.
    app_poll = poll;
    app_interrupt = handler;
    dbsetinterrupt(P(h), poll_trampoline, interrupt_trampoline);
}
// 0 also stands for "no status was returned", so a caller cannot tell that from a procedure that
// returned 0.
int f_retstatus(QrelDbHandle* h) { return dbhasretstat(P(h)) ? (int)dbretstatus(P(h)) : 0; }
int f_rpcinit(QrelDbHandle* h, const char* name, int options) {
    // A procedure call runs in order: f_rpcinit, f_rpcparam for its parameters, f_rpcsend,
    // f_sqlok, then the results. The returned values come after those results.
    return ret(dbrpcinit(P(h), name, (DBSMALLINT)options));
}
int f_rpcparam(QrelDbHandle* h, const char* name, int status, int type, int maxlen, int datalen, const void* value) {
    return ret(dbrpcparam(P(h), name, (BYTE)status, type, maxlen, datalen, (BYTE*)value));
}
int f_rpcsend(QrelDbHandle* h) { return ret(dbrpcsend(P(h))); }
int f_sqlok(QrelDbHandle* h) { return ret(dbsqlok(P(h))); }
int f_numrets(QrelDbHandle* h) { return dbnumrets(P(h)); }
const char* f_retname(QrelDbHandle* h, int n) { return dbretname(P(h), n); }
int f_rettype(QrelDbHandle* h, int n) { return dbrettype(P(h), n); }
int f_retlen(QrelDbHandle* h, int n) { return dbretlen(P(h), n); }
const void* f_retdata(QrelDbHandle* h, int n) { return dbretdata(P(h), n); }
int f_convert(QrelDbHandle* h, int srctype, const void* src, int srclen, int desttype, void* dest, int destlen) {
    // The type tokens pass through unmapped, unlike bind codes, so the library's QDB_ datatype
    // values have to equal FreeTDS's own.
    int n = (int)dbconvert(P(h), srctype, (const BYTE*)src, srclen, desttype, (BYTE*)dest, destlen);
    if (n < 0) return -1;
    // Must come before the trimming below, which reads dest[n - 1] and would otherwise look past
    // the buffer.
    if (n > destlen) n = destlen;
    // A fixed-width character result comes blank-padded to destlen: the text is without them.
    if (desttype == SYBCHAR || desttype == SYBVARCHAR)
        while (n > 0 && ((char*)dest)[n - 1] == ' ') --n;
    return n;
}

}  // namespace

// The entries are matched to the members of QdbDriver by position alone. Swapping two of the same
// signature, such as f_rpcsend and f_sqlok, still compiles but calls the wrong function, so keep
// the order in step with the struct and the embedded driver's table.
const QdbDriver oqrel::qdb_freetds_driver = {
    "freetds",    f_init,    f_set_version, f_err_handle, f_msg_handle, f_login,    f_set_login_name, f_set_login_bool,
    f_login_free, f_open,    f_use,         f_close,      f_dead,       f_cmd,      f_sqlexec,        f_results,
    f_rows,       f_nextrow, f_numcols,     f_colname,    f_bind,       f_set_null, f_datlen,         f_data,
    f_datecrack,  f_count,   f_cmdrow,      f_cancel,     f_canquery,   f_freebuf,  f_set_option,     f_set_interrupt,
    f_retstatus,  f_rpcinit, f_rpcparam,    f_rpcsend,    f_sqlok,      f_numrets,  f_retname,        f_rettype,
    f_retlen,     f_retdata, f_convert,
};
