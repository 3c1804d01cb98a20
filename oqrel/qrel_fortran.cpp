// The Fortran-callable twins: arguments by reference, character arguments as blank-padded areas
// with their lengths, converted and passed on to the library's routines.
#include "oqrel_fortran.h"

#include "qrel_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// The module name this file's reports carry.
static const char* const INTERF = "qrel_interf";
// The most characters the twins take of a name, a server or database name, a file name and a
// piece of query text.
enum { NAME_CHARS = 99, SERVER_CHARS = 31, FILE_CHARS = 1999, QUERY_CHARS = 10239 };

// A blank-padded area of length characters as a NUL-terminated string (out holds length + 1).
void qrel_fstr_to_cstr(const char* area, int length, char* out) {
    // Padding blanks are copied as they stand; only the terminator is added. A negative length
    // counts as 0, which gives an empty string without reading area, so area may then be null.
    // Source and target must not overlap, since memcpy moves the characters.
    if (length < 0) length = 0;
    if (length > 0) memcpy(out, area, (size_t)length);
    out[length] = '\0';
}

// A character argument cut to cap characters, in a buffer of the twin.
template <size_t N> static const char* fcopy(char (&buffer)[N], const char* area, const int* length) {
    // One character and its terminator are the least a buffer must hold.
    static_assert(N >= 2);
    // A null length address means an empty argument. The cut leaves the last byte for the
    // terminator: with a 32-byte server buffer and a length of 40, n becomes 31 and the NUL lands
    // in buffer[31]. A negative n is passed on as it is, because qrel_fstr_to_cstr turns it into
    // 0.
    int n = length ? *length : 0;
    if (n > (int)N - 1) n = (int)N - 1;
    qrel_fstr_to_cstr(area, n, buffer);
    return buffer;
}

// A character argument copied at exactly its length.
static std::string fexact(const char* area, const int* length) {
    // Nothing is cut here, unlike in fcopy. The string gets one character more than the text
    // because qrel_fstr_to_cstr writes a terminator at out[n]; the resize then drops it. A length
    // of 5 makes 6 characters, and the result has size 5.
    int n = length && *length > 0 ? *length : 0;
    std::string text((size_t)n + 1, '\0');
    qrel_fstr_to_cstr(area, n, text.data());
    text.resize((size_t)n);
    return text;
}

// A handler argument: none for a null address or a 0 word there.
static qrel_error_handler_t fhandler(const void* handler) {
    // Fortran passes a procedure as its address, and a literal 0 as the address of an integer
    // holding 0. The first word at the address tells the two apart; when it is not 0, the address
    // itself is the handler, not the word read from it.
    if (!handler) return nullptr;
    int word;
    memcpy(&word, handler, sizeof word);
    return word == 0 ? nullptr : reinterpret_cast<qrel_error_handler_t>(const_cast<void*>(handler));
}

// The connection check the twins make before they touch a connection's query context.
static bool usable(int conn) { return qrel_check_connected(conn, INTERF); }

// The value goes out through alternate and into the connection's context; the return value is 0
// whatever the status is. oqrel_get_status_fc reads that stored value back.
int oqrel_set_status_f(int* conn, int* alternate) { return oqrel_set_status(*conn, alternate); }
int oqrel_get_status_fc(int* conn) { return oqrel_get_status(*conn); }
// After the fetch step this also refreshes the alternate status: server error 2601 becomes
// QREL_DUPLICATE_KEY, another non-zero status -1, and no error 0.
int oqrel_get_exec_fc(int* conn) { return oqrel_get_exec(*conn); }

int oqrel_connect_fc(int* conn, int* dbms, const char* server, int* server_len, const char* database, int* database_len,
                     const void* handler) {
    // Server and database names are cut to 31 characters here, whereas qrel_connect_dbms_fc takes
    // them at full length.
    char s[SERVER_CHARS + 1], d[SERVER_CHARS + 1];
    return oqrel_connect(*conn, *dbms, fcopy(s, server, server_len), fcopy(d, database, database_len),
                         fhandler(handler));
}

int oqrel_setup_fc(int* conn, int* option, const char* value, int* value_len) {
    // This option is switched on by being named: value and value_len are not read, so the caller
    // may pass anything there.
    if (*option == QREL_OPT_EMPTY_PASSWORD) return oqrel_setup(*conn, *option, "TRUE");
    char v[NAME_CHARS + 1];
    return oqrel_setup(*conn, *option, fcopy(v, value, value_len));
}

