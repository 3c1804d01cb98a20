// Placeholder bodies of the FITS back end until each family is built.
#include "fits_tables.h"

namespace tbl {

void tbfdel(TableDescriptor*) { tb_error(ERR_TABLE_TYPE, "tbfdel:  FITS tables are not built yet"); }
void tbfpri(std::string_view, std::string_view, bool&) { tb_error(ERR_TABLE_TYPE, "tbfpri:  FITS tables are not built yet"); }
void tbfcal(TableDescriptor*, TableDescriptor*) { tb_error(ERR_TABLE_TYPE, "tbfcal:  FITS tables are not built yet"); }

}  // namespace tbl
