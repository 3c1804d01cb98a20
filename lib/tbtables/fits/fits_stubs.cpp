// Placeholder bodies of the FITS back end until each family is built.
#include "fits_tables.h"

namespace tbl {

void tbfcal(TableDescriptor*, TableDescriptor*) { tb_error(ERR_TABLE_TYPE, "tbfcal:  FITS tables are not built yet"); }

}  // namespace tbl
