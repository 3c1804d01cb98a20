! Interfaces of the database access library's Fortran-callable entry points (the C header
! oqrel_fortran.h) and its constants, for a program that says "use mirn_oqrel". Every argument
! is passed by reference; a character argument is followed by its length (pass len(...)); a
! handler is c_funloc of a bind(C) subroutine without arguments, or c_null_funptr for none.
! Strings bound or returned through these routines come back blank-padded, without a NUL.
module mirn_oqrel
  use iso_c_binding
  implicit none

  ! DBMS kind and query language.
  integer(c_int), parameter :: QREL_SYBASE = 4, QREL_SQL = 2
  ! Options of oqrel_setup_fc.
  integer(c_int), parameter :: QREL_OPT_USER = 1, QREL_OPT_PASSWORD = 2, QREL_OPT_EMPTY_PASSWORD = 3, &
                               QREL_OPT_MARKER = 4, QREL_OPT_PROCESS_NAME = 7
  ! Results: fetch steps give 0 a row, 1 no more results, -1 failure.
  integer(c_int), parameter :: QREL_SUCCESS = 0, QREL_FAILURE = -1, QREL_NO_MORE_RESULTS = 1, &
                               QREL_SLOT_FREE = 200, QREL_SLOT_IN_USE = 100, QREL_IS_NULL = 2, &
                               QREL_NOT_NULL = 3, QREL_IN_TRANSACTION = 4, QREL_NOT_IN_TRANSACTION = 5, &
                               QREL_DUPLICATE_KEY = 33
  ! Report levels.
  integer(c_int), parameter :: QREL_INFO = 101, QREL_STAT = 102, QREL_WARN = 103, QREL_ERR = 104
  ! Kinds of a value (qrel_set_null_f).
  integer(c_int), parameter :: QREL_TYPE_SHORT = 2, QREL_TYPE_INT = 3, QREL_TYPE_CHAR = 4, &
                               QREL_TYPE_DOUBLE = 11, QREL_TYPE_STRING = 12, QREL_TYPE_REAL = 18

  interface
    integer(c_int) function oqrel_set_status_f(conn, alternate) bind(C, name='oqrel_set_status_f')
      import :: c_int
      integer(c_int) :: conn, alternate
    end function
    integer(c_int) function oqrel_get_status_fc(conn) bind(C, name='oqrel_get_status_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function oqrel_get_exec_fc(conn) bind(C, name='oqrel_get_exec_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function oqrel_connect_fc(conn, dbms, server, &
        server_len, database, database_len, handler) &
        bind(C, name='oqrel_connect_fc')
      import :: c_int, c_char, c_funptr
      integer(c_int) :: conn, dbms, server_len, database_len
      character(kind=c_char) :: server(*), database(*)
      type(c_funptr), value :: handler
    end function
    integer(c_int) function oqrel_setup_fc(conn, option, value, value_len) bind(C, name='oqrel_setup_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, option, value_len
      character(kind=c_char) :: value(*)
    end function
    integer(c_int) function oqrel_query_setup_fc(conn, module, module_len, number, language, &
        server, server_len, database, database_len, handler) &
        bind(C, name='oqrel_query_setup_fc')
      import :: c_int, c_char, c_funptr
      integer(c_int) :: conn, module_len, number, language, server_len, database_len
      character(kind=c_char) :: module(*), server(*), database(*)
      type(c_funptr), value :: handler
    end function
    integer(c_int) function oqrel_connected_query_setup_fc(conn, module, &
        module_len, number, handler) &
        bind(C, name='oqrel_connected_query_setup_fc')
      import :: c_int, c_char, c_funptr
      integer(c_int) :: conn, module_len, number
      character(kind=c_char) :: module(*)
      type(c_funptr), value :: handler
    end function
    integer(c_int) function qrel_connect_dbms_fc(dbms, database, database_len, server, server_len, &
        user, user_len, password, password_len, conn) &
        bind(C, name='qrel_connect_dbms_fc')
      import :: c_int, c_char
      integer(c_int) :: dbms, database_len, server_len, user_len, password_len, conn
      character(kind=c_char) :: database(*), server(*), user(*), password(*)
    end function
    integer(c_int) function qrel_disconnect_dbms_fc(conn) bind(C, name='qrel_disconnect_dbms_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_connected_f(conn) bind(C, name='qrel_connected_f')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_demand_connection_f(conn) bind(C, name='qrel_demand_connection_f')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_rpt_dest_fc(first, first_len, second, second_len) &
        bind(C, name='qrel_rpt_dest_fc')
      import :: c_int, c_char
      character(kind=c_char) :: first(*), second(*)
      integer(c_int) :: first_len, second_len
    end function
    integer(c_int) function qrel_set_report_level_fc(level) bind(C, name='qrel_set_report_level_fc')
      import :: c_int
      integer(c_int) :: level
    end function
    integer(c_int) function qrel_suppress_f(mode) bind(C, name='qrel_suppress_f')
      import :: c_int
      integer(c_int) :: mode
    end function
    integer(c_int) function qrel_get_msg_fc(line, length) bind(C, name='qrel_get_msg_fc')
      import :: c_int, c_char
      character(kind=c_char) :: line(*)
      integer(c_int) :: length
    end function
    integer(c_int) function qrel_establish_error_handler_fc(conn, handler) &
        bind(C, name='qrel_establish_error_handler_fc')
      import :: c_int, c_funptr
      integer(c_int) :: conn
      type(c_funptr), value :: handler
    end function
    integer(c_int) function qrel_query_setup_fc(conn, module, module_len, number) &
        bind(C, name='qrel_query_setup_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, module_len, number
      character(kind=c_char) :: module(*)
    end function
    integer(c_int) function qrel_set_null_f(conn, code, length, value) bind(C, name='qrel_set_null_f')
      import :: c_int
      integer(c_int) :: conn, code, length
      type(*) :: value
    end function
    integer(c_int) function qrel_bind_float_fc(conn, column, column_len, var) &
        bind(C, name='qrel_bind_float_fc')
      import :: c_int, c_float, c_char
      integer(c_int) :: conn, column_len
      character(kind=c_char) :: column(*)
      real(c_float) :: var
    end function
    integer(c_int) function qrel_bind_double_fc(conn, column, column_len, var) &
        bind(C, name='qrel_bind_double_fc')
      import :: c_int, c_double, c_char
      integer(c_int) :: conn, column_len
      character(kind=c_char) :: column(*)
      real(c_double) :: var
    end function
    integer(c_int) function qrel_bind_int_fc(conn, column, column_len, var) bind(C, name='qrel_bind_int_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, column_len, var
      character(kind=c_char) :: column(*)
    end function
    integer(c_int) function qrel_bind_short_fc(conn, column, column_len, var) &
        bind(C, name='qrel_bind_short_fc')
      import :: c_int, c_short, c_char
      integer(c_int) :: conn, column_len
      character(kind=c_char) :: column(*)
      integer(c_short) :: var
    end function
    integer(c_int) function qrel_bind_string_fc(conn, column, column_len, area, maxlen) &
        bind(C, name='qrel_bind_string_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, column_len, maxlen
      character(kind=c_char) :: column(*), area(*)
    end function
    integer(c_int) function qrel_bind_binary_fc(conn, column, column_len, area, maxlen) &
        bind(C, name='qrel_bind_binary_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, column_len, maxlen
      character(kind=c_char) :: column(*)
      type(*) :: area(*)
    end function
    integer(c_int) function qrel_bind_text_fc(conn, column, column_len, area, length) &
        bind(C, name='qrel_bind_text_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, column_len, length
      character(kind=c_char) :: column(*), area(*)
    end function
    integer(c_int) function qrel_bind_image_fc(conn, column, column_len, area, length) &
        bind(C, name='qrel_bind_image_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, column_len, length
      character(kind=c_char) :: column(*), area(*)
    end function
    integer(c_int) function qrel_bind_datetime_fc(conn, column, column_len, parts) &
        bind(C, name='qrel_bind_datetime_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, column_len, parts(10)
      character(kind=c_char) :: column(*)
    end function
    integer(c_int) function qrel_stored_command_fc(conn, procedure, procedure_len) &
        bind(C, name='qrel_stored_command_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, procedure_len
      character(kind=c_char) :: procedure(*)
    end function
    integer(c_int) function qrel_single_char_param_fc(conn, name, name_len, value, value_len) &
        bind(C, name='qrel_single_char_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len, value_len
      character(kind=c_char) :: name(*), value(*)
    end function
    integer(c_int) function qrel_int_param_fc(conn, name, name_len, value) bind(C, name='qrel_int_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len, value
      character(kind=c_char) :: name(*)
    end function
    integer(c_int) function qrel_short_param_fc(conn, name, name_len, value) &
        bind(C, name='qrel_short_param_fc')
      import :: c_int, c_short, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*)
      integer(c_short) :: value
    end function
    integer(c_int) function qrel_double_param_fc(conn, name, name_len, value) &
        bind(C, name='qrel_double_param_fc')
      import :: c_int, c_double, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*)
      real(c_double) :: value
    end function
    integer(c_int) function qrel_real_param_fc(conn, name, name_len, value) bind(C, name='qrel_real_param_fc')
      import :: c_int, c_float, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*)
      real(c_float) :: value
    end function
    integer(c_int) function qrel_binary_param_fc(conn, name, name_len, area, size) &
        bind(C, name='qrel_binary_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len, size
      character(kind=c_char) :: name(*)
      type(*) :: area(*)
    end function
    integer(c_int) function qrel_string_param_fc(conn, name, name_len, value, value_len) &
        bind(C, name='qrel_string_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len, value_len
      character(kind=c_char) :: name(*), value(*)
    end function
    integer(c_int) function qrel_text_param_fc(conn, name, name_len, value, value_len) &
        bind(C, name='qrel_text_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len, value_len
      character(kind=c_char) :: name(*), value(*)
    end function
    integer(c_int) function qrel_null_param_fc(conn, name, name_len) bind(C, name='qrel_null_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*)
    end function
    integer(c_int) function qrel_float_ret_param_fc(conn, name, name_len, var) &
        bind(C, name='qrel_float_ret_param_fc')
      import :: c_int, c_float, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*)
      real(c_float) :: var
    end function
    integer(c_int) function qrel_double_ret_param_fc(conn, name, name_len, var) &
        bind(C, name='qrel_double_ret_param_fc')
      import :: c_int, c_double, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*)
      real(c_double) :: var
    end function
    integer(c_int) function qrel_int_ret_param_fc(conn, name, name_len, var) &
        bind(C, name='qrel_int_ret_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len, var
      character(kind=c_char) :: name(*)
    end function
    integer(c_int) function qrel_short_ret_param_fc(conn, name, name_len, var) &
        bind(C, name='qrel_short_ret_param_fc')
      import :: c_int, c_short, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*)
      integer(c_short) :: var
    end function
    integer(c_int) function qrel_string_ret_param_fc(conn, name, name_len, area, maxlen) &
        bind(C, name='qrel_string_ret_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len, maxlen
      character(kind=c_char) :: name(*), area(*)
    end function
    integer(c_int) function qrel_single_char_ret_param_fc(conn, name, name_len, var) &
        bind(C, name='qrel_single_char_ret_param_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, name_len
      character(kind=c_char) :: name(*), var(*)
    end function
    integer(c_int) function qrel_query_fc(conn, text, text_len) bind(C, name='qrel_query_fc')
      import :: c_int, c_char
      integer(c_int) :: conn, text_len
      character(kind=c_char) :: text(*)
    end function
    integer(c_int) function qrel_get_exec_fc(conn) bind(C, name='qrel_get_exec_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_close_query_fc(conn) bind(C, name='qrel_close_query_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_record_count_fc(conn) bind(C, name='qrel_record_count_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_current_record_count_fc(conn) bind(C, name='qrel_current_record_count_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_get_status_fc(conn) bind(C, name='qrel_get_status_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_get_alternate_status_fc(conn) bind(C, name='qrel_get_alternate_status_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_in_transaction_fc(conn) bind(C, name='qrel_in_transaction_fc')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_backend_cpu_time_f(conn) bind(C, name='qrel_backend_cpu_time_f')
      import :: c_int
      integer(c_int) :: conn
    end function
    integer(c_int) function qrel_set_alternate_status_fc(conn, value) &
        bind(C, name='qrel_set_alternate_status_fc')
      import :: c_int
      integer(c_int) :: conn, value
    end function
    integer(c_int) function qrel_set_textsize_fc(conn, size) bind(C, name='qrel_set_textsize_fc')
      import :: c_int
      integer(c_int) :: conn, size
    end function
    integer(c_int) function qrel_set_ql_fc(conn, language) bind(C, name='qrel_set_ql_fc')
      import :: c_int
      integer(c_int) :: conn, language
    end function
    integer(c_int) function qrel_get_current_process_f() bind(C, name='qrel_get_current_process_f')
      import :: c_int
    end function
    integer(c_int) function qrel_is_null_f(conn, var) bind(C, name='qrel_is_null_f')
      import :: c_int
      integer(c_int) :: conn
      type(*) :: var
    end function
  end interface
end module mirn_oqrel
