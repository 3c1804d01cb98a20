// Stand-ins for the column-ordered back end's row edits until that back end defines them (delete
// this file then): each raises error 81 like the other column-ordered stand-ins.
#include "tbtables.h"

namespace tbl {

void tbynll(TableDescriptor*, int, int) { tb_error(ERR_TABLE_TYPE, "tbynll:  column-ordered tables are not built"); }
void tbysft(TableDescriptor*, int, int) { tb_error(ERR_TABLE_TYPE, "tbysft:  column-ordered tables are not built"); }
void tbyudf(TableDescriptor*, ColumnDescriptor* const*, int, int) {
    tb_error(ERR_TABLE_TYPE, "tbyudf:  column-ordered tables are not built");
}

}  // namespace tbl