int oqrel_query_setup_fc(int* conn, const char* module, int* module_len, int* number, int* language, const char* server,
                         int* server_len, const char* database, int* database_len, const void* handler) {
    char m[NAME_CHARS + 1], s[SERVER_CHARS + 1], d[SERVER_CHARS + 1];
    return oqrel_query_setup(*conn, fcopy(m, module, module_len), *number, *language, fcopy(s, server, server_len),
                             fcopy(d, database, database_len), fhandler(handler));
}

int oqrel_connected_query_setup_fc(int* conn, const char* module, int* module_len, int* number, const void* handler) {
    char m[NAME_CHARS + 1];
    return oqrel_connected_query_setup(*conn, fcopy(m, module, module_len), *number, fhandler(handler));
}

int qrel_connect_dbms_fc(int* dbms, const char* database, int* database_len, const char* server, int* server_len,
                         const char* user, int* user_len, const char* password, int* password_len, int* conn) {
    // The copies are strings of their own because the first two arguments are handed on as
    // writable character pointers, which the caller's areas, declared const, could not be. conn
    // goes on as an address, not a value, so the called routine can store into it.
    std::string d = fexact(database, database_len), s = fexact(server, server_len);
    std::string u = fexact(user, user_len), p = fexact(password, password_len);
    return qrel_connect_dbms(*dbms, d.data(), s.data(), u.c_str(), p.c_str(), conn);
}

int qrel_disconnect_dbms_fc(int* conn) { return qrel_disconnect_dbms(*conn); }
int qrel_connected_f(int* conn) { return qrel_connected(*conn); }
int qrel_demand_connection_f(int* conn) { return qrel_demand_connection(*conn); }

// Replaces the two report destinations in stages: open both, empty both, close the old ones, then
// install the new. Returns -1 if either file cannot be opened. created[k] holds a name only if
// this call made the file, so that a failure removes no file that was there before.
int qrel_rpt_dest_fc(const char* first, int* first_len, const char* second, int* second_len) {
    const char* areas[2] = {first, second};
    const int* lengths[2] = {first_len, second_len};
    FILE* opened[2] = {nullptr, nullptr};
    std::string created[2];
    // Both new files are opened, without emptying them, before anything is closed or emptied;
    // on a failure the old destinations stay and the files keep what they held.
    for (int k = 0; k < 2; ++k) {
        char name[FILE_CHARS + 1];
        fcopy(name, areas[k], lengths[k]);
        // Only the first four characters are compared, because the area's padding blanks are still
        // in name. A match leaves opened[k] null, and the later steps pass over that destination.
        if (strncmp(name, "NULL", 4) == 0) continue;
        qrel_delete_trailing(name);
        // O_EXCL makes the open fail with EEXIST when the file is there, so success proves that
        // this call created it. Only then is the name recorded for removal; an existing file is
        // opened by the second open, without O_TRUNC.
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) created[k] = name;
        else if (errno == EEXIST) fd = open(name, O_WRONLY | O_CLOEXEC);
        // With fdopen the mode "w" does not truncate, unlike with fopen, so an existing file still
        // has its contents if the other destination fails.
        opened[k] = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!opened[k]) {
            // A descriptor whose fdopen failed has no stream to close it, so it is closed
            // directly.
            if (fd >= 0) close(fd);
            qrel_report("qrel_error_pkg", QREL_ERR, "Failed to open file <%s>", name);
            // The loop includes k itself, since its file may have been created before fdopen
            // failed. Its stream is null, so only earlier streams are closed, while created files
            // are unlinked up to and including k.
            for (int j = 0; j <= k; ++j) {
                if (j < k && opened[j]) fclose(opened[j]);
                if (!created[j].empty()) unlink(created[j].c_str());
            }
            return -1;
        }
    }
    // Emptied only now; a device (a terminal, /dev/null) cannot be and need not be.
    for (FILE* f : opened) {
        if (!f) continue;
        // Both streams are open by now, so no failure above can follow the loss of the old
        // contents. Nothing has been written yet, so writing starts at offset 0 of the emptied
        // file.
        int emptied = ftruncate(fileno(f), 0);
        (void)emptied;
    }
    FILE* old[2];
    qrel_report_destinations(&old[0], &old[1]);
    for (int k = 0; k < 2; ++k) {
        // Both destinations may be one stream, which must be closed only once. If old[0] and
        // old[1] are equal and both files are new, round 0 closes the stream and round 1 skips it;
        // a second fclose would be undefined behaviour. stderr is left open.
        bool closed_already = k == 1 && old[1] == old[0] && opened[0];
        if (opened[k] && old[k] && old[k] != stderr && !closed_already) fclose(old[k]);
    }
    return qrel_set_report_destination(opened[0], opened[1]);
}

