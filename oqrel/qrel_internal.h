// Shared state of the database access library: the connection table, the query context of each
// connection and the records it holds (result binds, input and return parameters, the passed
// procedure parameters), and the helpers the library's modules share.
#pragma once

#include "oqrel.h"

// The library's own records, state and routines live in a namespace, so that their names never
// meet a caller's globals.
namespace oqrel {

// One numbered connection (qrel_proc_num). The option fields get their defaults at the first
// use of the library (qrel_reset_default_setup) and are changed by oqrel_setup.
struct ConnectionSlot {
    int state;  // QREL_STATE_FREE, or QREL_SYBASE while connected (qrel_connect_dbms)
    int demand;  // the caller asked for this number (qrel_demand_connection): used as given
    int transaction_depth;  // open transactions, counted from each batch's text when it is sent;
        // the deadlock decision retries nothing inside one
    qrel_error_handler_t error_handler;  // called by the failure signal; the default one is filled in
        // when the connection is made
    QrelDbHandle* handle;  // the driver's connection, null while free
    char user[31];  // login name (option 1; default the process owner's, lower case)
    char password[33];  // password (option 2); empty: the password file is read
    int empty_password;  // option 3: log in with an empty password, no password file
    char marker;  // option 4: the character before a parameter name in query text
    int option5;  // options 5 and 6: stored only
    int option6;
    char process_name[32];  // option 7: the application name the server is told
    int text_size;  // the last text size set (qrel_set_textsize); -1 unknown
};

// A result column bound to a caller's variable, by name (the qrel_bind_* routines). Plain binds
// are passed to DB-Library; special binds (text, image, datetime, blank-padded strings) are
// copied by the library after each row.
struct ColumnBind {
    char name[100];  // column name, trailing blanks removed, lower case
    int column;  // the result column it matched, from 1; 0 until matched
    int type;  // ValueTypeCode
    int maxlen;  // buffer length of string and binary binds, 1 for a single character
    int* length;  // text and image only: receives the value's length
    void* address;  // the caller's variable
};

// An input parameter recorded for substitution into the query text (qrel_inbind.cpp, and the
// stored-procedure parameters given before the stored command).
struct InputParam {
    char name[100];  // trailing blanks removed, lower case
    int type;  // ValueTypeCode; 0 for a NULL parameter
    int null_flag;  // 1 for NULL
    int length;  // bytes of a string or binary value
    // The number or character itself, or for strings and binary values the library's own copy
    // (freed when the query is closed).
    union {
        int i;
        short s;
        char c;
        float r;
        double d;
        void* p;
    } value;
};

// A stored-procedure return parameter and the caller's variable that receives its value.
struct ReturnParam {
    char name[100];  // "@" and the name, trailing blanks removed, lower case
    int column;  // not used
    int type;  // ValueTypeCode
    int maxlen;  // buffer length for strings, 1 for a single character
    void* address;
};

// RPC buffers: the library's copies of stored-procedure input values, freed at close.
enum { QREL_MAX_RPC_BUFFERS = 256 };

// One parameter as it was passed to dbrpcparam, kept so that the whole call can be built again
// when a deadlock makes the library send it a second time. value is an RPC buffer of the query
// or a return variable of the caller (null for a NULL value).
struct CallParam {
    char name[100];
    int status, type, maxlen, datalen;
    const void* value;
};
constexpr int QREL_MAX_CALL_PARAMS = (int)QREL_MAX_RPC_BUFFERS + (int)QREL_MAX_BINDS;

// Where the fetch step of an open query stands: what its next call does first. The numbers are
// those of the query's data model (0-4).
enum class ExecState : int {
    SendBatch = 0,  // send the SQL text of the query buffer (set when a query is opened)
    NextResultSet = 1,  // ask for the next result set; rests here after the last one
    NextRow = 2,  // read the next row of the current result set; rests here between rows
    ResultSetDone = 3,  // the current result set is read: move on to the next one
    SendCall = 4,  // send the stored-procedure call (set by the stored command)
};

// What happens to a batch the server chose as a deadlock victim; the numbers are the results of
// qrel_dead_retry.
enum class DeadlockDecision : int {
    NoRetry = 0,  // inside a transaction (or no such connection): the query fails
    Retry = 1,  // wait, then send the batch again
    RetriesExhausted = 2,  // the batch went out three times already: the query fails
};
// The decision for the connection's query, with its row in the deadlock log (qrel_dead_retry).
DeadlockDecision qrel_deadlock_decision(int conn);

// The query context of one connection: the query being built or run, from qrel_query_setup
// (which resets what a query owns) to qrel_close_query. The fields a query does not reset are
// said so.
struct ContextEntry {
    char module[100];  // the name the caller gave the query (query setup); "unknown" after
        // connecting, empty before the first connection
    int query_number;  // the number the caller gave it (query setup; 0 after connecting)
    int rows_fetched;  // rows delivered from the current result set (fetch step)
    int status;  // number of the last error met: set by the DB-Library callbacks,
        // cleared by query setup and a deadlock retry
    int alternate_status;  // 0, QREL_DUPLICATE_KEY or -1, from the status (oqrel_set_status)
    ExecState exec_state;  // what the next fetch step does first
    char query[QREL_QUERY_BUFFER_SIZE];  // the SQL text being built (qrel_query), or the description
        // of a stored-procedure call (qrel_stored.cpp)
    int closed;  // 1 while no query is open (after connecting and closing)
    // Entries used in binds, inputs, special, returns and rpc_buffers; query setup clears them,
    // closing clears the input and RPC counts as it frees their copies.
    int bind_count, input_count, special_count, return_count, rpc_count;
    int stored_procedure;  // 1 after the stored command: the query is a procedure call
    char procedure[100];  // the called procedure, lower case
    int call_param_count;  // entries used in call_params
    int call_sent;  // the call went out once (a retry must build it again)
    int refused;  // setting up the call failed: the fetch step sends nothing
    int returns_copied;  // the return variables have been written (once per call)
    int results_done;  // 1 when the current result set or the whole batch is read (fetch
        // step); not reset by query setup
    int record_count;  // count asked of the server for qrel_record_count; -1 not yet asked
    int deadlock_retries;  // batches sent again after a deadlock (fetch step; 0 at setup)
    int deadlock_table;  // the database has the table qrel_deadlock (asked by the deadlock
        // log when the connection changes; kept across queries)
    double start_time;  // seconds, when the batch or call was sent (fetch step)
    double elapsed_time;  // seconds, computed when the query ends (statistics)
    int blank_padded;  // 1: strings are blank-padded counted areas, not NUL-terminated
        // (set by the Fortran-callable entry points; 0 at setup)
    int interrupt;  // a cancel was asked and DB-Library has not polled it yet
    int cancel;  // pending rows are to be discarded (qrel_cancel; cleared when the
        // next batch or call goes out)
    ColumnBind binds[QREL_MAX_BINDS];  // result columns bound through DB-Library
    InputParam inputs[QREL_MAX_BINDS];  // values for the query text's parameters
    ReturnParam returns[QREL_MAX_BINDS];  // the procedure's return parameters
    ColumnBind special[QREL_MAX_BINDS];  // result columns the library copies after each row
    void* rpc_buffers[QREL_MAX_RPC_BUFFERS];  // copies of the procedure's input values
    CallParam call_params[QREL_MAX_CALL_PARAMS];  // the call's parameters, to build it again
};

enum { QREL_STATE_FREE = 1 };  // ConnectionSlot::state of a free slot

// The connection table and the query contexts, indexed by connection number, for the whole
// process (qrel_connect.cpp owns them).
extern ConnectionSlot qrel_connection[QREL_NUM_CONNECTIONS];
extern ContextEntry context[QREL_NUM_CONNECTIONS];
// The connection the library is working on: every entry point that takes a connection number
// stores it here first; the DB-Library callbacks, the report header and the failure signal use
// it. -100, no connection, after the report level is first set before any destination.
extern int db_current;

inline bool qrel_valid_conn(int conn) { return conn >= 0 && conn < QREL_NUM_CONNECTIONS; }
inline bool qrel_is_connected(int conn) { return qrel_valid_conn(conn) && qrel_connection[conn].state == QREL_SYBASE; }
// Sets db_current; reports "Invalid DBMS connection" (module) and gives false for a slot that is
// not connected.
bool qrel_check_connected(int conn, const char* module);
// Reports "Invalid DBMS connection" (module) and gives false for a number outside the connection
// table: the check of the routines that take any slot, connected or not.
bool qrel_check_slot(int conn, const char* module);

// Follows the transaction keywords of a batch outside quoted strings, in order: each
// " begin " tran adds one, each " commit " tran takes one away (never below 0), each
// " rollback " tran sets the depth to 0.
void qrel_count_transactions(const char* text, int* depth);

// Copies at most max characters of src into dst (size max + 1) and ends it.
void qrel_copy(char* dst, const char* src, size_t max);

// Frees the parameter copies of the connection's query and forgets its parameters.
void qrel_free_query_copies(int conn);
// Builds the connection's stored-procedure call again (dbrpcinit and every parameter passed),
// for sending it a second time.
int qrel_syb_build_call(int conn);

// Internal state of the report module that the connection module touches.
void qrel_reports_default_destinations(void);
// The two report destinations in use (either may be null).
void qrel_report_destinations(FILE** first, FILE** second);

}  // namespace oqrel
using oqrel::CallParam;
using oqrel::ColumnBind;
using oqrel::ConnectionSlot;
using oqrel::context;
using oqrel::ContextEntry;
using oqrel::db_current;
using oqrel::DeadlockDecision;
using oqrel::ExecState;
using oqrel::InputParam;
using oqrel::qrel_check_connected;
using oqrel::qrel_check_slot;
using oqrel::qrel_connection;
using oqrel::qrel_copy;
using oqrel::qrel_count_transactions;
using oqrel::qrel_deadlock_decision;
using oqrel::qrel_free_query_copies;
using oqrel::qrel_is_connected;
using oqrel::QREL_MAX_CALL_PARAMS;
using oqrel::QREL_MAX_RPC_BUFFERS;
using oqrel::qrel_report_destinations;
using oqrel::qrel_reports_default_destinations;
using oqrel::QREL_STATE_FREE;
using oqrel::qrel_syb_build_call;
using oqrel::qrel_valid_conn;
using oqrel::ReturnParam;
