// The embedded driver: the DB-Library calls of the library implemented over SQLite. A server
// is a directory <root>/<server in lower case>/, a database the file <database>.db in it; each
// connection has its own SQLite connection, so #temporary tables belong to one connection.
// Stored procedures are rows of the database's table qrel_procedure(name, body): the body is a
// batch whose @name words are bound as SQLite parameters from the call's parameters; it sets
// its output parameters and return status in the connection's temporary table qrel_output.
#include "data_root.h"
#include "dblib.h"
#include "embedded.h"
#include "qrel_embedded.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

// A login record: the user and application names given; the password is never kept.
struct oqrel::QdbLogin {
    std::string user;
    std::string app;
};

namespace {

// Severities of the DB-Library errors the driver raises: communication, general server error.
enum { SEV_COMM = 9, SEV_GENERAL = 16 };

// One cell of the current row, read from SQLite once (load_row) in every form a bind or a
// conversion may ask for.
struct Value {
    bool null = true;
    bool is_date = false;  // datetime text: delivered in the server's datetime form
    bool is_text_type = false;  // declared TEXT/IMAGE: limited by the text size
    int type = SQLITE_NULL;  // SQLite's storage class of the cell
    long long i = 0;  // the value as an integer (whole part of a real or of numeric text)
    double d = 0;  // the value as a real
    std::string text;  // text form, or the bytes of a blob
};

// A caller's variable bound to a result column (dbbind); binds[0] of a result is unused.
struct Bind {
    int type = 0;  // ValueTypeCode
    int varlen = 0;  // buffer length; 0 the value's own length
    void* var = nullptr;  // null: the column is not bound
};

// One parameter of the procedure call being built (dbrpcparam).
struct RpcParam {
    std::string name;  // "@" and the name, as the body refers to it
    bool output = false;  // a return parameter: its value comes back from qrel_output
    int type = 0;  // server datatype token (QDB_INT4, QDB_VARCHAR, ...)
    bool null = true;
    std::string bytes;  // the value's bytes in that type
};

// An output value of the last call, as dbretname/dbrettype/dbretlen/dbretdata give it.
struct RetValue {
    std::string name;
    int type = 0;  // server datatype token
    bool null = true;
    std::string bytes;
};

// One connection to an embedded server: its SQLite connection, the command buffer, the batch
// being run statement by statement and the current result, and the procedure call.
struct Conn {
    sqlite3* db = nullptr;  // the database in use, or a private scratch database before one
    std::string server;  // the server name as given
    std::string dir;  // the server's directory, ending in '/'
    std::string cmdbuf;  // the text dbcmd gathered for the next dbsqlexec
    bool executed = false;  // cmdbuf was sent: the next dbcmd starts a new one
    std::vector<EmbStatement> batch;  // the translated statements of the batch sent
    size_t next = 0;  // the batch statement to run next
    bool first_pending = false;  // the result sqlexec prepared, not yet announced by results
    bool in_result = false;  // a statement's result is current (its columns can be asked for)
    sqlite3_stmt* stmt = nullptr;  // the current statement while it has rows to give
    bool has_columns = false;  // the current result has columns (a select), even without rows
    bool row_pending = false;  // the first row was stepped to when the statement ran, not yet read
    bool rows_done = true;  // the current statement has given its last row
    std::vector<std::string> names;  // column names of the current result
    std::vector<std::string> decltypes;  // their declared types ("" for an expression)
    std::vector<Value> row;  // the row last read
    std::vector<Bind> binds;  // binds of the current result, by column number from 1
    int rows_read = 0;  // rows read from the current result
    int count = -1;  // rows a statement without columns changed (dbcount); -1 unknown
    long textsize = 32768;  // longest text or image value delivered (set textsize)
    int trancount = 0;  // open transactions of the batch (@@trancount)
    long rowcount = 0;  // rows of the last statement (@@rowcount)
    int last_error = 0;  // number of the last server error (@@error)
    std::map<int, std::vector<unsigned char>> null_values;  // dbsetnull: by bind type, what a NULL gives
    std::string rpc_name;  // the procedure of the call being built, empty when none
    std::vector<RpcParam> rpc_params;
    bool rpc_running = false;  // the batch is a procedure body
    std::vector<RetValue> rets;  // output values of the last call, once its results are read
    int ret_status = 0;  // the call's return status (dbretstatus)
    bool has_ret_status = false;  // a call ended: dbretstatus gives ret_status, else 0
};

// The DB-Library callbacks the library installed (dberrhandle, dbmsghandle), for all connections.
QdbErrHandler err_handler = nullptr;
QdbMsgHandler msg_handler = nullptr;
// Test hook (qrel_embedded_inject_deadlock): how many more statements containing deadlock_match
// fail as deadlock victims when run, and how many at their first row.
int deadlock_exec = 0;
int deadlock_fetch = 0;
std::string deadlock_match;

// Whether this statement is chosen as a deadlock victim; counts the choice.
bool deadlock_victim(int& counter, const std::string& sql) {
    if (counter <= 0 || sql.find(deadlock_match) == std::string::npos) return false;
    --counter;
    return true;
}

QrelDbHandle* H(Conn* c) { return reinterpret_cast<QrelDbHandle*>(c); }
Conn* C(QrelDbHandle* h) { return reinterpret_cast<Conn*>(h); }

void raise_error(Conn* c, int severity, int dberr, const char* text) {
    if (err_handler) err_handler(H(c), severity, dberr, -1, text, "");
}

// A server message and the DB-Library error that follows it.
void server_error(Conn* c, const EmbSqlError& e) {
    if (c) c->last_error = e.msgno;
    if (msg_handler) msg_handler(H(c), e.msgno, 1, e.severity, e.text.c_str(), c ? c->server.c_str() : "", "", 1);
    raise_error(c, SEV_GENERAL, QDB_ERR_SERVER_MESSAGE, "General SQL Server error: Check messages from the SQL Server");
}

std::string after(const std::string& msg, const char* prefix) {
    size_t at = msg.find(prefix);
    return at == std::string::npos ? msg : msg.substr(at + strlen(prefix));
}

EmbSqlError deadlock_error() {
    return EmbSqlError{1205, 13,
                       "Your server command (family id #0, process id #1) encountered a deadlock situation. "
                       "Please re-run your command."};
}

// The server error that corresponds to an SQLite failure.
EmbSqlError map_error(sqlite3* db, int rc) {
    std::string msg = sqlite3_errmsg(db);
    int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return deadlock_error();
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        return {229, 14, "Permission denied: the database cannot be written (" + msg + ")."};
    if (primary == SQLITE_CONSTRAINT) {
        if (msg.find("UNIQUE") != std::string::npos || msg.find("PRIMARY KEY") != std::string::npos) {
            std::string what = after(msg, "failed: ");
            std::string table = what.substr(0, what.find('.'));
            return {2601, 14,
                    "Attempt to insert duplicate key row in object '" + table + "' with unique index (" + what + ")"};
        }
        if (msg.find("NOT NULL") != std::string::npos)
            return {233, 16, "The column " + after(msg, "failed: ") + " does not allow null values."};
        return {547, 16, "Constraint violation: " + msg};
    }
    if (msg.find("syntax error") != std::string::npos) {
        size_t q1 = msg.find('"'), q2 = msg.rfind('"');
        std::string near = q1 != std::string::npos && q2 > q1 ? msg.substr(q1 + 1, q2 - q1 - 1) : "";
        return {102, 15, "Incorrect syntax near '" + near + "'."};
    }
    if (msg.find("incomplete input") != std::string::npos)
        return {102, 15, "Incorrect syntax near the end of the batch."};
    if (msg.rfind("no such column: ", 0) == 0) {
        std::string name = after(msg, "no such column: ");
        return {207, 16, "Invalid column name '" + name.substr(name.rfind('.') + 1) + "'."};
    }
    if (msg.rfind("no such table: ", 0) == 0)
        return {208, 16, "Invalid object name '" + after(msg, "no such table: ") + "'."};
    if (msg.rfind("ambiguous column name: ", 0) == 0)
        return {209, 16, "Ambiguous column name '" + after(msg, "ambiguous column name: ") + "'."};
    if (msg.find("already exists") != std::string::npos) {
        size_t sp = msg.find(' '), sp2 = msg.find(' ', sp + 1);
        std::string name = sp2 != std::string::npos ? msg.substr(sp + 1, sp2 - sp - 1) : msg;
        if (msg.rfind("index", 0) == 0) return {1913, 16, "There is already an index with name '" + name + "'."};
        return {2714, 16, "There is already an object named '" + name + "' in the database."};
    }
    if (msg.rfind("no such function: ", 0) == 0)
        return {195, 15, "'" + after(msg, "no such function: ") + "' is not a recognized built-in function name."};
    if (msg.rfind("no such index: ", 0) == 0)
        return {3701, 11, "Cannot drop the index '" + after(msg, "no such index: ") + "'."};
    return {50000, 16, msg};
}

// --- SQL functions the translation refers to ---------------------------------------------------

void fn_rowcount(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int64(ctx, static_cast<Conn*>(sqlite3_user_data(ctx))->rowcount);
}
void fn_trancount(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int(ctx, static_cast<Conn*>(sqlite3_user_data(ctx))->trancount);
}
void fn_error(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int(ctx, static_cast<Conn*>(sqlite3_user_data(ctx))->last_error);
}
void fn_object_id(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Conn* c = static_cast<Conn*>(sqlite3_user_data(ctx));
    const char* name = (const char*)sqlite3_value_text(argv[0]);
    if (!name) return sqlite3_result_null(ctx);
    const char* schema = name[0] == '#' ? "sqlite_temp_master" : "sqlite_master";
    std::string q = std::string("select rowid from ") + schema + " where type in ('table','view') and name = ?";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c->db, q.c_str(), -1, &st, nullptr) != SQLITE_OK) return sqlite3_result_null(ctx);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
        sqlite3_result_int64(ctx, sqlite3_column_int64(st, 0) + (name[0] == '#' ? 1000000 : 0));
    else sqlite3_result_null(ctx);
    sqlite3_finalize(st);
}
void fn_getdate(sqlite3_context* ctx, int, sqlite3_value**) {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    EmbDate d{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0};
    sqlite3_result_text(ctx, emb_iso_text(d).c_str(), -1, SQLITE_TRANSIENT);
}

