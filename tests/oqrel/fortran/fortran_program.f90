! Calls the database access library as a Fortran program does: binds and fetches a query on
! the embedded test database, then calls a stored procedure with an input and a return
! parameter, through the interfaces of the installed module mirn_oqrel. Character arguments are
! passed with their lengths.
module qrel_test_handler
  use mirn_oqrel
  implicit none
contains
  ! The connection's error handler: any failure ends the program with status 9.
  subroutine on_error() bind(C)
    write(*, '(a)') 'database error'
    stop 9
  end subroutine
end module qrel_test_handler

program fortran_program
  use qrel_test_handler
  implicit none
  integer(c_int) :: conn, option, dbms, number, rc, id, twice, maxlen
  character(len=10) :: name
  character(len=20) :: pname
  character(len=*), parameter :: server = 'TESTSRV  ', database = 'testdb ', module = 'fprog  '
  character(len=*), parameter :: text = 'select id, name from t order by id'

  conn = 1
  option = 3
  dbms = 4
  rc = oqrel_setup_fc(conn, option, 'x', 1)
  rc = oqrel_connect_fc(conn, dbms, server, len(server), database, len(database), c_funloc(on_error))
  if (rc /= 0) stop 1

  number = 1
  rc = qrel_query_setup_fc(conn, module, len(module), number)
  rc = qrel_query_fc(conn, text, len(text))
  rc = qrel_bind_int_fc(conn, 'id  ', 4, id)
  maxlen = len(name)
  rc = qrel_bind_string_fc(conn, 'name ', 5, name, maxlen)
  do
    rc = oqrel_get_exec_fc(conn)
    if (rc /= 0) exit
    write(*, '(a, i0, a, a, a)') 'row ', id, ' [', name, ']'
  end do
  if (rc /= 1) stop 2
  rc = qrel_close_query_fc(conn)

  number = 2
  rc = qrel_query_setup_fc(conn, module, len(module), number)
  rc = qrel_stored_command_fc(conn, 'DOUBLE_IT  ', 11)
  id = 3
  rc = qrel_int_param_fc(conn, 'id', 2, id)
  twice = -1
  rc = qrel_int_ret_param_fc(conn, 'twice ', 6, twice)
  maxlen = len(pname)
  rc = qrel_bind_string_fc(conn, 'name', 4, pname, maxlen)
  do
    rc = oqrel_get_exec_fc(conn)
    if (rc /= 0) exit
    write(*, '(a, a, a)') 'procedure row [', pname, ']'
  end do
  if (rc /= 1) stop 3
  write(*, '(a, i0)') 'twice ', twice
  rc = qrel_close_query_fc(conn)
  rc = qrel_disconnect_dbms_fc(conn)
  write(*, '(a)') 'done'
end program
