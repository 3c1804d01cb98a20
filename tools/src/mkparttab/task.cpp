// The tool body: one table name, the component table filled and written.
#include <cstdlib>

#include "loadfile.h"
#include "mirnlib.h"
#include "parttab_query.h"
#include "parttab_steps.h"

int task(int argc, char** argv) {
    // A mistyped option ends the run before the database or the output is touched, so the old
    // output stays as it was.
    if (warn_unknown_options("date,ext,v") > 0) std::exit(1);
    if (argc != 2) mirn_error(23, "%d", argc - 1);
    def_option("date=,ext=fits");
    CellTable* table = create_table();
    mkparttab(table);
    static const int widths[4] = {26, 18, 50, 68};  // TIME, COMPNAME, FILENAME, COMMENT
    write_lonqtab(table, 4, widths, argv[1]);
    free_table(table);
    return 0;
}
