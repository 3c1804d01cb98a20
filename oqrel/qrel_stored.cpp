// Stored-procedure calls: the stored command, input parameters in both modes (procedure
// parameters after the stored command, recorded values for substitution before it), return
// parameters, and the description of the call kept in the query buffer.
#include "dblib.h"
#include "qrel_internal.h"

#include <cstdarg>
#include <cstring>
#include <string>

// The module names this file's reports carry.
static const char* const SYB = "qrel_syb_interf";
static const char* const INTERF = "qrel_interf";
// Bounds: a description line, a parameter name (with its "@", the 100-byte field), the width the
// lines are padded to, and the longest text parameter.
enum { LINE_MAX_CHARS = 511, NAME_MAX_CHARS = 98, DESCRIPTION_WIDTH = 80, TEXT_PARAM_LIMIT = 112640 };

// Appends one description line (cut at 511 characters), padded with blanks to the next multiple
// of 80; the whole text stays below the query buffer's size.
static void describe(ContextEntry& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void describe(ContextEntry& c, const char* format, ...) {
    char line[LINE_MAX_CHARS + 1];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    size_t len = strlen(line);
    size_t padded = (len / DESCRIPTION_WIDTH + 1) * DESCRIPTION_WIDTH;
    std::string text = line + std::string(padded - len, ' ');
    size_t used = strnlen(c.query, QREL_QUERY_BUFFER_SIZE - 1);
    size_t room = QREL_QUERY_BUFFER_SIZE - 1 - used;
    if (text.size() > room) text.resize(room);
    memcpy(c.query + used, text.data(), text.size());
    c.query[used + text.size()] = '\0';
}

// "@" and the given name, trailing blanks removed (names are cut so that the field never overflows).
static std::string rpc_name(const char* given) {
    char name[NAME_MAX_CHARS + 1];
    qrel_copy(name, given, NAME_MAX_CHARS);
    qrel_delete_trailing(name);
    return std::string("@") + name;
}

// The given name, trailing blanks removed, as the description lines show it.
static std::string plain_name(const char* given) {
    char name[NAME_MAX_CHARS + 1];
    qrel_copy(name, given, NAME_MAX_CHARS);
    qrel_delete_trailing(name);
    return name;
}

// Keeps a parameter of the call as passed to DB-Library (the tables' sizes leave room for it).
static void remember_param(ContextEntry& c, const char* name, int status, int type, int maxlen, int datalen,
                           const void* value) {
    CallParam& p = c.call_params[c.call_param_count++];
    qrel_copy(p.name, name, sizeof p.name - 1);
    p.status = status;
    p.type = type;
    p.maxlen = maxlen;
    p.datalen = datalen;
    p.value = value;
}

// --- the stored command -----------------------------------------------------------------------

int qrel_syb_stored_command(int conn, const char* procedure) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    if (c.stored_procedure) {
        // A second call would be batched behind the first one.
        qrel_report(SYB, QREL_ERR, "qrel_syb_stored_command: this query already calls a stored procedure");
        return -1;
    }
    char name[100];
    qrel_copy(name, procedure, 99);
    qrel_string_lower(name);
    c.query[0] = '\0';
    describe(c, "stored procedure: %s", name);
    c.stored_procedure = 1;
    qrel_copy(c.procedure, name, 99);
    c.call_param_count = 0;
    c.call_sent = 0;
    if (qdb().rpcinit(qrel_connection[conn].handle, name, 0) == QDB_SUCCEED) {
        c.exec_state = ExecState::SendCall;
        qrel_report(SYB, QREL_INFO, "finished init qrel_syb_stored_command %s", name);
        return 0;
    }
    // The query buffer holds the description now, not SQL: the fetch step must not send it.
    c.refused = 1;
    qrel_report(SYB, QREL_ERR, "qrel_syb_stored_command:dbrpcinit failed");
    return -1;
}

int oqrel::qrel_syb_build_call(int conn) {
    ContextEntry& c = context[conn];
    QrelDbHandle* h = qrel_connection[conn].handle;
    const QdbDriver& d = qdb();
    bool ok = d.rpcinit(h, c.procedure, 0) == QDB_SUCCEED;
    for (int k = 0; ok && k < c.call_param_count; ++k) {
        const CallParam& p = c.call_params[k];
        ok = d.rpcparam(h, p.name, p.status, p.type, p.maxlen, p.datalen, p.value) == QDB_SUCCEED;
    }
    if (ok) return 0;
    qrel_report(SYB, QREL_ERR, "The call of stored procedure %s could not be built again", c.procedure);
    return -1;
}

