// Placeholder entry points of the text-table back end until the real ones land.
#include "text_tables.h"

namespace tbl {

std::string_view text_keyword_line(const TableDescriptor* /*tp*/, int /*n*/) {
    tb_error(ERR_TABLE_TYPE, "text_keyword_line:  text tables are not built yet");
}

void tbzopn(TableDescriptor* /*tp*/) {
    tb_error(ERR_TABLE_TYPE, "tbzopn:  text tables are not built yet");
}

void tbznew(TableDescriptor* /*tp*/) {
    tb_error(ERR_TABLE_TYPE, "tbznew:  text tables are not built yet");
}

void tbzclo(TableDescriptor* /*tp*/) {
    tb_error(ERR_TABLE_TYPE, "tbzclo:  text tables are not built yet");
}

void tbzwrt(TableDescriptor* /*tp*/) {
    tb_error(ERR_TABLE_TYPE, "tbzwrt:  text tables are not built yet");
}

void tbzadd(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/) {
    tb_error(ERR_TABLE_TYPE, "tbzadd:  text tables are not built yet");
}

void tbzsiz(TableDescriptor* /*tp*/, int /*old_maxpar*/, int /*old_allrows*/) {
    tb_error(ERR_TABLE_TYPE, "tbzsiz:  text tables are not built yet");
}

void tbzwer(TableDescriptor* /*tp*/, int /*row*/) {
    tb_error(ERR_TABLE_TYPE, "tbzwer:  text tables are not built yet");
}

void tbznll(TableDescriptor* /*tp*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbznll:  text tables are not built yet");
}

void tbzudf(TableDescriptor* /*tp*/, ColumnDescriptor* const* /*colptr*/, int /*numcols*/, int /*row*/) {
    tb_error(ERR_TABLE_TYPE, "tbzudf:  text tables are not built yet");
}

void tbzsft(TableDescriptor* /*tp*/, int /*row*/, int /*shift*/) {
    tb_error(ERR_TABLE_TYPE, "tbzsft:  text tables are not built yet");
}

void tbzkey(TableDescriptor* /*tp*/, std::string_view /*line*/, int /*n*/) {
    tb_error(ERR_TABLE_TYPE, "tbzkey:  text tables are not built yet");
}

void tbzgtb(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, bool& /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzgtb:  text tables are not built yet");
}

void tbzgtd(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, double& /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzgtd:  text tables are not built yet");
}

void tbzgtr(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, float& /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzgtr:  text tables are not built yet");
}

void tbzgti(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, int& /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzgti:  text tables are not built yet");
}

void tbzgts(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, short& /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzgts:  text tables are not built yet");
}

void tbzgtt(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, std::string& /*text*/, int /*maxch*/) {
    tb_error(ERR_TABLE_TYPE, "tbzgtt:  text tables are not built yet");
}

void tbzptb(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, bool /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzptb:  text tables are not built yet");
}

void tbzptd(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, double /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzptd:  text tables are not built yet");
}

void tbzptr(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, float /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzptr:  text tables are not built yet");
}

void tbzpti(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, int /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzpti:  text tables are not built yet");
}

void tbzpts(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, short /*value*/) {
    tb_error(ERR_TABLE_TYPE, "tbzpts:  text tables are not built yet");
}

void tbzptt(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, std::string_view /*text*/) {
    tb_error(ERR_TABLE_TYPE, "tbzptt:  text tables are not built yet");
}

void tbzcgb(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, bool* /*buffer*/, bool* /*nullflag*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcgb:  text tables are not built yet");
}

void tbzcgd(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, double* /*buffer*/, bool* /*nullflag*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcgd:  text tables are not built yet");
}

void tbzcgr(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, float* /*buffer*/, bool* /*nullflag*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcgr:  text tables are not built yet");
}

void tbzcgi(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int* /*buffer*/, bool* /*nullflag*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcgi:  text tables are not built yet");
}

void tbzcgs(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, short* /*buffer*/, bool* /*nullflag*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcgs:  text tables are not built yet");
}

void tbzcgt(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, std::string* /*buffer*/, bool* /*nullflag*/, int /*maxch*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcgt:  text tables are not built yet");
}

void tbzcpb(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, const bool* /*buffer*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcpb:  text tables are not built yet");
}

void tbzcpd(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, const double* /*buffer*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcpd:  text tables are not built yet");
}

void tbzcpr(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, const float* /*buffer*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcpr:  text tables are not built yet");
}

void tbzcpi(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, const int* /*buffer*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcpi:  text tables are not built yet");
}

void tbzcps(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, const short* /*buffer*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcps:  text tables are not built yet");
}

void tbzcpt(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, const std::string* /*buffer*/, int /*maxch*/, int /*first*/, int /*last*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcpt:  text tables are not built yet");
}

int tbzlin(TextTableFile& /*fd*/, std::string& /*line*/, int /*capacity*/, int& /*linenum*/, int& /*kind*/) {
    tb_error(ERR_TABLE_TYPE, "tbzlin:  text tables are not built yet");
}

void tbzsub(TableDescriptor* /*tp*/, TextTableFile& /*fd*/, std::string& /*line*/, int /*capacity*/, int& /*linenum*/, int& /*kind*/, int& /*subtype*/) {
    tb_error(ERR_TABLE_TYPE, "tbzsub:  text tables are not built yet");
}

void tbzrdx(TableDescriptor* /*tp*/, TextTableFile& /*fd*/, std::string& /*line*/, int& /*linenum*/, int& /*kind*/) {
    tb_error(ERR_TABLE_TYPE, "tbzrdx:  text tables are not built yet");
}

void tbbecd(std::string_view /*line*/, std::string& /*name*/, int& /*datatype*/, std::string& /*format*/, std::string& /*units*/) {
    tb_error(ERR_TABLE_TYPE, "tbbecd:  text tables are not built yet");
}

void tbztyp(std::string_view /*typeword*/, int& /*datatype*/) {
    tb_error(ERR_TABLE_TYPE, "tbztyp:  text tables are not built yet");
}

void tbzmex(TableDescriptor* /*tp*/, std::string_view /*line*/, int /*row*/, int /*linenum*/) {
    tb_error(ERR_TABLE_TYPE, "tbzmex:  text tables are not built yet");
}

void tbzpbt(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*row*/, std::string_view /*word*/) {
    tb_error(ERR_TABLE_TYPE, "tbzpbt:  text tables are not built yet");
}

void tbzrds(TableDescriptor* /*tp*/, TextTableFile& /*fd*/, std::string& /*line*/, int& /*linenum*/, int& /*kind*/) {
    tb_error(ERR_TABLE_TYPE, "tbzrds:  text tables are not built yet");
}

void tbzcol(TableDescriptor* /*tp*/, std::string_view /*line*/, std::vector<int>& /*width*/, std::vector<int>& /*prec*/, std::vector<char>& /*code*/) {
    tb_error(ERR_TABLE_TYPE, "tbzcol:  text tables are not built yet");
}

void tbzmem(TableDescriptor* /*tp*/, std::string_view /*line*/, int /*row*/, int /*linenum*/, std::vector<int>& /*width*/, std::vector<int>& /*prec*/, std::vector<char>& /*code*/) {
    tb_error(ERR_TABLE_TYPE, "tbzmem:  text tables are not built yet");
}

void tbzi2d(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/) {
    tb_error(ERR_TABLE_TYPE, "tbzi2d:  text tables are not built yet");
}

void tbzi2t(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*width*/) {
    tb_error(ERR_TABLE_TYPE, "tbzi2t:  text tables are not built yet");
}

void tbzd2t(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*width*/, int /*prec*/, char /*code*/) {
    tb_error(ERR_TABLE_TYPE, "tbzd2t:  text tables are not built yet");
}

void tbzt2t(TableDescriptor* /*tp*/, ColumnDescriptor* /*cp*/, int /*width*/) {
    tb_error(ERR_TABLE_TYPE, "tbzt2t:  text tables are not built yet");
}

}  // namespace tbl
