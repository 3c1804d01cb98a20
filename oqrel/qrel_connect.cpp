// The connection table, login options, logins and password files, closing, text size.
#include "dblib.h"
#include "qrel_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

// Opens, configures and closes database connections kept in a fixed table of slots. A program may
// first store login options in a slot and reserve it, then connect: the server, user and password
// are resolved, the login goes through the driver table from qdb(), and the handle is stored in
// the slot. The slot table and the context table share one index, the connection number, and
// db_current holds the number used last. qrel_init_connection has to run before slots are used, so
// oqrel_setup, qrel_connected and qrel_connect_dbms call it themselves.
ConnectionSlot oqrel::qrel_connection[QREL_NUM_CONNECTIONS];
ContextEntry oqrel::context[QREL_NUM_CONNECTIONS];
// May hold a number that is not valid, because qrel_check_connected stores it before testing; code
// that indexes with it has to check it first.
int oqrel::db_current = 0;

// The module name this file's reports carry.
static const char* const CONN = "qrel_conn_dbms";

// For public entry points: makes conn the current connection, even when it is then refused, and
// requires it to be open.
bool oqrel::qrel_check_connected(int conn, const char* module) {
    db_current = conn;
    if (qrel_is_connected(conn)) return true;
    qrel_report(module, QREL_ERR, "Invalid DBMS connection");
    return false;
}

// Weaker than qrel_check_connected: it asks only whether the number is valid, not whether the slot
// is connected, and leaves db_current alone.
bool oqrel::qrel_check_slot(int conn, const char* module) {
    if (qrel_valid_conn(conn)) return true;
    qrel_report(module, QREL_ERR, "Invalid DBMS connection");
    return false;
}

void qrel_reset_default_setup(int conn) {
    if (!qrel_valid_conn(conn)) return;
    ConnectionSlot& s = qrel_connection[conn];
    char name[64];
    qrel_get_username(name);
    // The user defaults to the name qrel_get_username gives, in lower case; QREL_OPT_USER or an
    // explicit user at connect time overrides it.
    qrel_copy(s.user, name, sizeof s.user - 1);
    qrel_string_lower(s.user);
    s.password[0] = '\0';
    s.empty_password = 0;
    s.marker = '@';
    s.option5 = 3;
    s.option6 = 10;
    s.process_name[0] = '\0';
    // -1 means that no size has been set through qrel_syb_set_textsize; qrel_syb_dbdata then uses
    // 500000 as its limit.
    s.text_size = -1;
}

void qrel_init_connection(void) {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a call that arrives while it is going on returns at once
    // instead of starting over.
    done = true;
    for (int i = 0; i < QREL_NUM_CONNECTIONS; ++i) {
        ConnectionSlot& s = qrel_connection[i];
        s.state = QREL_STATE_FREE;
        s.demand = 0;
        s.transaction_depth = 0;
        s.error_handler = nullptr;
        s.handle = nullptr;
        qrel_reset_default_setup(i);
        // Closed means no open query, which is what qrel_disconnect_dbms tests before it cleans
        // up.
        context[i].closed = 1;
        context[i].module[0] = '\0';  // no module before the first connection
    }
    // A driver name that names no driver is refused before anything is connected.
    const std::string setting = qdb_driver_setting_error();
    if (!setting.empty()) {
        // The doubled percent sign is needed in a printf format; the fputs message below prints
        // its single one as it stands. Both failures end the whole program.
        fprintf(stdout, "%%ERROR: Failed to initialize DB-Library: %s\n", setting.c_str());
        fflush(stdout);
        exit(-1);
    }
    if (qdb().init() == QDB_FAIL) {
        fputs("%ERROR: Failed to initialize DB-Library\n", stdout);
        fflush(stdout);
        exit(-1);
    }
    // Version and handlers apply to the whole process in DB-Library, so they are set once here,
    // ahead of any login.
    qdb().set_version();
    qdb().msg_handle(qrel_msg_handler);
    qdb().err_handle(qrel_error_handler);
    if (const char* level = getenv("QREL_REPORT_LEVEL")) {
        // Starting value for a variable that is set to some other text: it selects QREL_ERR. If
        // the variable is not set, the report level is left alone.
        int value = QREL_ERR;
        if (strcmp(level, "QREL_INFO") == 0) value = QREL_INFO;
        else if (strcmp(level, "QREL_STAT") == 0) value = QREL_STAT;
        else if (strcmp(level, "QREL_WARN") == 0) value = QREL_WARN;
        qrel_set_report_level(value);
    }
    if (const char* file = getenv("QREL_REPORT_FILE")) {
        // Mode "w" empties an existing file. The stream stays open because later reports go to it;
        // if it can't be opened, a warning is given and the destinations stay as they were.
        if (FILE* out = fopen(file, "w")) qrel_set_report_destination(out, nullptr);
        else qrel_report(CONN, QREL_WARN, "Failed to open file <%s>", file);
    }
}

