// C entry points: header parameters, typed and by number, and their comments.
#include "c_call.h"

using namespace zbind;

extern "C" {

int c_tbhgtb(c_table table, const char* keyword) {
    // The handle check and the keyword conversion run inside the lambda, so an error raised by
    // either is trapped just like one from the library. The other entry points here follow the
    // same pattern.
    return call_trapped([&] { return tbl::tbhgtb(table_arg(table, "c_tbhgtb"), in(keyword)) ? 1 : 0; });
}

double c_tbhgtd(c_table table, const char* keyword) {
    return call_trapped([&] { return tbl::tbhgtd(table_arg(table, "c_tbhgtd"), in(keyword)); });
}

int c_tbhgti(c_table table, const char* keyword) {
    return call_trapped([&] { return tbl::tbhgti(table_arg(table, "c_tbhgti"), in(keyword)); });
}

float c_tbhgtr(c_table table, const char* keyword) {
    return call_trapped([&] { return tbl::tbhgtr(table_arg(table, "c_tbhgtr"), in(keyword)); });
}

void c_tbhgtt(c_table table, const char* keyword, char* text, int maxch) {
    // The buffer is taken outside the lambda because it is still needed after the trapped call,
    // when its contents are copied to the caller.
    std::string& result = text_buffer(1);
    call_trapped([&] { tbl::tbhgtt(table_arg(table, "c_tbhgtt"), in(keyword), result, maxch); });
    // Runs whether or not the call succeeded, so after an error the caller gets what the buffer
    // then holds. The array must have room for maxch, the same limit the library was given.
    out(result, text, maxch);
}

void c_tbhadb(c_table table, const char* keyword, int value) {
    // Any nonzero int counts as true, so 5 is added as true.
    call_trapped([&] { tbl::tbhadb(table_arg(table, "c_tbhadb"), in(keyword), value != 0); });
}

void c_tbhadd(c_table table, const char* keyword, double value) {
    call_trapped([&] { tbl::tbhadd(table_arg(table, "c_tbhadd"), in(keyword), value); });
}

void c_tbhadi(c_table table, const char* keyword, int value) {
    call_trapped([&] { tbl::tbhadi(table_arg(table, "c_tbhadi"), in(keyword), value); });
}

void c_tbhadr(c_table table, const char* keyword, float value) {
    call_trapped([&] { tbl::tbhadr(table_arg(table, "c_tbhadr"), in(keyword), value); });
}

void c_tbhadt(c_table table, const char* keyword, const char* text) {
    // Both converted texts must stay valid side by side until the routine returns.
    call_trapped([&] { tbl::tbhadt(table_arg(table, "c_tbhadt"), in(keyword), in(text)); });
}

void c_tbhptb(c_table table, const char* keyword, int value) {
    call_trapped([&] { tbl::tbhptb(table_arg(table, "c_tbhptb"), in(keyword), value != 0); });
}

void c_tbhptd(c_table table, const char* keyword, double value) {
    call_trapped([&] { tbl::tbhptd(table_arg(table, "c_tbhptd"), in(keyword), value); });
}

void c_tbhpti(c_table table, const char* keyword, int value) {
    call_trapped([&] { tbl::tbhpti(table_arg(table, "c_tbhpti"), in(keyword), value); });
}

void c_tbhptr(c_table table, const char* keyword, float value) {
    call_trapped([&] { tbl::tbhptr(table_arg(table, "c_tbhptr"), in(keyword), value); });
}

void c_tbhptt(c_table table, const char* keyword, const char* text) {
    call_trapped([&] { tbl::tbhptt(table_arg(table, "c_tbhptt"), in(keyword), in(text)); });
}

void c_tbhcal(c_table itable, c_table otable) {
    // Both handles are checked under one entry name, so that name does not tell which was bad. C++
    // leaves the order of the two checks open, so with two bad handles either may be reported.
    call_trapped([&] { tbl::tbhcal(table_arg(itable, "c_tbhcal"), table_arg(otable, "c_tbhcal")); });
}

void c_tbhgnp(c_table table, int number, char* keyword, int* type, char* value) {
    // The keyword and the value are filled by the same call, so they need buffers with different
    // numbers; sharing one would let the second overwrite the first.
    std::string& kw = text_buffer(1);
    std::string& val = text_buffer(2);
    // A local stands in for the caller's pointer, which may be null; type receives 0 if an error
    // comes before the routine sets it.
    int dtype = 0;
    call_trapped([&] { tbl::tbhgnp(table_arg(table, "c_tbhgnp"), number, kw, dtype, val); });
    // There is no length argument: the caller's arrays must be sized for C_TB_KEYWORD and
    // C_TB_PARVALUE.
    out(kw, keyword, C_TB_KEYWORD);
    if (type) *type = dtype;
    out(val, value, C_TB_PARVALUE);
}

void c_tbhgcm(c_table table, const char* keyword, char* comment, int maxch) {
    std::string& result = text_buffer(1);
    call_trapped([&] { tbl::tbhgcm(table_arg(table, "c_tbhgcm"), in(keyword), result, maxch); });
    // As in c_tbhgtt, the copy is made after a failure too.
    out(result, comment, maxch);
}

void c_tbhpcm(c_table table, const char* keyword, const char* comment) {
    call_trapped([&] { tbl::tbhpcm(table_arg(table, "c_tbhpcm"), in(keyword), in(comment)); });
}

}  // extern "C"
