/* Fortran-callable entry points of the database access library. Every argument is passed by
 * reference; a character argument is a blank-padded area followed by a reference to its length
 * (a Fortran program declares these routines in interfaces with bind(C) and passes character
 * areas as character(kind=c_char) arrays with their len()). A handler argument is the address
 * of a routine without arguments; an integer 0 (or a null pointer) in its place means none.
 * Each twin gives the result of the routine it calls. */
#ifndef OQREL_FORTRAN_H
#define OQREL_FORTRAN_H

#ifdef __cplusplus
extern "C" {
#endif
/* Built with hidden visibility: these names are part of the library's interface. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Copies length characters of area to out and ends them with a NUL; blanks stay. */
void qrel_fstr_to_cstr(const char* area, int length, char* out);

int oqrel_set_status_f(int* conn, int* alternate);
int oqrel_get_status_fc(int* conn);
int oqrel_get_exec_fc(int* conn);
int oqrel_connect_fc(int* conn, int* dbms, const char* server, int* server_len, const char* database, int* database_len,
                     const void* handler);
int oqrel_setup_fc(int* conn, int* option, const char* value, int* value_len);
int oqrel_query_setup_fc(int* conn, const char* module, int* module_len, int* number, int* language, const char* server,
                         int* server_len, const char* database, int* database_len, const void* handler);
int oqrel_connected_query_setup_fc(int* conn, const char* module, int* module_len, int* number, const void* handler);
int qrel_connect_dbms_fc(int* dbms, const char* database, int* database_len, const char* server, int* server_len,
                         const char* user, int* user_len, const char* password, int* password_len, int* conn);
int qrel_disconnect_dbms_fc(int* conn);
int qrel_connected_f(int* conn);
int qrel_demand_connection_f(int* conn);
/* Report destinations: a name beginning NULL means none. */
int qrel_rpt_dest_fc(const char* first, int* first_len, const char* second, int* second_len);
int qrel_set_report_level_fc(int* level);
int qrel_suppress_f(int* mode);
/* The next buffered error line into line, NUL characters after it up to length; 1 when drained. */
int qrel_get_msg_fc(char* line, int* length);
int qrel_establish_error_handler_fc(int* conn, const void* handler);
int qrel_query_setup_fc(int* conn, const char* module, int* module_len, int* number);
int qrel_set_null_f(int* conn, int* code, int* length, const void* value);
int qrel_bind_float_fc(int* conn, const char* column, int* column_len, float* var);
int qrel_bind_double_fc(int* conn, const char* column, int* column_len, double* var);
int qrel_bind_int_fc(int* conn, const char* column, int* column_len, int* var);
int qrel_bind_short_fc(int* conn, const char* column, int* column_len, short* var);
/* Fills area with the value and blanks up to maxlen after each row (no NUL). */
int qrel_bind_string_fc(int* conn, const char* column, int* column_len, char* area, int* maxlen);
int qrel_bind_binary_fc(int* conn, const char* column, int* column_len, void* area, int* maxlen);
int qrel_bind_text_fc(int* conn, const char* column, int* column_len, char* area, int* length);
int qrel_bind_image_fc(int* conn, const char* column, int* column_len, char* area, int* length);
int qrel_bind_datetime_fc(int* conn, const char* column, int* column_len, int parts[10]);
int qrel_stored_command_fc(int* conn, const char* procedure, int* procedure_len);
int qrel_single_char_param_fc(int* conn, const char* name, int* name_len, const char* value, int* value_len);
int qrel_int_param_fc(int* conn, const char* name, int* name_len, int* value);
int qrel_short_param_fc(int* conn, const char* name, int* name_len, short* value);
int qrel_double_param_fc(int* conn, const char* name, int* name_len, double* value);
int qrel_real_param_fc(int* conn, const char* name, int* name_len, float* value);
int qrel_binary_param_fc(int* conn, const char* name, int* name_len, const void* area, int* size);
int qrel_string_param_fc(int* conn, const char* name, int* name_len, const char* value, int* value_len);
int qrel_text_param_fc(int* conn, const char* name, int* name_len, const char* value, int* value_len);
int qrel_null_param_fc(int* conn, const char* name, int* name_len);
int qrel_float_ret_param_fc(int* conn, const char* name, int* name_len, float* var);
int qrel_double_ret_param_fc(int* conn, const char* name, int* name_len, double* var);
int qrel_int_ret_param_fc(int* conn, const char* name, int* name_len, int* var);
int qrel_short_ret_param_fc(int* conn, const char* name, int* name_len, short* var);
/* The returned value comes back blank-padded to maxlen. */
int qrel_string_ret_param_fc(int* conn, const char* name, int* name_len, char* area, int* maxlen);
int qrel_single_char_ret_param_fc(int* conn, const char* name, int* name_len, char* var);
/* A piece of query text of at most 10,239 characters. */
int qrel_query_fc(int* conn, const char* text, int* text_len);
int qrel_get_exec_fc(int* conn);
int qrel_close_query_fc(int* conn);
int qrel_record_count_fc(int* conn);
int qrel_current_record_count_fc(int* conn);
int qrel_get_status_fc(int* conn);
int qrel_get_alternate_status_fc(int* conn);
int qrel_in_transaction_fc(int* conn);
int qrel_backend_cpu_time_f(int* conn);
int qrel_set_alternate_status_fc(int* conn, int* value);
int qrel_set_textsize_fc(int* conn, int* size);
int qrel_set_ql_fc(int* conn, int* language);
int qrel_get_current_process_f(void);
int qrel_is_null_f(int* conn, const void* var);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