// Stores one login option for a later connect; an open connection is not changed by a new user or
// password. The result is conn in every case, so it does not show whether the number or the option
// was accepted.
int oqrel_setup(int conn, int option, const char* value) {
    qrel_init_connection();
    if (!qrel_valid_conn(conn)) return conn;
    char text[100];
    // The value is cut to 99 characters and loses its trailing blanks, then each option cuts it
    // again to the size of its own field.
    qrel_copy(text, value, 99);
    qrel_delete_trailing(text);
    ConnectionSlot& s = qrel_connection[conn];
    switch (option) {
    case QREL_OPT_USER: qrel_copy(s.user, text, sizeof s.user - 1); break;
    case QREL_OPT_PASSWORD: qrel_copy(s.password, text, sizeof s.password - 1); break;
    // The text plays no part here: choosing the option is enough, and no option takes it back.
    case QREL_OPT_EMPTY_PASSWORD: s.empty_password = 1; break;
    case QREL_OPT_MARKER: s.marker = text[0]; break;
    // atoi gives 0 for text that does not start with a number.
    case QREL_OPT_5: s.option5 = atoi(text); break;
    case QREL_OPT_6: s.option6 = atoi(text); break;
    case QREL_OPT_PROCESS_NAME: qrel_copy(s.process_name, text, sizeof s.process_name - 1); break;
    default: break;
    }
    return conn;
}

// Has three results: -1 for an invalid number, QREL_SLOT_FREE, or QREL_SLOT_IN_USE for a slot in
// any state but free.
int qrel_connected(int conn) {
    if (!qrel_valid_conn(conn)) {
        qrel_report(CONN, QREL_ERR, "%d is an invalid process number", conn);
        return -1;
    }
    qrel_init_connection();
    return qrel_connection[conn].state == QREL_STATE_FREE ? QREL_SLOT_FREE : QREL_SLOT_IN_USE;
}

// Reserves the number: the next qrel_connect_dbms with it uses this slot rather than the first
// free one. The result is 1 even for an invalid number, which sets nothing.
int qrel_demand_connection(int conn) {
    qrel_init_connection();
    if (qrel_valid_conn(conn)) qrel_connection[conn].demand = 1;
    return 1;
}

int qrel_is_demand_connection(int conn) { return qrel_valid_conn(conn) && qrel_connection[conn].demand ? 1 : 0; }

// Picks the lowest free slot: with 0 and 1 in use it gives 2. It does not mark the slot as taken,
// so the caller must set the state before anyone asks again. When all are in use, *conn is not
// changed.
int qrel_get_next_proc_num(int* conn) {
    for (int i = 0; i < QREL_NUM_CONNECTIONS; ++i) {
        if (qrel_connection[i].state == QREL_STATE_FREE) {
            *conn = i;
            return 0;
        }
    }
    qrel_report(CONN, QREL_ERR, "Too many database connections");
    return -1;
}

int qrel_establish_error_handler(int* conn, qrel_error_handler_t handler) {
    qrel_init_connection();
    // A reserved or connected slot keeps its number. Otherwise the first free slot is chosen and
    // written back to *conn, the same one an unreserved connect would pick next.
    if (!qrel_is_demand_connection(*conn) &&
        (!qrel_valid_conn(*conn) || qrel_connection[*conn].state == QREL_STATE_FREE)) {
        if (qrel_get_next_proc_num(conn) != 0) return -1;
    }
    qrel_connection[*conn].error_handler = handler;
    return 0;
}

// Upper-cases name; when an environment variable of that name is set, its value replaces it.
static std::string translate_name(const char* name, size_t max) {
    // Holds 31 characters and a NUL, so max must not exceed 31. For example, sales is looked up as
    // SALES: if that variable is set to prod1 the result is prod1, otherwise it is SALES.
    char text[32];
    qrel_copy(text, name, max);
    qrel_string_upper(text);
    const char* value = getenv(text);
    return value ? std::string(value) : std::string(text);
}

