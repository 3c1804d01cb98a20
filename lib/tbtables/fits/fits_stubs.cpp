// Placeholder bodies of the FITS back end until each family is built.
#include "fits_tables.h"

namespace tbl {

void tbfdel(TableDescriptor*) { tb_error(ERR_TABLE_TYPE, "tbfdel:  FITS tables are not built yet"); }
void tbfnew(TableDescriptor*) { tb_error(ERR_TABLE_TYPE, "tbfnew:  FITS tables are not built yet"); }
void tbfrot(std::string_view, std::string&, int) { tb_error(ERR_TABLE_TYPE, "tbfrot:  FITS tables are not built yet"); }
void tbfpri(std::string_view, std::string_view, bool&) { tb_error(ERR_TABLE_TYPE, "tbfpri:  FITS tables are not built yet"); }
int tbfagd(TableDescriptor*, ColumnDescriptor*, int, double*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfagd:  FITS tables are not built yet"); }
int tbfagr(TableDescriptor*, ColumnDescriptor*, int, float*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfagr:  FITS tables are not built yet"); }
int tbfagi(TableDescriptor*, ColumnDescriptor*, int, int*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfagi:  FITS tables are not built yet"); }
int tbfags(TableDescriptor*, ColumnDescriptor*, int, short*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfags:  FITS tables are not built yet"); }
int tbfagb(TableDescriptor*, ColumnDescriptor*, int, bool*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfagb:  FITS tables are not built yet"); }
int tbfagt(TableDescriptor*, ColumnDescriptor*, int, std::string*, int, int, int) { tb_error(ERR_TABLE_TYPE, "tbfagt:  FITS tables are not built yet"); }
void tbfapd(TableDescriptor*, ColumnDescriptor*, int, const double*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfapd:  FITS tables are not built yet"); }
void tbfapr(TableDescriptor*, ColumnDescriptor*, int, const float*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfapr:  FITS tables are not built yet"); }
void tbfapi(TableDescriptor*, ColumnDescriptor*, int, const int*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfapi:  FITS tables are not built yet"); }
void tbfaps(TableDescriptor*, ColumnDescriptor*, int, const short*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfaps:  FITS tables are not built yet"); }
void tbfapb(TableDescriptor*, ColumnDescriptor*, int, const bool*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfapb:  FITS tables are not built yet"); }
void tbfapt(TableDescriptor*, ColumnDescriptor*, int, const std::string*, int, int, int) { tb_error(ERR_TABLE_TYPE, "tbfapt:  FITS tables are not built yet"); }
void tbfnll(TableDescriptor*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfnll:  FITS tables are not built yet"); }
void tbfudf(TableDescriptor*, ColumnDescriptor* const*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfudf:  FITS tables are not built yet"); }
void tbfsft(TableDescriptor*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfsft:  FITS tables are not built yet"); }
void tbfchp(TableDescriptor*, int) { tb_error(ERR_TABLE_TYPE, "tbfchp:  FITS tables are not built yet"); }
void tbfwer(TableDescriptor*, int, int) { tb_error(ERR_TABLE_TYPE, "tbfwer:  FITS tables are not built yet"); }
void tbfiga(TableDescriptor*, ColumnDescriptor*, int&, int*, int) { tb_error(ERR_TABLE_TYPE, "tbfiga:  FITS tables are not built yet"); }
void tbfisa(TableDescriptor*, ColumnDescriptor*, int, const int*) { tb_error(ERR_TABLE_TYPE, "tbfisa:  FITS tables are not built yet"); }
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
