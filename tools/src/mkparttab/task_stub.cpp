// Stand-in for the tool body until the component-table queries are in place.
#include <cstdio>

#include "mirnlib.h"

int task(int, char**) {
    std::fputs("mkparttab: the tool body is not built yet\n", stderr);
    return 1;
}