// --- results ------------------------------------------------------------------------------------

// Ends the current statement: no more rows come from it.
void finish_statement(Conn* c) {
    if (c->stmt) sqlite3_finalize(c->stmt);
    c->stmt = nullptr;
    c->row_pending = false;
    c->rows_done = true;
}

// Forgets the procedure call, its outputs and its status: a new batch is no call.
void reset_call(Conn* c) {
    c->rpc_name.clear();
    c->rpc_params.clear();
    c->rpc_running = false;
    c->rets.clear();
    c->ret_status = 0;
    c->has_ret_status = false;
}

// Drops the batch and whatever of its results was not read.
void drop_batch(Conn* c) {
    finish_statement(c);
    c->batch.clear();
    c->next = 0;
    c->first_pending = false;
    c->in_result = false;
}

// Declared types whose text is a datetime, and those limited by the text size.
bool date_type(const std::string& decl) {
    std::string u;
    for (char ch : decl) u += (char)toupper((unsigned char)ch);
    return u.find("DATE") != std::string::npos || u.find("TIME") != std::string::npos;
}

bool text_type(const std::string& decl) {
    std::string u;
    for (char ch : decl) u += (char)toupper((unsigned char)ch);
    return u == "TEXT" || u == "IMAGE" || u == "BLOB";
}