int qrel_set_report_level_fc(int* level) { return qrel_set_report_level(*level); }
int qrel_suppress_f(int* mode) { return qrel_suppress(*mode); }

int qrel_get_msg_fc(char* line, int* length) {
    const char* text = nullptr;
    // Without a message the result is 1 and the caller's line is left untouched.
    if (qrel_get_msg(&text) != 0) return 1;
    // The rest of the line is filled with NULs, not blanks: a 5-character message in an area of 80
    // is followed by 75 NULs. A message of 80 characters or more fills the area with no
    // terminator, and a length of 0 or less writes nothing.
    size_t room = *length > 0 ? (size_t)*length : 0;
    size_t n = strnlen(text, room);
    memcpy(line, text, n);
    memset(line + n, '\0', room - n);
    return 0;
}

int qrel_establish_error_handler_fc(int* conn, const void* handler) {
    // Passing no handler, or a 0, installs the default one. Unlike in most twins, conn is handed
    // on as an address.
    qrel_error_handler_t h = fhandler(handler);
    return qrel_establish_error_handler(conn, h ? h : qrel_default_error_handler);
}

int qrel_query_setup_fc(int* conn, const char* module, int* module_len, int* number) {
    char m[NAME_CHARS + 1];
    return qrel_query_setup(*conn, fcopy(m, module, module_len), *number);
}

int qrel_set_null_f(int* conn, int* code, int* length, const void* value) {
    return qrel_set_null(*conn, *code, *length, value);
}

// Declares name_copy and n in the function's own scope, so n stays valid until the twin returns.
// It can be used once per scope, and names are cut to 99 characters.
#define QREL_NAMED(column, column_len) \
    char name_copy[NAME_CHARS + 1];    \
    const char* n = fcopy(name_copy, column, column_len)

// The variable's address is handed on, not its value. Rows are delivered into bound variables by
// later qrel_get_exec calls, so the variable must still exist then.
int qrel_bind_float_fc(int* conn, const char* column, int* column_len, float* var) {
    QREL_NAMED(column, column_len);
    return qrel_bind_float(*conn, n, var);
}
int qrel_bind_double_fc(int* conn, const char* column, int* column_len, double* var) {
    QREL_NAMED(column, column_len);
    return qrel_bind_double(*conn, n, var);
}
int qrel_bind_int_fc(int* conn, const char* column, int* column_len, int* var) {
    QREL_NAMED(column, column_len);
    return qrel_bind_int(*conn, n, var);
}
int qrel_bind_short_fc(int* conn, const char* column, int* column_len, short* var) {
    QREL_NAMED(column, column_len);
    return qrel_bind_short(*conn, n, var);
}
int qrel_bind_string_fc(int* conn, const char* column, int* column_len, char* area, int* maxlen) {
    QREL_NAMED(column, column_len);
    // The connection is checked before conn is used as an index into context. The mode is set
    // before the bind call and belongs to the connection's context, not to this one column;
    // nothing here sets it back.
    if (!usable(*conn)) return qrel_sig(-1);
    context[*conn].blank_padded = 1;
    return qrel_bind_string(*conn, n, area, *maxlen);
}
int qrel_bind_binary_fc(int* conn, const char* column, int* column_len, void* area, int* maxlen) {
    QREL_NAMED(column, column_len);
    return qrel_bind_binary(*conn, n, area, *maxlen);
}
int qrel_bind_text_fc(int* conn, const char* column, int* column_len, char* area, int* length) {
    QREL_NAMED(column, column_len);
    // length goes on as an address, where the string and binary twins pass maxlen by value, so the
    // routine can reach the caller's variable.
    return qrel_bind_text(*conn, n, area, length);
}
int qrel_bind_image_fc(int* conn, const char* column, int* column_len, char* area, int* length) {
    QREL_NAMED(column, column_len);
    return qrel_bind_image(*conn, n, area, length);
}
int qrel_bind_datetime_fc(int* conn, const char* column, int* column_len, int parts[10]) {
    QREL_NAMED(column, column_len);
    return qrel_bind_datetime(*conn, n, parts);
}

