// C entry points: opening, creating, closing and naming tables, and the row mapping for reads.
#include "c_call.h"

using namespace zbind;

extern "C" {

c_table c_tbtopn(const char* name, int iomode, c_table tmpl) {
    // The template goes through tp and not table_arg, so opening without one is not refused here.
    // The descriptor returned by the library is turned into the caller's handle inside the trap.
    return call_trapped([&] { return handle(tbl::tbtopn(in(name), iomode, tp(tmpl))); });
}

void c_tbtcre(c_table table) {
    call_trapped([&] { tbl::tbtcre(table_arg(table, "c_tbtcre")); });
}

// Closing a null handle does nothing and is no error, as free(NULL).
void c_tbtclo(c_table table) {
    call_trapped([&] {
        // This test takes the place of the table_arg check used by the other entry points.
        if (table) tbl::tbtclo(tp(table));
    });
}

void c_tbtflu(c_table table) {
    call_trapped([&] { tbl::tbtflu(table_arg(table, "c_tbtflu")); });
}

void c_tbtchs(c_table table, int maxpar, int maxcols, int rowlen, int allrows) {
    call_trapped([&] { tbl::tbtchs(table_arg(table, "c_tbtchs"), maxpar, maxcols, rowlen, allrows); });
}

void c_tbtnam(c_table table, char* name, int maxch) {
    // Fetched before the trapped call so that it can be copied out afterwards, even when the call
    // failed.
    std::string& result = text_buffer(1);
    call_trapped([&] { tbl::tbtnam(table_arg(table, "c_tbtnam"), result, maxch); });
    out(result, name, maxch);
}

void c_tbtext(const char* inname, char* outname, int maxch) {
    std::string& result = text_buffer(1);
    call_trapped([&] { tbl::tbtext(in(inname), result, maxch); });
    out(result, outname, maxch);
}

int c_tbtacc(const char* name) {
    return call_trapped([&] { return tbl::tbtacc(in(name)) ? 1 : 0; });
}

int c_tbparse(const char* tablename, char* filename, char* brackets, int maxch, int* hdu) {
    // One parse fills both texts, hence two separate buffers. Both caller arrays are written under
    // the same maxch, so each needs that much room.
    std::string& file = text_buffer(1);
    std::string& bracket_text = text_buffer(2);
    // If the parse ends before setting it, hdu receives -1, which keeps that case apart from an
    // extension number of 0.
    int ext = -1;
    int count = call_trapped([&] { return tbl::tbparse(in(tablename), file, bracket_text, maxch, ext); });
    out(file, filename, maxch);
    out(bracket_text, brackets, maxch);
    if (hdu) *hdu = ext;
    return count;
}

void c_tbsirow(c_table table, int selrow, int* row) {
    // Row 0 is what the caller sees if the mapping fails before giving a row number.
    int rownum = 0;
    call_trapped([&] { tbl::tbsirow(table_arg(table, "c_tbsirow"), selrow, rownum); });
    if (row) *row = rownum;
}

}  // extern "C"