// The whole part of a fetched real, held beside it for integer conversions; a value beyond the
// 64-bit range (or NaN) has none, and the conversions test the real itself.
long long whole_part(double d) { return d > -9.2e18 && d < 9.2e18 ? (long long)d : 0; }

// Reads the statement's current row into c->row, each cell in every form it can be asked for.
void load_row(Conn* c) {
    int n = (int)c->names.size();
    c->row.assign(n, Value{});
    for (int j = 0; j < n; ++j) {
        Value& v = c->row[j];
        v.type = sqlite3_column_type(c->stmt, j);
        v.null = v.type == SQLITE_NULL;
        const std::string& decl = c->decltypes[j];
        v.is_text_type = text_type(decl);
        if (v.type == SQLITE_INTEGER) {
            v.i = sqlite3_column_int64(c->stmt, j);
            v.d = (double)v.i;
            v.text = std::to_string(v.i);
        } else if (v.type == SQLITE_FLOAT) {
            v.d = sqlite3_column_double(c->stmt, j);
            v.i = whole_part(v.d);
            char buf[64];
            snprintf(buf, sizeof buf, "%.15g", v.d);
            v.text = buf;
        } else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
            const void* p =
                v.type == SQLITE_TEXT ? (const void*)sqlite3_column_text(c->stmt, j) : sqlite3_column_blob(c->stmt, j);
            int len = sqlite3_column_bytes(c->stmt, j);
            v.text.assign((const char*)p, p ? (size_t)len : 0);
            EmbDate d;
            // A declared DATETIME column, or an expression (max(), a copied column) of ISO datetime text.
            if (v.type == SQLITE_TEXT) {
                if (date_type(decl)) v.is_date = emb_parse_date(v.text, d);
                else if (decl.empty() || strcasecmp(decl.c_str(), "NUM") == 0) v.is_date = emb_parse_iso(v.text, d);
            }
            if (v.type == SQLITE_TEXT && !v.is_date) {
                char* end = nullptr;
                v.d = strtod(v.text.c_str(), &end);
                v.i = whole_part(v.d);
            }
            // An empty string is stored by a server as one blank; length 0 is a NULL.
            if (v.text.empty() && v.type == SQLITE_TEXT) v.text = " ";
        }
    }
}

// A cell as character text: datetimes in the server's form ("Apr  1 2000 12:00:00:000PM").
std::string value_text(const Value& v) {
    if (v.is_date) {
        EmbDate d;
        if (emb_parse_date(v.text, d)) return emb_dblib_text(d);
    }
    return v.text;
}

const std::vector<unsigned char>* null_value(Conn* c, int type) {
    auto it = c->null_values.find(type);
    return it == c->null_values.end() ? nullptr : &it->second;
}

// What a NULL cell gives a bind: the null value set for the bind's type (dbsetnull), as a
// number (0 when none is set or it is too short), as bytes, or as text up to its end byte.
template <class T> T null_number(const std::vector<unsigned char>* nv) {
    T x = 0;
    if (nv && nv->size() >= sizeof(T)) memcpy(&x, nv->data(), sizeof x);
    return x;
}
std::string null_bytes(const std::vector<unsigned char>* nv) {
    return nv ? std::string(nv->begin(), nv->end()) : std::string();
}
std::string null_text(const std::vector<unsigned char>* nv) {
    return nv ? std::string((const char*)nv->data(), strnlen((const char*)nv->data(), nv->size())) : std::string();
}

template <class T> void store_number(const Bind& b, T x) { memcpy(b.var, &x, sizeof x); }

// Character and binary binds: s padded with pad to the bind's length (s's own length when the
// bind gives none), no end byte.
void store_padded(const Bind& b, const std::string& s, char pad) {
    int len = b.varlen > 0 ? b.varlen : (int)s.size();
    char* out = (char*)b.var;
    for (int k = 0; k < len; ++k) out[k] = k < (int)s.size() ? s[k] : pad;
}

// String binds: NUL-terminated, trailing blanks removed, cut to the buffer.
void store_string(const Bind& b, std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (b.varlen > 0 && (int)s.size() > b.varlen - 1) s.resize(b.varlen - 1);
    char* out = (char*)b.var;
    memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
}

// One cell of the row into its bound variable, converted to the bind's type.
void store_bind(Conn* c, const Bind& b, const Value& v) {
    const std::vector<unsigned char>* nv = v.null ? null_value(c, b.type) : nullptr;
    switch (b.type) {
    case QREL_TYPE_SHORT: store_number<short>(b, v.null ? null_number<short>(nv) : (short)v.i); break;
    case QREL_TYPE_INT: store_number<int>(b, v.null ? null_number<int>(nv) : (int)v.i); break;
    case QREL_TYPE_DOUBLE: store_number<double>(b, v.null ? null_number<double>(nv) : v.d); break;
    case QREL_TYPE_REAL: store_number<float>(b, v.null ? null_number<float>(nv) : (float)v.d); break;
    case QREL_TYPE_CHAR: store_padded(b, v.null ? null_bytes(nv) : value_text(v), ' '); break;
    case QREL_TYPE_BINARY: store_padded(b, v.null ? null_bytes(nv) : v.text, '\0'); break;
    case QREL_TYPE_STRING: store_string(b, v.null ? null_text(nv) : value_text(v)); break;
    default: break;
    }
}

// The current row into the variables bound to its columns (binds[j] is column j, from 1).
void store_binds(Conn* c) {
    for (size_t j = 1; j < c->binds.size() && j <= c->row.size(); ++j)
        if (c->binds[j].var) store_bind(c, c->binds[j], c->row[j - 1]);
}

// --- stored procedures ------------------------------------------------------------------------

// Bytes of a value of a fixed-size datatype token; 0 for text and binary.
int fixed_size(int type) {
    switch (type) {
    case QDB_INT2: return 2;
    case QDB_INT4:
    case QDB_REAL: return 4;
    case QDB_FLT8: return 8;
    default: return 0;
    }
}