int oqrel_connect(int conn, int dbms, const char* server, const char* database, qrel_error_handler_t handler) {
    std::string message;
    int state = qrel_connected(conn);
    if (state == -1) {
        message = "use QREL_CONN_1 .. QREL_CONN_10";
    } else if (state == QREL_SLOT_IN_USE) {
        message = "connection already exists";
    } else {
        // Reserving comes first, so that both the handler and the connect below stay with the
        // number the caller chose.
        qrel_demand_connection(conn);
        if (handler) qrel_establish_error_handler(&conn, handler);
        char db[80], srv[80];
        qrel_copy(db, translate_name(database, 31).c_str(), 79);
        // The database name is put in lower case, which also undoes the upper-casing by
        // translate_name when no variable was found.
        qrel_string_lower(db);
        qrel_copy(srv, translate_name(server, 31).c_str(), 79);
        // Empty strings make qrel_get_username_password fall back on the slot's options and then
        // on the password file.
        char user[1] = "", password[1] = "";
        if (qrel_connect_dbms(dbms, db, srv, user, password, &conn) != 0)
            message = std::string("Unable to QREL connect to: ") + db;
    }
    // Each way to fail has put a text in message, so an empty one means success.
    if (message.empty()) return 0;
    qrel_report("oqrel_connect", QREL_ERR, "%s", message.c_str());
    return -1;
}

// Fills in what the caller left empty. A given password comes first, then the slot's password,
// then the empty-password option, and only then the password file. The buffers must hold 100
// characters for user and 33 for password.
int qrel_get_username_password(int conn, const char* server, char* user, char* password) {
    if (!qrel_check_slot(conn, CONN)) return -1;
    ConnectionSlot& s = qrel_connection[conn];
    if (!user[0]) qrel_copy(user, s.user, 99);
    if (password[0]) return 0;
    if (s.password[0]) {
        qrel_copy(password, s.password, 32);
        return 0;
    }
    if (s.empty_password) {
        password[0] = '\0';
        return 0;
    }
    return qrel_authenticate(server, user, password);
}

// Looks up the password in a file per user whose lines hold a server name and a password. It is
// cleared at the start, so it stays empty on every failure.
int qrel_authenticate(const char* server, const char* user, char* password) {
    password[0] = '\0';
    char srv[100], usr[100];
    qrel_copy(srv, server, 99);
    qrel_copy(usr, user, 99);
    qrel_string_lower(srv);
    qrel_string_lower(usr);
    // The user name becomes part of a path: refuse anything that could leave the directory.
    if (usr[0] == '.' || strchr(usr, '/')) {
        qrel_report(CONN, QREL_ERR, "Couldn't open password file for user (%s).", usr);
        return -1;
    }
    const char* dir = getenv("ACAREA");
    if (!dir) {
        qrel_report(CONN, QREL_ERR, "Couldn't translate logical name for password files directory.");
        qrel_report(CONN, QREL_ERR,
                    "Set ACAREA to the directory of password files, or log in without a password: "
                    "oqrel_setup(conn, QREL_OPT_EMPTY_PASSWORD, \"\")");
        return -1;
    }
    // No separator is added, so ACAREA has to end with one: with /pw/ and user bob the path is
    // /pw/bob.dat.
    std::string path = std::string(dir) + usr + ".dat";
    FILE* in = fopen(path.c_str(), "r");
    if (!in) {
        qrel_report(CONN, QREL_ERR, "Couldn't open password file for user (%s).", usr);
        return -1;
    }
    char line[100];
    bool found = false;
    while (fgets(line, sizeof line, in)) {
        // The whole line is put in lower case, the password included, so passwords from the file
        // always reach the server in lower case.
        qrel_string_lower(line);
        char name[100] = "", word[100] = "";
        int words = sscanf(line, "%99s %99s", name, word);
        if (words >= 1 && strcmp(name, srv) == 0) {
            // A server with no second word, or with the word null, counts as found with an empty
            // password. The first line for the server decides.
            if (words == 2 && strcmp(word, "null") != 0) qrel_copy(password, word, 31);
            found = true;
            break;
        }
    }
    fclose(in);
    if (!found) {
        qrel_report(CONN, QREL_ERR, "Couldn't find password in password file for user (%s) on this server (%s)", usr,
                    srv);
        return -1;
    }
    return 0;
}

