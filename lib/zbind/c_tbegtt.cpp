// C entry points: single elements, read and written in each caller type.
#include "c_call.h"

using namespace zbind;

extern "C" {

void c_tbegtb(c_table table, c_column column, int row, int* value) {
    bool v = false;
    call_trapped([&] { tbl::tbegtb(tp(table), cp(column), row, v); });
    if (value) *value = v ? 1 : 0;
}

void c_tbegtd(c_table table, c_column column, int row, double* value) {
    double v = 0;
    call_trapped([&] { tbl::tbegtd(tp(table), cp(column), row, v); });
    if (value) *value = v;
}

void c_tbegtr(c_table table, c_column column, int row, float* value) {
    float v = 0;
    call_trapped([&] { tbl::tbegtr(tp(table), cp(column), row, v); });
    if (value) *value = v;
}

void c_tbegti(c_table table, c_column column, int row, int* value) {
    int v = 0;
    call_trapped([&] { tbl::tbegti(tp(table), cp(column), row, v); });
    if (value) *value = v;
}

void c_tbegts(c_table table, c_column column, int row, short* value) {
    short v = 0;
    call_trapped([&] { tbl::tbegts(tp(table), cp(column), row, v); });
    if (value) *value = v;
}

void c_tbegtt(c_table table, c_column column, int row, char* text, int maxch) {
    std::string result;
    call_trapped([&] { tbl::tbegtt(tp(table), cp(column), row, result, maxch); });
    out(result, text, maxch);
}

void c_tbeptb(c_table table, c_column column, int row, int value) {
    call_trapped([&] { tbl::tbeptb(tp(table), cp(column), row, value != 0); });
}

void c_tbeptd(c_table table, c_column column, int row, double value) {
    call_trapped([&] { tbl::tbeptd(tp(table), cp(column), row, value); });
}

void c_tbeptr(c_table table, c_column column, int row, float value) {
    call_trapped([&] { tbl::tbeptr(tp(table), cp(column), row, value); });
}

void c_tbepti(c_table table, c_column column, int row, int value) {
    call_trapped([&] { tbl::tbepti(tp(table), cp(column), row, value); });
}

void c_tbepts(c_table table, c_column column, int row, short value) {
    call_trapped([&] { tbl::tbepts(tp(table), cp(column), row, value); });
}

void c_tbeptt(c_table table, c_column column, int row, const char* text) {
    call_trapped([&] { tbl::tbeptt(tp(table), cp(column), row, in(text)); });
}

}  // extern "C"