// Binds one call parameter as SQLite parameter k of the body's statement.
void bind_value(sqlite3_stmt* st, int k, const RpcParam& p) {
    if (p.null) {
        sqlite3_bind_null(st, k);
        return;
    }
    switch (p.type) {
    case QDB_INT2: {
        short v;
        memcpy(&v, p.bytes.data(), sizeof v);
        sqlite3_bind_int(st, k, v);
        break;
    }
    case QDB_INT4: {
        int v;
        memcpy(&v, p.bytes.data(), sizeof v);
        sqlite3_bind_int(st, k, v);
        break;
    }
    case QDB_REAL: {
        float v;
        memcpy(&v, p.bytes.data(), sizeof v);
        sqlite3_bind_double(st, k, v);
        break;
    }
    case QDB_FLT8: {
        double v;
        memcpy(&v, p.bytes.data(), sizeof v);
        sqlite3_bind_double(st, k, v);
        break;
    }
    case QDB_BINARY: sqlite3_bind_blob(st, k, p.bytes.data(), (int)p.bytes.size(), SQLITE_TRANSIENT); break;
    default: sqlite3_bind_text(st, k, p.bytes.data(), (int)p.bytes.size(), SQLITE_TRANSIENT); break;
    }
}

// Binds the call's parameters to the @name parameters of the current statement.
bool bind_rpc_params(Conn* c, EmbSqlError& e) {
    int n = sqlite3_bind_parameter_count(c->stmt);
    for (int k = 1; k <= n; ++k) {
        const char* pname = sqlite3_bind_parameter_name(c->stmt, k);
        const RpcParam* found = nullptr;
        for (const RpcParam& p : c->rpc_params)
            if (pname && strcasecmp(p.name.c_str(), pname) == 0) found = &p;
        if (!found) {
            e = {201, 16,
                 "Procedure " + c->rpc_name + " expects parameter " + (pname ? pname : "?") +
                     ", which was not supplied."};
            return false;
        }
        bind_value(c->stmt, k, *found);
    }
    return true;
}

// A procedure body that failed: no outputs, and the failure status.
void end_call_failed(Conn* c) {
    c->rpc_running = false;
    c->rets.clear();
    c->ret_status = -6;  // the status a server gives a procedure that ended on an error
    c->has_ret_status = true;
}

// After the body's last result: the output values and the return status from qrel_output.
void end_call(Conn* c) {
    c->rpc_running = false;
    c->rets.clear();
    c->ret_status = 0;
    c->has_ret_status = true;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c->db, "select name, value from temp.qrel_output", -1, &st, nullptr) != SQLITE_OK) return;
    std::map<std::string, RetValue> values;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string name = (const char*)sqlite3_column_text(st, 0);
        for (char& ch : name) ch = (char)tolower((unsigned char)ch);
        RetValue v;
        v.name = name;
        switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER: {
            long long i = sqlite3_column_int64(st, 1);
            v.null = false;
            if (i >= INT32_MIN && i <= INT32_MAX) {
                int x = (int)i;
                v.type = QDB_INT4;
                v.bytes.assign((const char*)&x, sizeof x);
            } else {
                double x = (double)i;
                v.type = QDB_FLT8;
                v.bytes.assign((const char*)&x, sizeof x);
            }
            break;
        }
        case SQLITE_FLOAT: {
            double x = sqlite3_column_double(st, 1);
            v.null = false;
            v.type = QDB_FLT8;
            v.bytes.assign((const char*)&x, sizeof x);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            bool blob = sqlite3_column_type(st, 1) == SQLITE_BLOB;
            const void* p = blob ? sqlite3_column_blob(st, 1) : (const void*)sqlite3_column_text(st, 1);
            v.bytes.assign((const char*)p, p ? (size_t)sqlite3_column_bytes(st, 1) : 0);
            v.type = blob ? QDB_BINARY : QDB_VARCHAR;
            v.null = v.bytes.empty();
            break;
        }
        default: break;
        }
        values[name] = v;
    }
    sqlite3_finalize(st);
    if (auto it = values.find("return_status"); it != values.end() && !it->second.null) {
        int status = 0;
        if (qdb_convert_value(it->second.type, it->second.bytes.data(), (int)it->second.bytes.size(), QDB_INT4, &status,
                              sizeof status) == (int)sizeof status)
            c->ret_status = status;
        else c->ret_status = -6;
    }
    for (const RpcParam& p : c->rpc_params) {
        if (!p.output) continue;
        std::string key = p.name;
        for (char& ch : key) ch = (char)tolower((unsigned char)ch);
        RetValue v;
        if (auto it = values.find(key); it != values.end()) v = it->second;
        if (v.null) v.type = p.type;
        v.name = p.name;
        c->rets.push_back(v);
    }
}