// Logs in and selects the database. *handle is written only on full success; on failure it keeps
// the caller's value and the result is -1.
int qrel_syb_init_database(const char* database, const char* server, const char* user, const char* password,
                           const char* process_name, QrelDbHandle** handle) {
    char srv[80], db[80];
    qrel_copy(srv, server, 79);
    qrel_copy(db, database, 79);
    // The server name goes out in upper case, whatever the case in DSQUERY or the argument; the
    // database name is put in lower case further down.
    qrel_string_upper(srv);
    const QdbDriver& d = qdb();
    QdbLogin* login = d.login();
    if (!login) {
        qrel_report(CONN, QREL_ERR, "Could not allocate a SYBASE login record to database <%s> on server <%s>", db,
                    srv);
        return -1;
    }
    int result = -1;
    if (d.set_login_bool(login, 1, QDB_LOGIN_ENCRYPT) == QDB_FAIL) {
        qrel_report(CONN, QREL_ERR, "Error on sending enrypted password request to the server");
    } else if (d.set_login_name(login, password, QDB_LOGIN_PASSWORD) == QDB_FAIL) {
        qrel_report(CONN, QREL_ERR, "Couldn't set internal SYBASE login password on server <%s>", srv);
    } else {
        qrel_report(CONN, QREL_INFO, "Resetting user name");
        if (d.set_login_name(login, user, QDB_LOGIN_USER) == QDB_FAIL) {
            qrel_report(CONN, QREL_ERR, "Couldn't set internal SYBASE username on server <%s>", srv);
        } else {
            bool ok = true;
            // An empty process name is simply not sent; one the driver refuses stops the login.
            if (process_name && *process_name) {
                qrel_report(CONN, QREL_STAT, "Setting process name to: %s", process_name);
                if (d.set_login_name(login, process_name, QDB_LOGIN_APP) == QDB_FAIL) {
                    qrel_report(CONN, QREL_ERR, "Couldn't set process name in LOGINREC <%s>", process_name);
                    ok = false;
                }
            }
            if (ok) {
                qrel_report(CONN, QREL_INFO, "about to call dbopen");
                QrelDbHandle* h = d.open(login, srv);
                if (!h) {
                    qrel_report(CONN, QREL_ERR, "Couldn't connect with server <%s>", srv);
                } else {
                    qrel_string_lower(db);
                    qrel_report(CONN, QREL_INFO, "about to use database %s", db);
                    qrel_report(CONN, QREL_STAT, "Using database: %s", db);
                    if (d.use(h, db) == QDB_FAIL) {
                        qrel_report(CONN, QREL_ERR, "Cannot access database <%s> on server <%s>", db, srv);
                        // The login itself worked, so the connection must be closed here; the
                        // caller never gets this handle.
                        d.close(h);
                    } else {
                        *handle = h;
                        result = 0;
                    }
                }
            }
        }
    }
    // Reached on every path once the login record exists, success included, as an open connection
    // no longer needs it.
    d.login_free(login);
    return result;
}

// Gives a new connection a context with no open query. The module name unknown differs from the
// empty name a slot has before its first connection.
int qrel_syb_init_context(int conn) {
    if (!qrel_check_slot(conn, CONN)) return -1;
    context[conn].closed = 1;
    strcpy(context[conn].module, "unknown");
    context[conn].query_number = 0;
    qrel_report(CONN, QREL_INFO, "context initialized");
    return 0;
}

int qrel_connect_dbms(int dbms, char* database, char* server, const char* user, const char* password, int* conn) {
    char usr[100], pwd[33];
    qrel_copy(usr, user, 99);
    qrel_copy(pwd, password, 31);
    qrel_init_connection();
    if (dbms != QREL_SYBASE) {
        qrel_report(CONN, QREL_ERR, "Invalid DBMS connection");
        return qrel_sig(-1);
    }
    int slot = *conn;
    // A reserved slot is used as it is; otherwise *conn is ignored as input and the first free
    // slot is taken. *conn receives the number only when the connect succeeds.
    if (!qrel_is_demand_connection(slot) && qrel_get_next_proc_num(&slot) != 0) return -1;
    db_current = slot;
    ConnectionSlot& s = qrel_connection[slot];
    // Keeps a handler that qrel_establish_error_handler stored before the connect.
    if (!s.error_handler) s.error_handler = qrel_default_error_handler;
    // The slot counts as in use from here on, before there is a handle, so each failure below has
    // to set the state back to free.
    s.state = QREL_SYBASE;

    // Trims the caller's own buffers, so server and database must be writable.
    qrel_delete_trailing(server);
    qrel_delete_trailing(database);
    qrel_delete_trailing(usr);
    qrel_delete_trailing(pwd);
    if (usr[0]) qrel_string_lower(usr);
    std::string srv = server;
    // No server name, or one beginning with SYBASE_1, means the default server from DSQUERY. Only
    // eight characters are compared, so SYBASE_10 is treated the same.
    if (srv.empty() || strncmp(server, "SYBASE_1", 8) == 0) {
        const char* dsquery = getenv("DSQUERY");
        if (!dsquery) {
            qrel_report(CONN, QREL_ERR, "Couldn't translate default server name environment variable (DSQUERY)");
            s.state = QREL_STATE_FREE;
            return -1;
        }
        srv = dsquery;
    }
    if (qrel_get_username_password(slot, srv.c_str(), usr, pwd) != 0) {
        s.state = QREL_STATE_FREE;
        return qrel_sig(-1);
    }
    qrel_delete_trailing(usr);
    qrel_delete_trailing(pwd);
    QrelDbHandle* handle = nullptr;
    int result = qrel_syb_init_database(database, srv.c_str(), usr, pwd, s.process_name, &handle);
    memset(pwd, 0, sizeof pwd);
    if (result != 0) {
        s.state = QREL_STATE_FREE;
        return qrel_sig(-1);
    }
    s.handle = handle;
    qrel_syb_init_context(slot);
    // DB-Library sends an option with the next command batch, so sqlexec is needed for it to take
    // effect. The results are then read to the end, because the next command can't be sent while
    // some are pending. The size equals the limit qrel_syb_dbdata uses by default.
    qdb().set_option(handle, QDB_OPT_TEXTSIZE, "500000");
    if (qdb().sqlexec(handle) == QDB_SUCCEED)
        while (qdb().results(handle) == QDB_SUCCEED)
            while (qdb().nextrow(handle) == QDB_REG_ROW) {}
    *conn = slot;
    return qrel_sig(0);
}

