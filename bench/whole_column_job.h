/* The work of the whole-column benchmark, shared by the project's job program (whole_column_job.c,
 * through the C call interface) and its peer (whole_column_peer.c, stdio or CFITSIO): 10 numeric
 * columns (4 double, 2 real, 3 int, 1 short), their values, the caller's arrays and the checksum.
 *
 * Both sides get the same caller arrays (one value array and one null-flag array per column),
 * allocated, filled (writes) or touched (reads) before the clock starts, so that neither pays for
 * first-touch page faults inside the timed region; the checksum is taken after the clock stops.
 * Every 1000th row of the binary tables is undefined, so the undefined-value tests do real work.
 *
 * Kinds: "col" (column-ordered table; the peer writes the same column blocks), "row" (row-ordered
 * table; the peer writes the same rows), "fits" (FITS binary table on both sides). */
#ifndef MIRN_BENCH_WHOLE_COLUMN_JOB_H
#define MIRN_BENCH_WHOLE_COLUMN_JOB_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { WC_DOUBLE = 7, WC_REAL = 6, WC_INT = 4, WC_SHORT = 3 };

#define WC_COLS 10
static const int wc_types[WC_COLS] = {WC_DOUBLE, WC_DOUBLE, WC_DOUBLE, WC_DOUBLE, WC_REAL,
                                      WC_REAL,   WC_INT,    WC_INT,    WC_INT,    WC_SHORT};
static const char* const wc_names[WC_COLS] = {"D1", "D2", "D3", "D4", "R1", "R2", "I1", "I2", "I3", "S1"};

static inline int wc_bytes(int type) { return type == WC_DOUBLE ? 8 : type == WC_SHORT ? 2 : 4; }

/* The caller's undefined values and what the binary files hold for them (only the double differs). */
#define WC_INDEFD 1.6e308
#define WC_INDEFR 1.6e38f
#define WC_INDEFI (-2147483647)
#define WC_INDEFS ((short)-32767)
#define WC_STORED_INDEFD 1.6e38

/* Row k (from 0) is undefined in every column of a binary table when this holds. */
static inline int wc_undefined(int with_undefined, long k) { return with_undefined && k % 1000 == 999; }

/* One column's caller arrays: values of the column's type and one int null flag per row. */
typedef struct {
    void* values;
    int* nulls;
} wc_column;

typedef struct {
    int write, fits, by_rows, sync;
    const char* file;
    long rows;
    wc_column cols[WC_COLS];
} wc_job;

/* Clears n bytes at p through a pointer the compiler cannot see through: a plain memset of 0 right
 * after malloc is turned into calloc, which leaves the pages untouched until the timed work. */
static void* (*volatile wc_clear_bytes)(void*, int, size_t) = memset;
static inline void wc_touch(void* p, size_t n) { wc_clear_bytes(p, 0, n); }

/* Parses "read|write col|row|fits <file> <rows> [sync]" ("sync": the peer syncs a file it wrote
 * before its clock stops), then allocates every array and fills (write) or
 * touches (read) it, so all of it is resident before the clock starts. */
static inline void wc_start(wc_job* j, int argc, char** argv, const char* program) {
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: %s read|write col|row|fits <file> <rows> [sync]\n", program);
        exit(2);
    }
    j->write = strcmp(argv[1], "write") == 0;
    j->fits = strcmp(argv[2], "fits") == 0;
    j->by_rows = strcmp(argv[2], "row") == 0;
    j->file = argv[3];
    j->rows = atol(argv[4]);
    j->sync = argc == 6 && strcmp(argv[5], "sync") == 0;
    const long rows = j->rows;
    const int undef = !j->fits;
    for (int c = 0; c < WC_COLS; ++c) {
        wc_column* a = &j->cols[c];
        a->values = malloc((size_t)rows * (size_t)wc_bytes(wc_types[c]));
        a->nulls = malloc((size_t)rows * sizeof *a->nulls);
        if (!a->values || !a->nulls) {
            fprintf(stderr, "%s: out of memory\n", program);
            exit(2);
        }
        wc_touch(a->nulls, (size_t)rows * sizeof *a->nulls);
        if (!j->write) {
            wc_touch(a->values, (size_t)rows * (size_t)wc_bytes(wc_types[c]));
            continue;
        }
        switch (wc_types[c]) {
        case WC_DOUBLE: {
            double* v = a->values;
            for (long k = 0; k < rows; ++k) v[k] = wc_undefined(undef, k) ? WC_INDEFD : k * 0.5 + c;
            break;
        }
        case WC_REAL: {
            float* v = a->values;
            for (long k = 0; k < rows; ++k) v[k] = wc_undefined(undef, k) ? WC_INDEFR : (float)k + (float)c;
            break;
        }
        case WC_INT: {
            int* v = a->values;
            for (long k = 0; k < rows; ++k) v[k] = wc_undefined(undef, k) ? WC_INDEFI : (int)k + c;
            break;
        }
        default: {
            short* v = a->values;
            for (long k = 0; k < rows; ++k) v[k] = wc_undefined(undef, k) ? WC_INDEFS : (short)((k + c) % 30000);
        }
        }
    }
}

/* The checksum of what a read job read: the sum of the defined values and the count of null flags. */
static inline void wc_print_checksum(const wc_job* j) {
    double sum = 0;
    long nulls = 0;
    for (int c = 0; c < WC_COLS; ++c) {
        const wc_column* a = &j->cols[c];
        for (long k = 0; k < j->rows; ++k) {
            if (a->nulls[k]) {
                ++nulls;
                continue;
            }
            switch (wc_types[c]) {
            case WC_DOUBLE: sum += ((const double*)a->values)[k]; break;
            case WC_REAL: sum += ((const float*)a->values)[k]; break;
            case WC_INT: sum += ((const int*)a->values)[k]; break;
            default: sum += ((const short*)a->values)[k];
            }
        }
    }
    printf("checksum %.17g %ld\n", sum, nulls);
}

static inline double wc_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

#endif