// Runs the next statement of the batch and makes it the current result. False after a failure
// (reported through the callbacks).
bool start_next(Conn* c) {
    finish_statement(c);
    EmbStatement& st = c->batch[c->next++];
    c->names.clear();
    c->decltypes.clear();
    c->binds.clear();
    c->rows_read = 0;
    c->count = -1;
    c->has_columns = false;
    c->in_result = true;
    auto fail = [&](const EmbSqlError& e) {
        c->in_result = false;
        if (c->rpc_running) end_call_failed(c);
        server_error(c, e);
        c->batch.resize(c->next);  // the rest of the batch is not run
        return false;
    };
    auto exec = [&](const char* sql) { return sqlite3_exec(c->db, sql, nullptr, nullptr, nullptr); };
    switch (st.kind) {
    case EmbStatement::BEGIN_TRAN:
        if (c->trancount == 0 && exec("begin") != SQLITE_OK) return fail(map_error(c->db, sqlite3_errcode(c->db)));
        ++c->trancount;
        c->count = 0;
        return true;
    case EmbStatement::COMMIT_TRAN:
        if (c->trancount == 0)
            return fail({3902, 16, "The commit transaction request has no corresponding begin transaction."});
        if (c->trancount == 1 && exec("commit") != SQLITE_OK) return fail(map_error(c->db, sqlite3_errcode(c->db)));
        --c->trancount;
        c->count = 0;
        return true;
    case EmbStatement::ROLLBACK_TRAN:
        if (c->trancount == 0)
            return fail({3903, 16, "The rollback transaction request has no corresponding begin transaction."});
        exec("rollback");
        c->trancount = 0;
        c->count = 0;
        return true;
    case EmbStatement::SET_TEXTSIZE:
        c->textsize = st.number > 0 ? st.number : 32768;
        c->count = 0;
        return true;
    case EmbStatement::IGNORED: c->count = 0; return true;
    case EmbStatement::SQL: break;
    }
    if (deadlock_victim(deadlock_exec, st.sql)) {
        if (c->trancount > 0) exec("rollback");
        c->trancount = 0;
        return fail(deadlock_error());
    }
    int rc = sqlite3_prepare_v2(c->db, st.sql.c_str(), -1, &c->stmt, nullptr);
    if (rc != SQLITE_OK) return fail(map_error(c->db, rc));
    if (c->stmt && c->rpc_running) {
        EmbSqlError e;
        if (!bind_rpc_params(c, e)) {
            finish_statement(c);
            return fail(e);
        }
    }
    if (!c->stmt) {  // nothing but blanks
        c->count = 0;
        return true;
    }
    int ncols = sqlite3_column_count(c->stmt);
    if (ncols > 0) {
        c->has_columns = true;
        for (int j = 0; j < ncols; ++j) {
            const char* name = sqlite3_column_name(c->stmt, j);
            const char* decl = sqlite3_column_decltype(c->stmt, j);
            c->names.push_back(name ? name : "");
            c->decltypes.push_back(decl ? decl : "");
        }
        c->binds.assign(ncols + 1, Bind{});
        rc = sqlite3_step(c->stmt);
        if (rc == SQLITE_ROW) {
            c->row_pending = true;
            c->rows_done = false;
            return true;
        }
        if (rc == SQLITE_DONE) {
            c->rows_done = true;
            c->rowcount = 0;
            return true;
        }
        EmbSqlError e = map_error(c->db, rc);
        finish_statement(c);
        return fail(e);
    }
    rc = sqlite3_step(c->stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        EmbSqlError e = map_error(c->db, rc);
        finish_statement(c);
        return fail(e);
    }
    finish_statement(c);
    long changed = 0;
    if (st.verb == "insert" || st.verb == "update" || st.verb == "delete") changed = sqlite3_changes(c->db);
    if (!st.into_table.empty()) {
        sqlite3_stmt* cnt = nullptr;
        std::string q = "select count(*) from " + st.into_table;
        if (sqlite3_prepare_v2(c->db, q.c_str(), -1, &cnt, nullptr) == SQLITE_OK && sqlite3_step(cnt) == SQLITE_ROW)
            changed = sqlite3_column_int64(cnt, 0);
        sqlite3_finalize(cnt);
    }
    c->rowcount = changed;
    c->count = (int)changed;
    return true;
}

// --- the driver's calls ---------------------------------------------------------------------------

int e_init() { return sqlite3_initialize() == SQLITE_OK ? QDB_SUCCEED : QDB_FAIL; }
void e_set_version() {}
void e_err_handle(QdbErrHandler h) { err_handler = h; }
void e_msg_handle(QdbMsgHandler h) { msg_handler = h; }
QdbLogin* e_login() { return new QdbLogin; }
int e_set_login_name(QdbLogin* l, const char* value, int field) {
    // No accounts: access is the database file's permissions. The password is never kept.
    if (field == QDB_LOGIN_USER) l->user = value ? value : "";
    else if (field == QDB_LOGIN_APP) l->app = value ? value : "";
    return QDB_SUCCEED;
}
int e_set_login_bool(QdbLogin*, int, int) { return QDB_SUCCEED; }
void e_login_free(QdbLogin* l) { delete l; }

// The directory that holds the server directories, ending in '/'.
std::string embedded_root() {
    if (const char* root = getenv("QREL_EMBEDDED_ROOT"); root && *root) {
        std::string r = root;
        return r.back() == '/' ? r : r + "/";
    }
    return mirn_data_root() + "db/";
}

// Where embedded_root() came from, for the messages of a failed connection: the setting to change.
std::string embedded_root_origin() {
    if (const char* root = getenv("QREL_EMBEDDED_ROOT"); root && *root) return "from QREL_EMBEDDED_ROOT";
    if (const char* root = getenv("MIRN_ROOT"); root && *root) return "db/ of the data root MIRN_ROOT";
    return "db/ of the default data root: set MIRN_ROOT or QREL_EMBEDDED_ROOT";
}

// Server and database names become paths: letters, digits and '_' only (servers also '-' and
// '.'), never starting with a dot.
bool plain_name(const std::string& name, bool allow_dash) {
    if (name.empty() || name[0] == '.') return false;
    for (char ch : name)
        if (!(islower((unsigned char)ch) || isdigit((unsigned char)ch) || ch == '_' ||
              (allow_dash && (ch == '-' || ch == '.'))))
            return false;
    return true;
}