int qrel_stored_command(int conn, const char* procedure) {
    db_current = conn;
    char name[100];
    qrel_copy(name, procedure, 99);
    qrel_delete_trailing(name);
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_stored_command(conn, name));
}

// --- procedure input parameters ---------------------------------------------------------------

// Copies the value into an RPC buffer of the query and passes it to DB-Library. bytes is null
// for a NULL parameter. The description line is already formatted in line.
static int remote_param(int conn, const char* routine, const char* given, int type, int maxlen, int datalen,
                        const void* bytes, size_t size, const std::string& line) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    if (c.rpc_count >= QREL_MAX_RPC_BUFFERS) {
        qrel_report(SYB, QREL_ERR, "Too many stored procedure parameters in this query (at most %d)",
                    QREL_MAX_RPC_BUFFERS);
        return -1;
    }
    if (c.call_param_count >= QREL_MAX_CALL_PARAMS) {
        qrel_report(SYB, QREL_ERR, "Too many stored procedure parameters in this query (at most %d)",
                    QREL_MAX_CALL_PARAMS);
        return -1;
    }
    char* buffer = nullptr;
    if (bytes) {
        buffer = new char[size > 0 ? size : 1];
        if (size > 0) memcpy(buffer, bytes, size);
    }
    describe(c, "%s", line.c_str());
    std::string name = rpc_name(given);
    if (qdb().rpcparam(qrel_connection[conn].handle, name.c_str(), 0, type, maxlen, datalen, buffer) != QDB_SUCCEED) {
        // Not part of the call: its copy goes at once.
        delete[] buffer;
        return -1;
    }
    if (buffer) c.rpc_buffers[c.rpc_count++] = buffer;
    remember_param(c, name.c_str(), 0, type, maxlen, datalen, buffer);
    qrel_report(SYB, QREL_INFO, "finished %s", routine);
    return 0;
}

int qrel_syb_single_char_param(int conn, const char* name, char value) {
    return remote_param(conn, "qrel_syb_single_char_param", name, QDB_CHAR, -1, 1, &value, 1,
                        "char input param " + plain_name(name) + " = \"" + std::string(1, value) + "\"");
}

int qrel_syb_int_param(int conn, const char* name, int value) {
    return remote_param(conn, "qrel_syb_int_param", name, QDB_INT4, -1, -1, &value, sizeof value,
                        "int input param " + plain_name(name) + " = " + std::to_string(value));
}

int qrel_syb_short_param(int conn, const char* name, short value) {
    return remote_param(conn, "qrel_syb_short_param", name, QDB_INT2, -1, -1, &value, sizeof value,
                        "short input param " + plain_name(name) + " = " + std::to_string(value));
}

// A real as the description lines show it ("%f").
static std::string fixed(double value) {
    char buf[512];
    snprintf(buf, sizeof buf, "%f", value);
    return buf;
}

int qrel_syb_double_param(int conn, const char* name, double value) {
    return remote_param(conn, "qrel_syb_double_param", name, QDB_FLT8, -1, -1, &value, sizeof value,
                        "double input param " + plain_name(name) + " = " + fixed(value));
}

int qrel_syb_real_param(int conn, const char* name, float value) {
    return remote_param(conn, "qrel_syb_real_param", name, QDB_REAL, -1, -1, &value, sizeof value,
                        "real input param " + plain_name(name) + " = " + fixed(value));
}

int qrel_syb_string_param(int conn, const char* name, const char* value) {
    // The characters up to the end byte; an empty string reaches the procedure as NULL.
    std::string text = value ? value : "";
    return remote_param(conn, "qrel_syb_string_param", name, QDB_CHAR, -1, (int)text.size(), text.c_str(),
                        text.size() + 1, "string input param " + plain_name(name) + " = \"" + text + "\"");
}

int qrel_syb_binary_param(int conn, const char* name, const void* value, int size) {
    if (!value) size = 0;
    std::string line = "binary input param " + plain_name(name) + " = 0x";
    const unsigned char* b = (const unsigned char*)value;
    for (int k = 0; k < size && line.size() < LINE_MAX_CHARS; ++k) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", b[k]);
        line += hex;
    }
    return remote_param(conn, "qrel_syb_binary_param", name, QDB_BINARY, -1, size, value ? value : "", (size_t)size,
                        line);
}

