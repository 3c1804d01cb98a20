// C entry points: header parameters, typed and by number, and their comments.
#include "c_call.h"

using namespace zbind;

extern "C" {

int c_tbhgtb(c_table table, const char* keyword) {
    return call_trapped([&] { return tbl::tbhgtb(tp(table), in(keyword)) ? 1 : 0; });
}

double c_tbhgtd(c_table table, const char* keyword) {
    return call_trapped([&] { return tbl::tbhgtd(tp(table), in(keyword)); });
}

int c_tbhgti(c_table table, const char* keyword) {
    return call_trapped([&] { return tbl::tbhgti(tp(table), in(keyword)); });
}

float c_tbhgtr(c_table table, const char* keyword) {
    return call_trapped([&] { return tbl::tbhgtr(tp(table), in(keyword)); });
}

void c_tbhgtt(c_table table, const char* keyword, char* text, int maxch) {
    std::string result;
    call_trapped([&] { tbl::tbhgtt(tp(table), in(keyword), result, maxch); });
    out(result, text, maxch);
}

void c_tbhadb(c_table table, const char* keyword, int value) {
    call_trapped([&] { tbl::tbhadb(tp(table), in(keyword), value != 0); });
}

void c_tbhadd(c_table table, const char* keyword, double value) {
    call_trapped([&] { tbl::tbhadd(tp(table), in(keyword), value); });
}

void c_tbhadi(c_table table, const char* keyword, int value) {
    call_trapped([&] { tbl::tbhadi(tp(table), in(keyword), value); });
}

void c_tbhadr(c_table table, const char* keyword, float value) {
    call_trapped([&] { tbl::tbhadr(tp(table), in(keyword), value); });
}

void c_tbhadt(c_table table, const char* keyword, const char* text) {
    call_trapped([&] { tbl::tbhadt(tp(table), in(keyword), in(text)); });
}

void c_tbhptb(c_table table, const char* keyword, int value) {
    call_trapped([&] { tbl::tbhptb(tp(table), in(keyword), value != 0); });
}

void c_tbhptd(c_table table, const char* keyword, double value) {
    call_trapped([&] { tbl::tbhptd(tp(table), in(keyword), value); });
}

void c_tbhpti(c_table table, const char* keyword, int value) {
    call_trapped([&] { tbl::tbhpti(tp(table), in(keyword), value); });
}

void c_tbhptr(c_table table, const char* keyword, float value) {
    call_trapped([&] { tbl::tbhptr(tp(table), in(keyword), value); });
}

void c_tbhptt(c_table table, const char* keyword, const char* text) {
    call_trapped([&] { tbl::tbhptt(tp(table), in(keyword), in(text)); });
}

void c_tbhcal(c_table itable, c_table otable) {
    call_trapped([&] { tbl::tbhcal(tp(itable), tp(otable)); });
}

void c_tbhgnp(c_table table, int number, char* keyword, int* type, char* value) {
    std::string kw, val;
    int dtype = 0;
    call_trapped([&] { tbl::tbhgnp(tp(table), number, kw, dtype, val); });
    out(kw, keyword, C_TB_KEYWORD);
    if (type) *type = dtype;
    out(val, value, C_TB_PARVALUE);
}

void c_tbhgcm(c_table table, const char* keyword, char* comment, int maxch) {
    std::string result;
    call_trapped([&] { tbl::tbhgcm(tp(table), in(keyword), result, maxch); });
    out(result, comment, maxch);
}

void c_tbhpcm(c_table table, const char* keyword, const char* comment) {
    call_trapped([&] { tbl::tbhpcm(tp(table), in(keyword), in(comment)); });
}

}  // extern "C"