QrelDbHandle* e_open(QdbLogin*, const char* server) {
    std::string name = server ? server : "";
    for (char& ch : name) ch = (char)tolower((unsigned char)ch);
    std::string dir = embedded_root() + name;
    struct stat sb;
    std::string missing;
    if (!plain_name(name, true)) missing = "'" + name + "' is not a server name (letters, digits, '_', '-' and '.')";
    else if (stat(dir.c_str(), &sb) != 0 && errno != ENOENT && errno != ENOTDIR)
        missing = "server directory " + dir + "/ cannot be read: " + strerror(errno);
    else if (stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode))
        missing = "no server directory " + dir + "/ (server directories are in " + embedded_root() + ", " +
                  embedded_root_origin() + ")";
    if (!missing.empty()) {
        const std::string text = "Unable to connect: server is unavailable or does not exist: " + missing;
        raise_error(nullptr, SEV_COMM, QDB_ERR_CONNECT, text.c_str());
        return nullptr;
    }
    Conn* c = new Conn;
    c->server = server ? server : "";
    c->dir = dir + "/";
    // Until a database is used the connection works in a private scratch database.
    sqlite3_open_v2(":memory:", &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    return H(c);
}

// Makes a database connection behave as a server's: case-sensitive like, a wait for locks, and
// the functions the translated SQL calls.
void setup_connection(Conn* c) {
    sqlite3_exec(c->db, "pragma case_sensitive_like = on", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(c->db, 10000);
    sqlite3_create_function(c->db, "qrel_rowcount", 0, SQLITE_UTF8, c, fn_rowcount, nullptr, nullptr);
    sqlite3_create_function(c->db, "qrel_trancount", 0, SQLITE_UTF8, c, fn_trancount, nullptr, nullptr);
    sqlite3_create_function(c->db, "qrel_error", 0, SQLITE_UTF8, c, fn_error, nullptr, nullptr);
    sqlite3_create_function(c->db, "object_id", 1, SQLITE_UTF8, c, fn_object_id, nullptr, nullptr);
    sqlite3_create_function(c->db, "getdate", 0, SQLITE_UTF8, c, fn_getdate, nullptr, nullptr);
}

int e_use(QrelDbHandle* h, const char* database) {
    Conn* c = C(h);
    std::string name = database ? database : "";
    std::string path = c->dir + name + ".db";
    struct stat sb;
    sqlite3* db = nullptr;
    // Why the database cannot be used, named with the file looked for; empty when it can.
    std::string why;
    if (!plain_name(name, false)) {
        why = "'" + name + "' is not a database name (letters, digits and '_')";
    } else if (stat(path.c_str(), &sb) != 0 && errno != ENOENT && errno != ENOTDIR) {
        why = "database file " + path + " cannot be read: " + strerror(errno);
    } else if (stat(path.c_str(), &sb) != 0) {
        why = "no database file " + path + " (server directories are in " + embedded_root() + ", " +
              embedded_root_origin() + ")";
    } else if (!S_ISREG(sb.st_mode)) {
        why = path + " is not a regular file";
    } else if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
               // Make sure it is a database file that can be read.
               sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        why = path + " cannot be used as a database: " + (db ? sqlite3_errmsg(db) : "out of memory");
    }
    if (!why.empty()) {
        if (db) sqlite3_close(db);
        server_error(c, {911, 11,
                         "Attempt to locate entry in sysdatabases for database '" + name +
                             "' by name failed - no entry found under that name. Make sure that the name is entered "
                             "properly. Looked for: " +
                             why + "."});
        return QDB_FAIL;
    }
    drop_batch(c);
    sqlite3_close(c->db);
    c->db = db;
    c->trancount = 0;
    setup_connection(c);
    return QDB_SUCCEED;
}

void e_close(QrelDbHandle* h) {
    Conn* c = C(h);
    if (!c) return;
    drop_batch(c);
    sqlite3_close(c->db);
    delete c;
}

int e_dead(QrelDbHandle* h) { return h ? 0 : 1; }

int e_cmd(QrelDbHandle* h, const char* text) {
    Conn* c = C(h);
    if (c->executed) {
        c->cmdbuf.clear();
        c->executed = false;
    }
    c->cmdbuf += text ? text : "";
    return QDB_SUCCEED;
}

int e_sqlexec(QrelDbHandle* h) {
    Conn* c = C(h);
    drop_batch(c);
    reset_call(c);
    c->executed = true;
    c->last_error = 0;
    EmbSqlError error;
    std::vector<EmbStatement> batch;
    if (!emb_translate_batch(c->cmdbuf, batch, error)) {
        server_error(c, error);
        return QDB_FAIL;
    }
    c->batch = std::move(batch);
    c->next = 0;
    if (c->batch.empty()) return QDB_SUCCEED;
    if (!start_next(c)) return QDB_FAIL;
    c->first_pending = true;
    return QDB_SUCCEED;
}

int e_results(QrelDbHandle* h) {
    Conn* c = C(h);
    if (c->first_pending) {
        c->first_pending = false;
        return QDB_SUCCEED;
    }
    if (c->stmt && !c->rows_done) c->rowcount = c->rows_read;
    finish_statement(c);
    c->in_result = false;
    if (c->next >= c->batch.size()) {
        if (c->rpc_running) end_call(c);
        return QDB_NO_MORE_RESULTS;
    }
    return start_next(c) ? QDB_SUCCEED : QDB_FAIL;
}

int e_rows(QrelDbHandle* h) { return C(h)->in_result && C(h)->has_columns ? 1 : 0; }

int e_nextrow(QrelDbHandle* h) {
    Conn* c = C(h);
    if (!c->in_result || !c->has_columns || (!c->row_pending && (!c->stmt || c->rows_done))) return QDB_NO_MORE_ROWS;
    if (c->rows_read == 0 && c->next > 0 && deadlock_victim(deadlock_fetch, c->batch[c->next - 1].sql)) {
        finish_statement(c);
        c->batch.resize(c->next);
        if (c->trancount > 0) sqlite3_exec(c->db, "rollback", nullptr, nullptr, nullptr);
        c->trancount = 0;
        if (c->rpc_running) end_call_failed(c);
        server_error(c, deadlock_error());
        return QDB_FAIL;
    }
    if (!c->row_pending) {
        int rc = sqlite3_step(c->stmt);
        if (rc == SQLITE_DONE) {
            c->rows_done = true;
            c->rowcount = c->rows_read;
            return QDB_NO_MORE_ROWS;
        }
        if (rc != SQLITE_ROW) {
            EmbSqlError e = map_error(c->db, rc);
            finish_statement(c);
            c->batch.resize(c->next);
            if (c->rpc_running) end_call_failed(c);
            server_error(c, e);
            return QDB_FAIL;
        }
    }
    c->row_pending = false;
    load_row(c);
    store_binds(c);
    ++c->rows_read;
    return QDB_REG_ROW;
}