int qrel_syb_null_param(int conn, const char* name) {
    return remote_param(conn, "qrel_syb_null_param", name, QDB_BINARY, -1, 0, nullptr, 0,
                        "input param " + plain_name(name) + " = NULL");
}

// The common front of the input-parameter routines.
static bool param_front(int conn, const char* name, char (&copy)[100]) {
    db_current = conn;
    qrel_copy(copy, name, 99);
    return qrel_check_connected(conn, INTERF);
}

// Reports a negative length or size of a parameter; true when it refused one.
static bool refuse_negative(const char* what, const char* name, int value) {
    if (value >= 0) return false;
    qrel_report(INTERF, QREL_ERR, "Negative %s <%d> for parameter %s", what, value, name);
    return true;
}

#define QREL_PARAM_FRONT(recorder, remote, ...)                                               \
    {                                                                                         \
        char copy[100];                                                                       \
        if (!param_front(conn, name, copy)) return qrel_sig(-1);                              \
        if (context[conn].stored_procedure) return qrel_sig(remote(conn, copy, __VA_ARGS__)); \
        return qrel_sig(recorder(conn, copy, __VA_ARGS__));                                   \
    }

int qrel_single_char_param(int conn, const char* name, char value)
    QREL_PARAM_FRONT(qrel_syb_inbind_single_char, qrel_syb_single_char_param,
                     value) int qrel_int_param(int conn, const char* name, int value)
        QREL_PARAM_FRONT(qrel_syb_inbind_int, qrel_syb_int_param,
                         value) int qrel_short_param(int conn, const char* name, short value)
            QREL_PARAM_FRONT(qrel_syb_inbind_short, qrel_syb_short_param,
                             value) int qrel_double_param(int conn, const char* name, double value)
                QREL_PARAM_FRONT(qrel_syb_inbind_double, qrel_syb_double_param,
                                 value) int qrel_real_param(int conn, const char* name, float value)
                    QREL_PARAM_FRONT(qrel_syb_inbind_float, qrel_syb_real_param,
                                     value) int qrel_string_param(int conn, const char* name, const char* value)
                        QREL_PARAM_FRONT(qrel_syb_inbind_string, qrel_syb_string_param, value)

                            int qrel_binary_param(int conn, const char* name, const void* value, int size) {
    char copy[100];
    if (!param_front(conn, name, copy)) return qrel_sig(-1);
    if (refuse_negative("size", copy, size)) return qrel_sig(-1);
    if (context[conn].stored_procedure) return qrel_sig(qrel_syb_binary_param(conn, copy, value, size));
    return qrel_sig(qrel_syb_inbind_binary(conn, copy, value, size));
}

int qrel_null_param(int conn, const char* name) {
    char copy[100];
    if (!param_front(conn, name, copy)) return qrel_sig(-1);
    if (context[conn].stored_procedure) return qrel_sig(qrel_syb_null_param(conn, copy));
    return qrel_sig(qrel_syb_inbind_null(conn, copy));
}

int qrel_text_param(int conn, const char* name, const char* value) {
    db_current = conn;
    char copy[100];
    qrel_copy(copy, name, 99);
    size_t length = value ? strlen(value) : 0;
    if (length >= TEXT_PARAM_LIMIT) {
        qrel_report(INTERF, QREL_ERR, "Text column <%s> data size <%d> exceeded maximum command buffer size <%d>", copy,
                    (int)length, TEXT_PARAM_LIMIT);
        return qrel_sig(-1);
    }
    if (!qrel_check_connected(conn, INTERF)) return qrel_sig(-1);
    if (context[conn].stored_procedure) {
        qrel_report(INTERF, QREL_ERR, "Text column cannot be used as parameter to stored procedures");
        return qrel_sig(-1);
    }
    return qrel_sig(qrel_syb_inbind_string(conn, copy, value));
}

// --- return parameters ------------------------------------------------------------------------

