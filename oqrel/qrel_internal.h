// Shared state of the database access library: the connection and query-context tables.
#pragma once

#include "oqrel.h"

// The library's own records, state and routines live in a namespace, so that their names never
// meet a caller's globals.
namespace oqrel {

struct ConnectionSlot {
    int state;                 // 1 free, 4 connected
    int demand;                // asked for explicitly
    int transaction_depth;
    qrel_error_handler_t error_handler;
    QrelDbHandle *handle;
    char user[31];
    char password[33];
    int empty_password;
    char marker;
    int option5;
    int option6;
    char process_name[32];
    int text_size;             // -1 unknown
};

struct ColumnBind {
    char name[100];
    int column;                // 0 until matched
    int type;                  // ValueTypeCode
    int maxlen;
    int *length;               // text and image only
    void *address;
};

struct InputParam {
    char name[100];
    int type;
    int null_flag;
    int length;
    union { int i; short s; char c; float r; double d; void *p; } value;
};

// A stored-procedure return parameter and the caller's variable that receives its value.
struct ReturnParam {
    char name[100];            // "@" and the name, trailing blanks removed, lower case
    int column;                // not used
    int type;                  // ValueTypeCode
    int maxlen;                // buffer length for strings, 1 for a single character
    void *address;
};

enum { QREL_MAX_RPC_BUFFERS = 256 };

// One parameter as it was passed to dbrpcparam, kept so that the whole call can be built again
// when a deadlock makes the library send it a second time. value is an RPC buffer of the query
// or a return variable of the caller (null for a NULL value).
struct CallParam {
    char name[100];
    int status, type, maxlen, datalen;
    const void *value;
};
constexpr int QREL_MAX_CALL_PARAMS = (int)QREL_MAX_RPC_BUFFERS + (int)QREL_MAX_BINDS;

// Where the fetch step of an open query stands: what its next call does first. The numbers are
// those of the query's data model (0-4).
enum class ExecState : int {
    SendBatch = 0,       // send the SQL text of the query buffer (set when a query is opened)
    NextResultSet = 1,   // ask for the next result set; rests here after the last one
    NextRow = 2,         // read the next row of the current result set; rests here between rows
    ResultSetDone = 3,   // the current result set is read: move on to the next one
    SendCall = 4,        // send the stored-procedure call (set by the stored command)
};
// A state compares with its number, as the data model and the tests name it.
constexpr bool operator==(ExecState state, int number) { return static_cast<int>(state) == number; }

// What happens to a batch the server chose as a deadlock victim; the numbers are the results of
// qrel_dead_retry.
enum class DeadlockDecision : int {
    NoRetry = 0,           // inside a transaction (or no such connection): the query fails
    Retry = 1,             // wait, then send the batch again
    RetriesExhausted = 2,  // the batch went out three times already: the query fails
};
// The decision for the connection's query, with its row in the deadlock log (qrel_dead_retry).
DeadlockDecision qrel_deadlock_decision(int conn);

struct ContextEntry {
    char module[100];
    int query_number;
    int rows_fetched;
    int status;
    int alternate_status;
    ExecState exec_state;
    char query[QREL_QUERY_BUFFER_SIZE];
    int closed;
    int bind_count, input_count, special_count, return_count, rpc_count;
    int stored_procedure;
    char procedure[100];       // the called procedure, lower case
    int call_param_count;
    int call_sent;             // the call went out once (a retry must build it again)
    int refused;               // setting up the call failed: the fetch step sends nothing
    int returns_copied;        // the return variables have been written (once per call)
    int results_done;
    int record_count;
    int deadlock_retries;
    int deadlock_table;
    double start_time;
    double elapsed_time;
    int blank_padded;
    int interrupt;
    int cancel;
    ColumnBind binds[QREL_MAX_BINDS];
    InputParam inputs[QREL_MAX_BINDS];
    ReturnParam returns[QREL_MAX_BINDS];
    ColumnBind special[QREL_MAX_BINDS];
    void *rpc_buffers[QREL_MAX_RPC_BUFFERS];
    CallParam call_params[QREL_MAX_CALL_PARAMS];
};

enum { QREL_STATE_FREE = 1 };

extern ConnectionSlot qrel_connection[QREL_NUM_CONNECTIONS];
extern ContextEntry context[QREL_NUM_CONNECTIONS];
extern int db_current;

inline bool qrel_valid_conn(int conn) { return conn >= 0 && conn < QREL_NUM_CONNECTIONS; }
inline bool qrel_is_connected(int conn) {
    return qrel_valid_conn(conn) && qrel_connection[conn].state == QREL_SYBASE;
}
// Sets db_current; reports "Invalid DBMS connection" (module) and gives false for a slot that is
// not connected.
bool qrel_check_connected(int conn, const char *module);
// Reports "Invalid DBMS connection" (module) and gives false for a number outside the connection
// table: the check of the routines that take any slot, connected or not.
bool qrel_check_slot(int conn, const char *module);

// Follows the transaction keywords of a batch outside quoted strings, in order: each
// " begin " tran adds one, each " commit " tran takes one away (never below 0), each
// " rollback " tran sets the depth to 0.
void qrel_count_transactions(const char *text, int *depth);

// Copies at most max characters of src into dst (size max + 1) and ends it.
void qrel_copy(char *dst, const char *src, size_t max);

// Frees the parameter copies of the connection's query and forgets its parameters.
void qrel_free_query_copies(int conn);
// Builds the connection's stored-procedure call again (dbrpcinit and every parameter passed),
// for sending it a second time.
int qrel_syb_build_call(int conn);

// Internal state of the report module that the connection module touches.
void qrel_reports_default_destinations(void);
// The two report destinations in use (either may be null).
void qrel_report_destinations(FILE **first, FILE **second);

}  // namespace oqrel
using oqrel::CallParam;
using oqrel::ColumnBind;
using oqrel::ConnectionSlot;
using oqrel::ContextEntry;
using oqrel::DeadlockDecision;
using oqrel::ExecState;
using oqrel::InputParam;
using oqrel::QREL_MAX_CALL_PARAMS;
using oqrel::QREL_MAX_RPC_BUFFERS;
using oqrel::QREL_STATE_FREE;
using oqrel::ReturnParam;
using oqrel::context;
using oqrel::db_current;
using oqrel::qrel_check_connected;
using oqrel::qrel_check_slot;
using oqrel::qrel_connection;
using oqrel::qrel_copy;
using oqrel::qrel_count_transactions;
using oqrel::qrel_deadlock_decision;
using oqrel::qrel_free_query_copies;
using oqrel::qrel_is_connected;
using oqrel::qrel_report_destinations;
using oqrel::qrel_reports_default_destinations;
using oqrel::qrel_syb_build_call;
using oqrel::qrel_valid_conn;
