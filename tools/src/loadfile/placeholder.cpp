// placeholder until this library has routines; removed with the first real one