// Registers a return parameter of the call: the caller's variable, of kind code, receives the
// procedure's output value once the results are read; the call passes it to DB-Library as an
// output parameter of server type type, and the description gets line.
static int return_param(int conn, const char* routine, const char* given, int code, int type, int maxlen, int datalen,
                        void* address, const std::string& line) {
    if (!qrel_check_slot(conn, SYB)) return -1;
    ContextEntry& c = context[conn];
    if (!c.stored_procedure) {
        // There is no call for the variable to join; the query's text stays as it was, but the
        // query is not run without the value the caller asked for.
        qrel_report(SYB, QREL_ERR, "error on %s: the query does not call a stored procedure", routine);
        c.refused = 1;
        return -1;
    }
    if (c.return_count >= QREL_MAX_BINDS || c.call_param_count >= QREL_MAX_CALL_PARAMS) {
        qrel_report(SYB, QREL_ERR, "Too many return parameters in this query (at most %d)", QREL_MAX_BINDS);
        return -1;
    }
    ReturnParam& p = c.returns[c.return_count];
    std::string name = rpc_name(given);
    qrel_copy(p.name, name.c_str(), sizeof p.name - 1);
    qrel_string_lower(p.name);
    p.column = 0;
    p.type = code;
    p.maxlen = maxlen;
    p.address = address;
    describe(c, "%s", line.c_str());
    if (qdb().rpcparam(qrel_connection[conn].handle, p.name, QDB_RPC_RETURN, type, maxlen, datalen, address) !=
        QDB_SUCCEED) {
        qrel_report(SYB, QREL_ERR, "error on %s", routine);
        return -1;
    }
    ++c.return_count;
    remember_param(c, p.name, QDB_RPC_RETURN, type, maxlen, datalen, address);
    qrel_report(SYB, QREL_INFO, "finished %s", routine);
    return 0;
}

int qrel_syb_int_ret_param(int conn, const char* name, int* var) {
    return return_param(conn, "qrel_syb_int_ret_param", name, QREL_TYPE_INT, QDB_INT4, -1, -1, var,
                        "int return param " + plain_name(name));
}
int qrel_syb_short_ret_param(int conn, const char* name, short* var) {
    return return_param(conn, "qrel_syb_short_ret_param", name, QREL_TYPE_SHORT, QDB_INT2, -1, -1, var,
                        "short return param " + plain_name(name));
}
int qrel_syb_double_ret_param(int conn, const char* name, double* var) {
    return return_param(conn, "qrel_syb_double_ret_param", name, QREL_TYPE_DOUBLE, QDB_FLT8, -1, -1, var,
                        "double return param " + plain_name(name));
}
int qrel_syb_float_ret_param(int conn, const char* name, float* var) {
    return return_param(conn, "qrel_syb_float_ret_param", name, QREL_TYPE_REAL, QDB_REAL, -1, -1, var,
                        "float return param " + plain_name(name));
}
int qrel_syb_string_ret_param(int conn, const char* name, char* var, int maxlen) {
    // The value sent is the variable's characters up to its end byte, at most maxlen of them.
    int datalen = (int)strnlen(var, (size_t)maxlen);
    return return_param(conn, "qrel_syb_string_ret_param", name, QREL_TYPE_STRING, QDB_CHAR, maxlen, datalen, var,
                        "string(" + std::to_string(maxlen) + ") return param " + plain_name(name));
}
int qrel_syb_single_char_ret_param(int conn, const char* name, char* var) {
    return return_param(conn, "qrel_syb_single_char_ret_param", name, QREL_TYPE_CHAR, QDB_CHAR, 1, 1, var,
                        "single_char return param " + plain_name(name));
}

#define QREL_RET_FRONT(routine, ...)                             \
    {                                                            \
        char copy[100];                                          \
        if (!param_front(conn, name, copy)) return qrel_sig(-1); \
        return qrel_sig(routine(conn, copy, __VA_ARGS__));       \
    }

int qrel_int_ret_param(int conn, const char* name, int* var)
    QREL_RET_FRONT(qrel_syb_int_ret_param, var) int qrel_short_ret_param(int conn, const char* name, short* var)
        QREL_RET_FRONT(qrel_syb_short_ret_param, var) int qrel_double_ret_param(int conn, const char* name, double* var)
            QREL_RET_FRONT(qrel_syb_double_ret_param, var) int qrel_float_ret_param(int conn, const char* name,
                                                                                    float* var)
                QREL_RET_FRONT(qrel_syb_float_ret_param, var) int qrel_single_char_ret_param(int conn, const char* name,
                                                                                             char* var)
                    QREL_RET_FRONT(qrel_syb_single_char_ret_param, var)

                        int qrel_string_ret_param(int conn, const char* name, char* var, int maxlen) {
    char copy[100];
    if (!param_front(conn, name, copy)) return qrel_sig(-1);
    if (refuse_negative("length", copy, maxlen)) return qrel_sig(-1);
    return qrel_sig(qrel_syb_string_ret_param(conn, copy, var, maxlen));
}
