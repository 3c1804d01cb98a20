// Placeholder bodies of the FITS back end until each family is built.
#include "fits_tables.h"

namespace tbl {

void tbfdel(TableDescriptor*) { tb_error(ERR_TABLE_TYPE, "tbfdel:  FITS tables are not built yet"); }
void tbfpri(std::string_view, std::string_view, bool&) { tb_error(ERR_TABLE_TYPE, "tbfpri:  FITS tables are not built yet"); }
void tbfhpd(TableDescriptor*, std::string_view, double) { tb_error(ERR_TABLE_TYPE, "tbfhpd:  FITS tables are not built yet"); }
void tbfhpr(TableDescriptor*, std::string_view, float) { tb_error(ERR_TABLE_TYPE, "tbfhpr:  FITS tables are not built yet"); }
void tbfhpi(TableDescriptor*, std::string_view, int) { tb_error(ERR_TABLE_TYPE, "tbfhpi:  FITS tables are not built yet"); }
void tbfhpb(TableDescriptor*, std::string_view, bool) { tb_error(ERR_TABLE_TYPE, "tbfhpb:  FITS tables are not built yet"); }
void tbfhpt(TableDescriptor*, std::string_view, std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfhpt:  FITS tables are not built yet"); }
double tbfhgd(TableDescriptor*, std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfhgd:  FITS tables are not built yet"); }
float tbfhgr(TableDescriptor*, std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfhgr:  FITS tables are not built yet"); }
int tbfhgi(TableDescriptor*, std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfhgi:  FITS tables are not built yet"); }
bool tbfhgb(TableDescriptor*, std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfhgb:  FITS tables are not built yet"); }
void tbfhgt(TableDescriptor*, std::string_view, std::string&, int) { tb_error(ERR_TABLE_TYPE, "tbfhgt:  FITS tables are not built yet"); }
void tbfgcm(TableDescriptor*, std::string_view, std::string&, int) { tb_error(ERR_TABLE_TYPE, "tbfgcm:  FITS tables are not built yet"); }
void tbfpcm(TableDescriptor*, std::string_view, std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfpcm:  FITS tables are not built yet"); }
void tbffkw(TableDescriptor*, std::string_view, int&) { tb_error(ERR_TABLE_TYPE, "tbffkw:  FITS tables are not built yet"); }
void tbfanp(TableDescriptor*, std::string_view, int, std::string_view, int&) { tb_error(ERR_TABLE_TYPE, "tbfanp:  FITS tables are not built yet"); }
void tbfpnp(TableDescriptor*, int, std::string_view, int, std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfpnp:  FITS tables are not built yet"); }
void tbfgnp(TableDescriptor*, int, std::string&, int&, std::string&, std::string&, int) { tb_error(ERR_TABLE_TYPE, "tbfgnp:  FITS tables are not built yet"); }
void tbfcal(TableDescriptor*, TableDescriptor*) { tb_error(ERR_TABLE_TYPE, "tbfcal:  FITS tables are not built yet"); }
bool tbfres(std::string_view) { tb_error(ERR_TABLE_TYPE, "tbfres:  FITS tables are not built yet"); }

}  // namespace tbl
