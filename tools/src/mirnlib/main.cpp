// The entry point shared by the tools of the family: start the table library's runtime, sort the
// command line into options and file names, apply the version option, run the tool once.
#include <cstdlib>

#include "mirnlib.h"
#include "zbind.h"

int main(int argc, char** argv) {
    c_irafinit();
    init_option();
    sort_args(argc, argv);
    print_ver();
    std::atexit(free_option);
    std::atexit(free_param);
    int status = task(nparam, param);
    return (mirn_errorflag != 0 || status != 0) ? 1 : 0;
}