int e_numcols(QrelDbHandle* h) { return C(h)->in_result ? (int)C(h)->names.size() : 0; }

const char* e_colname(QrelDbHandle* h, int col) {
    Conn* c = C(h);
    if (col < 1 || col > (int)c->names.size()) return nullptr;
    return c->names[col - 1].c_str();
}

int e_bind(QrelDbHandle* h, int col, int type, int varlen, void* var) {
    Conn* c = C(h);
    if (!c->in_result || col < 1 || col >= (int)c->binds.size()) {
        raise_error(c, 7, 20011, "Attempt to bind to a non-existent column.");
        return QDB_FAIL;
    }
    switch (type) {
    case QREL_TYPE_SHORT:
    case QREL_TYPE_INT:
    case QREL_TYPE_CHAR:
    case QREL_TYPE_BINARY:
    case QREL_TYPE_DOUBLE:
    case QREL_TYPE_STRING:
    case QREL_TYPE_REAL: break;
    default: raise_error(c, 7, 20021, "Illegal bind type."); return QDB_FAIL;
    }
    c->binds[col] = Bind{type, varlen, var};
    return QDB_SUCCEED;
}

int e_set_null(QrelDbHandle* h, int type, int length, const void* value) {
    Conn* c = C(h);
    if (!value) return QDB_FAIL;
    size_t n;
    switch (type) {
    case QREL_TYPE_SHORT: n = sizeof(short); break;
    case QREL_TYPE_INT: n = sizeof(int); break;
    case QREL_TYPE_DOUBLE: n = sizeof(double); break;
    case QREL_TYPE_REAL: n = sizeof(float); break;
    case QREL_TYPE_CHAR: n = length > 0 ? (size_t)length : 1; break;
    case QREL_TYPE_STRING:
        n = length > 0 ? strnlen((const char*)value, (size_t)length) : strlen((const char*)value);
        break;
    case QREL_TYPE_BINARY: n = length > 0 ? (size_t)length : 0; break;
    default: return QDB_FAIL;
    }
    const unsigned char* p = (const unsigned char*)value;
    c->null_values[type].assign(p, p + n);
    return QDB_SUCCEED;
}

const Value* column_value(Conn* c, int col) {
    if (!c->in_result || col < 1 || col > (int)c->row.size()) return nullptr;
    return &c->row[col - 1];
}

int e_datlen(QrelDbHandle* h, int col) {
    Conn* c = C(h);
    const Value* v = column_value(c, col);
    if (!v || v->null) return 0;
    long len = (long)v->text.size();
    if (v->is_text_type && len > c->textsize) len = c->textsize;
    return (int)len;
}

const void* e_data(QrelDbHandle* h, int col) {
    const Value* v = column_value(C(h), col);
    return v && !v->null ? v->text.data() : nullptr;
}

int e_datecrack(QrelDbHandle* h, int col, QrelDateRec* out) {
    const Value* v = column_value(C(h), col);
    EmbDate d;
    if (!v || v->null || !emb_parse_date(v->text, d)) return QDB_FAIL;
    *out = QrelDateRec{d.year, d.month - 1, d.day,    emb_day_of_year(d), emb_day_of_week(d),
                       d.hour, d.minute,    d.second, d.millisecond,      0};
    return QDB_SUCCEED;
}

int e_count(QrelDbHandle* h) {
    Conn* c = C(h);
    return c->has_columns ? c->rows_read : c->count;
}

int e_cmdrow(QrelDbHandle* h) { return C(h)->has_columns ? QDB_SUCCEED : QDB_FAIL; }

int e_cancel(QrelDbHandle* h) {
    Conn* c = C(h);
    if (c->stmt && !c->rows_done) c->rowcount = c->rows_read;
    drop_batch(c);
    c->rpc_name.clear();
    c->rpc_params.clear();
    c->rpc_running = false;
    return QDB_SUCCEED;
}

int e_canquery(QrelDbHandle* h) {
    Conn* c = C(h);
    if (c->stmt && !c->rows_done) c->rowcount = c->rows_read;
    finish_statement(c);
    return QDB_SUCCEED;
}

void e_freebuf(QrelDbHandle* h) {
    C(h)->cmdbuf.clear();
    C(h)->executed = false;
}

int e_set_option(QrelDbHandle* h, int option, const char* value) {
    if (option == QDB_OPT_TEXTSIZE) {
        long size = value ? atol(value) : 0;
        C(h)->textsize = size > 0 ? size : 32768;
    }
    return QDB_SUCCEED;
}

void e_set_interrupt(QrelDbHandle*, QdbInterruptFn, QdbInterruptFn) {}
int e_retstatus(QrelDbHandle* h) { return C(h)->has_ret_status ? C(h)->ret_status : 0; }

int e_rpcinit(QrelDbHandle* h, const char* name, int) {
    Conn* c = C(h);
    drop_batch(c);
    reset_call(c);
    if (!name || !*name) {
        raise_error(c, 7, 20186, "Must call dbrpcinit() with a procedure name.");
        return QDB_FAIL;
    }
    c->rpc_name = name;
    return QDB_SUCCEED;
}

