// The library's one seam to the DB-Library interface: the calls it makes, under its own names,
// bind types as ValueTypeCode, and its own codes for options and login fields. Each driver
// maps them onto its implementation. The driver is chosen once, by QREL_DBLIB: "embedded"
// (the default, over SQLite files) or "freetds".
#pragma once

#include <string>

#include "oqrel.h"

// The library's own names live in a namespace, so that they never meet a caller's globals.
namespace oqrel {
struct QdbLogin;
}  // namespace oqrel

enum { QDB_FAIL = 0, QDB_SUCCEED = 1, QDB_NO_MORE_RESULTS = 2 };  // results of calls
enum { QDB_REG_ROW = -1, QDB_NO_MORE_ROWS = -2 };  // results of nextrow
enum { QDB_LOGIN_USER, QDB_LOGIN_PASSWORD, QDB_LOGIN_APP };  // login name fields
enum { QDB_LOGIN_ENCRYPT };  // login boolean fields
enum { QDB_OPT_STAT, QDB_OPT_TEXTSIZE };  // connection options
enum { QDB_INT_CONTINUE = 1, QDB_INT_CANCEL = 2 };  // callback answers

// Server datatype tokens of remote-procedure parameters and returned values.
enum { QDB_VARCHAR = 39, QDB_BINARY = 45, QDB_CHAR = 47, QDB_INT2 = 52, QDB_INT4 = 56, QDB_REAL = 59, QDB_FLT8 = 62 };
enum { QDB_RPC_RETURN = 1 };  // rpcparam status: output

// DB-Library error numbers the drivers raise and the library looks at.
enum { QDB_ERR_CONNECT = 20009, QDB_ERR_SERVER_MESSAGE = 20018 };

namespace oqrel {

// The library's DB-Library callbacks: errors, server messages, and the interrupt poll and handler.
typedef int (*QdbErrHandler)(QrelDbHandle*, int severity, int dberr, int oserr, const char* dberrstr,
                             const char* oserrstr);
typedef int (*QdbMsgHandler)(QrelDbHandle*, int msgno, int msgstate, int severity, const char* msgtext,
                             const char* srvname, const char* procname, int line);
typedef int (*QdbInterruptFn)(QrelDbHandle*);

// One driver: an entry per DB-Library call the library makes, named as the call without its
// "db" prefix (init is dbinit, sqlexec dbsqlexec, ...), with the library's codes above in place
// of DB-Library's. Calls give QDB_SUCCEED or QDB_FAIL unless said otherwise.
struct QdbDriver {
    const char* name;  // "embedded" or "freetds"
    int (*init)(void);
    void (*set_version)(void);
    void (*err_handle)(QdbErrHandler);
    void (*msg_handle)(QdbMsgHandler);
    QdbLogin* (*login)(void);
    int (*set_login_name)(QdbLogin*, const char* value, int field);
    int (*set_login_bool)(QdbLogin*, int value, int field);
    void (*login_free)(QdbLogin*);
    QrelDbHandle* (*open)(QdbLogin*, const char* server);
    int (*use)(QrelDbHandle*, const char* database);
    void (*close)(QrelDbHandle*);
    int (*dead)(QrelDbHandle*);  // 1 when the connection is gone
    int (*cmd)(QrelDbHandle*, const char* text);  // appends to the batch to send
    int (*sqlexec)(QrelDbHandle*);  // sends the batch
    int (*results)(QrelDbHandle*);  // next result set; QDB_NO_MORE_RESULTS after the last
    int (*rows)(QrelDbHandle*);  // 1 when the current result set returns rows
    int (*nextrow)(QrelDbHandle*);  // QDB_REG_ROW, QDB_NO_MORE_ROWS or QDB_FAIL
    int (*numcols)(QrelDbHandle*);
    const char* (*colname)(QrelDbHandle*, int column);
    int (*bind)(QrelDbHandle*, int column, int type, int varlen, void* address);
    int (*set_null)(QrelDbHandle*, int type, int length, const void* value);
    int (*datlen)(QrelDbHandle*, int column);  // length of the row's value; 0 for NULL
    const void* (*data)(QrelDbHandle*, int column);
    int (*datecrack)(QrelDbHandle*, int column, QrelDateRec* parts);
    int (*count)(QrelDbHandle*);  // rows the last statement read or changed
    int (*cmdrow)(QrelDbHandle*);  // QDB_SUCCEED when the last statement could return rows
    int (*cancel)(QrelDbHandle*);  // drops the batch and all its pending results
    int (*canquery)(QrelDbHandle*);  // drops the current result set's pending rows
    void (*freebuf)(QrelDbHandle*);  // empties the batch text
    int (*set_option)(QrelDbHandle*, int option, const char* value);
    void (*set_interrupt)(QrelDbHandle*, QdbInterruptFn poll, QdbInterruptFn handler);
    int (*retstatus)(QrelDbHandle*);  // the called procedure's return status
    // Remote procedure calls and their returned values (numbered from 1).
    int (*rpcinit)(QrelDbHandle*, const char* name, int options);
    int (*rpcparam)(QrelDbHandle*, const char* name, int status, int type, int maxlen, int datalen, const void* value);
    int (*rpcsend)(QrelDbHandle*);
    int (*sqlok)(QrelDbHandle*);
    int (*numrets)(QrelDbHandle*);
    const char* (*retname)(QrelDbHandle*, int number);
    int (*rettype)(QrelDbHandle*, int number);
    int (*retlen)(QrelDbHandle*, int number);
    const void* (*retdata)(QrelDbHandle*, int number);
    // Converts a value between datatype tokens; gives the bytes written (a character result
    // without an end byte, cut to destlen), or -1 when it cannot be converted.
    int (*convert)(QrelDbHandle*, int srctype, const void* src, int srclen, int desttype, void* dest, int destlen);
};

// The driver in use (chosen at the first call).
const QdbDriver& qdb(void);
// What is wrong with the driver QREL_DBLIB names ("embedded", "freetds", or unset or empty for
// the embedded one): empty when it names one, else a message naming the accepted values.  Not
// looked at while a test has put its own driver in place.
std::string qdb_driver_setting_error(void);
// Test hook: makes driver the one in use (the chosen one again when null); gives the previous.
const QdbDriver* qdb_set_driver(const QdbDriver* driver);

// The conversion the embedded driver uses, between the datatype tokens above: numbers, and
// character text (39, 47) read as a number or written from one; binary to character is hex.
int qdb_convert_value(int srctype, const void* src, int srclen, int desttype, void* dest, int destlen);

extern const QdbDriver qdb_embedded_driver;
extern const QdbDriver qdb_freetds_driver;

}  // namespace oqrel
using oqrel::qdb;
using oqrel::qdb_convert_value;
using oqrel::qdb_driver_setting_error;
using oqrel::qdb_embedded_driver;
using oqrel::qdb_freetds_driver;
using oqrel::qdb_set_driver;
using oqrel::QdbDriver;
using oqrel::QdbErrHandler;
using oqrel::QdbInterruptFn;
using oqrel::QdbLogin;
using oqrel::QdbMsgHandler;
