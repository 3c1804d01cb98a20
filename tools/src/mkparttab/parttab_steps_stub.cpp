// Stand-in for the table writer until it is in place; a weak definition, so the real one wins as
// soon as it exists.
#include <cstdio>

#include "loadfile.h"
#include "mirnlib.h"
#include "parttab_steps.h"

__attribute__((weak)) void write_lonqtab(const CellTable*, int, const int*, const std::string& name) {
    std::fprintf(stderr, "mkparttab: the table writer is not built yet; %s not written\n", name.c_str());
    mirn_errorflag = 1;
}