int e_rpcparam(QrelDbHandle* h, const char* name, int status, int type, int maxlen, int datalen, const void* value) {
    Conn* c = C(h);
    if (c->rpc_name.empty()) {
        raise_error(c, 7, 20186, "Must call dbrpcinit() before dbrpcparam().");
        return QDB_FAIL;
    }
    RpcParam p;
    p.name = name ? name : "";
    p.output = status == QDB_RPC_RETURN;
    p.type = type;
    int size = fixed_size(type);
    if (size == 0 && type != QDB_CHAR && type != QDB_VARCHAR && type != QDB_BINARY) {
        raise_error(c, 7, 20021, "Illegal parameter type.");
        return QDB_FAIL;
    }
    if (size == 0 && (datalen < 0 || (p.output && maxlen < 0))) {
        raise_error(c, 7, 20113, "Character and binary parameters need their data length.");
        return QDB_FAIL;
    }
    if (value && (size > 0 || datalen > 0)) {
        p.null = false;
        p.bytes.assign((const char*)value, (size_t)(size > 0 ? size : datalen));
    }
    c->rpc_params.push_back(p);
    return QDB_SUCCEED;
}

int e_rpcsend(QrelDbHandle* h) {
    Conn* c = C(h);
    if (c->rpc_name.empty()) {
        raise_error(c, 7, 20186, "Must call dbrpcinit() before dbrpcsend().");
        return QDB_FAIL;
    }
    drop_batch(c);
    c->executed = true;
    c->last_error = 0;
    return QDB_SUCCEED;
}

// Runs the call: finds the procedure's body, fills qrel_output and starts the body's batch.
int e_sqlok(QrelDbHandle* h) {
    Conn* c = C(h);
    if (c->rpc_name.empty()) return QDB_FAIL;
    std::string body;
    bool found = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c->db, "select body from main.qrel_procedure where lower(name) = lower(?)", -1, &st,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, c->rpc_name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) {
            body = (const char*)sqlite3_column_text(st, 0);
            found = true;
        }
    }
    sqlite3_finalize(st);
    if (!found) {
        end_call_failed(c);
        server_error(c, {2812, 16, "Could not find stored procedure '" + c->rpc_name + "'."});
        return QDB_FAIL;
    }
    // Outputs start with the values passed in; the return status with 0.
    bool ok = sqlite3_exec(c->db,
                           "create temp table if not exists qrel_output (name text primary key, value); "
                           "delete from temp.qrel_output; "
                           "insert into temp.qrel_output values ('return_status', 0)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const RpcParam& p : c->rpc_params) {
        if (!ok || !p.output) continue;
        std::string key = p.name;
        for (char& ch : key) ch = (char)tolower((unsigned char)ch);
        sqlite3_stmt* ins = nullptr;
        ok = sqlite3_prepare_v2(c->db, "insert or replace into temp.qrel_output values (?, ?)", -1, &ins, nullptr) ==
             SQLITE_OK;
        if (ok) {
            sqlite3_bind_text(ins, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            bind_value(ins, 2, p);
            ok = sqlite3_step(ins) == SQLITE_DONE;
        }
        sqlite3_finalize(ins);
    }
    if (!ok) {
        EmbSqlError e = map_error(c->db, sqlite3_errcode(c->db));
        end_call_failed(c);
        server_error(c, e);
        return QDB_FAIL;
    }
    EmbSqlError error;
    std::vector<EmbStatement> batch;
    if (!emb_translate_batch(body, batch, error)) {
        end_call_failed(c);
        server_error(c, error);
        return QDB_FAIL;
    }
    c->batch = std::move(batch);
    c->next = 0;
    c->rpc_running = true;
    if (c->batch.empty()) return QDB_SUCCEED;
    if (!start_next(c)) return QDB_FAIL;
    c->first_pending = true;
    return QDB_SUCCEED;
}

int e_numrets(QrelDbHandle* h) { return (int)C(h)->rets.size(); }

const RetValue* ret_value(QrelDbHandle* h, int number) {
    Conn* c = C(h);
    return number >= 1 && number <= (int)c->rets.size() ? &c->rets[(size_t)number - 1] : nullptr;
}
const char* e_retname(QrelDbHandle* h, int n) { return ret_value(h, n) ? ret_value(h, n)->name.c_str() : nullptr; }
int e_rettype(QrelDbHandle* h, int n) { return ret_value(h, n) ? ret_value(h, n)->type : -1; }
int e_retlen(QrelDbHandle* h, int n) {
    const RetValue* v = ret_value(h, n);
    return v && !v->null ? (int)v->bytes.size() : v ? 0 : -1;
}
const void* e_retdata(QrelDbHandle* h, int n) {
    const RetValue* v = ret_value(h, n);
    return v && !v->null ? v->bytes.data() : nullptr;
}
int e_convert(QrelDbHandle*, int srctype, const void* src, int srclen, int desttype, void* dest, int destlen) {
    return qdb_convert_value(srctype, src, srclen, desttype, dest, destlen);
}

}  // namespace

void oqrel::qrel_embedded_inject_deadlock(int count, int where, const char* match) {
    deadlock_match = match ? match : "";
    if (where == QREL_DEADLOCK_AT_FETCH) deadlock_fetch = count > 0 ? count : 0;
    else deadlock_exec = count > 0 ? count : 0;
}

const QdbDriver oqrel::qdb_embedded_driver = {
    "embedded",   e_init,    e_set_version, e_err_handle, e_msg_handle, e_login,    e_set_login_name, e_set_login_bool,
    e_login_free, e_open,    e_use,         e_close,      e_dead,       e_cmd,      e_sqlexec,        e_results,
    e_rows,       e_nextrow, e_numcols,     e_colname,    e_bind,       e_set_null, e_datlen,         e_data,
    e_datecrack,  e_count,   e_cmdrow,      e_cancel,     e_canquery,   e_freebuf,  e_set_option,     e_set_interrupt,
    e_retstatus,  e_rpcinit, e_rpcparam,    e_rpcsend,    e_sqlok,      e_numrets,  e_retname,        e_rettype,
    e_retlen,     e_retdata, e_convert,
};
