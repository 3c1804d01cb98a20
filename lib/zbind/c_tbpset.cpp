// C entry points: table parameters.
#include "c_call.h"

using namespace zbind;

extern "C" {

void c_tbpset(c_table table, int param, int value) {
    call_trapped([&] { tbl::tbpset(table_arg(table, "c_tbpset"), param, value); });
}

int c_tbpsta(c_table table, int param) {
    return call_trapped([&] { return tbl::tbpsta(table_arg(table, "c_tbpsta"), param); });
}

}  // extern "C"
