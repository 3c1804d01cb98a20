// Stand-ins for the throughput-column step and the table writer until they are in place; weak
// definitions, so the real ones win as soon as they exist.
#include <cstdio>

#include "loadfile.h"
#include "mirnlib.h"
#include "parttab_steps.h"

__attribute__((weak)) CellTable* update_comp(CellTable* table) { return table; }

__attribute__((weak)) void write_lonqtab(const CellTable*, int, const int*, const std::string& name) {
    std::fprintf(stderr, "mkparttab: the table writer is not built yet; %s not written\n", name.c_str());
    mirn_errorflag = 1;
}