int qrel_disconnect_dbms(int conn) {
    if (!qrel_check_connected(conn, CONN)) return qrel_sig(-1);
    // An open query is dealt with first, while the handle is still there to use.
    if (!context[conn].closed) {
        qrel_syb_cur_stat(conn);
        qrel_free_query_copies(conn);
    }
    ConnectionSlot& s = qrel_connection[conn];
    qdb().close(s.handle);
    // The number is free again and no longer reserved, and an own error handler must be
    // established anew. Login options such as the user and the marker stay in the slot.
    s.state = QREL_STATE_FREE;
    s.demand = 0;
    s.error_handler = nullptr;
    s.handle = nullptr;
    qrel_report(CONN, QREL_INFO, "QREL DBMS connection %d to SYBASE now terminated", conn);
    return qrel_sig(0);
}

int qrel_syb_set_textsize(int conn, int size) {
    if (!qrel_check_slot(conn, "qrel_syb_interf")) return -1;
    ConnectionSlot& s = qrel_connection[conn];
    // A size equal to the remembered one costs no round trip to the server.
    if (size == s.text_size) return 0;
    char text[64];
    snprintf(text, sizeof text, "set textsize %d", size);
    // DB-Library appends to its command buffer, so leftover text would otherwise be sent along
    // with this command.
    qdb().freebuf(s.handle);
    if (qdb().cmd(s.handle, text) == QDB_FAIL || qdb().sqlexec(s.handle) != QDB_SUCCEED) {
        qrel_report("qrel_syb_interf", QREL_ERR, "qrel_syb_set_textsize failed");
        return -1;
    }
    // Drain the (empty) result of the command, then remember the size the server accepted.
    while (qdb().results(s.handle) == QDB_SUCCEED) {
        while (qdb().nextrow(s.handle) == QDB_REG_ROW) {}
    }
    // Stored only after the server took the command, so a failure leaves the old value. It is also
    // the most that qrel_syb_dbdata copies for a text column.
    s.text_size = size;
    qrel_report("qrel_syb_interf", QREL_INFO, "finished qrel_syb_set_textsize: textsize set to %d", size);
    return 0;
}

int qrel_set_textsize(int conn, int size) {
    if (!qrel_check_connected(conn, "qrel_interf")) return qrel_sig(-1);
    return qrel_sig(qrel_syb_set_textsize(conn, size));
}

int qrel_backend_cpu_time(int conn) {
    if (!qrel_check_connected(conn, "qrel_interf")) return qrel_sig(-1);
    // Turns the server's time statistics on; the result says only whether the option was accepted
    // and is not a time.
    return qrel_sig(qdb().set_option(qrel_connection[conn].handle, QDB_OPT_STAT, "TIME") == QDB_FAIL ? -1 : 0);
}

int qrel_set_ql(int conn, int language) {
    db_current = conn;
    // The language is only compared with -1 and is not stored. This test comes before the
    // connection test, so -1 is reported as a bad query type even on a closed connection.
    if (language == -1) {
        qrel_report("qrel_interf", QREL_ERR, "Invalid query type");
        return qrel_sig(-1);
    }
    if (!qrel_is_connected(conn)) {
        qrel_report("qrel_interf", QREL_ERR, "Invalid DBMS Query Language");
        return qrel_sig(-1);
    }
    return qrel_sig(0);
}

int qrel_get_current_process(void) { return db_current; }
