/* The bits of a stored float or double and back, for the C peers' one-loop-per-type byte swaps. */
#pragma once

#include <stdint.h>
#include <string.h>

static inline uint64_t bits64(double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    return u;
}
static inline double real64(uint64_t u) {
    double v;
    memcpy(&v, &u, 8);
    return v;
}
static inline uint32_t bits32(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    return u;
}
static inline float real32(uint32_t u) {
    float v;
    memcpy(&v, &u, 4);
    return v;
}