int qrel_stored_command_fc(int* conn, const char* procedure, int* procedure_len) {
    QREL_NAMED(procedure, procedure_len);
    return qrel_stored_command(*conn, n);
}

// Input parameters: a procedure parameter after the stored command, else a recorded value.
#define QREL_INPUT_TWIN(call, record, ...)                                       \
    {                                                                            \
        QREL_NAMED(name, name_len);                                              \
        if (!usable(*conn)) return qrel_sig(-1);                                 \
        if (context[*conn].stored_procedure) return call(*conn, n, __VA_ARGS__); \
        return record(*conn, n, __VA_ARGS__);                                    \
    }

// Each QREL_INPUT_TWIN below is the whole body of the function declared just before it, so the
// next function starts right after the closing parenthesis. The macro uses conn, name and name_len
// by those names, so the parameters must keep them. The value expression is evaluated only after
// the connection check; an empty character argument gives a blank.
int qrel_single_char_param_fc(int* conn, const char* name, int* name_len, const char* value, int* value_len)
    QREL_INPUT_TWIN(qrel_single_char_param, qrel_syb_inbind_single_char,
                    *value_len > 0 ? value[0] : ' ') int qrel_int_param_fc(int* conn, const char* name, int* name_len,
                                                                           int* value)
        QREL_INPUT_TWIN(qrel_int_param, qrel_syb_inbind_int,
                        *value) int qrel_short_param_fc(int* conn, const char* name, int* name_len, short* value)
            QREL_INPUT_TWIN(qrel_short_param, qrel_syb_inbind_short,
                            *value) int qrel_double_param_fc(int* conn, const char* name, int* name_len, double* value)
                QREL_INPUT_TWIN(qrel_double_param, qrel_syb_inbind_double,
                                *value) int qrel_real_param_fc(int* conn, const char* name, int* name_len, float* value)
                    QREL_INPUT_TWIN(qrel_real_param, qrel_syb_inbind_float,
                                    *value) int qrel_binary_param_fc(int* conn, const char* name, int* name_len,
                                                                     const void* area, int* size)
                        QREL_INPUT_TWIN(qrel_binary_param, qrel_syb_inbind_binary, area, *size)

    // String and text values: exact-length copies; outside a procedure call the value's given
    // length counts (blank-padded mode).
    static int string_twin(int* conn, const char* name, int* name_len, const char* value, int* value_len) {
    QREL_NAMED(name, name_len);
    if (!usable(*conn)) return qrel_sig(-1);
    // The value is not cut to 99 characters as the name is. It is passed on as a C string, so a
    // NUL inside it ends it early. The blank-padded mode is set only on the path outside a
    // procedure call.
    std::string v = fexact(value, value_len);
    if (context[*conn].stored_procedure) return qrel_string_param(*conn, n, v.c_str());
    context[*conn].blank_padded = 1;
    return qrel_syb_inbind_string(*conn, n, v.c_str());
}

int qrel_string_param_fc(int* conn, const char* name, int* name_len, const char* value, int* value_len) {
    return string_twin(conn, name, name_len, value, value_len);
}
int qrel_text_param_fc(int* conn, const char* name, int* name_len, const char* value, int* value_len) {
    return string_twin(conn, name, name_len, value, value_len);
}

int qrel_null_param_fc(int* conn, const char* name, int* name_len) {
    QREL_NAMED(name, name_len);
    // No choice between procedure parameter and recorded value is made here, unlike in the other
    // input twins.
    return qrel_null_param(*conn, n);
}

