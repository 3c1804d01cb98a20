// Column-ordered binary tables: their files are recognised by type detection, but reading and
// writing them is not built; every entry refuses with a table error.
#include "tbtables.h"

namespace tbl {
namespace {
[[noreturn]] void not_built(const char* routine) {
    tb_error(ERR_TABLE_TYPE, std::string(routine) + ":  column-ordered tables are not built");
}
}  // namespace

void tbyopn(TableDescriptor*) { not_built("tbtopn"); }
void tbynew(TableDescriptor*) { not_built("tbtcre"); }
void tbywer(TableDescriptor*, int) { not_built("tbswer"); }
void tbywnc(TableDescriptor*, const std::vector<ColumnDescriptor*>&, int) { not_built("tbcdef"); }
void tbysiz(TableDescriptor*, int, int, int, int) { not_built("tbtchs"); }

}  // namespace tbl
