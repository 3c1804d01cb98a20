// Database access library: numbered connections to a database server, queries with result
// columns bound by name, parameter substitution, reports and error handling, deadlock retry
// and query statistics, over the DB-Library interface (embedded or FreeTDS driver, chosen by
// the environment variable QREL_DBLIB).
//
// Results: 0 success, -1 failure (already reported at level 104 and passed through the
// failure signal); fetch steps give 0 a row, 1 no more results, -1 failure.
#pragma once

#include <stdio.h>

// Callable from C (C99 on) and C++: C linkage, and names of records usable without "struct".
#if defined(__cplusplus)
#define QREL_NORETURN [[noreturn]]
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QREL_NORETURN _Noreturn
#elif defined(__GNUC__)
#define QREL_NORETURN __attribute__((noreturn))
#else
#define QREL_NORETURN
#endif
#ifdef __cplusplus
extern "C" {
#endif
// The library is built with hidden visibility; the names declared here are its interface.
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

// Connection numbers (qrel_proc_num): 0 to 10.
enum {
    QREL_NUM_CONNECTIONS = 11,
    QREL_CONN_0 = 0,
    QREL_CONN_1 = 1,
    QREL_CONN_2,
    QREL_CONN_3,
    QREL_CONN_4,
    QREL_CONN_5,
    QREL_CONN_6,
    QREL_CONN_7,
    QREL_CONN_8,
    QREL_CONN_9,
    QREL_CONN_10
};

// qrel_result values.
enum {
    QREL_SUCCESS = 0,
    QREL_FAILURE = -1,
    QREL_NO_MORE_RESULTS = 1,
    QREL_SLOT_FREE = 200,  // qrel_connected
    QREL_SLOT_IN_USE = 100,
    QREL_IS_NULL = 2,  // qrel_is_null
    QREL_NOT_NULL = 3,
    QREL_IN_TRANSACTION = 4,  // qrel_in_transaction
    QREL_NOT_IN_TRANSACTION = 5,
    QREL_DUPLICATE_KEY = 33  // alternate status after server error 2601
};

// Report levels (ReportLevel).
enum { QREL_INFO = 101, QREL_STAT = 102, QREL_WARN = 103, QREL_ERR = 104 };

// DBMS kind, query language, login options of oqrel_setup.
enum { QREL_SYBASE = 4, QREL_SQL = 2 };
enum {
    QREL_OPT_USER = 1,
    QREL_OPT_PASSWORD = 2,
    QREL_OPT_EMPTY_PASSWORD = 3,
    QREL_OPT_MARKER = 4,
    QREL_OPT_5 = 5,
    QREL_OPT_6 = 6,
    QREL_OPT_PROCESS_NAME = 7
};

// ValueTypeCode: kind of a bound variable or parameter.
enum {
    QREL_TYPE_NULL = 0,
    QREL_TYPE_SHORT = 2,
    QREL_TYPE_INT = 3,
    QREL_TYPE_CHAR = 4,
    QREL_TYPE_TEXT = 5,
    QREL_TYPE_BINARY = 6,
    QREL_TYPE_DATETIME = 9,
    QREL_TYPE_DOUBLE = 11,
    QREL_TYPE_STRING = 12,
    QREL_TYPE_REAL = 18
};

// Sizes of the fixed tables.
enum { QREL_MAX_BINDS = 250, QREL_QUERY_BUFFER_SIZE = 112640, QREL_MSG_LINES = 2001 };

// An application's error handler: called by the failure signal; it may return or end the process.
typedef void (*qrel_error_handler_t)(void);

// An open server connection of the driver in use (opaque).
typedef struct QrelDbHandle QrelDbHandle;

// A datetime cracked into its parts (the order of the ten ints of a datetime bind).
typedef struct QrelDateRec {
    int year, month /* 0-11 */, day, dayofyear, weekday /* 0 Sunday */, hour, minute, second, millisecond, tzone;
} QrelDateRec;

// Layers: oqrel_ routines are what an application calls first (they connect on first use);
// qrel_ routines check the connection, do the work and pass the result through the failure
// signal (qrel_sig); their qrel_syb_ twins do the work alone, without the signal.

// --- Connections and login -----------------------------------------------------------------
// Stores login option `option` (QREL_OPT_*) for slot conn; gives conn.
int oqrel_setup(int conn, int option, const char* value);
// One-time start: connection table, DB-Library, QREL_REPORT_LEVEL and QREL_REPORT_FILE.
void qrel_init_connection(void);
void qrel_reset_default_setup(int conn);
// QREL_SLOT_FREE, QREL_SLOT_IN_USE, or -1 for a bad number.
int qrel_connected(int conn);
// Marks conn as asked for: the next connection uses that number instead of the first free one.
int qrel_demand_connection(int conn);
int qrel_is_demand_connection(int conn);
// The first free slot, from 0 up.
int qrel_get_next_proc_num(int* conn);
// Installs handler for *conn; a slot neither demanded nor in use is replaced by the first free one.
int qrel_establish_error_handler(int* conn, qrel_error_handler_t handler);
// Connects the free slot conn; server and database names may be environment variables.
int oqrel_connect(int conn, int dbms, const char* server, const char* database, qrel_error_handler_t handler);
// Logs in and opens the database on a slot (the demanded one, else the first free); an empty
// server is DSQUERY; empty user and password come from the slot's options or the password file.
int qrel_connect_dbms(int dbms, char* database, char* server, const char* user, const char* password, int* conn);
int qrel_get_username_password(int conn, const char* server, char* user, char* password);
// The password of user on server, from the password file <ACAREA><user>.dat.
int qrel_authenticate(const char* server, const char* user, char* password);
int qrel_syb_init_database(const char* database, const char* server, const char* user, const char* password,
                           const char* process_name, QrelDbHandle** handle);
int qrel_syb_init_context(int conn);
int qrel_disconnect_dbms(int conn);
// The longest text or image value the server sends (and qrel_bind_text copies).
int qrel_set_textsize(int conn, int size);
int qrel_syb_set_textsize(int conn, int size);
// Asks the server for the time statistics of each batch.
int qrel_backend_cpu_time(int conn);
// Stores nothing: refuses language -1 and a slot that is not connected, else gives 0.
int qrel_set_ql(int conn, int language);
// db_current: the connection the library last worked on.
int qrel_get_current_process(void);

// --- Reports, error buffer, failure signal ---------------------------------------------------
void qrel_report(const char* module, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends text to a buffer of QREL_MSG_LINES lines of 81 bytes, as lines of at most 80 characters.
void qrel_insert_msg(char (*buffer)[81], int* count, const char* text);
// Reports below level (QREL_INFO .. QREL_ERR) are dropped.
int qrel_set_report_level(int level);
// Reports go to up to two files (null for none); the default is standard error.
int qrel_set_report_destination(FILE* first, FILE* second);
// The next line of the error-message buffer (0); 1 when none is left, which empties the buffer.
int qrel_get_msg(const char** line);
// Prints the error-message buffer on standard error and ends the process with status 1.
QREL_NORETURN void qrel_default_error_handler(void);
// The DB-Library error and server message callbacks: report, and set the query's status.
int qrel_error_handler(QrelDbHandle* handle, int severity, int dberr, int oserr, const char* dberrstr,
                       const char* oserrstr);
int qrel_msg_handler(QrelDbHandle* handle, int msgno, int msgstate, int severity, const char* msgtext,
                     const char* srvname, const char* procname, int line);
// The failure signal: for -1, calls the current connection's error handler (unless suppressed);
// gives result.
int qrel_sig(int result);
// 1: failures no longer call the error handler; 0: they do again. Gives the mode in force.
int qrel_suppress(int mode);
// The module name and query number of conn's query.
int qrel_module_name(int conn, char* module, int* query_number);

// --- Query contexts and query text ---------------------------------------------------------
int oqrel_query_setup(int conn, const char* module, int query_number, int language, const char* server,
                      const char* database, qrel_error_handler_t handler);
int oqrel_connected_query_setup(int conn, const char* module, int query_number, qrel_error_handler_t handler);
int qrel_query_setup(int conn, const char* module, int query_number);
int qrel_syb_query_setup(int conn, const char* module, int query_number);
// Appends a blank and text to the query text.
int qrel_query(int conn, const char* text);
int qrel_syb_sql(int conn, const char* text);
// Just before sending, in place: marker-prefixed names become their values as SQL literals, and
// everything outside quoted strings is lower-cased.
int qrel_get_query(int conn, char* text, char marker);
int qrel_get_param_value(int conn, const char* after_marker, char* value_text, int* name_length);
// Length of the parameter name at the start of name, lower-casing it in place.
int qrel_param_len(char* name);
// The value of input parameter name as an SQL literal.
int qrel_param_val(int conn, const char* name, char* value_text);
// Lower-cases text outside quoted strings.
void qrel_tolower_query(char* text, int* status);
// The closing quote of the quoted string that starts at quote (a doubled quote stays inside).
const char* qrel_get_end_quote(const char* quote);
// 1 when keyword followed by "tran" stands outside quoted strings in text.
int qrel_request_trans(const char* text, const char* keyword);
// QREL_IN_TRANSACTION or QREL_NOT_IN_TRANSACTION, asked of the server.
int qrel_in_transaction(int conn);
int qrel_syb_in_transaction(int conn);

// --- Result binding and null values ----------------------------------------------------------
int qrel_bind_short(int conn, const char* column, short* var);
int qrel_bind_int(int conn, const char* column, int* var);
int qrel_bind_single_char(int conn, const char* column, char* var);
int qrel_bind_binary(int conn, const char* column, void* buf, int maxlen);
int qrel_bind_double(int conn, const char* column, double* var);
int qrel_bind_float(int conn, const char* column, float* var);
int qrel_bind_string(int conn, const char* column, char* buf, int maxlen);
// Copies at most the connection's text size (see qrel_set_textsize) into buf; no NUL is added.
int qrel_bind_text(int conn, const char* column, char* buf, int* length);
int qrel_bind_image(int conn, const char* column, char* buf, int* length);
int qrel_bind_datetime(int conn, const char* column, int parts[10]);
int qrel_syb_bind_short(int conn, const char* column, short* var);
int qrel_syb_bind_int(int conn, const char* column, int* var);
int qrel_syb_bind_single_char(int conn, const char* column, char* var);
int qrel_syb_bind_binary(int conn, const char* column, void* buf, int maxlen);
int qrel_syb_bind_double(int conn, const char* column, double* var);
int qrel_syb_bind_float(int conn, const char* column, float* var);
int qrel_syb_bind_string(int conn, const char* column, char* buf, int maxlen);
int qrel_syb_bind_text_or_image(int conn, const char* column, char* buf, int* length);
int qrel_syb_bind_datetime(int conn, const char* column, int parts[10]);
// At each new result set: matches the binds to the result's columns by name and passes the
// plain ones to DB-Library; a column without a bind fails.
int qrel_bind_vars(int conn);
int qrel_syb_map_col_name_to_num(int conn);
// After each row: copies the special binds (text, image, datetime, blank-padded strings).
int qrel_syb_special_data(int conn);
int qrel_syb_dbdata(QrelDbHandle* handle, int code, void* address, int column, int maxlen, int* length);
int qrel_syb_dbdatecrack(QrelDbHandle* handle, QrelDateRec* parts, int column);
// What a NULL of type code gives a bound variable of that type from now on.
int qrel_set_null(int conn, int code, int length, const void* value);
int qrel_syb_set_null(int conn, int code, int length, const void* value);
int qrel_syb_dbsetnull(QrelDbHandle* handle, int code, int length, const void* value);
// The name of a ValueTypeCode ("INT4", "STRING", ...), "UNKNOWN" for others.
const char* qrel_syb_typ_map(int code);
// QREL_IS_NULL or QREL_NOT_NULL for the current row's value of bound variable var; -1 unbound.
int qrel_is_null(int conn, const void* var);
int qrel_syb_is_null(int conn, const void* var);

// --- Query execution, status and close -------------------------------------------------------
// The fetch step: the first call sends the batch; each call gives 0 with one row in the bound
// variables, 1 when all results are read (again on later calls), -1 on failure. A deadlock
// victim is sent again, at most twice, outside a transaction.
int oqrel_get_exec(int conn);
int qrel_get_exec(int conn);
int qrel_syb_get_exec(int conn);
// The number of the last error of the query; 0 none.
int qrel_get_status(int conn);
// 0, QREL_DUPLICATE_KEY or -1, as oqrel_get_exec left it.
int qrel_get_alternate_status(int conn);
int qrel_set_alternate_status(int conn, int value);
// Computes the alternate status from the status, into *alternate and the query.
int oqrel_set_status(int conn, int* alternate);
int oqrel_get_status(int conn);
// Frees the query's parameter copies, drops what the server still has to send, writes its
// statistics; a closed query gives 0 at once.
int qrel_close_query(int conn);
int qrel_syb_close_query(int conn);
// Rows of the last statement (asked of the server once the results are read); -1 unknown.
int qrel_record_count(int conn);
// The record count when known and not 0, else the rows fetched so far.
int qrel_current_record_count(int conn);
int qrel_syb_record_count(int conn);
int qrel_syb_dbcount(QrelDbHandle* handle);
int qrel_syb_cur_cnt(int conn);
// Asks for the running batch to be interrupted and its pending rows thrown away.
int qrel_cancel(int conn);
int qrel_syb_cancel(int conn);
// The interrupt poll and handler DB-Library calls while it waits for the server.
int qrel_syb_check_interrupt(QrelDbHandle* handle);
int qrel_syb_handle_interrupt(QrelDbHandle* handle);

// --- Stored procedures and parameters ---------------------------------------------------------
// After qrel_stored_command the query is a call of that procedure: the parameter routines pass
// procedure parameters and the fetch step sends the call. Before it, they record values that
// replace marker-prefixed names in the query text.
int qrel_stored_command(int conn, const char* procedure);
int qrel_syb_stored_command(int conn, const char* procedure);
int qrel_single_char_param(int conn, const char* name, char value);
int qrel_int_param(int conn, const char* name, int value);
int qrel_short_param(int conn, const char* name, short value);
int qrel_double_param(int conn, const char* name, double value);
int qrel_real_param(int conn, const char* name, float value);
// A procedure receives an empty string as NULL.
int qrel_string_param(int conn, const char* name, const char* value);
int qrel_binary_param(int conn, const char* name, const void* value, int size);
int qrel_text_param(int conn, const char* name, const char* value);
int qrel_null_param(int conn, const char* name);
int qrel_syb_single_char_param(int conn, const char* name, char value);
int qrel_syb_int_param(int conn, const char* name, int value);
int qrel_syb_short_param(int conn, const char* name, short value);
int qrel_syb_double_param(int conn, const char* name, double value);
int qrel_syb_real_param(int conn, const char* name, float value);
int qrel_syb_string_param(int conn, const char* name, const char* value);
int qrel_syb_binary_param(int conn, const char* name, const void* value, int size);
int qrel_syb_null_param(int conn, const char* name);
int qrel_syb_inbind_single_char(int conn, const char* name, char value);
int qrel_syb_inbind_int(int conn, const char* name, int value);
int qrel_syb_inbind_short(int conn, const char* name, short value);
int qrel_syb_inbind_double(int conn, const char* name, double value);
int qrel_syb_inbind_float(int conn, const char* name, float value);
int qrel_syb_inbind_string(int conn, const char* name, const char* value);
int qrel_syb_inbind_binary(int conn, const char* name, const void* value, int size);
int qrel_syb_inbind_null(int conn, const char* name);
// Return parameters: the variable receives the procedure's output value, converted to the
// variable's kind, once the call's results have all been read and its return status was 0.
// A string variable holds maxlen + 1 characters (maxlen and blanks in blank-padded mode).
int qrel_int_ret_param(int conn, const char* name, int* var);
int qrel_short_ret_param(int conn, const char* name, short* var);
int qrel_double_ret_param(int conn, const char* name, double* var);
int qrel_float_ret_param(int conn, const char* name, float* var);
int qrel_string_ret_param(int conn, const char* name, char* var, int maxlen);
int qrel_single_char_ret_param(int conn, const char* name, char* var);
int qrel_syb_int_ret_param(int conn, const char* name, int* var);
int qrel_syb_short_ret_param(int conn, const char* name, short* var);
int qrel_syb_double_ret_param(int conn, const char* name, double* var);
int qrel_syb_float_ret_param(int conn, const char* name, float* var);
int qrel_syb_string_ret_param(int conn, const char* name, char* var, int maxlen);
int qrel_syb_single_char_ret_param(int conn, const char* name, char* var);
int qrel_syb_get_ret_param(QrelDbHandle* handle);

// The pause before a deadlock retry (10 seconds); tests may replace it.
typedef void (*qrel_sleep_t)(int seconds);
qrel_sleep_t qrel_set_deadlock_sleep(qrel_sleep_t sleeper);

// --- Deadlock retry and deadlock log ---------------------------------------------------------
// After a deadlock of conn's batch: 0 no retry (inside a transaction), 1 retry, 2 retries
// exhausted; each deadlock is logged in the table qrel_deadlock when the database has it.
int qrel_dead_retry(int conn);
// Writes the log row; 0 when that fails.
int qrel_report_dead(QrelDbHandle* handle, int retry);
// The host name, at most size characters, ended at buffer[size].
char* qrel_get_nodename(char* buffer, int size);

// --- Query statistics ------------------------------------------------------------------------
// At close: the query's elapsed time and record count, reported and (QREL_STAT_ON) written to
// the file QREL_STAT_OUT.
void qrel_syb_cur_stat(int conn);
int qrel_perf_rpt(int records, double elapsed);
void qrel_get_image_name(char* name);

// --- String and time routines ----------------------------------------------------------------
void qrel_string_upper(char* s);
int qrel_string_lower(char* s);
// Removes trailing blanks.
int qrel_delete_trailing(char* s);
// Removes trailing blanks; 1 when something is left.
int qrel_trim_str(char* s);
// Removes leading and trailing blanks and lower-cases.
int qrel_lowercase_str(char* s);
const char* qrel_strstr(const char* text, const char* part);
// The value of environment variable name, null when unset.
const char* qrel_translate_logical(const char* name);
// Seconds since the epoch, to the microsecond.
double qrel_time(void);
// The local date as DD-Mon-YYYY and the time as HH:MM:SS.
char* qrel_get_system_time(char* date, char* time);
// The two joined: "DD-Mon-YYYY HH:MM:SS".
char* qrel_get_current_time(char* out);
// The login name of the process owner.
char* qrel_get_username(char* out);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}  // extern "C"
#endif
