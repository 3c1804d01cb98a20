// C entry points: opening, creating, closing and naming tables, and the row mapping for reads.
#include "c_call.h"

using namespace zbind;

extern "C" {

c_table c_tbtopn(const char* name, int iomode, c_table tmpl) {
    return call_trapped([&] { return handle(tbl::tbtopn(in(name), iomode, tp(tmpl))); });
}

void c_tbtcre(c_table table) {
    call_trapped([&] { tbl::tbtcre(tp(table)); });
}

void c_tbtclo(c_table table) {
    call_trapped([&] { tbl::tbtclo(tp(table)); });
}

void c_tbtflu(c_table table) {
    call_trapped([&] { tbl::tbtflu(tp(table)); });
}

void c_tbtchs(c_table table, int maxpar, int maxcols, int rowlen, int allrows) {
    call_trapped([&] { tbl::tbtchs(tp(table), maxpar, maxcols, rowlen, allrows); });
}

void c_tbtnam(c_table table, char* name, int maxch) {
    std::string result;
    call_trapped([&] { tbl::tbtnam(tp(table), result, maxch); });
    out(result, name, maxch);
}

void c_tbtext(const char* inname, char* outname, int maxch) {
    std::string result;
    call_trapped([&] { tbl::tbtext(in(inname), result, maxch); });
    out(result, outname, maxch);
}

int c_tbtacc(const char* name) {
    return call_trapped([&] { return tbl::tbtacc(in(name)) ? 1 : 0; });
}

int c_tbparse(const char* tablename, char* filename, char* brackets, int maxch, int* hdu) {
    std::string file, bracket_text;
    int ext = -1;
    int count = call_trapped([&] { return tbl::tbparse(in(tablename), file, bracket_text, maxch, ext); });
    out(file, filename, maxch);
    out(bracket_text, brackets, maxch);
    if (hdu) *hdu = ext;
    return count;
}

void c_tbsirow(c_table table, int selrow, int* row) {
    int rownum = 0;
    call_trapped([&] { tbl::tbsirow(tp(table), selrow, rownum); });
    if (row) *row = rownum;
}

}  // extern "C"