int qrel_float_ret_param_fc(int* conn, const char* name, int* name_len, float* var) {
    QREL_NAMED(name, name_len);
    // Return variables are written when the procedure's results end, in the qrel_get_exec call
    // that gives QREL_NO_MORE_RESULTS, so var must stay valid until then.
    return qrel_float_ret_param(*conn, n, var);
}
int qrel_double_ret_param_fc(int* conn, const char* name, int* name_len, double* var) {
    QREL_NAMED(name, name_len);
    return qrel_double_ret_param(*conn, n, var);
}
int qrel_int_ret_param_fc(int* conn, const char* name, int* name_len, int* var) {
    QREL_NAMED(name, name_len);
    return qrel_int_ret_param(*conn, n, var);
}
int qrel_short_ret_param_fc(int* conn, const char* name, int* name_len, short* var) {
    QREL_NAMED(name, name_len);
    return qrel_short_ret_param(*conn, n, var);
}
int qrel_string_ret_param_fc(int* conn, const char* name, int* name_len, char* area, int* maxlen) {
    QREL_NAMED(name, name_len);
    if (!usable(*conn)) return qrel_sig(-1);
    // As for bound strings, the mode is set on the context before the variable is registered, and
    // only after the connection check has made the index usable.
    context[*conn].blank_padded = 1;
    return qrel_string_ret_param(*conn, n, area, *maxlen);
}
int qrel_single_char_ret_param_fc(int* conn, const char* name, int* name_len, char* var) {
    QREL_NAMED(name, name_len);
    if (!usable(*conn)) return qrel_sig(-1);
    context[*conn].blank_padded = 1;
    return qrel_single_char_ret_param(*conn, n, var);
}

int qrel_query_fc(int* conn, const char* text, int* text_len) {
    int length = *text_len > 0 ? *text_len : 0;
    // Only this piece's own length is tested, not the total. If the query holds 100 characters and
    // the piece has 10300, the report gives 100 + 1 + 10300 = 10401 against a maximum of 10240.
    if (length > QUERY_CHARS) {
        // A shortened statement is never run. The size given is the length the query's text
        // would have with this piece (a blank and the piece after what it holds).
        db_current = *conn;
        // No connection check has been made yet, so an invalid number counts as an empty query
        // instead of indexing context.
        size_t held = qrel_valid_conn(*conn) ? strnlen(context[*conn].query, QREL_QUERY_BUFFER_SIZE) : 0;
        qrel_report(INTERF, QREL_ERR, "Query size <%ld> exceeded maximum command buffer size <%d>",
                    (long)(held + 1 + (size_t)length), QUERY_CHARS + 1);
        return qrel_sig(-1);
    }
    std::string piece = fexact(text, text_len);
    return qrel_query(*conn, piece.c_str());
}

// One call gives one row, so the caller repeats it until the result is no longer QREL_SUCCESS.
// Result sets without rows are passed over inside the call.
int qrel_get_exec_fc(int* conn) { return qrel_get_exec(*conn); }
// Closing a query that is already closed gives 0 and does nothing more.
int qrel_close_query_fc(int* conn) { return qrel_close_query(*conn); }
// While rows are being read this is the number fetched so far; after that it may send a query of
// its own to get the count, which is then kept. The current count below never asks the server.
int qrel_record_count_fc(int* conn) { return qrel_record_count(*conn); }
int qrel_current_record_count_fc(int* conn) { return qrel_current_record_count(*conn); }
// The status routines also make conn the current connection, and give 0 for an invalid one.
int qrel_get_status_fc(int* conn) { return qrel_get_status(*conn); }
int qrel_get_alternate_status_fc(int* conn) { return qrel_get_alternate_status(*conn); }
int qrel_in_transaction_fc(int* conn) { return qrel_in_transaction(*conn); }
int qrel_backend_cpu_time_f(int* conn) { return qrel_backend_cpu_time(*conn); }
int qrel_set_alternate_status_fc(int* conn, int* value) { return qrel_set_alternate_status(*conn, *value); }
int qrel_set_textsize_fc(int* conn, int* size) { return qrel_set_textsize(*conn, *size); }
int qrel_set_ql_fc(int* conn, int* language) { return qrel_set_ql(*conn, *language); }
int qrel_get_current_process_f(void) { return qrel_get_current_process(); }

int qrel_is_null_f(int* conn, const void* var) {
    // Without a connection the context is not searched, and the library routine's own answer is
    // returned.
    if (!qrel_is_connected(*conn)) return qrel_is_null(*conn, var);
    const ContextEntry& c = context[*conn];
    bool bound = false;
    // A variable is recognised by its address alone, so the caller must pass the same variable it
    // bound. Both lists are searched, ordinary and special binds, and an address found in neither
    // gives -1 without calling qrel_is_null.
    for (int i = 0; i < c.bind_count && !bound; ++i) bound = c.binds[i].address == var;
    for (int i = 0; i < c.special_count && !bound; ++i) bound = c.special[i].address == var;
    if (!bound) return -1;
    return qrel_is_null(*conn, var);
}
